// Levelward's DSP, headless: the log table, the stages' curves against a
// numpy model, the settling of the compressor, the gate's floor, linking,
// the channel layouts and a NaN sample that must not stick.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

#include "plugins/common/effectlib/log_table.h"
#include "plugins/effects/Levelward/dsp/dynamics.h"
#include "plugins/effects/Levelward/dsp/dynamics_params.h"
#include "tests/plugins/bitmap_fx_support.h"

namespace tw::levelward {
namespace {

using test::bfx::AllFinite;
using test::bfx::Noise;
using test::bfx::SameBits;
using test::bfx::Sine;

constexpr int32_t kRate = 48000;

std::unique_ptr<TLevelwardDsp> Made(const TDynamicsParams& p) {
  auto dsp = std::make_unique<TLevelwardDsp>();
  dsp->Recalculate(p, kRate);
  return dsp;
}

// Runs planar channels through the DSP in blocks of 256 frames.
void RunBlocks(TLevelwardDsp& dsp, std::vector<std::vector<float>>& ch, float* meters = nullptr) {
  const int frames = static_cast<int>(ch[0].size());
  std::vector<float*> p(ch.size());
  for (int done = 0; done < frames; done += 256) {
    for (size_t c = 0; c < ch.size(); ++c) p[c] = ch[c].data() + done;
    dsp.Process(p.data(), static_cast<int>(ch.size()), std::min(256, frames - done), meters);
  }
}

TDynamicsParams AllOn() {
  TDynamicsParams p = DefaultDynamicsParams();
  p.CompOn = p.ExpOn = p.GateOn = 1;
  return p;
}

// Level 1 and above, infinity included, reads 0 dB, and 0.0001 and below, zero, negatives and NaN
// included, reads -80 dB. The loop below checks the curve between those two limits.
TEST(LevelwardLogTable, ReadsLevelsAndGainsAtTheirLimits) {
  const plug::TLogTable& t = plug::SharedLogTable();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float a, db;
  };
  for (const Case c : {Case{1.0f, 0.0f}, Case{2.0f, 0.0f}, Case{inf, 0.0f}, Case{0.0001f, -80.0f},
                       Case{0.00005f, -80.0f}, Case{0.0f, -80.0f}, Case{-1.0f, -80.0f}, Case{nan, -80.0f}}) {
    EXPECT_EQ(t.LinToDb(c.a), c.db) << c.a;
  }
  // Between the limits it follows 6 log2 a closely in every decade.
  for (double a = 0.00011; a < 1.0; a *= 1.07) {
    EXPECT_NEAR(t.LinToDb(static_cast<float>(a)), 6.0 * std::log2(a), 0.02) << a;
  }
  // 2^16 is +96 dB on the 6 dB per doubling scale, so 97 and 1000 dB both stop at 65536. Very low
  // values and NaN give 0.
  EXPECT_EQ(t.DbToLin(97.0f), 65536.0f);
  EXPECT_EQ(t.DbToLin(1000.0f), 65536.0f);
  EXPECT_EQ(t.DbToLin(-300.0f), 0.0f);
  EXPECT_EQ(t.DbToLin(nan), 0.0f);
  EXPECT_EQ(t.DbToLin(0.0f), 1.0f);
  // The scale is 6 log2, not 20 log10. So -6 dB halves the level exactly, and +12 dB is two
  // doublings, which is 4.
  EXPECT_FLOAT_EQ(t.DbToLin(-6.0f), 0.5f);
  EXPECT_FLOAT_EQ(t.DbToLin(12.0f), 4.0f);
  // The table's entries as written.
  EXPECT_EQ(t[0], 0.0f);
  // Entry 0 is the 0 dB of level 1. Levels then run at 90 entries per decade, so entry 90 is 0.1
  // and entry 360 is 0.0001. From 361 the entries are gains one dB apart: entry 361 is 2^-32 (-192
  // dB), and entry 649, 288 entries on, is 2^16 (+96 dB).
  EXPECT_FLOAT_EQ(t[90], static_cast<float>(6.0 * std::log2(0.1)));
  EXPECT_FLOAT_EQ(t[360], static_cast<float>(6.0 * std::log2(0.0001)));
  EXPECT_FLOAT_EQ(t[361], std::exp2(-32.0f));
  EXPECT_EQ(t[649], 65536.0f);
}

TEST(LevelwardDsp, ANewInstanceAppliesOnlyTheOutputGainOf0DbBitForBit) {
  auto dsp = Made(DefaultDynamicsParams());
  std::vector<std::vector<float>> ch{Noise(4096, 1), Noise(4096, 2)};
  const auto in = ch;
  RunBlocks(*dsp, ch);
  EXPECT_TRUE(SameBits(ch[0], in[0]));
  EXPECT_TRUE(SameBits(ch[1], in[1]));
  // The output gain alone: +6 dB doubles.
  TDynamicsParams p = DefaultDynamicsParams();
  // The output knob spans -18 to +18 dB, and 0.5 is 0 dB. So 0.5 + 6/36 is +6 dB, which doubles:
  // 0.25 becomes 0.5.
  p.K[kOutputGain] = 0.5f + 6.0f / 36.0f;
  auto up = Made(p);
  std::vector<std::vector<float>> one{{0.25f, -0.125f}};
  RunBlocks(*up, one);
  EXPECT_FLOAT_EQ(one[0][0], 0.5f);
  EXPECT_FLOAT_EQ(one[0][1], -0.25f);
}

TEST(LevelwardDsp, TheCompressorSettlesOnItsStaticCurve) {
  TDynamicsParams p = DefaultDynamicsParams();
  p.CompOn = 1;
  p.K[kCompKnee] = 0.0f;
  p.K[kCompRatio] = 1.0f;                   // 16:1
  p.K[kCompThreshold] = 1.0f - 20.0f / 60.0f;  // -20 dB
  auto dsp = Made(p);
  // 2^(-8/6) reads -8 dB, which is 12 dB over the -20 dB threshold. At 16:1 only 12/16 = 0.75 dB
  // of that is left, so the last sample of one second at kRate settles at -19.25 dB.
  const float level = static_cast<float>(std::exp2(-8.0 / 6.0));
  std::vector<std::vector<float>> ch{std::vector<float>(48000, level)};
  RunBlocks(*dsp, ch);
  EXPECT_NEAR(6.0 * std::log2(ch[0].back()), -19.25, 0.05);
}

TEST(LevelwardDsp, AGateAtMinus96NeverAttenuatesAboveIt) {
  TDynamicsParams p = DefaultDynamicsParams();
  p.GateOn = 1;
  p.K[kGateThreshold] = 0.0f;
  p.K[kGateRange] = 1.0f;
  p.K[kGateAttack] = 0.0f;
  auto dsp = Made(p);
  // LinToDb never reads below -80 dB. With the threshold at -96, no sample falls under it,
  // including those in the quiet 1e-4 channel, so both channels pass unchanged.
  std::vector<std::vector<float>> ch{Noise(8192, 3, 1.0f), Noise(8192, 4, 1e-4f)};
  const auto in = ch;
  RunBlocks(*dsp, ch);
  EXPECT_TRUE(SameBits(ch[0], in[0]));
  EXPECT_TRUE(SameBits(ch[1], in[1]));
}

TEST(LevelwardDsp, ANaNSampleDoesNotStickInTheGainStates) {
  for (int channels : {1, 2, 6, 7}) {
    SCOPED_TRACE(channels);
    TDynamicsParams p = AllOn();
    p.K[kStereoLink] = 1.0f;
    auto dsp = Made(p);
    std::vector<std::vector<float>> ch(static_cast<size_t>(channels), std::vector<float>(256, 0.1f));
    // After the NaN, a fifth of a second of a -20 dB sine must bring every output sample and
    // compressor 0's two gain states back to finite values. This is checked for each channel
    // count.
    for (auto& c : ch) c[10] = std::numeric_limits<float>::quiet_NaN();
    RunBlocks(*dsp, ch);
    for (auto& c : ch) c = Sine(9600, 1000.0, -20.0);
    RunBlocks(*dsp, ch);
    for (const auto& c : ch) EXPECT_TRUE(AllFinite(c));
    EXPECT_TRUE(std::isfinite(dsp->Compressor(0).G1()));
    EXPECT_TRUE(std::isfinite(dsp->Compressor(0).G2()));
  }
}

TEST(LevelwardDsp, LinkOneGivesBothChannelsTheMeanGainAndZeroLeavesThemApart) {
  TDynamicsParams p = DefaultDynamicsParams();
  p.CompOn = 1;
  p.K[kCompRatio] = 1.0f;
  p.K[kCompThreshold] = 0.5f;  // -30 dB
  p.K[kCompAttack] = 0.1f;
  struct Case {
    float link;
    bool same;
  };
  for (const Case c : {Case{1.0f, true}, Case{0.0f, false}}) {
    SCOPED_TRACE(c.link);
    p.K[kStereoLink] = c.link;
    auto dsp = Made(p);
    std::vector<std::vector<float>> ch{Sine(4800, 440.0, -6.0), Sine(4800, 440.0, -30.0)};
    const auto in = ch;
    RunBlocks(*dsp, ch);
    int apart = 0;
    // The first 100 samples are skipped so the attack can settle. Samples near zero crossings are
    // skipped because there the output/input ratio is ill-conditioned. Two gains count as apart
    // when they differ by more than 1e-4 of the larger one.
    for (size_t i = 100; i < in[0].size(); ++i) {
      if (std::fabs(in[0][i]) < 1e-3f || std::fabs(in[1][i]) < 1e-3f) continue;
      const double gl = ch[0][i] / in[0][i], gr = ch[1][i] / in[1][i];
      if (std::fabs(gl - gr) > 1e-4 * std::max(gl, gr)) ++apart;
    }
    if (c.same) {
      EXPECT_EQ(apart, 0);
    } else {
      EXPECT_GT(apart, 1000);
    }
  }
  // The mean of the two states, in dB, with link 1.
  TDynamics2 d;
  // Attack and release of 1 make both coefficients 1, so each state jumps to its target in one
  // sample. Link 1 gives a pull of 0.5, which moves both states onto their mean, so G1 equals G2
  // exactly.
  d.SetCompressor(0.0, 16.0, -30.0, 1.0, 1.0);
  float l[1] = {0.5f}, r[1] = {0.001f};
  d.ProcessPairSamples(l, r, 1, 1.0f);
  EXPECT_EQ(d.G1(), d.G2());
}

// Six and seven channels: (0, 1) as stereo with the link, (2, 3) unlinked,
// (4, 5) linked, channel 6 alone, each by a group of its own.
TEST(LevelwardDsp, SixAndSevenChannelsRunTheirGroupsByTheLinkRules) {
  TDynamicsParams p = AllOn();
  p.K[kStereoLink] = 0.7f;
  p.K[kCompThreshold] = 0.5f;
  p.K[kOutputGain] = 0.6f;
  for (int channels : {6, 7}) {
    SCOPED_TRACE(channels);
    std::vector<std::vector<float>> ch;
    // Each channel gets its own seed and a larger amplitude, from 0.1 up to 0.82, so the stages
    // act differently on every channel.
    for (int c = 0; c < channels; ++c) ch.push_back(Noise(2048, 10 + static_cast<uint32_t>(c), 0.1f + 0.12f * c));
    const auto in = ch;
    auto dsp = Made(p);
    RunBlocks(*dsp, ch);
    // The same pairs through a stereo instance, linked or not, and the last
    // channel through a mono one.
    auto pair = [&](int a, float link) {
      // A fresh stereo instance is built from the same params with only the link replaced. Its
      // output must match the multichannel pair bit for bit.
      TDynamicsParams q = p;
      q.K[kStereoLink] = link;
      auto s = Made(q);
      std::vector<std::vector<float>> two{in[static_cast<size_t>(a)], in[static_cast<size_t>(a) + 1]};
      RunBlocks(*s, two);
      EXPECT_TRUE(SameBits(two[0], ch[static_cast<size_t>(a)])) << a;
      EXPECT_TRUE(SameBits(two[1], ch[static_cast<size_t>(a) + 1])) << a;
    };
    pair(0, 0.7f);
    pair(2, 0.0f);
    pair(4, 0.7f);
    if (channels == 7) {
      auto m = Made(p);
      std::vector<std::vector<float>> one{in[6]};
      RunBlocks(*m, one);
      EXPECT_TRUE(SameBits(one[0], ch[6]));
    }
  }
}

TEST(LevelwardDsp, OtherChannelCountsPassBitForBit) {
  TDynamicsParams p = AllOn();
  // With all stages on and +18 dB of output gain, the samples of these layouts come out unchanged.
  p.K[kOutputGain] = 1.0f;
  for (int channels : {3, 4, 5, 8}) {
    auto dsp = Made(p);
    std::vector<std::vector<float>> ch(static_cast<size_t>(channels), Noise(512, 5));
    const auto in = ch;
    RunBlocks(*dsp, ch);
    for (int c = 0; c < channels; ++c) EXPECT_TRUE(SameBits(ch[static_cast<size_t>(c)], in[static_cast<size_t>(c)])) << channels;
  }
}

TEST(LevelwardDsp, MetersHoldTheInputAndOutputPeaks) {
  TDynamicsParams p = DefaultDynamicsParams();
  p.K[kOutputGain] = 1.0f;  // +18 dB after the meters
  auto dsp = Made(p);
  std::vector<float> a{0.5f, -0.25f}, b{0.1f, -0.75f};
  float* two[2] = {a.data(), b.data()};
  // The meters are prefilled with 9 so that every slot is seen to be written. Slots 0 and 1 hold
  // the input peaks of channels 0 and 1, and slots 2 and 3 hold the output peaks.
  float m[4] = {9, 9, 9, 9};
  dsp->Process(two, 2, 2, m);
  EXPECT_EQ(m[0], 0.5f);
  EXPECT_EQ(m[1], 0.75f);
  EXPECT_EQ(m[2], 0.5f);
  EXPECT_EQ(m[3], 0.75f);
  std::vector<float> c{-0.5f};
  float* one[1] = {c.data()};
  // A mono block overwrites the meters rather than holding earlier peaks: channel 1 falls from
  // 0.75 to 0.
  dsp->Process(one, 1, 1, m);
  EXPECT_EQ(m[0], 0.5f);
  EXPECT_EQ(m[1], 0.0f);
  EXPECT_EQ(m[3], 0.0f);
}

// The stages work out several samples at a time; each sample must come out
// as the scalar expressions give it: the level by LinToDb, the target
// CurveAt(x) - x, the state moved by c_down or c_up, the linked pull, the
// gain by DbToLin. Irregular input: levels from -100 to +10 dB, zeros of
// both signs, NaN, infinity and tiny values, in blocks of odd lengths.
TEST(LevelwardDsp, EverySampleIsWhatTheScalarExpressionsGive) {
  const plug::TLogTable& log = plug::SharedLogTable();
  std::vector<float> in(6000);
  uint32_t x = 4711u;
  auto next = [&x] {
    // This is a linear congruential generator. x >> 8 keeps the top 24 bits, and dividing by 2^24
    // puts the value in [0, 1).
    x = x * 1664525u + 1013904223u;
    return static_cast<float>(x >> 8) / 16777216.0f;
  };
  float level = 1.0f;
  for (size_t i = 0; i < in.size(); ++i) {
    if (i % 300 == 0) level = std::pow(10.0f, 0.5f - 5.5f * next());
    float v = (2.0f * next() - 1.0f) * level;
    const float pick = next();
    // About 0.2% of samples become +0, 0.2% become -0, and 0.1% each become NaN, -infinity or
    // 1e-30.
    if (pick < 0.002f) v = 0.0f;
    else if (pick < 0.004f) v = -0.0f;
    else if (pick < 0.005f) v = std::numeric_limits<float>::quiet_NaN();
    else if (pick < 0.006f) v = -std::numeric_limits<float>::infinity();
    else if (pick < 0.007f) v = 1e-30f;
    in[i] = v;
  }
  auto move = [](const TDynamics2& d, float g, float t) {
    // This is a one-pole step. CDown is used when the state is at or above its target, CUp
    // otherwise. For example, with c = 0.1, g = 0 and t = -10, the new state is -1.
    const float c = g >= t ? d.CDown() : d.CUp();
    return g * (1.0f - c) + t * c;
  };
  auto target = [&](const TDynamics2& d, float v) {
    const float lv = log.LinToDb(std::fabs(v));
    // The target gain is what the static curve makes of the level, minus the level itself.
    return d.CurveAt(lv) - lv;
  };
  // Eleven lengths straddle 8, 64 and 256, so whole groups and remainders both occur. b % 11
  // cycles through them.
  const int lengths[] = {1, 3, 7, 8, 13, 64, 65, 100, 255, 256, 301};
  for (int stage = 0; stage < 3; ++stage) {
    for (const float link : {0.0f, 0.6f}) {
      SCOPED_TRACE(testing::Message() << "stage " << stage << " link " << link);
      TDynamics2 d;
      if (stage == 0) d.SetCompressor(6.0, 4.0, -30.0, 40.0, 900.0);
      if (stage == 1) d.SetExpander(10.0, 3.0, -40.0, 700.0, 30.0);
      if (stage == 2) d.SetGate(40.0, -50.0, 500.0, 20.0);
      // The right channel is the input reversed, so the two channels differ sample by sample. The
      // w copies are worked by the scalar expressions for comparison.
      std::vector<float> l = in, r(in.rbegin(), in.rend()), m = in;
      std::vector<float> wl = in, wr(in.rbegin(), in.rend()), wm = in;
      // A state of 0 dB means a gain of 1. The states carry over from block to block, and
      // SetStates seeds the DSP with them before each block.
      float g1 = 0.0f, g2 = 0.0f, gm = 0.0f;
      const float pull = link / 2.0f;
      size_t at = 0;
      for (int b = 0; at < in.size(); ++b) {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(lengths[b % 11]), in.size() - at));
        d.SetStates(g1, g2);
        d.ProcessPairSamples(l.data() + at, r.data() + at, n, link);
        const float h1 = d.G1(), h2 = d.G2();
        // The mono run reuses the same stages and is seeded with its own state, so it does not
        // inherit the pair's state.
        d.SetStates(gm, 0.0f);
        d.ProcessSamples(m.data() + at, n);
        const float hm = d.G1();
        for (size_t i = at; i < at + static_cast<size_t>(n); ++i) {
          g1 = move(d, g1, target(d, wl[i]));
          g2 = move(d, g2, target(d, wr[i]));
          if (pull > 0.0f) {
            // Both new states are built from the values before the pull. With link 0.6 the pull is
            // 0.3: each state becomes 0.7 of itself plus 0.3 of the other.
            const float a = (1.0f - pull) * g1 + pull * g2;
            const float c = (1.0f - pull) * g2 + pull * g1;
            g1 = a;
            g2 = c;
          }
          wl[i] *= log.DbToLin(g1);
          wr[i] *= log.DbToLin(g2);
          gm = move(d, gm, target(d, wm[i]));
          wm[i] *= log.DbToLin(gm);
        }
        // The states are checked after every block, so a drift stops the test at the block where
        // it starts.
        ASSERT_TRUE(SameBits({h1}, {g1}) && SameBits({h2}, {g2}) && SameBits({hm}, {gm})) << at;
        at += static_cast<size_t>(n);
      }
      EXPECT_TRUE(SameBits(l, wl));
      EXPECT_TRUE(SameBits(r, wr));
      EXPECT_TRUE(SameBits(m, wm));
    }
  }
}

