// Forms: top-level windows, MDI frame and children, modal dialogs, their
// life-cycle events and the close protocol of the original platform.

#include <QtCore/QEventLoop>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>

#include <algorithm>
#include <memory>

#include "platform/vcl/impl/qt_common.h"

namespace tw::vcl {
namespace {

// Release posts this message to the form's own handle, and DefaultHandler answers it with Free.
// The form is therefore freed only after the messages posted before it have run.
constexpr UINT kReleaseMessage = 0xB021;

TForm* FormOf(QWidget* w);

// The top-level QWidget behind a form. It turns Qt events into the std::function hooks that the
// TForm constructor fills in. An empty hook, as the destructor leaves them, makes its event do
// nothing.
class FormWidget : public QWidget {
 public:
  // The back pointer to the owning form. ~TForm clears it, so a later close event reaches no form.
  TForm* form = nullptr;
  std::function<void()> layout;
  std::function<void(bool)> activated;
  std::function<void()> stateChanged;
  std::function<void()> geometryChanged;
  std::function<void(const std::vector<std::string>&, QPoint)> dropped;

 protected:
  // A resize lays out the menu bar and surface, then reports the bounds. A move only reports the
  // bounds.
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    if (layout) layout();
    if (geometryChanged) geometryChanged();
  }
  void moveEvent(QMoveEvent* e) override {
    QWidget::moveEvent(e);
    if (geometryChanged) geometryChanged();
  }
  // Qt's own close is always ignored. Closing goes through TForm::Close, which asks OnCloseQuery
  // and OnClose and then hides, minimizes, frees or ends the application. The isWindow() test
  // keeps this from acting once the frame sits inside an MDI sub-window; that sub-window's
  // closeEvent calls Close instead.
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    if (form && isWindow()) form->Close();
  }
  void changeEvent(QEvent* e) override {
    QWidget::changeEvent(e);
    // Activation is passed on only while the frame is a top-level window. For MDI children, the
    // area's subWindowActivated signal carries it instead.
    if (e->type() == QEvent::ActivationChange && isWindow() && activated) activated(isActiveWindow());
    if (e->type() == QEvent::WindowStateChange && stateChanged) stateChanged();
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
  }
  // URLs that are not local files are skipped. If no file remains, or no hook is set, the drop is
  // not accepted. The position is in frame coordinates; the form's hook maps it onto the surface.
  void dropEvent(QDropEvent* e) override {
    std::vector<std::string> files;
    for (const QUrl& u : e->mimeData()->urls()) {
      if (u.isLocalFile()) files.push_back(detail::FromQ(u.toLocalFile()));
    }
    if (!files.empty() && dropped) {
      e->acceptProposedAction();
      dropped(files, e->position().toPoint());
    }
  }
};

// The wrapper around an MDI child's frame. Once a sub-window exists, the frame's geometry hook
// returns early, so the child's bounds are reported from here.
class MdiSubWindow : public QMdiSubWindow {
 public:
  TForm* form = nullptr;
  std::function<void()> geometryChanged;

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    if (form) form->Close();
  }
  void resizeEvent(QResizeEvent* e) override {
    QMdiSubWindow::resizeEvent(e);
    if (geometryChanged) geometryChanged();
  }
  void moveEvent(QMoveEvent* e) override {
    QMdiSubWindow::moveEvent(e);
    if (geometryChanged) geometryChanged();
  }
};

// Maps a sub-window or frame back to its form. It gives nullptr for other widgets and for wrappers
// whose form ~TForm cleared, so MDIChildCount and MDIChildren skip children being torn down.
TForm* FormOf(QWidget* w) {
  if (auto* sub = dynamic_cast<MdiSubWindow*>(w)) return sub->form;
  if (auto* f = dynamic_cast<FormWidget*>(w)) return f->form;
  return nullptr;
}

}  // namespace

