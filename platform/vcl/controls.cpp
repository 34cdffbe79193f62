// TControl and TWinControl: geometry, alignment and anchors, visibility, text,
// colours and fonts (with their parent inheritance), message handling.

#include <QtGui/QGuiApplication>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <utility>

#include "platform/vcl/impl/qt_common.h"

namespace tw::vcl {

using detail::SurfaceWidget;

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  // The font calls this hook when it changes. A change made by the program clears ParentFont, but
  // ParentFontChanged raises applyingParentFont_ while it copies the parent's font, so an
  // inherited change keeps ParentFont set. Either way the new font is pushed to the widget.
  font_.ownerHook_ = [this] {
    if (!applyingParentFont_) parentFont_ = false;
    FontChanged();
  };
}

// Leaving the parent's controls_ list here keeps ~TWinControl's loop over its children from
// reaching this control again.
TControl::~TControl() {
  if (parent_) parent_->RemoveControl(this);
  parent_ = nullptr;
  delete impl_;
  impl_ = nullptr;
}

void TControl::BeforeDestruction() {
  // No signal of the widget reaches the control from here on.
  if (impl_) impl_->guard.reset();
}

// The widget stays hidden here; VisibleChanged shows it only once the control has a parent.
// ApplyGeometry runs last so the widget gets the width and height given here, together with any
// parent set just before.
void TControl::InitControl(detail::ControlImpl* impl, int width, int height) {
  detail::EnsureQtApplication();
  impl_ = impl;
  width_ = width;
  height_ = height;
  if (impl_->widget) {
    impl_->AddEventWidget(impl_->widget);
    impl_->widget->hide();
    impl_->widget->setFont(detail::ToQFont(font_));
  }
  FontChanged();
  // A form is never parented to its owner. A control whose owner is not a TWinControl stays
  // without a parent until SetParent is called.
  if (auto* owner = dynamic_cast<TWinControl*>(Owner())) {
    if (!dynamic_cast<TForm*>(this)) SetParent(owner);
  }
  ApplyGeometry();
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  // The old parent is realigned after the removal so that its remaining aligned children close the
  // gap this control leaves.
  if (parent_) {
    TWinControl* old = parent_;
    old->RemoveControl(this);
    parent_ = nullptr;
    old->Realign();
  }
  parent_ = parent;
  if (parent_) parent_->InsertControl(this);
  if (impl_ && impl_->widget) {
    // The widget goes into the new parent's client widget. It gets no Qt parent when the new
    // parent is null or has no impl.
    QWidget* host = parent_ && parent_->impl_ ? parent_->impl_->client : nullptr;
    impl_->widget->setParent(host);
  }
  if (parent_ && parentFont_) ParentFontChanged();
  // This runs without a parent too, since Color() then falls back to the control's own colour.
  if (parentColor_) ColorChanged();
  ApplyGeometry();
  VisibleChanged();
  if (parent_) parent_->Realign();
}

// Only an aligned control makes its parent realign. An anchored control just moves.
void TControl::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  SetBoundsNoAlign(left, top, width, height);
  if (parent_ && align_ != alNone) parent_->Realign();
}

void TControl::SetBoundsNoAlign(int left, int top, int width, int height) {
  const bool resized = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  ApplyGeometry();
  // OnResize fires only when the size changes; a plain move does not fire it.
  if (resized) Resize();
}

// The widget already has this geometry, so nothing is sent back to it. A windowed control still
// reflows its children through ClientResized.
void TControl::SyncBounds(int left, int top, int width, int height) {
  const bool resized = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (auto* w = dynamic_cast<TWinControl*>(this)) w->ClientResized(ClientWidth(), ClientHeight());
  if (resized) Resize();
}

void TControl::ApplyGeometry() {
  if (!impl_ || !impl_->widget) return;
  // The stored width and height are kept as they are; only the widget sees negative values clamped
  // to 0.
  impl_->widget->setGeometry(left_, top_, std::max(0, width_), std::max(0, height_));
  if (auto* s = dynamic_cast<SurfaceWidget*>(impl_->widget.data())) s->SyncSize();
}

