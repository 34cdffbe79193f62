// Play list files (".PLF") of any bytes: every line becomes one item (in
// UTF-8), an item holds no line break, a final line break makes no empty
// item, and saving the items and loading that file gives them back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/sample_file_temp.h"
#include "shell/chain/play_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = FuzzScratchFile("list.plf", data, size);
  std::vector<std::string> items{"kept"};
  if (!tw::LoadPlayList(path, items)) std::abort();
  size_t breaks = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n' || (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n'))) ++breaks;
  }
  const bool openLast = size > 0 && data[size - 1] != '\n' && data[size - 1] != '\r';
  if (items.size() != breaks + (openLast ? 1 : 0)) std::abort();
  for (const std::string& item : items) {
    if (item.find_first_of("\r\n") != std::string::npos) std::abort();
  }
  const std::string again = FuzzScratchFolder() + "again.plf";
  if (!tw::SavePlayList(again, items)) std::abort();
  std::vector<std::string> read;
  if (!tw::LoadPlayList(again, read) || read != items) std::abort();
  // A file that is not there leaves the items as they were.
  std::vector<std::string> kept{"kept"};
  if (tw::LoadPlayList(FuzzScratchFolder() + "missing.plf", kept) || kept.size() != 1) std::abort();
  return 0;
}
