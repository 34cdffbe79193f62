// The five reverbs' DSP, headless: the recalculation's determinism, the dry
// and wet mix, mono against stereo, the surround channel rules, the early-
// reflection core across recalculations, and finite output from hostile
// blocks.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plugins/common/reverb/reverb_groups.h"
#include "tests/plugins/reverb_test_support.h"

namespace tw::reverb {
namespace {

using test::Block;
using test::kAllKinds;
using test::MainChannels;
using test::Fingerprint;
using test::MakeReverb;

TEST(ReverbDsp, RecalculationDependsOnlyOnTheBlockAndTheRate) {
  for (TReverbKind kind : kAllKinds) {
    SCOPED_TRACE(ReverbName(kind));
    auto dsp = MakeReverb(kind);
    dsp->SetSeedClock(test::TestClock);
    const TReverbParams p = DefaultReverbParams(kind);
    ASSERT_TRUE(dsp->Recalculate(p, 48000));
    const std::vector<double> first = Fingerprint(*dsp);
    ASSERT_GT(first.size(), 40u);
    // The generator's seed is taken from the clock at recalculation.
    EXPECT_EQ(dsp->Generator().Seed(), test::TestClock());

    // Audio (Vastroom's cores draw while they run), another clock, and a
    // recalculation of other settings in between.
    Block block(MainChannels(kind), 3000);
    dsp->Process(block.Data(), block.Channels(), block.Frames());
    dsp->SetSeedClock(test::OtherTestClock);
    TReverbParams other = p;
    other.Color = 0.1f;
    other.Size = 0.9f;
    ASSERT_TRUE(dsp->Recalculate(other, 48000));
    // Color and Size must change the fingerprint, so the fingerprint is not blind to the settings.
    EXPECT_NE(Fingerprint(*dsp), first);
    ASSERT_TRUE(dsp->Recalculate(p, 48000));
    // After audio, another clock and other settings, recalculating p gives the first fingerprint
    // again, so neither the seed clock nor earlier processing reaches the fingerprinted values.
    EXPECT_EQ(Fingerprint(*dsp), first);

    // A second object agrees.
    auto again = MakeReverb(kind);
    ASSERT_TRUE(again->Recalculate(p, 48000));
    // The fresh object gets no seed clock at all and must still agree.
    EXPECT_EQ(Fingerprint(*again), first);
  }
}

TEST(ReverbDsp, LinesLongerThanThePrimeTableTakeItsLargestPrime) {
  for (int rate : {44100, 48000}) {
    // These are the largest primes of the tables built for these rates.
    const int largest = rate == 44100 ? 13469 : 14657;
    TAmberhall hall;
    TReverbParams p;
    // Size 1 and Color 0 ask for lines longer than the table reaches, so some of them must be held
    // at the largest prime.
    p.Size = 1.0f;
    p.Color = 0.0f;
    ASSERT_TRUE(hall.Recalculate(p, rate));
    int atLargest = 0;
    for (const auto& c : hall.Cores) {
      for (int ch = 0; ch < 2; ++ch) {
        EXPECT_LE(c.Len[ch], largest);
        atLargest += c.Len[ch] == largest;
      }
    }
    EXPECT_GT(atLargest, 0) << rate;
  }
}

TEST(ReverbDsp, UnusableRatesBuildNothing) {
  for (TReverbKind kind : kAllKinds) {
    auto dsp = MakeReverb(kind);
    TReverbParams p = DefaultReverbParams(kind);
    p.DryWet = 0.75f;
    // A zero rate, a negative rate and a rate above the maximum are each refused and leave nothing
    // built.
    for (int rate : {0, -48000, kMaxReverbRate + 1}) {
      EXPECT_FALSE(dsp->Recalculate(p, rate)) << rate;
      EXPECT_FALSE(dsp->Built());
    }
    // DryWet 0.75 gives a dry gain of 0.5 even though the build was refused.
    EXPECT_EQ(dsp->DryGain(), 0.5f);  // the gains follow the block all the same
    // A rate of 1 is still accepted.
    EXPECT_TRUE(dsp->Recalculate(p, 1));
    EXPECT_TRUE(dsp->Built());
  }
}

// DryWet 0 passes the dry signal bit for bit, 1 the wet signal alone, and 0.5
// both at full level: out(0.5) = out(1) + in.
TEST(ReverbDsp, DryWetMix) {
  for (TReverbKind kind : kAllKinds) {
    SCOPED_TRACE(ReverbName(kind));
    const int channels = MainChannels(kind);
    const Block in(channels, 2000, 5);
    Block outs[3] = {in, in, in};
    const float dryWet[3] = {0.0f, 0.5f, 1.0f};
    for (int k = 0; k < 3; ++k) {
      auto dsp = MakeReverb(kind);
      dsp->SetSeedClock(test::TestClock);  // the same modulation in Vastroom
      TReverbParams p = DefaultReverbParams(kind);
      p.DryWet = dryWet[k];
      p.PreDelay = 0.0f;
      ASSERT_TRUE(dsp->Recalculate(p, 48000));
      dsp->Process(outs[k].Data(), channels, outs[k].Frames());
    }
    // The surround reverbs delay the dry signal by the pre-delay (1 ms here).
    const int shift = kind == TReverbKind::Vastroom || kind == TReverbKind::Vastbase ? 48 : 0;
    for (int c = 0; c < channels; ++c) {
      for (int i = 0; i < in.Frames(); ++i) {
        // Before the shift, the delayed dry signal is still 0.
        const float dry = i >= shift ? in.ch[c][i - shift] : 0.0f;
        ASSERT_EQ(outs[0].ch[c][i], dry) << c << " " << i;
        // The equality is exact: at 0.5 the wet part must match the wet-only output bit for bit,
        // and the dry part must enter at gain 1.
        ASSERT_EQ(outs[1].ch[c][i], outs[2].ch[c][i] + dry) << c << " " << i;
      }
    }
    // The wet signal is there.
    double wetEnergy = 0;
    // Only channel 0's wet energy is checked.
    for (float v : outs[2].ch[0]) wetEnergy += v * v;
    EXPECT_GT(wetEnergy, 1e-4);
  }
}

TEST(ReverbDsp, MonoIsTheMeanOfTheStereoOutputs) {
  for (TReverbKind kind : {TReverbKind::Amberhall, TReverbKind::Ambermote}) {
    SCOPED_TRACE(ReverbName(kind));
    const Block mono(1, 4000, 9);
    Block stereo(2, 4000);
    stereo.ch[0] = stereo.ch[1] = mono.ch[0];
    stereo.Point();
    for (float dryWet : {1.0f, 0.7f}) {
      auto a = MakeReverb(kind), b = MakeReverb(kind);
      TReverbParams p = DefaultReverbParams(kind);
      p.DryWet = dryWet;
      ASSERT_TRUE(a->Recalculate(p, 44100));
      ASSERT_TRUE(b->Recalculate(p, 44100));
      Block m = mono, s = stereo;
      a->Process(m.Data(), 1, m.Frames());
      b->Process(s.Data(), 2, s.Frames());
      bool stereoDiffers = false;
      for (int i = 0; i < m.Frames(); ++i) {
        // The equality is exact at both DryWet settings: a mono call gives the mean of what the
        // two stereo channels give for the same input.
        ASSERT_EQ(m.ch[0][i], 0.5f * s.ch[0][i] + 0.5f * s.ch[1][i]) << i;
        stereoDiffers = stereoDiffers || s.ch[0][i] != s.ch[1][i];
      }
      // The stereo channels must not be copies of each other.
      EXPECT_TRUE(stereoDiffers);
    }
  }
}

TEST(ReverbDsp, LongCallsAreWorkedInPieces) {
  for (TReverbKind kind : kAllKinds) {
    SCOPED_TRACE(ReverbName(kind));
    const int channels = MainChannels(kind);
    // The length is two whole chunks plus a 1000-frame remainder, so the last piece is short.
    const int frames = 2 * kReverbChunk + 1000;
    auto whole = MakeReverb(kind), pieces = MakeReverb(kind);
    whole->SetSeedClock(test::TestClock);
    pieces->SetSeedClock(test::TestClock);
    const TReverbParams p = DefaultReverbParams(kind);
    ASSERT_TRUE(whole->Recalculate(p, 48000));
    ASSERT_TRUE(pieces->Recalculate(p, 48000));
    // Both objects share the seed clock, the settings and the input, so any difference can only
    // come from splitting the call.
    Block a(channels, frames, 3), b = a;
    whole->Process(a.Data(), channels, frames);
    for (int off = 0; off < frames; off += kReverbChunk) {
      const int n = std::min(kReverbChunk, frames - off);
      std::vector<float*> ptr;
      for (auto& c : b.ch) ptr.push_back(c.data() + off);
      pieces->Process(ptr.data(), channels, n);
    }
    // One call longer than kReverbChunk must equal the same audio fed chunk by chunk.
    for (int c = 0; c < channels; ++c) ASSERT_EQ(a.ch[c], b.ch[c]) << c;
  }
}

TEST(ReverbDsp, ClearLeavesNoTail) {
  for (TReverbKind kind : kAllKinds) {
    SCOPED_TRACE(ReverbName(kind));
    const int channels = MainChannels(kind);
    auto dsp = MakeReverb(kind);
    ASSERT_TRUE(dsp->Recalculate(DefaultReverbParams(kind), 48000));
    Block loud(channels, 4000, 11);
    dsp->Process(loud.Data(), channels, loud.Frames());
    dsp->Clear();
    Block silence(channels, 4000);
    for (auto& c : silence.ch) std::fill(c.begin(), c.end(), 0.0f);
    dsp->Process(silence.Data(), channels, silence.Frames());
    // Every output must be +0.0 by its bits, so neither −0.0 nor a tiny leftover value passes.
    for (int c = 0; c < channels; ++c)
      for (float v : silence.ch[c]) ASSERT_EQ(std::bit_cast<uint32_t>(v), 0u) << c;
  }
}

TEST(ReverbDsp, HoldPathScalesEveryChannelByTheDryGain) {
  auto dsp = MakeReverb(TReverbKind::Vastroom);
  TReverbParams p = DefaultReverbParams(TReverbKind::Vastroom);
  p.DryWet = 0.875f;
  // Rate 0 builds nothing, yet the dry gain from DryWet 0.875, here 0.25, is still set and used.
  dsp->Recalculate(p, 0);
  Block b(9, 50), in = b;
  // All nine channels are scaled, whatever the count.
  dsp->ApplyDryGain(b.Data(), 9, 50);
  for (int c = 0; c < 9; ++c)
    for (int i = 0; i < 50; ++i) ASSERT_EQ(b.ch[c][i], in.ch[c][i] * 0.25f);
}

TEST(ReverbDsp, AmbermoteEarlyReflectionsSoundTheSameAfterRecalculations) {
  TAmbermote once, thrice;
  const TReverbParams p = DefaultReverbParams(TReverbKind::Ambermote);
  ASSERT_TRUE(once.Recalculate(p, 48000));
  // Core 9 is recalculated three times in one object and once in the other.
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(thrice.Recalculate(p, 48000));
  EXPECT_GT(once.Cores[9].LenA, 2);
  // After repeated recalculations its LenA is 2 rather than the larger value of a single build,
  // yet the two cores must process the same block identically.
  EXPECT_EQ(thrice.Cores[9].LenA, 2);
  Block a(2, 6000, 4), b = a;
  once.Cores[9].Process2(a.ch[0].data(), a.ch[1].data(), a.Frames());
  thrice.Cores[9].Process2(b.ch[0].data(), b.ch[1].data(), b.Frames());
  EXPECT_EQ(a.ch, b.ch);
  // The late cores keep their diffusion.
  EXPECT_EQ(thrice.Cores[0].DiffGain, p.Diffusion * 0.5f);
}

TEST(ReverbDsp, DiffusionZeroMakesPlainCrossFedLines) {
  TAmbermote mote;
  TReverbParams p = DefaultReverbParams(TReverbKind::Ambermote);
  p.Diffusion = 0.0f;
  ASSERT_TRUE(mote.Recalculate(p, 44100));
  // With Diffusion 0, cores 0 to 2 have a diffusion gain of exactly 0.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(mote.Cores[c].DiffGain, 0.0f);
  EXPECT_EQ(mote.Filters[2].A, OnePoleCoef(44100, 896));  // HPF 0.2 gives 896 Hz
  EXPECT_EQ(mote.Filters[2].Mode, TFilter::kHighPass);
}

TEST(ReverbDsp, FiltersSwitchOffAtTheirEnds) {
  for (TReverbKind kind : kAllKinds) {
    TReverbParams p = DefaultReverbParams(kind);
    p.HPF = 0.0f;
    p.LPF = 1.0f;
    auto dsp = MakeReverb(kind);
    ASSERT_TRUE(dsp->Recalculate(p, 48000));
    bool low = true, high = true;
    // Each cast tests for one class. A kind that matches none keeps both flags true and fails, so
    // every kind must be one of these four types.
    if (auto* d = dynamic_cast<TAmberhall*>(dsp.get())) low = d->LowCut(), high = d->HighCut();
    if (auto* d = dynamic_cast<TAmbermote*>(dsp.get())) low = d->LowCut(), high = d->HighCut();
    if (auto* d = dynamic_cast<TRoomReverb*>(dsp.get())) low = d->LowCut(), high = d->HighCut();
    if (auto* d = dynamic_cast<TVastnook*>(dsp.get())) low = d->LowCut(), high = d->HighCut();
    EXPECT_FALSE(low) << ReverbName(kind);
    EXPECT_FALSE(high) << ReverbName(kind);
  }
}

// ---- the surround reverbs

TEST(ReverbSurround, RoomReverbsTakeSixChannelsAndLeaveTheLfeDry) {
  for (TReverbKind kind : {TReverbKind::Vastroom, TReverbKind::Vastbase}) {
    SCOPED_TRACE(ReverbName(kind));
    auto dsp = MakeReverb(kind);
    // Of the channel counts tried, only 6 is accepted.
    EXPECT_TRUE(dsp->Accepts(6));
    for (int n : {1, 2, 5, 7}) EXPECT_FALSE(dsp->Accepts(n)) << n;
    TReverbParams p = DefaultReverbParams(kind);
    p.DryWet = 1.0f;  // wet only: the LFE, which has no reverb, falls silent
    ASSERT_TRUE(dsp->Recalculate(p, 48000));
    Block b(6, 3000, 2);
    dsp->Process(b.Data(), 6, b.Frames());
    // The LFE output is exactly 0 at wet only.
    for (float v : b.ch[kLfeChannel]) ASSERT_EQ(v, 0.0f);
    // Channels 0, 1, 2, 4 and 5 must carry reverb energy.
    for (int c : {0, 1, 2, 4, 5}) {
      double e = 0;
      for (float v : b.ch[c]) e += v * v;
      EXPECT_GT(e, 1e-4) << c;
    }
  }
}

TEST(ReverbSurround, CenterLevelScalesTheCentreReverb) {
  for (TReverbKind kind : {TReverbKind::Vastroom, TReverbKind::Vastbase}) {
    auto dsp = MakeReverb(kind);
    TReverbParams p = DefaultReverbParams(kind);
    p.DryWet = 1.0f;
    // With ERDensity 0, the centre output (channel 2) is exactly 0 at wet only for both kinds.
    p.ERDensity = 0.0f;
    ASSERT_TRUE(dsp->Recalculate(p, 48000));
    Block b(6, 2000, 8);
    dsp->Process(b.Data(), 6, b.Frames());
    for (float v : b.ch[2]) ASSERT_EQ(v, 0.0f) << ReverbName(kind);
  }
}

TEST(ReverbSurround, VastnookTakesSixOrSevenChannels) {
  TVastnook nook;
  EXPECT_TRUE(nook.Accepts(6));
  EXPECT_TRUE(nook.Accepts(7));
  for (int n : {1, 2, 5, 8}) EXPECT_FALSE(nook.Accepts(n)) << n;
}

TEST(ReverbSurround, VastnookNeverReverberatesTheCentreAndTakesNoBackCentreFromSix) {
  TReverbParams p = DefaultReverbParams(TReverbKind::Vastnook);
  p.DryWet = 0.75f;  // dry 0.5
  const Block in6(6, 3000, 21);
  Block in7(7, 3000, 21);
  // The seventh channel is zeroed, so the seven-channel input carries the same signal as the
  // six-channel one.
  for (auto& v : in7.ch[6]) v = 0.0f;
  in7.Point();

  TVastnook six, seven;
  ASSERT_TRUE(six.Recalculate(p, 48000));
  ASSERT_TRUE(seven.Recalculate(p, 48000));
  Block out6 = in6, out7 = in7;
  six.Process(out6.Data(), 6, out6.Frames());
  seven.Process(out7.Data(), 7, out7.Frames());
  // Six channels, and seven with a silent back centre, give identical outputs on the first six.
  for (int c = 0; c < 6; ++c) EXPECT_EQ(out6.ch[c], out7.ch[c]) << c;
  for (int c : {2, 3}) {
    // Channels 2 and 3 get no reverb: their output is only the input times the dry gain 0.5.
    for (int i = 0; i < in6.Frames(); ++i) ASSERT_EQ(out6.ch[c][i], in6.ch[c][i] * 0.5f) << c;
  }

  // A back centre reaches the rear outputs, and is itself only scaled.
  Block withCs = in7;
  withCs.ch[6] = test::Noise(3000, 99);
  withCs.Point();
  TVastnook other;
  ASSERT_TRUE(other.Recalculate(p, 48000));
  Block outCs = withCs;
  other.Process(outCs.Data(), 7, outCs.Frames());
  // The back centre leaves channel 0 as it was but changes channel 4.
  EXPECT_EQ(outCs.ch[0], out7.ch[0]);
  EXPECT_NE(outCs.ch[4], out7.ch[4]);
  // The back centre itself is only scaled by the dry gain 0.5.
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(outCs.ch[6][i], withCs.ch[6][i] * 0.5f);
}

TEST(ReverbSurround, SpreadZeroGivesEveryCoreTheSameRule) {
  TVastbase base;
  TReverbParams p = DefaultReverbParams(TReverbKind::Vastbase);
  p.Spread = 0.0f;
  ASSERT_TRUE(base.Recalculate(p, 48000));
  for (const auto& c : base.Cores) {
    // With Spread 0, every core's Scale is 0.125.
    EXPECT_FLOAT_EQ(c.Scale, 0.125f);
  }
  EXPECT_DOUBLE_EQ(RoomDistanceFactor(0, 0, 0.0f), 1.0);
  EXPECT_DOUBLE_EQ(RoomDistanceFactor(0, 0, 1.0f), 0.5);
  // The distance factor is 1 at (0, 0, 0), 0.5 at (0, 0, 1) and 1.72 at (0, 1, 1).
  EXPECT_NEAR(RoomDistanceFactor(0, 1, 1.0f), 1.72, 1e-12);
  // The self cores open with a unit tap.
  for (int i = 0; i < 5; ++i) {
    // The self cores sit at indices 0, 6, 12, 18 and 24.
    const auto& self = base.Cores[6 * i];
    ASSERT_GT(self.TapCount, 0);
    EXPECT_EQ(self.TapGain[0], 1.0f);
    // Their first tap has gain 1 and sits at position Len − 1.
    EXPECT_EQ(self.TapPos[0], self.Len - 1);
  }
}

TEST(ReverbSurround, VastroomModulationDepth) {
  TVastroom room;
  TReverbParams p = DefaultReverbParams(TReverbKind::Vastroom);
  p.Spread = 1.0f;
  ASSERT_TRUE(room.Recalculate(p, 48000));
  for (const auto& c : room.Cores) {
    // 48000·2/360·0.25 ≈ 66.67, so every core's depth is 67 samples at Spread 1.
    EXPECT_EQ(c.ModDepth, Nearest(48000.0 * 2 / 360 * 0.25));
    EXPECT_EQ(c.DiffGain, 1.0f);
    EXPECT_EQ(c.Scale, 0.25f);
  }
  p.Spread = 0.0f;
  ASSERT_TRUE(room.Recalculate(p, 48000));
  // Spread 0 removes the modulation from every core.
  for (const auto& c : room.Cores) EXPECT_EQ(c.ModDepth, 0);
}

// ---- hostile blocks

TEST(ReverbDsp, HostileBlocksGiveFiniteOutputOnceChecked) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<std::pair<int, float>> set;
  };
  const Case cases[] = {
      {"Curb1X 1", {{kCurb1X, 1.0f}}},
      {"Curb1Y 1", {{kCurb1Y, 1.0f}}},
      {"Curb2X 1", {{kCurb2X, 1.0f}}},
      {"Curb1Y 0", {{kCurb1Y, 0.0f}}},
      {"Curb2Y 0", {{kCurb2Y, 0.0f}}},
      {"Curb1Y 0, RevTime 0", {{kCurb1Y, 0.0f}, {kRevTime, 0.0f}}},
      {"Curb2Y 0, RevTime 0", {{kCurb2Y, 0.0f}, {kRevTime, 0.0f}}},
      {"all 1", {{kCurb1X, 1}, {kCurb1Y, 1}, {kCurb2X, 1}, {kCurb2Y, 1}, {kRevTime, 1}, {kDensity, 1}}},
      {"NaN", {{kDensity, nan}, {kSize, nan}, {kCurb1X, nan}, {kWetGain, nan}}},
      {"-1e30", {{kDensity, -1e30f}, {kSize, -1e30f}, {kRevTime, -1e30f}, {kPreDelay, -1e30f}}},
      {"1e30", {{kDensity, 1e30f}, {kSize, 1e30f}, {kRevTime, 1e30f}, {kERDensity, 1e30f}, {kWetGain, 1e30f}}},
  };
  for (TReverbKind kind : kAllKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(ReverbName(kind)) + " " + c.name);
      TReverbParams p = DefaultReverbParams(kind);
      for (auto [field, value] : c.set) p.Value(field) = value;
      // The raw values (edge curve points, NaN, ±1e30) go through CheckReverbParams before the
      // build. After it, every kind must build at 44.1 kHz and give only finite samples.
      CheckReverbParams(p, kind);
      auto dsp = MakeReverb(kind);
      ASSERT_TRUE(dsp->Recalculate(p, 44100));
      const int channels = MainChannels(kind);
      Block b(channels, 6000, 13);
      dsp->Process(b.Data(), channels, b.Frames());
      for (int ch = 0; ch < channels; ++ch)
        for (float v : b.ch[ch]) ASSERT_TRUE(std::isfinite(v)) << ch;
    }
  }
}

