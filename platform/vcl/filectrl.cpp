// The folder list and the drive box, over the file system (no widget of
// their own: they are a list box and a combo box that fill themselves).

#include "platform/vcl/filectrl.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tw::vcl {

namespace fs = std::filesystem;

namespace {

// Each level of depth adds this many blanks: for "/usr/lib" the items read "  usr" and "    lib",
// and the subfolders of "/usr/lib" get six blanks.
constexpr int kFolderIndent = 2;  // blanks per level of the path

// The subfolders of folder that the list shows, sorted by name.
std::vector<std::string> ListedSubfolders(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // Errors go into ec instead of throwing, so a folder that is missing or cannot be read gives an
  // empty list.
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    // An entry whose type cannot be read is skipped rather than listed.
    if (!it->is_directory(typeError) || typeError) continue;
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string NormalizeFolderPath(const std::string& path) {
  // An empty path means the working folder; if the working folder cannot be read, a relative path
  // is taken from the root.
  fs::path p(path.empty() ? std::string(".") : path);
  if (p.is_relative()) {
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    p = (ec ? fs::path("/") : here) / p;
  }
  // For "docs/../src/" in "/home/u", this gives "/home/u/src/"; the loop below drops the trailing
  // "/".
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s.empty() ? std::string("/") : s;
}

// ------------------------------------------------------- TDirectoryListBox

TDirectoryListBox::TDirectoryListBox(TComponent* AOwner) : TListBox(AOwner) { Fill(); }

void TDirectoryListBox::SetDirectory(const std::string& path) {
  const std::string folder = NormalizeFolderPath(path);
  // Changed is worked out before the assignment; Fill runs even when it is unchanged, so the
  // subfolders are read again.
  const bool changed = folder != directory_;
  directory_ = folder;
  Fill();
  if (changed && OnChange) OnChange(this);
}

void TDirectoryListBox::Update() { Fill(); }

void TDirectoryListBox::OpenCurrent() {
  // With nothing selected the index is -1, so ItemPath gives "" and the list stays put.
  const std::string path = ItemPath(ItemIndex());
  if (!path.empty()) SetDirectory(path);
}

std::string TDirectoryListBox::ItemPath(int index) const {
  if (index < 0 || index >= static_cast<int>(paths_.size())) return "";
  return paths_[static_cast<size_t>(index)];
}

void TDirectoryListBox::SetDirLabel(TLabel* label) {
  dirLabel_ = label;
  if (dirLabel_ != nullptr) dirLabel_->SetCaption(directory_);
}

void TDirectoryListBox::DblClick() {
  // The base handler runs first, so its handlers still see the old Directory.
  TListBox::DblClick();
  OpenCurrent();
}

void TDirectoryListBox::Fill() {
  paths_.clear();
  std::vector<std::string> texts;
  // The path from the root down.
  std::string at = "/";
  paths_.push_back(at);
  texts.push_back("/");
  int depth = 0;
  // relative_path drops the leading "/", so each part is one folder name: "/a/b" gives paths "/",
  // "/a", "/a/b".
  for (const fs::path& part : fs::path(directory_).relative_path()) {
    ++depth;
    at = at == "/" ? "/" + part.string() : at + "/" + part.string();
    paths_.push_back(at);
    texts.push_back(std::string(static_cast<size_t>(depth * kFolderIndent), ' ') + part.string());
  }
  const int current = static_cast<int>(paths_.size()) - 1;
  // Its subfolders.
  const std::string indent(static_cast<size_t>((depth + 1) * kFolderIndent), ' ');
  for (const std::string& name : ListedSubfolders(directory_)) {
    // The root is special-cased so that no path starts with "//".
    paths_.push_back(directory_ == "/" ? "/" + name : directory_ + "/" + name);
    texts.push_back(indent + name);
  }
  TStrings* items = Items();
  items->BeginUpdate();
  items->Clear();
  for (const std::string& t : texts) items->Add(t);
  items->EndUpdate();
  // This runs after EndUpdate, so the selection lands on the rebuilt items.
  SetItemIndex(current);
  if (dirLabel_ != nullptr) dirLabel_->SetCaption(directory_);
}

// ---------------------------------------------------------- TDriveComboBox

TDriveComboBox::TDriveComboBox(TComponent* AOwner) : TComboBox(AOwner) {
  SetStyle(csDropDownList);
  Items()->Add("/");
  SetItemIndex(0);
}

void TDriveComboBox::Click() {
  // The move comes before the base Click, so OnClick already sees the list at the root.
  if (dirList_ != nullptr) dirList_->SetDirectory("/");
  TComboBox::Click();
}

}  // namespace tw::vcl
