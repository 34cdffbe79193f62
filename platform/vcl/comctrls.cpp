// Page controls, up-downs, progress and track bars, status bars, cool bars
// and tool bars.

#include <QtCore/QCoreApplication>
#include <QtCore/QSignalBlocker>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <vector>

#include "platform/vcl/impl/qt_common.h"

namespace tw::vcl {

using detail::SurfaceWidget;
using detail::ToQ;
using detail::ToQColor;
using detail::WidgetOf;

namespace {

// A page: fills itself with its colour and reports the size the tab widget gives it.
class SheetWidget : public detail::PaintedWidget {
 public:
  // Set by TTabSheet to sync its bounds; called after every resize and every move.
  std::function<void()> resized;

 protected:
  void resizeEvent(QResizeEvent* e) override {
    PaintedWidget::resizeEvent(e);
    if (resized) resized();
  }
  void moveEvent(QMoveEvent* e) override {
    PaintedWidget::moveEvent(e);
    if (resized) resized();
  }
};

// The tab bar of a page control. With MultiLine its tabs stand in as many
// rows as the width needs, each row stretched across it and the row of the
// current tab next to the pages, as the original platform draws them; a
// single row scrolls instead.
class PageTabBar : public QTabBar {
 public:
  // Changing the mode drops the cached layout and asks the tab widget to re-place its pages.
  void SetMultiLine(bool on) {
    multiLine_ = on;
    Relayout();
  }
  bool MultiLine() const { return multiLine_; }

  // Where tab index lies in the bar (an empty rect for a hidden tab).
  QRect RowTabRect(int index) {
    // A single row uses QTabBar's own tab rectangles.
    if (!multiLine_) return tabRect(index);
    Layout(Width());
    return index >= 0 && index < static_cast<int>(rects_.size()) ? rects_[static_cast<size_t>(index)] : QRect();
  }
  int RowTabAt(QPoint p) {
    if (!multiLine_) return tabAt(p);
    Layout(Width());
    for (size_t i = 0; i < rects_.size(); ++i) {
      if (rects_[i].contains(p)) return static_cast<int>(i);
    }
    return -1;
  }

  // The bar spans the page control, as the original platform's does: a row
  // that fits never scrolls (a bar only as wide as its tabs could, by a pixel
  // of rounding, and then hide its first tab behind the arrows' room).
  QSize sizeHint() const override {
    auto* self = const_cast<PageTabBar*>(this);
    // At least as wide as the tab widget: tabs needing 180 px in a 289 px control give a hint of
    // 289.
    if (!multiLine_) return QSize(std::max(QTabBar::sizeHint().width(), Width()), QTabBar::sizeHint().height());
    // In multi-line mode the height is the total height of all rows at the tab widget's width.
    return QSize(self->Width(), self->Layout(self->Width()));
  }
  QSize minimumSizeHint() const override { return multiLine_ ? sizeHint() : QTabBar::minimumSizeHint(); }

 protected:
  void paintEvent(QPaintEvent* e) override {
    // Draws the other tabs first and the current one last, so the current tab lies over its
    // neighbours; hidden tabs have empty rects and are skipped.
    if (!multiLine_) return QTabBar::paintEvent(e);
    Layout(width());
    QPainter p(this);
    for (int i = 0; i < count(); ++i) {
      if (i == currentIndex() || rects_[static_cast<size_t>(i)].isEmpty()) continue;
      DrawTab(p, i);
    }
    if (currentIndex() >= 0 && !rects_[static_cast<size_t>(currentIndex())].isEmpty()) DrawTab(p, currentIndex());
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (!multiLine_) return QTabBar::mousePressEvent(e);
    // Only a left press selects a tab. Move and release are swallowed as well, so QTabBar's own
    // handling never acts on rectangles that differ from the ones drawn here.
    if (e->button() != Qt::LeftButton) return;
    const int index = RowTabAt(e->position().toPoint());
    if (index >= 0) setCurrentIndex(index);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!multiLine_) QTabBar::mouseMoveEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!multiLine_) QTabBar::mouseReleaseEvent(e);
  }
  // Any change to the tabs invalidates the cached rows.
  void tabLayoutChange() override { Relayout(); }
  void resizeEvent(QResizeEvent* e) override {
    QTabBar::resizeEvent(e);
    // The rows for the new width are computed during the next paint.
    if (multiLine_) update();
  }

