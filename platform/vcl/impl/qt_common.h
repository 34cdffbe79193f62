#pragma once
// Inside the window layer only: the Qt side of controls, the registry that maps
// Qt widgets to controls, and conversions. Nothing outside platform/vcl may
// include this header.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QWidget>

class QAction;

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/scripted_dialogs.h"
#include "platform/vcl/vcl.h"

namespace tw::vcl::detail {

// Creates the Qt application on first use (offscreen when no display is set)
// with the layer's style, palette and message queue.
void EnsureQtApplication();
// The window a message box or standard dialog opens over: the active window
// while it is shown, else none. A form that is closed and on its way out
// (hidden, its widget deleted later) may still be the active window; a dialog
// parented to it would be deleted with it while it runs.
QWidget* DialogParent();
QString ToQ(const std::string& s);
std::string FromQ(const QString& s);
QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);
// The widget font for a font: pinned family, pixel size, style.
QFont ToQFont(const TFont& font);
// A view of an opaque surface as an image (no copy).
QImage SurfaceImage(const Surface& s);
// The fixed palette built from the system-colour table.
QPalette SystemPalette();
Qt::CursorShape ToQtCursor(TCursor c);

// The Qt side of one control.
struct ControlImpl {
  explicit ControlImpl(TControl* c);
  virtual ~ControlImpl();
  ControlImpl(const ControlImpl&) = delete;
  ControlImpl& operator=(const ControlImpl&) = delete;

  // Mouse events on w reach the control (at w's coordinates).
  void AddEventWidget(QWidget* w);
  // Context object of every signal connection: gone with the control.
  QObject* Guard() const { return guard.get(); }
  // The widget whose coordinates are the control's client coordinates.
  QWidget* ClientWidget() const { return client ? client : widget.data(); }

  TControl* control;
  QPointer<QWidget> widget;  // placed in the parent's client widget
  QWidget* client = nullptr; // holds the child controls (nullptr: none)
  std::unique_ptr<QObject> guard;
  std::vector<QPointer<QWidget>> eventWidgets;
};

// The control's widget as the Qt class it was made as (nullptr when none).
template <class W>
W* WidgetOf(const ControlImpl* impl) {
  return impl ? static_cast<W*>(impl->widget.data()) : nullptr;
}

// The control whose event widget w is (nullptr when none).
TControl* ControlOfEventWidget(const QWidget* w);
// The control that owns w or the nearest of its parents.
TControl* ControlOfWidgetTree(const QWidget* w);

// A widget that shows a surface the control's canvas draws into. When the
// picture is needed (first show, Invalidate), the surface is cleared to the
// background colour and paint() draws it; a resize keeps what was drawn and
// asks for paint() again.
class SurfaceWidget : public QWidget {
 public:
  explicit SurfaceWidget(QWidget* parent = nullptr);
  ~SurfaceWidget() override;
  Surface surface;
  std::function<void()> paint;
  std::function<TColor()> background;
  // Keeps the surface the size of the widget.
  void SyncSize();
  // Clears and repaints the picture at the next paint.
  void Invalidate();
  // Repaints the picture now.
  void RepaintNow();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Render();
  bool dirty_ = true;
  bool erase_ = true;
  bool painting_ = false;
};

// A widget drawn with a QPainter by a function (labels, panels, bars).
class PaintedWidget : public QWidget {
 public:
  explicit PaintedWidget(QWidget* parent = nullptr) : QWidget(parent) {}
  std::function<void(QPainter&)> paint;

 protected:
  void paintEvent(QPaintEvent* e) override;
};

// The frame of a group box and a radio group as the original platform draws
// it: an etched rectangle whose top line runs through the middle of the
// title, which stands at its top left. The children lie where the program
// places them (no layout of the box's own).
class GroupFrame : public QGroupBox {
 public:
  // Where the title's text stands (an empty rect without a title).
  QRect TitleRect() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
};

