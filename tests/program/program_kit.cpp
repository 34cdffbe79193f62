/*
 * Runs the whole program inside the test process, driven as a user drives it. The constructor
 * gives it a temporary home and settings and links in the build's plug-ins. Start then goes
 * through the program's entry and shows the main window. Each menu choice, click or key press is
 * followed by Settle, which processes the pending events before the test looks again. Dialogs,
 * message boxes and file dialogs are answered from queued scripts; a modal dialog nobody scripted
 * is recorded and cancelled. Exit or Finish frees the windows, and only one Start is allowed per
 * process.
 */
#include "tests/program/program_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/settings/app_setting.h"
#include "platform/net/http_client.h"
#include "platform/os/program_folder.h"
#include "platform/os/single_instance.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "shell/main/program_entry.h"
#include "shell/program/program.h"
#include "tests/support/temp_home.h"

namespace tw::test {

namespace fs = std::filesystem;

namespace {

// Set once a kit started the program in this process.
bool g_programStarted = false;

// Installs a plug-in of the build (its path below "plugin") in the program
// folder: linked at its place, in folders of the program folder's own, so
// that nothing the program writes there lands in the build.
void InstallPlugin(const std::string& home, const std::string& plugin) {
  // The plug-in keeps its path below "plugin", so a nested plug-in such as "a/b.tfx" gets its
  // folder "a" created first.
  const fs::path to = fs::path(home) / "plugin" / plugin;
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  fs::create_symlink(fs::path(BinDir()) / "plugin" / plugin, to, ec);
  EXPECT_FALSE(ec) << "the plug-in " << plugin << " of the build: " << ec.message();
}

// Drops each "&" and keeps the character after it, so "&Alpha" becomes "Alpha" and "A&&B" becomes
// "A&B"; an "&" at the very end is kept.
std::string WithoutAccelerators(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

}  // namespace

ProgramKit::ProgramKit(ProgramKitOptions options)
    : home_(std::make_unique<TempHome>()),
      config_(std::make_unique<TempConfig>(*home_)),
      offline_(std::make_unique<OnlineOverride>(false)) {
  // The plug-ins are linked before Start, so the program finds them in its folder at start-up.
  for (const std::string& plugin : options.plugins) InstallPlugin(home_->Path(), plugin);
  // The VST host lives beside the program.
  std::error_code ec;
  // The error of this link is not looked at.
  fs::create_symlink(fs::path(BinDir()) / "Plexhost.tfx", fs::path(home_->Path()) / "Plexhost.tfx", ec);
}

// Lists every ".tfx" below the build's "plugin" folder, relative to it with forward slashes and
// sorted, so the list comes out the same on each run; a folder that cannot be read ends the walk.
std::vector<std::string> ProgramKit::AllPlugins() {
  std::vector<std::string> plugins;
  const fs::path from = fs::path(BinDir()) / "plugin";
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".tfx") {
      plugins.push_back(fs::relative(it->path(), from).generic_string());
    }
  }
  std::sort(plugins.begin(), plugins.end());
  return plugins;
}

ProgramKit::~ProgramKit() {
  // Finish runs first, so message boxes and dialogs raised while the program closes are still
  // recorded before the check.
  Finish();
  // Passes only if TakeUnexpectedDialogs was called after the last unexpected dialog, or if there
  // never was one.
  EXPECT_TRUE(unexpectedTaken_ || unexpected_.empty())
      << "modal dialogs nobody expected were shown and cancelled: " << ::testing::PrintToString(unexpected_);
  vcl::testkit::WhenUnscriptedModal(nullptr);
}

const std::string& ProgramKit::Home() const { return home_->Path(); }

std::string ProgramKit::File(const std::string& name) const { return home_->File(name); }

// Copies a file from the test data into the home, creating its folders and overwriting any file
// already there. The path is returned even when the copy failed.
std::string ProgramKit::PlaceTestFile(const std::string& data, const std::string& name) const {
  const std::string path = File(name);
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  fs::copy_file(DataDir() + data, path, fs::copy_options::overwrite_existing, ec);
  EXPECT_FALSE(ec) << "the test file " << data << ": " << ec.message();
  return path;
}

void ProgramKit::SetSetting(const std::string& section, const std::string& key, const std::string& value) const {
  TIniFileB(SettingsFileName()).WriteString(section, key, value);
}

SettingsValues ProgramKit::Settings() const { return ReadSettings(TIniFileB(SettingsFileName())); }

void ProgramKit::Start(std::vector<std::string> args) {
  // A failed ASSERT here returns from Start, so nothing below it runs.
  ASSERT_FALSE(g_programStarted) << "one scenario per process: run each test alone (ctest does)";
  g_programStarted = true;
  vcl::testkit::EnsureApplication();
  vcl::testkit::WhenUnscriptedModal([this](vcl::TForm* form) {
    unexpected_.push_back(form->Caption());
    // Each new unexpected dialog clears the taken mark, so one shown after TakeUnexpectedDialogs
    // still fails the destructor's check.
    unexpectedTaken_ = false;
    form->SetModalResult(vcl::mrCancel);
  });
  program_ = std::make_unique<TonwerkProgram>();
  // As the program's entry: the folder's guard, the windows that live for the
  // whole run, then what its message loop does first, showing the main
  // window, which runs the start-up.
  guard_ = std::make_unique<SingleInstance>(ProgramFolder());
  // A null result means the program did not start, and the message blames an instance already
  // holding the folder.
  main_ = StartProgram(program_->Context(std::move(args)), *guard_);
  ASSERT_NE(main_, nullptr) << "another program runs on the fresh folder";
  main_->Show();
  Settle();
}

