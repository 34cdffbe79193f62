// Ring and frequency modulation: the ring modulator's period, silence at
// level 0, its sidebands (the DTFT of its output), one modulator value for a
// system pair and a period of at least one sample; the frequency
// modulator's reductions, inputs far out of range and shapes it does not
// know.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "effects/dsp/effect_shapes.h"
#include "tests/effects/space_test_support.h"

namespace tw::spacetest {
namespace modulation {

constexpr int32_t kRing = 0x2E00;
constexpr int32_t kFreq = 0x2E80;

TEST(SpaceRingMod, ThePeriodIsTheRateOverTheFrequencyInWholeSamples) {
  struct Case {
    int32_t rate, frequency, period;
  };
  // 3200 Hz at 44.1 kHz: 13 samples (about 3392 Hz); a stored frequency past
  // the row is clamped; a rate below the frequency keeps one sample.
  for (const Case c : {Case{44100, 5, 8820}, Case{44100, 441, 100}, Case{44100, 3200, 13}, Case{48000, 0, 9600},
                       Case{8000, 100000, 2}, Case{2000, 3200, 1}}) {
    SCOPED_TRACE(c.frequency);
    TIEState s;
    SetupIE(IESetting(kRing, {c.frequency, 100}), s, Context(c.rate));
    EXPECT_EQ(s.CoefI(0), c.period);
    EXPECT_FLOAT_EQ(s.CoefF(32), static_cast<float>(2 * std::numbers::pi / c.period));
    Signal x = Noise(1000);
    bool running = true, produced = true;
    ProcessIEBlock(x.data(), s, 0, 999, running, produced, false, Context(c.rate));
    for (float v : x) ASSERT_TRUE(std::isfinite(v));
    FreeIE(s);
  }
}

TEST(SpaceRingMod, LevelZeroIsSilence) {
  const Signal ie = RunIE(IESetting(kRing, {400, 0}), Noise(3000), Context(44100));
  const Pair se = RunSE(SESetting(kRing, {400, 0}), {Noise(3000, 2), Noise(3000, 3)}, Context(44100));
  for (size_t i = 0; i < ie.size(); ++i) ASSERT_TRUE(ie[i] == 0.0f && se.a[i] == 0.0f && se.b[i] == 0.0f) << i;
}

// The magnitude of the DTFT of x at f (Hz), Hann-windowed and scaled so that
// a sine of amplitude a shows a / 2.
double Line(const Signal& x, double f, int32_t rate) {
  std::complex<double> sum = 0;
  double weight = 0;
  const double n = static_cast<double>(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / n);
    sum += w * x[i] * std::polar(1.0, -2 * std::numbers::pi * f * static_cast<double>(i) / rate);
    weight += w;
  }
  return std::abs(sum) / weight;
}

// P0 441 at 44.1 kHz (T = 100, a 441 Hz modulator) on a 1000 Hz sine: lines
// at 559 and 1441 Hz, nothing left at 1000 Hz.
TEST(SpaceRingMod, ASineComesOutAsItsTwoSidebands) {
  constexpr int32_t kRate = 44100;
  Signal x(kRate);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(0.8 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / kRate));
  const Signal y = RunIE(IESetting(kRing, {441, 100}), x, Context(kRate));
  EXPECT_NEAR(Line(x, 1000, kRate), 0.4, 1e-3);
  EXPECT_NEAR(Line(y, 559, kRate), 0.2, 1e-3);
  EXPECT_NEAR(Line(y, 1441, kRate), 0.2, 1e-3);
  EXPECT_LT(Line(y, 1000, kRate), 1e-5);
  EXPECT_LT(Line(y, 441, kRate), 1e-5);
}

// A system pair: one modulator value for both channels, kept in cell 16.
TEST(SpaceRingMod, ASystemPairSharesItsModulator) {
  const EffectContext cx = Context(48000);
  const Signal a = Noise(5000, 4);
  Signal b = a;
  for (float& v : b) v *= 2.0f;
  TSEState s;
  SetupSE(SESetting(kRing, {300, -70}), s, 3, cx);
  Pair y{a, b};
  float* chans[2] = {y.a.data(), y.b.data()};
  bool running = true, produced = true;
  ProcessSEBlock(chans, s, 0, 4999, running, produced, false, cx);
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(y.b[i], 2.0f * y.a[i]) << i;
  EXPECT_EQ(s.CoefI(8), 4999 % 160 + 1);
  EXPECT_FLOAT_EQ(s.CoefF(16), static_cast<float>(std::sin(4999 % 160 * 2 * std::numbers::pi / 160) * -0.7));
  FreeSE(s);
  const Signal ie = RunIE(IESetting(kRing, {300, -70}), a, cx, 333);
  EXPECT_TRUE(SameBits(ie, y.a));
}

// Gain4 0: out = x g1 g3 exactly; Gain2 100: out = g4 f(v k) + v g3.
TEST(SpaceFreqMod, ReducesAsItsGainsSay) {
  const EffectContext cx = Context(48000);
  const Signal x = Noise(4000, 6);
  for (int32_t shape = 0; shape < 4; ++shape) {
    SCOPED_TRACE(shape);
    const Signal plain = RunIE(IESetting(kFreq, {shape, 20, 80, 30, 60, 0}), x, cx);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(plain[i], x[i] * 0.8f * 0.6f) << i;
    const Signal shaped = RunIE(IESetting(kFreq, {shape, 35, -90, 100, 40, 70}), x, cx);
    const double k = static_cast<float>(3.5 * 2 * std::numbers::pi);
    for (size_t i = 0; i < x.size(); ++i) {
      const double v = static_cast<double>(x[i] * -0.9f);
      const double phase = v * k;
      const double f = shape == 0   ? std::sin(phase)
                       : shape == 1 ? LFOTriangle(phase)
                       : shape == 2 ? LFOSaw(phase)
                                    : LFOSquare(phase);
      ASSERT_NEAR(shaped[i], 0.7 * f + v * 0.4, 1e-6) << i;
    }
    // The system form runs each channel alone.
    const Pair se = RunSE(SESetting(kFreq, {shape, 35, -90, 100, 40, 70}), {x, Noise(4000, 7)}, cx, 1);
    EXPECT_TRUE(SameBits(se.a, shaped));
  }
}

TEST(SpaceFreqMod, InputsFarOutOfRangeReturnAtOnce) {
  const EffectContext cx = Context(48000);
  for (int32_t shape = 0; shape < 4; ++shape) {
    SCOPED_TRACE(shape);
    Signal x(64, 1e30f);
    x[1] = std::numeric_limits<float>::infinity();
    x[2] = -1e30f;
    x[3] = -std::numeric_limits<float>::infinity();
    x[4] = std::numeric_limits<float>::max();
    const Signal y = RunIE(IESetting(kFreq, {shape, 100, 100, 50, 50, 50}), x, cx);
    EXPECT_TRUE(std::isfinite(y[0]));
    EXPECT_TRUE(std::isfinite(y[2]));
  }
}

TEST(SpaceFreqMod, ShapesItDoesNotKnowPassTheSamples) {
  const Signal x = Noise(2000, 8);
  for (int32_t shape : {4, 7, -1, 1000}) {
    EXPECT_TRUE(SameBits(RunIE(IESetting(kFreq, {shape, 20, 100, 50, 50, 50}), x, Context(44100)), x)) << shape;
    const Pair se = RunSE(SESetting(kFreq, {shape}), {x, x}, Context(44100));
    EXPECT_TRUE(SameBits(se.a, x) && SameBits(se.b, x)) << shape;
  }
}

}  // namespace modulation
}  // namespace tw::spacetest