 private:
  // The width the rows fill: the tab widget's.
  int Width() const { return parentWidget() ? parentWidget()->width() : width(); }

  void Relayout() {
    // The value -1 matches no width, so the next Layout call recomputes the rows.
    laidOutFor_ = -1;
    updateGeometry();
    if (auto* tabs = qobject_cast<QTabWidget*>(parentWidget())) {
      // The tab widget places its pages below the bar's height.
      QEvent request(QEvent::LayoutRequest);
      QCoreApplication::sendEvent(tabs, &request);
    }
    update();
  }

  // Lays the visible tabs out in rows of width w; the height they take.
  int Layout(int w) {
    const int rowHeight = fontMetrics().height() + style()->pixelMetric(QStyle::PM_TabBarTabVSpace, nullptr, this);
    // The cache holds only while the width, the current tab and the tab count stay the same; a new
    // current tab can reorder the rows.
    if (w == laidOutFor_ && current_ == currentIndex() && static_cast<int>(rects_.size()) == count()) {
      return rowsHeight_;
    }
    laidOutFor_ = w;
    current_ = currentIndex();
    rects_.assign(static_cast<size_t>(count()), QRect());
    const int space = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, this);
    std::vector<std::vector<int>> rows(1);
    int used = 0;
    for (int i = 0; i < count(); ++i) {
      // Hidden tabs keep an empty rect and take no room.
      if (!isTabVisible(i)) continue;
      const int tw = fontMetrics().horizontalAdvance(tabText(i)) + space;
      // The first tab of a row is always placed, even when it is wider than w, so no row is empty
      // unless no tab is visible.
      if (used > 0 && used + tw > w) {
        rows.emplace_back();
        used = 0;
      }
      rows.back().push_back(i);
      used += tw;
    }
    // The row of the current tab goes next to the pages.
    for (size_t r = 0; r + 1 < rows.size(); ++r) {
      if (std::find(rows[r].begin(), rows[r].end(), current_) != rows[r].end()) {
        std::swap(rows[r], rows.back());
        break;
      }
    }
    for (size_t r = 0; r < rows.size(); ++r) {
      int natural = 0;
      for (int i : rows[r]) natural += fontMetrics().horizontalAdvance(tabText(i)) + space;
      // A row of several rows is stretched across the width.
      const int extra = rows.size() > 1 && !rows[r].empty() ? std::max(0, w - natural) : 0;
      int x = 0;
      for (size_t k = 0; k < rows[r].size(); ++k) {
        const int i = rows[r][k];
        int tw = fontMetrics().horizontalAdvance(tabText(i)) + space;
        // The spare width is spread evenly, and the remainder goes to the first tabs: 10 spare
        // pixels over 3 tabs add 4, 3 and 3.
        tw += extra / static_cast<int>(rows[r].size()) + (static_cast<int>(k) < extra % static_cast<int>(rows[r].size()) ? 1 : 0);
        rects_[static_cast<size_t>(i)] = QRect(x, static_cast<int>(r) * rowHeight, tw, rowHeight);
        x += tw;
      }
    }
    // With no visible tab there is still one row, so the bar keeps one row's height.
    rowsHeight_ = static_cast<int>(rows.size()) * rowHeight;
    return rowsHeight_;
  }

  void DrawTab(QPainter& p, int index) {
    QStyleOptionTab opt;
    initStyleOption(&opt, index);
    // Replaces the rect from initStyleOption with the row layout's rect.
    opt.rect = rects_[static_cast<size_t>(index)];
    style()->drawControl(QStyle::CE_TabBarTab, &opt, &p, this);
  }

  bool multiLine_ = false;
  std::vector<QRect> rects_;
  int laidOutFor_ = -1;
  int current_ = -1;
  int rowsHeight_ = 0;
};

// The page control's tab widget, with the tab bar above.
class PageTabWidget : public QTabWidget {
 public:
  PageTabWidget() {
    setTabBar(bar_ = new PageTabBar);
    bar_->setExpanding(false);  // tabs as wide as their captions
  }
  PageTabBar* Bar() const { return bar_; }

 private:
  PageTabBar* bar_;
};

