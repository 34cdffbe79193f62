// Bandwell's DSP headless: the coefficient tables against their telling
// rows, every type's impulse response against the analytic transfer function
// of its section chain, the lookups, the silent skip and the flush, and the
// check of the state block.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

#include "plugins/effects/Bandwell/dsp/bandwell_filter.h"
#include "plugins/effects/Bandwell/dsp/bandwell_params.h"
#include "plugins/effects/Bandwell/dsp/bandwell_response.h"
#include "tests/plugins/spectral_test_support.h"

namespace tw::bandwell {
namespace {

using cplx = std::complex<double>;
// Converts hertz to radians per sample as 2π·hz/rate; 1000 Hz at 44100 gives about 0.1425.
constexpr double kTwoPi = 6.283185307179586476925286766559;

// Each row pairs a table entry with its expected frequency and both coefficients; a false flag
// skips the one-percent check for that side only.
TEST(BandwellTables, TellingRowsWithinOnePercent) {
  struct Row {
    int entry;
    double freq, low, high;
    bool lowChecked, highChecked;
  };
  const Row rows[] = {
      {0, 0.45349121, 0.825806, 0.452299, true, true},     {3000, 0.27038574, 0.750309, 0.428688, true, true},
      {6000, 0.08728027, 0.414120, 0.292972, true, true},  {7000, 0.02624512, 0.151308, 0.131720, true, true},
      {7400, 0.00183106, 0.0109838, 0.0113070, false, true},
  };
  const TCoefEntry* low = LowPassCoefTable();
  const TCoefEntry* high = HighPassCoefTable();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entry);
    EXPECT_NEAR(low[r.entry].Freq, r.freq, 1e-8);
    // The two tables share one frequency column, so every entry's frequency must match exactly.
    EXPECT_EQ(high[r.entry].Freq, low[r.entry].Freq);
    if (r.lowChecked) {
      EXPECT_NEAR(low[r.entry].Coef, r.low, 0.01 * r.low);
    }
    if (r.highChecked) {
      EXPECT_NEAR(high[r.entry].Coef, r.high, 0.01 * r.high);
    }
  }
  // Steps of exactly 1/16384 from 7430/16384 down to 2/16384.
  EXPECT_EQ(low[0].Freq, 7430.0f / 16384.0f);
  // Stepping down from 7430 to 2 in steps of one gives 7429 entries, which this and the loop below
  // require of kCoefEntries. Exact float equality holds because every value is a small multiple of
  // 2^-14.
  EXPECT_EQ(low[kCoefEntries - 1].Freq, 2.0f / 16384.0f);
  for (int i = 1; i < kCoefEntries; ++i) ASSERT_EQ(low[i - 1].Freq - low[i].Freq, 1.0f / 16384.0f) << i;
}