// Here the client size is the outer size, because the base ClientWidth and ClientHeight return
// width_ and height_.
void TControl::SetClientSize(int w, int h) { SetBounds(left_, top_, w, h); }

TPoint TControl::ClientToScreen(TPoint p) const {
  // Without a widget the point comes back unchanged.
  if (!impl_ || !impl_->ClientWidget()) return p;
  const QPoint g = impl_->ClientWidget()->mapToGlobal(QPoint(p.X, p.Y));
  return Point(g.x(), g.y());
}

TPoint TControl::ScreenToClient(TPoint p) const {
  if (!impl_ || !impl_->ClientWidget()) return p;
  const QPoint c = impl_->ClientWidget()->mapFromGlobal(QPoint(p.X, p.Y));
  return Point(c.x(), c.y());
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  VisibleChanged();
  // The parent realigns because AlignControls skips invisible controls.
  if (parent_) parent_->Realign();
}

void TControl::VisibleChanged() {
  // A control without a parent keeps its widget hidden even when Visible is true.
  if (impl_ && impl_->widget) impl_->widget->setVisible(visible_ && parent_ != nullptr);
}

bool TControl::Showing() const { return impl_ && impl_->widget && impl_->widget->isVisible(); }

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  EnabledChanged();
}

void TControl::EnabledChanged() {
  if (impl_ && impl_->widget) impl_->widget->setEnabled(enabled_);
}

void TControl::SetText(const std::string& s) {
  if (s == text_) return;
  text_ = s;
  TextChanged();
}

void TControl::TextChanged() {}

namespace {
THintResolver& HintResolver() {
  // Created once and never destroyed, so the resolver lives for the whole program.
  static auto* resolver = new THintResolver;
  return *resolver;
}
}  // namespace

void SetHintResolver(THintResolver resolver) { HintResolver() = std::move(resolver); }

std::string ResolvedHint(const std::string& hint) {
  const THintResolver& resolver = HintResolver();
  // An empty std::function leaves the hint as it is.
  return resolver ? resolver(hint) : hint;
}

void TControl::SetHint(const std::string& hint) {
  hint_ = hint;
  // Reapplies the tool tip for the new hint with the current ShowHint setting.
  SetShowHint(showHint_);
}

void TControl::SetShowHint(bool show) {
  showHint_ = show;
  if (!impl_ || !impl_->widget) return;
  const std::string hint = show ? ResolvedHint(hint_) : std::string();
  // The hint is resolved first and then cut at the first '|'. For example, "Open|Opens a file"
  // becomes "Open". With no '|', find returns npos and substr keeps the whole string.
  impl_->widget->setToolTip(detail::ToQ(hint.substr(0, hint.find('|'))));
}

TColor TControl::Color() const {
  // With ParentColor this goes up the chain of parents until it reaches a control with its own
  // colour, or one without a parent.
  if (parentColor_ && parent_) return parent_->Color();
  return color_;
}

void TControl::SetColor(TColor color) {
  color_ = color;
  // Setting a colour ends inheritance from the parent.
  parentColor_ = false;
  ColorChanged();
}

void TControl::SetParentColor(bool v) {
  if (v == parentColor_) return;
  parentColor_ = v;
  ColorChanged();
}

void TControl::ColorChanged() {
  if (!impl_ || !impl_->widget) return;
  QWidget* w = impl_->widget;
  if (auto* s = dynamic_cast<SurfaceWidget*>(w)) {
    s->Invalidate();
  } else if (dynamic_cast<QLineEdit*>(w) || dynamic_cast<QAbstractScrollArea*>(w) || dynamic_cast<QComboBox*>(w)) {
    // Edits and lists show the colour behind their text.
    QPalette p = w->palette();
    // Color() is used here, not color_, so an inherited colour shows as well.
    p.setColor(QPalette::Base, detail::ToQColor(Color()));
    w->setPalette(p);
  } else {
    w->update();
  }
}

void TControl::ParentColorChanged() {
  // A control with its own colour ignores its parent's changes.
  if (parentColor_) ColorChanged();
}

