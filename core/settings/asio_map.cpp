/*
 * Reads and writes one ASIO driver's channel map file. AsioMapFileName turns the driver name into
 * a path, ReadAsioMap fills both 64-entry arrays key by key through ReadAssignment, and
 * WriteAsioMap writes every key back inside one IniBatch.
 */
#include "core/settings/asio_map.h"

#include "core/edit/common_helpers.h"
#include "platform/os/ini_file.h"
#include "platform/os/program_folder.h"

namespace tw {

namespace {

constexpr int32_t kNoAsioChannel = -1;

// An absent or empty key keeps the identity mapping, so engine channel 5 reads driver channel 5.
// Text such as "x", or a number such as 64 or -2, becomes -1.
int32_t ReadAssignment(const TIniFile& ini, const char* section, int n) {
  const std::string text = ini.ReadString(section, std::to_string(n), "");
  if (text.empty()) return n;
  int32_t value = 0;
  if (!ParseIniInteger(text, value) || value < kNoAsioChannel || value >= kAsioMapChannels) return kNoAsioChannel;
  return value;
}

}  // namespace

std::string AsioMapFileName(const std::string& driver) {
  std::string name = driver;
  SanitizeFileName(name);
  return ProgramFolder() + name + ".ini";
}

AsioChannelMap ReadAsioMap(const std::string& driver) {
  const TIniFile ini(AsioMapFileName(driver));
  AsioChannelMap map;
  for (int n = 0; n < kAsioMapChannels; ++n) {
    map.In[static_cast<size_t>(n)] = ReadAssignment(ini, kAsioInAssignSection, n);
    map.Out[static_cast<size_t>(n)] = ReadAssignment(ini, kAsioOutAssignSection, n);
  }
  return map;
}

void WriteAsioMap(const std::string& driver, const AsioChannelMap& map) {
  TIniFile ini(AsioMapFileName(driver));
  // The batch lives until the function returns and spans all 128 writes.
  IniBatch batch(ini);
  for (int n = 0; n < kAsioMapChannels; ++n) {
    ini.WriteInteger(kAsioInAssignSection, std::to_string(n), map.In[static_cast<size_t>(n)]);
    ini.WriteInteger(kAsioOutAssignSection, std::to_string(n), map.Out[static_cast<size_t>(n)]);
  }
}

}  // namespace tw
