/*
 * Loading reads the whole file, splits it into lines and converts each from code page 932 to
 * UTF-8. Saving converts every item back, ends each with CR LF and writes the text in one atomic
 * save.
 */
#include "shell/chain/play_list.h"

#include <cstdint>
#include <span>

#include "platform/net/http_client.h"
#include "platform/os/byte_io.h"
#include "platform/os/cp932.h"
#include "platform/os/safe_file.h"

namespace tw {

bool LoadPlayList(const std::string& path, std::vector<std::string>& items) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  std::vector<std::string> lines = SplitLines(bytes.data(), bytes.size());
  for (std::string& line : lines) line = Cp932ToUtf8(line);
  // Items are replaced only after the read succeeded, so a failed read leaves the caller's list
  // untouched.
  items = std::move(lines);
  return true;
}

bool SavePlayList(const std::string& path, const std::vector<std::string>& items, std::string* why) {
  std::string text;
  for (const std::string& item : items) {
    text += Utf8ToCp932(item);
    text += "\r\n";
  }
  return SaveFileAtomic(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), why);
}

}  // namespace tw