TMain& ProgramKit::Main() const {
  EXPECT_NE(main_, nullptr) << "the program does not run";
  return *main_;
}

bool ProgramKit::Exit() {
  if (main_ == nullptr) return true;
  Choose(main_->MF_Exit);
  // A question answered so that the exit is refused leaves the application running; the method
  // then returns false and main_ stays set.
  if (!vcl::Application->Terminated()) return false;
  // The message loop has ended: the application frees its windows (the main
  // window's destruction shuts the sequencer down), as after the program's
  // loop.
  vcl::Application->DestroyComponents();
  vcl::Application->SetMainForm(nullptr);
  main_ = nullptr;
  Settle();
  return true;
}

void ProgramKit::Finish() {
  if (main_ == nullptr) return;
  // A scenario that stopped half-way: every question answered No.
  for (int i = 0; i < 4; ++i) AnswerNextMessageBox(vcl::IDNO);
  main_->Close();
  Settle();
  if (!vcl::Application->Terminated()) ADD_FAILURE() << "the program did not end at the scenario's end";
  vcl::Application->DestroyComponents();
  vcl::Application->SetMainForm(nullptr);
  main_ = nullptr;
  Settle();
  // Throws away the boxes shown while closing, so they reach no later check.
  TakeMessageBoxes();
}

void ProgramKit::Choose(vcl::TMenuItem* item) {
  vcl::testkit::ChooseMenuItem(item);
  Settle();
}

void ProgramKit::Click(vcl::TControl* control) {
  ASSERT_NE(control, nullptr);
  vcl::testkit::Click(control);
  Settle();
}

void ProgramKit::OnNextDialog(std::function<void(vcl::TForm&)> action) {
  vcl::testkit::WhenModal([action = std::move(action)](vcl::TForm* form) {
    // The handle is taken before the action, because the action may close and free the form;
    // FindControl on the handle then shows whether the form is still there.
    const vcl::HWND handle = form->Handle();
    action(*form);
    // A dialog the action left open would wait for a hand for ever.
    auto* still = dynamic_cast<vcl::TForm*>(vcl::FindControl(handle));
    if (still != nullptr && still->Modal() && still->ModalResult() == vcl::mrNone) {
      ADD_FAILURE() << "the dialog \"" << still->Caption() << "\" stayed open after its action: cancelled";
      still->SetModalResult(vcl::mrCancel);
    }
  });
}

// Removes every queued dialog action that no dialog has used yet.
void ProgramKit::ForgetDialogActions() { vcl::detail::Scripted().modalActions.clear(); }

void ProgramKit::PressKey(vcl::TWinControl& window, vcl::WORD key, vcl::TShiftState shift) {
  vcl::testkit::PressKey(&window, key, shift);
  Settle();
}

void ProgramKit::Press(vcl::TWinControl& window, const std::string& caption) {
  vcl::TControl* button = FindButton(window, caption);
  if (button == nullptr) {
    std::string shown;
    for (vcl::TButton* b : ControlsOf<vcl::TButton>(window)) shown += " \"" + b->Caption() + "\"";
    ADD_FAILURE() << "no button \"" << caption << "\" in \"" << window.Caption() << "\"; its buttons:" << shown;
    return;
  }
  Click(button);
}

void ProgramKit::AnswerNextMessageBox(int result) { vcl::testkit::AnswerNextMessageBox(result); }

std::vector<vcl::MessageBoxRecord> ProgramKit::TakeMessageBoxes() { return vcl::testkit::TakeMessageBoxes(); }

std::vector<std::string> ProgramKit::TakeUnexpectedDialogs() {
  unexpectedTaken_ = true;
  std::vector<std::string> out;
  // Swapping empties the kept list, so each dialog is reported once.
  out.swap(unexpected_);
  return out;
}

void ProgramKit::AnswerNextFileDialog(const std::vector<std::string>& files, int filterIndex) {
  vcl::testkit::AnswerNextFileDialog(files, filterIndex);
}

bool ProgramKit::WaitFor(const std::function<bool()>& condition, int boundMs) {
  return vcl::testkit::RunUntil(condition, boundMs);
}

void ProgramKit::Settle() { vcl::testkit::ProcessEvents(); }

std::vector<vcl::testkit::ShownWindow> ProgramKit::ShownWindows() const { return vcl::testkit::ShownWindows(); }

std::vector<std::string> ProgramKit::ShownCaptions() const {
  std::vector<std::string> captions;
  for (const vcl::testkit::ShownWindow& w : ShownWindows()) captions.push_back(w.caption);
  // Sorted, so a comparison does not depend on the order the windows were shown in.
  std::sort(captions.begin(), captions.end());
  return captions;
}

// Searches depth-first in control order and goes only into visible containers. The first visible
// TButton or TSpeedButton whose caption matches, with its "&" marks removed, wins; "&OK" matches
// "OK".
vcl::TControl* FindButton(vcl::TWinControl& root, const std::string& caption) {
  for (int i = 0; i < root.ControlCount(); ++i) {
    vcl::TControl* c = root.Controls(i);
    const bool button = dynamic_cast<vcl::TButton*>(c) != nullptr || dynamic_cast<vcl::TSpeedButton*>(c) != nullptr;
    if (button && c->Visible() && WithoutAccelerators(c->Caption()) == caption) return c;
    if (auto* w = dynamic_cast<vcl::TWinControl*>(c); w != nullptr && w->Visible()) {
      if (vcl::TControl* found = FindButton(*w, caption)) return found;
    }
  }
  return nullptr;
}

}  // namespace tw::test