void TControl::SetParentFont(bool v) {
  // Turning ParentFont off keeps the current font; turning it on copies the parent's font at once.
  parentFont_ = v;
  if (v && parent_) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!parent_ || !parentFont_) return;
  applyingParentFont_ = true;
  // Assign fires the font's hook, and the flag keeps that hook from clearing parentFont_.
  font_.Assign(parent_->font_);
  applyingParentFont_ = false;
}

void TControl::FontChanged() {
  if (impl_ && impl_->widget) impl_->widget->setFont(detail::ToQFont(font_));
}

void TControl::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  if (!impl_ || !impl_->widget) return;
  if (cursor == crDefault) {
    // Unsetting lets the widget fall back to its Qt parent's cursor.
    impl_->widget->unsetCursor();
  } else {
    impl_->widget->setCursor(detail::ToQtCursor(cursor));
  }
}

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  if (parent_) parent_->Realign();
}

// Nothing moves now; the new anchors take effect at the parent's next client resize.
void TControl::SetAnchors(TAnchors anchors) { anchors_ = anchors; }

void TControl::SetPopupMenu(TPopupMenu* menu) {
  popupMenu_ = menu;
  // An edit's own menu (cut, copy, paste) gives way to the control's.
  if (impl_ && impl_->widget && detail::HasOwnContextMenu(impl_->widget)) {
    // NoContextMenu suppresses the widget's own menu only while a popup menu is set. Clearing the
    // menu brings the widget's own menu back.
    impl_->widget->setContextMenuPolicy(menu ? Qt::NoContextMenu : Qt::DefaultContextMenu);
  }
}

bool TControl::MouseCapture() const {
  return impl_ && impl_->widget && QWidget::mouseGrabber() == impl_->widget.data();
}

void TControl::SetMouseCapture(bool capture) {
  if (!impl_ || !impl_->widget) return;
  if (capture) {
    impl_->widget->grabMouse();
  } else if (QWidget::mouseGrabber() == impl_->widget.data()) {
    impl_->widget->releaseMouse();
  }
}

// Invalidate and Repaint take the whole client area: a control drawn on a
// surface (a form's client area below its menu bar, too) has it cleared and
// painted again by its OnPaint.
void TControl::Invalidate() {
  if (!impl_ || !impl_->widget) return;
  // The surface is looked up on the client widget, not on the outer widget.
  if (auto* s = dynamic_cast<SurfaceWidget*>(impl_->ClientWidget())) {
    s->Invalidate();
  } else {
    impl_->widget->update();
  }
}

void TControl::Repaint() {
  if (!impl_ || !impl_->widget) return;
  if (auto* s = dynamic_cast<SurfaceWidget*>(impl_->ClientWidget())) {
    s->RepaintNow();
  } else {
    impl_->widget->repaint();
  }
}

void TControl::Update() {
  // Unlike Repaint, this ignores a surface and repaints the outer widget.
  if (impl_ && impl_->widget) impl_->widget->repaint();
}

void TControl::BringToFront() {
  if (impl_ && impl_->widget) impl_->widget->raise();
}

void TControl::SendToBack() {
  if (impl_ && impl_->widget) impl_->widget->lower();
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m;
  m.Msg = msg;
  m.WParam = wParam;
  m.LParam = lParam;
  // Runs synchronously; the handler's m.Result is the return value.
  WndProc(m);
  return m.Result;
}

void TControl::SetMessageHandler(UINT msg, TMessageHandler handler) {
  // A linear search, so each message has at most one entry. Storing an empty handler leaves the
  // entry in place, and WndProc then passes the message to DefaultHandler.
  for (auto& h : messageHandlers_) {
    if (h.first == msg) {
      h.second = std::move(handler);
      return;
    }
  }
  messageHandlers_.emplace_back(msg, std::move(handler));
}

void TControl::WndProc(TMessage& message) {
  for (auto& h : messageHandlers_) {
    if (h.first == message.Msg && h.second) {
      // A copy is called so that the handler can replace its own entry without destroying the
      // function that is still running.
      TMessageHandler handler = h.second;  // the handler may replace itself
      handler(message);
      // Only the first matching handler runs, and DefaultHandler is then skipped.
      return;
    }
  }
  DefaultHandler(message);
}

