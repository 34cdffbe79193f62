#include "shell/dialogs/project_dialog.h"

#include <string>

#include "audio/engine/live_engine.h"
#include "shell/common/interface_helpers.h"
#include "shell/dialogs/dialog_parts.h"
#include "shell/dialogs/song_dialog.h"
#include "shell/fonts.h"
#include "shell/main/ui_captions.h"

namespace tw {

namespace {

constexpr const char* kSurroundItems[] = {"Steteo", "5.1ch", "6.1ch"};

}  // namespace

TFo_Proj::TFo_Proj(vcl::TComponent* owner, AudioProject* project)
    : vcl::TForm(owner), project_(project != nullptr ? *project : LiveAudioProject()) {
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poMainFormCenter);
  SetCaption("Project");
  SetClientSize(408, 346);

  // Every left-column label sits at x 8; the fields start at x 80.
  auto label = [this](int top, const char* caption) { return AddLabel(this, 8, top, caption); };
  La_Name = label(11, "Name");
  Ed_Name = new vcl::TEdit(this);
  Ed_Name->SetBounds(80, 8, 320, 21);
  Ed_Name->SetMaxLength(255);
  La_Comment = label(40, "Comment");
  Me_Comment = new vcl::TMemo(this);
  Me_Comment->SetBounds(80, 37, 320, 104);
  Me_Comment->SetScrollBars(vcl::ssVertical);
  La_Copyright = label(152, "Copyright");
  Me_Copyright = new vcl::TMemo(this);
  Me_Copyright->SetBounds(80, 149, 320, 56);
  Me_Copyright->SetScrollBars(vcl::ssVertical);
  La_Path = label(216, "Folder");
  Ed_Path = new vcl::TEdit(this);
  Ed_Path->SetBounds(80, 213, 280, 21);
  Ed_Path->SetReadOnly(true);
  Ed_Path->SetColor(vcl::clBtnFace);
  Bu_Path = new vcl::TButton(this);
  Bu_Path->SetBounds(364, 212, 36, 23);
  Bu_Path->SetCaption("...");
  Bu_Path->OnClick = [this](vcl::TObject* s) { Bu_PathClick(s); };
  La_Note = AddLabel(this, 80, 238, "A new recording folder takes effect at once");
  La_Surround = label(264, "Output");
  Co_Surround = new vcl::TComboBox(this);
  Co_Surround->SetBounds(80, 261, 120, 21);
  Co_Surround->SetStyle(vcl::csDropDownList);
  // The item order has to match the surround mode numbers, since FormShow and Bu_OKClick use the
  // item index as the mode itself.
  for (const char* item : kSurroundItems) Co_Surround->Items()->Add(item);

  // OK keeps its default of closing with mrOk and also runs Bu_OKClick; Cancel closes and stores
  // nothing.
  const OkCancel buttons = AddOkCancel(this, 400, 313);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };

  OnCreate = [this](vcl::TObject*) { SetDialogFont(*Font()); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
}

void TFo_Proj::FormShow(vcl::TObject* /*Sender*/) {
  CaptionFromText(*this, 0x40200000);
  CaptionFromText(*La_Name, 0x40200001);
  CaptionFromText(*La_Comment, 0x40200002);
  CaptionFromText(*La_Copyright, 0x40200003);
  CaptionFromText(*La_Path, 0x40200004);
  CaptionFromText(*La_Note, 0x40200005);
  CaptionFromText(*La_Surround, 0x40200006);
  CaptionFromText(*Bu_Cancel, 0x7F000000);
  // Stored texts are converted to UTF-8 for the controls, and back on OK.
  Ed_Name->SetText(StoredTextToUtf8(project_.GetProjectName()));
  Me_Comment->SetText(StoredTextToUtf8(project_.GetProjectComment()));
  Me_Copyright->SetText(StoredTextToUtf8(project_.GetProjectCopyright()));
  Ed_Path->SetText(project_.GetAudioFolder());
  Co_Surround->SetItemIndex(project_.GetSurroundMode());
  // The name field gets the focus on every show.
  SetActiveControl(Ed_Name);
}

void TFo_Proj::Bu_OKClick(vcl::TObject* /*Sender*/) {
  project_.SetProjectName(Utf8ToStoredText(Ed_Name->Text()));
  project_.SetProjectComment(Utf8ToStoredText(Me_Comment->Text()));
  project_.SetProjectCopyright(Utf8ToStoredText(Me_Copyright->Text()));
  const int mode = Co_Surround->ItemIndex();
  // ItemIndex is -1 when nothing is selected; such a value, or an unchanged mode, never calls
  // SetSurroundMode.
  if (mode >= 0 && mode != project_.GetSurroundMode()) project_.SetSurroundMode(mode);
}

void TFo_Proj::Bu_PathClick(vcl::TObject* /*Sender*/) {
  std::string folder = project_.GetAudioFolder();
  // With no folder set yet, there is nothing to lose, so browsing starts without the warning.
  if (!folder.empty()) {
    const int answer = vcl::Application->MessageBox(
        UITextOr(0x40200F00,
                 "Changing the recording folder makes the recordings made so far unusable. Change it anyway?"),
        UITextOr(0x40200000, "Project"), vcl::MB_YESNOCANCEL | vcl::MB_ICONQUESTION);
    // No and Cancel both abandon the change.
    if (answer != vcl::IDYES) return;
  }
  // BrowseForFolder leaves folder unchanged when cancelled, so the project is only written when a
  // folder was chosen.
  if (BrowseForFolder(folder)) project_.SetAudioFolder(folder);
  // The field is reloaded from the project whether or not the folder changed.
  Ed_Path->SetText(project_.GetAudioFolder());
}

}  // namespace tw
