#pragma once
// Fader groups of the MIDI and audio mixers: a grouping ties faders together
// under numbers 2..16 (byte 1 marks a fader selected for the next grouping),
// and named copies of groupings are kept as presets. Windows poll the change
// counters to redraw.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/short_string.h"

namespace tw {

constexpr int kFaderCount = 256;
constexpr uint8_t kFaderSelected = 1;
constexpr uint8_t kFirstFaderGroup = 2;
constexpr uint8_t kLastFaderGroup = 16;

class TFaderGroup {
 public:
  TFaderGroup();

  void Clear();
  void Assign(const TFaderGroup& other);
  void SetSelected(int fader, bool on);
  bool IsSelected(int fader) const { return GetGroup(fader) == kFaderSelected; }
  uint8_t GetGroup(int fader) const;
  // Gives the lowest number no fader carries to every selected fader;
  // nothing when all of 2..16 are in use.
  void GroupSelected();
  void Ungroup(int group);

  int32_t ChangeCount() const { return changeCount_; }
  void Changed() { ++changeCount_; }

  const ShortString<255>& Name() const { return name_; }
  // Code page 932 bytes, cut to 255 without splitting a character.
  void SetName(std::string_view name);
  const uint8_t* Groups() const { return groups_; }
  // Sets a fader's byte as a file stores it (a reader's path).
  void SetGroup(int fader, uint8_t value);

 private:
  int32_t changeCount_ = 0;
  uint8_t groups_[kFaderCount] = {};
  ShortString<255> name_;
};

class TFaderGroups {
 public:
  TFaderGroups();

  void ClearAll();
  // The current grouping takes the name; every preset of exactly that name is
  // overwritten with it, or a copy is appended when none has it.
  void StoreGroup(std::string_view name);
  void RecallGroup(std::string_view name);
  void DeleteGroup(std::string_view name);

  TFaderGroup& Current() { return current_; }
  const TFaderGroup& Current() const { return current_; }
  int PresetCount() const { return static_cast<int>(presets_.size()); }
  const TFaderGroup& Preset(int index) const { return *presets_[static_cast<size_t>(index)]; }
  // Appends a stored preset (a reader's path).
  void AddPreset(const TFaderGroup& group);

  int32_t ChangeCount() const { return changeCount_; }
  void Changed() { ++changeCount_; }

  // For a combo box: its text (the current grouping's name) and its items
  // (the preset names in list order), as the stored bytes.
  void FillCombo(std::string& text, std::vector<std::string>& items) const;

 private:
  int Find(std::string_view name) const;

  std::vector<std::unique_ptr<TFaderGroup>> presets_;
  int32_t changeCount_ = 0;
  TFaderGroup current_;
};

}  // namespace tw
