#pragma once
// A sequencer over a song of its own, MIDI output port 0 on the first virtual
// output device, and a manual millisecond clock installed as the time source,
// so that tests drive the MIDI clock in exact 1 ms steps and read what went
// out with its time stamp.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/edit/recorder.h"
#include "core/playback/engine_state.h"
#include "core/ports/midi_out_ports.h"
#include "core/sequencer.h"
#include "core/services.h"
#include "core/song/song_model.h"
#include "platform/mm/mm_time.h"
#include "platform/mm/virtual_midi.h"

namespace tw::test {

// Installs itself as timeGetTime's source; the time starts at 0.
class ManualClock {
 public:
  ManualClock() { SetTimeSource(&ManualClock::Read, this); }
  ~ManualClock() { SetTimeSource(nullptr, nullptr); }
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;
  void Advance(int64_t ms) { now_.fetch_add(ms); }
  int64_t Now() const { return now_.load(); }

 private:
  static int64_t Read(void* self) { return static_cast<ManualClock*>(self)->now_.load(); }
  std::atomic<int64_t> now_{0};
};

// One message as the virtual port recorded it.
struct Sent {
  int64_t ms;
  std::string hex;  // "90 3C 64"
  bool operator==(const Sent&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Sent& s) { return os << s.ms << ": " << s.hex; }

std::string Hex(const std::vector<uint8_t>& bytes);

// The main window's side: the messages posted to it and the beeps.
class ShellCalls : public SequencerShell {
 public:
  void PostMidiMessage(intptr_t wParam, intptr_t lParam) override { posts.emplace_back(wParam, lParam); }
  void Beep() override { ++beeps; }
  std::vector<std::pair<intptr_t, intptr_t>> posts;
  int beeps = 0;
};

// Audio track 0 in use, with one soft synth in its insert slot 0; a test
// binds the synth's entry points.
class OneSynthSeam : public SequencerEngine {
 public:
  OneSynthSeam() {
    plug.IsSSynth = 2;
    plug.Loaded = 1;
  }
  bool AudioTrackInUse(int track) override { return track == 0; }
  const TPlugRec* SynthSlotPlugin(int track, int slot) override {
    return (track == 0 && slot == 0) ? &plug : nullptr;
  }
  TPlugRec plug;
};

class PlaybackFixture : public ::testing::Test {
 protected:
  PlaybackFixture();
  ~PlaybackFixture() override;

  // Runs n clock steps of step ms each, the time moving before each.
  void Run(int n, int step = 1);
  // Everything sent on port `port` (virtual device port) since the last call.
  std::vector<Sent> Take(int device = 0);
  // Only the messages whose first byte is one of these status kinds
  // (0x80, 0x90, 0xB0 ... 0xF0 for SysEx, or an exact system byte like 0xF8).
  static std::vector<Sent> Only(const std::vector<Sent>& all, std::initializer_list<int> kinds);
  // A music track 3.. on port 0 with channel.
  void MakeTrack(int track, int channel, int port = 0);
  void Note(int track, int tick, int key, int velocity, int gate, int releaseVelocity = 0);
  void Event(int track, int tick, uint32_t msg, int gate = 0) {
    song.InsertEvent(track, tick, gate, gate, msg, 0, false);
  }
  // One message of MIDI input on the recorder's current track.
  void Input(uint32_t msg) { RecordShortMessage(rec, song, msg); }

  // The song acts alone while a test runs (a test that wants its calls to
  // reach the sequencer makes the sequencer its owner).
  ManualClock clock;
  Song song;
  EngineShared engine;
  MidiOutPorts ports;
  Sequencer player{song, engine, ports};
  MidiRecorder& rec = player.recorder;
};

}  // namespace tw::test
