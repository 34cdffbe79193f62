#pragma once
// Common dialogs: open and save file dialogs with the original filter strings,
// the colour dialog, the folder browser and message boxes.

#include <string>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/vcl_types.h"

namespace tw::vcl {

using TOpenOptions = unsigned;
constexpr TOpenOptions ofReadOnly = 1u << 0;
constexpr TOpenOptions ofOverwritePrompt = 1u << 1;
constexpr TOpenOptions ofHideReadOnly = 1u << 2;
constexpr TOpenOptions ofNoChangeDir = 1u << 3;
constexpr TOpenOptions ofAllowMultiSelect = 1u << 9;
constexpr TOpenOptions ofPathMustExist = 1u << 11;
constexpr TOpenOptions ofFileMustExist = 1u << 12;

// Filter: "Description|*.a;*.b|All files|*.*" pairs; the patterns match file
// names in any letter case. FilterIndex counts from 1. A FileName holding "*"
// or "?" is a mask that filters the list. DefaultExt (without the dot) is
// added to a chosen name that has no extension.
class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* AOwner);
  const std::string& Filter() const { return filter_; }
  void SetFilter(const std::string& f) { filter_ = f; }
  int FilterIndex() const { return filterIndex_; }
  void SetFilterIndex(int i) { filterIndex_ = i; }
  const std::string& DefaultExt() const { return defaultExt_; }
  void SetDefaultExt(const std::string& e) { defaultExt_ = e; }
  const std::string& InitialDir() const { return initialDir_; }
  void SetInitialDir(const std::string& d) { initialDir_ = d; }
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& f) { fileName_ = f; }
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& t) { title_ = t; }
  TOpenOptions Options() const { return options_; }
  void SetOptions(TOpenOptions o) { options_ = o; }
  // Every chosen file (one without ofAllowMultiSelect).
  TStrings* Files() { return &files_; }

  // Shows the dialog; true when the user chose (FileName, Files and
  // FilterIndex then hold the choice).
  virtual bool Execute();

 protected:
  bool Run(bool save);

 private:
  std::string filter_;
  int filterIndex_ = 1;
  std::string defaultExt_;
  std::string initialDir_;
  std::string fileName_;
  std::string title_;
  TOpenOptions options_ = ofHideReadOnly;
  TStringList files_;
};

class TSaveDialog : public TOpenDialog {
 public:
  explicit TSaveDialog(TComponent* AOwner);
  bool Execute() override;
};

class TColorDialog : public TComponent {
 public:
  explicit TColorDialog(TComponent* AOwner);
  TColor Color() const { return color_; }
  void SetColor(TColor c) { color_ = c; }
  bool Execute();

 private:
  TColor color_ = clBlack;
};

// Whether a file name matches a mask such as "*.twf" or "*.twf;*.mid"
// ("*" any characters, "?" one character), in any letter case.
bool MatchesMask(const std::string& fileName, const std::string& mask);

// The folder browser: true and the chosen folder (without a trailing "/")
// in directory when the user chose one.
bool SelectDirectory(const std::string& caption, const std::string& root, std::string& directory);

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons mbYes = 1u << 0;
constexpr TMsgDlgButtons mbNo = 1u << 1;
constexpr TMsgDlgButtons mbOK = 1u << 2;
constexpr TMsgDlgButtons mbCancel = 1u << 3;
constexpr TMsgDlgButtons mbAbort = 1u << 4;
constexpr TMsgDlgButtons mbRetry = 1u << 5;
constexpr TMsgDlgButtons mbIgnore = 1u << 6;
constexpr TMsgDlgButtons mbAll = 1u << 7;

// A message box with the application title as caption; returns mrYes, mrOk ...
int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0);
void ShowMessage(const std::string& text);

}  // namespace tw::vcl
