// Finding a VST library by the name a state block gives.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "platform/os/program_folder.h"
#include "plugins/vsthost/plexhost.h"

namespace tw {

namespace fs = std::filesystem;

namespace {

// Only file names ending in this extension are considered; the base name before it must then equal
// the name asked for exactly, case included.
constexpr std::string_view kLibraryExt = ".so";

// The extension from ExtractFileExt must have the same length as kLibraryExt and match it once
// lowered, so ".SO" and ".So" count as well as ".so".
bool HasLibraryExt(const std::string& file) {
  const std::string ext = ExtractFileExt(file);
  return ext.size() == kLibraryExt.size() &&
         std::equal(ext.begin(), ext.end(), kLibraryExt.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// Depth-first: a matching file in this folder wins over anything below it, and subfolders are
// tried in sorted order. Each folder is entered once per search, keyed by its canonical path, so
// links that loop back end the walk instead of recursing forever.
std::string Search(std::string_view name, const std::string& folder, std::set<fs::path>& visited) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  // A folder that cannot be resolved, or was already visited, yields the empty string, which
  // callers read as not found.
  if (ec || !visited.insert(canonical).second) return {};

  std::vector<std::string> files, folders;
  // An error while listing ends the loop quietly; what was gathered up to then is still used.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    std::error_code typeEc;
    if (it->is_directory(typeEc)) {
      // Subfolders whose names hold a dot are never searched.
      if (entry.find('.') == std::string::npos) folders.push_back(entry);
    } else if (HasLibraryExt(entry) &&
               std::string_view(entry).substr(0, entry.size() - kLibraryExt.size()) == name) {
      files.push_back(entry);
    }
  }
  // Sorting makes the choice repeatable when several files match.
  std::sort(files.begin(), files.end());
  if (!files.empty()) return (fs::path(folder) / files.front()).string();
  std::sort(folders.begin(), folders.end());
  for (const std::string& sub : folders) {
    std::string found = Search(name, (fs::path(folder) / sub).string(), visited);
    if (!found.empty()) return found;
  }
  return {};
}

}  // namespace

std::string FindPluginDll(std::string_view name, const std::string& folder) {
  // An empty name or folder finds nothing without touching the disk.
  if (name.empty() || folder.empty()) return {};
  std::set<fs::path> visited;
  return Search(name, folder, visited);
}

// True only for a plain name: not empty, with no slash, backslash or "..", so it cannot reach
// outside the folder it is looked up in.
bool IsBareLibraryName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

}  // namespace tw