void TControl::DefaultHandler(TMessage& message) {
  // Only windowed controls pass messages on to the key handling; others drop them.
  if (auto* w = dynamic_cast<TWinControl*>(this)) detail::KeyMessage(w, message);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

bool TControl::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
  // Unhandled unless OnMouseWheel sets Handled.
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
  return handled;
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

// ------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // Taking the children away changes the widget (a tab widget's current
  // page): nothing may reach the half-destroyed control.
  if (impl_) impl_->guard.reset();
  // A control going away is no longer its form's active control, so the
  // focus that Qt hands on reports no exit from it and nothing keeps its
  // address.
  if (TForm* form = GetParentForm(this); form != nullptr && form != this && form->ActiveControl() == this) {
    detail::Dispatch::SetActiveControlQuiet(form, nullptr);
  }
  while (!controls_.empty()) {
    TControl* c = controls_.back();
    // The child's ~TControl removes it from controls_, so the list shrinks and the loop ends.
    // Children go in reverse order of insertion.
    c->Free();
  }
  // After this the handle no longer maps to the control.
  if (handle_) detail::UnregisterHandle(handle_);
}

// No duplicate check; SetParent's early return on the same parent keeps a control from being
// inserted twice.
void TWinControl::InsertControl(TControl* c) { controls_.push_back(c); }

void TWinControl::RemoveControl(TControl* c) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
}

// The handle is registered lazily on first request and then reused.
HWND TWinControl::Handle() {
  if (!handle_) handle_ = detail::RegisterHandle(this);
  return reinterpret_cast<HWND>(handle_);
}

