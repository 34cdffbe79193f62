// The two system effects on Kalvex's output, through the effect stage: states
// of the built-in slot engine made on the user-interface side from the
// records and handed to the audio side (over types of the tests' own, and
// over the real delay types), and the engine's own table.
#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/texts/effect_names.h"
#include "effects/dsp/effect_types.h"
#include "plugins/common/synthground/relaxed.h"
#include "tests/plugins/kalvex/kalvex_module_fixture.h"
#include "tests/plugins/kalvex/kalvex_test_effects.h"

namespace tw::layer {
namespace {

using test::Channels;
using test::KalvexModuleTest;

class KalvexEffects : public KalvexModuleTest {
 protected:
  KalvexEffects() { synth.Engine().Effects().SetEffects(test::TestSystemEffects()); }
  // A record as the effect editor writes it (relaxed stores), with its flag raised.
  void Write(int slot, int32_t type, int32_t p0 = 0, int32_t p1 = 0, uint8_t on = 1) {
    EffectRecord& r = EffectRecordOf(Live(), slot);
    StoreRelaxed(r.On, on);
    StoreRelaxed(r.EffectType, type);
    StoreRelaxed(r.P[0], p0);
    StoreRelaxed(r.P[1], p1);
    synth.EffectSetupPending(slot).store(1);
  }
  // Blocks with the message loop between them until the first sample of an
  // impulse comes out as want.
  bool SoundsAs(float want, int channels = 2, int32_t rate = 48000) {
    return PumpUntil([&] { return Block(Impulses(channels, 256), rate)[0][0] == want; });
  }
};

TEST_F(KalvexEffects, Effect1EchoesAtItsTimeAndEffect2RunsAfterIt) {
  Block(Silence());
  Write(0, test::kTestEcho, 10, 50);
  ASSERT_TRUE(PumpUntil([&] { return Block(Impulses(2, 2048))[0][480] == 0.5f; }));
  const Channels out = Block(Impulses(2, 2048));
  for (int c = 0; c < 2; ++c) {
    for (size_t i = 0; i < 2048; ++i) {
      const float want = i == 0 ? 1.0f : (i == 480 ? 0.5f : 0.0f);
      ASSERT_EQ(out[static_cast<size_t>(c)][i], want) << c << " " << i;
    }
  }
  // Slot 0 doubles, then slot 1 clips: 1.5, not 2.
  Write(0, test::kTestGain, 200);
  Write(1, test::kTestClip, 150);
  ASSERT_TRUE(SoundsAs(1.5f));
}

// A record written with its flag raised sounds once the message loop has
// run; until then the old effect goes on.
TEST_F(KalvexEffects, NewRecordSoundsAfterTheMessageLoop) {
  Block(Silence());
  Write(0, test::kTestGain, 200);
  ASSERT_TRUE(SoundsAs(2.0f));
  Write(0, test::kTestGain, 300);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Block(Impulses(2, 256))[0][0], 2.0f);
  ASSERT_TRUE(SoundsAs(3.0f));
  // Switched off: dry.
  Write(0, test::kTestGain, 300, 0, 0);
  ASSERT_TRUE(SoundsAs(1.0f));
}

// A plug-in type plays dry and asks the effects for nothing.
TEST_F(KalvexEffects, PluginTypePlaysDry) {
  Block(Silence());
  LayerEffectStage& stage = synth.Engine().Effects();
  ASSERT_TRUE(PumpUntil([&] {
    Block(Silence());
    return stage.RunningForTest(0) && stage.RunningForTest(1);
  }));
  const int setups = test::gTestEffectSetups.load();
  Write(0, kEfxPlugin, 200);
  Write(1, kEfxNone, 200);
  ASSERT_TRUE(PumpUntil([&] {
    Block(Silence());
    return stage.SetupPending(0).load() == 0 && stage.SetupPending(1).load() == 0;
  }));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Block(Impulses(2, 256))[0][0], 1.0f);
  EXPECT_EQ(test::gTestEffectSetups.load(), setups);
}

// In Quad the rear pair (channels 2, 3) runs a state set up as pair 2; in
// the other modes as pair 1. An odd last channel is paired with a scratch.
TEST_F(KalvexEffects, QuadSetsUpItsRearPairAsPairTwo) {
  Block(Silence(4));
  Write(0, test::kTestPairGain);
  ASSERT_TRUE(PumpUntil([&] { return Block(Impulses(4, 256))[2][0] == 2.0f; }));
  StoreRelaxed(Live().MixMode, int32_t{3});
  synth.Recalculate();  // as the window's Mix Mode does
  ASSERT_TRUE(PumpUntil([&] { return Block(Impulses(4, 256))[2][0] == 3.0f; }));
  const Channels quad = Block(Impulses(4, 256));
  EXPECT_EQ(quad[0][0], 1.0f);
  EXPECT_EQ(quad[1][0], 1.0f);
  EXPECT_EQ(quad[3][0], 3.0f);
  const Channels seven = Block(Impulses(7, 256));
  EXPECT_EQ(seven[6][0], 4.0f);  // pair 3: channel 6 and the scratch
}

