#pragma once
// A recording on track 3 (armed, current, no thru, no count-in, overdub) and
// what the tests of keys held over a recording's end look at: the track's
// notes, the keys still held, the song position.

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "tests/core/playback_fixture.h"
#include "tests/core/song_test_support.h"

namespace tw::test {

// One note of the take: where it starts, its length, its message.
struct TakeNote {
  int tick;
  int gate;
  uint32_t msg;
  bool operator==(const TakeNote&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TakeNote& n) {
  return os << "{" << n.tick << ", " << n.gate << ", 0x" << std::hex << n.msg << std::dec << "}";
}

class HeldNotesFixture : public PlaybackFixture {
 protected:
  HeldNotesFixture() {
    MakeTrack(3, 0);
    song.SetTrackRecArm(3, true);
    rec.SetCurrentTrack(song, 3);
    rec.SetMidiThru(song, false);
    player.transport.SetCountInBars(0);
    rec.SetRecMode(kRecOverdub);  // what the track held before stays beside the take
  }
  std::vector<TakeNote> Notes(int track) const {
    std::vector<TakeNote> out;
    for (const EventPack& e : song.SongEvents()) {
      if (e.Track == track) out.push_back({e.Tick, e.Gate, e.Message});
    }
    return out;
  }
  int HeldCount() const {
    int n = 0;
    HeldNotePack h;
    for (int s = 0; s < kHeldNoteSlots; ++s) n += rec.GetHeldNote(s, h) ? 1 : 0;
    return n;
  }
  int Pos() const { return song.GetSongPosition(); }
};

}  // namespace tw::test