std::uint32_t TWinControl::X11Window() {
  if (!impl_ || !impl_->widget || QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
  QWidget* w = impl_->widget;
  // A native window of its own, without making the widgets between it and
  // its form native too.
  w->setAttribute(Qt::WA_DontCreateNativeAncestors);
  w->setAttribute(Qt::WA_NativeWindow);
  return static_cast<std::uint32_t>(w->winId());
}

void TWinControl::SetFocus() {
  if (impl_ && impl_->widget) impl_->widget->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const {
  if (!impl_ || !impl_->widget) return false;
  QWidget* f = QApplication::focusWidget();
  // The control counts as focused when the focus widget is its widget, one of that widget's
  // descendants, or a widget whose focus proxy is this widget.
  return f && (f == impl_->widget || impl_->widget->isAncestorOf(f) || f->focusProxy() == impl_->widget);
}

bool TWinControl::CanFocus() const { return Showing() && Enabled(); }

void TWinControl::SetTabStop(bool v) {
  tabStop_ = v;
  // A widget that takes no focus is left alone. Without TabStop a focusable widget still takes
  // focus by click.
  if (!impl_ || !impl_->widget || impl_->widget->focusPolicy() == Qt::NoFocus) return;
  impl_->widget->setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus);
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(WORD& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::ApplyGeometry() {
  TControl::ApplyGeometry();
  // A windowed control's move or resize also reflows its children.
  ClientResized(ClientWidth(), ClientHeight());
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  // The list is copied because a child's font hook may run code that adds or removes children.
  for (TControl* c : std::vector<TControl*>(controls_)) c->ParentFontChanged();
}

void TWinControl::ColorChanged() {
  TControl::ColorChanged();
  for (TControl* c : std::vector<TControl*>(controls_)) c->ParentColorChanged();
}

void TWinControl::EnableAlign() {
  // Calls nest: only the Enable that balances the last Disable realigns. An Enable at count 0 does
  // nothing.
  if (alignDisabled_ > 0 && --alignDisabled_ == 0) Realign();
}

void TWinControl::Realign() { AlignControls(); }

void TWinControl::ClientResized(int w, int h) {
  // The first call only records the size (lastClient starts at -1). Aligned children are skipped
  // because AlignControls places them.
  if (lastClientW_ >= 0 && (w != lastClientW_ || h != lastClientH_)) {
    const int dx = w - lastClientW_;
    const int dy = h - lastClientH_;
    for (TControl* c : std::vector<TControl*>(controls_)) {
      if (c->align_ != alNone) continue;
      const TAnchors a = c->anchors_;
      int l = c->left_;
      int t = c->top_;
      int cw = c->width_;
      int ch = c->height_;
      // Anchored to both sides, the child stretches; to the right only, it moves; to neither, it
      // moves half the change. For example, left 10 and width 100 with dx 60: akLeft|akRight gives
      // width 160, akRight gives left 70, and no horizontal anchor gives left 40. For dx -7, dx/2
      // is -3.
      if (a & akRight) {
        if (a & akLeft) {
          cw += dx;
        } else {
          l += dx;
        }
      } else if (!(a & akLeft)) {
        l += dx / 2;
      }
      if (a & akBottom) {
        if (a & akTop) {
          ch += dy;
        } else {
          t += dy;
        }
      } else if (!(a & akTop)) {
        t += dy / 2;
      }
      // SetBoundsNoAlign avoids a parent Realign for each child; AlignControls runs once after the
      // loop.
      if (l != c->left_ || t != c->top_ || cw != c->width_ || ch != c->height_) {
        c->SetBoundsNoAlign(l, t, std::max(0, cw), std::max(0, ch));
      }
    }
  }
  lastClientW_ = w;
  lastClientH_ = h;
  AlignControls();
}

void TWinControl::AlignControls() {
  // aligning_ stops a nested layout of this control, for example from a child's OnResize. An early
  // return also skips AfterAlign.
  if (alignDisabled_ > 0 || aligning_) return;
  aligning_ = true;
  TRect r = AlignRect();
  auto take = [this](TAlign a) {
    std::vector<TControl*> v;
    for (TControl* c : controls_) {
      if (c->align_ == a && c->visible_) v.push_back(c);
    }
    return v;
  };
  std::vector<TControl*> tops = take(alTop);
  // A top band's current position decides its place in the stack. Ties keep insertion order
  // because the sort is stable.
  std::stable_sort(tops.begin(), tops.end(), [](TControl* a, TControl* b) { return a->top_ < b->top_; });
  for (TControl* c : tops) {
    c->SetBoundsNoAlign(r.Left, r.Top, r.Width(), c->height_);
    r.Top += c->height_;
  }
  std::vector<TControl*> bottoms = take(alBottom);
  std::stable_sort(bottoms.begin(), bottoms.end(),
                   [](TControl* a, TControl* b) { return a->top_ + a->height_ > b->top_ + b->height_; });
  for (TControl* c : bottoms) {
    c->SetBoundsNoAlign(r.Left, r.Bottom - c->height_, r.Width(), c->height_);
    r.Bottom -= c->height_;
  }
  std::vector<TControl*> lefts = take(alLeft);
  std::stable_sort(lefts.begin(), lefts.end(), [](TControl* a, TControl* b) { return a->left_ < b->left_; });
  for (TControl* c : lefts) {
    // Left and right strips take the height that the top and bottom bands left free. For example,
    // in a 300x200 client with a top band of 30 and a bottom band of 20, a left strip is 150 high
    // at y 30.
    c->SetBoundsNoAlign(r.Left, r.Top, c->width_, std::max(0, r.Height()));
    r.Left += c->width_;
  }
  std::vector<TControl*> rights = take(alRight);
  std::stable_sort(rights.begin(), rights.end(),
                   [](TControl* a, TControl* b) { return a->left_ + a->width_ > b->left_ + b->width_; });
  for (TControl* c : rights) {
    c->SetBoundsNoAlign(r.Right - c->width_, r.Top, c->width_, std::max(0, r.Height()));
    r.Right -= c->width_;
  }
  // Every visible alClient control gets the same remaining rectangle, so several of them overlap.
  for (TControl* c : take(alClient)) {
    c->SetBoundsNoAlign(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
  }
  aligning_ = false;
  // AfterAlign receives what is left after all the bands; in the example above that is
  // (0,30)-(300,180).
  AfterAlign(r);
}

}  // namespace tw::vcl
