/*
 * Keeps the notes being played in fixed slots without a lock. SlotStates claims a slot by
 * compare-and-swap from free to filling. Add writes the fields and publishes the slot as used.
 * Take moves a slot from used to taking, copies it out and frees it. The top index rises in Claim
 * and falls past free slots in Trim. Add also lowers the earliest note-off tick, which ShiftTicks
 * moves with the notes and Reset sets back to -1.
 */
#include "core/playback/sounding_notes.h"

namespace tw {

namespace note_slots_detail {

int SlotStates::Claim() {
  for (int s = 0; s < kNoteSlots; ++s) {
    int32_t expected = kFree;
    // The plain load skips busy slots cheaply; only the compare-and-swap makes the claim, so two
    // threads never get the same slot.
    if (state_[s].load() == kFree && state_[s].compare_exchange_strong(expected, kFilling)) {
      int32_t top = top_.load();
      // Raises top_ to s unless another thread already set it at or above s; a failed exchange
      // reloads top and tries again.
      while (top < s && !top_.compare_exchange_weak(top, s)) {
      }
      return s;
    }
  }
  return -1;
}

void SlotStates::Publish(int slot) { state_[slot].store(kUsed); }

bool SlotStates::BeginTake(int slot) {
  if (slot < 0 || slot >= kNoteSlots) return false;
  int32_t expected = kUsed;
  return state_[slot].compare_exchange_strong(expected, kTaking);
}

void SlotStates::Free(int slot) {
  state_[slot].store(kFree);
  Trim();
}

bool SlotStates::Trim() {
  int32_t top = top_.load();
  // Stops at slot 0 even when it is free, so the result then tells whether slot 0 is free too.
  while (top > 0 && state_[top].load() == kFree) {
    if (top_.compare_exchange_weak(top, top - 1)) --top;
  }
  // A slot claimed meanwhile above the new top raises it again in Claim.
  return state_[top].load() == kFree;
}

void SlotStates::Reset() {
  for (auto& s : state_) s.store(kFree);
  top_.store(0);
}

}  // namespace note_slots_detail

// ---------------------------------------------------------------- sounding

int SoundingNotes::Add(const SoundingNote& note) {
  const int s = states_.Claim();
  if (s < 0) return -1;
  Slot& slot = slots_[s];
  slot.eventIndex.store(note.EventIndex);
  slot.track.store(note.Track);
  slot.tick.store(note.Tick);
  slot.gate.store(note.Gate);
  slot.msg.store(note.Msg);
  states_.Publish(s);
  const int64_t end64 = static_cast<int64_t>(note.Tick) + note.Gate;
  // Clamps the end so a tick near INT32_MAX plus its gate cannot overflow int32.
  const int32_t end = end64 > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end64);
  int32_t next = nextNoteOff_.load();
  // Only lowers the value; with -1 stored (scan every slot) an end of 0 or more never replaces it.
  while (end < next && !nextNoteOff_.compare_exchange_weak(next, end)) {
  }
  return s;
}

bool SoundingNotes::Take(int slot, SoundingNote& note) {
  if (!states_.BeginTake(slot)) return false;
  const Slot& s = slots_[slot];
  note = {s.eventIndex.load(), s.track.load(), s.tick.load(), s.gate.load(), s.msg.load()};
  states_.Free(slot);
  return true;
}

bool SoundingNotes::Get(int slot, SoundingNote& note) const {
  if (slot < 0 || slot >= kNoteSlots || !states_.IsUsed(slot)) return false;
  const Slot& s = slots_[slot];
  note = {s.eventIndex.load(), s.track.load(), s.tick.load(), s.gate.load(), s.msg.load()};
  return true;
}

void SoundingNotes::ShiftTicks(int32_t delta) {
  for (int i = 0; i < kNoteSlots; ++i) {
    if (states_.IsUsed(i)) slots_[i].tick.fetch_add(delta);
  }
  const int32_t next = nextNoteOff_.load();
  // -1 means scan every slot, so it is left unshifted.
  if (next != -1) nextNoteOff_.store(next + delta);
}

void SoundingNotes::Reset() {
  states_.Reset();
  nextNoteOff_.store(-1);
}

}  // namespace tw