// The Qt side of a form. frame is the window widget; surface is the client area below the menu
// bar, which paints and receives input events.
struct TForm::Parts : detail::ControlImpl {
  using ControlImpl::ControlImpl;
  FormWidget* frame = nullptr;
  detail::SurfaceWidget* surface = nullptr;
  // The QPointer fields turn null when their widget is deleted, which is why each use tests them
  // first.
  QPointer<QWidget> menuBar;
  QPointer<QMdiArea> mdi;
  QPointer<MdiSubWindow> sub;
  // The sub-window last reported active in an MDI main form. Each subWindowActivated signal is
  // compared with it, so a repeat fires no events.
  QPointer<QMdiSubWindow> lastActive;
  // Points at ShowModal's nested loop only while it runs. SetModalResult and the destructor exit
  // the loop through it.
  QEventLoop* modalLoop = nullptr;
  // Code that calls user handlers keeps a copy of this pointer first. If a handler frees the form,
  // the copy reads false, and the caller stops touching members.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  // True while ApplyGeometry pushes bounds to Qt. The geometry hooks then do nothing, so the
  // change is not fed back through SyncBounds.
  bool syncing = false;
  // Set by CloseModal when OnClose chose caFree. ShowModal releases the form only after it has
  // hidden it and ended the modal state.
  bool releaseAfterModal = false;
  // The last activation reported. Only a real change fires OnActivate or OnDeactivate.
  bool active = false;
};

TForm::Parts* TForm::d() const { return static_cast<Parts*>(impl_); }

// Builds frame and surface, wires each hook (all capture this), then sets a default size of
// 320x240. The destructor empties the hooks so they never run on a destroyed form.
TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
  detail::EnsureQtApplication();
  auto* d = new Parts(this);
  d->frame = new FormWidget;
  d->frame->form = this;
  d->widget = d->frame;
  d->surface = new detail::SurfaceWidget(d->frame);
  d->client = d->surface;
  // The background follows Color() on every paint. Before OnPaint, the canvas takes the form's
  // current font and color, so a change since the last paint shows.
  d->surface->background = [this] { return Color(); };
  d->surface->paint = [this] {
    if (canvas_) {
      canvas_->Font()->Assign(*Font());
      canvas_->Brush()->SetColor(Color());
    }
    if (OnPaint) OnPaint(this);
  };
  // The menu bar gets its hinted height at the top, and the surface takes the rest, never below
  // zero. For example, a 320x240 frame with a 22-pixel menu gives a 320x218 surface at y=22.
  d->frame->layout = [this] {
    Parts* dd = this->d();
    const int mh = dd->menuBar ? dd->menuBar->sizeHint().height() : 0;
    if (dd->menuBar) dd->menuBar->setGeometry(0, 0, dd->frame->width(), mh);
    dd->surface->setGeometry(0, mh, dd->frame->width(), std::max(0, dd->frame->height() - mh));
    dd->surface->SyncSize();
  };
  // Reports a user move or resize of a top-level form only. It is skipped while syncing or for an
  // MDI child, and runs only when a value differs from the stored bounds.
  d->frame->geometryChanged = [this] {
    Parts* dd = this->d();
    if (dd->syncing || dd->sub) return;
    const QPoint p = dd->frame->pos();
    if (p.x() != left_ || p.y() != top_ || dd->frame->width() != width_ || dd->frame->height() != height_) {
      detail::Dispatch::SyncBounds(this, p.x(), p.y(), dd->frame->width(), dd->frame->height());
    }
  };
  d->frame->activated = [this](bool on) {
    if (this->d()->active == on) return;
    this->d()->active = on;
    if (on && OnActivate) OnActivate(this);
    if (!on && OnDeactivate) OnDeactivate(this);
  };
  // When Qt reports both states, minimized wins over maximized.
  d->frame->stateChanged = [this] {
    const Qt::WindowStates s = this->d()->frame->windowState();
    windowState_ = (s & Qt::WindowMinimized) ? wsMinimized : (s & Qt::WindowMaximized) ? wsMaximized : wsNormal;
  };
  // The drop point is mapped from the frame to the surface, so it is relative to the client area
  // below any menu bar.
  d->frame->dropped = [this](const std::vector<std::string>& files, QPoint p) {
    const QPoint c = this->d()->surface->mapFrom(this->d()->frame, p);
    if (OnDropFiles) OnDropFiles(this, files, Point(c.x(), c.y()));
  };
  InitControl(d, 320, 240);
  visible_ = false;  // a form shows when asked to
  d->AddEventWidget(d->surface);
  // The surface never takes the focus; the keyboard focus rests on the frame.
  d->surface->setFocusPolicy(Qt::NoFocus);
  d->frame->setFocusPolicy(Qt::StrongFocus);
  detail::AddForm(this);
}

