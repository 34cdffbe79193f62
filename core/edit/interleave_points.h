#pragma once
// Points in the threaded code where a test can force one interleaving of
// threads that otherwise turns up only once in hundreds of runs under load.
// The program defines no handler: the weak declaration leaves its address
// null, and each point costs one test of it. A test executable that defines
// InterleaveAt runs its handler at every point it passes.

namespace tw {

enum class InterleavePoint {
  // CreateTakeTrack: the take's events set aside, the new take not made yet.
  kTakeSealed,
  // The MIDI input holds the pass in which it edits the song (a SysEx
  // message into the bank, external start, stop or song position), before
  // the edit.
  kInputEditPassHeld,
  // The clock step has planned where the cursor goes and taken the edit gate
  // if it foresaw an edit, before it moves the cursor.
  kClockStepPlanned,
};

void InterleaveAt(InterleavePoint point) __attribute__((weak));

inline void PassInterleavePoint(InterleavePoint point) {
  if (InterleaveAt != nullptr) InterleaveAt(point);
}

}  // namespace tw
