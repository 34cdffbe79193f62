/*
 * Defines the two global settings pointers, the settings file's boolean reading and section
 * copying, and the settings object's construction, thread-priority mapping and bounds-checked
 * connection-map accessors.
 */
#include "core/settings/app_setting.h"

namespace tw {

TAppSetting* AppSetting = nullptr;
TIniFileB* IniFile = nullptr;

// Examples: missing or "" gives defaultValue; "1" is true; "true" or "TrUe" is true after each
// ASCII letter is upper-cased; "0", "01", "yes" and "TRUE1" are false, the last because only
// four-character texts are compared.
bool TIniFileB::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  const std::string text = ReadString(section, key, "");
  if (text.empty()) return defaultValue;
  if (text == "1") return true;
  if (text.size() != 4) return false;
  static constexpr char kTrue[] = "TRUE";
  for (size_t i = 0; i < 4; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kTrue[i]) return false;
  }
  return true;
}

void CopyIniSection(const std::string& sourceFile, std::string_view sourceSection,
                    const std::string& destFile, std::string_view destSection, bool eraseFirst) {
  TIniFile source(sourceFile);
  TIniFile dest(destFile);
  // The batch lives until the function returns, so the erase and all the writes fall within it.
  IniBatch batch(dest);
  if (eraseFirst) dest.EraseSection(destSection);
  for (const std::string& key : source.ReadSection(sourceSection)) {
    dest.WriteString(destSection, key, source.ReadString(sourceSection, key, ""));
  }
}

// MixerSlotMap takes the 17 listed values in column order; both connection maps start as 1024
// zeros.
TAppSetting::TAppSetting()
    : MixerSlotMap{12, 16, 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 19},
      MtaInput_(kPortChannelCount, 0),
      MtaMode_(kPortChannelCount, 0) {}

TAppSetting::~TAppSetting() = default;

ThreadPriority TAppSetting::ThreadPriorityOf(int index) {
  switch (index) {
    case 0: return ThreadPriority::TimeCritical;
    case 1: return ThreadPriority::Highest;
    case 2: return ThreadPriority::Higher;
    case 3: return ThreadPriority::Normal;
    case 4: return ThreadPriority::Lower;
    case 5: return ThreadPriority::Lowest;
    default: return ThreadPriority::Idle;
  }
}

// Out-of-range indexes such as -1 or 1024 are dropped; the matching getters return 0 for them.
void TAppSetting::SetMtaInput(int index, int32_t v) {
  if (index >= 0 && index < kPortChannelCount) MtaInput_[static_cast<size_t>(index)] = v;
}

int32_t TAppSetting::GetMtaInput(int index) const {
  return (index >= 0 && index < kPortChannelCount) ? MtaInput_[static_cast<size_t>(index)] : 0;
}

void TAppSetting::SetMtaMode(int index, int32_t v) {
  if (index >= 0 && index < kPortChannelCount) MtaMode_[static_cast<size_t>(index)] = v;
}

int32_t TAppSetting::GetMtaMode(int index) const {
  return (index >= 0 && index < kPortChannelCount) ? MtaMode_[static_cast<size_t>(index)] : 0;
}

}  // namespace tw
