// Wobbet's DSP, headless: the state block's check, the slow random source,
// the three blocks, the eight channels with their mix, and one channel
// against its numpy model (wobbet_model.py).

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/effects/Wobbet/dsp/f1unit.h"
#include "plugins/effects/Wobbet/dsp/wobbet_blocks.h"
#include "plugins/effects/Wobbet/dsp/wobbet_dsp.h"
#include "plugins/effects/Wobbet/dsp/wobbet_params.h"
#include "tests/plugins/modulation_test_support.h"

namespace tw::wobbet {
namespace {

using modtest::Noise;

// A quiet NaN used as a hostile knob value; the check gives a NaN knob that knob's default instead
// of clamping it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Seeds counted up from a start: one start gives one sequence.
uint32_t CountingSeed(void* context) { return (*static_cast<uint32_t*>(context))++; }

// ------------------------------------------------------------ the block

TEST(WobbetParams, DefaultsLabelsAndTheCheck) {
  const TTremoloVibratoParams d = DefaultTremoloVibratoParams();
  const float want[kKnobCount] = {0.7f, 0.6f, 0.7f, 1.0f, 0.7f, 0.7f, 0.6f};
  for (int i = 0; i < kKnobCount; ++i) EXPECT_EQ(d.Knob(i), want[i]) << kKnobLabels[i];
  EXPECT_EQ(d.Power, 1);
  EXPECT_STREQ(kKnobLabels[1], "Chorus Size");
  EXPECT_STREQ(kKnobLabels[6], "Gain");
  // Out-of-range knobs are clamped: -2 becomes 0, and 3 and 1e30 become 1. NaN of either sign
  // falls back to the knob's default, 0.7 at index 2 and 0.6 for Gain. 0.25 is in range and stays.
  // The check leaves everything after the seven knobs alone, so Power 0 and the padding 9s
  // survive.
  TTremoloVibratoParams p{-2.0f, 3.0f, kNaN, 1e30f, -0.0f, 0.25f, -kNaN, 0, {9, 9, 9}};
  CheckTremoloVibratoParams(p);
  const float held[kKnobCount] = {0.0f, 1.0f, 0.7f, 1.0f, 0.0f, 0.25f, 0.6f};
  for (int i = 0; i < kKnobCount; ++i) EXPECT_EQ(p.Knob(i), held[i]) << kKnobLabels[i];
  EXPECT_EQ(p.Power, 0) << "the power byte stays";
  EXPECT_EQ(p.Padding[0], 9);
}

TEST(WobbetParams, ChorusLengthAndGain) {
  struct Case {
    float size;
    int rate, length;
  };
  // Each case gives a line length in samples for a size and rate. Size 0 still yields a line of 2
  // samples at 8000 Hz. Size 1 at 192000 gives 1921, the same as MaxChorusLength at that rate.
  for (const Case c : {Case{0.0f, 44100, 5}, Case{1.0f, 44100, 442}, Case{0.5f, 48000, 49}, Case{1.0f, 192000, 1921},
                       Case{0.6f, 44100, 71}, Case{0.0f, 8000, 2}})
    EXPECT_EQ(ChorusLength(c.size, c.rate), c.length) << c.size << " " << c.rate;
  EXPECT_EQ(MaxChorusLength(192000), 1921);
  // The expected gains fit 2^(4g - 2): g 0 gives 0.25, 0.5 gives 1 and 1 gives 4. For 0.6, 4 * 0.6
  // - 2 = 0.4, so the gain is 2^0.4, about 1.32.
  EXPECT_EQ(OutputGain(0.0f), 0.25f);
  EXPECT_EQ(OutputGain(0.5f), 1.0f);
  EXPECT_EQ(OutputGain(1.0f), 4.0f);
  EXPECT_NEAR(OutputGain(0.6f), std::exp2(0.4), 1e-6);
}

// ------------------------------------------------------------ the source

TEST(WobbetSource, StaysWithinZeroToOneAndSwingsOverItFromTheStart) {
  TF1 f;
  // At rate 48000, X and the observed minimum both begin at 0.5. The expected coefficient K is
  // tan(pi / 96000), and OneMinusK must equal exactly 1 - K.
  f.Create(48000.0f, 1.0f, 12345u);
  EXPECT_EQ(f.X, 0.5f);
  EXPECT_EQ(f.Minimum, 0.5f);
  EXPECT_NEAR(f.K, std::tan(3.14159265358979 / 96000.0), 1e-9);
  EXPECT_EQ(f.OneMinusK, 1.0f - f.K);
  float low = 1.0f, high = 0.0f;
  // Within 40 steps the output must reach below 0.05 and above 0.95. So the movement covers nearly
  // the whole range from the start, rather than growing out of the middle.
  for (int i = 0; i < 40; ++i) {
    const float v = f.Next();
    low = std::min(low, v);
    high = std::max(high, v);
  }
  EXPECT_LT(low, 0.05f) << "the first values span the range";
  EXPECT_GT(high, 0.95f);
  // A million steps check the bound on every single value. The minimum and maximum tracked inside
  // the source must have moved off their 0.5 start.
  for (int i = 0; i < 1000000; ++i) {
    const float v = f.Next();
    ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << i << ": " << v;
  }
  EXPECT_LT(f.Minimum, 0.5f);
  EXPECT_GT(f.Maximum, 0.5f);
  // At rates of a few samples k reaches its bound of 1.
  TF1 g;
  g.Create(1.0f, 1.0f, 1u);
  EXPECT_EQ(g.K, 1.0f);
  // With K held at 1, a thousand steps must still stay within 0..1.
  for (int i = 0; i < 1000; ++i) {
    const float v = g.Next();
    ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << v;
  }
}

TEST(WobbetSource, OneSeedGivesOneSequence) {
  TF1 a, b, c;
  a.Create(44100.0f, 1.0f, 7u);
  b.Create(44100.0f, 1.0f, 7u);
  c.Create(44100.0f, 1.0f, 8u);
  bool differs = false;
  // Bit patterns are compared, so equal seeds must give identical floats, not merely close ones.
  // Seed 8 only has to differ somewhere within the 5000 values.
  for (int i = 0; i < 5000; ++i) {
    const float va = a.Next(), vb = b.Next(), vc = c.Next();
    ASSERT_EQ(std::bit_cast<uint32_t>(va), std::bit_cast<uint32_t>(vb)) << i;
    differs = differs || va != vc;
  }
  EXPECT_TRUE(differs);
}

// ------------------------------------------------------------ the blocks

TEST(WobbetBlocks, TremoloOfDepthZeroPassesBitForBit) {
  TATremolo t;
  t.Setup(0.0f, 44100, 3u);
  std::vector<float> x = Noise(10000, 1);
  // A negative zero and a denormal are planted in the input. A depth-0 tremolo must keep even
  // their bit patterns: adding +0 would turn -0.0 into +0.0, and flushing would zero the denormal,
  // and either would fail the memcmp.
  x[5] = -0.0f;
  x[6] = 1e-40f;
  const std::vector<float> in = x;
  t.ProcessSamples(x.data(), static_cast<int>(x.size()));
  EXPECT_EQ(std::memcmp(x.data(), in.data(), x.size() * 4), 0);
  // Depth 1 scales each sample by 1 - F: never louder, never inverted.
  TATremolo full;
  full.Setup(1.0f, 44100, 3u);
  std::vector<float> y = in;
  full.ProcessSamples(y.data(), static_cast<int>(y.size()));
  for (size_t i = 0; i < y.size(); ++i) ASSERT_LE(std::fabs(y[i]), std::fabs(in[i])) << i;
}

TEST(WobbetBlocks, AClickTrainShowsTheChorusReadPointWithinItsRange) {
  const int rate = 8000, length = ChorusLength(1.0f, rate);  // 81 samples
  ASSERT_EQ(length, 81);
  for (const float depth : {0.0f, 0.5f, 1.0f}) {
    TAVibrato v;
    v.Reserve(length);
    v.Setup(length, depth, rate, 99u);
    // A click every 100 samples is longer than the 81-sample line. So each click's delayed copies
    // land within its own window of 100 outputs, and every window belongs to exactly one click.
    const int period = 100, n = rate * 4;
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    for (int i = 0; i < n; i += period) x[i] = 1.0f;
    std::vector<float> y = x;
    v.ProcessSamples(y.data(), n);
    // Behind the newest sample (0 behind), the reads lie between L - 1 and
    // L - 1 - depth (L - 2), the interpolation's neighbour one nearer.
    const double far = length - 1, near = length - 1 - depth * (length - 2);
    double lowest = far, highest = 0.0;
    for (int click = 0; click + period <= n; click += period) {
      // This click's outputs and their mean age.
      double sum = 0.0, weighted = 0.0;
      for (int age = 0; age < period; ++age) {
        const float out = y[click + age];
        // Only samples the click reached are bounded. The interpolated read spreads a click over
        // two neighbouring ages, which is why the lower limit allows floor(near) - 1.
        if (out == 0.0f) continue;
        ASSERT_GE(age, std::floor(near) - 1) << depth << " click " << click;
        ASSERT_LE(age, far) << depth << " click " << click;
        sum += out;
        weighted += out * age;
      }
      if (click == 0 || sum == 0.0) continue;
      lowest = std::min(lowest, weighted / sum);
      highest = std::max(highest, weighted / sum);
    }
    EXPECT_GE(lowest, near - 1.0) << depth;
    EXPECT_LE(highest, far) << depth;
    // The random movement swings the read point over the range.
    EXPECT_LT(lowest, near + 0.2 * (far - near) + 1.0) << depth;
    EXPECT_GT(highest, far - 0.2 * (far - near) - 1.0) << depth;
  }
}

TEST(WobbetBlocks, WowOfDepthZeroIsAFixedOnePole) {
  for (const float base : {1.0f, 0.3f, 0.05f, 0.0f}) {
    TAFilter w;
    // Depth 0 freezes the coefficient at base. The output must then equal, bit for bit, the
    // one-pole y = b*x + (1 - b)*y computed in the same float order. Base 1 passes the input
    // unchanged, and base 0 keeps the output at 0.
    w.Setup(0.0f, base, 44100, 5u);
    std::vector<float> x = Noise(5000, 2);
    std::vector<float> y = x;
    w.ProcessSamples(y.data(), static_cast<int>(y.size()));
    float state = 0.0f;
    for (size_t i = 0; i < x.size(); ++i) {
      state = base * x[i] + (1.0f - base) * state;
      ASSERT_EQ(y[i], state) << base << " at " << i;
    }
  }
  // With depth the coefficient wanders below b_w: never a louder step than b_w allows.
  TAFilter w;
  w.Setup(1.0f, 0.5f, 44100, 5u);
  EXPECT_EQ(w.DepthFactor(), 0.5f);
  std::vector<float> step(2000, 1.0f);
  // A unit step from rest climbs toward 1 from below. Any value above 1 would show a coefficient
  // outside 0..b.
  w.ProcessSamples(step.data(), 2000);
  for (int i = 0; i < 2000; ++i) ASSERT_LE(step[i], 1.0f);
  // A decaying tail ends in 0, not in denormal numbers.
  std::vector<float> silence(20000, 0.0f);
  w.ProcessSamples(silence.data(), 20000);
  EXPECT_EQ(w.State(), 0.0f);
}

// ------------------------------------------------------------ eight channels

TWobbetDsp& Seeded(TWobbetDsp& dsp, uint32_t& seed) {
  // Installs the counting source, so each source the DSP creates at Setup draws the caller's next
  // seed.
  dsp.SetSeedSource(CountingSeed, &seed);
  return dsp;
}

TEST(WobbetDsp, DryWetZeroWithGainHalfPassesBitForBit) {
  // The lines are made for rates up to 48000, so a setup at 44100 fits. DryWet 0 is all dry and
  // Gain 0.5 is 1x, so all eight channels must come out byte-identical.
  TWobbetDsp dsp(48000);
  TTremoloVibratoParams p = DefaultTremoloVibratoParams();
  p.DryWet = 0.0f;
  p.Gain = 0.5f;
  dsp.Setup(p, 44100);
  std::vector<std::vector<float>> ch;
  plug::TWavBuffer bufs[8];
  for (int c = 0; c < 8; ++c) {
    ch.push_back(Noise(3000, 10 + c));
    bufs[c].Attach(ch.back().data(), 3000);
  }
  const auto in = ch;
  dsp.Process(bufs, 8);
  for (int c = 0; c < 8; ++c) EXPECT_EQ(std::memcmp(ch[c].data(), in[c].data(), 3000 * 4), 0) << c;
  // All wet at 0 dB: each channel through its own blocks.
  p.DryWet = 1.0f;
  dsp.Setup(p, 44100);
  dsp.Process(bufs, 8);
  for (int c = 0; c < 8; ++c) EXPECT_NE(ch[c], in[c]) << c;
  EXPECT_NE(ch[0], ch[1]);
}

TEST(WobbetDsp, ADepthKeepsTheChorusLineAndTheSizeClearsIt) {
  uint32_t seed = 1;
  TWobbetDsp dsp(48000);
  Seeded(dsp, seed);
  TTremoloVibratoParams p = DefaultTremoloVibratoParams();
  dsp.Setup(p, 44100);
  std::vector<float> x = Noise(1000, 3);
  plug::TWavBuffer b;
  b.Attach(x.data(), 1000);
  dsp.Process(&b, 1);
  // After one block at the default size of 0.6, the 71-sample line holds audio. Its content and
  // write position are the reference for the setups that follow.
  const int length = dsp.Chorus(0).Length(), write = dsp.Chorus(0).WriteIndex();
  EXPECT_EQ(length, 71);
  const std::vector<float> line(dsp.Chorus(0).Line(), dsp.Chorus(0).Line() + length);
  EXPECT_NE(line, std::vector<float>(static_cast<size_t>(length), 0.0f));
  for (const int field : {0, 2, 3, 4, 5, 6}) {
    TTremoloVibratoParams q = p;
    // Every knob except Chorus Size (index 1) is moved. None of these setups may touch the line or
    // its write position, so turning them keeps the chorus tail.
    q.Knob(field) = 0.1f;
    dsp.Setup(q, 44100);
    EXPECT_EQ(dsp.Chorus(0).WriteIndex(), write) << kKnobLabels[field];
    EXPECT_EQ(std::vector<float>(dsp.Chorus(0).Line(), dsp.Chorus(0).Line() + length), line) << kKnobLabels[field];
    // Every source is replaced: the movement restarts from 0.5, its range forgotten.
    EXPECT_EQ(dsp.Tremolo(0).Source().X, 0.5f);
    EXPECT_EQ(dsp.Chorus(3).Source().Minimum, 0.5f);
    EXPECT_EQ(dsp.Wow(7).Source().Maximum, 0.5f + 0.00001f);
  }
  // Moving the size from 0.6 to 0.7 changes the length. The line then comes back all zeros, with
  // writing restarting at index 0.
  p.ChorusSize = 0.7f;
  dsp.Setup(p, 44100);
  EXPECT_EQ(dsp.Chorus(0).Length(), ChorusLength(0.7f, 44100));
  EXPECT_EQ(dsp.Chorus(0).WriteIndex(), 0);
  for (int i = 0; i < dsp.Chorus(0).Length(); ++i) ASSERT_EQ(dsp.Chorus(0).Line()[i], 0.0f);
}

TEST(WobbetDsp, OneSeedGivesOneOutput) {
  // Each run gets a fresh DSP and its own counter, so the starting seed is the only thing the runs
  // share. Left and right are joined into one vector for a single comparison.
  auto run = [](uint32_t start) {
    uint32_t seed = start;
    TWobbetDsp dsp(48000);
    Seeded(dsp, seed);
    dsp.Setup(DefaultTremoloVibratoParams(), 48000);
    std::vector<float> l = Noise(5000, 4), r = Noise(5000, 5);
    plug::TWavBuffer b[2];
    b[0].Attach(l.data(), 5000);
    b[1].Attach(r.data(), 5000);
    dsp.Process(b, 2);
    l.insert(l.end(), r.begin(), r.end());
    return l;
  };
  EXPECT_EQ(run(100), run(100));
  EXPECT_NE(run(100), run(101));
  // Without an injected source two set-ups differ.
  TWobbetDsp a(48000), b(48000);
  a.Setup(DefaultTremoloVibratoParams(), 48000);
  b.Setup(DefaultTremoloVibratoParams(), 48000);
  std::vector<float> x = Noise(2000, 6), y = x;
  plug::TWavBuffer bx, by;
  bx.Attach(x.data(), 2000);
  by.Attach(y.data(), 2000);
  a.Process(&bx, 1);
  b.Process(&by, 1);
  // Both DSPs got the same input and settings, so their outputs can only differ through the seeds
  // each setup drew.
  EXPECT_NE(x, y);
}

TEST(WobbetDsp, OneChannelMatchesItsNumpyModel) {
  modtest::ScratchFolder dir;
  const std::vector<float> x = Noise(6000, 7);
  // The model reads the same input file for all six runs.
  ASSERT_TRUE(test::WriteValues(dir.File("in.f32"), x));
  // The cases are the defaults; every knob at its top except Wow Freq at 0.4; and low depths with
  // a 0.35 mix.
  const TTremoloVibratoParams cases[] = {
      DefaultTremoloVibratoParams(),
      {1.0f, 1.0f, 1.0f, 0.4f, 1.0f, 1.0f, 1.0f, 1, {0, 0, 0}},
      {0.2f, 0.0f, 0.5f, 0.05f, 0.3f, 0.35f, 0.2f, 1, {0, 0, 0}},
  };
  for (const int rate : {8000, 44100}) {
    for (const TTremoloVibratoParams& p : cases) {
      // A fresh DSP and counter per run means channel 0's three sources always get seeds 500, 501
      // and 502. The same list is passed to the model.
      uint32_t seed = 500;
      TWobbetDsp dsp(48000);
      Seeded(dsp, seed);
      dsp.Setup(p, rate);  // channel 0 draws seeds 500, 501, 502
      std::vector<float> y = x;
      plug::TWavBuffer b;
      b.Attach(y.data(), static_cast<int>(y.size()));
      dsp.Process(&b, 1);
      std::ostringstream args;
      args << "chain '" << dir.File("in.f32") << "' '" << dir.File("out.f32") << "' " << rate << " 500,501,502 ";
      // Knobs are passed as their float bit patterns, so the model starts from exactly the floats
      // the C++ side used, with no decimal rounding.
      for (int i = 0; i < kKnobCount; ++i) args << (i ? "," : "") << std::bit_cast<uint32_t>(p.Knob(i));
      ASSERT_EQ(test::RunModel("wobbet_model.py", args.str()), "ok");
      const std::vector<float> want = test::ReadValues<float>(dir.File("out.f32"));
      ASSERT_EQ(want.size(), y.size());
      int differ = 0;
      // Every sample more than 1e-6 off is counted in differ, but only the first three are
      // reported.
      for (size_t i = 0; i < y.size(); ++i)
        if (std::fabs(y[i] - want[i]) > 1e-6f && differ++ < 3)
          ADD_FAILURE() << rate << " at " << i << ": " << y[i] << " vs " << want[i];
      EXPECT_EQ(differ, 0) << rate;
    }
  }
}

TEST(WobbetDsp, LinesMadeOnceServeEveryRateUpToTheirs) {
  // A DSP built for 192000 fits every rate up to it and none above. Reserve(384000) extends the
  // lines, and Free drops them so that no rate fits.
  TWobbetDsp dsp(192000);
  for (const int rate : {8000, 44100, 96000, 192000}) EXPECT_TRUE(dsp.Fits(rate)) << rate;
  EXPECT_FALSE(dsp.Fits(200000));
  TTremoloVibratoParams p = DefaultTremoloVibratoParams();
  p.ChorusSize = 1.0f;
  dsp.Setup(p, 192000);
  EXPECT_EQ(dsp.Chorus(5).Length(), 1921);
  dsp.Reserve(384000);
  EXPECT_TRUE(dsp.Fits(384000));
  dsp.Free();
  EXPECT_FALSE(dsp.Fits(8000));
  std::vector<float> x = Noise(100, 8);
  const std::vector<float> in = x;
  plug::TWavBuffer b;
  b.Attach(x.data(), 100);
  dsp.Process(&b, 1);
  EXPECT_EQ(x, in) << "nothing runs once freed";
}

}  // namespace
}  // namespace tw::wobbet