// Lets OnChanging refuse a click on another tab.
class TabGate : public QObject {
 public:
  TabGate(PageTabBar* bar, std::function<bool(int)> allow) : bar_(bar), allow_(std::move(allow)) {}

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == bar_ && e->type() == QEvent::MouseButtonPress) {
      const int index = bar_->RowTabAt(static_cast<QMouseEvent*>(e)->position().toPoint());
      // Returning true swallows the press before the bar sees it. This happens only on a different
      // tab when the callback refuses; clicks on the current tab or on empty bar space pass
      // through.
      if (index >= 0 && index != bar_->currentIndex() && !allow_(index)) return true;
    }
    return false;
  }

 private:
  PageTabBar* bar_;
  std::function<bool(int)> allow_;
};

}  // namespace

// --------------------------------------------------------------- TTabSheet

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
  auto* impl = new detail::ControlImpl(this);
  auto* w = new SheetWidget;
  impl->widget = w;
  impl->client = w;
  // The page is filled with the control's Color.
  w->paint = [this, w](QPainter& p) { p.fillRect(w->rect(), ToQColor(Color())); };
  w->resized = [this, w] {
    const QRect g = w->geometry();
    // Syncs only while the sheet is on a page control and the widget's geometry differs from the
    // recorded bounds, so moves made through the sheet's own bounds do not echo back.
    if (pageControl_ && (g.x() != left_ || g.y() != top_ || g.width() != width_ || g.height() != height_)) {
      detail::Dispatch::SyncBounds(this, g.x(), g.y(), g.width(), g.height());
    }
  };
  InitControl(impl, 100, 100);
}

TTabSheet::~TTabSheet() {
  if (pageControl_) pageControl_->RemovePage(this);
  // Cleared so that resize or move events raised while the widget is torn down no longer reach
  // this sheet.
  static_cast<SheetWidget*>(impl_->widget.data())->resized = nullptr;
}

void TTabSheet::SetParent(TWinControl* parent) {
  auto* pc = dynamic_cast<TPageControl*>(parent);
  // When a sheet moves between page controls, it leaves the old one before reparenting and joins
  // the new one afterwards. Any parent that is not a page control only takes it off its old one.
  if (pageControl_ && pageControl_ != pc) pageControl_->RemovePage(this);
  TWinControl::SetParent(parent);
  if (pc && pageControl_ != pc) pc->InsertPage(this);
}

void TTabSheet::SetPageControl(TPageControl* pc) { SetParent(pc); }

int TTabSheet::PageIndex() const {
  if (!pageControl_) return -1;
  const auto& pages = pageControl_->pages_;
  return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetTabVisible(bool v) {
  tabVisible_ = v;
  if (pageControl_) pageControl_->UpdateTab(this);
}

void TTabSheet::TextChanged() {
  if (pageControl_) pageControl_->UpdateTab(this);
}

void TTabSheet::VisibleChanged() {
  // While on a page control, the tab widget decides which page shows, so the base visibility
  // handling is skipped.
  if (!pageControl_) TWinControl::VisibleChanged();
}

// Without a page control, the sheet is placed like any other windowed control.
void TTabSheet::ApplyGeometry() {
  if (!pageControl_) {
    TWinControl::ApplyGeometry();
    return;
  }
  // The tab widget places its pages; the sheet only lays out its children.
  detail::Dispatch::ClientResized(this, ClientWidth(), ClientHeight());
}

// ------------------------------------------------------------ TPageControl

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner) {
  auto* impl = new detail::ControlImpl(this);
  auto* tabs = new PageTabWidget;
  tabs->setUsesScrollButtons(true);
  impl->widget = tabs;
  impl->client = tabs;
  QObject::connect(tabs, &QTabWidget::currentChanged, impl->Guard(), [this](int index) {
    // changingByCode_ keeps tab changes made by code from firing OnChange, and lastIndex_ stops a
    // repeat for the same index.
    if (changingByCode_ || index == lastIndex_) return;
    lastIndex_ = index;
    if (OnChange) OnChange(this);
  });
  // Asked before a user click switches tabs; the OnChanging handler may set allow to false to
  // refuse.
  auto* gate = new TabGate(tabs->Bar(), [this](int) {
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    return allow;
  });
  // Owned by impl->Guard(), so the filter's lifetime follows it.
  gate->setParent(impl->Guard());
  tabs->tabBar()->installEventFilter(gate);
  InitControl(impl, 289, 193);
}

