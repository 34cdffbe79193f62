#pragma once
// Wobbet's three blocks, each with a slow random source (TF1, 1 Hz) of its
// own that every Setup replaces: the movement restarts from 0.5 and forgets
// its range.
//
//   TATremolo  s := s (1 - depth F)
//   TAVibrato  a chorus: the sample goes into a line of L samples, and the
//              line is read, by linear interpolation, at F depth (L - 2)
//              samples past the write index: between L - 1 and
//              L - 1 - depth (L - 2) samples behind the newest
//   TAFilter   a wow: y := c s + (1 - c) y with c = b_w - d_w b_w F, a
//              one-pole low-pass whose coefficient wanders below b_w
// (F the source's next answer, one a sample.)
//
// The blocks keep the mode, phase and phase increment of their kind (only
// mode 0, the random one, exists here, which reads none of them); Clear
// resets the phase and nothing else.
//
// The chorus line is stored once for the longest line it is asked to hold
// (Reserve), so Setup never allocates.

#include <cstdint>
#include <vector>

#include "plugins/common/effectlib/effectlib.h"
#include "plugins/effects/Wobbet/dsp/f1unit.h"

namespace tw::wobbet {

using plug::TEffect;
using plug::TWavBuffer;

// What the three kinds share: the mode and the phase of a periodic movement.
struct TMovement {
  int32_t Mode = 0;
  float Phase = 0.0f;
  float StartPhase = 0.0f;
  float PhaseIncrement = 0.0f;
};

class TATremolo : public TEffect {
 public:
  void Setup(float depth, int rate, uint32_t seed);
  void Clear() override { movement_.Phase = movement_.StartPhase; }
  void Process(TWavBuffer& buf) override { ProcessSamples(buf.Data(), buf.Count()); }
  void ProcessSamples(float* s, int n);

  float Depth() const { return depth_; }
  const TF1& Source() const { return f1_; }

 private:
  TMovement movement_;
  float depth_ = 0.0f;
  TF1 f1_;
};

class TAVibrato : public TEffect {
 public:
  // Stores lines of up to capacity samples (allocates).
  void Reserve(int capacity);
  int Capacity() const { return static_cast<int>(line_.size()); }
  // Keeps the line when L is unchanged, else a zeroed line of L samples (held
  // to 1 .. Capacity) with the write index at 0; the depth (held to 0 .. 1);
  // a new source.
  void Setup(int length, float depth, int rate, uint32_t seed);
  void Clear() override { movement_.Phase = movement_.StartPhase; }
  void Process(TWavBuffer& buf) override { ProcessSamples(buf.Data(), buf.Count()); }
  void ProcessSamples(float* s, int n);

  int Length() const { return length_; }
  int WriteIndex() const { return write_; }
  float Depth() const { return depth_; }
  const float* Line() const { return line_.data(); }
  const TF1& Source() const { return f1_; }

 private:
  std::vector<float> line_;
  int length_ = 0;
  int write_ = 0;
  float depth_ = 0.0f;
  TMovement movement_;
  TF1 f1_;
};

class TAFilter : public TEffect {
 public:
  void Setup(float depth, float base, int rate, uint32_t seed);
  void Clear() override { movement_.Phase = movement_.StartPhase; }
  void Process(TWavBuffer& buf) override { ProcessSamples(buf.Data(), buf.Count()); }
  void ProcessSamples(float* s, int n);

  float Base() const { return base_; }
  float DepthFactor() const { return depthFactor_; }
  float State() const { return y_; }
  const TF1& Source() const { return f1_; }

 private:
  TMovement movement_;
  float depthFactor_ = 0.0f;  // b_w d_w
  float base_ = 0.0f;         // b_w
  float y_ = 0.0f;
  TF1 f1_;
};

}  // namespace tw::wobbet
