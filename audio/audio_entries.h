#pragma once
// Audio entries: one record per take file of the project. Regions on audio
// tracks refer to an entry by its index in the entry list, so deleting an entry
// renumbers the regions that follow it (see AudioProject::DeleteAudioEntry).
// Every audio layer (live project, clipboard, undo steps, wave-editor preview)
// holds one list of at most 1024 entries.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/os/short_string.h"

namespace tw {

constexpr int kMaxAudioEntries = 1024;

struct TAudioEntry {
  ShortString<255> Name;      // shown to the user; empty for a fresh take
  ShortString<255> FileName;  // the take's file name in the audio folder
  int32_t DataBytes = 0;       // take file size - 8 (the header)
  int32_t Bits = 16;           // 16 or 24
  uint8_t Selected = 0;
};

// The entries of one layer. Entries live at stable addresses and the pointer
// table never grows past its reserved 1024 places, so a reader holding an
// entry (the peak cache, the streams) is not moved under by an append.
class AudioEntryList {
 public:
  AudioEntryList() { items_.reserve(kMaxAudioEntries); }
  AudioEntryList(const AudioEntryList& other) : AudioEntryList() { *this = other; }
  AudioEntryList& operator=(const AudioEntryList& other) {
    if (this == &other) return *this;
    items_.clear();
    for (const auto& e : other.items_) items_.push_back(std::make_unique<TAudioEntry>(*e));
    return *this;
  }

  int Count() const { return static_cast<int>(items_.size()); }
  bool Full() const { return Count() >= kMaxAudioEntries; }
  bool InRange(int index) const { return index >= 0 && index < Count(); }
  const TAudioEntry& Get(int index) const { return *items_[static_cast<size_t>(index)]; }
  TAudioEntry& Get(int index) { return *items_[static_cast<size_t>(index)]; }

  // Appends a copy; false (nothing added) when the list already holds 1024.
  bool Add(const TAudioEntry& entry) {
    if (Full()) return false;
    items_.push_back(std::make_unique<TAudioEntry>(entry));
    return true;
  }
  // Removes one entry; later entries move down one place.
  void Delete(int index) {
    if (InRange(index)) items_.erase(items_.begin() + index);
  }
  void Clear() { items_.clear(); }

  // Index of the first entry with exactly this file name, -1 when none.
  int FindFile(std::string_view fileName) const {
    for (int i = 0; i < Count(); ++i)
      if (Get(i).FileName == fileName) return i;
    return -1;
  }

 private:
  std::vector<std::unique_ptr<TAudioEntry>> items_;
};

}  // namespace tw
