// Mouse, keys, wheel, hints and menu shortcuts as the controls receive them.

#include <gtest/gtest.h>

#include "tests/platform/vcl/vcl_fixture.h"

namespace tw::vcl::test {
namespace {

using Strings = std::vector<std::string>;

class VclMouse : public VclTest {};

TEST_F(VclMouse, ClickAndDoubleClickArriveInThePlatformOrder) {
  TForm* f = NewForm();
  auto* box = new TPaintBox(f);
  box->SetBounds(10, 10, 100, 80);
  LogMouse(box);
  testkit::Click(box, 5, 6);
  EXPECT_EQ(log, (Strings{"down L 5,6 L", "click", "up L 5,6 -"}));
  log.clear();
  testkit::DoubleClick(box, 7, 8);
  // The second press of a double click reports the double click first, then
  // a press with ssDouble, and no second click.
  EXPECT_EQ(log, (Strings{"down L 7,8 L", "click", "up L 7,8 -", "dbl", "down L 7,8 LD", "up L 7,8 -"}));
}

TEST_F(VclMouse, ReleaseOutsideTheControlIsNoClick) {
  TForm* f = NewForm();
  auto* label = new TLabel(f);
  label->SetAutoSize(false);
  label->SetBounds(10, 10, 60, 20);
  LogMouse(label);
  testkit::MouseDown(label, 5, 5);
  testkit::MouseUp(label, 80, 5);
  EXPECT_EQ(log, (Strings{"down L 5,5 L", "up L 80,5 -"}));
}

TEST_F(VclMouse, DragCarriesTheShiftStateAndStaysWithThePressedControl) {
  TForm* f = NewForm();
  auto* box = new TPaintBox(f);
  box->SetBounds(0, 0, 100, 100);
  LogMouse(box);
  testkit::Drag(box, Point(10, 10), Point(130, -20), ssShift | ssCtrl, 2);
  EXPECT_EQ(log, (Strings{"down L 10,10 SCL", "move 70,-5 SCL", "move 130,-20 SCL", "up L 130,-20 SC"}));
}

TEST_F(VclMouse, RightClickOpensThePopupMenuAfterTheRelease) {
  TForm* f = NewForm();
  auto* box = new TPaintBox(f);
  box->SetBounds(20, 30, 100, 100);
  auto* menu = new TPopupMenu(f);
  auto* item = NewItem(f, "Cu&t", scNone, false, true, [this](TObject*) { log.push_back("cut"); });
  menu->Items()->Add(item);
  menu->OnPopup = [this](TObject*) { log.push_back("popup"); };
  f->SetPopupMenu(menu);  // found through the paint box's parent
  LogMouse(box);
  testkit::ChooseInNextPopup(item);
  testkit::Click(box, 4, 5, mbRight);
  EXPECT_EQ(log, (Strings{"down R 4,5 R", "up R 4,5 -", "popup", "cut"}));
  EXPECT_EQ(menu->PopupComponent(), f);
  EXPECT_EQ(testkit::LastPopupPoint(), box->ClientToScreen(Point(4, 5)));
}

TEST_F(VclMouse, WheelBubblesToTheFormUnlessAControlTakesIt) {
  TForm* f = NewForm();
  auto* box = new TPaintBox(f);
  box->SetBounds(0, 0, 50, 50);
  int formDelta = 0;
  TShiftState formShift = 0;
  f->OnMouseWheel = [&](TObject*, TShiftState s, int d, TPoint, bool& handled) {
    formDelta = d;
    formShift = s;
    handled = true;
  };
  testkit::Wheel(box, 5, 5, -120, ssCtrl);
  EXPECT_EQ(formDelta, -120);
  EXPECT_EQ(formShift, ssCtrl);
  box->OnMouseWheel = [](TObject*, TShiftState, int, TPoint, bool& handled) { handled = true; };
  formDelta = 0;
  testkit::Wheel(box, 5, 5, 240);
  EXPECT_EQ(formDelta, 0);
}

TEST_F(VclMouse, TheHintOfTheControlUnderThePointerReachesTheApplication) {
  TForm* f = NewForm();
  auto* panel = new TPanel(f);
  panel->SetBounds(100, 100, 100, 50);
  panel->SetHint("Play|Plays from the song position");
  auto* inner = new TButton(panel);
  Application->SetHint("");
  int hints = 0;
  Application->OnHint = [&](TObject*) { ++hints; };
  testkit::Hover(inner);  // no hint of its own: the parent's
  EXPECT_EQ(Application->Hint(), "Plays from the song position");
  testkit::Unhover(inner);
  EXPECT_EQ(Application->Hint(), "");
  EXPECT_EQ(hints, 2);
  Application->OnHint = nullptr;
}

class VclKeys : public VclTest {};

struct KeyCase {
  WORD vk;
  TShiftState shift;
  const char* expect;  // the form's log: key down and key press
};

TEST_F(VclKeys, KeypadKeysKeepCodesOfTheirOwnAndPunctuationGoesByPlace) {
  TForm* f = NewForm();
  f->SetKeyPreview(true);
  auto* focus = new TButton(f);
  focus->SetFocus();
  testkit::ProcessEvents();
  LogKeys(f);
  const KeyCase cases[] = {
      {'1', 0, "kd 49 -|kp 1"},
      {VK_NUMPAD1, 0, "kd 97 -|kp 1"},
      {VK_DECIMAL, 0, "kd 110 -|kp ."},
      {VK_OEM_PERIOD, 0, "kd 190 -|kp ."},
      {VK_SUBTRACT, 0, "kd 109 -|kp -"},
      {VK_OEM_MINUS, 0, "kd 189 -|kp -"},
      {'1', ssShift, "kd 49 S|kp !"},
      {VK_OEM_COMMA, ssShift, "kd 188 S|kp <"},
      // The three keys right of the letters that the on-screen keyboard plays.
      {VK_OEM_1, 0, "kd 186 -|kp ;"},
      {VK_OEM_102, 0, "kd 226 -|kp <"},
      {VK_OEM_6, 0, "kd 221 -|kp ]"},
      {'A', 0, "kd 65 -|kp a"},
      {VK_F5, ssCtrl, "kd 116 C"},
      {VK_LEFT, 0, "kd 37 -"},
  };
  for (const KeyCase& c : cases) {
    log.clear();
    testkit::KeyDown(f, c.vk, c.shift);
    std::string got;
    for (const std::string& s : log) got += (got.empty() ? "" : "|") + s;
    EXPECT_EQ(got, c.expect) << "key " << c.vk;
    testkit::KeyUp(f, c.vk, c.shift);
  }
}

TEST_F(VclKeys, TheFormPreviewsKeysAndCanTakeThem) {
  TForm* f = NewForm();
  auto* edit = new TEdit(f);
  edit->SetFocus();
  testkit::ProcessEvents();
  LogKeys(f, "form");
  LogKeys(edit, "edit");
  f->SetKeyPreview(true);
  testkit::PressKey(edit, 'B');
  EXPECT_EQ(log, (Strings{"form kd 66 -", "edit kd 66 -", "form kp b", "edit kp b", "form ku 66 -", "edit ku 66 -"}));
  EXPECT_EQ(edit->Text(), "b");
  // A key the form takes (Key := 0) never reaches the control.
  f->OnKeyDown = [this](TObject*, WORD& k, TShiftState) {
    log.push_back("form took " + std::to_string(k));
    k = 0;
  };
  log.clear();
  testkit::KeyDown(edit, 'C');
  EXPECT_EQ(log, (Strings{"form took 67"}));
  EXPECT_EQ(edit->Text(), "b");
  // A character changed by OnKeyPress is the one typed.
  f->OnKeyDown = nullptr;
  edit->OnKeyPress = [](TObject*, char& k) {
    if (k >= 'a' && k <= 'z') k = static_cast<char>(k - 'a' + 'A');
    if (k == '#') k = 0;
  };
  testkit::TypeText(edit, "x#y");
  EXPECT_EQ(edit->Text(), "bXY");
}

// A key that has a character and whose key-down handler frees its window
// goes no further: neither the form's nor the control's key-press handler
// runs on the freed control, and the release reaches nothing.
TEST_F(VclKeys, AKeyDownThatFreesItsWindowEndsTheKey) {
  for (bool preview : {false, true}) {
    TForm* f = NewForm();
    f->SetKeyPreview(preview);
    auto* edit = new TEdit(f);
    edit->SetFocus();
    testkit::ProcessEvents();
    const HWND editHandle = edit->Handle();
    int presses = 0;
    f->OnKeyPress = [&presses](TObject*, char&) { ++presses; };
    edit->OnKeyPress = [&presses](TObject*, char&) { ++presses; };
    edit->OnKeyDown = [f](TObject*, WORD& k, TShiftState) {
      if (k == 'X') f->Free();
    };
    testkit::PressKey(edit, 'X');
    EXPECT_EQ(FindControl(editHandle), nullptr) << preview;
    EXPECT_EQ(presses, 0) << preview;
    testkit::ProcessEvents();
  }
}

// A key whose handler frees its window (a dialog that closes on a key) is
// pressed and typed safely: the release and the keys after it reach no
// freed control.
TEST_F(VclKeys, AKeyThatFreesItsWindowIsReleasedSafely) {
  for (bool typed : {false, true}) {  // typed: freed on "q" of "aqbc", else on F2
    TForm* f = NewForm();
    auto* edit = new TEdit(f);
    edit->SetFocus();
    testkit::ProcessEvents();
    const HWND formHandle = f->Handle();
    const HWND editHandle = edit->Handle();
    int keys = 0;
    edit->OnKeyDown = [&keys, f](TObject*, WORD& k, TShiftState) {
      ++keys;
      if (k == VK_F2) f->Free();
    };
    edit->OnKeyPress = [f](TObject*, char& k) {
      if (k == 'q') f->Free();
    };
    if (typed) {
      testkit::TypeText(edit, "aqbc");
    } else {
      testkit::PressKey(edit, VK_F2);
    }
    EXPECT_EQ(FindControl(formHandle), nullptr) << typed;
    EXPECT_EQ(FindControl(editHandle), nullptr) << typed;
    EXPECT_EQ(keys, typed ? 2 : 1) << "no key after the one that freed the form";
    testkit::ProcessEvents();
  }
}

TEST_F(VclKeys, MenuShortcutsRunBeforeThePreviewEvenFromHiddenMenus) {
  TForm* f = NewForm();
  f->SetKeyPreview(true);
  auto* focus = new TButton(f);
  focus->SetFocus();
  testkit::ProcessEvents();
  auto* menu = new TMainMenu(f);
  f->SetMenu(menu);
  auto* hidden = NewItem(f, "ShortCut", scNone, false, true, nullptr);
  hidden->SetVisible(false);
  menu->Items()->Add(hidden);
  Strings ran;
  auto add = [&](const char* name, TShortCut sc, bool enabled = true) {
    auto* item = NewItem(f, name, sc, false, enabled, [&ran, name](TObject*) { ran.push_back(name); });
    hidden->Add(item);
    return item;
  };
  add("play", ShortCut(VK_F5, 0));
  add("locate9", ShortCut(VK_NUMPAD0, ssCtrl));
  add("locate0", ShortCut(VK_NUMPAD1, ssCtrl));
  add("ctrl-enter", ShortCut(VK_RETURN, ssCtrl));
  add("alt-enter", ShortCut(VK_RETURN, ssAlt));
  add("disabled", ShortCut(VK_F9, 0), false);
  LogKeys(f);
  testkit::KeyDown(f, VK_F5);
  testkit::KeyDown(f, VK_NUMPAD1, ssCtrl);
  testkit::KeyDown(f, VK_NUMPAD0, ssCtrl);
  testkit::KeyDown(f, '1', ssCtrl);  // the main-row 1 is another key
  testkit::KeyDown(f, VK_RETURN, ssCtrl);
  testkit::KeyDown(f, VK_RETURN, ssAlt);
  testkit::KeyDown(f, VK_F9);
  EXPECT_EQ(ran, (Strings{"play", "locate0", "locate9", "ctrl-enter", "alt-enter"}));
  // Only the keys no enabled item took reach the form.
  EXPECT_EQ(log, (Strings{"kd 49 C", "kd 120 -"}));
}

TEST_F(VclKeys, KeysSentAsMessagesTakeTheSameWay) {
  TForm* f = NewForm();
  LogKeys(f);
  SendMessage(f->Handle(), WM_KEYDOWN, VK_NUMPAD3, 0);
  PostMessage(f->Handle(), WM_CHAR, '3', 0);
  testkit::ProcessEvents();
  EXPECT_EQ(log, (Strings{"kd 99 -", "kp 3"}));
}

}  // namespace
}  // namespace tw::vcl::test

namespace tw::vcl::test {
namespace {

TEST_F(VclMouse, AnEditKeepsItsOwnMenuUnlessGivenOne) {
  TForm* f = NewForm();
  auto* menu = new TPopupMenu(f);
  int popups = 0;
  menu->OnPopup = [&](TObject*) { ++popups; };
  f->SetPopupMenu(menu);
  auto* edit = new TEdit(f);
  testkit::ChooseInNextPopup(nullptr);
  testkit::Click(edit, 5, 5, mbRight);
  EXPECT_EQ(popups, 0) << "the form's menu does not cover the edit's own";
  edit->SetPopupMenu(menu);
  testkit::Click(edit, 5, 5, mbRight);
  EXPECT_EQ(popups, 1);
}

}  // namespace
}  // namespace tw::vcl::test