void TPageControl::SetMultiLine(bool v) {
  multiLine_ = v;
  auto* tabs = static_cast<PageTabWidget*>(WidgetOf<QTabWidget>(impl_));
  tabs->setUsesScrollButtons(!v);
  tabs->Bar()->SetMultiLine(v);
}

TPageControl::~TPageControl() {
  // Sheets forget this control, so their destructors do not call RemovePage on it.
  for (TTabSheet* page : pages_) page->pageControl_ = nullptr;
  pages_.clear();
}

void TPageControl::InsertPage(TTabSheet* page) {
  auto* tabs = WidgetOf<QTabWidget>(impl_);
  page->pageControl_ = this;
  pages_.push_back(page);
  // addTab can move the current index (the first tab added becomes current), so OnChange is held
  // off. lastIndex_ is then resynced, so the next user switch compares against the real current
  // tab.
  changingByCode_ = true;
  tabs->addTab(page->Impl()->widget, ToQ(page->Caption()));
  tabs->setTabVisible(tabs->indexOf(page->Impl()->widget), page->TabVisible());
  changingByCode_ = false;
  lastIndex_ = tabs->currentIndex();
  const QRect g = page->Impl()->widget->geometry();
  // Copies the place the tab widget gave the page into the sheet's bounds.
  detail::Dispatch::SyncBounds(page, g.x(), g.y(), g.width(), g.height());
}

void TPageControl::RemovePage(TTabSheet* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  pages_.erase(it);
  page->pageControl_ = nullptr;
  auto* tabs = WidgetOf<QTabWidget>(impl_);
  // Skips the tab removal when the widgets are already gone during teardown.
  if (tabs && page->Impl() && page->Impl()->widget) {
    changingByCode_ = true;
    tabs->removeTab(tabs->indexOf(page->Impl()->widget));
    changingByCode_ = false;
    lastIndex_ = tabs->currentIndex();
  }
}

void TPageControl::UpdateTab(TTabSheet* page) {
  auto* tabs = WidgetOf<QTabWidget>(impl_);
  const int index = tabs->indexOf(page->Impl()->widget);
  if (index < 0) return;
  changingByCode_ = true;
  tabs->setTabText(index, ToQ(page->Caption()));
  tabs->setTabVisible(index, page->TabVisible());
  changingByCode_ = false;
  lastIndex_ = tabs->currentIndex();
}

TTabSheet* TPageControl::ActivePage() const {
  auto* tabs = WidgetOf<QTabWidget>(impl_);
  QWidget* current = tabs->currentWidget();
  for (TTabSheet* p : pages_) {
    if (p->Impl()->widget == current) return p;
  }
  return nullptr;
}

void TPageControl::SetActivePage(TTabSheet* page) {
  // Ignores null and pages of another control; a switch made here never fires OnChange.
  if (!page || page->pageControl_ != this) return;
  auto* tabs = WidgetOf<QTabWidget>(impl_);
  changingByCode_ = true;
  tabs->setCurrentWidget(page->Impl()->widget);
  changingByCode_ = false;
  lastIndex_ = tabs->currentIndex();
}

int TPageControl::ActivePageIndex() const {
  TTabSheet* p = ActivePage();
  return p ? p->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int index) {
  // Indices out of range are ignored.
  if (index >= 0 && index < PageCount()) SetActivePage(pages_[static_cast<size_t>(index)]);
}

TRect TPageControl::DisplayRect() const {
  auto* tabs = WidgetOf<QTabWidget>(impl_);
  if (auto* stack = tabs->findChild<QStackedWidget*>()) {
    const QRect g = stack->geometry();
    // QRect's right and bottom are inclusive, but Rect takes exclusive ends: a stack 289 px wide
    // at x 0 has right() 288, which becomes Right 289.
    return Rect(g.left(), g.top(), g.right() + 1, g.bottom() + 1);
  }
  // Falls back to the whole client area when no page stack is found.
  return ClientRect();
}