TEST(BandwellTables, LookupTakesTheNearestTabulatedFrequencyAtOrAbove) {
  const TCoefEntry* low = LowPassCoefTable();
  const TCoefEntry* high = HighPassCoefTable();
  // At this rate entry i stands for 7430 − i Hz, so 1000 Hz is entry 6430 and 999.5 Hz also lands
  // there, on the first tabulated frequency at or above it. 1000.5 Hz moves up to 1001 Hz, entry
  // 6429.
  const float rate = 16384.0f;  // one entry a hertz
  EXPECT_EQ(LookupLowPassCoef(rate, 1000.0f), low[6430].Coef);
  EXPECT_EQ(LookupLowPassCoef(rate, 999.5f), low[6430].Coef);
  EXPECT_EQ(LookupLowPassCoef(rate, 1000.5f), low[6429].Coef);
  // 1 Hz lies below the lowest tabulated 2 Hz, so it takes the last entry, 7428.
  EXPECT_EQ(LookupHighPassCoef(rate, 1.0f), high[7428].Coef);
  // Above 0.4535 of the rate (or no number at all): entry 0.
  for (const float f : {0.46f * 44100.0f, 30000.0f, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(LookupLowPassCoef(44100.0f, f), low[0].Coef) << f;
    EXPECT_EQ(LookupHighPassCoef(44100.0f, f), high[0].Coef) << f;
  }
  // Setup at 0.46 of the rate must store entry 0 of each table: B from the low-pass table and A
  // from the high-pass one.
  TBandwell f;
  f.Setup(kPeak, 6.0f, 1.0f, 0.46f * 48000.0f, 48000.0f);
  EXPECT_EQ(f.B, low[0].Coef);
  EXPECT_EQ(f.A, high[0].Coef);
}

// The analytic transfer function of a filter set up as f.
cplx Analytic(const TBandwell& f, double w) {
  // z^-1 on the unit circle, e^(−jw).
  const cplx z1 = std::polar(1.0, -w);  // z^-1
  // A one-pole low-pass, B / (1 − (1 − B)·z^-1), with the stored OneMinusB as the feedback.
  const cplx lp = f.B / (1.0 - f.OneMinusB * z1);
  const cplx lpA = f.A / (1.0 - f.OneMinusA * z1);
  cplx section;
  switch (f.Type) {
    case kLowPass:
    case kLowShelf: section = lp; break;
    case kHighPass:
    // The high-pass is the same pole built on A, subtracted from one.
    case kHighShelf: section = 1.0 - lpA; break;
    // Peak and any other type use a band-pass section, 2·lp·(1 − lpA).
    default: section = 2.0 * lp * (1.0 - lpA); break;
  }
  const int m = f.Sections();
  // Blends the m − 1 and m section cascades by R; with taps 1.5 (R 0.5, m 2) this is 0.5·s +
  // 0.5·s².
  const cplx out = m == 1 ? section : (1.0 - f.R) * std::pow(section, m - 1) + double(f.R) * std::pow(section, m);
  if (f.Type == kLowPass || f.Type == kHighPass) return out;
  // Peak and shelf types add a dry path, so at G 0 the response is exactly one.
  return 1.0 + double(f.G) * out;
}

// A single-frequency DFT of a 65536-sample impulse response must match the analytic magnitude to
// within 0.01 dB.
TEST(BandwellFilter, EveryTypesImpulseResponseFollowsItsChain) {
  const double rate = 44100.0;
  const int length = 1 << 16;
  const double freqs[] = {50, 120, 300, 700, 1000, 1500, 3000, 6000, 10000, 16000};
  for (int type = 0; type <= 4; ++type) {
    for (const float taps : {1.0f, 1.5f, 2.0f, 3.7f, 4.0f}) {
      SCOPED_TRACE("type " + std::to_string(type) + " taps " + std::to_string(taps));
      TBandwell f;
      f.Setup(type, 9.0f, taps, 1000.0f, static_cast<float>(rate));
      std::vector<float> h(length, 0.0f);
      h[0] = 1.0f;
      f.Process(h.data(), length);
      int compared = 0;
      for (const double hz : freqs) {
        const double w = kTwoPi * hz / rate;
        const cplx want = Analytic(f, w);
        if (std::abs(want) < 1e-3) continue;  // deeper than -60 dB: float rounding rules
        cplx got = 0.0;
        for (int n = 0; n < length; ++n) got += double(h[n]) * std::polar(1.0, -w * n);
        EXPECT_NEAR(20.0 * std::log10(std::abs(got)), 20.0 * std::log10(std::abs(want)), 0.01) << hz << " Hz";
        ++compared;
      }
      // At least four of the ten frequencies must lie above −60 dB, so that no combination passes
      // with nothing compared.
      EXPECT_GE(compared, 4);
    }
  }
}

TEST(BandwellFilter, TapsSplitIntoSectionsAndABlend) {
  struct Case {
    float taps;
    int n;
    float r;
    int sections;
  };
  // Taps t splits into N whole sections plus a blend R into one more; 3.7 gives N 3, R 0.7 and 4
  // sections. Values below 1 and NaN fall to one section, and values above 4 are held at four.
  const Case cases[] = {{1.0f, 1, 0.0f, 1}, {1.5f, 1, 0.5f, 2}, {2.0f, 1, 1.0f, 2},
                        {3.7f, 3, 0.7f, 4}, {4.0f, 3, 1.0f, 4}, {0.2f, 1, 0.0f, 1},
                        {9.0f, 3, 1.0f, 4}, {std::numeric_limits<float>::quiet_NaN(), 1, 0.0f, 1}};
  for (const Case& c : cases) {
    TBandwell f;
    f.Setup(kLowPass, 0.0f, c.taps, 1000.0f, 48000.0f);
    EXPECT_EQ(f.N, c.n) << c.taps;
    EXPECT_NEAR(f.R, c.r, 1e-6) << c.taps;
    EXPECT_EQ(f.Sections(), c.sections) << c.taps;
  }
  TBandwell f;
  f.Setup(kPeak, 12.0f, 1.0f, 1000.0f, 48000.0f);
  EXPECT_FLOAT_EQ(f.G, 3.0f);  // 2^(12/6) - 1
}

TEST(BandwellFilter, SilenceWithZeroStatesPassesAndATailEndsInExactZeros) {
  // Type −1 lies outside the five types and must still pass silence and end its tail.
  for (int type = -1; type <= 4; ++type) {
    SCOPED_TRACE(type);
    TBandwell f;
    f.Setup(type, 12.0f, 3.5f, 2000.0f, 48000.0f);
    std::vector<float> block(256, 0.0f);
    // A negative zero must come back with its sign, so the comparison is memcmp, since −0.0 == 0.0
    // would hide a sign change.
    block[7] = -0.0f;
    const std::vector<float> silent = block;
    f.Process(block.data(), 256);
    EXPECT_EQ(std::memcmp(block.data(), silent.data(), 256 * sizeof(float)), 0);

    // Noise loads the section states, so the silence that follows rings on.
    std::vector<float> x = test::SeededNoise(256, 3);
    f.Process(x.data(), 256);
    // Silence after sound rings on, then ends in exact zeros for good.
    bool ended = false;
    // Up to 2000 blocks of 256 samples, about 10.7 seconds at 48 kHz, are allowed for the tail to
    // end.
    for (int b = 0; b < 2000 && !ended; ++b) {
      std::fill(block.begin(), block.end(), 0.0f);
      f.Process(block.data(), 256);
      // The bit pattern must be exactly +0.0; a negative zero or a denormal does not count as
      // ended.
      ended = std::all_of(block.begin(), block.end(), [](float v) { return std::bit_cast<uint32_t>(v) == 0u; });
    }
    EXPECT_TRUE(ended);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(f.S[k], 0.0);
      EXPECT_EQ(f.T[k], 0.0);
    }
    // The threshold is 2^-24.
    EXPECT_EQ(f.Threshold, 1.0f / 16777216.0f);
  }
}