// After a rate change the effects run none until states for the new rate
// arrive; then the echo keeps its time.
TEST_F(KalvexEffects, EchoKeepsItsTimeAfterARateChange) {
  Block(Silence());
  Write(0, test::kTestEcho, 10, 50);
  ASSERT_TRUE(PumpUntil([&] { return Block(Impulses(2, 2048))[0][480] == 0.5f; }));
  const Channels first = Block(Impulses(2, 2048), 44100);
  EXPECT_EQ(first[0][480], 0.0f);
  EXPECT_EQ(first[0][441], 0.0f);
  ASSERT_TRUE(PumpUntil([&] { return Block(Impulses(2, 2048), 44100)[0][441] == 0.5f; }));
  EXPECT_EQ(Block(Impulses(2, 2048), 44100)[0][480], 0.0f);
}

// A block given to SetData sets both effects up again.
TEST_F(KalvexEffects, SetDataSetsTheEffectsUp) {
  Block(Silence());
  TLayerSynthPatch p = Live();
  p.Effect2.On = 1;
  p.Effect2.EffectType = test::kTestGain;
  p.Effect2.P[0] = 50;
  uint8_t bytes[kLayerPatchSize];
  WriteLayerPatch(p, bytes);
  synth.EntrySetData(bytes, kLayerPatchSize);
  ASSERT_TRUE(SoundsAs(0.5f));
}

// The real delay types of the built-in table behind the stage: a record
// written with all its parameters, its flag raised.
class KalvexDelayEffects : public KalvexModuleTest {
 protected:
  void Write(int slot, int32_t type, std::initializer_list<int32_t> params) {
    EffectRecord& r = EffectRecordOf(Live(), slot);
    StoreRelaxed(r.On, uint8_t{1});
    StoreRelaxed(r.EffectType, type);
    int i = 0;
    for (int32_t p : params) StoreRelaxed(r.P[i++], p);
    synth.EffectSetupPending(slot).store(1);
  }
  static bool Near(float v, float want) { return std::fabs(v - want) < 1e-6f; }
  // The samples of a channel of out whose magnitude passes 1e-6.
  static std::vector<size_t> Heard(const std::vector<float>& channel) {
    std::vector<size_t> at;
    for (size_t i = 0; i < channel.size(); ++i)
      if (std::fabs(channel[i]) > 1e-6f) at.push_back(i);
    return at;
  }
};

// Delay: Time 10 ms, Ratio 0, High 100, Level 50, Drylevel 100: the dry
// impulse and one echo 480 samples later at half its height, on both
// channels.
TEST_F(KalvexDelayEffects, TheDelayEchoesAtItsTime) {
  Block(Silence());
  Write(0, 0x1800, {10, 0, 100, 50, 100});
  ASSERT_TRUE(PumpUntil([&] { return Near(Block(Impulses(2, 2048))[0][480], 0.5f); }));
  const Channels out = Block(Impulses(2, 2048));
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(Heard(out[static_cast<size_t>(c)]), (std::vector<size_t>{0, 480})) << c;
    EXPECT_EQ(out[static_cast<size_t>(c)][0], 1.0f);
  }
}

// After a rate change the states are made again for the new rate: the echo
// keeps its 10 ms, 441 samples at 44.1 kHz.
TEST_F(KalvexDelayEffects, TheDelayKeepsItsTimeAfterARateChange) {
  Block(Silence());
  Write(0, 0x1800, {10, 0, 100, 50, 100});
  ASSERT_TRUE(PumpUntil([&] { return Near(Block(Impulses(2, 2048))[0][480], 0.5f); }));
  ASSERT_TRUE(PumpUntil([&] { return Near(Block(Impulses(2, 2048), 44100)[0][441], 0.5f); }));
  const Channels out = Block(Impulses(2, 2048), 44100);
  EXPECT_EQ(Heard(out[0]), (std::vector<size_t>{0, 441}));
  EXPECT_EQ(Heard(out[1]), (std::vector<size_t>{0, 441}));
}

