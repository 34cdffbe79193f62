// The noise types, which pass their samples: N.Reduct's rows, N.Shaper's
// set-up that clears cells 1 to 4 and nothing else.

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/effects/tone_test_support.h"

namespace tw {
namespace {
namespace tonenoise {

using namespace tonetest;

constexpr int32_t kNReduct = 0x5000, kNShaper = 0x5800;

TEST(ToneNoise, NoiseTypesPassAndTheShaperClearsItsCells) {
  const Samples x = Awkward(1000, 71);
  IERun reduct(Defaults(EffectSide::kInsert, kNReduct), 48000);
  EXPECT_EQ(reduct.State().Active, 1);
  EXPECT_EQ(FirstDifference(reduct.Out(x), x), -1);
  const EffectContext cx = Context(48000);
  TSEState s;
  // Cells 0 to 7 are first filled with 1000 + i, so the checks below can tell the cells SetupSE
  // cleared (1 to 4, now 0) from those it left alone (cell 0 still 1000, cell 5 still 1005).
  for (int i = 0; i < 8; ++i) s.SetCoefI(i, 1000 + i);
  SetupSE(Setting(kNShaper, {5, 5}), s, 0, cx);
  EXPECT_EQ(s.Active, 1);
  EXPECT_EQ(s.CoefI(0), 1000);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(s.CoefI(i), 0) << i;
  EXPECT_EQ(s.CoefI(5), 1005);
  Samples a = x, b = x;
  float* pair[2] = {a.data(), b.data()};
  bool running = true, produced = true;
  // One block is driven by hand through ProcessSEBlock on the state SetupSE filled, not through
  // SERun; both channels of the pair must come back bit for bit.
  ProcessSEBlock(pair, s, 0, 999, running, produced, false, cx);
  EXPECT_EQ(FirstDifference(a, x), -1);
  EXPECT_EQ(FirstDifference(b, x), -1);
  FreeSE(s);
  // Pairs 1 to 3 go through SERun with other values and another rate, so the pass does not depend
  // on pair 0 or on the values 5, 5.
  for (int32_t pair : {1, 2, 3}) {
    SERun se(Setting(kNShaper, {16, 3}), 44100, pair);
    Samples c = x, d = x;
    se.Run(c, d);
    EXPECT_EQ(FirstDifference(c, x), -1) << pair;
    EXPECT_EQ(FirstDifference(d, x), -1) << pair;
  }
  // N.Reduct has three insert rows; on the system side both give none, N.Shaper because its entry
  // has no rows and N.Reduct because it has no system entry.
  EXPECT_EQ(EffectTypes().Rows(EffectSide::kInsert, kNReduct).size(), 3u);
  EXPECT_TRUE(EffectTypes().Rows(EffectSide::kSystem, kNShaper).empty());
  EXPECT_TRUE(EffectTypes().Rows(EffectSide::kSystem, kNReduct).empty());
}

}  // namespace tonenoise
}  // namespace
}  // namespace tw
