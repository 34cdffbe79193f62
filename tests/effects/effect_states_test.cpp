// The effect runtime as the engine calls it: insertion slots of tracks and
// bus slots by their pairs (the test types), plug-in slots left to the
// engine, the upgrades of the project reader.

#include <gtest/gtest.h>

#include <vector>

#include "effects/effect_states.h"
#include "tests/effects/effect_setting.h"
#include "tests/effects/effect_test_types.h"

namespace tw {
namespace {

// Frames in each test channel; the fixture stores twice this as the engine buffer size, and the
// blocks below end at kStateFrames - 1.
constexpr int32_t kStateFrames = 32;

class EffectStatesTest : public ::testing::Test {
 protected:
  // The engine values are stored before any slot is set up. UseTypes makes the test codes dispatch
  // to the test arms, and two output channels give a single pair.
  EffectStatesTest() {
    engine.ASampleRate.store(48000);
    engine.EngineBufSamples.store(2 * kStateFrames);
    engine.OutChannelCount.store(2);
    states.UseTypes(&test::TestTypes());
  }

  // Builds a slot record from a code, its leading parameters and the on flag, which defaults to
  // on.
  static TEffectSlot BuiltIn(int32_t code, std::initializer_list<int32_t> params, uint8_t on = 1) {
    return test::Setting<TEffectSlot>(code, params, on);
  }
  // count channels, channel c holding 10 c + i / 100.
  static std::vector<std::vector<float>> Channels(int count) {
    std::vector<std::vector<float>> c(static_cast<size_t>(count), std::vector<float>(kStateFrames));
    for (int k = 0; k < count; ++k)
      for (int i = 0; i < kStateFrames; ++i) c[k][i] = 10.0f * k + i / 100.0f;
    return c;
  }
  // The pointers point into c's vectors, so they stay valid only while c is neither resized nor
  // destroyed.
  static std::vector<float*> Pointers(std::vector<std::vector<float>>& c) {
    std::vector<float*> p;
    for (auto& ch : c) p.push_back(ch.data());
    return p;
  }

