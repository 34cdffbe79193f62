#pragma once
// The one-shot voice of the sample player: plays a sample once from its
// start, resampled to the note's pitch by linear interpolation, with a level
// that decays by a per-sample factor and a release that ends it. The voice
// adds into the host's buffers; it never allocates.

#include <cstdint>

#include "plugins/common/effectlib/effectlib.h"
#include "plugins/common/sampleplayer/sample_data.h"

namespace tw::sampler {

// Decay and release times of 10 s (setting 1.0) mean no decay and no release.
inline constexpr float kEndlessSeconds = 10.0f;

// The time of a decay or release setting 0..1: (0.99x + 0.01)^2 x 10 s.
inline float EnvelopeSeconds(float x) {
  const float a = 0.99f * x + 0.01f;
  return a * a * 10.0f;
}

class TSynthOneShotSample : public plug::TEffect {
 public:
  const TSampleData* Sample = nullptr;  // not owned
  float Rate = 0.0f;         // output sample rate
  float Note = 0.0f;         // with fractions, 69 = A 440 Hz
  float Level = 0.0f;        // gain of the mono output; decays
  float GainL = 0.0f;        // gains of the stereo outputs; decay
  float GainR = 0.0f;
  float DecayTime = 0.0f;    // seconds
  float ReleaseTime = 0.0f;  // seconds
  double Position = 0.0;     // read position in frames
  double Step = 0.0;         // frames of the sample per output sample
  float Factor = 1.0f;       // per-sample gain factor (1 = steady)
  int32_t ReleaseLeft = 0;   // samples until the release ends; 0 while not releasing

  // Starts the voice (the pool's voices are reused): level is the voice's
  // gain, pan 0..1 (0.5 centre), decay and release the key's settings 0..1.
  void Start(const TSampleData* sample, float rate, float note, float level, float pan, float decay,
             float release);
  // Add the voice into one buffer, or into a left and a right one.
  void RenderMono(plug::TWavBuffer& buf);
  void RenderStereo(plug::TWavBuffer& bufL, plug::TWavBuffer& bufR);
  // Starts the release (nothing with a release of 10 s).
  void Release();
  // Whether the voice still sounds: Level, a gain and a position within the sample.
  bool Sounding() const;
};

}  // namespace tw::sampler
