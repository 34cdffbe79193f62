// "PreSysEx.Ini" of any bytes: at most 128 presets, every name cut to 17
// bytes; each preset's data, taken into the SysEx editor's memo as its lines,
// reads as at most 255 bytes, and those bytes shown as memo lines read back
// the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/sample_file_temp.h"
#include "midiedit/dialogs/special_events.h"
#include "midiedit/dialogs/sysex_presets.h"
#include "platform/net/http_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = FuzzScratchFile(tw::kSysExPresetFileName, data, size);
  const std::vector<tw::SysExPreset> presets = tw::ReadSysExPresets(path);
  if (presets.size() > static_cast<size_t>(tw::kSysExPresetCount)) std::abort();
  for (const tw::SysExPreset& p : presets) {
    if (p.name.size() > 17) std::abort();
    (void)tw::SysExPresetLine(p);
    const std::vector<std::string> lines =
        tw::SplitLines(reinterpret_cast<const uint8_t*>(p.data.data()), p.data.size());
    const std::string bytes = tw::ParseSysExText(lines);
    if (bytes.size() > tw::kSpecialDataBytes) std::abort();
    if (tw::ParseSysExText(tw::SysExMemoLines(bytes)) != bytes) std::abort();
  }
  return 0;
}
