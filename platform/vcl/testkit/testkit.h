#pragma once
// Driving the window layer from headless tests (QT_QPA_PLATFORM=offscreen),
// built as a library of its own that tests link and the program does not:
// mouse and keys at client coordinates, menus, scripted answers for message
// boxes and common dialogs, running the message loop until a condition, and
// grabbing a window's picture.
//
// The mouse and key functions feed the same events a user's hand would
// (through the window system's event dispatch), so the events arrive at the
// controls in the platform's order.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/scripted_dialogs.h"
#include "platform/vcl/vcl.h"

namespace tw::vcl::testkit {

// Starts the window system for the test process (the offscreen platform
// unless QT_QPA_PLATFORM names another). Safe to call many times.
void EnsureApplication();

// Mouse, at client coordinates of the control.
void MouseDown(TControl* control, int x, int y, TMouseButton button = mbLeft, TShiftState shift = 0);
void MouseMove(TControl* control, int x, int y, TShiftState shift = 0);
void MouseUp(TControl* control, int x, int y, TMouseButton button = mbLeft, TShiftState shift = 0);
void Click(TControl* control, int x, int y, TMouseButton button = mbLeft, TShiftState shift = 0);
// A left click in the middle of the control.
void Click(TControl* control);
void DoubleClick(TControl* control, int x, int y, TShiftState shift = 0);
// Press at from, moves in steps, release at to; the shift keys are held throughout.
void Drag(TControl* control, TPoint from, TPoint to, TShiftState shift = 0, int steps = 4,
          TMouseButton button = mbLeft);
// One wheel step of delta (120 a notch) over the control.
void Wheel(TControl* control, int x, int y, int delta, TShiftState shift = 0);
// The pointer enters or leaves the control.
void Hover(TControl* control);
void Unhover(TControl* control);

// Keys go to the focused control of the target's window (the target itself
// when it has the focus or nothing has).
void KeyDown(TWinControl* target, WORD key, TShiftState shift = 0);
void KeyUp(TWinControl* target, WORD key, TShiftState shift = 0);
void PressKey(TWinControl* target, WORD key, TShiftState shift = 0);
// Types every character of ASCII text.
void TypeText(TWinControl* target, const std::string& text);
// Hands UTF-8 text to the focused control as an input method commits it (a
// Japanese input method, say): all of it at the cursor, in one step.
void CommitText(TWinControl* target, const std::string& text);

// Chooses an item of a combo box's list as the user does (OnClick, OnChange).
void ChooseComboItem(TComboBox* combo, int index);
// Clicks the tab of a page (OnChanging may refuse, then OnChange).
void ClickTab(TPageControl* pages, int index);
// Drops files on the form at a client point (OnDropFiles when it accepts files).
void DropFiles(TForm* form, const std::vector<std::string>& files, TPoint at);

// Opens the item's parent menus (firing their OnClick) and chooses it.
void ChooseMenuItem(TMenuItem* item);
// The next TPopupMenu::Popup chooses this item (nullptr: closes without a choice).
void ChooseInNextPopup(TMenuItem* item);
// Where the last pop-up menu opened (screen coordinates).
TPoint LastPopupPoint();

// Message boxes are really shown; the next one is answered with the button of
// this result (IDYES, IDNO, IDOK ...).
void AnswerNextMessageBox(int result);
using vcl::MessageBoxRecord;
// The message boxes shown since the last call, oldest first.
std::vector<MessageBoxRecord> TakeMessageBoxes();

// The next open or save dialog returns these files as if the user chose them
// (with the filter index); an empty list cancels it.
void AnswerNextFileDialog(const std::vector<std::string>& files, int filterIndex = 1);
using vcl::FileDialogRecord;
FileDialogRecord LastFileDialog();
// The next colour dialog chooses this colour (clNone: cancels).
void AnswerNextColorDialog(TColor color);
// The next folder browser chooses this folder ("": cancels).
void AnswerNextSelectDirectory(const std::string& folder);

// Runs once the next modal form is up (inside its ShowModal).
void WhenModal(std::function<void(TForm*)> action);
// Runs for every modal form shown while no WhenModal action waits (nullptr:
// such a form waits for a hand, the default).
void WhenUnscriptedModal(std::function<void(TForm*)> action);
// Runs on the message loop once the current handlers have returned.
void RunLater(std::function<void()> action);

// Runs the message loop until the condition holds or boundMs have passed;
// returns the condition's last value. Each time the loop has run dry, the
// application's idle handlers run, as in the program's loop.
bool RunUntil(const std::function<bool()>& condition, int boundMs = 5000);
// Handles every pending event and repaint.
void ProcessEvents();

// A top-level window as the user sees it on the screen: a form that is not
// a child window of another (an MDI child is not), a message box, a dialog.
struct ShownWindow {
  std::string caption;
  TForm* form = nullptr;  // nullptr: a message box or another dialog of the layer
  bool modal = false;
  TRect bounds;           // screen coordinates
};
// The top-level windows shown now, in no particular order.
std::vector<ShownWindow> ShownWindows();

// A caption a window shows now, and the room its control gives it: the
// caption of a button, check box, radio button, label, panel or speed
// button, the title of a group box, each item of a radio group, each tab of
// a page control. Widths in pixels, the text at the font it is drawn in.
struct ShownCaption {
  TControl* control = nullptr;  // its control (the radio group of an item, the page control of a tab)
  std::string part;             // "caption", "title", "item N", "tab N", or "title above its first row"
  std::string text;             // as shown, without its access-key marks
  // The text's advance and the width the control leaves it; for a group's
  // title above its first row, the bottom of the title's text and the top of
  // the text of the group's highest control.
  int needed = 0;
  int room = 0;
  bool Fits() const { return needed <= room; }
};
// Every caption the window shows now (hidden controls and pages other than
// the shown one left out; an empty caption is no caption).
std::vector<ShownCaption> ShownCaptions(TWinControl* window);

// The tool tip the control shows under the pointer ("" when none).
std::string ToolTip(TControl* control);

// The picture of the menu that shows the item's subitems, as it looks when
// opened (false while it has none), and where a subitem lies in it.
bool GrabMenu(TMenuItem* item, TBitmap& picture);
TRect MenuItemBounds(TMenuItem* item);

// The control's picture as the window shows it (children included).
bool Grab(TControl* control, TBitmap& picture);
bool GrabToPng(TControl* control, const std::string& path);

// On X11: the control's picture as the X server holds it, read from the
// server, with the windows of other clients embedded in it (a VST's editor),
// which Grab cannot see. Elsewhere the same as Grab.
bool GrabScreen(TControl* control, TBitmap& picture);
bool GrabScreenToPng(TControl* control, const std::string& path);

// On X11: the child windows the X server holds under the control's own
// window (X11Window), other clients' included; none elsewhere or when the
// control has no window of its own.
struct X11Child {
  std::uint32_t window = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool mapped = false;
};
std::vector<X11Child> X11Children(TWinControl* control);

}  // namespace tw::vcl::testkit
