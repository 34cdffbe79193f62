/*
 * Gives the window-layer tests short text forms of shift states and mouse buttons, and a fixture
 * that frees its forms after each test. VclTest keeps the handle of each form made through
 * NewForm, and TearDown frees whichever of them still exist. LogMouse and LogKeys attach handlers
 * to a control. Each handler appends one line per event to log, prefixed with the given name, so a
 * test can compare the whole event sequence as a list of strings.
 */
#include "tests/platform/vcl/vcl_fixture.h"

namespace tw::vcl::test {

// Letters come in the fixed order S A C L R M D, whatever the bit layout. For example,
// ssCtrl|ssShift gives "SC". An empty state gives "-", so the last field of a log line is never
// blank.
std::string ShiftText(TShiftState s) {
  std::string t;
  if (s & ssShift) t += "S";
  if (s & ssAlt) t += "A";
  if (s & ssCtrl) t += "C";
  if (s & ssLeft) t += "L";
  if (s & ssRight) t += "R";
  if (s & ssMiddle) t += "M";
  if (s & ssDouble) t += "D";
  return t.empty() ? "-" : t;
}

// Any button other than mbLeft or mbRight is written "M".
std::string ButtonText(TMouseButton b) { return b == mbLeft ? "L" : b == mbRight ? "R" : "M"; }

void VclTest::TearDown() {
  // Handles are kept instead of pointers. FindControl finds nothing for a form the test already
  // freed, so that form is not freed twice.
  for (HWND h : forms_) {
    if (TWinControl* f = FindControl(h)) f->Free();
  }
  // Lets the events queued by the destroyed forms run out before the next test begins.
  testkit::ProcessEvents();
}

TForm* VclTest::NewForm(int clientWidth, int clientHeight, bool show) {
  auto* f = new TForm(nullptr);
  f->SetClientSize(clientWidth, clientHeight);
  // The handle is recorded before showing, so an unshown form is still freed in TearDown.
  forms_.push_back(f->Handle());
  if (show) {
    f->Show();
    // Handles the events caused by showing, so the test starts with nothing pending.
    testkit::ProcessEvents();
  }
  return f;
}

void VclTest::LogMouse(TControl* c, const std::string& name) {
  // The prefix is empty for no name, otherwise the name and a space. For example, "b" gives "b
  // down L 3,4 -".
  const std::string p = name.empty() ? "" : name + " ";
  // The handlers capture this. The log they write to belongs to the fixture, so they must not fire
  // after the test object is gone.
  c->OnMouseDown = [this, p](TObject*, TMouseButton b, TShiftState s, int x, int y) {
    log.push_back(p + "down " + ButtonText(b) + " " + std::to_string(x) + "," + std::to_string(y) + " " + ShiftText(s));
  };
  c->OnMouseMove = [this, p](TObject*, TShiftState s, int x, int y) {
    log.push_back(p + "move " + std::to_string(x) + "," + std::to_string(y) + " " + ShiftText(s));
  };
  c->OnMouseUp = [this, p](TObject*, TMouseButton b, TShiftState s, int x, int y) {
    log.push_back(p + "up " + ButtonText(b) + " " + std::to_string(x) + "," + std::to_string(y) + " " + ShiftText(s));
  };
  c->OnClick = [this, p](TObject*) { log.push_back(p + "click"); };
  c->OnDblClick = [this, p](TObject*) { log.push_back(p + "dbl"); };
}

void VclTest::LogKeys(TWinControl* c, const std::string& name) {
  const std::string p = name.empty() ? "" : name + " ";
  c->OnKeyDown = [this, p](TObject*, WORD& k, TShiftState s) {
    log.push_back(p + "kd " + std::to_string(k) + " " + ShiftText(s));
  };
  c->OnKeyUp = [this, p](TObject*, WORD& k, TShiftState s) {
    log.push_back(p + "ku " + std::to_string(k) + " " + ShiftText(s));
  };
  // The pressed character is logged as itself, not as a number like the key codes.
  c->OnKeyPress = [this, p](TObject*, char& k) { log.push_back(p + "kp " + std::string(1, k)); };
}

}  // namespace tw::vcl::test