// alive goes false first, so a ShowModal or Close still on the stack sees it when control returns.
// Exiting the modal loop lets that ShowModal unwind and return mrCancel.
TForm::~TForm() {
  *d()->alive = false;
  detail::RemoveForm(this);
  if (Application->MainForm() == this) Application->SetMainForm(nullptr);
  delete canvas_;
  canvas_ = nullptr;
  if (d()->modalLoop) d()->modalLoop->exit(0);
  // An MDI child's sub-window gets its form pointer cleared, so FormOf no longer counts it. It
  // also loses its frame before deleteLater, so the frame is not deleted along with it.
  if (d()->sub) {
    MdiSubWindow* sub = d()->sub;
    sub->form = nullptr;
    sub->geometryChanged = nullptr;
    sub->hide();
    sub->setWidget(nullptr);
    sub->deleteLater();
  }
  d()->frame->form = nullptr;
  d()->frame->layout = nullptr;
  d()->frame->activated = nullptr;
  d()->frame->stateChanged = nullptr;
  d()->frame->geometryChanged = nullptr;
  d()->frame->dropped = nullptr;
  d()->surface->paint = nullptr;
  d()->surface->background = nullptr;
}

void TForm::BeforeDestruction() {
  // OnDestroy runs before the base class's BeforeDestruction.
  if (OnDestroy) OnDestroy(this);
  TWinControl::BeforeDestruction();
}

void TForm::DoCreate() {
  // created_ makes OnCreate run at most once. An MDI child then shows itself, after OnCreate has
  // set it up.
  if (created_) return;
  created_ = true;
  if (OnCreate) OnCreate(this);
  if (formStyle_ == fsMDIChild) Show();
}

TForm* GetParentForm(const TControl* control) {
  // The walk starts at the control itself, so a form passed in returns itself.
  for (const TControl* c = control; c; c = c->Parent()) {
    if (auto* f = dynamic_cast<const TForm*>(c)) return const_cast<TForm*>(f);
  }
  return nullptr;
}

// ------------------------------------------------------------- appearance

void TForm::SetFormStyle(TFormStyle style) {
  // Setting the same style again does nothing. The MDI area and the sub-window are created here
  // but never removed when the style changes back.
  if (style == formStyle_) return;
  formStyle_ = style;
  Parts* d = this->d();
  // The MDI area lives in the surface. Realign leads to AfterAlign, which sizes the area to the
  // space the aligned controls leave.
  if (style == fsMDIForm && !d->mdi) {
    auto* area = new QMdiArea(d->surface);
    area->setBackground(QBrush(detail::ToQColor(clAppWorkSpace)));
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->show();
    d->mdi = area;
    // lastActive is updated before any handler runs, so a handler that activates another child is
    // compared with the new value. The old child gets OnDeactivate before the new one gets
    // OnActivate.
    QObject::connect(area, &QMdiArea::subWindowActivated, d->Guard(), [this](QMdiSubWindow* w) {
      Parts* dd = this->d();
      if (w == dd->lastActive) return;
      TForm* old = dd->lastActive ? FormOf(dd->lastActive) : nullptr;
      dd->lastActive = w;
      if (old && old->OnDeactivate) old->OnDeactivate(old);
      TForm* now = w ? FormOf(w) : nullptr;
      if (now && now->OnActivate) now->OnActivate(now);
    });
    Realign();
  }
  // An MDI child needs a main form (not itself) that already has an MDI area. Otherwise the style
  // is stored, but the form stays a top-level window.
  if (style == fsMDIChild && !d->sub) {
    TForm* main = Application->MainForm();
    if (main && main != this && main->d()->mdi) {
      auto* sub = new MdiSubWindow;
      sub->form = this;
      sub->setWidget(d->frame);
      d->frame->show();  // the sub-window shows and hides it from now on
      // Qt must not delete the sub-window when it closes; its closeEvent routes to Close instead.
      sub->setAttribute(Qt::WA_DeleteOnClose, false);
      sub->setWindowTitle(detail::ToQ(Caption()));
      main->d()->mdi->addSubWindow(sub);
      // The sub-window stays hidden until Show, which DoCreate calls for an MDI child.
      sub->hide();
      d->sub = sub;
      sub->geometryChanged = [this] {
        Parts* dd = this->d();
        if (dd->syncing || !dd->sub) return;
        const QRect g = dd->sub->geometry();
        if (g.x() != left_ || g.y() != top_ || g.width() != width_ || g.height() != height_) {
          detail::Dispatch::SyncBounds(this, g.x(), g.y(), g.width(), g.height());
        }
      };
      // The stored size was the client size, so the sub-window's margins are added to keep that
      // client area. For example, 320x240 with 4-pixel sides, a 26-pixel top and a 4-pixel bottom
      // becomes 328x270.
      const QMargins m = sub->contentsMargins();
      width_ += m.left() + m.right();
      height_ += m.top() + m.bottom();
      ApplyGeometry();
    }
  }
  ApplyWindowFlags();
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  borderStyle_ = style;
  ApplyWindowFlags();
}

