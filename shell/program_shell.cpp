#include "shell/program_shell.h"

#include "platform/vcl/forms.h"
#include "platform/vcl/vcl.h"

namespace tw {

namespace {
constexpr unsigned kMidiMessage = 963;  // MM_MIM_DATA
}  // namespace

void ProgramShell::PostMidiMessage(intptr_t wParam, intptr_t lParam) {
  const uintptr_t window = midiWindow_.load();
  if (window == 0) return;
  vcl::PostMessage(reinterpret_cast<vcl::HWND>(window), kMidiMessage, static_cast<vcl::WPARAM>(wParam),
                   static_cast<vcl::LPARAM>(lParam));
}

void ProgramShell::ShowWaitWindow(const std::string& text, bool withProgress) {
  waitWindow_.Show(text, withProgress);
}

void ProgramShell::SetWaitProgress(int percent) { waitWindow_.SetProgress(percent); }

void ProgramShell::CloseWaitWindow() { waitWindow_.Close(); }

bool ProgramShell::WaitWindowUp() const { return waitWindow_.IsUp(); }

void ProgramShell::ProcessMessages() {
  if (vcl::Application != nullptr) vcl::Application->ProcessMessages();
}

}  // namespace tw