namespace detail {

QRect ShownTabRect(TPageControl* pages, int index) {
  auto* tabs = static_cast<PageTabWidget*>(WidgetOf<QTabWidget>(pages->Impl()));
  PageTabBar* bar = tabs->Bar();
  // A hidden bar or a hidden tab gives an empty rect.
  if (!bar->isVisibleTo(tabs) || !bar->isTabVisible(index)) return QRect();
  QRect shown = bar->RowTabRect(index) & bar->rect();
  // The scroll arrows of a single row cover its right end while they show
  // (they stand outside the bar while it needs none).
  for (QObject* o : bar->children()) {
    auto* arrow = qobject_cast<QToolButton*>(o);
    if (arrow && arrow->isVisibleTo(tabs) && arrow->geometry().intersects(bar->rect())) {
      // Clips the tab to one pixel left of a visible arrow; a tab wholly behind the arrows ends up
      // invalid and yields an empty rect.
      shown.setRight(std::min(shown.right(), arrow->x() - 1));
    }
  }
  // Mapped from bar coordinates into the tab widget's coordinates.
  return shown.isValid() ? shown.translated(bar->mapTo(tabs, QPoint(0, 0))) : QRect();
}

QWidget* TabHeader(TPageControl* pages) {
  return static_cast<PageTabWidget*>(WidgetOf<QTabWidget>(pages->Impl()))->Bar();
}

}  // namespace detail

// ----------------------------------------------------------------- TUpDown

namespace {
struct UpDownImpl : detail::ControlImpl {
  using ControlImpl::ControlImpl;
  QToolButton* next = nullptr;
  QToolButton* prev = nullptr;
};

class UpDownWidget : public QWidget {
 public:
  std::function<void()> resized;

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    if (resized) resized();
  }
};
}  // namespace

TUpDown::TUpDown(TComponent* AOwner) : TWinControl(AOwner) {
  clickOnRelease_ = false;
  auto* impl = new UpDownImpl(this);
  auto* w = new UpDownWidget;
  impl->widget = w;
  impl->next = new QToolButton(w);
  impl->prev = new QToolButton(w);
  // A held arrow repeats its step after 400 ms, then every 60 ms; the arrows never take focus.
  for (QToolButton* b : {impl->next, impl->prev}) {
    b->setAutoRepeat(true);
    b->setAutoRepeatDelay(400);
    b->setAutoRepeatInterval(60);
    b->setFocusPolicy(Qt::NoFocus);
  }
  QObject::connect(impl->next, &QToolButton::clicked, impl->Guard(), [this] { Step(btNext); });
  QObject::connect(impl->prev, &QToolButton::clicked, impl->Guard(), [this] { Step(btPrev); });
  // Re-places the arrows whenever the widget is resized.
  w->resized = [this] { ApplyArrows(); };
  w->setFocusPolicy(Qt::NoFocus);
  InitControl(impl, 16, 24);
  ApplyArrows();
}

void TUpDown::ApplyArrows() {
  auto* impl = static_cast<UpDownImpl*>(impl_);
  if (!impl || !impl->next) return;
  const int w = std::max(0, width_);
  const int h = std::max(0, height_);
  if (orientation_ == udVertical) {
    impl->next->setArrowType(Qt::UpArrow);
    impl->prev->setArrowType(Qt::DownArrow);
    // Vertical mode splits the height: at 25 px the up arrow gets 12 px on top and the down arrow
    // gets 13 px below.
    impl->next->setGeometry(0, 0, w, h / 2);
    impl->prev->setGeometry(0, h / 2, w, h - h / 2);
  } else {
    impl->next->setArrowType(Qt::RightArrow);
    impl->prev->setArrowType(Qt::LeftArrow);
    // Horizontal mode puts the left (previous) arrow at the left and the right (next) arrow at the
    // right.
    impl->prev->setGeometry(0, 0, w / 2, h);
    impl->next->setGeometry(w / 2, 0, w - w / 2, h);
  }
}

void TUpDown::SetOrientation(TUDOrientation o) {
  orientation_ = o;
  ApplyArrows();
}

void TUpDown::SetMin(int v) {
  min_ = v;
  // Re-clamps the position into the new range.
  SetPosition(position_);
}

void TUpDown::SetMax(int v) {
  max_ = v;
  SetPosition(position_);
}

void TUpDown::SetPosition(int v) {
  // Min and max may come in either order: with min 10, max 0 and v 20, the position becomes 10.
  position_ = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  UpdateAssociate();
}

