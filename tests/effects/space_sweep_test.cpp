// Chorus, flanger and phaser: line lengths, the reading rule's exact delays
// and the triangle types against a model of their definition,
// the triangle's sweep seen in a click train and in its offset, its starting
// phases and the pairs' aspects, the cross paths, the flanger's feedback
// ringing into exact zeros, the phaser's direct path, and a table of full-
// depth sweeps over two whole periods whose reads stay inside the line (the
// sanitizer build sees every read) and whose offset stays within its sweep.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "tests/effects/space_test_support.h"
#include "tests/support/test_size.h"

namespace tw::spacetest {
namespace sweeps {

constexpr int32_t kChorus = 0x2000;
constexpr int32_t kCrossChorus = 0x2010;
constexpr int32_t kChorus2 = 0x2040;
constexpr int32_t kFlanger = 0x2200;
constexpr int32_t kCrossFlange = 0x2210;
constexpr int32_t kFlanger2 = 0x2240;
constexpr int32_t kPhaser = 0x2400;

// Chorus IE at 48 kHz, Delay 20.0 ms: a line of 1920 samples read 960 behind
// the newest; with Depth 0 one wet sample, exactly 960 samples late.
TEST(SpaceSweep, ChorusWithoutDepthGivesOneWetSampleAtItsDelay) {
  const EffectContext cx = Context(48000);
  TIEState s;
  SetupIE(IESetting(kChorus, {50, 0, 200, 0, 100}), s, cx);
  EXPECT_EQ(s.CoefI(0), 1920);
  EXPECT_EQ(s.BufferBytes, 4 * 1920);
  EXPECT_EQ(s.CoefF(9), 960.0f);
  FreeIE(s);
  const Signal out = RunIE(IESetting(kChorus, {50, 0, 200, 0, 100}), Impulse(4000), cx);
  EXPECT_EQ(Peaks(out), (std::vector<int64_t>{0, 960}));
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[960], 1.0f);
  // The sine chorus reads before it writes: its offset 0 is the line's
  // oldest sample.
  const Signal sine = RunIE(IESetting(kChorus2, {50, 0, 200, 0, 100, 100}), Impulse(4000), cx);
  EXPECT_EQ(Peaks(sine), (std::vector<int64_t>{0, 1920}));
}

// The wet echo of each click of a train, as the centroid of its samples.
std::vector<double> EchoDelays(const Signal& wet, int64_t spacing, int64_t from, int64_t to, int64_t clicks) {
  std::vector<double> delays;
  for (int64_t c = 0; c < clicks; ++c) {
    double sum = 0, moment = 0;
    for (int64_t t = c * spacing + from; t < c * spacing + to && t < static_cast<int64_t>(wet.size()); ++t) {
      sum += wet[static_cast<size_t>(t)];
      moment += static_cast<double>(t - c * spacing) * wet[static_cast<size_t>(t)];
    }
    delays.push_back(sum != 0 ? moment / sum : -1.0);
  }
  return delays;
}

constexpr int64_t kSpacing = 240, kPeriod = 4800, kClicks = 3 * kPeriod / kSpacing;

// The echo delays of a click train every 240 samples over three periods of
// 4800 samples through an insertion type whose dry level is `dry`, each seen
// in the window [from, to) after its click.
std::vector<double> ClickTrainDelays(const EffectSetting& s, float dry, int64_t from, int64_t to) {
  Signal x(static_cast<size_t>(kClicks * kSpacing + to), 0.0f);
  for (int64_t c = 0; c < kClicks; ++c) x[static_cast<size_t>(c * kSpacing)] = 1.0f;
  Signal wet = RunIE(s, x, Context(48000));
  for (size_t i = 0; i < x.size(); ++i) wet[i] -= x[i] * dry;
  return EchoDelays(wet, kSpacing, from, to, kClicks);
}

// Every delay within lo..hi, both ends met to within 10 samples (clicks 240
// apart see a sweep's turns no closer), each period the same.
void ExpectSweep(const std::vector<double>& delays, double lo, double hi) {
  for (double d : delays) {
    EXPECT_GE(d, lo - 0.5);
    EXPECT_LE(d, hi + 0.5);
  }
  const auto [least, most] = std::minmax_element(delays.begin(), delays.end());
  EXPECT_NEAR(*least, lo, 10.0);
  EXPECT_NEAR(*most, hi, 10.0);
  const int64_t perPeriod = kPeriod / kSpacing;
  for (int64_t c = 0; c + perPeriod < kClicks; ++c)
    EXPECT_EQ(delays[static_cast<size_t>(c)], delays[static_cast<size_t>(c + perPeriod)]) << c;
}

// Frequency 10 Hz (H = 2400, a period of 4800 samples), Depth 10 %: the
// clicks' echoes sweep 960 +- 96 samples and repeat with the period. The
// delay is the one at the moment the echo is read: the first click comes
// back when the offset, rising from the centre at 0.08 a sample, meets it,
// after 960 / 1.08 samples. Clicks 240 samples apart see the triangle's
// turns to within 10 samples.
TEST(SpaceSweep, AClickTrainShowsTheDelaySweepingWithItsPeriod) {
  const std::vector<double> delays = ClickTrainDelays(IESetting(kChorus, {1000, 10, 200, 0, 100}), 1.0f, 850, 1070);
  ExpectSweep(delays, 864.0, 1056.0);
  // Aspect 0 starts at the centre, the delay getting shorter.
  EXPECT_NEAR(delays[0], 960.0 / 1.08, 0.5);
  EXPECT_LT(delays[1], delays[0]);
}

// Aspect 0: K = H div 2, O = (L - D)/2 + (H div 2) S, the centre, moving to
// larger offsets (shorter delays); Aspect 90: K = -H, O = (L + D)/2, the
// shortest delay, moving back.
TEST(SpaceSweep, TheAspectSetsWhereTheTriangleStarts) {
  const EffectContext cx = Context(48000);
  struct Case {
    int32_t aspect;
    int32_t k;
    float o;
    bool rising;
  };
  // L 1920, Depth 50: D 960; Frequency 1000: H 2400, S 0.4.
  for (const Case c : {Case{0, 1200, 960.0f, true}, Case{90, -2400, 1440.0f, false},
                       Case{180, -1200, 960.0f, false}, Case{270, 0, 480.0f, true}}) {
    SCOPED_TRACE(c.aspect);
    TIEState s;
    SetupIE(IESetting(kChorus, {1000, 50, 200, c.aspect, 100}), s, cx);
    EXPECT_EQ(s.CoefI(2), 2400);
    EXPECT_FLOAT_EQ(s.CoefF(3), 0.4f);
    EXPECT_EQ(s.CoefI(10), c.k);
    EXPECT_FLOAT_EQ(s.CoefF(9), c.o);
    float x = 0.0f;
    bool running = true, produced = true;
    ProcessIEBlock(&x, s, 0, 0, running, produced, false, cx);
    EXPECT_EQ(s.CoefF(9) > c.o, c.rising);
    EXPECT_NEAR(std::fabs(s.CoefF(9) - c.o), 0.4f, 1e-4f);
    FreeIE(s);
  }
}

// Pair 0 runs A at Aspect L and B at Aspect R, pair 2 the other way round,
// pairs 1 and 3 both at their mean.
TEST(SpaceSweep, PairsSwapOrAverageTheAspects) {
  const EffectContext cx = Context(48000);
  struct Case {
    int32_t pair;
    int32_t kA, kB;
  };
  for (const Case c : {Case{0, 1200, -1200}, Case{2, -1200, 1200}, Case{1, -2400, -2400}, Case{3, -2400, -2400}}) {
    SCOPED_TRACE(c.pair);
    TSEState s;
    SetupSE(SESetting(kChorus, {1000, 50, 200, 0, 180}), s, c.pair, cx);
    EXPECT_EQ(s.CoefI(10), c.kA);
    EXPECT_EQ(s.CoefI(11), c.kB);
    FreeSE(s);
    // The sine types: n = N x phase div 360 (N 4800).
    SetupSE(SESetting(kChorus2, {1000, 50, 200, 0, 180}), s, c.pair, cx);
    const int32_t nA = c.pair == 0 ? 0 : (c.pair == 2 ? 2400 : 1200);
    const int32_t nB = c.pair == 0 ? 2400 : (c.pair == 2 ? 0 : 1200);
    EXPECT_EQ(s.CoefI(9), nA);
    EXPECT_EQ(s.CoefI(10), nB);
    FreeSE(s);
  }
}

// Impulse into A alone, Depth 0: B hears A's wet sample at the cross level
// on pairs 0 and 2 only; the cross flanger feeds A's read into B on every
// pair.
TEST(SpaceSweep, CrossPathsRunOnPairsZeroAndTwo) {
  const EffectContext cx = Context(48000);
  for (int32_t pair = 0; pair < 4; ++pair) {
    SCOPED_TRACE(pair);
    const bool crossOut = pair == 0 || pair == 2;
    const Pair chorus =
        RunSE(SESetting(kCrossChorus, {50, 0, 200, 0, 0, 100, 40, 100}), {Impulse(3000), Impulse(3000, 0)}, cx, pair);
    EXPECT_EQ(chorus.a[960], 1.0f);
    EXPECT_EQ(chorus.b[960], crossOut ? 0.4f : 0.0f);
    EXPECT_EQ(Peaks(chorus.b), crossOut ? std::vector<int64_t>{960} : std::vector<int64_t>{});
    // C.Flange: Ratio 0, Cross FB 50, Delay 10.0 ms (L 960, read 480 back),
    // Level 100, Cross Level 0, dry 100.
    const Pair flange = RunSE(SESetting(kCrossFlange, {50, 0, 0, 50, 100, 0, 0, 100, 0, 100}),
                              {Impulse(3000), Impulse(3000, 0)}, cx, pair);
    EXPECT_EQ(flange.a[480], 1.0f);
    EXPECT_EQ(flange.b[480], 0.0f);
    EXPECT_EQ(flange.b[960], 0.5f);
  }
}

// Feedback 99 on a fixed 1 ms read: the flanger rings on for seconds, and
// its line decays into exact zeros.
TEST(SpaceSweep, AFlangerWithFeedback99RingsOnAndDecaysToExactZeros) {
  const EffectContext cx = Context(48000);
  TIEState s;
  SetupIE(IESetting(kFlanger, {50, 0, 99, 20, 0, 100}), s, cx);
  ASSERT_EQ(s.CoefI(0), 192);
  Signal x = Impulse(48000);
  bool running = true, produced = true;
  ProcessIEBlock(x.data(), s, 0, 47999, running, produced, false, cx);
  EXPECT_NEAR(std::fabs(x[47999 / 96 * 96]), std::pow(0.99, 47999 / 96 - 1), 1e-3);
  double lastSecond = 0;
  for (int64_t i = 47000; i < 48000; ++i) lastSecond += std::fabs(x[static_cast<size_t>(i)]);
  EXPECT_GT(lastSecond, 0.05);
  for (int second = 0; second < 8; ++second) {  // 0.99 a pass falls below 2^-48 in 3300 passes (6.6 s)
    std::fill(x.begin(), x.end(), 0.0f);
    ProcessIEBlock(x.data(), s, 0, 47999, running, produced, false, cx);
  }
  const float* line = static_cast<const float*>(s.Buffer);
  for (int32_t i = 0; i < 192; ++i) ASSERT_EQ(line[i], 0.0f) << i;
  for (float v : x) ASSERT_EQ(v, 0.0f);
  FreeIE(s);
}

// 44.1 kHz, Centerfreq 4000: an 11-sample line; with Level 0 and no
// resonance the output is the direct path alone, 6 samples late.
TEST(SpaceSweep, ThePhasersDirectPathComesFromHalfItsLineAgo) {
  const EffectContext cx = Context(44100);
  TIEState s;
  SetupIE(IESetting(kPhaser, {10, 90, 0, 50, 4000, 0, 0}), s, cx);
  EXPECT_EQ(s.CoefI(0), 11);
  FreeIE(s);
  const Signal x = Noise(500, 4);
  const Signal out = RunIE(IESetting(kPhaser, {10, 90, 0, 50, 4000, 0, 0}), x, cx, 64);
  for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(out[i], i < 6 ? 0.0f : x[i - 6]) << i;
  // A centre frequency above the rate keeps a line of one sample.
  SetupIE(IESetting(kPhaser, {10, 90, 0, 50, 20000, 0, 0}), s, Context(8000));
  EXPECT_EQ(s.CoefI(0), 1);
  FreeIE(s);
  const Signal one = RunIE(IESetting(kPhaser, {10, 90, -60, 50, 20000, 0, 40, 100}), x, Context(8000));
  for (float v : one) ASSERT_TRUE(std::isfinite(v));
}

// Noise, then silence: the low-pass memory and the line fall to exact zeros
// (the memory would otherwise sink to the smallest denormal number, which
// (R - 1)/R of it rounds back to, and stay there).
TEST(SpaceSweep, ThePhasersMemoryFallsToZeroInSilence) {
  const EffectContext cx = Context(48000);
  for (int32_t code : {kPhaser, 0x2440}) {
    SCOPED_TRACE(code);
    TIEState ie;
    TSEState se;
    SetupIE(IESetting(code), ie, cx);
    SetupSE(SESetting(code), se, 1, cx);
    Signal a = Noise(4800, 3), b = Noise(4800, 4);
    for (int round = 0; round < 3; ++round) {
      bool running = true, produced = true;
      ProcessIEBlock(a.data(), ie, 0, 4799, running, produced, false, cx);
      float* chans[2] = {a.data(), b.data()};
      ProcessSEBlock(chans, se, 0, 4799, running, produced, false, cx);
      std::fill(a.begin(), a.end(), 0.0f);
      std::fill(b.begin(), b.end(), 0.0f);
    }
    EXPECT_EQ(ie.CoefF(6), 0.0f);
    EXPECT_EQ(se.CoefF(24), 0.0f);
    EXPECT_EQ(se.CoefF(25), 0.0f);
    for (float v : a) ASSERT_EQ(v, 0.0f);
    FreeIE(ie);
    FreeSE(se);
  }
}

// The reading rule: i = floor(X), f = X - floor(X); position W + X holds the
// sample written L - X samples earlier. At 44.1 kHz a Delay of 0.3 ms gives
// L = 26 and the whole offset 13, which reads the sample 13 back alone (odd
// or even alike); 0.2 ms gives L = 17 and the offset 8.5, half of the
// samples 8 and 9 back.
TEST(SpaceSweep, TheReadingRuleTakesAWholeOffsetsOwnSample) {
  const EffectContext cx = Context(44100);
  const Signal odd = RunIE(IESetting(kChorus, {50, 0, 3, 0, 100}), Impulse(100), cx);
  EXPECT_EQ(Peaks(odd), (std::vector<int64_t>{0, 13}));
  EXPECT_EQ(odd[13], 1.0f);
  const Signal even = RunIE(IESetting(kChorus, {50, 0, 4, 0, 100}), Impulse(100), cx);  // L = 35, X = 17.5
  EXPECT_EQ(Peaks(even), (std::vector<int64_t>{0, 17, 18}));
  const Signal half = RunIE(IESetting(kChorus, {50, 0, 2, 0, 100}), Impulse(100), cx);
  EXPECT_EQ(Peaks(half), (std::vector<int64_t>{0, 8, 9}));
  EXPECT_EQ(half[8], 0.5f);
  EXPECT_EQ(half[9], 0.5f);
}

// The triangle-swept insertion types as their definition gives them, in
// double precision: the line of L samples, its write position W, the offset
// O stepped by +-S with the counter K, the line read at X = O with i =
// floor(X) and f = X - floor(X) (so that the position W + X holds the sample
// written L - X samples earlier, also where X is whole or, at full depth,
// just below 0), and each type's steps.
class TriangleModel {
 public:
  TriangleModel(int32_t code, const EffectSetting& p, int32_t rate) : code_(code) {
    const bool phaser = code == kPhaser;
    const int pAspect = code == kChorus ? 3 : code == kFlanger ? 4 : 5;
    const int pLevel = pAspect + 1;
    len_ = phaser ? std::max<int64_t>(rate / p.Params[4], 1)
                  : std::max<int64_t>(int64_t{rate} * p.Params[code == kChorus ? 2 : 3] * 2 / 10000, 1);
    line_.assign(static_cast<size_t>(len_), 0.0);
    const double span = static_cast<double>(len_) * p.Params[1] / 100.0;
    half_ = std::max<int64_t>(int64_t{rate} * 100 / p.Params[0] / 2, 1);
    step_ = span / static_cast<double>(half_);
    k_ = (p.Params[pAspect] + 270) % 360 * half_ * 2 / 360 - half_;
    o_ = (static_cast<double>(len_) - static_cast<double>(half_) * step_) / 2 + static_cast<double>(std::abs(k_)) * step_;
    wet_ = p.Params[pLevel] / 100.0;
    loop_ = code == kChorus ? 0.0 : p.Params[2] / 100.0;  // feedback or resonance
    if (phaser) {
      high_ = p.Params[3] / 100.0;
      const double w = (rate / 2 - 9771.0) / rate * (3.141592653589793 / 2);
      r_ = std::max((std::tan(w) + 1) / (1 - std::tan(w)), 1.0);
    }
  }
  double Run(double x) {
    double out;
    if (code_ == kChorus) {
      line_[static_cast<size_t>(w_)] = x;
      const double y = Read();
      Step();
      out = y * wet_ + x;
    } else if (code_ == kFlanger) {
      const double y = Read();
      Step();
      line_[static_cast<size_t>(w_)] = y * loop_ + x;
      out = y * wet_ + x;
    } else {
      const double y = Read();
      Step();
      out = y * wet_ + line_[static_cast<size_t>((w_ + len_ / 2) % len_)];
      lp_ = ((r_ - 1) * lp_ + y) / r_;
      line_[static_cast<size_t>(w_)] = (lp_ + (y - lp_) * high_) * loop_ + x;
    }
    w_ = (w_ + 1) % len_;
    return out;
  }

