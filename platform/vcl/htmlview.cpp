// The HTML view over a text browser whose resources come from local files only.

#include "platform/vcl/htmlview.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtWidgets/QTextBrowser>

#include "platform/vcl/impl/qt_common.h"

namespace tw::vcl {

using detail::FromQ;
using detail::ToQ;
using detail::WidgetOf;

namespace {

// A text browser that takes resources from local files only.
class LocalTextBrowser : public QTextBrowser {
 public:
  std::vector<std::string> refused;

  QVariant loadResource(int type, const QUrl& name) override {
    const QUrl url = source().resolved(name);
    if (!url.isLocalFile()) {
      refused.push_back(FromQ(name.toString()));
      return {};
    }
    return QTextBrowser::loadResource(type, url);
  }
};

}  // namespace

THtmlView::THtmlView(TComponent* AOwner) : TWinControl(AOwner) {
  auto* impl = new detail::ControlImpl(this);
  auto* b = new LocalTextBrowser;
  b->setOpenLinks(false);
  b->setOpenExternalLinks(false);
  impl->widget = b;
  InitControl(impl, 300, 200);
  impl->AddEventWidget(b->viewport());
  TControl::SetColor(clWindow);
}

bool THtmlView::Navigate(const std::string& fileName) {
  auto* b = WidgetOf<LocalTextBrowser>(impl_);
  b->refused.clear();
  fileName_.clear();
  const QFileInfo info(ToQ(fileName));
  if (fileName.empty() || !info.isFile() || !info.isReadable()) {
    b->setSource(QUrl());
    b->clear();
    return fileName.empty();
  }
  fileName_ = fileName;
  b->setSource(QUrl::fromLocalFile(info.absoluteFilePath()), QTextDocument::HtmlResource);
  return true;
}

std::string THtmlView::PlainText() const { return FromQ(WidgetOf<LocalTextBrowser>(impl_)->toPlainText()); }

const std::vector<std::string>& THtmlView::Refused() const { return WidgetOf<LocalTextBrowser>(impl_)->refused; }

}  // namespace tw::vcl
