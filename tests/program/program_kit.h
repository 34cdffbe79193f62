#pragma once
// The whole-program test kit: the real program, run in the test's own process
// as a user meets it, driven through its windows and looked at as a user
// sees it.
//
// What runs is the program itself (shell/program/program.h): the windows of
// every layer registered as the program's entry registers them, the main
// window over the live sequencer, the sequencer started with the program's
// services and the system's devices listed after the virtual MIDI and wave
// devices (the defaults), the live audio engine, the plug-ins of the build
// installed in the program folder's "plugin" (and Plexhost beside it), a
// fresh program folder (TONWERK_HOME) and registry (XDG_CONFIG_HOME), and no
// network (no news server is set and the machine counts as offline).
//
// One scenario per process: the program's single instances (the sequencer,
// the audio engine, the plug-in host) and the main window's first show are
// made once per process. ctest runs every test in a process of its own; a
// second kit in one process fails its test at once.
//
// Driving: real key and mouse events on real widgets and menus (the window
// layer's test kit, platform/vcl/testkit/testkit.h), never calls into
// handlers. A modal dialog that a command opens is driven from inside its
// modal loop: OnNextDialog(action) before the command, and the action
// presses the dialog's buttons. Message boxes are answered as scripted
// (AnswerNextMessageBox), else cancelled; a modal dialog nobody expected is
// cancelled and reported (TakeUnexpectedDialogs; the kit's end checks that
// none is left unreported).
//
//   TEST(Scenario, OpensASongAndEndsCleanly) {
//     test::ProgramKit kit;                            // nothing runs yet
//     kit.Start({kit.File("song.mid"), "/P"});         // start-up runs to its end
//     kit.OnNextDialog([&](vcl::TForm& d) { kit.Click(test::FindButton(d, "Cancel")); });
//     kit.Choose(kit.Main().MS_ADevice);               // Setup > Audio Devices
//     EXPECT_EQ(kit.ShownCaptions(), std::vector<std::string>{"Tonwerk - " + ...});
//     EXPECT_TRUE(kit.Exit());                         // File > Exit; the program ends
//     EXPECT_TRUE(kit.Settings().LoadSuccessful);
//   }
//
// User-interface thread (the test's own) only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/settings_file.h"
#include "platform/vcl/testkit/testkit.h"
#include "platform/vcl/vcl.h"
#include "shell/main/main_window.h"

namespace tw {
class TonwerkProgram;
class SingleInstance;
class OnlineOverride;
}  // namespace tw

namespace tw::test {

class TempHome;
class TempConfig;

// What a kit sets up before the start.
struct ProgramKitOptions {
  // The plug-ins of the build the program folder holds, by their paths below
  // "plugin". The start-up looks into each in a child process of its own, so
  // a scenario holds the few it needs: by default one synth and one effect.
  std::vector<std::string> plugins = {"Quillet.tfx", "Effects/Amberhall.tfx"};
};

class ProgramKit {
 public:
  // A fresh program folder with the build's plug-ins, a fresh registry; the
  // program is not started yet.
  explicit ProgramKit(ProgramKitOptions options = {});
  // Ends a program that still runs (every question answered No) and removes
  // the folders; fails the test when a dialog nobody expected was left
  // unreported.
  ~ProgramKit();
  ProgramKit(const ProgramKit&) = delete;
  ProgramKit& operator=(const ProgramKit&) = delete;

  // Every plug-in of the build (for ProgramKitOptions::plugins).
  static std::vector<std::string> AllPlugins();

  // ---- the program folder
  // The folder (ends with "/") and a file in it.
  const std::string& Home() const;
  std::string File(const std::string& name) const;
  // A file of the test data (its path below tests/data) copied to name in
  // the folder (folders made as needed), so that what the program writes
  // beside a file it opens (its "~" backup) stays in the folder; its path.
  std::string PlaceTestFile(const std::string& data, const std::string& name) const;
  // Writes a key of the settings file (before the start: the settings of an
  // earlier run).
  void SetSetting(const std::string& section, const std::string& key, const std::string& value) const;
  // The settings file as it stands.
  SettingsValues Settings() const;

