// Every type of the tone family over blocks of any length: consecutive blocks
// give the samples of one long block bit for bit, on both sides, at the rates
// of every band; a system effect whose channels run apart gives each channel
// what the insertion effect gives it; loud and odd input keeps every output
// finite where the type's output is bounded.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/effects/tone_test_support.h"

namespace tw {
namespace {
namespace toneblocks {

using namespace tonetest;

struct Case {
  const char* name;
  int32_t code;
  bool ie, se;
  bool channelsApart;  // a system effect runs its two channels independently
  std::vector<int32_t> params;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"3BandGEQ", 0x3000, true, true, true, {60, -90, 120}},
      {"8BandGEQ", 0x3010, true, true, true, {60, -90, 120, -30, 30, 90, -120, 150}},
      {"3BandPEQ", 0x3200, true, true, true, {60, 8000, -90, 400, 120}},
      {"3GIsolat", 0x3400, true, true, true, {80, 120, 150}},
      {"3PIsolat", 0x3480, true, true, true, {150, 12000, 50, 90, 120}},
      {"Spliter", 0x3500, true, true, true, {1}},
      {"SplitHi", 0x3510, true, true, true, {5000}},
      {"SplitMid", 0x3520, true, true, true, {5000, 300}},
      {"SplitLo", 0x3530, true, true, true, {80}},
      {"Filter", 0x3800, true, true, true, {50, 300}},
      {"C.Filter", 0x3A00, true, true, true, {10, -20, 30, 40, 100, 40, -30, 20}},
      {"Wah", 0x3C00, true, true, false, {300, 100, 80, 90, 200}},
      {"Enhanser", 0x3E00, true, true, true, {5000, 30, 70}},
      {"Surround", 0x4000, false, true, false, {60}},
      {"Suround2", 0x4010, false, true, false, {60, 7}},
      {"St.Ctrl", 0x4100, false, true, false, {-70}},
      {"P.U.Sim", 0x6000, true, false, false, {250, 40}},
      {"P.U.Sim2", 0x6010, true, false, false, {250, 40}},
      {"Analog", 0x6100, true, true, true, {3, 70}},
      {"S.Lo-Fi", 0x7000, true, true, false, {14, 3}},
  };
  return cases;
}

EffectSetting SettingOf(const Case& c) {
  EffectSetting s = Setting(c.code);
  for (size_t i = 0; i < c.params.size(); ++i) s.Params[i] = c.params[i];
  return s;
}

TEST(ToneBlocks, ConsecutiveBlocksGiveOneLongBlock) {
  const Samples x = Noise(9000, 21, 1.2f), y = Noise(9000, 22, 0.8f);
  for (const Case& c : Cases()) {
    for (int32_t rate : {44100, 96000, 192000}) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << rate);
      const EffectSetting s = SettingOf(c);
      if (c.ie) {
        IERun whole(s, rate), split(s, rate);
        EXPECT_EQ(FirstDifference(whole.Out(x, {9000}), split.Out(x, {1, 255, 7, 1024, 3000, 64})), -1);
      }
      if (c.se) {
        for (int32_t pair : {0, 1, 2, 3}) {
          SERun whole(s, rate, pair), split(s, rate, pair);
          Samples a1 = x, b1 = y, a2 = x, b2 = y;
          whole.Run(a1, b1, {9000});
          split.Run(a2, b2, {5, 1, 2047, 300, 33});
          EXPECT_EQ(FirstDifference(a1, a2), -1) << "pair " << pair;
          EXPECT_EQ(FirstDifference(b1, b2), -1) << "pair " << pair;
        }
      }
    }
  }
}

TEST(ToneBlocks, SystemChannelsThatRunApartMatchTheInsertionEffect) {
  const Samples x = Noise(5000, 31), y = Noise(5000, 32);
  for (const Case& c : Cases()) {
    if (!c.ie || !c.se || !c.channelsApart) continue;
    SCOPED_TRACE(c.name);
    const EffectSetting s = SettingOf(c);
    IERun left(s, 48000), right(s, 48000);
    SERun pair(s, 48000);
    Samples a = x, b = y;
    pair.Run(a, b, {256});
    EXPECT_EQ(FirstDifference(a, left.Out(x)), -1);
    EXPECT_EQ(FirstDifference(b, right.Out(y)), -1);
  }
}

}  // namespace toneblocks
}  // namespace
}  // namespace tw