TEST(BandwellFilter, PassTypesIgnoreGainAndZeroDecibelsPassBitForBit) {
  const std::vector<float> in = test::SeededNoise(4096, 11);
  for (const int type : {kLowPass, kHighPass}) {
    TBandwell a, b;
    a.Setup(type, 0.0f, 2.5f, 800.0f, 48000.0f);
    b.Setup(type, 24.0f, 2.5f, 800.0f, 48000.0f);
    std::vector<float> x = in, y = in;
    a.Process(x.data(), 4096);
    b.Process(y.data(), 4096);
    EXPECT_EQ(x, y) << type;
    // The gain has no effect on the pass types, yet the filter still changes the signal.
    EXPECT_NE(x, in) << type;
  }
  // At 0 dB G is 2^0 − 1 = 0, so these types must return their input bit for bit, negative zero
  // included.
  for (const int type : {kPeak, kLowShelf, kHighShelf}) {
    TBandwell f;
    f.Setup(type, 0.0f, 3.0f, 800.0f, 48000.0f);
    std::vector<float> x = in;
    x[5] = -0.0f;
    const std::vector<float> before = x;
    f.Process(x.data(), 4096);
    EXPECT_EQ(std::memcmp(x.data(), before.data(), x.size() * sizeof(float)), 0) << type;
  }
}

