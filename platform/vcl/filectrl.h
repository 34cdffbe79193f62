#pragma once
// File-system controls: the folder list, which shows the path of its folder
// from the root down and the folder's subfolders, and the drive box, which
// lists the drives a folder list can move to. This system has one root, "/",
// so the drive box lists that alone.

#include <string>
#include <vector>

#include "platform/vcl/stdctrls.h"

namespace tw::vcl {

// The folder list. Its items are the folders of the path from the root down
// to Directory (each indented by its depth, Directory selected), then the
// subfolders of Directory sorted by name, indented one step further; hidden
// folders (names starting with ".") are left out, as a folder that cannot be
// read shows no subfolders. A double click on an item moves the list to that
// folder. Directory never ends with "/" (the root is "/" itself).
class TDirectoryListBox : public TListBox {
 public:
  explicit TDirectoryListBox(TComponent* AOwner);

  const std::string& Directory() const { return directory_; }
  // Moves the list to a folder (relative paths are taken from the working
  // folder; "." and ".." are resolved by name). A folder that does not exist
  // is taken all the same and shows no subfolders; its Directory is what the
  // caller asks Exists about. Fires OnChange when the folder changed.
  void SetDirectory(const std::string& path);
  // Reads the subfolders again (after one was made or removed).
  void Update();
  // Moves the list to the folder of the selected item.
  void OpenCurrent();
  // The folder an item stands for ("" outside the list).
  std::string ItemPath(int index) const;
  // The label that shows Directory (nullptr: none).
  TLabel* DirLabel() const { return dirLabel_; }
  void SetDirLabel(TLabel* label);

  TNotifyEvent OnChange;

 protected:
  void DblClick() override;

 private:
  void Fill();
  std::string directory_ = "/";
  std::vector<std::string> paths_;  // the folder of each item
  TLabel* dirLabel_ = nullptr;
};

// The drive box: a drop-down list of the roots, here the one item "/".
// Choosing it moves its folder list to the root.
class TDriveComboBox : public TComboBox {
 public:
  explicit TDriveComboBox(TComponent* AOwner);
  // The root shown ('/').
  char Drive() const { return '/'; }
  TDirectoryListBox* DirList() const { return dirList_; }
  void SetDirList(TDirectoryListBox* list) { dirList_ = list; }

 protected:
  void Click() override;

 private:
  TDirectoryListBox* dirList_ = nullptr;
};

// The folder path normalised as the folder list keeps it: absolute, "." and
// ".." resolved by name, no doubled or trailing "/" (the root stays "/").
std::string NormalizeFolderPath(const std::string& path);

}  // namespace tw::vcl
