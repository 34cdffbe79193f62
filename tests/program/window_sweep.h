#pragma once
// The window sweep: every window and dialog kind the program registers,
// opened one after the other over the running program (program_kit.h), and
// the main window itself, each handed to a visitor while it shows, once for
// every page of its page controls; and the items of the main window's
// menus. What is checked is the visitor's: the captions the windows show
// (vcl::testkit::ShownCaptions: each caption with the room its control
// gives it), their texts, their tool tips.
//
//   test::ProgramKit kit;
//   kit.Start();
//   const std::vector<std::string> unopened = test::SweepWindows(kit, [](const test::SweptWindow& w) {
//     for (const vcl::testkit::ShownCaption& c : vcl::testkit::ShownCaptions(w.form))
//       EXPECT_TRUE(c.Fits()) << w.Where() << ": " << c.part << " \"" << c.text << "\"";
//   });
//
// Each kind opens as its command would open it (a tool window, an editor on
// a track of the song the sweep opens first, a modal dialog inside its modal
// loop, cancelled after the visit). User-interface thread only.

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/vcl.h"
#include "shell/main/window_registry.h"
#include "tests/program/program_kit.h"

namespace tw::test {

// One window as the sweep shows it.
struct SweptWindow {
  std::string kind;  // the kind's name ("SettingsDialog", "PianoRoll" ...; "MainWindow")
  vcl::TForm* form = nullptr;
  std::string page;  // the shown page's tab ("" for a window without pages)
  // "kind" or "kind, page": for messages.
  std::string Where() const { return page.empty() ? kind : kind + ", page \"" + page + "\""; }
};

const char* WindowKindName(WindowKind kind);

// Opens a Standard MIDI File of the test data (so that the editors have
// tracks to show), then the main window and every registered kind in turn,
// and calls visit for each shown page of each. Every window is closed again
// after its visit. Returns the names of the registered kinds that opened no
// window for the sweep's request (the visitor did not see them).
std::vector<std::string> SweepWindows(ProgramKit& kit, const std::function<void(const SweptWindow&)>& visit);

// An item of a menu, with the captions of the items above it ("&File/&Open").
struct SweptMenuItem {
  std::string path;
  vcl::TMenuItem* item = nullptr;
};
// Every item below root, depth first, in menu order (separators included:
// their caption is "-").
std::vector<SweptMenuItem> MenuItems(vcl::TMenuItem* root);

}  // namespace tw::test
