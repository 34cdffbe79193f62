/*
 * Keeps the Triclamp block in range and runs the three-band compressor. Recalculate turns the
 * block's integer fields into per-sample coefficients. Process uses them frame by frame: it splits
 * each channel into bands, follows each band's envelope, moves the band's gain speed and gain,
 * links the stereo gains and sums the heard bands. After each block Process flushes its state and
 * hands back sixteen peaks. Clear zeroes the running state but keeps the gain speeds.
 */
#include "plugins/effects/Triclamp/dsp/triclamp_dsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tw::triclamp {

namespace {

constexpr float kEnvelopeFloor = 2.3283064365386963e-10f;  // 2^-32
constexpr float kFlush = 5.421010862427522e-20f;           // 2^-64

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); }

// A state that fell below 2^-64, or is not a number at all, starts again from 0.
void Flush(float& v) {
  if (!(std::fabs(v) >= kFlush) || !std::isfinite(v)) v = 0.0f;
}
void FlushNonFinite(float& v) {
  if (!std::isfinite(v)) v = 0.0f;
}

}  // namespace

TMultibandCompParams DefaultMultibandCompParams() {
  TMultibandCompParams p;
  // Zeroing first leaves every threshold at 0 dB, every mode at kCompress and the padding at zero.
  // Ratio 32 is 2^(32/32), so 2 : 1.
  std::memset(&p, 0, sizeof p);
  p.Crossover[0] = 400;
  p.Crossover[1] = 4000;
  for (int n = 0; n < kBands; ++n) p.Ratio[n] = 32;
  p.Attack = 100;
  p.Release = 500;
  p.Response = 100;
  p.Detector = 0;
  p.Link = 100;
  p.Output = 0;
  p.Power = 1;
  return p;
}

void CheckMultibandCompParams(TMultibandCompParams& p) {
  for (int32_t& c : p.Crossover) c = Clamp(c, 20, 20000);
  for (int32_t& t : p.Threshold) t = Clamp(t, -480, 0);
  for (int32_t& r : p.Ratio) r = Clamp(r, 0, 128);
  p.Attack = Clamp(p.Attack, 0, 10000);
  p.Release = Clamp(p.Release, 0, 10000);
  p.Response = Clamp(p.Response, 1, 100);
  p.Detector = Clamp(p.Detector, 0, 1000);
  p.Link = Clamp(p.Link, 0, 100);
  p.Output = Clamp(p.Output, -180, 180);
  for (int32_t& m : p.Mode) m = Clamp(m, 0, 3);
}

// Example: v = 64 gives ratio 4 and slope 0.75. v = 0 gives ratio 1 and slope 0, so an excess adds
// no push to that band's speed.
double AppliedRatio(int32_t v) { return std::exp2(v / 32.0); }

double RatioSlope(int32_t v) { return v >= 128 ? 1.0 : 1.0 - 1.0 / AppliedRatio(v); }

void TTriclampDsp::Recalculate(const TMultibandCompParams& p, int32_t rate) {
  // Output is in 0.1 dB at 6 dB per doubling: 60 gives a gain of 2, and -60 gives a half.
  gain_ = static_cast<float>(std::exp2(p.Output / 60.0));
  u_ = static_cast<float>(p.Response / 100.0);
  link_ = static_cast<float>(p.Link / 100.0);
  for (int n = 0; n < kBands; ++n) {
    t_[n] = static_cast<float>(p.Threshold[n] / 10.0);
    s_[n] = static_cast<float>(RatioSlope(p.Ratio[n]));
    mode_[n] = p.Mode[n];
  }
  // Without a rate, the time- and frequency-based values keep what they held before.
  if (rate <= 0) return;
  const double sr = rate;
  // These values count samples. At 48000 Hz a detector of 10 (1 ms) averages over 48 samples, a
  // 100 ms attack gives ca_ = 1/4800, and a 400 Hz crossover gives k1_ = 60. A zero time gives 1,
  // which means an instant follow.
  kd_ = p.Detector == 0 ? 1.0f : static_cast<float>(p.Detector * sr / 10000.0);
  ca_ = p.Attack == 0 ? 1.0f : static_cast<float>(1.0 / (p.Attack * sr / 1000.0));
  cr_ = p.Release == 0 ? 1.0f : static_cast<float>(1.0 / (p.Release * sr / 1000.0));
  k1_ = static_cast<float>(std::max(1.0, sr / (2.0 * p.Crossover[0])));
  k2_ = static_cast<float>(std::max(1.0, sr / (2.0 * p.Crossover[1])));
}

void TTriclampDsp::Clear() noexcept {
  for (int c = 0; c < kMaxChannels; ++c) {
    l_[c] = h_[c] = 0.0f;
    for (int n = 0; n < kBands; ++n) e_[c][n] = g_[c][n] = 0.0f;
  }
}

