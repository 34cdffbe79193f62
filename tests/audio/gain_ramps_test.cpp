/*
 * Checks the gain ramp helpers and the surround panner against exact or hand-worked results. A
 * main ramp set up with SetupMainRamp reaches its target after exactly StepsLeft calls to
 * StepMainRamp. It jumps at once when the sign changes or nothing changes. A fade to level 0
 * glides down to kRampFloor and only the last step reaches zero. Channel ramps keep their full
 * length only when every channel moves.
 */
#include "audio/gain_ramps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/playback/level_table.h"

namespace tw {
namespace {

// Each call advances the ramp by one sample.
void StepMain(TGainRamp& r, int n) {
  for (int i = 0; i < n; ++i) StepMainRamp(r);
}

TEST(GainRamp, MainRampEndsExactlyOnItsTarget) {
  struct Case {
    const char* what;
    float from, to;
    int ramp;
    int steps;  // StepsLeft after the set-up
  };
  // A sign change, even one starting from silence, and an unchanged gain both give 0 steps, so the
  // gain is already at the target. A ramp length of 0 still takes one step.
  const Case cases[] = {
      {"fade to silence over 100 ms", 1.0f, 0.0f, 4410, 4410},
      {"fade in from silence", 0.0f, 1.0f, 4410, 4410},
      {"level change", 1.0f, GetLevelTableValue(128), 100, 100},
      {"negative gains glide too", -1.0f, -0.25f, 50, 50},
      {"phase flip jumps", 1.0f, -1.0f, 4410, 0},
      {"phase flip from silence jumps", 0.0f, -0.5f, 4410, 0},
      {"no change", 0.5f, 0.5f, 4410, 0},
      {"ramp 0 takes one sample", 1.0f, 0.5f, 0, 1},
  };
  for (const Case& c : cases) {
    TGainRamp r;
    r.Gain = c.from;
    SetupMainRamp(r, c.to, c.ramp);
    EXPECT_EQ(r.StepsLeft, c.steps) << c.what;
    StepMain(r, c.steps);
    // Compared exactly, not within a tolerance: the last step must land on the target value
    // itself.
    EXPECT_EQ(r.Gain, c.to) << c.what;
    EXPECT_EQ(r.StepsLeft, 0) << c.what;
  }
}

TEST(GainRamp, FadeToSilenceGlidesDownToTheFloorThenSnapsToZero) {
  TGainRamp r;
  r.Gain = GetLevelTableValue(192);
  // DefaultRampSamples(44100) must give 4410 samples, which is 100 ms at that rate.
  SetupMainRamp(r, GetLevelTableValue(0), DefaultRampSamples(44100));
  ASSERT_EQ(r.StepsLeft, 4410);
  StepMain(r, 2205);
  EXPECT_NEAR(std::log2(r.Gain), -7.5, 0.01) << "exponential: halfway in time is halfway in dB";
  // After 4409 of the 4410 steps the gain is still above zero, within 1% of kRampFloor. The final
  // step sets it to 0, and later steps keep it there.
  StepMain(r, 2204);
  EXPECT_GT(r.Gain, 0.0f);
  EXPECT_NEAR(r.Gain, kRampFloor, kRampFloor * 0.01);
  StepMain(r, 1);
  EXPECT_EQ(r.Gain, 0.0f);
  StepMain(r, 10);
  EXPECT_EQ(r.Gain, 0.0f);
}

// The side the pan points to stays at 1 and the other side falls linearly to 0 at ±256. Pan -128
// leaves the right at 1 - 128/256 = 0.5, and pan 64 leaves the left at 1 - 64/256 = 0.75.
TEST(GainRamp, StereoBalanceLaw) {
  struct Case {
    int pan;
    float left, right;
  };
  const Case cases[] = {
      {-256, 1.0f, 0.0f}, {-128, 1.0f, 0.5f}, {0, 1.0f, 1.0f}, {64, 0.75f, 1.0f}, {256, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    float l = -1, r = -1;
    StereoPanGains(c.pan, l, r);
    EXPECT_EQ(l, c.left) << "pan " << c.pan;
    EXPECT_EQ(r, c.right) << "pan " << c.pan;
  }
}

TEST(GainRamp, ChannelRampGlidesOnlyWhenEveryChannelMoves) {
  struct Case {
    const char* what;
    int fromPan, toPan;
    int stepsLeft;
  };
  // A bus pan ramp of 4410 samples: crossing the centre moves both channels.
  const Case cases[] = {
      {"-100 to +100 glides", -100, 100, 4410},
      {"0 to +100: right stays 1, left lands next sample", 0, 100, 1},
      {"-100 to -50: left stays 1", -100, -50, 1},
  };
  for (const Case& c : cases) {
    TGainRamp r;
    float from[2], to[2];
    StereoPanGains(c.fromPan, from[0], from[1]);
    StereoPanGains(c.toPan, to[0], to[1]);
    // Both channel gains start settled at the old pan, so the step count reflects only
    // SetupChanRamp's move.
    SnapChanRamp(r, from, 2);
    SetupChanRamp(r, to, 2, 4410);
    // From -100 to +100 the left falls from 1 while the right rises to 1, so both move and all
    // 4410 steps are kept. When one channel stays at 1 the count drops to a single step.
    EXPECT_EQ(r.ChanStepsLeft, c.stepsLeft) << c.what;
    for (int i = 0; i < c.stepsLeft; ++i) StepChanRamp(r, 2);
    EXPECT_EQ(r.ChanGain[0], to[0]) << c.what;
    EXPECT_EQ(r.ChanGain[1], to[1]) << c.what;
  }
}

// Track params with the defaults that matter to the panner.
struct Params {
  int32_t p[kTrackParamCount] = {};
  // Every output channel's level is set to 192; the channel-level test lowers single ones from
  // there.
  Params(int angle, int radius, int centre = 100, int backCentre = 100) {
    p[kParamAngle] = angle;
    p[kParamRadius] = radius;
    p[kParamCentreShare] = centre;
    p[kParamBackCentreShare] = backCentre;
    for (int i = 0; i < kMaxOutChannels; ++i) p[kParamChannelLevel + i] = 192;
  }
};

TEST(GainRamp, SurroundPannerTable) {
  // sin 30° / sin 60° ≈ 0.577, the gain the case between R and rear R expects on both of them.
  const float r3 = static_cast<float>(std::sin(std::numbers::pi / 6) / std::sin(std::numbers::pi / 3));
  struct Case {
    const char* what;
    int mode, angle, radius, centre, backCentre;
    float g[7];  // L R C LFE rearL rearR backC
  };
  const Case cases[] = {
      {"front centre, fully directional", 1, 0, 256, 100, 100, {0, 0, 1, 1, 0, 0, 0}},
      {"front left speaker", 1, -60, 256, 100, 100, {1, 0, 0, 1, 0, 0, 0}},
      {"between R and rear R", 1, 90, 256, 100, 100, {0, r3, 0, 1, 0, r3, 0}},
      {"behind in 5.1: both rear speakers", 1, 180, 256, 100, 100, {0, 0, 0, 1, 1, 1, 0}},
      {"behind in 6.1: back centre", 2, 180, 256, 100, 100, {0, 0, 0, 1, 0, 0, 1}},
      {"front centre without centre share goes to L and R", 1, 0, 256, 0, 100, {1, 1, 0, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Mode 1 is 5.1 and mode 2 is 6.1, as the case names say. Both angles are 60 in every layout
    // here.
    SurroundLayout layout{c.mode, ChannelsOfSurroundMode(c.mode), 60, 60};
    float g[kMaxOutChannels] = {};
    SurroundTrackGains(Params(c.angle, c.radius, c.centre, c.backCentre).p, layout, g);
    // Only the first seven channels are compared, or fewer if the layout has fewer.
    for (int ch = 0; ch < layout.Channels && ch < 7; ++ch)
      EXPECT_NEAR(g[ch], c.g[ch], 1e-6) << c.what << ", channel " << ch;
  }
}

TEST(GainRamp, SurroundRadiusZeroSpreadsByEachSpeakersArc) {
  // 5.1 with 60 degree speakers: arcs L, R 120; C 120; rear 180; unit 720/5.
  SurroundLayout layout{1, 6, 60, 60};
  float g[kMaxOutChannels] = {};
  for (int angle : {-170, -30, 0, 45, 135}) {
    SurroundTrackGains(Params(angle, 0).p, layout, g);
    // The arcs sum to 720, so the unit is 720 / 5 = 144. Each gain is then arc / 144 / √5, about
    // 0.373 for the 120° speakers and 0.559 for the rear ones, at every angle tried.
    const double k = 1.0 / std::sqrt(5.0) / 144.0;
    EXPECT_NEAR(g[0], 120 * k, 1e-6) << angle;
    EXPECT_NEAR(g[2], 120 * k, 1e-6) << angle;
    EXPECT_NEAR(g[4], 180 * k, 1e-6) << angle;
    EXPECT_EQ(g[3], 1.0f) << "LFE";
  }
}

TEST(GainRamp, SurroundChannelLevelsScaleEachOutput) {
  SurroundLayout layout{3, 8, 60, 60};
  Params p(0, 256);
  p.p[kParamChannelLevel + 2] = 160;  // centre at -5 dB
  p.p[kParamChannelLevel + 3] = 0;    // no LFE
  float g[kMaxOutChannels] = {};
  SurroundTrackGains(p.p, layout, g);
  // The centre's gain must be exactly the table value of its level, so at angle 0 and full radius
  // nothing else scales it.
  EXPECT_FLOAT_EQ(g[2], GetLevelTableValue(160));
  EXPECT_EQ(g[3], 0.0f);
  EXPECT_EQ(g[7], 0.0f) << "the panner gives channel 7 nothing";
}

}  // namespace
}  // namespace tw