// Access to the protected behaviour of controls for the event routing.
struct Dispatch {
  static void MouseDown(TControl* c, TMouseButton b, TShiftState s, int x, int y) { c->MouseDown(b, s, x, y); }
  static void MouseMove(TControl* c, TShiftState s, int x, int y) { c->MouseMove(s, x, y); }
  static void MouseUp(TControl* c, TMouseButton b, TShiftState s, int x, int y) { c->MouseUp(b, s, x, y); }
  static void Click(TControl* c) { c->Click(); }
  static void DblClick(TControl* c) { c->DblClick(); }
  static bool Wheel(TControl* c, TShiftState s, int d, TPoint p) { return c->DoMouseWheel(s, d, p); }
  static bool ClickOnRelease(TControl* c) { return c->clickOnRelease_; }
  static void KeyDown(TWinControl* c, WORD& k, TShiftState s) { c->KeyDown(k, s); }
  static void KeyUp(TWinControl* c, WORD& k, TShiftState s) { c->KeyUp(k, s); }
  static void KeyPress(TWinControl* c, char& k) { c->KeyPress(k); }
  static bool WantsKey(TWinControl* c, WORD k) { return c->WantsKey(k); }
  static void DoEnter(TWinControl* c) { c->DoEnter(); }
  static void DoExit(TWinControl* c) { c->DoExit(); }
  static void WndProc(TControl* c, TMessage& m) { c->WndProc(m); }
  static void SyncBounds(TControl* c, int l, int t, int w, int h) { c->SyncBounds(l, t, w, h); }
  static void ClientResized(TWinControl* c, int w, int h) { c->ClientResized(w, h); }
  static void Resize(TControl* c) { c->Resize(); }
  static void SetActiveControlQuiet(TForm* f, TWinControl* c) { f->activeControl_ = c; }
};

// Hand-made events and the key translation (keys.cpp).
WORD VirtualKeyOf(int qtKey, Qt::KeyboardModifiers mods, quint32 scanCode, const QString& text);
TShiftState ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons);
struct KeyChord {
  int qtKey = 0;
  Qt::KeyboardModifiers mods;
  quint32 scanCode = 0;
  QString text;
};
KeyChord QtKeyOf(WORD vk, TShiftState shift);
// The key and shift state that type an ASCII character on the US layout.
bool VirtualKeyOfChar(char c, WORD& vk, TShiftState& shift);
// Delivers a key event to a widget without the layer's key routing.
bool DeliverRawKey(QWidget* w, QEvent* e);

// The key pipeline (application.cpp): true when the key was taken.
bool RouteKeyDown(TWinControl* target, WORD& key, TShiftState shift);
// Edits show a context menu of their own (cut, copy, paste).
bool HasOwnContextMenu(const QWidget* w);
// True while a mouse press is being delivered to a widget (list boxes tell
// the user's click from keyboard selection by it).
bool InMousePress();
// Keys and characters sent as messages (WM_KEYDOWN, WM_CHAR, WM_KEYUP).
void KeyMessage(TWinControl* target, TMessage& m);

// Window handles and the message queue (application.cpp).
std::uintptr_t RegisterHandle(TWinControl* c);
void UnregisterHandle(std::uintptr_t h);
void DrainMessages();
// Runs the application's idle handlers (the loop is about to wait).
void RunIdleHandlers();
void AddForm(TForm* f);
void RemoveForm(TForm* f);
// The bar of a main menu, and the menu of a pop-up menu (menus.cpp).
QWidget* MenuBarWidget(TMainMenu* menu);
// Opens the item's parent menus (their OnClick) and chooses it (testkit).
void ChooseItem(TMenuItem* item);
// A page control's tab as it shows: its place in the page control's widget,
// cut to what of it shows (empty while it lies out of sight), and the widget
// that draws it and takes its clicks (testkit).
QRect ShownTabRect(TPageControl* pages, int index);
QWidget* TabHeader(TPageControl* pages);

// The menu an item's subitems show in (nullptr while it has none), and the
// action that stands for an item in its parent's menu (testkit).
QWidget* SubmenuWidget(TMenuItem* item);
QAction* ActionOf(TMenuItem* item);

// Scripted answers of the dialogs (scripted_dialogs.h); each returns true
// when it answered instead of the real dialog.
bool TakeFileAnswer(FileAnswer& answer);
void RecordFileDialog(bool save, const std::string& title, const std::string& filter, int filterIndex,
                      const std::string& initialDir, const std::string& fileName, const std::string& defaultExt);
bool TakeColorAnswer(TColor& color);
bool TakeDirectoryAnswer(std::string& folder);
bool TakePopupAnswer(TMenuItem*& item);
void RecordPopupPoint(TPoint p);
void PrepareMessageBox(QWidget* box, const std::string& text, const std::string& caption, int flags);
void RecordMessageBoxResult(int result);
void NotifyModalShown(TForm* form);

}  // namespace tw::vcl::detail
