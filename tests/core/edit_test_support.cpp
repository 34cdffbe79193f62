/*
 * Implements the EditTest fixture's SongOwner overrides and the free helpers declared with it. The
 * MIDI, transport and clock overrides do nothing but append one text line to calls. SaveUndo and
 * LastUndoCode forward to the real undo functions, RecOne reads the live recorder, and Random
 * answers from randomScript. Rows, Ticks and SongImage turn a song into plain values that a test
 * can compare before and after an edit.
 */
#include "tests/core/edit_test_support.h"

#include <sstream>

#include "core/sequencer.h"
#include "core/song/undo.h"

namespace tw::test {

namespace {
// Lowercase hex with a "0x" prefix and no zero padding, so 255 prints as 0xff.
std::string Hex(uint32_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}
}  // namespace

void EditTest::SetUp() {}

// The owner is compared by address, so a live song owned by anything other than this fixture is
// left alone.
void EditTest::TearDown() {
  // A test that made the live song this fixture's gives it back.
  if (&LiveSong().Owner() == this) LiveSong().SetOwner(&LiveSequencer());
}

void EditTest::ReleaseTrackNotes(Song&, int track) { calls.push_back("ReleaseTrackNotes " + std::to_string(track)); }

void EditTest::ReleaseAllNotes(Song&) { calls.push_back("ReleaseAllNotes"); }

void EditTest::SendTrackMessage(Song&, int track, uint32_t msg) {
  calls.push_back("SendTrackMessage " + std::to_string(track) + " " + Hex(msg));
}

void EditTest::EndRecording(Song&, MidiRecorder&, bool punchOut) {
  calls.push_back(punchOut ? "EndRecording punch-out" : "EndRecording");
}

void EditTest::ClearPendingClockTime() { calls.push_back("ClearPendingClockTime"); }

// The tw:: qualifier is needed to reach the free undo function; an unqualified call would find
// this member again and recurse.
void EditTest::SaveUndo(Song& song, int code) { tw::SaveUndo(song, code); }

int EditTest::LastUndoCode(const Song& song) { return LastUndoCodeToJoin(song); }

bool EditTest::RecOne() { return LiveRecorder().GetRecOne(); }

// Every requested range is logged, even when the script is empty and 0 comes back. The double
// modulo keeps negative script values in range: with r = -1 and n = 4, -1 % 4 is -1, plus 4 is 3,
// and 3 % 4 is 3.
int EditTest::Random(int n) {
  randomRanges.push_back(n);
  if (randomScript.empty()) return 0;
  const int r = randomScript.front();
  randomScript.pop_front();
  return ((r % n) + n) % n;
}

// Both ends are inclusive, so first > last creates no track.
void AddTracks(Song& song, int first, int last) {
  for (int t = first; t <= last; ++t) song.CreateTrack(t);
}

std::vector<EventRow> Rows(const Song& song) {
  std::vector<EventRow> rows;
  for (const EventPack& e : song.SongEvents()) rows.emplace_back(e.Track, e.Tick, e.Gate, e.Message, e.Selected);
  return rows;
}

// Any negative track means every track. Ticks come in event list order, not sorted.
std::vector<int> Ticks(const Song& song, int track) {
  std::vector<int> ticks;
  for (const EventPack& e : song.SongEvents()) {
    if (track < 0 || e.Track == track) ticks.push_back(e.Tick);
  }
  return ticks;
}

// Only the live slot is shown, and unused track slots are skipped. int{} makes the one-byte flags
// print as digits, written with no separators. Each event line holds every field, Gate2 included,
// so any change to an event shows up as a text difference.
std::string SongImage(const Song& song) {
  std::ostringstream s;
  const SongSlot& live = *song.Slot(kLiveSlot);
  for (int t = 0; t < kTrackSlots; ++t) {
    if (!live.TrackUsed[t]) continue;
    const TrackPack& h = live.TrackHeaders[t];
    s << "T" << t << " " << int{h.RecArm} << int{h.Mute} << int{h.Solo} << " '" << h.Name.Str() << "' " << h.Port
      << " " << h.Channel << " " << h.Transpose << " " << h.VelocityOffset << " " << h.EventCount << "\n";
  }
  for (const EventPack& e : live.Events) {
    s << e.Track << " " << e.Tick << " " << e.Gate << " " << e.Gate2 << " " << Hex(e.Message) << " "
      << int{e.Selected} << "\n";
  }
  return s.str();
}

}  // namespace tw::test
