#pragma once
// The plug-in libraries as built, in the effect slots of an audio engine's
// mix pass, offline: the engine world of tests/audio/engine (its own program
// folder, the virtual devices pumped by hand) with the window layer's
// application that the libraries' editors and timers live in, the libraries
// registered from the build, takes of 16-bit samples as audio entries, and
// the outputs of a pass read back at 24 bits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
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
