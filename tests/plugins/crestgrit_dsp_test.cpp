// Crestgrit's DSP, headless: the default curve, the carried excess, Dist and
// Speed, the ends of the curve, the clip meter's states, channel counts, the
// block check.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "plugins/effects/Crestgrit/dsp/crestgrit_dsp.h"
#include "tests/plugins/bitmap_fx_support.h"

namespace tw::crestgrit {
namespace {

using test::bfx::Noise;
using test::bfx::SameBits;

std::unique_ptr<TCrestgritDsp> Made(const TPeakLimiterParams& p) {
  auto dsp = std::make_unique<TCrestgritDsp>();
  dsp->Recalculate(p);
  return dsp;
}

TEST(CrestgritDsp, DefaultsPassFullScaleAndCarryTheExcessToTheNextSample) {
  auto dsp = Made(DefaultPeakLimiterParams());
  std::vector<float> d = Noise(4096, 1, 1.0f), in = d;
  dsp->Process(d.data(), 1, 4096);
  for (size_t i = 0; i < d.size(); ++i) ASSERT_NEAR(d[i], in[i], 2e-7f * std::max(1.0f, std::fabs(in[i]))) << i;
  std::vector<float> peak{2.0f, 0.0f, 0.0f, 0.25f};
  dsp->Process(peak.data(), 1, 4);
  EXPECT_EQ(peak[0], 1.0f);
  EXPECT_EQ(peak[1], 1.0f);  // the excess 1.0, whole with Speed 100
  EXPECT_EQ(peak[2], 0.0f);
  EXPECT_NEAR(peak[3], 0.25f, 1e-7f);
}

TEST(CrestgritDsp, Dist100IsMemorylessAndLowerSpeedsSpreadTheExcess) {
  TPeakLimiterParams p = DefaultPeakLimiterParams();
  p.Dist = 100;
  p.Input = 120;  // +12 dB: plenty to take off
  auto dsp = Made(p);
  // Each sample alone gives what it gives in any company.
  std::vector<float> run = Noise(2048, 2, 1.0f), alone(run.size());
  for (size_t i = 0; i < run.size(); ++i) {
    float x = run[i];
    auto fresh = Made(p);
    fresh->Process(&x, 1, 1);
    alone[i] = x;
  }
  dsp->Process(run.data(), 1, static_cast<int>(run.size()));
  EXPECT_TRUE(SameBits(run, alone));
  EXPECT_EQ(dsp->Error(0), 0.0f);
  // Speed 25: the excess of 1.0 comes back a quarter of what is left at a time.
  TPeakLimiterParams q = DefaultPeakLimiterParams();
  q.Speed = 25;
  auto slow = Made(q);
  std::vector<float> d{2.0f, 0.0f, 0.0f, 0.0f};
  slow->Process(d.data(), 1, 4);
  EXPECT_EQ(d[0], 1.0f);
  EXPECT_FLOAT_EQ(d[1], 0.25f);
  EXPECT_FLOAT_EQ(d[2], 0.1875f);
  EXPECT_FLOAT_EQ(d[3], 0.140625f);
}

TEST(CrestgritDsp, TheCurveEndsLinearBelowAndFullScaleFromPlus12Db) {
  TPeakLimiterParams p = DefaultPeakLimiterParams();
  p.Dist = 100;
  p.Curve[12] = -240;  // point 12 is never reached from +12 dB up
  p.Curve[0] = -240;
  auto dsp = Made(p);
  std::vector<float> d{0.0625f, -0.0625f, 4.0f, -4.0f, 100.0f, -1e30f, 0.03f};
  dsp->Process(d.data(), 1, static_cast<int>(d.size()));
  EXPECT_EQ(d[0], 0.0625f);
  EXPECT_EQ(d[1], -0.0625f);
  EXPECT_EQ(d[2], 1.0f);
  EXPECT_EQ(d[3], -1.0f);
  EXPECT_EQ(d[4], 1.0f);
  EXPECT_EQ(d[5], -1.0f);
  EXPECT_EQ(d[6], 0.03f);
  // The lookup between points, in dB: half way from point 9 (-270 dB tenths
  // ... here 0) to point 10.
  TPeakLimiterParams c = DefaultPeakLimiterParams();
  c.Curve[9] = -60;
  c.Curve[10] = -120;
  auto curve = Made(c);
  const double a = std::exp2(3.5 / 6.0);  // +3.5 dB: between points 9 (+3) and 10 (+6)
  EXPECT_NEAR(curve->CurveLookup(a), std::exp2((-60.0 - 60.0 / 6.0) / 60.0), 1e-6);
  // The output gain comes after.
  c.Output = -60;
  auto quieter = Made(c);
  std::vector<float> e{8.0f};
  quieter->Process(e.data(), 1, 1);
  EXPECT_FLOAT_EQ(e[0], 0.5f);
}

TEST(CrestgritDsp, AFullScaleRunDrivesTheMeterTo3Then4Then5) {
  auto dsp = Made(DefaultPeakLimiterParams());
  const int want[] = {3, 4, 5, 5, 5};
  for (int w : want) {
    float x = 1.0f;
    EXPECT_EQ(dsp->Process(&x, 1, 1), w);
  }
  struct Case {
    float x;
    int state;
  };
  for (const Case c : {Case{0.0f, 0}, Case{0.5f, 1}, Case{0.2f, 1}, Case{0.75f, 2}, Case{-1.0f, 3}}) {
    float x = c.x;
    EXPECT_EQ(dsp->Process(&x, 1, 1), c.state) << c.x;
  }
  // The block meter is the largest state of any channel.
  std::vector<float> two{1.0f, 0.1f, 1.0f, 0.1f};
  auto fresh = Made(DefaultPeakLimiterParams());
  EXPECT_EQ(fresh->Process(two.data(), 2, 2), 4);
  EXPECT_EQ(fresh->MeterState(1), 1);
}

TEST(CrestgritDsp, SixteenChannelsAreProcessedAndSeventeenNot) {
  TPeakLimiterParams p = DefaultPeakLimiterParams();
  p.Output = 60;
  auto dsp = Made(p);
  std::vector<float> d(16 * 8, 0.25f);
  EXPECT_EQ(dsp->Process(d.data(), 16, 8), 1);
  for (float v : d) EXPECT_FLOAT_EQ(v, 0.5f);
  std::vector<float> e = Noise(17 * 8, 3), in = e;
  EXPECT_EQ(dsp->Process(e.data(), 17, 8), 0);
  EXPECT_TRUE(SameBits(e, in));
}

TEST(CrestgritDsp, ANaNSampleLeavesTheErrorStoreFinite) {
  auto dsp = Made(DefaultPeakLimiterParams());
  std::vector<float> d{2.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.25f};
  dsp->Process(d.data(), 1, 4);
  EXPECT_TRUE(std::isfinite(dsp->Error(0)));
  EXPECT_TRUE(std::isfinite(d[2]) && std::isfinite(d[3]));
}

TEST(CrestgritParams, TheCheckHoldsEveryField) {
  TPeakLimiterParams p = DefaultPeakLimiterParams();
  EXPECT_EQ(p.Curve[0], -240);
  EXPECT_EQ(p.Curve[8], 0);
  EXPECT_EQ(p.Curve[12], 0);
  EXPECT_EQ(p.Speed, 100);
  p.Speed = 500;
  p.Dist = -1;
  p.Input = 481;
  p.Output = -181;
  p.Curve[3] = 7;
  p.Curve[4] = -1000;
  CheckPeakLimiterParams(p);
  EXPECT_EQ(p.Speed, 100);
  EXPECT_EQ(p.Dist, 0);
  EXPECT_EQ(p.Input, 480);
  EXPECT_EQ(p.Output, -180);
  EXPECT_EQ(p.Curve[3], 0);
  EXPECT_EQ(p.Curve[4], -240);
  p.Speed = 0;
  CheckPeakLimiterParams(p);
  EXPECT_EQ(p.Speed, 1);
}

}  // namespace
}  // namespace tw::crestgrit
