#pragma once
// The folder chooser TFo_ProjDir for the project's audio folder (mode 0) or
// a temporary folder (mode 1; only the caption differs), with its prompt for
// a new folder's name TFo_MD. The audio entry window creates the chooser
// owned by itself, moves DL_proj to the folder to start from, shows it
// modally and, when Canceled is false, takes DL_proj's Directory (without a
// trailing "/"); then it releases it.
//
// User-interface thread only.

#include <cstdint>
#include <string>

#include "platform/vcl/vcl.h"

namespace tw {

class TFo_MD : public vcl::TForm {
 public:
  explicit TFo_MD(vcl::TComponent* owner);
  // True unless OK was pressed; the name is Ed_MD's text.
  bool Canceled = true;

  vcl::TLabel* La_MD;
  vcl::TEdit* Ed_MD;
  vcl::TButton* Bu_OK;
  vcl::TButton* Bu_Cancel;

  void FormShow(vcl::TObject* Sender);
};

class TFo_ProjDir : public vcl::TForm {
 public:
  // Starts on the working folder.
  explicit TFo_ProjDir(vcl::TComponent* owner);

  // 0 the project path, 1 a temporary folder.
  int32_t Mode = 0;
  // True unless OK was pressed on a folder that exists.
  bool Canceled = true;

  vcl::TDirectoryListBox* DL_proj;
  vcl::TDriveComboBox* DC_Proj;
  vcl::TLabel* La_Proj;  // the list's folder
  vcl::TButton* Bu_MD;   // a new folder
  vcl::TButton* Bu_OK;
  vcl::TButton* Bu_Cancel;

  void FormShow(vcl::TObject* Sender);
  // Closes with OK when the list's folder exists, else says the path is not
  // valid and stays.
  void Bu_OKClick(vcl::TObject* Sender);
  // Asks for a name (TFo_MD), makes the folder in the list's folder and
  // moves the list into it; a folder that cannot be made is reported with
  // the system's message and the list stays where it was.
  void Bu_MDClick(vcl::TObject* Sender);

 private:
  std::string ModeCaption() const;
};

}  // namespace tw
