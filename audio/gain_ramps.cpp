/*
 * Turns level and pan settings into run-time gains. The set-up functions turn a target and a
 * length into a per-sample factor and a step count. The inline step functions apply these once per
 * sample, and the snap functions write the end state directly. StereoPanGains is the stereo
 * balance law. SurroundTrackGains places a track between its two neighbouring speakers by the sine
 * law, blends toward an even spread as the radius shrinks, and scales each channel by its level.
 */
#include "audio/gain_ramps.h"

#include <algorithm>
#include <cmath>

#include "core/playback/level_table.h"

namespace tw {

namespace {

bool Negative(float g) { return g < 0.0f; }  // the sign of 0 is +1

// Factor that takes `from` to `to` in `steps` multiplications. A zero on
// either end is replaced by the ramp floor (`from` in place, so the gain can
// grow from it); the snap at the end restores an exact zero target.
float RampFactor(float& from, float to, int steps) {
  // Example: from 0 to 0.5 over 4 steps, from becomes 1/32768 and the factor is 16384^(1/4) ≈
  // 11.31.
  if (from == 0.0f)
    from = Negative(to) ? -kRampFloor : kRampFloor;
  else if (to == 0.0f)
    to = Negative(from) ? -kRampFloor : kRampFloor;
  // Both ends share a sign by now, so the ratio is positive and the logarithm is defined; double
  // precision keeps long ramps from drifting.
  return static_cast<float>(std::exp(std::log(static_cast<double>(to) / from) / steps));
}

}  // namespace

void SetupMainRamp(TGainRamp& r, float target, int ramp) {
  r.Target = target;
  // A positive factor cannot cross zero, so a sign flip jumps straight to the target.
  if (Negative(target) != Negative(r.Gain)) {
    r.Gain = target;
    r.StepsLeft = 0;
    return;
  }
  r.StepsLeft = std::max(ramp, 1);
  // Already at the target: factor 1 and nothing left to step.
  if (r.Gain == target) {
    r.Step = 1.0f;
    r.StepsLeft = 0;
    return;
  }
  // RampFactor may lift r.Gain from 0 to the floor in place; the last step of StepMainRamp still
  // lands on the exact target.
  r.Step = RampFactor(r.Gain, target, r.StepsLeft);
}

void SetupChanRamp(TGainRamp& r, const float* targets, int n, int ramp) {
  n = std::clamp(n, 0, kMaxOutChannels);
  bool jump = false;
  for (int c = 0; c < n; ++c) {
    r.ChanTarget[c] = targets[c];
    // One channel whose sign differs is enough to jump all n channels together.
    if (Negative(targets[c]) != Negative(r.ChanGain[c])) jump = true;
  }
  if (jump) {
    for (int c = 0; c < n; ++c) r.ChanGain[c] = targets[c];
    r.ChanStepsLeft = 0;
    return;
  }
  r.ChanStepsLeft = std::max(ramp, 1);
  for (int c = 0; c < n; ++c) {
    if (r.ChanGain[c] == targets[c]) {
      r.ChanStep[c] = 1.0f;
      r.ChanStepsLeft = 1;
    } else {
      r.ChanStep[c] = RampFactor(r.ChanGain[c], targets[c], r.ChanStepsLeft);
    }
  }
}

void SnapMainRamp(TGainRamp& r, float target) {
  r.Target = r.Gain = target;
  r.Step = 1.0f;
  r.StepsLeft = 0;
}

void SnapChanRamp(TGainRamp& r, const float* targets, int n) {
  n = std::clamp(n, 0, kMaxOutChannels);
  for (int c = 0; c < n; ++c) {
    r.ChanTarget[c] = r.ChanGain[c] = targets[c];
    r.ChanStep[c] = 1.0f;
  }
  r.ChanStepsLeft = 0;
}

void StereoPanGains(int pan, float& left, float& right) {
  // Example: pan -128 gives left 1 and right 0.5; pan 64 gives left 0.75 and right 1. Pan -256
  // silences the right channel.
  if (pan <= 0) {
    left = 1.0f;
    right = static_cast<float>(pan + 256) / 256.0f;
  } else {
    left = static_cast<float>(256 - pan) / 256.0f;
    right = 1.0f;
  }
}

namespace {

// Speaker order of the gain array: left, right, centre, LFE, rear left, rear right, back centre.
enum { kL = 0, kR = 1, kC = 2, kLfe = 3, kRearL = 4, kRearR = 5, kBackC = 6 };

constexpr double kPi = 3.14159265358979323846;
double SinDeg(double deg) { return std::sin(deg * kPi / 180.0); }

// Sine law between two speakers at angular distances g (from the first) and
// h (to the second). A degenerate pair (g + h of 0 or 180) splits evenly:
// thirds when a third speaker shares the source, else halves.
void SineLaw(int g, int h, bool third, double& first, double& second) {
  int span = g + h;
  // A span of 0 or 180 would divide by sin 0 below.
  if (span % 180 == 0) {
    first = second = third ? 1.0 / 3.0 : 0.5;
    return;
  }
  // Example: g 30 and h 30 give first = second = sin 30 / sin 60 ≈ 0.577.
  double s = SinDeg(span);
  first = SinDeg(h) / s;
  second = SinDeg(g) / s;
}

}  // namespace

void SurroundTrackGains(const int32_t* params, const SurroundLayout& layout, float* gains) {
  const int n = std::clamp(layout.Channels, 1, kMaxOutChannels);
  const int f = layout.FrontAngle;
  const int b = layout.RearAngle;
  int a = params[kParamAngle];
  const double rad = params[kParamRadius] / 256.0;

  double g[kMaxOutChannels] = {};
  double phantomL = 0, phantomR = 0, phantomRearL = 0, phantomRearR = 0;
  bool front = false, behind = false;

  int first = 0, second = 0, gd = 0, hd = 0;
  bool third = false;
  int pl = 0, pm = 0;  // the phantom pair's distances
  // Each branch picks the speaker pair around the angle, with gd the distance from the first
  // speaker and hd the distance to the second. Example: front angle 60 and angle -20 give L and C
  // at distances 40 and 20.
  if (a >= -f && a < 0) {
    first = kL, second = kC, gd = a + f, hd = -a;
    front = third = true;
    // pl and pm are the source's distances from L and to R, for the phantom image between them.
    pl = a + f, pm = f - a;
  } else if (a >= 0 && a < f) {
    first = kC, second = kR, gd = a, hd = f - a;
    front = third = true;
    pl = a + f, pm = f - a;
  } else if (a >= f && a < 180 - b) {
    first = kR, second = kRearR, gd = a - f, hd = 180 - b - a;
  } else if (a >= b - 180 && a < -f) {
    first = kRearL, second = kL, gd = a + 180 - b, hd = -(a + f);
  } else if (layout.Mode == 1) {
    if (a < 0) a += 360;
    first = kRearR, second = kRearL, gd = a + b - 180, hd = 180 + b - a;
  } else if (a >= 180 - b) {
    first = kRearR, second = kBackC, gd = a + b - 180, hd = 180 - a;
    behind = third = true;
    pl = gd, pm = 2 * b - pl;
  } else {
    int a2 = a + 180;
    first = kBackC, second = kRearL, gd = a2, hd = b - a2;
    behind = third = true;
    pl = b + a2, pm = hd;
  }

  double s1 = 0, s2 = 0;
  SineLaw(gd, hd, third, s1, s2);
  g[first] = s1;
  g[second] = s2;
  // Only a degenerate front or back triple also fills its third speaker.
  if (third && (gd + hd) % 180 == 0) {
    // The third speaker named by the phantom pair takes its third too.
    if (front) g[first == kL ? kR : kL] = 1.0 / 3.0;
    if (behind) g[first == kRearR ? kRearL : kRearR] = 1.0 / 3.0;
  }
  if (front) SineLaw(pl, pm, false, phantomL, phantomR);
  if (behind) SineLaw(pl, pm, false, phantomRearR, phantomRearL);

  // The LFE is neither blended nor shared below, so it ends as 1 times its channel level.
  g[kLfe] = 1.0;

  // Radius blend toward an even spread weighted by each speaker's arc.
  const double norm = 1.0 / std::sqrt(static_cast<double>(n - 1));
  const double unit = 720.0 / (n - 1);
  // Radius 1 keeps the panned gain; radius 0 leaves only the even share.
  auto blend = [&](double gain, double share) {
    return rad * gain + norm * share / unit * (1.0 - rad);
  };
  const double rearShare = layout.Mode == 1 ? 180 + b - f : 180 - f;
  g[kL] = blend(g[kL], 180 - b);
  g[kR] = blend(g[kR], 180 - b);
  g[kC] = blend(g[kC], 2 * f);
  g[kRearL] = blend(g[kRearL], rearShare);
  g[kRearR] = blend(g[kRearR], rearShare);
  if (layout.Mode >= 2) g[kBackC] = blend(g[kBackC], 2 * b);
  phantomL = blend(phantomL, 180 - b + f);
  phantomR = blend(phantomR, 180 - b + f);
  phantomRearL = blend(phantomRearL, 180 + b - f);
  phantomRearR = blend(phantomRearR, 180 + b - f);

  // The centre share scales the centre speaker. For a source in front, it also mixes L and R
  // between their panned gains (100 percent) and the phantom pair's gains (0 percent).
  const double c = params[kParamCentreShare] / 100.0;
  if (front) {
    g[kL] = c * g[kL] + (1 - c) * phantomL;
    g[kR] = c * g[kR] + (1 - c) * phantomR;
  }
  g[kC] *= c;
  const double bs = params[kParamBackCentreShare] / 100.0;
  // The back-centre share moves the rear pair toward its phantom gains only in modes 2 and up.
  if (behind && layout.Mode >= 2) {
    g[kRearL] = bs * g[kRearL] + (1 - bs) * phantomRearL;
    g[kRearR] = bs * g[kRearR] + (1 - bs) * phantomRearR;
  }
  if (layout.Mode == 2) g[kBackC] *= bs;

  for (int i = 0; i < n; ++i) {
    // Channel 7 of the eight-channel mode has no entry in the speaker order and gets 0.
    double level = i < 7 ? g[i] : 0.0;
    gains[i] = static_cast<float>(level * GetLevelTableValue(params[kParamChannelLevel + i]));
  }
}

}  // namespace tw