void TUpDown::SetAssociate(TWinControl* edit) {
  associate_ = edit;
  if (!edit) return;
  const int w = width_;
  // Takes its own width off the edit's right side and sits flush against it at the same height: an
  // edit 100 px wide with a 16 px up-down ends 84 px wide, with the up-down at the edit's Left +
  // 84.
  edit->SetBounds(edit->Left(), edit->Top(), std::max(0, edit->Width() - w), edit->Height());
  SetBounds(edit->Left() + edit->Width(), edit->Top(), w, edit->Height());
  UpdateAssociate();
}

void TUpDown::UpdateAssociate() {
  if (associate_) associate_->SetText(std::to_string(position_));
}

void TUpDown::Step(TUDBtnType button) {
  if (associate_) {
    try {
      size_t used = 0;
      const std::string text = associate_->GetText();
      // The number typed in the associate becomes the base of the step: stoi reads leading digits,
      // so "12abc" gives 12. Text that is not a number, or is out of int range, throws and leaves
      // the position as it was.
      const int typed = std::stoi(text, &used);
      if (used > 0) position_ = std::clamp(typed, std::min(min_, max_), std::max(min_, max_));
    } catch (...) {
      // Not a number: the position stays.
    }
  }
  const int lo = std::min(min_, max_);
  const int hi = std::max(min_, max_);
  int next = position_ + (button == btNext ? increment_ : -increment_);
  // Past an end, the position wraps or sticks: with range 0..10 at position 10, Next gives 0 when
  // wrapping and stays at 10 otherwise.
  if (next > hi) next = wrap_ ? lo : hi;
  if (next < lo) next = wrap_ ? hi : lo;
  bool allow = true;
  // OnChanging is asked only for a real change. A refusal keeps the position, but OnClick still
  // fires, and a position taken from typed text is kept.
  if (next != position_ && OnChanging) OnChanging(this, allow);
  if (allow && next != position_) {
    position_ = next;
    UpdateAssociate();
  }
  if (OnClick) OnClick(this, button);
}

// ------------------------------------------------------------ TProgressBar

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) {
  auto* impl = new detail::ControlImpl(this);
  auto* p = new QProgressBar;
  p->setTextVisible(false);
  p->setFocusPolicy(Qt::NoFocus);
  impl->widget = p;
  InitControl(impl, 150, 16);
  Apply();
}

void TProgressBar::SetMin(int v) {
  min_ = v;
  Apply();
}
void TProgressBar::SetMax(int v) {
  max_ = v;
  Apply();
}
void TProgressBar::SetPosition(int v) {
  // Uses the same clamp, with min and max taken in either order.
  position_ = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  Apply();
}
void TProgressBar::SetOrientation(TProgressBarOrientation o) {
  // The orientation is passed straight to the widget and is not stored.
  WidgetOf<QProgressBar>(impl_)->setOrientation(o == pbHorizontal ? Qt::Horizontal : Qt::Vertical);
}
void TProgressBar::Apply() {
  auto* p = WidgetOf<QProgressBar>(impl_);
  if (!p) return;
  // The range is passed smallest first, whichever order min and max were set in.
  p->setRange(std::min(min_, max_), std::max(min_, max_));
  p->setValue(position_);
}

// --------------------------------------------------------------- TTrackBar

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner) {
  auto* impl = new detail::ControlImpl(this);
  auto* s = new QSlider(Qt::Horizontal);
  s->setTickPosition(QSlider::TicksBelow);
  s->setTickInterval(1);
  impl->widget = s;
  // The slider's signal is the one place position_ changes, so OnChange fires for drags and for
  // value changes made by code alike.
  QObject::connect(s, &QSlider::valueChanged, impl->Guard(), [this](int v) {
    position_ = v;
    if (OnChange) OnChange(this);
  });
  InitControl(impl, 150, 45);
  Apply();
}

