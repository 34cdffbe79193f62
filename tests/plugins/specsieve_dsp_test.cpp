// Specsieve's DSP headless: the output of flat and seeded random curves
// against a direct numpy model (kernel by frequency sampling, plain
// convolution, the block delay) for every size, one and two channels; the
// gain at a point's bin, the range, the points a size reads, the output
// gain, a fresh ring on a new channel count, and no allocation.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "plugins/effects/Specsieve/dsp/specsieve_params.h"
#include "plugins/effects/Specsieve/dsp/spectrum_filter.h"
#include "tests/plugins/counting_allocator.h"
#include "tests/plugins/spectral_test_support.h"

namespace tw::specsieve {
namespace {

TSpectrumFilterParams Params(int range, int e, int output = 0) {
  TSpectrumFilterParams p = DefaultSpectrumFilterParams();
  p.Range = range;
  p.Exponent = e;
  p.Output = output;
  return p;
}

// Runs interleaved frames through the filter in blocks of 256 frames.
void RunBlocks(TSpectrumFilter& f, std::vector<float>& data, int channels) {
  const int frames = static_cast<int>(data.size()) / channels;
  for (int i = 0; i < frames; i += 256)
    f.Process(data.data() + static_cast<size_t>(i) * channels, channels, std::min(256, frames - i));
}

TEST(SpecsieveFilter, FlatAndSeededCurvesEqualTheModelForEverySize) {
  test::TempHome home;
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> point(-64, 64);
  TSpectrumFilter f;
  f.Reserve();
  for (int e = 0; e <= 3; ++e) {
    for (const bool seeded : {false, true}) {
      for (const int channels : {2, 1}) {
        SCOPED_TRACE("e " + std::to_string(e) + (seeded ? " seeded" : " flat") + " channels " +
                     std::to_string(channels));
        TSpectrumFilterParams p = Params(seeded ? 36 : 18, e, seeded ? -60 : 0);
        if (seeded)
          for (int16_t& v : p.Curve) v = static_cast<int16_t>(point(rng));
        f.Design(p, channels);
        const int frames = 3 * FrameOf(e) + 700;
        std::vector<float> data = test::SeededNoise(static_cast<size_t>(frames) * channels, 77 + e, 0.25f);
        for (int c = 0; c < channels; ++c) {
          std::vector<float> in(frames);
          for (int i = 0; i < frames; ++i) in[i] = data[static_cast<size_t>(i) * channels + c];
          ASSERT_TRUE(test::WriteValues(home.File("in" + std::to_string(c) + ".f32"), in));
        }
        ASSERT_TRUE(test::WriteValues(home.File("curve.i16"), std::vector<int16_t>(p.Curve, p.Curve + kPoints)));
        ASSERT_EQ(test::RunModel("specsieve_ref.py", "'" + home.Path() + "' " + std::to_string(p.Range) + " " +
                                                         std::to_string(e) + " " + std::to_string(p.Output) + " " +
                                                         std::to_string(channels)),
                  "ok");
        RunBlocks(f, data, channels);
        double worst = 0.0, peak = 0.0;
        for (int c = 0; c < channels; ++c) {
          const std::vector<double> want = test::ReadValues<double>(home.File("out" + std::to_string(c) + ".f64"));
          ASSERT_EQ(want.size(), static_cast<size_t>(frames));
          for (int i = 0; i < frames; ++i) {
            worst = std::max(worst, std::fabs(data[static_cast<size_t>(i) * channels + c] - want[i]));
            peak = std::max(peak, std::fabs(want[i]));
          }
        }
        EXPECT_GT(peak, 0.1);
        EXPECT_LT(worst, 1e-6 * std::max(1.0, peak)) << "peak " << peak;
      }
    }
  }
}

// The level of bin j of the filter spectrum, 6 log2 |H| dB.
double BinDb(const TSpectrumFilter& f, int j) {
  return 6.0 * std::log2(std::hypot(double(f.SpectrumRe()[j]), double(f.SpectrumIm()[j])));
}

TEST(SpecsieveFilter, APointSetsTheGainAtItsBinAndRangeZeroIsFlat) {
  TSpectrumFilter f;
  f.Reserve();
  for (int e = 0; e <= 3; ++e) {
    TSpectrumFilterParams p = Params(36, e);
    const int k = PointsOf(e) / 3;
    p.Curve[k] = 64;
    f.Design(p, 2);
    // Point k stands at the kernel's bin k (k rate / C), bin 2k of the N
    // points; the read-out's (k + 1) rate / C is a bin further.
    EXPECT_NEAR(BinDb(f, 2 * k), 36.0, 1e-3) << e;
    EXPECT_NEAR(BinDb(f, 2 * k + 2), 0.0, 1e-3) << e;
    EXPECT_NEAR(BinDb(f, 2 * k - 2), 0.0, 1e-3) << e;
    p.Range = 0;
    f.Design(p, 2);
    for (int j = 0; j < PointsOf(e); ++j) ASSERT_NEAR(BinDb(f, 2 * j), 0.0, 1e-3) << e << " " << j;
  }
}

TEST(SpecsieveFilter, ASineOnTheMiddleOfElevenLowPointsFallsByTheRange) {
  TSpectrumFilter f;
  f.Reserve();
  const int e = 1, c = KernelOf(e), k = 100;
  TSpectrumFilterParams p = Params(36, e);
  for (int i = k - 5; i <= k + 5; ++i) p.Curve[i] = -64;
  f.Design(p, 2);
  // k cycles in C samples.
  const int frames = 8 * FrameOf(e);
  std::vector<float> data(2 * static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    data[2 * i] = data[2 * i + 1] = 0.5f * static_cast<float>(std::sin(6.283185307179586 * k * i / c));
  RunBlocks(f, data, 2);
  std::vector<float> left(frames - 3 * FrameOf(e));
  for (size_t i = 0; i < left.size(); ++i) left[i] = data[2 * (i + 3 * FrameOf(e))];
  const double fall = test::SineLevelDb(left.data(), static_cast<int>(left.size()), double(k) / c) -
                      20.0 * std::log10(0.5);
  EXPECT_NEAR(fall, -20.0 * std::log10(64.0), 0.5);
}

TEST(SpecsieveFilter, ASizeReadsOnlyItsPoints) {
  TSpectrumFilter a, b;
  a.Reserve();
  b.Reserve();
  TSpectrumFilterParams p = Params(36, 0);
  a.Design(p, 2);
  p.Curve[300] = 64;
  p.Curve[2047] = -64;
  b.Design(p, 2);
  for (int j = 0; j <= KernelOf(0); ++j) {
    ASSERT_EQ(a.SpectrumRe()[j], b.SpectrumRe()[j]) << j;
    ASSERT_EQ(a.SpectrumIm()[j], b.SpectrumIm()[j]) << j;
  }
  p.Exponent = 1;
  b.Design(p, 2);
  EXPECT_NEAR(BinDb(b, 600), 36.0, 1e-3) << "e = 1 reads point 300";
}

TEST(SpecsieveFilter, OutputScaleAndAFreshRingOnANewChannelCount) {
  TSpectrumFilter f;
  f.Reserve();
  f.Design(Params(18, 2, 60), 2);
  EXPECT_DOUBLE_EQ(f.Scale(), 2.0 / 4096.0);
  f.SetOutput(-180);
  EXPECT_DOUBLE_EQ(f.Scale(), 0.125 / 4096.0);
  std::vector<float> loud = test::SeededNoise(2 * 20000, 3);
  RunBlocks(f, loud, 2);
  // One channel now: nothing of the stereo tail, silence until the first
  // block's result is due (N, plus the kernel's head, which is 0 for a flat
  // curve).
  std::vector<float> mono = test::SeededNoise(20000, 4);
  const uint64_t before = test::ThreadAllocations();
  f.Plan(1);
  RunBlocks(f, mono, 1);
  EXPECT_EQ(test::ThreadAllocations(), before);
  for (int i = 0; i < FrameOf(2); ++i) ASSERT_EQ(mono[i], 0.0f) << i;
  EXPECT_NE(mono[FrameOf(2) + KernelOf(2) / 2], 0.0f);
  // A count the plan is not for is left alone.
  std::vector<float> stereo = test::SeededNoise(512, 5), in = stereo;
  f.Process(stereo.data(), 2, 256);
  EXPECT_EQ(stereo, in);
}

// A design repeated with the same settings (a new sample rate, a Clear) keeps
// the kernel and starts a fresh ring; a change of the range, the size or a
// point the size reads makes the kernel anew, and going back gives the first.
TEST(SpecsieveFilter, ADesignMakesTheKernelAnewOnlyForAChangeItReads) {
  auto spectrum = [](const TSpectrumFilter& f) {
    return std::vector<float>(f.SpectrumRe(), f.SpectrumRe() + f.Kernel() + 1);
  };
  TSpectrumFilterParams p = Params(36, 1);
  p.Curve[40] = 50;
  TSpectrumFilter f, fresh;
  f.Reserve();
  fresh.Reserve();
  f.Design(p, 2);
  const std::vector<float> first = spectrum(f);
  std::vector<float> loud = test::SeededNoise(2 * 20000, 8);
  RunBlocks(f, loud, 2);
  f.Design(p, 2);
  EXPECT_EQ(spectrum(f), first);
  std::vector<float> a = test::SeededNoise(2 * 9000, 9), b = a;
  fresh.Design(p, 2);
  RunBlocks(f, a, 2);
  RunBlocks(fresh, b, 2);
  EXPECT_EQ(a, b) << "the same settings again: nothing of the earlier sound";

  struct Change {
    const char* what;
    void (*apply)(TSpectrumFilterParams&);
  };
  const Change changes[] = {
      {"range", [](TSpectrumFilterParams& q) { q.Range = 12; }},
      {"size", [](TSpectrumFilterParams& q) { q.Exponent = 2; }},
      {"a point it reads", [](TSpectrumFilterParams& q) { q.Curve[41] = -30; }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    TSpectrumFilterParams q = p;
    c.apply(q);
    f.Design(q, 2);
    fresh.Design(q, 2);
    EXPECT_EQ(spectrum(f), spectrum(fresh));
    EXPECT_NE(spectrum(f), first);
    f.Design(p, 2);
    EXPECT_EQ(spectrum(f), first);
  }
}

TEST(SpecsieveFilter, DesignPlanAndProcessAllocateNothing) {
  TSpectrumFilter f;
  f.Reserve();
  TSpectrumFilterParams p = Params(30, 3);
  p.Curve[10] = 50;
  std::vector<float> data = test::SeededNoise(2 * 10000, 6);
  const uint64_t before = test::ThreadAllocations();
  for (int e = 3; e >= 0; --e) {
    p.Exponent = e;
    f.Design(p, e % 2 + 1);
    RunBlocks(f, data, e % 2 + 1);
  }
  EXPECT_EQ(test::ThreadAllocations(), before);
  // Nothing designed yet: nothing processed.
  TSpectrumFilter idle;
  std::vector<float> x = test::SeededNoise(100, 7), y = x;
  idle.Process(x.data(), 2, 50);
  EXPECT_EQ(x, y);
}

TEST(SpecsieveParams, TheCheckHoldsEveryField) {
  TSpectrumFilterParams p = DefaultSpectrumFilterParams();
  EXPECT_EQ(p.Power, 1);
  EXPECT_EQ(p.Range, 18);
  EXPECT_EQ(p.Exponent, 0);
  p.Range = 99;
  p.Exponent = 7;
  p.Output = -1000;
  p.Curve[0] = 300;
  p.Curve[5] = -32768;
  p.Curve[9] = 17;
  p.Padding[1] = 9;
  CheckSpectrumFilterParams(p);
  EXPECT_EQ(p.Range, 36);
  EXPECT_EQ(p.Exponent, 3);
  EXPECT_EQ(p.Output, -180);
  EXPECT_EQ(p.Curve[0], 64);
  EXPECT_EQ(p.Curve[5], -64);
  EXPECT_EQ(p.Curve[9], 17);
  EXPECT_EQ(p.Padding[1], 9);
  p.Range = -5;
  p.Exponent = -1;
  p.Output = 999;
  CheckSpectrumFilterParams(p);
  EXPECT_EQ(p.Range, 0);
  EXPECT_EQ(p.Exponent, 0);
  EXPECT_EQ(p.Output, 180);
}

}  // namespace
}  // namespace tw::specsieve
