// Keyslide's DSP, headless: the state block's check and derived settings, and
// the granular pitch shifter against its numpy model (keyslide_model.py) and
// numpy's spectrum.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/effects/Keyslide/dsp/keyslide_params.h"
#include "plugins/effects/Keyslide/dsp/pitch_shift.h"
#include "tests/plugins/modulation_test_support.h"

namespace tw::keyslide {
namespace {

using modtest::Noise;
using test::RunModel;
using modtest::ScratchFolder;
using modtest::Sine;

// A quiet NaN; the cases feed it and its negation to the check, so both signs must fall back to
// the defaults.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ------------------------------------------------------------ the block

TEST(KeyslideParams, DefaultsAndTheCheckHoldEachValue) {
  // The defaults: Key and Fine in the middle, a window of 124 ms and a crossfade of 2.5 ms, power
  // on.
  const TPitchShiftParams d = DefaultPitchShiftParams();
  EXPECT_EQ(d.Key, 0.5f);
  EXPECT_EQ(d.Fine, 0.5f);
  EXPECT_EQ(d.Quality, 0.6f);
  EXPECT_EQ(d.XFade, 0.05f);
  EXPECT_EQ(d.Power, 1);
  struct Case {
    float in, key, quality;
  };
  // Each case puts one input into all four floats and gives what Key (and so Fine, and XFade
  // unless the input is NaN) and Quality must become: values in 0..1 stay, those below 0 hold at
  // 0, those above 1 (1e30 and infinity too) hold at 1, and NaN of either sign takes each field's
  // default.
  const Case cases[] = {{0.25f, 0.25f, 0.25f}, {5.0f, 1.0f, 1.0f},       {-2.0f, 0.0f, 0.0f},
                        {kNaN, 0.5f, 0.6f},    {-kNaN, 0.5f, 0.6f},      {1e30f, 1.0f, 1.0f},
                        {-0.0f, 0.0f, 0.0f},   {std::numeric_limits<float>::infinity(), 1.0f, 1.0f}};
  for (const Case& c : cases) {
    // Power 7 and the padding 1, 2, 3 are outside any float rule, so the checks below show the
    // check leaves the bytes after the floats alone.
    TPitchShiftParams p{c.in, c.in, c.in, c.in, 7, {1, 2, 3}};
    CheckPitchShiftParams(p);
    EXPECT_EQ(p.Key, c.key) << c.in;
    EXPECT_EQ(p.Quality, c.quality) << c.in;
    EXPECT_EQ(p.Fine, c.key) << c.in;
    // XFade's NaN falls back to its own default 0.05, not to the 0.5 of Key and Fine.
    EXPECT_EQ(p.XFade, std::isnan(c.in) ? 0.05f : c.key) << c.in;
    EXPECT_EQ(p.Power, 7) << "the power byte stays";
    EXPECT_EQ(p.Padding[2], 3);
  }
}

TEST(KeyslideParams, ReadoutsRatioWindowAndFade) {
  struct Semi {
    float key;
    int semitones;
  };
  // Key spans 24 semitones around 0.5; the last two cases sit at -1.5 and +1.5 semitones and read
  // -2 and 2, so halves round away from zero.
  for (const Semi s : {Semi{0.0f, -12}, Semi{0.5f, 0}, Semi{1.0f, 12}, Semi{0.5f + 7.0f / 24.0f, 7},
                       Semi{0.4375f, -2}, Semi{0.5f + 1.5f / 24.0f, 2}})
    EXPECT_EQ(KeySemitones(s.key), s.semitones) << s.key;
  EXPECT_EQ(FineCents(0.0f), -50);
  EXPECT_EQ(FineCents(1.0f), 50);
  EXPECT_EQ(FineCents(0.5f), 0);
  // The ratio is 2^(-cents/1200): a shift up reads the grain faster, so 1200 cents gives 0.5 and
  // -1200 gives 2.
  EXPECT_EQ(ShiftRatio(0), 1.0f);
  EXPECT_FLOAT_EQ(ShiftRatio(1200), 0.5f);
  EXPECT_FLOAT_EQ(ShiftRatio(-1200), 2.0f);
  EXPECT_NEAR(ShiftRatio(700), 1.0 / std::exp2(700.0 / 1200.0), 1e-7);
  // Quality runs the window from 10 ms at 0 to 200 ms at 1: 0.6 gives 10 + 0.6 × 190 = 124 ms,
  // 5952 samples at 48000, and the readout "124".
  EXPECT_EQ(WindowSamples(0.0f, 44100), 441);
  EXPECT_EQ(WindowSamples(1.0f, 44100), 8820);
  EXPECT_EQ(WindowSamples(0.6f, 48000), 5952);
  // XFade 1 is 50 ms but is held to a quarter of the window: 441 / 4 gives 110; 0.05 is 2.5 ms,
  // 120 samples at 48000, and the readout "2.5".
  EXPECT_EQ(FadeSamples(1.0f, 441, 44100), 110);
  EXPECT_EQ(FadeSamples(0.05f, 5952, 48000), 120);
  EXPECT_EQ(FadeSamples(0.0f, 5952, 48000), 0);
  EXPECT_EQ(QualityReadout(0.6f), "124");
  EXPECT_EQ(XFadeReadout(0.05f), "2.5");
  // The quarter of the shortest window, 10 ms, is 2.5 ms, which is 0.05 of the 50 ms range.
  EXPECT_NEAR(MaxXFade(0.0f), 0.05f, 1e-7);
  // The longest grain stays below 0.42 of a second and within the half-second rings.
  for (int rate : {8000, 22050, 44100, 48000, 96000, 192000}) {
    EXPECT_LT(MaxGrainSamples(rate) + 1, 0.42 * rate) << rate;
    // MaxGrainSamples must equal the grain of the longest window at a 1250-cent shift.
    EXPECT_EQ(MaxGrainSamples(rate), GrainSamples(MaxWindowSamples(rate), ShiftRatio(1250)));
  }
}

// ------------------------------------------------------------ the shifter

struct Shifter {
  // Stores are made for rates up to reserve, then the rings are set to half a second at rate; each
  // test calls Configure on s before Run.
  explicit Shifter(int rate, int reserve = 48000) {
    s.Reserve(reserve);
    s.SetLength(rate / 2);
  }
  // Processes a copy in place and returns it, so the caller's input stays for comparison.
  std::vector<float> Run(std::vector<float> x) {
    s.ProcessSamples(x.data(), static_cast<int>(x.size()));
    return x;
  }
  TPitchShift s;
};

TEST(KeyslideShifter, RatioOneDelaysTheInputByExactlyOneWindow) {
  // The defaults at 44100 Hz: window 5468, crossfade 110; and a hard-edged case.
  struct Case {
    int window, fade;
  };
  // 5468 is 124 ms at 44100 with its 2.5 ms fade of 110; 441 and 997 take a quarter of the window,
  // 110 and 249; 1000 takes no fade at all.
  for (const Case c : {Case{5468, 110}, Case{441, 110}, Case{1000, 0}, Case{997, 249}}) {
    Shifter sh(44100);
    sh.s.Configure(1.0f, c.window, c.fade);
    const std::vector<float> x = Noise(30000, 17);
    const std::vector<float> y = sh.Run(x);
    double worst = 0.0;
    for (size_t i = 0; i < y.size(); ++i) {
      // At ratio 1 the output must be the input delayed by exactly the window, zeros before it,
      // whatever the fade.
      const float want = i >= static_cast<size_t>(c.window) ? x[i - c.window] : 0.0f;
      worst = std::max(worst, static_cast<double>(std::fabs(y[i] - want)));
    }
    EXPECT_LE(worst, 1e-6) << c.window << " " << c.fade;
  }
}

TEST(KeyslideShifter, MatchesItsNumpyModelAcrossShiftsAndFades) {
  ScratchFolder dir;
  // len is the ring length, half a second, as Shifter sets it, so the model keeps rings of the
  // same size.
  const int rate = 8000, len = rate / 2;
  struct Case {
    int cents;
    float quality, xfade;
  };
  // Shifts both ways past an octave and past a fifth, a small one, none, and fades from none to
  // the full one.
  const Case cases[] = {{-1250, 0.6f, 0.05f}, {-700, 1.0f, 1.0f}, {700, 0.0f, 0.2f},
                        {1250, 1.0f, 0.1f},   {50, 0.3f, 0.0f},   {0, 0.6f, 0.05f}};
  const std::vector<float> x = Noise(12000, 5);
  ASSERT_TRUE(test::WriteValues(dir.File("in.f32"), x));
  for (const Case& c : cases) {
    const float ratio = ShiftRatio(c.cents);
    const int window = WindowSamples(c.quality, rate);
    const int fade = FadeSamples(c.xfade, window, rate);
    Shifter sh(rate);
    sh.s.Configure(ratio, window, fade);
    const std::vector<float> y = sh.Run(x);
    std::ostringstream args;
    // The ratio goes to the model as its float bits, so both shift by exactly the same float and
    // not a rounded decimal.
    args << "shift '" << dir.File("in.f32") << "' '" << dir.File("out.f32") << "' " << std::bit_cast<uint32_t>(ratio)
         << " " << window << " " << fade << " " << len;
    ASSERT_EQ(RunModel("keyslide_model.py", args.str()), "ok");
    const std::vector<float> want = test::ReadValues<float>(dir.File("out.f32"));
    ASSERT_EQ(want.size(), y.size());
    int differ = 0;
    // Only the first three differing samples are reported one by one; the count holds them all.
    for (size_t i = 0; i < y.size(); ++i)
      if (std::fabs(y[i] - want[i]) > 1e-7f && differ++ < 3) ADD_FAILURE() << c.cents << " at " << i;
    EXPECT_EQ(differ, 0) << c.cents << " cents: " << differ << " samples differ";
  }
}

TEST(KeyslideShifter, A441HzSinePeaksWhereTheShiftPutsIt) {
  ScratchFolder dir;
  const int rate = 44100;
  const TPitchShiftParams d = DefaultPitchShiftParams();
  const int window = WindowSamples(d.Quality, rate), fade = FadeSamples(d.XFade, window, rate);
  for (const int cents : {-1200, -700, 700, 1200, -50, 50}) {
    Shifter sh(rate);
    sh.s.Configure(ShiftRatio(cents), window, fade);
    const std::vector<float> y = sh.Run(Sine(rate * 3, 441.0, rate));
    ASSERT_TRUE(test::WriteValues(dir.File("y.f32"), y));
    const std::string out =
        RunModel("keyslide_model.py", "peak '" + dir.File("y.f32") + "' 44100 " + std::to_string(window) + " 4096");
    std::istringstream in(out);
    double peak = 0.0, bin = 0.0;
    ASSERT_TRUE(in >> peak >> bin) << out;
    // The peak must fall within one bin of 441 × 2^(cents/1200); for 700 cents that is about 660.8
    // Hz.
    const double want = 441.0 * std::exp2(cents / 1200.0);
    EXPECT_LE(std::fabs(peak - want), bin) << cents << " cents: peak " << peak << " Hz, want " << want;
  }
}

TEST(KeyslideShifter, HardBoundariesWithoutACrossfade) {
  Shifter sh(8000);
  const float ratio = ShiftRatio(500);
  sh.s.Configure(ratio, 400, 0);
  std::vector<float> x = Noise(1000, 3);
  // With window 400 and 1000 samples, the last grain was cut at sample 800.
  sh.Run(x);  // grains at samples 0, 400 and 800
  // The last grain: the most recent inputs as they are, no ramp at either end ...
  const int grainLen = GrainSamples(400, ratio);
  sh.s.CutGrain();
  const float* g = sh.s.GrainData();
  for (int k = 0; k < grainLen; ++k) ASSERT_EQ(g[k], x[1000 - grainLen + k]) << k;
  // The sample after the grain is a zero, which the resampler may read as a neighbour.
  EXPECT_EQ(g[grainLen], 0.0f);
  // ... and laid in by replacing: the output ring holds exactly the resampled grain.
  sh.s.Resample();
  std::vector<float> res(sh.s.GrainData(), sh.s.GrainData() + 400);
  sh.s.OverlapAdd();
  // With no fade, OverlapAdd replaces the 400 samples from Pos instead of adding to them.
  for (int k = 0; k < 400; ++k) ASSERT_EQ(sh.s.OutRing()[(sh.s.Pos() + k) % sh.s.Len()], res[k]) << k;
  EXPECT_EQ(sh.s.LastFade(), 0);
  // After OverlapAdd the countdown stands at a full window, 400 samples to the next grain.
  EXPECT_EQ(sh.s.Countdown(), 400);
}

TEST(KeyslideShifter, ResamplingRoundsHalvesToEvenAndReadsZeroOutsideTheGrain) {
  Shifter sh(8000);
  // Ratio 1: every position is a half, rounded to even, with weights 0 and 1:
  // the grain comes out unchanged.
  sh.s.Configure(1.0f, 9, 0);
  std::vector<float> x(20);
  for (int i = 0; i < 20; ++i) x[i] = static_cast<float>(i + 1);
  sh.Run(x);
  sh.s.CutGrain();
  const std::vector<float> cut(sh.s.GrainData(), sh.s.GrainData() + 9);
  sh.s.Resample();
  for (int b = 0; b < 9; ++b) EXPECT_EQ(sh.s.GrainData()[b], cut[b]) << b;
  // Below -12 semitones the last position can reach past the grain's
  // closing zero, and reads 0 there too.
  const float ratio = ShiftRatio(-1250);
  const float step = 1.0f / ratio;
  int window = 9;
  // Searches upward from 9 for a window whose last position, rounded as nearbyint rounds in the
  // default mode, lands on GrainLen + 1, one past the closing zero; 4000 only bounds the search.
  while (static_cast<int>(std::nearbyint(step * static_cast<float>(window - 1) + 0.5f)) !=
             GrainSamples(window, ratio) + 1 &&
         window < 4000)
    ++window;
  ASSERT_LT(window, 4000) << "no window puts the last position past the grain";
  Shifter down(8000);
  down.s.Configure(ratio, window, 0);
  // An input of all ones makes every grain sample 1, so a 0 can only come from reading outside the
  // grain.
  down.Run(std::vector<float>(5000, 1.0f));
  down.s.CutGrain();
  EXPECT_EQ(down.s.GrainLen(), GrainSamples(window, ratio));
  down.s.Resample();
  EXPECT_EQ(down.s.GrainData()[window - 1], 0.0f) << "both neighbours of the last position read 0";
  EXPECT_EQ(down.s.GrainData()[0], 1.0f);
  EXPECT_GT(down.s.GrainData()[window - 2], 0.0f);
}

TEST(KeyslideShifter, SettingsClearOnlyWhenTheWindowOrFadeChange) {
  Shifter sh(44100);
  sh.s.Configure(1.0f, 5468, 110);
  sh.Run(Noise(7000, 9));
  const std::vector<float> in(sh.s.InRing(), sh.s.InRing() + sh.s.Len());
  const std::vector<float> out(sh.s.OutRing(), sh.s.OutRing() + sh.s.Len());
  const int pos = sh.s.Pos(), countdown = sh.s.Countdown(), grainLen = sh.s.GrainLen();
  // Configure returns whether it cleared: a new ratio alone keeps the rings, the position and the
  // grain.
  EXPECT_FALSE(sh.s.Configure(ShiftRatio(700), 5468, 110)) << "a new ratio alone";
  EXPECT_EQ(sh.s.Pos(), pos);
  EXPECT_EQ(sh.s.Countdown(), countdown);
  EXPECT_EQ(sh.s.GrainLen(), grainLen);
  EXPECT_EQ(sh.s.LastFade(), 110);
  EXPECT_EQ(std::memcmp(sh.s.InRing(), in.data(), in.size() * 4), 0);
  EXPECT_EQ(std::memcmp(sh.s.OutRing(), out.data(), out.size() * 4), 0);
  // A new window clears the position, the grain, the fade and both rings.
  EXPECT_TRUE(sh.s.Configure(ShiftRatio(700), 5000, 110)) << "a new window";
  EXPECT_EQ(sh.s.Pos(), 0);
  EXPECT_EQ(sh.s.GrainLen(), 0);
  EXPECT_EQ(sh.s.LastFade(), 0);
  for (int i = 0; i < sh.s.Len(); ++i) ASSERT_EQ(sh.s.InRing()[i] + sh.s.OutRing()[i], 0.0f);
  sh.Run(Noise(3000, 4));
  // A new crossfade alone clears as well.
  EXPECT_TRUE(sh.s.Configure(ShiftRatio(700), 5000, 111)) << "a new crossfade";
  EXPECT_EQ(sh.s.Pos(), 0);
}

TEST(KeyslideShifter, TheStoresMadeOnceServeEveryRateUpToTheirs) {
  TPitchShift s;
  s.Reserve(192000);
  const int ring = s.RingCapacity(), grain = s.GrainCapacity();
  // The rings hold half a second at the reserved rate: 192000 / 2.
  EXPECT_EQ(ring, 96000);
  EXPECT_LT(grain, 0.42 * 192000);
  for (int rate : {8000, 44100, 48000, 96000, 192000}) {
    ASSERT_TRUE(s.Fits(rate)) << rate;
    s.SetLength(rate / 2);
    EXPECT_EQ(s.Len(), rate / 2);
    const int window = MaxWindowSamples(rate);
    // The longest window with a quarter fade and the longest grain, so each rate tests the largest
    // stores it needs.
    s.Configure(ShiftRatio(1250), window, window / 4);
    std::vector<float> x = Noise(window * 3, 2);
    s.ProcessSamples(x.data(), static_cast<int>(x.size()));
    EXPECT_EQ(s.RingCapacity(), ring);
    EXPECT_EQ(s.GrainCapacity(), grain);
  }
  // A rate just above the reserved one does not fit.
  EXPECT_FALSE(s.Fits(192002));
  // Nothing happens while Len is 0.
  TPitchShift empty;
  std::vector<float> x = {1.0f, 2.0f};
  // With Len still 0, processing leaves the samples untouched.
  empty.ProcessSamples(x.data(), 2);
  EXPECT_EQ(x, (std::vector<float>{1.0f, 2.0f}));
}

TEST(KeyslideShifter, TheFourOperationsOfTheEffect) {
  const std::vector<float> x = Noise(3000, 21);
  // Three shifters set alike, each fed the same input once, so each output starts from the same
  // empty state.
  Shifter a(8000), b(8000), c(8000);
  for (Shifter* s : {&a, &b, &c}) s->s.Configure(ShiftRatio(300), 500, 50);
  const std::vector<float> want = a.Run(x);
  plug::TWavBuffer src, dst;
  src.CopyFrom(x.data(), 3000);
  b.s.ProcessTo(src, dst);
  ASSERT_EQ(dst.Count(), 3000);
  // ProcessTo writes what in-place processing gives into dst, leaving src as it was.
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(dst[i], want[i]) << i;
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(src[i], x[i]) << "src stays";
  plug::TWavBuffer sum;
  sum.CopyFrom(x.data(), 3000);
  c.s.ProcessAdd(src, sum);
  // ProcessAdd adds the shifted output onto what sum already holds.
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(sum[i], x[i] + want[i]) << i;
  a.s.Clear();
  EXPECT_EQ(a.s.Pos(), 0);
  EXPECT_EQ(a.s.Countdown(), 0);
  EXPECT_EQ(a.s.GrainLen(), 0);
  // After Clear, 600 zeros (more than the 500-sample window) give zeros: nothing of the earlier
  // input comes out.
  EXPECT_EQ(a.Run(std::vector<float>(600, 0.0f)), std::vector<float>(600, 0.0f)) << "no tail after Clear";
}

}  // namespace
}  // namespace tw::keyslide