void TTrackBar::SetMin(int v) {
  min_ = v;
  Apply();
}
void TTrackBar::SetMax(int v) {
  max_ = v;
  Apply();
}
// The slider clamps the value to its range; position_ follows through the signal.
void TTrackBar::SetPosition(int v) { WidgetOf<QSlider>(impl_)->setValue(v); }
// Values below 1 are raised to 1.
void TTrackBar::SetFrequency(int f) { WidgetOf<QSlider>(impl_)->setTickInterval(std::max(1, f)); }
void TTrackBar::SetPageSize(int v) { WidgetOf<QSlider>(impl_)->setPageStep(std::max(1, v)); }
void TTrackBar::SetLineSize(int v) { WidgetOf<QSlider>(impl_)->setSingleStep(std::max(1, v)); }
void TTrackBar::SetOrientation(TTrackBarOrientation o) {
  WidgetOf<QSlider>(impl_)->setOrientation(o == trHorizontal ? Qt::Horizontal : Qt::Vertical);
}
void TTrackBar::SetTickStyle(TTickStyle s) {
  WidgetOf<QSlider>(impl_)->setTickPosition(s == tsNone ? QSlider::NoTicks : QSlider::TicksBelow);
}
void TTrackBar::Apply() {
  auto* s = WidgetOf<QSlider>(impl_);
  if (!s) return;
  s->setRange(std::min(min_, max_), std::max(min_, max_));
  // setRange may clamp the slider's value, so position_ is read back from it.
  position_ = s->value();
}

// -------------------------------------------------------------- TStatusBar

void TStatusPanel::SetText(const std::string& t) {
  text_ = t;
  // Any panel change repaints the whole bar.
  bar_->Changed();
}
void TStatusPanel::SetWidth(int w) {
  width_ = w;
  bar_->Changed();
}
void TStatusPanel::SetAlignment(TAlignment a) {
  alignment_ = a;
  bar_->Changed();
}

TStatusBar::TStatusBar(TComponent* AOwner) : TWinControl(AOwner) {
  auto* impl = new detail::ControlImpl(this);
  auto* w = new SurfaceWidget;
  impl->widget = w;
  impl->client = w;
  w->background = [this] { return Color(); };
  w->paint = [this, w] {
    TCanvas c(&w->surface);
    c.Font()->Assign(*Font());
    PaintBar(&c);
  };
  InitControl(impl, 200, 19);
  SetAlign(alBottom);
}

TStatusBar::~TStatusBar() {
  // The paint callback is dropped before the panels are deleted, so no paint reads a freed panel.
  static_cast<SurfaceWidget*>(impl_->widget.data())->paint = nullptr;
  ClearPanels();
}

TStatusPanel* TStatusBar::AddPanel() {
  auto* p = new TStatusPanel(this);
  panels_.push_back(p);
  Changed();
  return p;
}

void TStatusBar::ClearPanels() {
  for (TStatusPanel* p : panels_) delete p;
  panels_.clear();
  if (impl_) Changed();
}

void TStatusBar::SetSimplePanel(bool v) {
  simplePanel_ = v;
  Changed();
}
void TStatusBar::SetSimpleText(const std::string& t) {
  simpleText_ = t;
  Changed();
}
void TStatusBar::SetSizeGrip(bool v) {
  sizeGrip_ = v;
  Changed();
}
void TStatusBar::Changed() { Invalidate(); }

void TStatusBar::PaintBar(TCanvas* c) {
  const int h = height_;
  auto frame = [c](const TRect& r) {
    c->Pen()->SetColor(clBtnShadow);
    c->MoveTo(r.Left, r.Bottom - 1);
    c->LineTo(r.Left, r.Top);
    c->LineTo(r.Right - 1, r.Top);
    c->Pen()->SetColor(clBtnHighlight);
    c->LineTo(r.Right - 1, r.Bottom - 1);
    c->LineTo(r.Left, r.Bottom - 1);
  };
  auto text = [c](const TRect& r, const std::string& s, TAlignment a) {
    if (s.empty()) return;
    c->Brush()->SetStyle(bsClear);
    const TSize e = c->TextExtent(s);
    // Left text is inset 3 px, right text ends 3 px from the edge, and centred text in a 0..100
    // rect with 40 px of text starts at 30.
    const int x = a == taLeftJustify ? r.Left + 3 : a == taRightJustify ? r.Right - 3 - e.cx : (r.Left + r.Right - e.cx) / 2;
    c->TextRect(Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1), x, (r.Top + r.Bottom - e.cy) / 2, s);
  };
  // In simple mode, or with no panels, the whole bar is one area; only simple mode draws its
  // frame.
  if (simplePanel_ || panels_.empty()) {
    const TRect r = Rect(0, 2, width_, h);
    if (simplePanel_) frame(r);
    text(r, simpleText_, taLeftJustify);
  } else {
    int x = 0;
    for (size_t i = 0; i < panels_.size(); ++i) {
      const bool last = i + 1 == panels_.size();
      // Each panel but the last leaves a 2 px gap, and the last takes the rest. Widths 50 and 80
      // on a 300 px bar give 0..48, 50..128 and 130..300.
      const int right = last ? width_ : x + panels_[i]->Width();
      const TRect r = Rect(x, 2, right - (last ? 0 : 2), h);
      frame(r);
      text(r, panels_[i]->Text(), panels_[i]->Alignment());
      x = right;
    }
  }
  if (sizeGrip_) {
    for (int k = 0; k < 3; ++k) {
      // The grip is three diagonal groups, 3, 7 and 11 px from the corner, each a light line
      // followed by two dark ones.
      const int o = 4 * k + 3;
      c->Pen()->SetColor(clBtnHighlight);
      c->MoveTo(width_ - o - 1, h - 1);
      c->LineTo(width_, h - o - 2);
      c->Pen()->SetColor(clBtnShadow);
      c->MoveTo(width_ - o, h - 1);
      c->LineTo(width_, h - o - 1);
      c->MoveTo(width_ - o + 1, h - 1);
      c->LineTo(width_, h - o);
    }
  }
}

