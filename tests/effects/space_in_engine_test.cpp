// The room and delay effects as the engine's mix pass runs them, through the
// program's effect runtime: a delay in a track's insert slot echoes at its
// time and level in the rendered output, goes on echoing after the track's
// region has ended (the tail rings out of a track that no longer plays), and
// a delay in a master slot echoes the whole mix. Offline,
// passes of 8192 frames at 48 kHz, the outputs read back at 24 bits.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "audio/mix_records.h"
#include "audio/regions/audio_regions.h"
#include "effects/dsp/effect_types.h"
#include "effects/effect_states.h"
#include "tests/audio/engine/engine_fixture.h"

namespace tw::test {
namespace {

constexpr int kRate = 48000;
constexpr int kFrames = 8192;
constexpr int32_t kDelay = 0x1800;

class SpaceInEngine : public ::testing::Test, public EngineWorld {
 protected:
  SpaceInEngine() {
    shared.ASampleRate.store(kRate);
    project.SetWaveOutSlotBits(0, 24);
    sequencer.SetServices({.engine = &engine, .effects = &states});
  }
  ~SpaceInEngine() override {
    // The states go before the world: the engine lets go of them first.
    if (shared.AEngineState.load() > kEngineOpen) {
      engine.APlayBeginStop();
      engine.APlayEndStop();
    }
    engine.APlayDestroy();
    for (int t = 0; t < 2; ++t)
      for (int s = 0; s < kEffectSlotCount; ++s) states.FreeIE(t, s);
    states.FreeAll();
    sequencer.SetServices({.engine = &engine});
  }

  // A built-in effect on a side with its defaults, then the given parameters.
  static TEffectSlot BuiltIn(EffectSide side, int32_t code, bool master, std::initializer_list<int32_t> params) {
    TEffectSlot s;
    s.On = 1;
    s.EffectType = code;
    EXPECT_TRUE(EffectTypes().ApplyDefaults(side, code, master, s.Params));
    int i = 0;
    for (int32_t p : params) s.Params[i++] = p;
    return s;
  }

  // A 16-bit take of n frames holding clicks of `height` at frame `at` and
  // of `height2` at `at2`; placed from the song's start on mono track t for
  // its whole length.
  void ClickTrack(int t, int n, int at, int16_t height, int at2 = -1, int16_t height2 = 0) {
    std::string b;
    auto put = [&](uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) b += static_cast<char>(v >> (8 * i));
    };
    put(kRate, 4);
    put(0, 4);
    for (int i = 0; i < n; ++i) put(static_cast<uint16_t>(i == at ? height : i == at2 ? height2 : 0), 2);
    const std::string name = "C" + std::to_string(t) + ".WAF";
    ASSERT_TRUE(WriteFile(home.File(name), b));
    ASSERT_TRUE(project.AddAudioEntry(name));
    project.PlaceAudioRegion(t, 0, 0, project.GetAudioEntryCount() - 1,
                             static_cast<int32_t>(static_cast<int64_t>(n) * 10000 / kRate));
  }

  // The left channel of master 0's output over `passes` passes.
  std::vector<int32_t> Render(int passes) {
    project.Regions().SortAudioEvents(kLiveLayer);
    PlayOffline();
    std::vector<int32_t> out;
    for (int p = 0; p < passes; ++p) {
      Pass();
      for (int i = 0; i < kFrames; ++i) out.push_back(OutSample(0, i, 0));
    }
    return out;
  }

  // The frames that are not zero.
  static std::vector<int> NonZero(const std::vector<int32_t>& x) {
    std::vector<int> at;
    for (size_t i = 0; i < x.size(); ++i)
      if (x[i] != 0) at.push_back(static_cast<int>(i));
    return at;
  }

  EffectStates states{shared};
};

// 10 ms at 48 kHz: one echo 480 frames after the click at half its height.
TEST_F(SpaceInEngine, ADelayInATrackSlotEchoesAtItsTimeAndLevel) {
  ClickTrack(0, 4 * kFrames, 100, 16384);
  project.SetATrackEffect(0, 0, BuiltIn(EffectSide::kInsert, kDelay, false, {10, 0, 100, 50}));
  const std::vector<int32_t> out = Render(2);
  ASSERT_TRUE(states.IEActive(0, 0)) << "set up as the engine opened";
  ASSERT_EQ(NonZero(out), (std::vector<int>{100, 580}));
  EXPECT_NEAR(out[580], out[100] / 2.0, 1.0);
}

// The region ends after 2000 frames; the delay's feedback of 50 % goes on
// repeating the click every 100 ms through the passes that follow, each
// repeat at half the one before, on the silent track.
TEST_F(SpaceInEngine, ATrackThatStopsPlayingRingsOutItsDelay) {
  ClickTrack(0, 2000, 100, 16384);
  project.SetATrackEffect(0, 0, BuiltIn(EffectSide::kInsert, kDelay, false, {100, 50, 100, 100}));
  const std::vector<int32_t> out = Render(4);
  std::vector<int> want;
  for (int k = 0; 100 + 4800 * k < 4 * kFrames; ++k) want.push_back(100 + 4800 * k);
  ASSERT_EQ(NonZero(out), want);
  for (int k = 1; k < static_cast<int>(want.size()); ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(out[static_cast<size_t>(want[static_cast<size_t>(k)])],
                out[100] * std::pow(0.5, k - 1), 1.0);
  }
}

// A delay on master 0 echoes the mix, each click with its sign.
TEST_F(SpaceInEngine, ADelayInAMasterSlotEchoesTheMix) {
  ClickTrack(0, 2 * kFrames, 100, 16384, 3000, -8192);
  project.SetBusEffect(-kMasterCount, 0, BuiltIn(EffectSide::kSystem, kDelay, true, {20, 0, 100, 100}));
  const std::vector<int32_t> out = Render(2);
  ASSERT_TRUE(states.SEActive(-kMasterCount, 0));
  ASSERT_EQ(NonZero(out), (std::vector<int>{100, 100 + 960, 3000, 3000 + 960}));
  EXPECT_LT(out[3000], 0);
  EXPECT_NEAR(out[1060], out[100], 1.0);
  EXPECT_NEAR(out[3960], out[3000], 1.0);
}

}  // namespace
}  // namespace tw::test