TEST(LevelwardDsp, TheStaticCurvesMatchTheNumpyModel) {
  struct Case {
    const char* kind;
    double knee, ratio, threshold;
  };
  const Case cases[] = {{"comp", 0.0, 16.0, -20.0}, {"comp", 6.0, 4.0, -30.0}, {"comp", 24.0, 1.6, -12.5},
                        {"comp", 12.0, 16.0, 0.0},  {"exp", 0.0, 2.0, -40.0},  {"exp", 10.0, 3.5, -20.0},
                        {"exp", 24.0, 16.0, -60.0}, {"exp", 2.4, 1.0, -18.0}};
  for (const Case& c : cases) {
    std::ostringstream args;
    args << c.kind << " " << c.knee << " " << c.ratio << " " << c.threshold;
    SCOPED_TRACE(args.str());
    const std::vector<double> want = test::bfx::Numbers(test::bfx::RunModel("levelward_curve_ref.py", args.str()));
    // The model prints 193 values: the curve from -96 to +96 dB in 1 dB steps. The printed index
    // is i - 96, the input level in dB.
    ASSERT_EQ(want.size(), 193u) << "python3 levelward_curve_ref.py";
    TDynamics2 d;
    if (std::string(c.kind) == "comp") {
      d.SetCompressor(c.knee, c.ratio, c.threshold, 10.0, 100.0);
      // For the compressor the fourth argument sets CDown and the fifth sets CUp. For the expander
      // below, the same order gives the reverse.
      EXPECT_EQ(d.CUp(), 1.0f / 100.0f);
      EXPECT_EQ(d.CDown(), 1.0f / 10.0f);
    } else {
      d.SetExpander(c.knee, c.ratio, c.threshold, 100.0, 10.0);
      EXPECT_EQ(d.CUp(), 1.0f / 10.0f);
      EXPECT_EQ(d.CDown(), 1.0f / 100.0f);
    }
    for (int i = 0; i < 193; ++i) EXPECT_NEAR(d.Curve()[i], want[static_cast<size_t>(i)], 1e-4) << i - 96;
  }
}

TEST(LevelwardParams, TheCheckHoldsKnobsAndLeavesTheRestAlone) {
  TDynamicsParams p = DefaultDynamicsParams();
  EXPECT_EQ(p.Power, 1);
  EXPECT_EQ(p.CompOn + p.ExpOn + p.GateOn, 0);
  p.K[0] = std::numeric_limits<float>::quiet_NaN();
  p.K[1] = -5.0f;
  p.K[2] = 7.0f;
  p.K[3] = std::numeric_limits<float>::infinity();
  p.Reserved[0] = 0xAB;
  p.CompOn = 0x7F;
  CheckDynamicsParams(p);
  // A NaN knob goes to the middle, 0.5. Values out of range clamp to 0 or 1, infinity included.
  // Reserved bytes and switch bytes keep what they held.
  EXPECT_EQ(p.K[0], 0.5f);
  EXPECT_EQ(p.K[1], 0.0f);
  EXPECT_EQ(p.K[2], 1.0f);
  EXPECT_EQ(p.K[3], 1.0f);
  EXPECT_EQ(p.Reserved[0], 0xAB);
  EXPECT_EQ(p.CompOn, 0x7F);
}

}  // namespace
}  // namespace tw::levelward