// ---------------------------------------------------------------- TCoolBar

TCoolBar::TCoolBar(TComponent* AOwner) : TWinControl(AOwner) {
  auto* impl = new detail::ControlImpl(this);
  auto* w = new detail::PaintedWidget;
  impl->widget = w;
  impl->client = w;
  w->paint = [this, w](QPainter& p) {
    p.fillRect(w->rect(), ToQColor(Color()));
    p.fillRect(QRect(0, 0, w->width(), 1), ToQColor(clBtnShadow));
    p.fillRect(QRect(0, 1, w->width(), 1), ToQColor(clBtnHighlight));
  };
  InitControl(impl, 150, 31);
  SetAlign(alTop);
}

// ------------------------------------------------------------- TToolButton

namespace {
// Shared counter that hands each check-style tool button its own group index.
int g_nextToolGroup = 0x40000000;
}

TToolButton::TToolButton(TComponent* AOwner) : TSpeedButton(AOwner) { SetFlat(true); }

void TToolButton::SetStyle(TToolButtonStyle s) {
  style_ = s;
  if (s == tbsCheck) {
    // A group of its own makes the button an independent toggle, and AllowAllUp lets it be
    // released.
    SetGroupIndex(g_nextToolGroup++);
    SetAllowAllUp(true);
  } else {
    SetGroupIndex(0);
  }
  // Separators and dividers are fixed at 8 px wide.
  if (s == tbsSeparator || s == tbsDivider) SetWidth(8);
  if (Parent()) Parent()->Realign();
}

// ---------------------------------------------------------------- TToolBar

TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner) {
  auto* impl = new detail::ControlImpl(this);
  auto* w = new detail::PaintedWidget;
  impl->widget = w;
  impl->client = w;
  w->paint = [this, w](QPainter& p) { p.fillRect(w->rect(), ToQColor(Color())); };
  InitControl(impl, 150, 29);
  SetAlign(alTop);
}

void TToolBar::SetButtonWidth(int w) {
  buttonWidth_ = w;
  Realign();
}

void TToolBar::SetButtonHeight(int h) {
  buttonHeight_ = h;
  Realign();
}

void TToolBar::AlignControls() {
  int x = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible()) continue;
    auto* b = dynamic_cast<TToolButton*>(c);
    const bool separator = b && (b->Style() == tbsSeparator || b->Style() == tbsDivider);
    // Tool buttons get the bar's button size, but separators keep their own width. Other controls
    // keep their own size. All are laid left to right at y 2, and hidden ones are skipped.
    const int w = b ? (separator ? c->Width() : buttonWidth_) : c->Width();
    const int h = b ? buttonHeight_ : c->Height();
    // Bounds are set only when they differ, so an unchanged layout triggers no further resizing.
    if (c->Left() != x || c->Top() != 2 || c->Width() != w || c->Height() != h) c->SetBounds(x, 2, w, h);
    x += w;
  }
}

}  // namespace tw::vcl
