// The effect runtime as the engine calls it: insertion slots of tracks and
// bus slots by their pairs, built-in types (the test types) and plug-in
// slots, whose probe libraries the program's plug-in host loads.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "effects/effect_states.h"
#include "tests/audio/plugin_host_fixture.h"
#include "tests/effects/effect_test_types.h"

namespace tw {
namespace {

constexpr int32_t kStateFrames = 32;

class EffectStatesTest : public test::PluginHostFixture {
 protected:
  void SetUp() override {
    PluginHostFixture::SetUp();
    engine.ASampleRate.store(48000);
    engine.EngineBufSamples.store(2 * kStateFrames);
    engine.OutChannelCount.store(2);
    states.UseTypes(&test::TestTypes());
  }
  void TearDown() override {
    states.FreeAll();
    for (TPlugRec& rec : loaded) host.UnloadPlugin(rec, true);
    PluginHostFixture::TearDown();
  }

  // A slot holding an instance of a probe library ("EffProbe" ...).
  TEffectSlot PluginSlot(const std::string& library) {
    TEffectSlot s;
    s.On = 1;
    s.EffectType = EFX_PLUGIN;
    loaded.emplace_back();
    EXPECT_TRUE(host.LoadPlugin(loaded.back(), Built(library), true));
    s.Plug = loaded.back();
    return s;
  }
  static TEffectSlot BuiltIn(int32_t code, std::initializer_list<int32_t> params) {
    TEffectSlot s;
    s.On = 1;
    s.EffectType = code;
    int i = 0;
    for (int32_t p : params) s.Params[i++] = p;
    return s;
  }
  // The probe's log, and emptied.
  std::vector<std::string> TakeCalls() {
    std::vector<std::string> lines;
    std::istringstream in(Calls());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::remove(home.File("calls.txt").c_str());
    return lines;
  }
  // count channels of kStateFrames samples, channel c holding 10 c + i / 100.
  static std::vector<std::vector<float>> Channels(int count) {
    std::vector<std::vector<float>> c(static_cast<size_t>(count), std::vector<float>(kStateFrames));
    for (int k = 0; k < count; ++k)
      for (int i = 0; i < kStateFrames; ++i) c[k][i] = 10.0f * k + i / 100.0f;
    return c;
  }
  static std::vector<float*> Pointers(std::vector<std::vector<float>>& c) {
    std::vector<float*> p;
    for (auto& ch : c) p.push_back(ch.data());
    return p;
  }

