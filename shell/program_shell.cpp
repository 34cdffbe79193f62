/*
 * Passes the shell's services through to the sequencer core. Calls that may come from other
 * threads only post messages to window handles, which are kept as integers in atomics. Message
 * boxes and plug-in reports go to the main window once SetMainWindow has connected one, and
 * otherwise fall back to SequencerShell's defaults. The wait window calls forward to the
 * ShellWaitWindow member.
 */
#include "shell/program_shell.h"

#include "core/texts/ui_text.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/vcl.h"
#include "shell/main/main_window.h"

namespace tw {

namespace {
constexpr int32_t kScanHint = 0x40170001;  // "Initializing *..."
}  // namespace

void ProgramShell::SetMainWindow(TMain* main) {
  main_ = main;
  // The handle is copied into an atomic so that Beep can read it on any thread without touching
  // main_. Disconnecting stores 0, which makes Beep silent.
  mainHandle_.store(main != nullptr ? reinterpret_cast<uintptr_t>(main->PostHandle()) : 0);
}

void ProgramShell::PostMidiMessage(intptr_t wParam, intptr_t lParam) {
  const uintptr_t window = midiWindow_.load();
  // With no receiving window registered, the message is dropped.
  if (window == 0) return;
  vcl::PostMessage(reinterpret_cast<vcl::HWND>(window), kMsgMidiIn, static_cast<vcl::WPARAM>(wParam),
                   static_cast<vcl::LPARAM>(lParam));
}

void ProgramShell::Beep() {
  const uintptr_t window = mainHandle_.load();
  if (window != 0) vcl::PostMessage(reinterpret_cast<vcl::HWND>(window), kMsgBeep, 0, 0);
}

void ProgramShell::ShowWaitWindow(const std::string& text, bool withProgress) {
  waitWindow_.Show(text, withProgress);
}

void ProgramShell::SetWaitProgress(int percent) { waitWindow_.SetProgress(percent); }

void ProgramShell::CloseWaitWindow() { waitWindow_.Close(); }

bool ProgramShell::WaitWindowUp() const { return waitWindow_.IsUp(); }

void ProgramShell::ReportPluginFailure(const std::string& path, const std::string& reason) {
  if (main_ == nullptr) {
    SequencerShell::ReportPluginFailure(path, reason);
    return;
  }
  // The file name and the reason are joined with a carriage return into one message.
  main_->ShowMainMessage(path + "\r" + reason, AppTitle(), vcl::MB_OK | vcl::MB_ICONEXCLAMATION);
}

int ProgramShell::ShowMessage(const std::string& text, const std::string& caption, int flags) {
  if (main_ == nullptr) return SequencerShell::ShowMessage(text, caption, flags);
  return main_->ShowMainMessage(text, caption, flags);
}

void ProgramShell::ShowScanHint(const std::string& fileName) {
  if (vcl::Application != nullptr) vcl::Application->SetHint(GetUITextArg(kScanHint, fileName));
}

void ProgramShell::ProcessMessages() {
  if (vcl::Application != nullptr) vcl::Application->ProcessMessages();
}

}  // namespace tw
