// The room types: the reverb's taps (against space_reverb_taps.py), loop
// gains and sizes by pair, where its response starts and how fast it decays,
// its level 0 and its tail on a silent track; the early echoes' impulse
// responses and the cross form's pairs.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "effects/dsp/effect_slot.h"
#include "tests/effects/space_test_support.h"

namespace tw::spacetest {
namespace room {

constexpr int32_t kReverb = 0x1000;
constexpr int32_t kEcho = 0x1500;
constexpr int32_t kCrossEcho = 0x1510;

std::vector<int64_t> CellInts(const EffectCells& s, int first, int count) {
  std::vector<int64_t> v;
  for (int k = 0; k < count; ++k) v.push_back(s.CoefI(first + k));
  return v;
}

TEST(SpaceReverb, TapsFollowTheScriptWhateverElseWasDrawn) {
  const EffectContext cx = Context(44100);
  const std::vector<std::string> lines = [] {
    std::vector<std::string> out;
    std::istringstream in(RunScript("space_reverb_taps.py", "16 5733"));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }();
  ASSERT_EQ(lines.size(), 1u) << "python3 space_reverb_taps.py";
  const std::vector<int64_t> want = Integers(lines[0]);
  ASSERT_EQ(want.size(), 16u);
  for (int round = 0; round < 2; ++round) {
    TIEState s;
    SetupIE(IESetting(kReverb, {10, 20, 130, 16}), s, cx);
    EXPECT_EQ(s.CoefI(11), 5733);  // 130 ms at 44.1 kHz
    EXPECT_EQ(CellInts(s, 16, 16), want) << "round " << round;
    FreeIE(s);
    // Other random numbers between two set-ups change nothing.
    std::srand(77);
    for (int i = 0; i < 100; ++i) (void)std::rand();
    std::mt19937 other(5);
    (void)other();
  }
  // Fewer taps are the first of the same list.
  TIEState few;
  SetupIE(IESetting(kReverb, {10, 20, 130, 5}), few, cx);
  EXPECT_EQ(CellInts(few, 16, 5), std::vector<int64_t>(want.begin(), want.begin() + 5));
  FreeIE(few);
}

TEST(SpaceReverb, SystemTapsAlternateBetweenTheLoops) {
  const EffectContext cx = Context(44100);
  std::istringstream in(RunScript("space_reverb_taps.py", "8 5733 6174"));
  std::string lineA, lineB;
  ASSERT_TRUE(std::getline(in, lineA) && std::getline(in, lineB)) << "python3 space_reverb_taps.py";
  TSEState s;
  SetupSE(SESetting(kReverb, {10, 20, 130, 140, 8}), s, 0, cx);
  EXPECT_EQ(CellInts(s, 16, 8), Integers(lineA));
  EXPECT_EQ(CellInts(s, 32, 8), Integers(lineB));
  FreeSE(s);
}

TEST(SpaceReverb, LoopGainAndTheSystemLoopSizesByPair) {
  const EffectContext cx = Context(44100);
  TIEState ie;
  SetupIE(IESetting(kReverb, {10, 20, 130, 12, 0, 30}), ie, cx);
  EXPECT_EQ(ie.CoefF(4), static_cast<float>(std::exp2(-0.65)));
  EXPECT_EQ(ie.CoefI(0), 441);  // 10 ms
  EXPECT_EQ(ie.CoefI(15), 4 * (441 + 5733));
  EXPECT_EQ(ie.BufferBytes, 4 * (441 + 5733));
  EXPECT_FLOAT_EQ(ie.CoefF(3), 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(ie.CoefF(7), 0.1f);
  FreeIE(ie);
  struct Case {
    int32_t pair;
    int32_t sizeA, sizeB;  // ms
  };
  // Size L 130, Size R 140: (130 + 140) div 2 x 1.3 = 175.5, to the even 176.
  for (const Case c : {Case{0, 130, 140}, Case{1, 135, 90}, Case{2, 183, 176}, Case{3, 176, 176}}) {
    SCOPED_TRACE(c.pair);
    TSEState s;
    SetupSE(SESetting(kReverb, {10, 20, 130, 140, 8, 0, 30}), s, c.pair, cx);
    const int32_t a = 44100 * c.sizeA / 1000, b = 44100 * c.sizeB / 1000;
    EXPECT_EQ(s.CoefI(1), a);
    EXPECT_EQ(s.CoefI(2), b);
    EXPECT_EQ(s.CoefF(3), static_cast<float>(std::exp2(-c.sizeA / 200.0)));
    EXPECT_EQ(s.CoefF(4), static_cast<float>(std::exp2(-c.sizeB / 200.0)));
    EXPECT_EQ(s.CoefI(16), a);
    EXPECT_EQ(s.CoefI(32), b);
    EXPECT_EQ(s.BufferBytes, 4 * (441 + int64_t{std::max(a, b)}));
    EXPECT_EQ(s.Buffer2Bytes, s.BufferBytes);
    EXPECT_EQ(s.CoefI(15), s.BufferBytes);
    FreeSE(s);
  }
}

TEST(SpaceReverb, TheReverberationStartsAfterThePredelay) {
  const EffectContext cx = Context(48000);
  const Signal out = RunIE(IESetting(kReverb, {25, 10, 100, 12, 100, 100}), Impulse(4000), cx);
  const int64_t d = 48000 * 25 / 1000;
  EXPECT_EQ(out[0], 1.0f);
  for (int64_t i = 1; i < d; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], 0.0f) << i;
  EXPECT_NE(out[static_cast<size_t>(d)], 0.0f);
  const Pair se = RunSE(SESetting(kReverb, {25, 10, 100, 120, 12, 100, 100, 0}), {Impulse(4000), Impulse(4000)}, cx);
  for (int64_t i = 0; i < d; ++i) ASSERT_EQ(se.a[static_cast<size_t>(i)], 0.0f) << i;  // dry 0
  EXPECT_NE(se.a[static_cast<size_t>(d)], 0.0f);
  EXPECT_NE(se.b[static_cast<size_t>(d)], 0.0f);
}

// The Schroeder integral of the wet impulse response, in dB, falls 60 dB in
// "Time" within 10 %: the slope fitted between -5 and -35 dB.
double DecayTime(const Signal& wet, int32_t rate) {
  std::vector<double> edc(wet.size() + 1, 0.0);
  for (size_t i = wet.size(); i-- > 0;) edc[i] = edc[i + 1] + double{wet[i]} * wet[i];
  double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
  for (size_t i = 0; i < wet.size(); ++i) {
    const double db = 10.0 * std::log10(edc[i] / edc[0]);
    if (db > -5.0 || db < -35.0) continue;
    const double t = static_cast<double>(i) / rate;
    sx += t;
    sy += db;
    sxx += t * t;
    sxy += t * db;
    n += 1;
  }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);  // dB per second
  return -60.0 / slope;
}

TEST(SpaceReverb, DecaysSixtyDecibelsInItsTime) {
  struct Case {
    int32_t rate, time, size, fineness;
  };
  for (const Case c : {Case{48000, 10, 130, 12}, Case{44100, 20, 200, 16}, Case{96000, 5, 60, 4},
                       Case{32000, 30, 400, 1}}) {
    SCOPED_TRACE(c.time);
    const int64_t n = static_cast<int64_t>(c.rate) * c.time / 10 * 2;
    const Signal x = Impulse(n);
    Signal out = RunIE(IESetting(kReverb, {1, c.time, c.size, c.fineness, 100, 100}), x, Context(c.rate), 4096);
    out[0] -= 1.0f;  // the dry sample
    const double t60 = DecayTime(out, c.rate);
    EXPECT_NEAR(t60, c.time / 10.0, c.time / 100.0);
  }
}

TEST(SpaceReverb, LevelZeroPassesTheInputWhileTheLoopRuns) {
  const EffectContext cx = Context(48000);
  const Signal x = Noise(20000);
  TIEState s;
  SetupIE(IESetting(kReverb, {10, 20, 130, 12, 50, 0}), s, cx);
  Signal y = x;
  bool running = true, produced = true;
  ProcessIEBlock(y.data(), s, 0, static_cast<int32_t>(y.size() - 1), running, produced, false, cx);
  EXPECT_TRUE(SameBits(x, y));
  const float* loop = static_cast<const float*>(s.Buffer) + s.CoefI(0);
  double energy = 0;
  for (int32_t i = 0; i < s.CoefI(11); ++i) energy += double{loop[i]} * loop[i];
  EXPECT_GT(energy, 1.0);
  EXPECT_EQ(s.CoefI(9), static_cast<int32_t>(20000 % s.CoefI(11)));
  EXPECT_EQ(s.CoefI(8), static_cast<int32_t>(20000 % s.CoefI(0)));
  FreeIE(s);
}

// A silent track that is not running: the slot clears the buffer and runs,
// so the reverb rings out what it holds.
TEST(SpaceReverb, RingsOutItsTailOnASilentTrack) {
  EffectContext cx = Context(48000);
  TIEState s;
  SetupIE(IESetting(kReverb, {1, 20, 50, 12, 100, 100}), s, cx);
  Signal block = Impulse(256);
  bool running = true, produced = true;
  ProcessIEBlock(block.data(), s, 0, 255, running, produced, false, cx);
  double tail = 0;
  for (int k = 0; k < 40; ++k) {
    Signal stale(256, 0.75f);
    running = false;
    produced = false;
    ProcessIEBlock(stale.data(), s, 0, 255, running, produced, true, cx);
    EXPECT_TRUE(running);
    EXPECT_TRUE(produced);
    for (float v : stale) {
      ASSERT_LT(std::fabs(v), 0.75f);
      tail += double{v} * v;
    }
  }
  EXPECT_GT(tail, 0.01);
  FreeIE(s);
}

// ------------------------------------------------------------ early echoes

// Feedback 0: one echo, at the predelay, at the level: the echo line's
// output is the value it takes in, the predelayed input with the feedback
// of what it held one delay ago.
TEST(SpaceEcho, FeedbackZeroGivesOneEchoAtThePredelay) {
  const EffectContext cx = Context(48000);
  const Signal ie = RunIE(IESetting(kEcho, {20, 10, 0, 100, 40}), Impulse(6000), cx);
  EXPECT_EQ(Peaks(ie), (std::vector<int64_t>{0, 960}));
  EXPECT_EQ(ie[0], 1.0f);
  EXPECT_EQ(ie[960], 0.4f);
  const Pair se = RunSE(SESetting(kEcho, {20, 10, 0, 100, -40, 50}), {Impulse(6000), Impulse(6000, 2.0f)}, cx);
  EXPECT_EQ(Peaks(se.a), (std::vector<int64_t>{0, 960}));
  EXPECT_EQ(se.a[0], 0.5f);
  EXPECT_EQ(se.a[960], -0.4f);
  EXPECT_EQ(se.b[960], -0.8f);
}

TEST(SpaceEcho, FeedbackRepeatsTheEchoEveryDelay) {
  const EffectContext cx = Context(44100);
  const int64_t d = 44100 * 7 / 1000, e = 44100 * 3 / 1000;
  const Signal out = RunIE(IESetting(kEcho, {7, 3, -50, 100, 100}), Impulse(2000), cx, 100);
  const std::vector<int64_t> peaks = Peaks(out, 1e-3f);
  ASSERT_GE(peaks.size(), 6u);
  for (size_t k = 1; k < 6; ++k) {
    EXPECT_EQ(peaks[k], d + static_cast<int64_t>(k - 1) * e);
    EXPECT_NEAR(out[static_cast<size_t>(peaks[k])], std::pow(-0.5, static_cast<double>(k - 1)), 1e-5);
  }
}

// Impulse into A alone: B hears the cross level at once on pairs 0 and 2,
// and on every pair the cross feedback one delay later.
TEST(SpaceEcho, TheCrossFormKeepsItsFeedbackOnEveryPairAndItsCrossLevelOnTwo) {
  const EffectContext cx = Context(48000);
  const int64_t d = 480, e = 240;
  for (int32_t pair = 0; pair < 4; ++pair) {
    SCOPED_TRACE(pair);
    // Ratio 0, cross feedback 50, high 100, level 100, cross level 30, dry 100.
    const Pair out = RunSE(SESetting(kCrossEcho, {10, 5, 0, 50, 100, 100, 30, 100}), {Impulse(2000), Impulse(2000, 0)},
                           cx, pair);
    const bool crossOut = pair == 0 || pair == 2;
    EXPECT_EQ(out.a[0], 1.0f);
    EXPECT_EQ(out.a[static_cast<size_t>(d)], 1.0f);
    EXPECT_FLOAT_EQ(out.b[static_cast<size_t>(d)], crossOut ? 0.3f : 0.0f);
    EXPECT_FLOAT_EQ(out.b[static_cast<size_t>(d + e)], 0.5f);  // eB' = eA x cross feedback
    EXPECT_FLOAT_EQ(out.a[static_cast<size_t>(d + e)], crossOut ? 0.15f : 0.0f);
  }
}

TEST(SpaceRoom, StoredValuesOutsideTheRowsSetUpClamped) {
  const EffectContext cx = Context(48000);
  TIEState s;
  SetupIE(IESetting(kReverb, {0, 0, 0, 60, 100, 100}), s, cx);
  EXPECT_EQ(s.CoefI(0), 48);     // 1 ms
  EXPECT_EQ(s.CoefI(11), 2400);  // 50 ms
  EXPECT_EQ(s.CoefI(5), 16);
  EXPECT_EQ(s.CoefF(4), static_cast<float>(std::exp2(-5.0)));  // time 0.1 s
  Signal x = Noise(5000);
  bool running = true, produced = true;
  ProcessIEBlock(x.data(), s, 0, 4999, running, produced, false, cx);
  for (float v : x) ASSERT_TRUE(std::isfinite(v));
  FreeIE(s);
  TSEState e;
  SetupSE(SESetting(kEcho, {-5, 100000}), e, 0, cx);
  EXPECT_EQ(e.CoefI(0), 48);
  EXPECT_EQ(e.CoefI(1), 9600);
  FreeSE(e);
}

}  // namespace room
}  // namespace tw::spacetest
