// The recent file and folder lists of the File menu.

#include <string>

#include "shell/main/main_window.h"

namespace tw {

namespace {

// Puts entry at the front of list: an equal entry (case-sensitive) moves up,
// else every entry moves one place back and the last falls off.
void MoveToFront(std::array<std::string, 10>& list, const std::string& entry) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] != entry) continue;
    for (size_t j = i; j > 0; --j) list[j] = list[j - 1];
    list[0] = entry;
  }
  if (list[0] == entry) return;
  for (size_t j = list.size() - 1; j > 0; --j) list[j] = list[j - 1];
  list[0] = entry;
}

// Everything before the last separator ("/" or a stored "\"), without it.
std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) return std::string();
  std::string folder = path.substr(0, cut);
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  if (folder.empty()) folder = "/";
  return folder;
}

void ShowList(const std::array<std::string, 10>& list, const std::array<vcl::TMenuItem*, 10>& items) {
  for (size_t i = 0; i < list.size(); ++i) {
    vcl::TMenuItem* item = items[i];
    if (item == nullptr) continue;
    item->SetVisible(!list[i].empty());
    item->SetCaption("&" + std::to_string(i) + " " + list[i]);
  }
}

}  // namespace

void TMain::UpdateRO(const std::string& path) {
  if (path.empty()) return;
  MoveToFront(RecentFiles, path);
  const std::string folder = FolderOf(path);
  if (!folder.empty()) MoveToFront(RecentFolders, folder);
  RefreshRO();
}

void TMain::RefreshRO() {
  ShowList(RecentFiles, RecentFileItems);
  ShowList(RecentFolders, RecentFolderItems);
}

// The settings hold the lists (ReadSettings has already moved an older
// release's folders out of the file entries); the close writes them back.
void TMain::LoadRecentLists() {
  RecentFiles = values_.History;
  RecentFolders = values_.HistoryF;
  RefreshRO();
}

}  // namespace tw