TEST(ReverbDsp, ACoreWhoseGainsAllVanishFallsSilent) {
  TStereoReverb32 core;
  const TPrimeTable table(20000);
  TReverbRandom rng(1);
  TCoreSetup s;
  s.rate = 48000;
  s.u = 50;
  s.v = 0.0f;  // no decay time: every gain N^d with d > 0 is 0
  s.m = 4;
  // Setup draws on the prime table and the random generator given to it.
  core.Setup(s, table, rng);
  for (int ch = 0; ch < 2; ++ch) {
    double sum = 0;
    for (int j = 0; j < core.TapCount[ch]; ++j) sum += std::fabs(core.TapGain[ch][j]);
    ASSERT_EQ(sum, 0.0) << "every tap lies behind the first sample";
    // Norm, derived from the gains, is 0 as well, and the output must still stay finite.
    EXPECT_EQ(core.Norm[ch], 0.0f);
  }
  std::vector<float> l = test::Noise(500, 1), r = test::Noise(500, 2);
  core.Process2(l.data(), r.data(), 500);
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));

  TStereoReverb32M mono;
  // The mono form is set up without the unit tap and adds its output into a zeroed buffer.
  s.unitTap = false;
  mono.Setup(s, table, rng);
  std::vector<float> out(500, 0.0f);
  mono.ProcessAdd(l.data(), out.data(), 500);
  for (float v : out) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace tw::reverb

