/*
 * Implements the shell window shared by every library's editor. The constructor sets the window's
 * style and starts a 200 ms timer that asks the module to rebuild a stale DSP. The caption is the
 * description's name, two blanks, and the host's code page 932 text converted to UTF-8. Showing
 * refreshes the caption and runs BeforeShow before the form becomes visible.
 */
#include "plugins/common/shell/plug_editor.h"

#include "platform/os/cp932.h"
#include "plugins/common/preset/pluglib.h"
#include "plugins/common/shell/plug_module.h"

namespace tw::plug {

namespace {

// How often the window looks for a DSP that the audio side could not rebuild.
constexpr unsigned kRebuildPollMs = 200;

}  // namespace

TPlugEditor::TPlugEditor(TPlugModule& module) : vcl::TForm(nullptr), module_(module) {
  SetFormStyle(vcl::fsStayOnTop);
  SetBorderStyle(vcl::bsToolWindow);
  SetPosition(vcl::poDefaultPosOnly);
  SetKeyPreview(true);
  SetVisible(false);
  rebuildTimer_ = new vcl::TTimer(this);
  rebuildTimer_->SetInterval(kRebuildPollMs);
  // The timer runs on the window's thread, so a rebuild the audio side could not do is retried
  // here about five times a second.
  rebuildTimer_->OnTimer = [this](vcl::TObject*) { module_.RebuildIfStale(); };
  rebuildTimer_->SetEnabled(true);
  UpdateCaption();
}

TPlugEditor::~TPlugEditor() { module_.SetEditorShown(false); }

std::string TPlugEditor::CaptionText() const {
  return std::string(module_.Description().Name) + "  " + Cp932ToUtf8(module_.PlugCaption());
}

void TPlugEditor::UpdateCaption() { SetCaption(CaptionText()); }

void TPlugEditor::TogglePower() { module_.TogglePower(); }

void TPlugEditor::OpenLibrary() {
  const char* section = module_.Description().RegistrySection;
  // A null or empty section means the library has no preset Library, so the button does nothing.
  if (section == nullptr || *section == '\0') return;
  ShowPlugLibrary(section, module_.SetDataProc(), module_.GetDataProc(), Left(), Top());
}

void TPlugEditor::BlockChanged() { Invalidate(); }

void TPlugEditor::SetVisible(bool visible) {
  if (visible) {
    UpdateCaption();
    BeforeShow();
  }
  vcl::TForm::SetVisible(visible);
  // Reads Visible() after the base call, so the module gets the form's actual state rather than
  // the requested one.
  module_.SetEditorShown(Visible());
}

void TPlugEditor::KeyDown(vcl::WORD& key, vcl::TShiftState shift) {
  // Only a plain Escape hides the window. Zeroing the key keeps the base form from handling it
  // again.
  if (key == vcl::VK_ESCAPE && shift == 0) {
    key = 0;
    Hide();
    return;
  }
  vcl::TForm::KeyDown(key, shift);
}

}  // namespace tw::plug
