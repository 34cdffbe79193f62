/*
 * Sets up a sequencer for MIDI-only playback on opened virtual ports, drives it by moving the
 * manual clock before each MIDI clock tick, and turns recorded output into time-stamped hex.
 */
#include "tests/core/playback_fixture.h"

#include <cstdio>

namespace tw::test {

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char buf[4];
  for (uint8_t b : bytes) {
    // Two hex digits plus the terminator fill buf; bytes 90 3C 64 give "90 3C 64".
    std::snprintf(buf, sizeof buf, "%02X", b);
    if (!s.empty()) s += ' ';
    s += buf;
  }
  return s;
}

PlaybackFixture::PlaybackFixture() {
  engine.PlayModeValue.store(0);  // MIDI only: no audio engine behind the transport
  ports.MapPortsToDevices();
  ports.Open();
  player.ResetForStartUp();
  player.clock.SetClockStep(1);
  // Starts every virtual output empty, so the first Take holds only what the test caused.
  for (int d = 0; d < kVirtualMidiOutCount; ++d) ClearVirtualMidiOut(d);
}

PlaybackFixture::~PlaybackFixture() {
  player.clock.StopTimerThread();
  player.clock.StopMidiClock();
  ports.Close();
}

void PlaybackFixture::Run(int n, int step) {
  player.clock.SetClockStep(step);
  for (int i = 0; i < n; ++i) {
    // The time moves first, so the n-th tick reads n*step ms.
    clock.Advance(step);
    player.clock.MidiClockTick();
  }
}

std::vector<Sent> PlaybackFixture::Take(int device) {
  std::vector<Sent> out;
  for (const RecordedMidi& m : TakeVirtualMidiOut(device)) out.push_back({m.timeMs, Hex(m.bytes)});
  return out;
}

std::vector<Sent> PlaybackFixture::Only(const std::vector<Sent>& all, std::initializer_list<int> kinds) {
  std::vector<Sent> out;
  for (const Sent& s : all) {
    const int status = std::stoi(s.hex.substr(0, 2), nullptr, 16);
    for (int k : kinds) {
      // System kinds (0xF0 and up) match exactly; others match the high nibble, so status 0x95
      // counts as 0x90.
      const bool match = k >= 0xF0 ? status == k : (status & 0xF0) == k;
      if (match) {
        out.push_back(s);
        break;
      }
    }
  }
  return out;
}

void PlaybackFixture::MakeTrack(int track, int channel, int port) {
  song.CreateTrack(track);
  song.SetTrackPort(track, port);
  song.SetTrackChannel(track, channel);
}

void PlaybackFixture::Note(int track, int tick, int key, int velocity, int gate, int releaseVelocity) {
  const int channel = song.GetTrackChannelOrZero(track);
  // Bytes from low to high are status with channel, key, velocity and release velocity; channel 5,
  // key 0x3C and velocity 0x64 give 0x00643C95.
  const uint32_t msg = 0x90u | static_cast<uint32_t>(channel) | static_cast<uint32_t>(key) << 8 |
                       static_cast<uint32_t>(velocity) << 16 | static_cast<uint32_t>(releaseVelocity) << 24;
  song.InsertEvent(track, tick, gate, gate, msg, 0, false);
}

}  // namespace tw::test