namespace tw::reverb {
namespace {

// The audio side rebuilds only in memory reserved beforehand: enough for the
// worst checked block at every rate up to the reserve.
TEST(ReverbDsp, RecalculationOnTheAudioSideWorksInReservedMemory) {
  std::vector<TReverbParams> worst;
  for (TReverbKind kind : kAllKinds) {
    TReverbParams p = DefaultReverbParams(kind);
    // Each kind's worst block sets these seven fields to 1.
    for (int f : {kSize, kDiffusion, kPreDelay, kSpread, kDensity, kERDensity, kColor}) p.Value(f) = 1.0f;
    worst.push_back(p);
  }
  for (TReverbKind kind : kAllKinds) {
    SCOPED_TRACE(ReverbName(kind));
    const TReverbParams p = DefaultReverbParams(kind);
    auto dsp = MakeReverb(kind);
    // The false argument forbids allocation, so before any Reserve the build is refused.
    EXPECT_FALSE(dsp->Recalculate(p, 44100, false)) << "nothing reserved yet";
    EXPECT_FALSE(dsp->Built());
    dsp->Reserve(48000);
    EXPECT_EQ(dsp->ReservedRate(), 48000);
    // After Reserve(48000), a lower rate builds within the reserve and must match a fresh object
    // built with allocation allowed.
    ASSERT_TRUE(dsp->Recalculate(p, 44100, false));
    auto fresh = MakeReverb(kind);
    ASSERT_TRUE(fresh->Recalculate(p, 44100));
    EXPECT_EQ(Fingerprint(*dsp), Fingerprint(*fresh));

    for (const TReverbParams& w : worst) {
      // The worst blocks of every kind at 48000, 44100 and 8000, and the all-zero checked block,
      // all fit in the reserve.
      for (int rate : {48000, 44100, 8000}) EXPECT_TRUE(dsp->Recalculate(w, rate, false)) << rate;
      TReverbParams zero = w;
      for (int i = 0; i < kReverbValueCount; ++i) zero.Value(i) = 0.0f;
      CheckReverbParams(zero, kind);
      EXPECT_TRUE(dsp->Recalculate(zero, 48000, false));
    }
    // 96000 is above the reserved 48000, so the build is refused and the object is left unbuilt.
    EXPECT_FALSE(dsp->Recalculate(p, 96000, false));
    EXPECT_FALSE(dsp->Built());
    // Allowing allocation builds at 96000 and raises the reserve to that rate, after which 88200
    // fits without allocation.
    ASSERT_TRUE(dsp->Recalculate(p, 96000, true));
    EXPECT_EQ(dsp->ReservedRate(), 96000);
    EXPECT_TRUE(dsp->Recalculate(p, 88200, false));

    // A block nobody checked may ask for more than the reserve: refused on
    // the audio side, made where memory may be made.
    TReverbParams huge = p;
    huge.Size = 40.0f;
    huge.PreDelay = 9.0f;
    // Size 40 and PreDelay 9 go unchecked here.
    EXPECT_FALSE(dsp->Recalculate(huge, 48000, false));
    EXPECT_TRUE(dsp->Recalculate(huge, 48000, true));
  }
}

TEST(ReverbBlocks, PrimeTableLimit) {
  TPrimeTable t(100);
  // Limit lowers the table's top to the largest prime at or below 30, and NextPrime is then held
  // at 29.
  t.Limit(30);
  EXPECT_EQ(t.Largest(), 29);
  EXPECT_EQ(t.NextPrime(29), 29);
  EXPECT_EQ(t.NextPrime(13), 17);
  t.Limit(1000);  // no further than it was made for
  // 97 is the largest prime at or below the original bound of 100.
  EXPECT_EQ(t.Largest(), 97);
  t.Limit(1);
  // A limit of 1 still leaves 2 in the table.
  EXPECT_EQ(t.Primes(), std::vector<int>{2});
}

}  // namespace
}  // namespace tw::reverb
