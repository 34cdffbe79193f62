#pragma once
// Levelward's dynamics stages and its processing.
//
// TDynamics2: one stage (compressor, expander or gate): a static transfer
// curve of 193 points, the output level in dB for input levels -96 .. +96 dB
// in 1 dB steps, and a gain smoother with one coefficient while the gain
// rises and one while it falls. Per sample: the level x of the sample, the
// target gain curve(x) - x, the gain state moved towards it, the sample
// scaled by the state's gain. A linked pair moves two states and then pulls
// each towards the other by half the link amount.
//
// TLevelwardDsp: twelve stages, a gate, an expander and a compressor for
// each of four channel groups, and the output gain. 1 and 2 channels run
// group 0 (a pair linked by the stereo link); 6 and 7 channels run (0, 1)
// as stereo, (2, 3) unlinked, (4, 5) linked and channel 6 alone. Other
// counts are left as they are. Nothing here allocates.

#include <cstdint>

#include "plugins/common/effectlib/effectlib.h"
#include "plugins/common/effectlib/log_table.h"
#include "plugins/effects/Levelward/dsp/dynamics_params.h"

namespace tw::levelward {

class TDynamics2 : public plug::TEffect {
 public:
  static constexpr int kCurvePoints = 193;

  // c_up = c_down = 1, the identity curve, gain states 0 dB.
  TDynamics2();

  // Curve and coefficients (times in samples, at least 1).
  void SetCompressor(double knee, double ratio, double threshold, double attack, double release);
  void SetExpander(double knee, double ratio, double threshold, double release, double attack);
  void SetGate(double range, double threshold, double release, double attack);

  // The output level of an input level (dB), interpolated between points.
  float CurveAt(float x) const noexcept {
    const float y = x + 96.0f;
    if (!(y >= 0.0f)) return curve_[0];
    const int i = static_cast<int>(y);
    if (i > 191) return curve_[192];
    const float f = y - static_cast<float>(i);
    return (1.0f - f) * curve_[i] + f * curve_[i + 1];
  }

  // The gain states keep their values: Clear does nothing.
  void Clear() override {}
  void Process(plug::TWavBuffer& buf) override { ProcessSamples(buf.Data(), buf.Count()); }
  void ProcessSamples(float* s, int n) noexcept;
  void ProcessPair(plug::TWavBuffer& l, plug::TWavBuffer& r, float link) {
    ProcessPairSamples(l.Data(), r.Data(), l.Count() < r.Count() ? l.Count() : r.Count(), link);
  }
  void ProcessPairSamples(float* l, float* r, int n, float link) noexcept;

  const float* Curve() const { return curve_; }
  float CUp() const { return cUp_; }
  float CDown() const { return cDown_; }
  float G1() const { return g1_; }
  float G2() const { return g2_; }
  void SetStates(float g1, float g2) {
    g1_ = g1;
    g2_ = g2;
  }

 private:
  template <bool kLinked>
  void PairPieces(float* l, float* r, int n, float m) noexcept;
  void Targets(const float* s, float* target, int k) const noexcept;
  void ApplyGains(float* s, const float* gain, int k) const noexcept;
  float Move(float g, float target) const noexcept {
    const float c = g >= target ? cDown_ : cUp_;
    return g * (1.0f - c) + target * c;
  }

  const plug::TLogTable& log_;
  float curve_[kCurvePoints];
  float g1_ = 0.0f;
  float g2_ = 0.0f;
  float cUp_ = 1.0f;
  float cDown_ = 1.0f;
};

class TLevelwardDsp {
 public:
  static constexpr int kGroups = 4;
  // The four meter values: input peaks of channels 0 and 1, then their
  // output peaks after the stages (before the output gain).
  static constexpr int kMeters = 4;

  // Derives every stage and the output gain from the block at rate.
  void Recalculate(const TDynamicsParams& p, int32_t rate);
  static bool Accepts(int channelCount) {
    return channelCount == 1 || channelCount == 2 || channelCount == 6 || channelCount == 7;
  }
  // Processes frames samples of each channel in place; meters, when given,
  // receives the four peaks.
  void Process(float* const* channels, int channelCount, int frames, float* meters) noexcept;

  TDynamics2& Compressor(int group) { return comp_[group]; }
  TDynamics2& Expander(int group) { return exp_[group]; }
  TDynamics2& Gate(int group) { return gate_[group]; }
  float OutputGain() const { return gain_; }

 private:
  void RunPair(int group, float* l, float* r, int frames, float link) noexcept;
  void RunOne(int group, float* s, int frames) noexcept;

  TDynamics2 comp_[kGroups];
  TDynamics2 exp_[kGroups];
  TDynamics2 gate_[kGroups];
  bool compOn_ = false;
  bool expOn_ = false;
  bool gateOn_ = false;
  float link_ = 0.0f;
  float gain_ = 1.0f;
};

}  // namespace tw::levelward
