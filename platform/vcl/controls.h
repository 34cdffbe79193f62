#pragma once
// The base classes of every control: TControl (position, text, colours, font,
// mouse events) and TWinControl (a control that holds other controls, takes
// the keyboard focus and has a window handle).
//
// Events are std::function members named as the events (OnClick,
// OnMouseDown ...); a handler that is not set does nothing. Mouse events
// arrive in the order of the original platform: press -> OnMouseDown;
// release -> OnClick (when released over the control) -> OnMouseUp; the
// second press of a double click -> OnDblClick, then OnMouseDown with ssDouble
// in the shift state (and no second OnClick). Controls with behaviour of their
// own document where they differ (speed buttons, list boxes).

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/vcl_types.h"

namespace tw::vcl {

class TControl;
class TWinControl;
class TForm;
class TPopupMenu;

namespace detail {
struct ControlImpl;
struct Dispatch;
}  // namespace detail

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
using TMouseWheelEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;
using TMessageHandler = std::function<void(TMessage& Message)>;

// Hints that name a text of the program's text table ("$" and its id in
// hexadecimal) are shown as that text: the program installs the look-up at
// start-up, since the window layer knows no texts. It answers "" for an id
// without a text, and any other hint as it is. Without one, hints show as
// they are. User-interface thread.
using THintResolver = std::function<std::string(const std::string& hint)>;
void SetHintResolver(THintResolver resolver);
// A hint as it is shown (the resolver's answer).
std::string ResolvedHint(const std::string& hint);

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  // Position and size in the parent's client coordinates.
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
  void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  virtual int ClientWidth() const { return width_; }
  virtual int ClientHeight() const { return height_; }
  void SetClientWidth(int w) { SetClientSize(w, ClientHeight()); }
  void SetClientHeight(int h) { SetClientSize(ClientWidth(), h); }
  virtual void SetClientSize(int w, int h);
  TRect ClientRect() const { return Rect(0, 0, ClientWidth(), ClientHeight()); }
  TPoint ClientToScreen(TPoint p) const;
  TPoint ScreenToClient(TPoint p) const;

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible, with every parent up to a shown window visible too.
  bool Showing() const;
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);

  // Caption and Text are one string, as on the original platform.
  std::string Caption() const { return GetText(); }
  void SetCaption(const std::string& s) { SetText(s); }
  virtual std::string GetText() const { return text_; }
  virtual void SetText(const std::string& s);
  std::string Text() const { return GetText(); }

  // Hints: "short|long"; the application's Hint shows the long part of the
  // hint of the control under the pointer (or of its nearest parent with one).
  // With ShowHint the short part of the resolved hint is the control's tool
  // tip; an empty one shows none.
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& hint);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool show);

  // The control's colour; with ParentColor it follows its parent.
  TColor Color() const;
  void SetColor(TColor color);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool v);
  // Changing the font clears ParentFont; with ParentFont the control takes
  // every change of its parent's font.
  TFont* Font() { return &font_; }
  const TFont* Font() const { return &font_; }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool v);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor);
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors anchors);
  TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* menu);
  // While the mouse is captured every mouse event goes to this control.
  bool MouseCapture() const;
  void SetMouseCapture(bool capture);

  void Invalidate();
  void Repaint();
  void Refresh() { Repaint(); }
  void Update();
  void BringToFront();
  void SendToBack();
  // Runs a message through the control's message handling at once.
  LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);
  // Handlers for messages sent or posted to the control (user messages such
  // as 963); a handler replaces an earlier one for the same message.
  void SetMessageHandler(UINT msg, TMessageHandler handler);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseWheelEvent OnMouseWheel;
  TNotifyEvent OnResize;

  detail::ControlImpl* Impl() const { return impl_; }

 protected:
  // The behaviour behind the events; each default fires its event.
  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  // True when handled; the default fires OnMouseWheel.
  virtual bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos);
  virtual void Resize();
  // Message handling: handlers set with SetMessageHandler first, then
  // DefaultHandler.
  virtual void WndProc(TMessage& message);
  virtual void DefaultHandler(TMessage& message);

  // Hooks for the widget behind the control.
  virtual void TextChanged();
  virtual void FontChanged();
  virtual void ColorChanged();
  virtual void EnabledChanged();
  virtual void VisibleChanged();
  virtual void ApplyGeometry();
  void BeforeDestruction() override;

  // Set by a derived constructor once its widget exists; parents the control
  // to its owner when the owner holds controls.
  void InitControl(detail::ControlImpl* impl, int width, int height);
  // Position changes made by the layout, not by the program.
  void SetBoundsNoAlign(int left, int top, int width, int height);
  // The widget changed size by itself (a form resized by the user).
  void SyncBounds(int left, int top, int width, int height);
  void ParentFontChanged();
  void ParentColorChanged();

  detail::ControlImpl* impl_ = nullptr;
  // Whether a release over the control fires Click (off for controls whose
  // widget clicks by itself: buttons, check boxes, list boxes).
  bool clickOnRelease_ = true;
  TWinControl* parent_ = nullptr;
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::string text_;

 private:
  friend struct detail::Dispatch;
  friend class TWinControl;
  friend class TForm;
  std::string hint_;
  bool showHint_ = false;
  bool visible_ = true;
  bool enabled_ = true;
  TColor color_ = clBtnFace;
  bool parentColor_ = false;
  TFont font_;
  bool parentFont_ = true;
  bool applyingParentFont_ = false;
  TCursor cursor_ = crDefault;
  TAlign align_ = alNone;
  TAnchors anchors_ = akLeft | akTop;
  TPopupMenu* popupMenu_ = nullptr;
  std::vector<std::pair<UINT, TMessageHandler>> messageHandlers_;
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_[index]; }

  void SetFocus();
  bool Focused() const;
  bool CanFocus() const;
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool v);
  // The window handle: messages posted to it reach WndProc on the user-interface thread.
  HWND Handle();
  // On X11 (the window system "xcb") the control is made a native child
  // window of its own, and this is its X11 window id: a window of another
  // client (a VST's editor) can be embedded in it. 0 on any other window
  // system.
  std::uint32_t X11Window();

  // Lays out the children with an alignment (and the anchored ones) again.
  void Realign();
  void DisableAlign() { ++alignDisabled_; }
  void EnableAlign();

  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

 protected:
  virtual void KeyDown(WORD& key, TShiftState shift);
  virtual void KeyUp(WORD& key, TShiftState shift);
  virtual void KeyPress(char& key);
  virtual void DoEnter();
  virtual void DoExit();
  // Keys the control takes itself instead of the dialog: Return for a memo,
  // Tab for a memo that wants tabs.
  virtual bool WantsKey(WORD /*key*/) const { return false; }
  // Lays out the aligned children inside AlignRect(); AfterAlign gets the
  // area they left free.
  virtual void AlignControls();
  virtual TRect AlignRect() const { return ClientRect(); }
  virtual void AfterAlign(const TRect& /*remaining*/) {}
  void ApplyGeometry() override;
  void FontChanged() override;
  void ColorChanged() override;

 private:
  friend class TControl;
  friend struct detail::Dispatch;
  void InsertControl(TControl* c);
  void RemoveControl(TControl* c);
  void ClientResized(int w, int h);

  std::vector<TControl*> controls_;
  int alignDisabled_ = 0;
  bool aligning_ = false;
  int lastClientW_ = -1;
  int lastClientH_ = -1;
  bool tabStop_ = true;
  std::uintptr_t handle_ = 0;
};

}  // namespace tw::vcl
