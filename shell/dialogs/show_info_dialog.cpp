/*
 * Shows a modal notice with read-only text and a ticked show-again box, and remembers per key in
 * the settings whether to show it next time. The form builds its controls and sets its captions on
 * show. ShowBox creates, runs and frees the form and returns the box's state, which ShowInfoOnce
 * writes back, so unticking the box stops later showings.
 */
#include "shell/dialogs/show_info_dialog.h"

#include "shell/fonts.h"
#include "shell/main/ui_captions.h"

namespace tw {

namespace {

constexpr char kSection[] = "ShowInfo";

// Shows the box with text; whether its show-again box stayed ticked.
bool ShowBox(const std::string& text) {
  auto* box = vcl::CreateForm<TFo_ShowInfo>(vcl::Application);
  box->Me_Info->SetText(text);
  box->ShowModal();
  const bool again = box->Ch_Show->Checked();
  box->Free();
  return again;
}

}  // namespace

TFo_ShowInfo::TFo_ShowInfo(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetName("Fo_ShowInfo");
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poScreenCenter);
  SetCaption("Information");

  Me_Info = new vcl::TMemo(this);
  Me_Info->SetParent(this);
  Me_Info->SetBounds(12, 12, 352, 88);
  Me_Info->SetReadOnly(true);
  Me_Info->SetWordWrap(true);
  Me_Info->SetTabStop(false);

  Ch_Show = new vcl::TCheckBox(this);
  Ch_Show->SetParent(this);
  Ch_Show->SetCaption("Show this message again");
  Ch_Show->SetBounds(12, 110, 260, 18);
  Ch_Show->SetChecked(true);

  Bu_OK = new vcl::TButton(this);
  Bu_OK->SetParent(this);
  Bu_OK->SetCaption("OK");
  Bu_OK->SetBounds(289, 106, 75, 25);
  Bu_OK->SetDefault(true);
  Bu_OK->SetModalResult(vcl::mrOk);
  SetClientSize(376, 140);

  OnCreate = [this](vcl::TObject*) { SetDialogFont(*Font()); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
}

void TFo_ShowInfo::FormShow(vcl::TObject* /*Sender*/) {
  SetCaption(UITextOr(0x402A0000, Caption()));
  CaptionFromText(*Ch_Show, 0x402A0001);
}

void ShowInfoOnce(TIniFileB& settings, const std::string& text, const std::string& key) {
  // A missing key reads as true, so a message shows the first time; once false is stored for the
  // key, this settings file suppresses it.
  if (!settings.ReadBool(kSection, key, true)) return;
  settings.WriteBool(kSection, key, ShowBox(text));
}

void ShowInfoOnce(const std::string& text, const std::string& key) {
  if (IniFile != nullptr) {
    ShowInfoOnce(*IniFile, text, key);
  } else {
    // Without a settings file the box shows on every call and its show-again state is dropped.
    ShowBox(text);
  }
}

}  // namespace tw
