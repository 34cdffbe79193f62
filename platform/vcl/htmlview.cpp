// The HTML view over a text browser that shows a page's own text and the
// pictures inline in it, and reads nothing else.

#include "platform/vcl/htmlview.h"

#include <QtCore/QStringDecoder>
#include <QtCore/QUrl>
#include <QtWidgets/QTextBrowser>

#include <algorithm>
#include <cstdint>

#include "platform/os/byte_io.h"
#include "platform/vcl/impl/qt_common.h"

namespace tw::vcl {

using detail::FromQ;
using detail::ToQ;
using detail::WidgetOf;

namespace {

// The longest page the view reads. The text browser lays a long unbroken run
// of text out in a time that grows with its square (a quarter of a megabyte
// of it takes seconds), so a page from the network is kept small.
constexpr size_t kMaxPageBytes = size_t{256} << 10;

// The bytes of a "data:" URL's payload (base64 or percent-encoded); empty
// for a URL of another scheme or one that is not well formed.
QByteArray DataUrlBytes(const QUrl& url) {
  if (url.scheme() != QLatin1String("data")) return {};
  const QByteArray body = url.toString(QUrl::FullyEncoded).toLatin1().mid(5);
  const qsizetype comma = body.indexOf(',');
  if (comma < 0) return {};
  const QByteArray head = body.left(comma);
  const QByteArray payload = body.mid(comma + 1);
  if (head.endsWith(";base64")) return QByteArray::fromBase64(QByteArray::fromPercentEncoding(payload));
  return QByteArray::fromPercentEncoding(payload);
}

// A text browser that shows a page's own text and the pictures inline in
// it: whatever the page names elsewhere, a local file as well as another
// machine's, is left out and never read.
class PageBrowser : public QTextBrowser {
 public:
  std::vector<std::string> refused;

  QVariant loadResource(int /*type*/, const QUrl& name) override {
    if (name.scheme() == QLatin1String("data")) return DataUrlBytes(name);
    // Asked again at each layout; noted once.
    const std::string what = FromQ(name.toString());
    if (std::find(refused.begin(), refused.end(), what) == refused.end()) refused.push_back(what);
    return {};
  }
};

// The page of a regular file of at most kMaxPageBytes, in the character set
// it names (UTF-8 when it names none); false for anything else (a pipe or a
// device is never read, so it can neither block the program nor grow it).
bool ReadPage(const std::string& fileName, QString& page) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(fileName, bytes, kMaxPageBytes)) return false;
  const QByteArray html(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  QStringDecoder decoder(QStringConverter::encodingForHtml(html).value_or(QStringConverter::Utf8));
  page = decoder(html);
  return true;
}

}  // namespace

THtmlView::THtmlView(TComponent* AOwner) : TWinControl(AOwner) {
  auto* impl = new detail::ControlImpl(this);
  auto* b = new PageBrowser;
  b->setOpenLinks(false);
  b->setOpenExternalLinks(false);
  impl->widget = b;
  InitControl(impl, 300, 200);
  impl->AddEventWidget(b->viewport());
  TControl::SetColor(clWindow);
}

bool THtmlView::Navigate(const std::string& fileName) {
  auto* b = WidgetOf<PageBrowser>(impl_);
  b->refused.clear();
  fileName_.clear();
  QString page;
  if (fileName.empty() || !ReadPage(fileName, page)) {
    b->clear();
    return fileName.empty();
  }
  fileName_ = fileName;
  b->setHtml(page);
  return true;
}

std::string THtmlView::PlainText() const { return FromQ(WidgetOf<PageBrowser>(impl_)->toPlainText()); }

const std::vector<std::string>& THtmlView::Refused() const { return WidgetOf<PageBrowser>(impl_)->refused; }

}  // namespace tw::vcl
