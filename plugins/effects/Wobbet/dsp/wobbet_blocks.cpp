#include "plugins/effects/Wobbet/dsp/wobbet_blocks.h"

#include <algorithm>
#include <cmath>

namespace tw::wobbet {

namespace {

// The random movements are slow: one source frequency for all three.
constexpr float kSourceHz = 1.0f;

}  // namespace

// ---- tremolo ---------------------------------------------------------------

void TATremolo::Setup(float depth, int rate, uint32_t seed) {
  depth_ = depth;
  f1_.Create(static_cast<float>(rate), kSourceHz, seed);
  Clear();
}

void TATremolo::ProcessSamples(float* s, int n) {
  for (int i = 0; i < n; ++i) s[i] = s[i] * (1.0f - depth_ * f1_.Next());
}

// ---- chorus ------------------------------------------------------------------

void TAVibrato::Reserve(int capacity) {
  line_.assign(static_cast<size_t>(std::max(capacity, 1)), 0.0f);
  length_ = 0;
  write_ = 0;
}

void TAVibrato::Setup(int length, float depth, int rate, uint32_t seed) {
  length = std::clamp(length, 1, Capacity());
  if (length != length_) {
    std::fill_n(line_.begin(), length, 0.0f);
    length_ = length;
    write_ = 0;
    Clear();
  }
  // The depth places the read point: beyond 0 .. 1 it would leave the line.
  depth_ = std::clamp(depth, 0.0f, 1.0f);
  f1_.Create(static_cast<float>(rate), kSourceHz, seed);
}

void TAVibrato::ProcessSamples(float* s, int n) {
  if (length_ == 0) return;
  float* line = line_.data();
  const int len = length_;
  // The read point's reach; a line shorter than 2 samples has none.
  const float span = static_cast<float>(std::max(len - 2, 0));
  for (int k = 0; k < n; ++k) {
    line[write_] = s[k];
    if (++write_ == len) write_ = 0;
    const float p = f1_.Next() * depth_ * span + static_cast<float>(write_);
    int i = static_cast<int>(p);
    const float f = p - static_cast<float>(i);
    if (i >= len) i -= len;
    const int j = i + 1 == len ? 0 : i + 1;
    s[k] = (1.0f - f) * line[i] + f * line[j];
  }
}

// ---- wow -----------------------------------------------------------------------

void TAFilter::Setup(float depth, float base, int rate, uint32_t seed) {
  depthFactor_ = depth * base;
  base_ = base;
  y_ = 0.0f;
  f1_.Create(static_cast<float>(rate), kSourceHz, seed);
  Clear();
}

void TAFilter::ProcessSamples(float* s, int n) {
  float y = y_;
  for (int i = 0; i < n; ++i) {
    const float c = base_ - depthFactor_ * f1_.Next();
    y = c * s[i] + (1.0f - c) * y;
    if (std::fabs(y) < Threshold) y = 0.0f;  // no decay into denormal numbers
    s[i] = y;
  }
  y_ = y;
}

}  // namespace tw::wobbet
