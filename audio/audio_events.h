#pragma once
// Audio events: the time line of an audio track. A region event starts playing
// one audio entry from an offset at a song time and plays until the next region
// or stop marker of its track; automation points share the list. The list of a
// layer is kept sorted by start, events of equal start in insertion order.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tw {

constexpr int32_t kStopMarker = 0xFFFFFF;          // word of a stop marker
constexpr int32_t kAutomationWord = 0x1000000;     // words from here are automation points
constexpr int32_t kNoNextStart = 2147483647;
constexpr int kRegionLane = 255;                   // lane of regions and stop markers

struct TAEvent {
  int16_t Track = 0;
  int32_t Start = 0;       // song time, 0.1 ms units
  int32_t Offset = 0;      // region: time into the take, 0.1 ms units
  int32_t Word = 0;        // entry index, kStopMarker, or an automation word
  int32_t NextStart = kNoNextStart;  // derived: the next event of the same track and lane
  int32_t NextOffset = 0;
  int32_t NextWord = 0;
  uint8_t Selected = 0;
};

// An event as it is inserted: its next-event fields point at itself until the
// list links it to its neighbours.
inline TAEvent MakeAudioEvent(int track, int32_t start, int32_t offset, int32_t word, uint8_t selected) {
  TAEvent e;
  e.Track = static_cast<int16_t>(track);
  e.Start = start;
  e.Offset = offset;
  e.Word = word;
  e.NextOffset = offset;
  e.NextWord = word;
  e.Selected = selected;
  return e;
}

// Whether the event is an automation point (its word's top byte is not 0).
inline bool IsAutomationEvent(const TAEvent& e) { return (static_cast<uint32_t>(e.Word) >> 24) != 0; }
inline bool IsStopMarker(const TAEvent& e) { return e.Word == kStopMarker; }
inline bool IsRegion(const TAEvent& e) { return !IsAutomationEvent(e) && !IsStopMarker(e); }
// The point's parameter id (bits 16..23 of the word); 255 for a region or stop marker.
inline int AutomationParamOf(const TAEvent& e) {
  return IsAutomationEvent(e) ? (e.Word >> 16) & 0xFF : kRegionLane;
}

// The events of one layer; the list owns them.
class TAEventList {
 public:
  TAEventList() = default;
  TAEventList(const TAEventList& other) { *this = other; }
  TAEventList& operator=(const TAEventList& other) {
    if (this == &other) return *this;
    items_.clear();
    items_.reserve(other.items_.size());
    for (const auto& e : other.items_) items_.push_back(std::make_unique<TAEvent>(*e));
    return *this;
  }
  TAEventList(TAEventList&&) = default;
  TAEventList& operator=(TAEventList&&) = default;

  int Count() const { return static_cast<int>(items_.size()); }
  TAEvent* GetItem(int index) const { return items_[static_cast<size_t>(index)].get(); }
  void PutItem(int index, std::unique_ptr<TAEvent> e) { items_[static_cast<size_t>(index)] = std::move(e); }

  // Index after the last event whose start is at or before `start`.
  int InsertPosition(int32_t start) const {
    int i = Count();
    while (i > 0 && items_[static_cast<size_t>(i - 1)]->Start > start) --i;
    return i;
  }
  // Inserts at its sorted place; returns the index.
  int Insert(const TAEvent& e) {
    int at = InsertPosition(e.Start);
    items_.insert(items_.begin() + at, std::make_unique<TAEvent>(e));
    return at;
  }
  void Delete(int index) { items_.erase(items_.begin() + index); }
  void Clear() { items_.clear(); }

  // Sorts by start; events of equal start keep their order. O(n log n).
  void StableSortByStart() {
    std::stable_sort(items_.begin(), items_.end(),
                     [](const std::unique_ptr<TAEvent>& a, const std::unique_ptr<TAEvent>& b) {
                       return a->Start < b->Start;
                     });
  }
  // Bulk edits (a merge builds the new list in one walk): the events leave
  // the list, and a list of events takes its place.
  std::vector<std::unique_ptr<TAEvent>> Release() { return std::exchange(items_, {}); }
  void Adopt(std::vector<std::unique_ptr<TAEvent>> items) { items_ = std::move(items); }

 private:
  std::vector<std::unique_ptr<TAEvent>> items_;
};

// Sorts a list by start (stable: events of equal start keep their order),
// then links it: every event's next start, next offset and next word come
// from the next event of its track and lane (2147483647 and its own offset
// and word when none). O(n log n).
void LinkAudioEvents(TAEventList& events);

}  // namespace tw
