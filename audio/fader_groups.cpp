/*
 * Implements fader groupings and their named presets. A TFaderGroup keeps one byte per fader (0
 * free, 1 selected, 2..16 a group number) plus a name. TFaderGroups holds the current grouping and
 * a list of owned preset copies; storing copies the current grouping into presets by name, and
 * recalling copies a preset back. Most mutators bump a change counter that windows poll, but
 * SetName, SetGroup and AddPreset leave their owner's counter alone.
 */
#include "audio/fader_groups.h"

#include <algorithm>

#include "platform/os/cp932.h"

namespace tw {

namespace {
// Setters ignore fader indices outside 0..255, and GetGroup reads them as 0.
bool ValidFader(int fader) { return fader >= 0 && fader < kFaderCount; }
// A preset name as a grouping stores it.
std::string StoredName(std::string_view name) { return CutCp932(name, 255); }
}  // namespace

TFaderGroup::TFaderGroup() {
  Clear();
  // Clear has just bumped the counter, so it is reset and a new grouping starts at 0.
  changeCount_ = 0;
}

void TFaderGroup::Clear() {
  name_ = ShortString<255>();
  std::fill(std::begin(groups_), std::end(groups_), uint8_t{0});
  ++changeCount_;
}

void TFaderGroup::Assign(const TFaderGroup& other) {
  name_ = other.name_;
  std::copy(std::begin(other.groups_), std::end(other.groups_), std::begin(groups_));
  ++changeCount_;
}

void TFaderGroup::SetSelected(int fader, bool on) {
  if (!ValidFader(fader)) return;
  groups_[fader] = on ? kFaderSelected : 0;
  ++changeCount_;
}

void TFaderGroup::SetName(std::string_view name) { name_ = StoredName(name); }

uint8_t TFaderGroup::GetGroup(int fader) const { return ValidFader(fader) ? groups_[fader] : 0; }

void TFaderGroup::SetGroup(int fader, uint8_t value) {
  if (ValidFader(fader)) groups_[fader] = value;
}

void TFaderGroup::GroupSelected() {
  // Indexed by the group byte itself, so entries 0 and 1 stay unused.
  bool used[kLastFaderGroup + 1] = {};
  for (uint8_t g : groups_)
    if (g >= kFirstFaderGroup && g <= kLastFaderGroup) used[g] = true;
  int number = kFirstFaderGroup;
  while (number <= kLastFaderGroup && used[number]) ++number;
  // All fifteen numbers are taken: the selection stays and the counter is not bumped.
  if (number > kLastFaderGroup) return;
  for (uint8_t& g : groups_)
    if (g == kFaderSelected) g = static_cast<uint8_t>(number);
  ++changeCount_;
}

void TFaderGroup::Ungroup(int group) {
  // Ungroup(1) clears the selection; Ungroup(0) changes no byte but still bumps the counter.
  for (uint8_t& g : groups_)
    if (g == group) g = 0;
  ++changeCount_;
}

TFaderGroups::TFaderGroups() { ++changeCount_; }

int TFaderGroups::Find(std::string_view name) const {
  // The query is cut the same way SetName cuts names, so an over-long name matches its stored
  // form; the first match wins.
  const std::string stored = StoredName(name);
  for (size_t i = 0; i < presets_.size(); ++i)
    if (presets_[i]->Name() == stored) return static_cast<int>(i);
  return -1;
}

void TFaderGroups::ClearAll() {
  presets_.clear();
  current_.Clear();
  ++changeCount_;
}

void TFaderGroups::StoreGroup(std::string_view name) {
  current_.SetName(name);
  bool stored = false;
  // The loop does not stop at the first match, so duplicate names added through AddPreset are all
  // overwritten.
  for (auto& p : presets_) {
    if (p->Name() == current_.Name().View()) {
      p->Assign(current_);
      stored = true;
    }
  }
  if (!stored) AddPreset(current_);
  ++changeCount_;
}

void TFaderGroups::RecallGroup(std::string_view name) {
  const int i = Find(name);
  if (i < 0) return;
  current_.Assign(*presets_[static_cast<size_t>(i)]);
  ++changeCount_;
}

void TFaderGroups::DeleteGroup(std::string_view name) {
  const int i = Find(name);
  if (i < 0) return;
  // Only the first preset of that name is removed.
  presets_.erase(presets_.begin() + i);
  ++changeCount_;
}

void TFaderGroups::AddPreset(const TFaderGroup& group) {
  // Each preset is its own heap object, so later edits of the current grouping or the caller's
  // group do not reach it.
  auto copy = std::make_unique<TFaderGroup>();
  copy->Assign(group);
  presets_.push_back(std::move(copy));
}

void TFaderGroups::FillCombo(std::string& text, std::vector<std::string>& items) const {
  text = current_.Name().Str();
  items.clear();
  for (const auto& p : presets_) items.push_back(p->Name().Str());
}

}  // namespace tw
