#pragma once
// The SysEx preset chooser TFo_PreEx: lists the ready-made SysEx texts of
// "PreSysEx.Ini" in the program folder (section "PSE", keys "0" .. "127",
// each value "name,data,comment"; the list ends at the first empty key) and
// answers the chosen name and data. A missing or damaged file gives a short
// or empty list, never an error. The file's texts are code page 932.
//
// The caller creates it, shows it modally, reads ResultName and ResultData
// when Cancelled is 0 and frees it. User-interface thread only.

#include <array>
#include <string>
#include <vector>

#include "platform/vcl/vcl.h"

namespace tw {

inline constexpr char kSysExPresetFileName[] = "PreSysEx.Ini";
inline constexpr char kSysExPresetSection[] = "PSE";
constexpr int kSysExPresetCount = 128;

// One preset as the file holds it (code page 932): the name cut to 17
// bytes, the data (SysEx text) and the comment.
struct SysExPreset {
  std::string name;
  std::string data;
  std::string comment;
};
// Splits one value: before the first comma the name, then data and comment
// at the next comma. Without a comma the whole value is the comment; with
// one comma the data is empty and the rest the comment.
SysExPreset SplitSysExPreset(std::string_view value);
// The presets of the file at path, from key "0" up to the first empty key.
std::vector<SysExPreset> ReadSysExPresets(const std::string& path);
// The list line of a preset: name + "(" (cut to 18 bytes) + data + ")".
std::string SysExPresetLine(const SysExPreset& preset);

class TFo_PreEx : public vcl::TForm {
 public:
  explicit TFo_PreEx(vcl::TComponent* owner);

  // UTF-8, as the dialog shows them.
  std::array<std::string, kSysExPresetCount> PresetNames;
  std::array<std::string, kSysExPresetCount> PresetData;
  std::array<std::string, kSysExPresetCount> PresetComments;
  int32_t PresetCount = 0;
  std::string ResultName;
  std::string ResultData;
  int32_t Cancelled = 1;

  vcl::TListBox* Li_PreEx;
  vcl::TButton* Bu_OK;
  vcl::TButton* Bu_Cancel;

  void FormShow(vcl::TObject* Sender);
  void Li_PreExClick(vcl::TObject* Sender);
  void Bu_OKClick(vcl::TObject* Sender);
};

}  // namespace tw
