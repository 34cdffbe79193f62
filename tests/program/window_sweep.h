#pragma once
// The window sweep: every window and dialog kind the program registers,
// opened one after the other over the running program (program_kit.h), and
// the main window itself, each handed to a visitor while it shows, once for
// every page of its page controls; the editors of the plug-ins; and the
// items of the main window's menus and of the pop-up menus a window owns. What is checked is the visitor's: the captions the windows show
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
// tracks to show; an audio track and a recorded take are made for the effect
// and wave editors before they open), then the main window and every
// registered kind in turn,
// and calls visit for each shown page of each. Every window is closed again
// after its visit. Returns the names of the registered kinds that opened no
// window for the sweep's request (the visitor did not see them).
std::vector<std::string> SweepWindows(ProgramKit& kit, const std::function<void(const SweptWindow&)>& visit);

// Every plug-in the program's scan registered at the start (the kit's
// ProgramKitOptions::plugins), one after the other: put into the first
// effect slot of an audio track of its own as the slot menu puts it, its
// editor shown as the slot's Edit shows it, and each window that came up
// handed to visit (kind: the plug-in's name), once for every page; then the
// editor is hidden and the slot emptied. Returns the names of the plug-ins
// whose editor brought up no window.
std::vector<std::string> SweepPlugInEditors(ProgramKit& kit, const std::function<void(const SweptWindow&)>& visit);

// The pop-up menus a window owns (the menus of its controls and the ones its
// commands pop up), in the order it made them.
std::vector<vcl::TPopupMenu*> PopupMenusOf(vcl::TForm& form);

// An item of a menu, with the captions of the items above it ("&File/&Open").
struct SweptMenuItem {
  std::string path;
  vcl::TMenuItem* item = nullptr;
};
// Every item below root, depth first, in menu order (separators included:
// their caption is "-").
std::vector<SweptMenuItem> MenuItems(vcl::TMenuItem* root);

}  // namespace tw::test
