/*
 * Builds the recording folder chooser and its new-folder name prompt in code. The drive box steers
 * the directory list, and the list updates its label. Both forms report through Canceled, which is
 * set back to true on every show and cleared only by OK. The prompt clears it on any OK; the
 * chooser clears it only when the listed folder exists. New Folder runs the prompt modally, makes
 * the folder with std::filesystem and moves the list into it.
 */
#include "shell/dialogs/project_folder_dialog.h"

#include <filesystem>
#include <system_error>

#include "shell/dialogs/dialog_parts.h"
#include "shell/fonts.h"
#include "shell/main/ui_captions.h"

namespace tw {

namespace fs = std::filesystem;

// ------------------------------------------------------------------ TFo_MD

TFo_MD::TFo_MD(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poOwnerFormCenter);
  SetCaption("New Folder");
  SetClientSize(296, 96);
  La_MD = AddLabel(this, 8, 8, "Type the name of the new folder");
  Ed_MD = new vcl::TEdit(this);
  Ed_MD->SetBounds(8, 28, 280, 21);
  const OkCancel buttons = AddOkCancel(this, 288, 63);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;
  // OK still closes the prompt with mrOk; this handler only records that OK was pressed.
  Bu_OK->OnClick = [this](vcl::TObject*) { Canceled = false; };
  OnCreate = [this](vcl::TObject*) { SetDialogFont(*Font()); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
}

void TFo_MD::FormShow(vcl::TObject* /*Sender*/) {
  CaptionFromText(*this, 0x401B0000);
  CaptionFromText(*La_MD, 0x401B0001);
  CaptionFromText(*Bu_Cancel, 0x7F000000);
  // Resetting on every show makes a reused prompt start out cancelled.
  Canceled = true;
  SetActiveControl(Ed_MD);
}

// ------------------------------------------------------------- TFo_ProjDir

TFo_ProjDir::TFo_ProjDir(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poOwnerFormCenter);
  SetCaption("Recording Folder");
  SetClientSize(320, 336);
  La_Proj = new vcl::TLabel(this);
  La_Proj->SetBounds(8, 8, 304, 13);
  La_Proj->SetAutoSize(false);
  DL_proj = new vcl::TDirectoryListBox(this);
  DL_proj->SetBounds(8, 28, 304, 232);
  DL_proj->SetDirLabel(La_Proj);
  DC_Proj = new vcl::TDriveComboBox(this);
  DC_Proj->SetBounds(8, 268, 200, 21);
  DC_Proj->SetDirList(DL_proj);
  Bu_MD = new vcl::TButton(this);
  Bu_MD->SetBounds(8, 303, 90, 25);
  Bu_MD->SetCaption("New Folder...");
  Bu_MD->OnClick = [this](vcl::TObject* s) { Bu_MDClick(s); };
  // okCloses is false so that OK closes only when Bu_OKClick accepts the folder.
  const OkCancel buttons = AddOkCancel(this, 312, 303, false);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
  DL_proj->SetDirectory(".");
  OnCreate = [this](vcl::TObject*) { SetDialogFont(*Font()); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
}

std::string TFo_ProjDir::ModeCaption() const {
  // Any Mode other than 1 gets the recording-folder caption.
  return Mode == 1 ? UITextOr(0x40210001, "Temporary Folder") : UITextOr(0x40210000, "Recording Folder");
}

void TFo_ProjDir::FormShow(vcl::TObject* /*Sender*/) {
  SetCaption(ModeCaption());
  CaptionFromText(*Bu_MD, 0x40210002);
  CaptionFromText(*Bu_Cancel, 0x7F000000);
  Canceled = true;
  // The list is refreshed on every show, so it picks up folders made since the last one.
  DL_proj->Update();
  SetActiveControl(DL_proj);
}

void TFo_ProjDir::Bu_OKClick(vcl::TObject* /*Sender*/) {
  std::error_code ec;
  // The error_code overload turns a failed check into "not a folder" and throws nothing.
  if (fs::is_directory(DL_proj->Directory(), ec)) {
    Canceled = false;
    SetModalResult(vcl::mrOk);
    return;
  }
  // The chooser stays open and Canceled stays true.
  vcl::Application->MessageBox(UITextOr(0x40210F00, "This folder cannot be used"), Caption(),
                               vcl::MB_OK | vcl::MB_ICONWARNING);
}

void TFo_ProjDir::Bu_MDClick(vcl::TObject* /*Sender*/) {
  auto* prompt = vcl::CreateForm<TFo_MD>(this);
  prompt->ShowModal();
  const bool confirmed = !prompt->Canceled;
  // Both results are read before the prompt is freed.
  const std::string name = prompt->Ed_MD->Text();
  prompt->Free();
  if (!confirmed) return;

  std::string path = DL_proj->Directory();
  // A separator is added only when missing: "C:/Audio" and "Take" give "C:/Audio/Take", and "C:/"
  // gives "C:/Take".
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  // The caption shows the path while the folder is made; after a success it keeps showing it until
  // the next show or the next failure resets it.
  SetCaption(path);
  std::error_code ec;
  const bool made = fs::create_directory(path, ec);
  // create_directory returns false without an error when the path already exists, for example an
  // empty name that leaves only the listed folder. That case is turned into file_exists so it is
  // reported too.
  if (!made && !ec) ec = std::make_error_code(std::errc::file_exists);
  if (ec) {
    vcl::Application->MessageBox(path + "\r\n" + ec.message(), ModeCaption(), vcl::MB_OK | vcl::MB_ICONERROR);
    SetCaption(ModeCaption());
    return;
  }
  // Only a folder that was just made is moved into.
  DL_proj->SetDirectory(path);
}

}  // namespace tw
