#pragma once
// Gain ramps and the pan laws. A level change glides exponentially over a ramp
// of samples and ends exactly at its target, silence included; a change of
// sign (a phase flip) jumps at once. Channel gains come from the balance law in
// stereo and from the surround panner in the surround modes.

#include <cstdint>

#include "audio/mix_records.h"

namespace tw {

// Smallest gain a ramp glides from or to; silence is reached by snapping.
constexpr float kRampFloor = 1.0f / 32768.0f;

// Main gain set-up toward target over `ramp` samples (at least 1).
void SetupMainRamp(TGainRamp& r, float target, int ramp);

// Channel gain set-up of channels 0..n-1 toward targets over `ramp` samples.
// Any sign change jumps all channels. A channel already at its target gets
// factor 1 and cuts the shared count to 1, so the others land at the next
// sample.
void SetupChanRamp(TGainRamp& r, const float* targets, int n, int ramp);

// Sets gains and targets at once, nothing left to step.
void SnapMainRamp(TGainRamp& r, float target);
void SnapChanRamp(TGainRamp& r, const float* targets, int n);

// One sample of the main / channel ramp: multiply by the factor and count
// down; at 0 the gain becomes the target exactly.
inline void StepMainRamp(TGainRamp& r) {
  if (r.StepsLeft > 0) {
    r.Gain *= r.Step;
    if (--r.StepsLeft == 0) r.Gain = r.Target;
  }
}
inline void StepChanRamp(TGainRamp& r, int n) {
  if (r.ChanStepsLeft > 0) {
    for (int c = 0; c < n; ++c) r.ChanGain[c] *= r.ChanStep[c];
    if (--r.ChanStepsLeft == 0)
      for (int c = 0; c < n; ++c) r.ChanGain[c] = r.ChanTarget[c];
  }
}

// Balance law of tracks and buses in stereo: left 1 and right (p+256)/256 for
// p <= 0, left (256-p)/256 and right 1 for p > 0.
void StereoPanGains(int pan, float& left, float& right);

// The project-wide surround values that the panner reads.
struct SurroundLayout {
  int Mode = 0;          // 1 5.1, 2 6.1, 3 eight channels
  int Channels = 6;      // OutChannelCount
  int FrontAngle = 60;
  int RearAngle = 60;
};

// Channel gains of a track in a surround mode from its Params (angle,
// radius, centre and back-centre shares, per-channel levels). Writes
// layout.Channels gains; channel 7 gets nothing.
void SurroundTrackGains(const int32_t* params, const SurroundLayout& layout, float* gains);

// Channels per output path of a surround mode (0 stereo, 1 5.1, 2 6.1,
// 3 eight channels): 2, 6, 7, 8.
inline int ChannelsOfSurroundMode(int mode) {
  return mode == 1 ? 6 : mode == 2 ? 7 : mode == 3 ? 8 : 2;
}

// Default ramp length: 100 ms at the given rate.
inline int DefaultRampSamples(int sampleRate) { return sampleRate * 100 / 1000; }

}  // namespace tw