void TTriclampDsp::Process(float* data, int channels, int frames, float* meters) noexcept {
  float m[kMeterCount] = {};
  if ((channels == 1 || channels == 2) && frames > 0 && data != nullptr) {
    bool solo = false;
    bool heard[kBands];
    // If any band is soloed, only the soloed bands are heard; otherwise every band that is not
    // muted is heard.
    for (int n = 0; n < kBands; ++n) solo = solo || mode_[n] == kSolo;
    for (int n = 0; n < kBands; ++n) heard[n] = solo ? mode_[n] == kSolo : mode_[n] != kMute;
    const float kd1 = kd_ - 1.0f;
    const float ikd = 1.0f / kd_, ik1 = 1.0f / k1_, ik2 = 1.0f / k2_;
    for (int f = 0; f < frames; ++f) {
      float* frame = data + static_cast<ptrdiff_t>(f) * channels;
      float b[kMaxChannels][kBands];
      for (int c = 0; c < channels; ++c) {
        const float x = frame[c];
        float* peak = m + 2 * c;  // [4n + 2c] input, [4n + 2c + 1] output
        peak[12] = std::max(peak[12], std::fabs(x));
        // Two one-pole low-passes: h_ follows Crossover[1] through k2_, and l_ follows
        // Crossover[0] through k1_. The bands l, h - l and x - h add back to x exactly.
        h_[c] += (x - h_[c]) * ik2;
        l_[c] += (x - l_[c]) * ik1;
        b[c][0] = l_[c];
        b[c][1] = h_[c] - l_[c];
        b[c][2] = x - h_[c];
        for (int n = 0; n < kBands; ++n) {
          const float a = std::fabs(b[c][n]);
          peak[4 * n] = std::max(peak[4 * n], a);
          float& e = e_[c][n];
          // The envelope averages the band's magnitude over about kd_ samples; with kd_ = 1 it is
          // the magnitude itself.
          e = (a + kd1 * e) * ikd;
          // Without branches: which side of its threshold a band is on
          // changes at random from sample to sample.
          const float logged = 6.0f * std::log2(std::max(e, kEnvelopeFloor));
          // Same scale of 6 dB per doubling, with the 2^-32 floor at -192 dB. q is the level after
          // the band's current gain.
          const float level = e <= kEnvelopeFloor ? -192.0f : logged;
          const float q = level + g_[c][n];
          float& r = r_[c][n];
          float& g = g_[c][n];
          const bool above = q > t_[n];
          const float j = above ? -(q - t_[n]) * s_[n] * ca_ : (t_[n] - q) * cr_;
          const float moved = r + u_ * j;
          // The speed moves by u_ times its target j each sample, but never past j. With u_ = 1
          // and r = 0, r becomes j in one step.
          r = above ? std::max(moved, j) : std::min(moved, j);
          // The gain stays within -192 .. 0 dB on both sides: with no attack
          // or release time the speed's swing could otherwise carry it above
          // 0 dB on an attack step, or without bound, until the output is
          // no longer a number.
          g = std::min(std::max(g + r, -192.0f), 0.0f);
        }
      }
      float gl[kMaxChannels][kBands];
      for (int n = 0; n < kBands; ++n) {
        if (channels == 2) {
          // Link 1 gives both channels the mean gain, and link 0 gives each its own; g_ itself
          // stays unchanged.
          const float mean = (g_[0][n] + g_[1][n]) * 0.5f;
          gl[0][n] = (1.0f - link_) * g_[0][n] + link_ * mean;
          gl[1][n] = (1.0f - link_) * g_[1][n] + link_ * mean;
        } else {
          gl[0][n] = g_[0][n];
        }
      }
      for (int c = 0; c < channels; ++c) {
        float* peak = m + 2 * c;
        float y = 0.0f;
        for (int n = 0; n < kBands; ++n) {
          if (!heard[n]) continue;
          // -6 dB halves the band. Unheard bands add nothing, and their output peak stays at 0.
          const float out = mode_[n] == kBypass ? b[c][n] : b[c][n] * std::exp2(gl[c][n] * (1.0f / 6.0f));
          peak[4 * n + 1] = std::max(peak[4 * n + 1], std::fabs(out));
          y += out;
        }
        frame[c] = y;
        // Entries 12 .. 15 hold the whole signal; this output peak is taken before gain_ is
        // applied below.
        peak[13] = std::max(peak[13], std::fabs(y));
      }
    }
    if (gain_ != 1.0f) {
      for (int i = 0; i < frames * channels; ++i) data[i] *= gain_;
    }
    for (int c = 0; c < channels; ++c) {
      // Filters and envelopes drop to 0 once tiny; gains and speeds are reset only when not
      // finite.
      Flush(l_[c]);
      Flush(h_[c]);
      for (int n = 0; n < kBands; ++n) {
        Flush(e_[c][n]);
        FlushNonFinite(g_[c][n]);
        FlushNonFinite(r_[c][n]);
      }
    }
    // Mono fills channel 1's slots with channel 0's peaks for all four entries.
    if (channels == 1) {
      for (int n = 0; n < 4; ++n) {
        m[4 * n + 2] = m[4 * n];
        m[4 * n + 3] = m[4 * n + 1];
      }
    }
  }
  if (meters != nullptr) std::memcpy(meters, m, sizeof m);
}

}  // namespace tw::triclamp