  // Declared before states, so it is constructed before states is built from it.
  EngineShared engine;
  EffectStates states{engine};
};

TEST_F(EffectStatesTest, TrackSlotsRunTheirBuiltInEffect) {
  states.SetupIE(255, 4, BuiltIn(test::kTestGain, {50, 4}));
  EXPECT_TRUE(states.IEActive(255, 4));
  EXPECT_FALSE(states.IEActive(255, 3));
  auto c = Channels(1);
  bool running = true, produced = true;
  // Gain 50 halves frames 3 to 31 of channel 0. Frame 2 lies before the block and keeps 0.02,
  // while frame 10 goes from 0.10 to 0.05.
  states.ProcessIEBlock(255, 4, c[0].data(), 3, kStateFrames - 1, running, produced, false);
  EXPECT_EQ(c[0][2], 0.02f);
  EXPECT_EQ(c[0][10], 0.05f);
  // Switched off: released, inactive, the buffer left alone.
  states.SetupIE(255, 4, BuiltIn(test::kTestGain, {50, 4}, 0));
  EXPECT_FALSE(states.IEActive(255, 4));
  EXPECT_EQ(states.Track(255, 4)->Buffer, nullptr);
  // Had the switched-off slot still run, frame 10 would have been halved again to 0.025.
  states.ProcessIEBlock(255, 4, c[0].data(), 0, kStateFrames - 1, running, produced, false);
  EXPECT_EQ(c[0][10], 0.05f);
  states.FreeIE(255, 4);  // twice: harmless
}

TEST_F(EffectStatesTest, SlotsOutOfRangeAreIgnored) {
  auto c = Channels(8);
  auto p = Pointers(c);
  const auto before = c;
  bool running = true, produced = true;
  // Each set-up or process call below names a track, slot, bus, pair or channel count outside the
  // accepted range: track 256 or -1, slot 5, bus 8 or -9, pair 4, or 9 channels. None may set up a
  // state or touch c.
  states.SetupIE(256, 0, BuiltIn(test::kTestGain, {}));
  states.SetupIE(-1, 0, BuiltIn(test::kTestGain, {}));
  states.SetupIE(0, 5, BuiltIn(test::kTestGain, {}));
  states.SetupSE(8, 0, BuiltIn(test::kTestGain, {}), 0);
  states.SetupSE(-9, 0, BuiltIn(test::kTestGain, {}), 0);
  states.SetupSE(0, 0, BuiltIn(test::kTestGain, {}), 4);
  states.ProcessIEBlock(-1, 0, p[0], 0, 1, running, produced, false);
  states.ProcessSESlot(8, 0, p.data(), 2, 0, 1);
  states.ProcessSESlot(0, 0, p.data(), 9, 0, 1);
  EXPECT_FALSE(states.IEActive(256, 0));
  EXPECT_FALSE(states.SEActive(8, 0));
  EXPECT_FALSE(states.SEActive(0, 0));
  EXPECT_EQ(states.Track(256, 0), nullptr);
  // Pair index 4 yields no state at all, not an inactive one.
  EXPECT_EQ(states.Bus(0, 0, 4), nullptr);
  EXPECT_EQ(c, before);
}

TEST_F(EffectStatesTest, ABusSlotRunsEveryPairAndAZeroedPartner) {
  for (int channels : {2, 6, 7, 8}) {
    SCOPED_TRACE(channels);
    engine.OutChannelCount.store(channels);
    // Channels pair as (0,1), (2,3) and so on, so 7 channels give 4 pairs and the last has no real
    // partner.
    const int pairs = (channels + 1) / 2;
    // Gain 2: a := 2a + b, b := 2b + 1.
    for (int p = 0; p < pairs; ++p) states.SetupSE(-3, 1, BuiltIn(test::kTestGain, {200, 16}), p);
    EXPECT_TRUE(states.SEActive(-3, 1));
    // Pairs past the channel count stay inactive; with 2 channels only pair 0 is set up.
    for (int p = 0; p < EffectStates::kPairs; ++p) EXPECT_EQ(states.Bus(-3, 1, p)->Active, p < pairs ? 1 : 0);
    for (int round = 0; round < 2; ++round) {  // the partner is zeroed again every time
      auto c = Channels(channels);
      const auto before = c;
      auto ptr = Pointers(c);
      // Only frames 2 to 9 are processed, and every other frame must keep its value.
      states.ProcessSESlot(-3, 1, ptr.data(), channels, 2, 9);
      for (int ch = 0; ch < channels; ++ch) {
        for (int i = 0; i < kStateFrames; ++i) {
          float want = before[ch][i];
          if (i >= 2 && i <= 9) {
            const bool a = ch % 2 == 0;
            // With 7 channels, channel 6 has no partner and reads zeros, so its frames double.
            // Channel 0 at frame 2 becomes 2 x 0.02 + 10.02 = 10.06.
            const float partner = a && ch + 1 < channels ? before[ch + 1][i] : 0.0f;
            // The partner's own update b := 2b + 1 leaves ones in a zeroed partner. A partner not
            // cleared before the second round would therefore add 1 to channel 6.
            want = a ? 2 * before[ch][i] + partner : 2 * before[ch][i] + 1;
          }
          EXPECT_EQ(c[ch][i], want) << ch << " " << i;
        }
      }
    }
    for (int p = 0; p < pairs; ++p) {
      EXPECT_EQ(states.Bus(-3, 1, p)->CoefI(4), p);  // each state set up for its pair
      EXPECT_EQ(states.Bus(-3, 1, p)->Processed, 1);
    }
    // All kPairs pairs are freed, including those never set up, before the next channel count is
    // tried.
    for (int p = 0; p < EffectStates::kPairs; ++p) states.FreeSE(-3, 1, p);
    EXPECT_FALSE(states.SEActive(-3, 1));
  }
}

TEST_F(EffectStatesTest, AnOddChannelLongerThanThePartnerRunsInPieces) {
  engine.OutChannelCount.store(7);
  // The channels run 100 frames past the partner's length, so the zeroed partner is needed for
  // more than one piece.
  constexpr int32_t kLong = EffectStates::kPartnerFrames + 100;
  // Gain 100 is a factor of 1, so a channel with a zeroed partner keeps 0.5 and channel 0 gets 0.5
  // + 0.5.
  for (int p = 0; p < 4; ++p) states.SetupSE(0, 0, BuiltIn(test::kTestGain, {100, 8}), p);
  std::vector<std::vector<float>> c(7, std::vector<float>(kLong, 0.5f));
  auto ptr = Pointers(c);
  states.ProcessSESlot(0, 0, ptr.data(), 7, 0, kLong - 1);
  EXPECT_EQ(c[6][0], 0.5f);  // a x 1 + a zero partner
  // This frame lies past the first kPartnerFrames. Had the partner kept the ones written by b := b
  // + 1 in the first piece, it would read 1.5.
  EXPECT_EQ(c[6][kLong - 1], 0.5f);
  EXPECT_EQ(c[0][kLong - 1], 1.0f);  // a + b
}

// The engine calls plug-ins itself: a record of one leaves the state
// inactive and nothing of the plug-in is called.
int gPluginCalls = 0;
// Each callback bumps gPluginCalls, so any call into the plug-in record shows as a nonzero count.
void TW_STDCALL CountCall() { ++gPluginCalls; }
int32_t TW_STDCALL CountWave(float**, int32_t, int32_t, int32_t) { return ++gPluginCalls; }
int32_t TW_STDCALL CountWaveData(float*, int32_t, int32_t, int32_t) { return ++gPluginCalls; }

TEST_F(EffectStatesTest, PluginSlotsAreTheEnginesAndNeverCalledHere) {
  TEffectSlot plug = BuiltIn(EFX_PLUGIN, {});
  // The record is marked loaded and has every callback set, so only its plug-in code can keep the
  // runtime from calling them.
  plug.Plug.Loaded = 1;
  plug.Plug.Clear = CountCall;
  plug.Plug.Stop = CountCall;
  plug.Plug.PostWave = CountWave;
  plug.Plug.PostWaveData = CountWaveData;
  states.SetupIE(0, 0, BuiltIn(test::kTestGain, {100, 4}));
  states.SetupIE(0, 0, plug);  // replaces a built-in: the old one is released
  for (int p = 0; p < 4; ++p) states.SetupSE(1, 2, plug, p);
  EXPECT_FALSE(states.IEActive(0, 0));
  // Replacing the gain slot released its line.
  EXPECT_EQ(states.Track(0, 0)->Buffer, nullptr);
  EXPECT_FALSE(states.SEActive(1, 2));
  auto c = Channels(2);
  auto ptr = Pointers(c);
  const auto before = c;
  // running starts false, and the block call must leave it false because no built-in runs for a
  // plug-in slot.
  bool running = false, produced = false;
  states.ProcessIEBlock(0, 0, ptr[0], 0, kStateFrames - 1, running, produced, true);
  states.ProcessSESlot(1, 2, ptr.data(), 2, 0, kStateFrames - 1);
  // FreeAll must not reach Clear or Stop either.
  states.FreeAll();
  EXPECT_EQ(gPluginCalls, 0);
  EXPECT_EQ(c, before);
  EXPECT_FALSE(running);
}

TEST_F(EffectStatesTest, UpgradesLeavePluginAndEmptySlotsAlone) {
  TEffectSlot plug = BuiltIn(EFX_PLUGIN, {30, 700});
  TEffectSlot empty = BuiltIn(EFX_NONE, {30, 700});
  TEffectSlot filter = BuiltIn(0x3800, {30, 700});
  // The same upgrade runs on a plug-in record, an empty one and a built-in 0x3800 record at 44100
  // Hz; only the last may change.
  for (TEffectSlot* s : {&plug, &empty, &filter}) states.UpgradeIEParams(*s, 44100);
  EXPECT_EQ(plug.Params[0], 30);
  EXPECT_EQ(empty.Params[1], 700);
  EXPECT_NE(filter.Params[0], 30);
  EXPECT_GE(filter.Params[0], 1);
  EXPECT_LE(filter.Params[0], 221);
  // 0x0380 has no system side in the catalogue matrix, so only the insertion upgrade touches
  // parameter 4.
  TEffectSlot deEsser = BuiltIn(0x0380, {0, 0, 0, 0, 500});
  states.UpgradeSEParams(deEsser, 44100);
  EXPECT_EQ(deEsser.Params[4], 500);  // no system effect
  states.UpgradeIEParams(deEsser, 44100);
  EXPECT_NE(deEsser.Params[4], 500);
}

// Built without a library path and without UseTypes, so no outside library is loaded and the
// context carries no types.
TEST(EffectStatesRuntime, NoOutsideLibraryIsBoundAndTheContextFollowsTheEngine) {
  EngineShared engine;
  EffectStates states(engine);
  EXPECT_FALSE(states.OutsideLoaded());
  engine.ASampleRate.store(96000);
  engine.OutChannelCount.store(7);
  engine.EngineBufSamples.store(1024);
  states.SetHiResEfx(true);
  // Context reads the engine's values at call time, after the stores above.
  const EffectContext cx = states.Context();
  EXPECT_EQ(cx.SampleRate, 96000);
  EXPECT_EQ(cx.OutChannelCount, 7);
  EXPECT_EQ(cx.EngineBufSamples, 1024);
  EXPECT_TRUE(cx.HiResEFX);
  EXPECT_EQ(cx.Outside, nullptr);
  EXPECT_EQ(cx.Types, nullptr);
}

TEST(EffectStatesRuntime, TheOutsideLibraryRunsTheBuiltInTypesWhenHiResEfxIsOn) {
  EngineShared engine;
  engine.EngineBufSamples.store(64);
  // The runtime is given a library file from the test plug-in directory, and the test stops if it
  // does not load.
  EffectStates states(engine, test::TestPluginDir() + "libfake_outside_whole.so");
  states.UseTypes(&test::TestTypes());
  ASSERT_TRUE(states.OutsideLoaded());
  TEffectSlot gain;
  gain.On = 1;
  gain.EffectType = test::kTestGain;
  gain.Params[0] = 200;
  gain.Params[1] = 4;
  states.SetupIE(0, 0, gain);
  // Each pass uses a fresh buffer of 0.5, and only the hi-res flag changes between the two passes
  // over the one slot set up above.
  for (bool hiRes : {false, true}) {
    states.SetHiResEfx(hiRes);
    std::vector<float> x(32, 0.5f);
    bool running = true, produced = true;
    states.ProcessIEBlock(0, 0, x.data(), 0, 31, running, produced, false);
    EXPECT_EQ(x[5], hiRes ? -0.5f : 1.0f);  // the stand-in negates, the arm doubles
  }
}

}  // namespace
}  // namespace tw