  EngineShared engine;
  EffectStates states{engine};
  std::vector<TPlugRec> loaded;
};

using Lines = std::vector<std::string>;

TEST_F(EffectStatesTest, APluginSlotIsClearedAndPrimedAtSetupAndStoppedAtRelease) {
  states.SetupIE(3, 1, PluginSlot("EffProbe"));
  EXPECT_EQ(TakeCalls(), (Lines{"Clear", "PostWave 48000 1 0"}));
  ASSERT_NE(states.Track(3, 1), nullptr);
  EXPECT_EQ(states.Track(3, 1)->State.Primed, 1);
  EXPECT_EQ(states.IERun(3, 1), EffectRuntime::Run::kPlugin);
  ASSERT_NE(states.IEPlugin(3, 1), nullptr);
  EXPECT_EQ(states.IEPlugin(3, 1)->PostWave, loaded.back().PostWave);
  states.FreeIE(3, 1);
  states.FreeIE(3, 1);  // twice: nothing more
  EXPECT_EQ(TakeCalls(), (Lines{"Stop"}));
  EXPECT_EQ(states.IERun(3, 1), EffectRuntime::Run::kNone);
  EXPECT_EQ(states.IEPlugin(3, 1), nullptr);

  // Without PostWave the zero-frame call is PostWaveData's; a bus slot
  // primes with the output's channels.
  engine.OutChannelCount.store(6);
  states.SetupSE(-8, 0, PluginSlot("EffProbeData"), 0);
  EXPECT_EQ(TakeCalls(), (Lines{"Clear", "PostWaveData 48000 6 0"}));
  EXPECT_TRUE(states.SEActive(-8, 0));
  states.FreeAll();
  EXPECT_EQ(TakeCalls(), (Lines{"Stop"}));
  EXPECT_FALSE(states.SEActive(-8, 0));
}

TEST_F(EffectStatesTest, OneChannelGoesThroughPostWaveAdvancedByFirst) {
  for (const char* library : {"EffProbe", "EffProbeData"}) {
    SCOPED_TRACE(library);
    states.SetupIE(0, 0, PluginSlot(library));
    TakeCalls();
    auto c = Channels(1);
    const auto before = c;
    bool running = true, produced = true;
    states.ProcessIEBlock(0, 0, c[0].data(), 5, 12, running, produced, false);
    EXPECT_EQ(TakeCalls(), (Lines{std::string(library) == "EffProbe" ? "PostWave 48000 1 8" : "PostWaveData 48000 1 8"}));
    for (int i = 0; i < kStateFrames; ++i) EXPECT_EQ(c[0][i], before[0][i] + (i >= 5 && i <= 12 ? 1.0f : 0.0f)) << i;
    EXPECT_EQ(states.Track(0, 0)->State.Processed, 1);
  }
}

TEST_F(EffectStatesTest, LinkedChannelsRunTheirPluginOnce) {
  struct Case {
    const char* library;
    int channels;
    const char* call;  // nullptr: left alone
  };
  const Case cases[] = {
      {"EffProbe", 3, "PostWave 48000 3 10"},
      {"EffProbeData", 2, "PostWaveData 48000 2 10"},  // through the interleave scratch and back
      {"EffProbeData", 1, "PostWaveData 48000 1 10"},
      {"EffProbeData", 3, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.library) + " " + std::to_string(k.channels));
    states.SetupIE(7, 2, PluginSlot(k.library));
    TakeCalls();
    auto c = Channels(k.channels);
    const auto before = c;
    auto p = Pointers(c);
    bool running = true, produced = true;
    states.ProcessIEPlugin(7, 2, p.data(), k.channels, 20, 29, running, produced, false);
    EXPECT_EQ(TakeCalls(), k.call ? Lines{k.call} : Lines{});
    for (int ch = 0; ch < k.channels; ++ch)
      for (int i = 0; i < kStateFrames; ++i)
        EXPECT_EQ(c[ch][i], before[ch][i] + (k.call && i >= 20 && i <= 29 ? ch + 1.0f : 0.0f)) << ch << " " << i;
  }
}

TEST_F(EffectStatesTest, ASilentPluginSlotRingsOnOverClearedChannels) {
  states.SetupIE(1, 0, PluginSlot("EffProbe"));
  TakeCalls();
  auto c = Channels(2);
  auto p = Pointers(c);
  bool running = false, produced = false;
  states.ProcessIEPlugin(1, 0, p.data(), 2, 0, kStateFrames - 1, running, produced, true);
  EXPECT_TRUE(running);
  EXPECT_TRUE(produced);
  for (int i = 0; i < kStateFrames; ++i) {
    EXPECT_EQ(c[0][i], 1.0f);  // cleared, then the probe's mark
    EXPECT_EQ(c[1][i], 2.0f);
  }
  // One channel: the same through ProcessIEBlock.
  running = produced = false;
  states.ProcessIEBlock(1, 0, c[0].data(), 4, 7, running, produced, true);
  EXPECT_TRUE(running);
  EXPECT_EQ(c[0][0], 0.0f);
  EXPECT_EQ(c[0][5], 1.0f);
  // Neither silent nor running: nothing.
  running = produced = false;
  TakeCalls();
  states.ProcessIEBlock(1, 0, c[0].data(), 0, 7, running, produced, false);
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(EffectStatesTest, ABusPluginGetsEveryChannelOnce) {
  for (const char* library : {"EffProbe", "EffProbeData"}) {
    SCOPED_TRACE(library);
    engine.OutChannelCount.store(6);
    states.SetupSE(2, 4, PluginSlot(library), 0);
    TakeCalls();
    auto c = Channels(6);
    const auto before = c;
    auto p = Pointers(c);
    states.ProcessSESlot(2, 4, p.data(), 6, 3, 10);
    EXPECT_EQ(TakeCalls(), Lines{std::string(library) == "EffProbe" ? "PostWave 48000 6 8" : "PostWaveData 48000 6 8"});
    for (int ch = 0; ch < 6; ++ch)
      for (int i = 0; i < kStateFrames; ++i)
        EXPECT_EQ(c[ch][i], before[ch][i] + (i >= 3 && i <= 10 ? ch + 1.0f : 0.0f)) << ch << " " << i;
  }
}

TEST_F(EffectStatesTest, ABuiltInBusEffectRunsEveryPairAndAZeroedPartner) {
  for (int channels : {2, 6, 7, 8}) {
    SCOPED_TRACE(channels);
    engine.OutChannelCount.store(channels);
    const int pairs = (channels + 1) / 2;
    // Gain 2: a := 2a + b, b := 2b + 1.
    for (int p = 0; p < pairs; ++p) states.SetupSE(-3, 1, BuiltIn(test::kTestGain, {200, 16}), p);
    for (int p = 0; p < EffectStates::kPairs; ++p) EXPECT_EQ(states.Bus(-3, 1, p)->State.Active, p < pairs ? 1 : 0);
    for (int round = 0; round < 2; ++round) {  // the partner is zeroed again every time
      auto c = Channels(channels);
      const auto before = c;
      auto ptr = Pointers(c);
      states.ProcessSESlot(-3, 1, ptr.data(), channels, 2, 9);
      for (int ch = 0; ch < channels; ++ch) {
        for (int i = 0; i < kStateFrames; ++i) {
          float want = before[ch][i];
          if (i >= 2 && i <= 9) {
            const bool a = ch % 2 == 0;
            const float partner = a && ch + 1 < channels ? before[ch + 1][i] : 0.0f;
            want = a ? 2 * before[ch][i] + partner : 2 * before[ch][i] + 1;
          }
          EXPECT_EQ(c[ch][i], want) << ch << " " << i;
        }
      }
    }
    for (int p = 0; p < pairs; ++p) EXPECT_EQ(states.Bus(-3, 1, p)->State.CoefI(4), p);
    for (int p = 0; p < EffectStates::kPairs; ++p) states.FreeSE(-3, 1, p);
  }
}

TEST_F(EffectStatesTest, AnUnloadedPluginPassesAndIsNeverCalled) {
  TEffectSlot s = PluginSlot("EffProbe");
  s.Plug.Loaded = 0;
  states.SetupIE(4, 4, s);
  engine.OutChannelCount.store(2);
  states.SetupSE(0, 0, s, 0);
  EXPECT_EQ(states.IERun(4, 4), EffectRuntime::Run::kPlugin);
  EXPECT_EQ(states.Track(4, 4)->State.Primed, 0);
  auto c = Channels(2);
  const auto before = c;
  auto p = Pointers(c);
  bool running = true, produced = true;
  states.ProcessIEBlock(4, 4, c[0].data(), 0, kStateFrames - 1, running, produced, false);
  states.ProcessIEPlugin(4, 4, p.data(), 2, 0, kStateFrames - 1, running, produced, false);
  states.ProcessSESlot(0, 0, p.data(), 2, 0, kStateFrames - 1);
  states.FreeIE(4, 4);
  states.FreeSE(0, 0, 0);
  EXPECT_EQ(c, before);
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(EffectStatesTest, APluginThatThrowsLeavesThePassRunning) {
  states.SetupIE(9, 0, PluginSlot("EffProbeThrow"));
  engine.OutChannelCount.store(2);
  states.SetupSE(1, 0, PluginSlot("EffProbeThrow"), 0);
  TakeCalls();
  auto c = Channels(2);
  auto p = Pointers(c);
  bool running = true, produced = true;
  for (int round = 0; round < 3; ++round) {
    states.ProcessIEBlock(9, 0, c[0].data(), 0, kStateFrames - 1, running, produced, false);
    states.ProcessIEPlugin(9, 0, p.data(), 2, 0, kStateFrames - 1, running, produced, false);
    states.ProcessSESlot(1, 0, p.data(), 2, 0, kStateFrames - 1);
  }
  EXPECT_EQ(TakeCalls().size(), 9u);
  EXPECT_EQ(states.IERun(9, 0), EffectRuntime::Run::kPlugin);
}

TEST_F(EffectStatesTest, BuiltInTrackSlotsAndTheirTail) {
  states.SetupIE(255, 4, BuiltIn(test::kTestGain, {50, 4}));
  EXPECT_EQ(states.IERun(255, 4), EffectRuntime::Run::kBuiltIn);
  EXPECT_EQ(states.IEPlugin(255, 4), nullptr);
  auto c = Channels(1);
  bool running = true, produced = true;
  states.ProcessIEBlock(255, 4, c[0].data(), 0, kStateFrames - 1, running, produced, false);
  EXPECT_EQ(c[0][10], 0.05f);
  // Out of range: ignored.
  states.SetupIE(256, 0, BuiltIn(test::kTestGain, {}));
  states.SetupIE(0, 5, BuiltIn(test::kTestGain, {}));
  states.SetupSE(8, 0, BuiltIn(test::kTestGain, {}), 0);
  states.SetupSE(0, 0, BuiltIn(test::kTestGain, {}), 4);
  states.ProcessIEBlock(-1, 0, c[0].data(), 0, 1, running, produced, false);
  EXPECT_EQ(states.IERun(256, 0), EffectRuntime::Run::kNone);
  EXPECT_FALSE(states.SEActive(8, 0));
  // Off: released, inactive.
  TEffectSlot off = BuiltIn(test::kTestGain, {50, 4});
  off.On = 0;
  states.SetupIE(255, 4, off);
  EXPECT_EQ(states.IERun(255, 4), EffectRuntime::Run::kNone);
}

TEST_F(EffectStatesTest, UpgradesLeavePluginAndEmptySlotsAlone) {
  TEffectSlot plug = PluginSlot("EffProbe");
  plug.Params[0] = 30;
  TEffectSlot filter = BuiltIn(0x3800, {30, 700});
  TEffectSlot empty = BuiltIn(EFX_NONE, {30, 700});
  empty.EffectType = EFX_NONE;
  for (TEffectSlot* s : {&plug, &filter, &empty}) states.UpgradeIEParams(*s, 44100);
  EXPECT_EQ(plug.Params[0], 30);
  EXPECT_EQ(empty.Params[0], 30);
  EXPECT_NE(filter.Params[0], 30);
  EXPECT_GE(filter.Params[0], 1);
  EXPECT_LE(filter.Params[0], 221);
  TEffectSlot deEsser = BuiltIn(0x0380, {0, 0, 0, 0, 500});
  states.UpgradeSEParams(deEsser, 44100);
  EXPECT_EQ(deEsser.Params[4], 500);
}

TEST(EffectStatesRuntime, NoOutsideLibraryIsBoundAndTheContextFollowsTheEngine) {
  EngineShared engine;
  EffectStates states(engine);
  EXPECT_FALSE(states.OutsideLoaded());
  engine.ASampleRate.store(96000);
  engine.OutChannelCount.store(7);
  engine.EngineBufSamples.store(1024);
  states.SetHiResEfx(true);
  const EffectContext cx = states.Context();
  EXPECT_EQ(cx.SampleRate, 96000);
  EXPECT_EQ(cx.OutChannelCount, 7);
  EXPECT_EQ(cx.EngineBufSamples, 1024);
  EXPECT_TRUE(cx.HiResEFX);
  EXPECT_EQ(cx.Outside, nullptr);
}

}  // namespace
}  // namespace tw
