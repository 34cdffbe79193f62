// The engine playing through an RtAudio device on a real JACK server (dummy
// backend), fed by the mix service thread as the program feeds it: every
// buffer the device took from its ring reaches the server whole and in order,
// equal to the offline render, and what the device played as silence for
// want of a buffer is counted (no bound on it: the thread runs on a loaded
// machine).

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/mm/rtaudio_wave.h"
#include "platform/mm/wave_devices.h"
#include "tests/audio/engine/engine_fixture.h"
#include "tests/support/device_lookup.h"
#include "tests/support/jack_audio_client.h"
#include "tests/support/jack_client.h"
#include "tests/support/jack_server.h"

namespace tw::test {
namespace {

constexpr int kRate = 48000;
constexpr int kFrames = 1024;  // the engine's buffer: PlayBufSize 2048

// A song that never falls silent on the left (one long note of the Dc synth)
// with a melody on the right (the sine synth).
void MakeRtSong(EngineWorld& w) {
  w.shared.ASampleRate.store(kRate);
  w.Register("Dc", "TstDc|Test Dc", 1);
  w.Register("Synth", "TstSynth|Test Synth", 2);
  w.PluginTrack(0, "Test Dc");
  w.SetPluginValue(0, 0, 0.25f);
  w.project.SetATrackPan(0, -256, 0);
  w.SynthTrack(3, 0);
  w.Note(3, 0, 60, 100, 960 * 40);
  w.PluginTrack(1, "Test Synth");
  w.SynthTrack(4, 1);
  const int keys[] = {57, 60, 64, 69, 72, 76, 81, 79};
  for (int i = 0; i < 60; ++i) w.Note(4, i * 320, keys[i % 8], 50 + (i * 11) % 70, 300);
}

// The offline render, left and right interleaved, as 16-bit integers.
std::vector<int32_t> RenderRtOffline(int frames) {
  auto world = std::make_unique<EngineWorld>();
  EngineWorld& w = *world;
  MakeRtSong(w);
  w.PlayOffline();
  std::vector<int32_t> out;
  while (static_cast<int>(out.size()) < 2 * frames) {
    w.Pass();
    for (int i = 0; i < 8192; ++i) {
      out.push_back(w.OutSample(0, i, 0));
      out.push_back(w.OutSample(0, i, 1));
    }
  }
  out.resize(static_cast<size_t>(2) * frames);
  return out;
}

TEST(RtAudioPlaybackJack, EveryBufferTheDeviceTookEqualsTheRender) {
  constexpr int kSongFrames = 6 * kRate;
  const std::vector<int32_t> reference = RenderRtOffline(kSongFrames);
  JackServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  AddSystemWaveDevices();
  const int device = WaveOutNamed("JACK: system");
  ASSERT_GE(device, 0);
  JackAudioClient capture("twcapture", 2, 0, 20 * kRate);
  ASSERT_TRUE(capture.Activate());

  auto world = std::make_unique<EngineWorld>();
  EngineWorld& w = *world;
  MakeRtSong(w);
  w.project.SetWaveOutSlot(0, device);
  w.project.SetWaveOutSlotBits(0, 16);
  w.engine.SetPlayBufSize(2 * kFrames);
  w.engine.SetPlayBufCount(4);
  std::atomic<bool> stop{false};
  std::thread files([&] {
    while (!stop.load()) {
      w.engine.ServiceAudioFiles();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  w.engine.APlayInitialize();
  const bool open = w.engine.IsWaveOutDeviceOpen(0);
  std::thread mix([&] {
    while (!stop.load()) {
      w.engine.ServiceAudioMix();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const std::string left = FirstJackAudioPort("^Tonwerk.*:outport 0$");
  const std::string right = FirstJackAudioPort("^Tonwerk.*:outport 1$");
  const bool connected = open && capture.Connect(left, capture.InPort(0)) && capture.Connect(right, capture.InPort(1));
  const uint64_t cycles = capture.Cycles();
  JackTestClient::WaitFor([&] { return capture.Cycles() > cycles + 4; });
  capture.StartCapture();
  w.engine.APlayStandby1();
  const bool heard = connected && JackTestClient::WaitFor(
                                      [&] { return capture.CapturedFrames() >= static_cast<size_t>(kSongFrames + 2 * kRate); },
                                      120000);
  w.engine.APlayBeginStop();
  w.engine.APlayEndStop();
  stop.store(true);
  mix.join();
  files.join();
  WaveOutStats stats;
  GetRtAudioWaveOutStats(device, stats);
  w.engine.APlayDestroy();
  ASSERT_TRUE(open);
  ASSERT_TRUE(connected) << left << " " << right;
  ASSERT_TRUE(heard);

  // Walk the capture from the song's first sample: each stretch is either
  // the next engine buffer, whole and equal to the render, or silence the
  // device played for want of one (the left side never falls silent).
  const std::vector<float> l = capture.Captured(0);
  const std::vector<float> r = capture.Captured(1);
  auto near = [](float x, int32_t want) { return std::fabs(x * 32768.0 - want) <= 1.0; };
  size_t p = 0;
  while (p < l.size() && !near(l[p], reference[0])) ++p;
  ASSERT_LT(p, l.size()) << "the song was heard";
  int64_t silent = 0;
  int buffers = 0;
  for (size_t song = 0; song + kFrames <= static_cast<size_t>(kSongFrames) && p + kFrames <= l.size();) {
    if (l[p] == 0.0f && r[p] == 0.0f) {
      ++silent;
      ++p;
      continue;
    }
    for (size_t i = 0; i < kFrames; ++i) {
      ASSERT_TRUE(near(l[p + i], reference[2 * (song + i)]) && near(r[p + i], reference[2 * (song + i) + 1]))
          << "buffer " << buffers << " frame " << i;
    }
    p += kFrames;
    song += kFrames;
    ++buffers;
  }
  EXPECT_GE(buffers, kSongFrames / kFrames - 1);
  EXPECT_LE(silent, stats.silentFrames) << "every silence inside the song was counted by the device";
  if (stats.silentFrames == 0) {
    EXPECT_EQ(silent, 0);
  }
  RecordProperty("SilentFramesInSong", static_cast<int>(silent));
  RecordProperty("SilentPeriodsCounted", static_cast<int>(stats.silentPeriods));
}

}  // namespace
}  // namespace tw::test