  // ---- the run
  // Starts the program as its entry does, with these command-line arguments,
  // and runs the start-up (the main window's first show) to its end.
  void Start(std::vector<std::string> args = {});
  // The main window while the program runs.
  TMain& Main() const;
  bool Running() const { return main_ != nullptr; }
  // File > Exit as the user chooses it. When the main window closed (its
  // questions answered as scripted), the program ends as after its message
  // loop (every window freed, the sequencer shut down) and true; false when
  // it still runs (a question was cancelled).
  bool Exit();

  // ---- driving it
  // The menu item as the user chooses it (its parent menus opened first).
  void Choose(vcl::TMenuItem* item);
  // A left click in the middle of the control.
  void Click(vcl::TControl* control);
  // A key pressed and released on the window's focused control (Escape on a
  // dialog presses its cancel button, Enter its default one).
  void PressKey(vcl::TWinControl& window, vcl::WORD key, vcl::TShiftState shift = 0);
  // A click on the window's button of this caption (FindButton); a failure
  // of the test naming the buttons there when it has none.
  void Press(vcl::TWinControl& window, const std::string& caption);
  // The next modal dialog is handed to action inside its modal loop, once it
  // is up; the action closes it (a button, a key). One the action left open
  // is cancelled, and the test fails.
  void OnNextDialog(std::function<void(vcl::TForm&)> action);
  // Drops the OnNextDialog actions no dialog took.
  void ForgetDialogActions();
  // The next message box is answered with this button (IDYES, IDNO ...);
  // one not scripted is cancelled.
  void AnswerNextMessageBox(int result);
  // The message boxes shown since the last call, oldest first.
  std::vector<vcl::MessageBoxRecord> TakeMessageBoxes();
  // The captions of the modal dialogs shown since the last call while no
  // OnNextDialog action waited (the kit cancelled each).
  std::vector<std::string> TakeUnexpectedDialogs();
  // The next open or save dialog chooses these files (empty: cancelled).
  void AnswerNextFileDialog(const std::vector<std::string>& files, int filterIndex = 1);
  // Runs the program's message loop until the condition holds or boundMs
  // passed; the condition's last value.
  bool WaitFor(const std::function<bool()>& condition, int boundMs = 10000);
  // Handles every pending event.
  void Settle();

  // ---- what the user sees
  std::vector<vcl::testkit::ShownWindow> ShownWindows() const;
  // The captions of the shown top-level windows, sorted.
  std::vector<std::string> ShownCaptions() const;

 private:
  void Finish();

  std::unique_ptr<TempHome> home_;
  std::unique_ptr<TempConfig> config_;
  std::unique_ptr<OnlineOverride> offline_;
  std::unique_ptr<TonwerkProgram> program_;
  std::unique_ptr<SingleInstance> guard_;
  TMain* main_ = nullptr;
  std::vector<std::string> unexpected_;
  bool unexpectedTaken_ = true;
};

// The controls of a window, found as the user finds them: the first shown
// button (push button or speed button) whose caption, without its "&"
// accelerator marks, is caption; nullptr when none.
vcl::TControl* FindButton(vcl::TWinControl& root, const std::string& caption);
// Every control below root whose class is T (depth first, in z-order).
template <class T>
std::vector<T*> ControlsOf(vcl::TWinControl& root) {
  std::vector<T*> found;
  for (int i = 0; i < root.ControlCount(); ++i) {
    vcl::TControl* c = root.Controls(i);
    if (auto* t = dynamic_cast<T*>(c)) found.push_back(t);
    if (auto* w = dynamic_cast<vcl::TWinControl*>(c)) {
      const std::vector<T*> below = ControlsOf<T>(*w);
      found.insert(found.end(), below.begin(), below.end());
    }
  }
  return found;
}

}  // namespace tw::test
