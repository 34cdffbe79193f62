#pragma once
// The envelopes of the wavetable voice units: a start level and three timed
// segments to a sustain, then a release. A segment runs linearly (a slope a
// sample) or exponentially (a ratio a sample); the units split their blocks at
// the sample where a stage ends (SamplesToChange), so a per-sample loop never
// tests the stage.

#include <cstdint>

namespace tw {

struct TADSRSettings {
  // Levels[0] the start; Levels[1..3] reached at the ends of stages 1..3;
  // Levels[4] the release target.
  float Levels[5] = {};
  // Times[0] unused (0); Times[1..3] the sample counts from the note's start
  // at which stages 1..3 end; Times[4] the release length.
  int32_t Times[5] = {};
  // The curve of the segment heading for Levels[k]: 0 linear, 1 exponential,
  // anything else keeps the previous segment's slope and ratio.
  int32_t Curves[5] = {};
};

class TADSRMan {
 public:
  // Copies the settings; stage 1 starts from Levels[0].
  void Create(const TADSRSettings& settings);
  // Scales every level by v and restarts the attack from the scaled start.
  void SetVelocity(float v);
  // Slope and ratio so that the current stage reaches its level in n samples
  // (at least one).
  void StartSegment(int32_t n);
  // Advances the stage when due; how many of the next n samples run before
  // the next stage change.
  int32_t SamplesToChange(int32_t n);
  float Next() {
    Level = Level * Ratio + Slope;
    ++Count;
    return Level;
  }
  void Release();
  bool Finished() const;

  // Samples produced since Create, and the count at which the release ends
  // (0 until released). 64 bits: a note may be held for more than the 12
  // hours that 2^31 samples last.
  int64_t Count = 0;
  int64_t ReleaseEnd = 0;
  int32_t Stage = 1;  // 1..3 segments, 4 sustain or release, 5 finished
  float Slope = 0;
  float Ratio = 1;
  float Level = 0;
  TADSRSettings Settings;
  float Velocity = 0;  // 0 until SetVelocity
};

}  // namespace tw