// DelayLCR (Time L 10, Time R 20, Time C 30 ms; Level L 100, Level R 50,
// Level C 25; Drylevel 100) carries its taps on pairs 0 and 2 only: the rear
// pair plays dry until Quad sets it up as pair 2, where it echoes as the
// front pair does.
TEST_F(KalvexDelayEffects, QuadRunsTheRearPairAsTheLcrDelaysPairTwo) {
  Block(Silence(4));
  Write(0, 0x1B00, {10, 20, 30, 0, 100, 100, 50, 25, 100});
  ASSERT_TRUE(PumpUntil([&] { return Near(Block(Impulses(4, 2048))[0][480], 1.0f); }));
  const Channels stereo = Block(Impulses(4, 2048));
  EXPECT_EQ(Heard(stereo[0]), (std::vector<size_t>{0, 480, 1440}));
  EXPECT_EQ(Heard(stereo[1]), (std::vector<size_t>{0, 960, 1440}));
  EXPECT_EQ(Heard(stereo[2]), (std::vector<size_t>{0}));
  EXPECT_EQ(Heard(stereo[3]), (std::vector<size_t>{0}));
  StoreRelaxed(Live().MixMode, int32_t{3});
  synth.Recalculate();
  ASSERT_TRUE(PumpUntil([&] { return Near(Block(Impulses(4, 2048))[2][480], 1.0f); }));
  const Channels quad = Block(Impulses(4, 2048));
  for (int c : {0, 2}) {
    EXPECT_EQ(Heard(quad[static_cast<size_t>(c)]), (std::vector<size_t>{0, 480, 1440})) << c;
    EXPECT_TRUE(Near(quad[static_cast<size_t>(c)][1440], 0.25f)) << c;
  }
  for (int c : {1, 3}) {
    EXPECT_EQ(Heard(quad[static_cast<size_t>(c)]), (std::vector<size_t>{0, 960, 1440})) << c;
    EXPECT_TRUE(Near(quad[static_cast<size_t>(c)][960], 0.5f)) << c;
  }
}

// A record whose type the table does not hold as a system effect (a code
// no effect has, a negative one, the plug-in type) replaces a running delay
// with no effect: the impulse comes out dry and alone.
TEST_F(KalvexDelayEffects, ATypeOutsideTheSystemEffectsPlaysDry) {
  Block(Silence());
  LayerEffectStage& stage = synth.Engine().Effects();
  for (int32_t code : {0x7FFF1234, -5, static_cast<int32_t>(0x80000000)}) {
    SCOPED_TRACE(code);
    Write(0, 0x1800, {10, 0, 100, 50, 100});
    ASSERT_TRUE(PumpUntil([&] { return Near(Block(Impulses(2, 2048))[0][480], 0.5f); }));
    Write(0, code, {10, 0, 100, 50, 100});
    ASSERT_TRUE(PumpUntil([&] {
      Block(Silence());
      return stage.SetupPending(0).load() == 0 && stage.RunningForTest(0) != nullptr;
    }));
    EXPECT_EQ(stage.RunningForTest(0)->Pair(0), nullptr);
    const Channels out = Block(Impulses(2, 2048));
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(Heard(out[static_cast<size_t>(c)]), (std::vector<size_t>{0})) << c;
      EXPECT_EQ(out[static_cast<size_t>(c)][0], 1.0f) << c;
    }
  }
}

// Every system type of the menu, with its defaults, through the built-in
// table: the stage asks the slot engine for a state exactly where the table
// has the type, and the output stays finite.
using KalvexBuiltInEffects = KalvexModuleTest;

TEST_F(KalvexBuiltInEffects, EveryMenuTypeWithItsDefaults) {
  Block(Silence());
  BuiltInSystemEffects builtIn;
  LayerEffectStage& stage = synth.Engine().Effects();
  for (int index = 0; index < SysEffectTypeCount(); ++index) {
    const int32_t code = SysEffectIndexToCode(index);
    SCOPED_TRACE(code);
    TLayerSynthPatch p = Live();
    p.Effect1.On = 1;
    p.Effect1.EffectType = code;
    EffectTypes().ApplyDefaults(EffectSide::kSystem, code, true, p.Effect1.P);
    p.MixMode = 5;
    uint8_t bytes[kLayerPatchSize];
    WriteLayerPatch(p, bytes);
    synth.EntrySetData(bytes, kLayerPatchSize);
    ASSERT_TRUE(PumpUntil([&] {
      Block(Silence(8));
      return stage.SetupPending(0).load() == 0 && stage.RunningForTest(0) != nullptr;
    }));
    EXPECT_EQ(stage.RunningForTest(0)->Pair(0) != nullptr, builtIn.IsSystemType(code));
    synth.EntryPostMIDIMessage(test::Msg(0x90, 60, 127));
    for (int b = 0; b < 8; ++b) {
      for (const auto& channel : Block(Silence(8))) {
        for (float v : channel) ASSERT_TRUE(std::isfinite(v));
      }
    }
  }
}

}  // namespace
}  // namespace tw::layer