// An MDI child keeps the sub-window's flags. bsDialog and the tool styles replace Qt::Window,
// while bsNone adds the frameless hint. setWindowFlags hides a visible widget, so the flags are
// set only when they differ, and the window is shown again after.
void TForm::ApplyWindowFlags() {
  Parts* d = this->d();
  if (d->sub) return;
  Qt::WindowFlags flags = Qt::Window;
  switch (borderStyle_) {
    case bsNone: flags |= Qt::FramelessWindowHint; break;
    case bsDialog: flags = Qt::Dialog; break;
    case bsToolWindow:
    case bsSizeToolWin: flags = Qt::Tool; break;
    default: break;
  }
  if (formStyle_ == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  if (d->frame->windowFlags() != flags) {
    const bool shown = d->frame->isVisible();
    d->frame->setWindowFlags(flags);
    if (shown) d->frame->show();
  }
  ApplyGeometry();
}

TWindowState TForm::WindowState() const { return windowState_; }

void TForm::SetWindowState(TWindowState state) {
  // The state is stored even while the window is hidden; SetVisible applies it at the next show.
  windowState_ = state;
  Parts* d = this->d();
  QWidget* w = d->sub ? static_cast<QWidget*>(d->sub.data()) : d->frame;
  if (!w->isVisible()) return;
  switch (state) {
    case wsMaximized: w->showMaximized(); break;
    case wsMinimized: w->showMinimized(); break;
    default: w->showNormal(); break;
  }
}

void TForm::SetMenu(TMainMenu* menu) {
  Parts* d = this->d();
  // The previous bar is only hidden. After the switch, layout and ClientResized run, because the
  // menu height changes the client height.
  if (d->menuBar) d->menuBar->hide();
  menu_ = menu;
  d->menuBar = menu ? detail::MenuBarWidget(menu) : nullptr;
  if (d->menuBar) {
    d->menuBar->setParent(d->frame);
    d->menuBar->show();
  }
  if (d->frame->layout) d->frame->layout();
  detail::Dispatch::ClientResized(this, ClientWidth(), ClientHeight());
}

TCanvas* TForm::Canvas() {
  // The canvas is made on first use over the surface's buffer. SyncSize runs first so the buffer
  // matches the current client size.
  if (!canvas_) {
    d()->surface->SyncSize();
    canvas_ = new TCanvas(&d()->surface->surface);
    canvas_->Font()->Assign(*Font());
    canvas_->Brush()->SetColor(Color());
  }
  return canvas_;
}

void TForm::SetActiveControl(TWinControl* control) {
  activeControl_ = control;
  if (control) control->SetFocus();
}

bool TForm::Active() const {
  Parts* d = this->d();
  // An MDI child counts as active only when it is its area's current sub-window and the window
  // holding the area is active.
  if (d->sub) {
    QMdiArea* area = d->sub->mdiArea();
    return area && area->currentSubWindow() == d->sub && area->window()->isActiveWindow();
  }
  return d->frame->isActiveWindow();
}

void TForm::SetAcceptFiles(bool accept) {
  acceptFiles_ = accept;
  d()->frame->setAcceptDrops(accept);
}

void TForm::ColorChanged() {
  TWinControl::ColorChanged();
  d()->surface->Invalidate();
}

void TForm::TextChanged() {
  d()->frame->setWindowTitle(detail::ToQ(text_));
  if (d()->sub) d()->sub->setWindowTitle(detail::ToQ(text_));
}

void TForm::SetText(const std::string& s) { TControl::SetText(s); }

// ---------------------------------------------------------------- geometry

int TForm::ClientWidth() const {
  // For an MDI child, width_ includes the sub-window's margins, which are taken off here.
  if (d()->sub) {
    const QMargins m = d()->sub->contentsMargins();
    return std::max(0, width_ - m.left() - m.right());
  }
  return width_;
}

int TForm::ClientHeight() const {
  // The menu height is taken off in both cases, and the result never goes below zero.
  const int mh = d()->menuBar ? d()->menuBar->sizeHint().height() : 0;
  if (d()->sub) {
    const QMargins m = d()->sub->contentsMargins();
    return std::max(0, height_ - m.top() - m.bottom() - mh);
  }
  return std::max(0, height_ - mh);
}

void TForm::SetClientSize(int w, int h) {
  // Changes the outer size by the client difference. For example, an outer width of 320 with a
  // client width of 312 and a wanted width of 300 gives 308.
  SetBounds(left_, top_, width_ + (w - ClientWidth()), height_ + (h - ClientHeight()));
}

TMinMaxInfo TForm::SizeLimits() {
  TMinMaxInfo info;
  // The form answers its own WM_GETMINMAXINFO through Perform. The answer is then made consistent:
  // minimums are at least 0 and maximums at least the minimums, so a min of 200 with a max of 100
  // gives a max of 200.
  Perform(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  info.ptMinTrackSize.X = std::max(0, info.ptMinTrackSize.X);
  info.ptMinTrackSize.Y = std::max(0, info.ptMinTrackSize.Y);
  info.ptMaxTrackSize.X = std::max(info.ptMinTrackSize.X, info.ptMaxTrackSize.X);
  info.ptMaxTrackSize.Y = std::max(info.ptMinTrackSize.Y, info.ptMaxTrackSize.Y);
  return info;
}

void TForm::SetBounds(int left, int top, int width, int height) {
  const TMinMaxInfo limits = SizeLimits();
  // The size is clamped to the limits before the base class stores the bounds.
  width = std::clamp(width, limits.ptMinTrackSize.X, limits.ptMaxTrackSize.X);
  height = std::clamp(height, limits.ptMinTrackSize.Y, limits.ptMaxTrackSize.Y);
  TControl::SetBounds(left, top, width, height);
}

void TForm::ApplyGeometry() {
  Parts* d = this->d();
  if (!d || !d->frame) return;
  // syncing covers only the Qt calls, not layout or ClientResized. A visible window that is
  // maximized or minimized keeps Qt's geometry, so the stored bounds act as its normal bounds.
  d->syncing = true;
  if (d->sub) {
    if (windowState_ == wsNormal || !d->sub->isVisible()) d->sub->setGeometry(left_, top_, width_, height_);
    // Activating the sub-window's layout resizes the frame inside it at once.
    if (d->sub->layout()) d->sub->layout()->activate();
  } else if (windowState_ == wsNormal || !d->frame->isVisible()) {
    d->frame->move(left_, top_);
    // Qt gets at least 1x1.
    d->frame->resize(std::max(1, width_), std::max(1, height_));
    // Fixed borders pin the window to its size. Sizeable ones get the WM_GETMINMAXINFO limits,
    // capped at QWIDGETSIZE_MAX.
    const bool fixed = borderStyle_ == bsSingle || borderStyle_ == bsDialog || borderStyle_ == bsToolWindow ||
                       borderStyle_ == bsNone;
    if (fixed) {
      d->frame->setFixedSize(std::max(1, width_), std::max(1, height_));
    } else {
      const TMinMaxInfo limits = SizeLimits();
      d->frame->setMinimumSize(limits.ptMinTrackSize.X, limits.ptMinTrackSize.Y);
      d->frame->setMaximumSize(std::min(limits.ptMaxTrackSize.X, QWIDGETSIZE_MAX),
                               std::min(limits.ptMaxTrackSize.Y, QWIDGETSIZE_MAX));
    }
  }
  d->syncing = false;
  if (d->frame->layout) d->frame->layout();
  detail::Dispatch::ClientResized(this, ClientWidth(), ClientHeight());
}

// --------------------------------------------------------- show and close

void TForm::PlaceOnFirstShow() {
  // shownOnce_ is set before any early return, so a form is placed at its first show only. MDI
  // children and the positions listed under default keep their bounds.
  if (shownOnce_) return;
  shownOnce_ = true;
  if (d()->sub) return;
  QRect area(0, 0, Screen->Width(), Screen->Height());
  TForm* around = nullptr;
  switch (position_) {
    case poScreenCenter:
    case poDesktopCenter: break;
    // If the owner is not a form, the main form is used. The whole screen is used when the chosen
    // form is this form or is not showing.
    case poOwnerFormCenter: around = dynamic_cast<TForm*>(Owner()); [[fallthrough]];
    case poMainFormCenter:
      if (!around) around = Application->MainForm();
      if (around == this || (around && !around->Showing())) around = nullptr;
      if (around) area = QRect(around->Left(), around->Top(), around->Width(), around->Height());
      break;
    default: return;
  }
  // Centres the form in the area. For example, a 1920x1080 screen and a 320x240 form give left 800
  // and top 420.
  SetBounds(area.x() + (area.width() - width_) / 2, area.y() + (area.height() - height_) / 2, width_, height_);
}

void TForm::SetVisible(bool visible) {
  Parts* d = this->d();
  // An MDI child is shown and hidden through its sub-window.
  QWidget* w = d->sub ? static_cast<QWidget*>(d->sub.data()) : d->frame;
  if (visible) {
    const bool wasShown = w->isVisible();
    visible_ = true;
    if (!wasShown) {
      PlaceOnFirstShow();
      std::shared_ptr<bool> alive = d->alive;
      // OnShow runs after placement but before the window appears. It may free or hide the form,
      // which alive and visible_ catch.
      if (OnShow) OnShow(this);
      if (!*alive || !visible_) return;
      switch (windowState_) {
        case wsMaximized: w->showMaximized(); break;
        case wsMinimized: w->showMinimized(); break;
        default: w->show(); break;
      }
      if (d->frame->layout) d->frame->layout();
    }
    // A form that is already visible is only brought to the front.
    BringToFront();
  } else {
    visible_ = false;
    if (w->isVisible()) {
      w->hide();
      // OnHide fires only when the window was actually visible.
      if (OnHide) OnHide(this);
    }
  }
}

void TForm::BringToFront() {
  Parts* d = this->d();
  if (d->sub) {
    // An MDI child is made the active sub-window. Focus goes to the active control's widget when
    // it has one, otherwise to the frame.
    if (QMdiArea* area = d->sub->mdiArea()) area->setActiveSubWindow(d->sub);
    d->sub->raise();
    // The frame's focus stays in this child when the frame window activates
    // (a sub-window with the focus is the active one).
    QWidget* focus = activeControl_ && activeControl_->Impl() ? activeControl_->Impl()->widget.data() : d->frame;
    if (focus) focus->setFocus(Qt::OtherFocusReason);
    return;
  }
  // The offscreen platform (headless tests) has no stacking order.
  if (QGuiApplication::platformName() != "offscreen") d->frame->raise();
  d->frame->activateWindow();
  // A window shown again after it was hidden while it had the focus is still
  // the window system's focus window where no other window took the focus
  // (the offscreen platform), so the request above changes nothing: make it
  // the active window here.
  if (d->frame->isVisible() && d->frame->windowHandle() != nullptr &&
      QGuiApplication::focusWindow() == d->frame->windowHandle() && QApplication::activeWindow() != d->frame) {
    QApplication::setActiveWindow(d->frame);
  }
}

void TForm::SetFocus() { BringToFront(); }

bool TForm::CloseQuery() {
  // An MDI main form asks each child first. Any refusal stops the query before the form's own
  // OnCloseQuery runs.
  if (formStyle_ == fsMDIForm) {
    for (int i = 0; i < MDIChildCount(); ++i) {
      if (!MDIChildren(i)->CloseQuery()) return false;
    }
  }
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

void TForm::Close() {
  // A modal form only sets mrCancel unless a result is already set. ShowModal's loop then runs
  // CloseQuery and OnClose through CloseModal.
  if (modal_) {
    if (modalResult_ == mrNone) SetModalResult(mrCancel);
    return;
  }
  std::shared_ptr<bool> alive = d()->alive;
  // alive is checked after CloseQuery, because a handler may have freed the form.
  if (!CloseQuery() || !*alive) return;
  // The default action is caMinimize for an MDI child and caHide otherwise; OnClose may change it.
  TCloseAction action = formStyle_ == fsMDIChild ? caMinimize : caHide;
  DoClose(action);
  if (!*alive || action == caNone) return;
  // Closing the main form ends the application for any action but caNone. The last branch is
  // caFree.
  if (Application->MainForm() == this) {
    Application->Terminate();
  } else if (action == caHide) {
    Hide();
  } else if (action == caMinimize) {
    SetWindowState(wsMinimized);
  } else {
    Release();
  }
}

void TForm::Release() {
  // The free is posted, not done now, so a handler that calls this can still return through form
  // code. releasing_ keeps a second call from posting again.
  if (releasing_) return;
  releasing_ = true;
  PostMessage(Handle(), kReleaseMessage, 0, 0);
}

void TForm::DefaultHandler(TMessage& message) {
  if (message.Msg == kReleaseMessage) {
    Free();
    return;
  }
  // WM_CLOSE runs the same close protocol as the window's close button.
  if (message.Msg == WM_CLOSE) {
    Close();
    return;
  }
  TWinControl::DefaultHandler(message);
}

void TForm::SetModalResult(TModalResult result) {
  modalResult_ = result;
  // mrNone never ends the loop. On a form that is not modal, the result is only stored.
  if (modal_ && result != mrNone && d()->modalLoop) d()->modalLoop->exit(0);
}

// Runs after the nested loop exits with a result. A refused query or caNone resets the result to
// mrNone, so ShowModal loops again. caFree defers Release until ShowModal ends, and caMinimize is
// treated like caHide.
void TForm::CloseModal() {
  TCloseAction action = caNone;
  if (CloseQuery()) {
    action = caHide;
    DoClose(action);
  }
  if (action == caNone) {
    modalResult_ = mrNone;
  } else if (action == caFree) {
    d()->releaseAfterModal = true;
  }
}

// The screen cursor is set to default while the dialog runs and restored on every way out. Each
// pass runs a fresh QEventLoop until something exits it. A terminated application turns a pending
// mrNone into mrCancel, and a form freed meanwhile returns mrCancel without touching members.
TModalResult TForm::ShowModal() {
  Parts* d = this->d();
  std::shared_ptr<bool> alive = d->alive;
  modal_ = true;
  modalResult_ = mrNone;
  const TCursor savedCursor = Screen->Cursor();
  Screen->SetCursor(crDefault);
  d->frame->setWindowModality(Qt::ApplicationModal);
  Show();
  if (*alive) detail::NotifyModalShown(this);
  while (*alive && modalResult_ == mrNone) {
    QEventLoop loop;
    d->modalLoop = &loop;
    loop.exec();
    if (!*alive) break;
    // modalLoop is cleared only after alive is checked, because the form's members may be gone.
    d->modalLoop = nullptr;
    if (Application->Terminated() && modalResult_ == mrNone) modalResult_ = mrCancel;
    if (modalResult_ != mrNone) CloseModal();
    if (!*alive) break;
  }
  if (!*alive) {
    Screen->SetCursor(savedCursor);
    return mrCancel;
  }
  const TModalResult result = modalResult_;
  Hide();
  modal_ = false;
  d->frame->setWindowModality(Qt::NonModal);
  Screen->SetCursor(savedCursor);
  if (d->releaseAfterModal) {
    d->releaseAfterModal = false;
    Release();
  }
  return result;
}

// ---------------------------------------------------------------------- MDI

void TForm::AfterAlign(const TRect& r) {
  // The MDI area fills the rectangle the aligned controls leave, with negative sizes clamped to
  // zero.
  if (d() && d()->mdi) d()->mdi->setGeometry(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
}

int TForm::MDIChildCount() const {
  if (!d()->mdi) return 0;
  int n = 0;
  for (QMdiSubWindow* w : d()->mdi->subWindowList()) {
    // Only sub-windows still tied to a form are counted.
    if (FormOf(w)) ++n;
  }
  return n;
}

TForm* TForm::MDIChildren(int index) const {
  if (!d()->mdi) return nullptr;
  // The stacking order is reversed, so index 0 is the topmost child. Sub-windows without a form
  // take no index, and an index out of range gives nullptr.
  QList<QMdiSubWindow*> list = d()->mdi->subWindowList(QMdiArea::StackingOrder);
  std::reverse(list.begin(), list.end());
  int i = 0;
  for (QMdiSubWindow* w : list) {
    if (TForm* f = FormOf(w)) {
      if (i++ == index) return f;
    }
  }
  return nullptr;
}

TForm* TForm::ActiveMDIChild() const {
  if (!d()->mdi) return nullptr;
  QMdiSubWindow* w = d()->mdi->currentSubWindow();
  // A current sub-window that is hidden counts as no active child.
  return w && w->isVisible() ? FormOf(w) : nullptr;
}

void TForm::Tile() {
  QMdiArea* area = d()->mdi;
  if (!area) return;
  std::vector<QMdiSubWindow*> windows;
  // Visible, non-minimized children, in creation order, share the viewport in n strips. Integer
  // division spreads the remainder: a height of 100 over 3 gives strips of 33, 33 and 34.
  // showNormal runs first, so setGeometry sets the normal geometry.
  for (QMdiSubWindow* w : area->subWindowList(QMdiArea::CreationOrder)) {
    if (w->isVisible() && !w->isMinimized()) windows.push_back(w);
  }
  if (windows.empty()) return;
  const QRect r = area->viewport()->rect();
  const int n = static_cast<int>(windows.size());
  for (int i = 0; i < n; ++i) {
    windows[i]->showNormal();
    if (tileMode_ == tbHorizontal) {
      const int y0 = r.height() * i / n;
      const int y1 = r.height() * (i + 1) / n;
      windows[i]->setGeometry(0, y0, r.width(), y1 - y0);
    } else {
      const int x0 = r.width() * i / n;
      const int x1 = r.width() * (i + 1) / n;
      windows[i]->setGeometry(x0, 0, x1 - x0, r.height());
    }
  }
}

void TForm::Cascade() {
  if (d()->mdi) d()->mdi->cascadeSubWindows();
}

void TForm::ArrangeIcons() {
  QMdiArea* area = d()->mdi;
  if (!area) return;
  const QRect r = area->viewport()->rect();
  int x = 0;
  int y = r.height();
  // Minimized children are laid left to right along the viewport's bottom in creation order. A new
  // row starts above when the next one would overflow, and the first in a row is always placed.
  // Each row step uses that window's height.
  for (QMdiSubWindow* w : area->subWindowList(QMdiArea::CreationOrder)) {
    if (!w->isVisible() || !w->isMinimized()) continue;
    const QSize s = w->size();
    if (x > 0 && x + s.width() > r.width()) {
      x = 0;
      y -= s.height();
    }
    w->move(x, y - s.height());
    x += s.width();
  }
}

void TForm::Next() {
  if (d()->mdi) d()->mdi->activateNextSubWindow();
}

void TForm::Previous() {
  if (d()->mdi) d()->mdi->activatePreviousSubWindow();
}

void TForm::SetClientWallpaper(const TBitmap* picture) {
  QMdiArea* area = d()->mdi;
  if (!area) return;
  // A null or empty picture restores the plain workspace color. copy() gives the brush's image its
  // own pixels, apart from the bitmap.
  if (!picture || picture->Empty()) {
    area->setBackground(QBrush(detail::ToQColor(clAppWorkSpace)));
    return;
  }
  const QImage image = detail::SurfaceImage(*picture->Surface()).copy();
  area->setBackground(QBrush(QPixmap::fromImage(image)));
}

}  // namespace tw::vcl