TEST(BandwellFilter, TwoChannelsInStepGiveWhatEachGivesAlone) {
  const std::vector<float> inL = test::SeededNoise(3000, 21), inR = test::SeededNoise(3000, 22);
  const std::vector<float> silence(3000, 0.0f);
  for (int type = 0; type <= 4; ++type) {
    for (const float taps : {1.0f, 2.5f, 4.0f}) {
      SCOPED_TRACE("type " + std::to_string(type) + " taps " + std::to_string(taps));
      TBandwell a, b, c, d;
      for (TBandwell* f : {&a, &b, &c, &d}) f->Setup(type, 7.5f, taps, 900.0f, 44100.0f);
      // Sound on both, then silence on the right only, then on both.
      for (const auto& [l, r] : {std::pair{&inL, &inR}, std::pair{&inL, &silence}, std::pair{&silence, &silence}}) {
        std::vector<float> x = *l, y = *r, x1 = *l, y1 = *r;
        a.ProcessPair(b, x.data(), y.data(), 3000);
        c.Process(x1.data(), 3000);
        d.Process(y1.data(), 3000);
        ASSERT_EQ(std::memcmp(x.data(), x1.data(), 3000 * sizeof(float)), 0);
        ASSERT_EQ(std::memcmp(y.data(), y1.data(), 3000 * sizeof(float)), 0);
        // After each phase, the paired filters' states must equal those of the filters that ran
        // alone.
        for (int k = 0; k < 4; ++k) {
          ASSERT_EQ(a.S[k], c.S[k]);
          ASSERT_EQ(b.T[k], d.T[k]);
        }
      }
    }
  }
}

TEST(BandwellParams, TheCheckHoldsEveryFieldAndCarriesTheRest) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  TEqualizerParams p = DefaultEqualizerParams();
  EXPECT_EQ(p.Power, 1);
  for (uint8_t on : p.BandOn) EXPECT_EQ(on, 0);
  // Fields outside the band records are set to odd values to show that the check leaves them as
  // they are.
  p.Reserved = 0xDEADBEEF;
  p.Padding = 7;
  p.BandOn[3] = 1;
  struct Case {
    TBandRecord in, out;
  };
  // Records are Type, Frequency, Gain and Taps. Type is rounded and held to 0..4, frequency to
  // 20..20000, gain to ±96 and taps to 1..4. NaN takes 0, 20, 0 and 1.
  const Case cases[] = {
      {{9.0f, 1e9f, 1e9f, 9.0f}, {4.0f, 20000.0f, 96.0f, 4.0f}},
      {{-3.0f, -5.0f, -1e9f, -2.0f}, {0.0f, 20.0f, -96.0f, 1.0f}},
      {{2.6f, 440.0f, 3.5f, 2.25f}, {3.0f, 440.0f, 3.5f, 2.25f}},
      {{1.5f, 440.0f, 0.0f, 1.0f}, {2.0f, 440.0f, 0.0f, 1.0f}},  // halves to even
      {{nan, nan, nan, nan}, {0.0f, 20.0f, 0.0f, 1.0f}},
      {{inf, -inf, inf, -inf}, {4.0f, 20.0f, 96.0f, 1.0f}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) p.Bands[i] = cases[i].in;
  CheckEqualizerParams(p);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(p.Bands[i].Type, cases[i].out.Type) << i;
    EXPECT_EQ(p.Bands[i].Frequency, cases[i].out.Frequency) << i;
    EXPECT_EQ(p.Bands[i].Gain, cases[i].out.Gain) << i;
    EXPECT_EQ(p.Bands[i].Taps, cases[i].out.Taps) << i;
  }
  EXPECT_EQ(p.Reserved, 0xDEADBEEFu);
  EXPECT_EQ(p.Padding, 7);
  EXPECT_EQ(p.BandOn[3], 1);
  EXPECT_EQ(p.Power, 1);
}

TEST(BandwellResponse, APeakShowsItsGainAtItsFrequencyAndNoBandIsFlat) {
  TEqualizerParams p = DefaultEqualizerParams();
  // With no band on, all 4096 points are 0 dB.
  std::vector<double> flat = BandwellResponse(p, 44100.0f);
  ASSERT_EQ(flat.size(), 4096u);
  for (double l : flat) ASSERT_NEAR(l, 0.0, 1e-6);
  p.BandOn[2] = 1;
  p.Bands[2] = {0.0f, 1000.0f, 12.0f, 1.0f};
  const std::vector<double> r = BandwellResponse(p, 44100.0f);
  // The bin of 1 kHz: (j + 1) * 44100 / 8192 = 1000.
  const int j = static_cast<int>(std::lround(1000.0 * 8192.0 / 44100.0)) - 1;
  EXPECT_NEAR(r[j], 12.0, 0.3);
  // Bin 5 is at about 32 Hz, far below the peak, so it stays near 0 dB.
  EXPECT_NEAR(r[5], 0.0, 0.5);
}

}  // namespace
}  // namespace tw::bandwell
