#include "core/texts/wait_message.h"

namespace tw {

namespace {
IWaitWindow* gWaitWindow = nullptr;
}  // namespace

void SetWaitWindow(IWaitWindow* window) { gWaitWindow = window; }

void ShowWaitMessage(const std::string& text, bool withProgress) {
  if (gWaitWindow != nullptr) gWaitWindow->Show(text, withProgress);
}

void SetWaitProgress(int percent) {
  if (gWaitWindow != nullptr && gWaitWindow->IsUp()) gWaitWindow->SetProgress(percent);
}

void CloseWaitMessage() {
  if (gWaitWindow != nullptr) gWaitWindow->Close();
}

}  // namespace tw
