#pragma once
// Play list files (".PLF"): one song file path per line, lines ended by
// CR LF, no header. On disk the paths are code page 932, as the song files
// store paths; in memory they are UTF-8.

#include <string>
#include <vector>

namespace tw {

// Every line of the file, converted to UTF-8 (a line break of CR, LF or
// CR LF ends a line; a final one makes no empty item). False, and items
// left as they were, when the file cannot be read.
bool LoadPlayList(const std::string& path, std::vector<std::string>& items);

// Writes every item as a line through the safe save. False, with *why
// telling the reason, when the file could not be written whole; a file that
// was there is then kept as it was.
bool SavePlayList(const std::string& path, const std::vector<std::string>& items, std::string* why = nullptr);

}  // namespace tw
