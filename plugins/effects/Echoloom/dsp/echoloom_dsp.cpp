/*
 * Turns the tap-delay block into coefficients and a loop, then runs that loop on interleaved
 * blocks. Recalculate must come first: it lays the loop out as LoopLength frames of one float per
 * channel, zeroes it and the filter states, and records the channel count that Process insists on.
 * Each frame Process writes at the write index, sums the taps behind it, filters, mixes and
 * advances the index.
 */
#include "plugins/effects/Echoloom/dsp/echoloom_dsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace tw::echoloom {

namespace {

constexpr float kFlush = 5.421010862427522e-20f;  // 2^-64

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

TTapDelayParams DefaultTapDelayParams() {
  TTapDelayParams p;
  std::memset(&p, 0, sizeof p);
  p.Dry = 100;
  p.Wet = 100;
  p.LoopTime = 300;
  p.Feedback = 30;
  p.Hpf = 20;
  p.Lpf = 20000;
  p.TapCount = 0;
  p.Power = 1;
  return p;
}

void CheckTapDelayParams(TTapDelayParams& p) {
  p.Dry = Clamp(p.Dry, -100, 100);
  p.Wet = Clamp(p.Wet, -100, 100);
  p.LoopTime = Clamp(p.LoopTime, 10, 1000);
  p.Feedback = Clamp(p.Feedback, -100, 100);
  p.Hpf = Clamp(p.Hpf, 20, 20000);
  p.Lpf = Clamp(p.Lpf, 20, 20000);
  p.TapCount = Clamp(p.TapCount, 0, kMaxTaps);
  for (TTapRecord& t : p.Taps) {
    t.Time = Clamp(t.Time, 0, 65536);
    t.Level = Clamp(t.Level, -100, 100);
  }
}

// 48000 Hz and 300 ms give 14400 frames; a rate of 0 or less gives 1.
int64_t LoopLength(int32_t rate, int32_t loopTime) {
  return std::max<int64_t>(1, static_cast<int64_t>(rate) * loopTime / 1000);
}

bool TEcholoomDsp::Recalculate(const TTapDelayParams& p, int32_t rate, int channels, bool mayAllocate) {
  const double sr = rate > 0 ? rate : 1;
  // k = sr / (2 f), at least 1: 48000 Hz with Hpf 20 gives kh = 1200, so ha = 1199/1200 and hb =
  // 1/1200; a corner at half the rate or above gives k = 1 and a coefficient a of 0.
  const double kh = std::max(1.0, sr / (2.0 * p.Hpf));
  const double kl = std::max(1.0, sr / (2.0 * p.Lpf));
  const int64_t length = LoopLength(rate, p.LoopTime);
  const size_t need = rate > 0 && channels > 0 ? static_cast<size_t>(channels) * static_cast<size_t>(length) : 0;
  // The loop only grows; capacity_ is zeroed before new, so a throwing new leaves it matching the
  // empty loop.
  if (need > capacity_) {
    if (!mayAllocate) return false;
    loop_.reset();
    capacity_ = 0;
    loop_.reset(new float[need]);
    capacity_ = need;
  }
  std::fill(q_, q_ + kMaxChannels, 0.0f);
  std::fill(r_, r_ + kMaxChannels, 0.0f);
  ha_ = static_cast<float>((kh - 1.0) / kh);
  hb_ = static_cast<float>(1.0 / kh);
  la_ = static_cast<float>((kl - 1.0) / kl);
  lb_ = static_cast<float>(1.0 / kl);
  dry_ = static_cast<float>(p.Dry / 100.0);
  wet_ = static_cast<float>(p.Wet / 100.0);
  fb_ = static_cast<float>(p.Feedback / 100.0);
  length_ = length;
  taps_ = std::clamp(p.TapCount, 0, kMaxTaps);
  for (int t = 0; t < taps_; ++t) {
    level_[t] = static_cast<float>(p.Taps[t].Level / 100.0);
    // Time 32768 on a 14400-frame loop gives 7200 frames; Time 65536 gives the full length, which
    // Process wraps onto the cell just written.
    delay_[t] = static_cast<int>(static_cast<double>(p.Taps[t].Time) / 65536.0 * static_cast<double>(length));
  }
  channels_ = need > 0 ? channels : 0;
  if (need > 0) std::fill(loop_.get(), loop_.get() + need, 0.0f);
  w_ = 0;
  return true;
}

void TEcholoomDsp::Free() {
  loop_.reset();
  capacity_ = 0;
  channels_ = 0;
}

void TEcholoomDsp::Process(float* data, int n, int frames) noexcept {
  if (n != channels_ || n < 1 || n > kMaxChannels || frames < 1 || loop_ == nullptr) return;
  float* loop = loop_.get();
  const int64_t length = length_;
  int64_t w = w_;
  float acc[kMaxChannels];
  for (int f = 0; f < frames; ++f) {
    float* x = data + static_cast<ptrdiff_t>(f) * n;
    float* cell = loop + w * n;
    // The cell is written before any tap reads it, so a delay of 0 hears this frame's input plus
    // the fed-back old content.
    for (int i = 0; i < n; ++i) cell[i] = fb_ * cell[i] + x[i];
    for (int i = 0; i < n; ++i) acc[i] = 0.0f;
    for (int t = 0; t < taps_; ++t) {
      int64_t at = w - delay_[t];
      if (at < 0) at += length;
      const float* tap = loop + at * n;
      const float lv = level_[t];
      for (int i = 0; i < n; ++i) acc[i] += tap[i] * lv;
    }
    for (int i = 0; i < n; ++i) {
      q_[i] = la_ * q_[i] + lb_ * (wet_ * acc[i]);
      r_[i] = ha_ * r_[i] + hb_ * q_[i];
      x[i] = q_[i] - r_[i] + dry_ * x[i];
    }
    if (++w == length) w = 0;
  }
  w_ = w;
  for (int i = 0; i < n; ++i) {
    // This runs once per block; the !(>=) form zeroes NaN as well as values below 2^-64.
    if (!(std::fabs(q_[i]) >= kFlush)) q_[i] = 0.0f;
    if (!(std::fabs(r_[i]) >= kFlush)) r_[i] = 0.0f;
  }
}

}  // namespace tw::echoloom