 private:
  double Read() const {
    const double whole = std::floor(o_);
    const double f = o_ - whole;
    const int64_t i = ((static_cast<int64_t>(whole) + w_) % len_ + len_) % len_;
    const int64_t j = (i + 1) % len_;
    return (1 - f) * line_[static_cast<size_t>(i)] + f * line_[static_cast<size_t>(j)];
  }
  void Step() {
    if (++k_ >= half_) k_ = -half_;
    o_ += k_ < 0 ? -step_ : step_;
  }

  int32_t code_;
  int64_t len_, w_ = 0, half_, k_;
  double step_, o_, wet_, loop_, high_ = 0, r_ = 1, lp_ = 0;
  std::vector<double> line_;
};

// A 440 Hz sine of 0.5 through the default chorus at 48 kHz (its offset is
// whole every 250 samples), a full-depth flanger sweeping at 1 Hz (its offset
// dips to just below 0 once a period) and the default phaser at 44.1 kHz:
// every sample as the model gives it.
TEST(SpaceSweep, TheTriangleTypesReadTheirLineAsTheModelDoes) {
  struct Case {
    int32_t code;
    std::initializer_list<int32_t> params;
    int32_t rate;
  };
  const Case cases[] = {{kChorus, {50, 10, 200, 0, 70}, 48000},
                        {kFlanger, {100, 100, 60, 20, 0, 40}, 48000},
                        {kPhaser, {10, 90, -60, 50, 4000, 0, 40}, 44100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const EffectSetting s = IESetting(c.code, c.params);
    const int64_t n = 2 * int64_t{c.rate};
    Signal x(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
      x[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * 3.141592653589793 * 440 * i / c.rate));
    const Signal out = RunIE(s, x, Context(c.rate), 1000);
    TriangleModel model(c.code, s, c.rate);
    double worst = 0;
    int64_t worstAt = -1;
    for (int64_t i = 0; i < n; ++i) {
      const double d = std::fabs(out[static_cast<size_t>(i)] - model.Run(x[static_cast<size_t>(i)]));
      if (d > worst) {
        worst = d;
        worstAt = i;
      }
    }
    EXPECT_LT(worst, 1e-4) << "at sample " << worstAt;
  }
}

// The sine sweep at 10 Hz (N = 4800), Depth 10 % of a 1920-sample line: A =
// 96, the offset J = (sin(n w) + 1) A, the delay L - J between 1728 and 1920
// samples, repeating every 4800; the first click (phase 0) comes back when
// t = L - J(t).
TEST(SpaceSweep, TheSineSweepFollowsItsSine) {
  const std::vector<double> delays = ClickTrainDelays(IESetting(kChorus2, {1000, 10, 200, 0, 100, 0}), 0.0f, 1700, 1930);
  ExpectSweep(delays, 1728.0, 1920.0);
  double t0 = 1728, t1 = 1920;  // t - (1920 - J(t)) rises through 0 between them
  for (int k = 0; k < 60; ++k) {
    const double t = (t0 + t1) / 2;
    const double j = (std::sin(2 * 3.141592653589793 * t / 4800) + 1) * 96;
    (t - (1920 - j) < 0 ? t0 : t1) = t;
  }
  EXPECT_NEAR(delays[0], t0, 0.5);
}

// ------------------------------------------------------------ full depth

struct Layout {
  EffectSide side;
  int32_t code;
  int delay, aspect1, aspect2;  // parameter indexes (-1: none)
  int offsetCell;               // the triangle's offset of channel A (-1: a sine type)
};

constexpr Layout kLayouts[] = {
    {EffectSide::kInsert, kChorus, 2, 3, -1, 9},       {EffectSide::kInsert, kFlanger, 3, 4, -1, 9},
    {EffectSide::kInsert, kChorus2, 2, 3, -1, -1},     {EffectSide::kInsert, kFlanger2, 3, 4, -1, -1},
    {EffectSide::kSystem, kChorus, 2, 3, 4, 8},        {EffectSide::kSystem, kCrossChorus, 2, 3, 4, 8},
    {EffectSide::kSystem, kChorus2, 2, 3, 4, -1},      {EffectSide::kSystem, kFlanger, 3, 4, 5, 8},
    {EffectSide::kSystem, kCrossFlange, 4, 5, 6, 8},   {EffectSide::kSystem, kFlanger2, 3, 4, 5, -1},
};

struct Sweep {
  int32_t rate, delay, frequency, aspect;
};

// Runs a layout at full depth over two whole periods (one when the tests run
// small: it still walks the whole sweep) in blocks of noise. A
// triangle type's blocks end at every turn of its sweep as well (the counter
// K at H - 1, where the offset is highest, and at -1, where it is lowest),
// so that the offsets seen there, and at every other block end, go to lo and
// hi.
void RunFullDepth(const Layout& l, const Sweep& w, float& lo, float& hi, float& step, int32_t& len) {
  EffectSetting s = Setting(l.side, l.code);
  s.Params[0] = w.frequency;
  s.Params[1] = 100;
  s.Params[l.delay] = w.delay;
  s.Params[l.aspect1] = w.aspect;
  if (l.aspect2 >= 0) s.Params[l.aspect2] = w.aspect + 17;
  const EffectContext cx = Context(w.rate);
  TIEState ie;
  TSEState se;
  EffectCells* cells = &ie;
  if (l.side == EffectSide::kInsert) {
    SetupIE(s, ie, cx);
  } else {
    SetupSE(s, se, 0, cx);
    cells = &se;
  }
  const bool triangle = l.offsetCell >= 0;
  len = cells->CoefI(triangle ? 0 : 16);
  step = cells->CoefF(3);
  const int64_t half = cells->CoefI(2);
  const int counterCell = 10;  // K of channel A on both sides
  const int64_t samples = int64_t{w.rate} * 100 / w.frequency * test::RepeatCount(2, 1);
  constexpr int64_t kBlock = 4096;
  const Signal noise = Noise(kBlock, 9);
  Signal a(kBlock), b(kBlock);
  lo = hi = triangle ? cells->CoefF(l.offsetCell) : 0.0f;
  for (int64_t at = 0; at < samples;) {
    int64_t n = std::min(kBlock, samples - at);
    if (triangle) {  // up to the next turn
      const int64_t k = cells->CoefI(counterCell);
      for (int64_t turn : {half - 1, int64_t{-1}}) {
        const int64_t ahead = ((turn - k) % (2 * half) + 2 * half) % (2 * half);
        if (ahead > 0) n = std::min(n, ahead);
      }
    }
    std::copy_n(noise.begin(), n, a.begin());
    std::copy_n(noise.begin(), n, b.begin());
    bool running = true, produced = true;
    if (l.side == EffectSide::kInsert) {
      ProcessIEBlock(a.data(), ie, 0, static_cast<int32_t>(n - 1), running, produced, false, cx);
    } else {
      float* chans[2] = {a.data(), b.data()};
      ProcessSEBlock(chans, se, 0, static_cast<int32_t>(n - 1), running, produced, false, cx);
    }
    if (triangle) {
      lo = std::min(lo, cells->CoefF(l.offsetCell));
      hi = std::max(hi, cells->CoefF(l.offsetCell));
    }
    const auto finite = [](float v) { return std::isfinite(v); };
    ASSERT_TRUE(std::all_of(a.begin(), a.begin() + n, finite) && std::all_of(b.begin(), b.begin() + n, finite))
        << "a block from " << at;
    at += n;
  }
  FreeIE(ie);
  FreeSE(se);
}

TEST(SpaceSweep, FullDepthSweepsReadInsideTheLineAndStayWithinTheirSweep) {
  const Sweep sweeps[] = {{88200, 983, 503, 94}, {32000, 379, 2, 136}, {192000, 1000, 1, 0}};
  for (const Sweep& w : sweeps) {
    for (const Layout& l : kLayouts) {
      // The longest sweep (two periods of 100 s at 192 kHz) runs on the
      // insertion chorus and its sine form only.
      if (w.rate == 192000 && !(l.side == EffectSide::kInsert && (l.code == kChorus || l.code == kChorus2))) continue;
      char name[40];
      std::snprintf(name, sizeof name, "%s %04X at %d", l.side == EffectSide::kInsert ? "IE" : "SE", l.code, w.rate);
      SCOPED_TRACE(name);
      float lo = 0, hi = 0, step = 0;
      int32_t len = 0;
      RunFullDepth(l, w, lo, hi, step, len);
      if (HasFatalFailure()) return;
      if (l.offsetCell < 0) continue;
      const float rounding = len * 1e-6f;  // the single-precision cell
      EXPECT_GE(lo, -step - rounding);
      EXPECT_LE(hi, len + step + rounding);
      EXPECT_LE(lo, step + rounding);  // the whole sweep is walked
      EXPECT_GE(hi, len - step - rounding);
    }
  }
}

}  // namespace sweeps
}  // namespace tw::spacetest
