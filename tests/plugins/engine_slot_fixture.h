#pragma once
// The plug-in libraries as built, in the effect slots of an audio engine's
// mix pass, offline: the engine world of tests/audio/engine (its own program
// folder, the virtual devices pumped by hand) with the window layer's
// application that the libraries' editors and timers live in, the libraries
// registered from the build, takes of 16-bit samples as audio entries, the
// outputs of a pass read back at 24 bits, and a library run on its own over
// the same input for comparison.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "tests/audio/engine/engine_fixture.h"

namespace tw::test {

class EngineSlotTest : public ::testing::Test, public EngineWorld {
 protected:
  static constexpr int kRate = 48000;
  static constexpr int kFrames = 8192;  // one offline pass

  EngineSlotTest() {
    vcl::testkit::EnsureApplication();
    shared.ASampleRate.store(kRate);
    for (int k = 0; k < 3; ++k) project.SetWaveOutSlotBits(k, 24);
  }

  // A library of the program's build folder ("plugin/Effects/Amberhall.tfx"),
  // registered under its names ("Amberhal|Amberhall").
  void RegisterBuilt(const std::string& relative, const std::string& fullName, int synth = 0) {
    host.AddPluginEntry(BinDir() + relative, fullName, synth);
  }

  // A take of 16-bit samples at the project rate, added as an audio entry;
  // its index.
  int AddTake(const std::string& name, const std::vector<int16_t>& samples) {
    std::string b;
    auto put = [&](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) b += static_cast<char>(v >> (8 * i));
    };
    put(kRate, 4);
    put(0, 4);  // 16 bits
    for (int16_t s : samples) put(static_cast<uint16_t>(s), 2);
    EXPECT_TRUE(WriteFile(home.File(name), b));
    EXPECT_TRUE(project.AddAudioEntry(name));
    return project.GetAudioEntryCount() - 1;
  }
  // The float the engine reads for a take's sample.
  static float TakeFloat(int16_t s) { return static_cast<float>(s) * (1.0f / 32768.0f); }

  // What an output of 24 bits holds for a float, as the engine converts it.
  static int32_t Quantize24(float x) {
    const double q = std::nearbyint(static_cast<double>(x) * 8388608.0 - 0.5);
    return static_cast<int32_t>(std::clamp(q, -8388608.0, 8388607.0));
  }

  // The library on its own, as a host without the engine runs it: a private
  // copy, the block, Clear, a zero-frame call at the rate with the channels
  // of in, then blocks of a pass's length over in (channel by channel, as
  // many frames as passes x kFrames): PostWave, else PostWaveData on the
  // channels interleaved. The result.
  std::vector<std::vector<float>> RunAlone(const std::string& relative, const std::vector<uint8_t>& block,
                                           std::vector<std::vector<float>> in, int passes) {
    TPlugRec rec;
    EXPECT_TRUE(host.LoadPlugin(rec, BinDir() + relative, true));
    EXPECT_TRUE(rec.Loaded);
    SetPluginData(rec, block.data(), static_cast<int32_t>(block.size()));
    CallPlug(rec.Clear);
    const int n = static_cast<int>(in.size());
    std::vector<float*> chans(in.size());
    std::vector<float> mixed(static_cast<size_t>(n) * kFrames);
    for (int p = -1; p < passes; ++p) {
      const int frames = p < 0 ? 0 : kFrames;
      const size_t at = static_cast<size_t>(std::max(p, 0)) * kFrames;
      for (int c = 0; c < n; ++c) chans[static_cast<size_t>(c)] = in[static_cast<size_t>(c)].data() + at;
      if (rec.PostWave) {
        rec.PostWave(chans.data(), kRate, n, frames);
        continue;
      }
      for (int i = 0; i < frames; ++i)
        for (int c = 0; c < n; ++c) mixed[static_cast<size_t>(i * n + c)] = chans[static_cast<size_t>(c)][i];
      rec.PostWaveData(mixed.data(), kRate, n, frames);
      for (int i = 0; i < frames; ++i)
        for (int c = 0; c < n; ++c) chans[static_cast<size_t>(c)][i] = mixed[static_cast<size_t>(i * n + c)];
    }
    host.UnloadPlugin(rec, true);
    return in;
  }
  // A pass on a thread of its own, as the mix service runs it while the
  // program plays: the libraries see it as their audio side, where they
  // build nothing (this thread is their user-interface thread).
  void PassOnMixThread() {
    std::thread mix([this] { Pass(); });
    mix.join();
  }
  // Passes on (on the mix thread); each makes `calls` plug-in calls, and the
  // channel pairs of the outputs named ({output, first channel of want})
  // equal want's samples.
  void ExpectPasses(int passes, const std::vector<std::vector<float>>& want,
                    const std::vector<std::pair<int, int>>& outputs, int calls = 1) {
    for (int p = 0; p < passes; ++p) {
      const int64_t before = engine.Plugins().Calls();
      PassOnMixThread();
      EXPECT_EQ(engine.Plugins().Calls() - before, calls) << "pass " << p;
      for (auto [k, first] : outputs) {
        for (int c = 0; c < 2; ++c) {
          const std::vector<float>& w = want[static_cast<size_t>(first + c)];
          for (int i = 0; i < kFrames; ++i) {
            ASSERT_EQ(OutSample(k, i, c), Quantize24(w[static_cast<size_t>(p * kFrames + i)]))
                << "pass " << p << ", output " << k << ", channel " << first + c << ", frame " << i;
          }
        }
      }
    }
  }
  // The floats the engine reads from a take's samples.
  static std::vector<float> Floats(const std::vector<int16_t>& take) {
    std::vector<float> out;
    out.reserve(take.size());
    for (int16_t s : take) out.push_back(TakeFloat(s));
    return out;
  }
  // A linked stereo track (t, t + 1) playing takes l and r from the start,
  // panned apart, with a registered plug-in in insert slot 0 given block.
  void StereoTrackWithPlugin(int t, int l, int r, int32_t length, const std::string& longName,
                             const std::vector<uint8_t>& block) {
    project.PlaceAudioRegion(t, 0, 0, l, length);
    project.PlaceAudioRegion(t + 1, 0, 0, r, length);
    project.SetATrackLinked(t + 1, true);
    project.SetATrackPan(t, -256, 0);
    project.SetATrackPan(t + 1, 256, 0);
    InsertPlugin(t, 0, longName, block);
  }
  // A registered plug-in in a track's insert slot, given block.
  void InsertPlugin(int t, int slot, const std::string& longName, const std::vector<uint8_t>& block) {
    project.SetATrackEffect(t, slot, PluginSlot(longName));
    TEffectSlot s;
    ASSERT_TRUE(project.GetATrackEffect(t, slot, s));
    ASSERT_EQ(s.Plug.Loaded, 1);
    SetPluginData(s.Plug, block.data(), static_cast<int32_t>(block.size()));
  }

  // Seeded noise of peak `peak` (full scale 32767) for n samples, then
  // silence up to total.
  static std::vector<int16_t> NoiseBurst(int n, int total, uint32_t seed, int peak = 8000) {
    std::vector<int16_t> out(static_cast<size_t>(total), 0);
    for (int i = 0; i < n && i < total; ++i) {
      seed = seed * 1664525u + 1013904223u;
      out[static_cast<size_t>(i)] = static_cast<int16_t>(static_cast<int32_t>(seed >> 16) % (2 * peak + 1) - peak);
    }
    return out;
  }
};

}  // namespace tw::test
