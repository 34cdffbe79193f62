#pragma once
// Helpers for tests of the song model: the invariant check after every
// mutating step, and a recording owner for the song (the services the model
// asks of the sequencer that holds it).

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/song/song_invariants.h"
#include "core/song/song_model.h"
#include "core/song/song_owner.h"

// Runs one mutating step and checks the song's invariants right after it.
#define EDIT(song, ...)                                                        \
  do {                                                                         \
    __VA_ARGS__;                                                               \
    ASSERT_EQ(::tw::CheckSongInvariants(song), "") << "after: " #__VA_ARGS__; \
  } while (0)

namespace tw::test {

// Messages the song tests store: a note-on (channel 0, key 60, velocity 100)
// and a control change (channel 0, volume 0).
constexpr uint32_t kNoteOn = 0x00643C90;
constexpr uint32_t kControl = 0x000007B0;

// An owner that records every call ("ReleaseTrackNotes 5", "SaveUndo 8192"
// ...); a song made with it (Song song{&hooks}) asks it.
class RecordingHooks : public SongOwner {
 public:
  std::vector<std::string> calls;
  int lastUndoCode = 0;     // what LastUndoCode answers
  bool recOne = false;      // what RecOne answers
  bool audioModified = false;

  void ReleaseTrackNotes(Song&, int track) override { calls.push_back("ReleaseTrackNotes " + std::to_string(track)); }
  void ResetTrackChannels(Song&, int track) override {
    calls.push_back("ResetTrackChannels " + std::to_string(track));
  }
  void ReleaseSilencedNotes(Song&) override { calls.push_back("ReleaseSilencedNotes"); }
  void SaveUndo(Song&, int code) override {
    calls.push_back("SaveUndo " + std::to_string(code));
    lastUndoCode = code;
  }
  int LastUndoCode(const Song&) override { return lastUndoCode; }
  bool RecOne() override { return recOne; }
  bool IsAudioModified() override { return audioModified; }
  void SetAudioSelection(int64_t from, int64_t to) override {
    calls.push_back("SetAudioSelection " + std::to_string(from) + " " + std::to_string(to));
  }
};

// What the conductor maps and the values in force show of a song: the
// entries of both maps, times and measure starts through them, and the tempo,
// meter, key and cursor counters in force.
inline std::string ConductorImage(const Song& s) {
  std::ostringstream o;
  o << "tempo map";
  const TempoMap& tempo = s.GetTempoMap();
  for (int i = 0; i < tempo.Count(); ++i) o << " " << tempo.Tick(i) << ":" << tempo.Value(i);
  o << "\nmeter map";
  const MeterMap& meter = s.GetMeterMap();
  for (int i = 0; i < meter.Count(); ++i) o << " " << meter.Tick(i) << ":" << std::hex << meter.Value(i) << std::dec;
  o << "\ntimes";
  for (int tick : {0, 1000, 1920, 3840, 7680, 8000, 9600, 12000, 14000, 20000}) o << " " << s.TickToTime(tick);
  o << "\nmeasures";
  for (int measure = 1; measure <= 9; ++measure) o << " " << s.MBTToTick(measure, 1, 0);
  o << "\nin force: tempo " << s.GetTempo() << ", meter " << s.GetMeterNumerator() << "/" << s.GetMeterDenominator()
    << ", key " << std::hex << s.GetKey() << std::dec << ", at measure " << s.GetCurrentMeasure() << " beat "
    << s.GetCurrentBeat() << " tick " << s.GetCurrentBeatTick() << ", time " << s.GetSongTime();
  return o.str();
}

// The same of a song made from scratch out of the song's events and
// conductor switches, its maps built and its cursor chased where the song's
// stands (with the same player's cursor).
inline std::string ConductorImageFromScratch(const Song& song) {
  Song fresh;
  fresh.SetTrackMute(kTempoTrack, song.GetTrackMute(kTempoTrack));
  fresh.SetTrackMute(kMeterTrack, song.GetTrackMute(kMeterTrack));
  if (song.GetTrackMute(kTempoTrack)) fresh.SetTempo(song.GetTempo());
  if (song.GetTrackMute(kMeterTrack)) fresh.SetMeter(song.GetMeterNumerator(), song.GetMeterDenominator());
  fresh.InsertEvents(song.SongEvents(), false);
  fresh.BuildConductorMaps();
  fresh.SetPlayEventIndex(song.GetPlayEventIndex());
  fresh.ChasePosition(song.GetSongPosition());
  return ConductorImage(fresh);
}

}  // namespace tw::test
