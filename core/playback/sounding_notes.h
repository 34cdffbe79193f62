#pragma once
// The notes playback has started and must end: 256 slots, each note with its
// end tick. (The keys held on MIDI input live with the recorder.)
//
// Threads: the clock step adds and expires sounding notes; the user-interface
// thread, the clock and the MIDI-input thread release them. No lock: every
// slot has a state (free, filling, used, taking) changed by compare-and-swap,
// so the thread that takes a slot from "used" owns its note until it frees it
// (a note is never released twice) and a slot is never refilled while its
// note is read. The fields are atomics, so a transport move may shift ticks
// while others read them.

#include <array>
#include <atomic>
#include <cstdint>

namespace tw {

constexpr int kNoteSlots = 256;

struct SoundingNote {
  int32_t EventIndex = -1;  // index in the song's events, -1 for a metronome click
  int32_t Track = 0;        // 3..258, or -1 / -2 for the bar and beat clicks
  int32_t Tick = 0;
  int32_t Gate = 0;
  uint32_t Msg = 0;  // note-on as sent (before the track's offsets), release velocity on top
};

namespace note_slots_detail {

enum : int32_t { kFree = 0, kFilling = 1, kUsed = 2, kTaking = 3 };

// The states of the 256 slots.
class SlotStates {
 public:
  // Claims the first free slot (state filling); -1 when none.
  int Claim();
  // Filling -> used (publishes the fields written in between).
  void Publish(int slot);
  // Used -> taking; false when the slot was not in use.
  bool BeginTake(int slot);
  // Taking -> free.
  void Free(int slot);
  bool IsUsed(int slot) const { return state_[slot].load() == kUsed; }
  // The highest slot that may be in use (0 when none).
  int Top() const { return top_.load(); }
  // Lowers Top past free slots; false when the top slot is in use.
  bool Trim();
  void Reset();

 private:
  std::array<std::atomic<int32_t>, kNoteSlots> state_{};
  std::atomic<int32_t> top_{0};
};

}  // namespace note_slots_detail

class SoundingNotes {
 public:
  // The first free slot gets the note; -1 (nothing stored) when all 256 are
  // in use. NextNoteOffTick moves to tick + gate when that is earlier.
  int Add(const SoundingNote& note);
  // Takes the note out of a used slot and frees it; false when the slot was
  // not in use (another thread took it first).
  bool Take(int slot, SoundingNote& note);
  // A copy of a used slot; false when it is free.
  bool Get(int slot, SoundingNote& note) const;
  int Top() const { return states_.Top(); }
  bool Trim() { return states_.Trim(); }
  // Earliest tick at which a sounding note may end; -1: scan every slot.
  int32_t NextNoteOffTick() const { return nextNoteOff_.load(); }
  void SetNextNoteOffTick(int32_t tick) { nextNoteOff_.store(tick); }
  // Moves every sounding note (and NextNoteOffTick) by delta ticks.
  void ShiftTicks(int32_t delta);
  // Every slot free.
  void Reset();

 private:
  note_slots_detail::SlotStates states_;
  struct Slot {
    std::atomic<int32_t> eventIndex{-1};
    std::atomic<int32_t> track{0};
    std::atomic<int32_t> tick{0};
    std::atomic<int32_t> gate{0};
    std::atomic<uint32_t> msg{0};
  };
  std::array<Slot, kNoteSlots> slots_;
  std::atomic<int32_t> nextNoteOff_{-1};
};

}  // namespace tw
