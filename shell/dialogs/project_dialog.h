#pragma once
// The project dialog TFo_Proj: the audio project's name, comment and
// copyright, its audio folder and its output layout. The program makes it at
// start-up (the window registry's ProjectDialog) and keeps it; the project
// command shows it modally. OK stores the texts and the layout; the audio
// folder changes at once when it is chosen (Bu_Path), whatever button
// closes the dialog.
//
// User-interface thread only.

#include "audio/audio_project.h"
#include "platform/vcl/vcl.h"

namespace tw {

class TFo_Proj : public vcl::TForm {
 public:
  // project: the program's when nullptr (LiveAudioProject).
  explicit TFo_Proj(vcl::TComponent* owner, AudioProject* project = nullptr);

  vcl::TLabel* La_Name;
  vcl::TLabel* La_Comment;
  vcl::TLabel* La_Copyright;
  vcl::TLabel* La_Path;
  vcl::TLabel* La_Surround;
  vcl::TLabel* La_Note;
  vcl::TEdit* Ed_Name;
  vcl::TMemo* Me_Comment;
  vcl::TMemo* Me_Copyright;
  vcl::TEdit* Ed_Path;  // read-only: the audio folder
  vcl::TButton* Bu_Path;
  // "Steteo", "5.1ch", "6.1ch": the item index is the output layout.
  vcl::TComboBox* Co_Surround;
  vcl::TButton* Bu_OK;
  vcl::TButton* Bu_Cancel;

  void FormShow(vcl::TObject* Sender);
  void Bu_OKClick(vcl::TObject* Sender);
  void Bu_PathClick(vcl::TObject* Sender);

 private:
  AudioProject& project_;
};

}  // namespace tw
