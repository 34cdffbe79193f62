/*
 * Implements the mixer's per-buffer loops over inclusive frame ranges: clearing, copying, scaling,
 * gain mixes into float or double destinations, peak and clip, planar and interleaved moves, PCM
 * decoding, a linear fade and mixing through a gain ramp. The ramp path keeps its state in a
 * caller-owned GainRampValues record, which StepRampFrame advances one frame at a time. MixRamp
 * and AdvanceGainRamp both drive it with that same step, so a heard path and an unheard path reach
 * identical gains. Gain, peak and plain add loops are handed to the block routines in
 * flex_buf.cpp.
 */
#include "audio/samplefiles/buffer_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "audio/samplefiles/flex_buf.h"

// Vectorised loops: see the note in flex_buf.cpp.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3", "no-trapping-math")
#endif

namespace tw {

namespace {

// This is the largest float below 1.0, so a clipped sample never reaches full-scale +1.
constexpr float kClipHigh = 0.99999994f;  // 1 - 2^-24
// It also sizes MixRamp's stack arrays: 64 main gains plus 8 x 64 channel gains, 2304 bytes in
// all.
constexpr int kRampChunk = 64;            // frames whose gains are worked out at a time

// Counts an inclusive range, for example 3..5 gives 3. An empty or reversed range gives 0, so the
// loops that use it never run.
inline int32_t RangeCount(int32_t from, int32_t to) { return to < from ? 0 : to - from + 1; }

template <class D>
void MixRange(const float* src, D* dst, int32_t from, bool replace, float gain, int32_t to) {
  if (to < from) return;
  const float* s = src + from;
  D* d = dst + from;
  const int32_t n = to - from + 1;
  if (replace) {
    if (gain == 0.0f) {
      for (int32_t i = 0; i < n; ++i) d[i] = D(0);
    } else if (gain == 1.0f) {
      for (int32_t i = 0; i < n; ++i) d[i] = s[i];
    } else if constexpr (sizeof(D) == sizeof(float)) {
      for (int32_t i = 0; i < n; ++i) d[i] = gain * s[i];
    } else {
      const double g = gain;
      for (int32_t i = 0; i < n; ++i) d[i] = g * s[i];
    }
  } else {
    // Adding with gain 0 leaves dst as it was, whereas replacing with gain 0 zeroes it.
    if (gain == 0.0f) return;
    if (gain == 1.0f) {
      for (int32_t i = 0; i < n; ++i) d[i] += s[i];
    } else if constexpr (sizeof(D) == sizeof(float)) {
      for (int32_t i = 0; i < n; ++i) d[i] += gain * s[i];
    } else {
      const double g = gain;
      for (int32_t i = 0; i < n; ++i) d[i] += g * s[i];
    }
  }
}

template <class D>
void MixPair(const float* src, D* dstL, D* dstR, float gain, int32_t to, int32_t from) {
  const int32_t n = RangeCount(from, to);
  const float* s = src + from;
  D* l = dstL + from;
  D* r = dstR + from;
  for (int32_t i = 0; i < n; ++i) {
    const float v = gain * s[i];
    l[i] += v;
    r[i] += v;
  }
}

// D += main * (chan * src) with the gains fixed (a ramp whose steps ran out
// within the buffer goes on with the same expression, so the result does not
// depend on where the steps ended).
template <class D>
void MixFixedRamp(const float* src, D* dst, int32_t from, int32_t to, float main, float chan) {
  const int32_t n = RangeCount(from, to);
  const float* s = src + from;
  D* d = dst + from;
  if constexpr (sizeof(D) == sizeof(float)) {
    for (int32_t i = 0; i < n; ++i) d[i] += main * (chan * s[i]);
  } else {
    const double m = main;
    const double c = chan;
    for (int32_t i = 0; i < n; ++i) d[i] += m * (c * s[i]);
  }
}

// One frame of a ramp: the channel gains, then the main gain, each landing
// exactly on its targets when its count runs out.
inline void StepRampFrame(GainRampValues& r) {
  // The gains change by a factor, not an increment. On the last step each one is set to its
  // target, discarding accumulated rounding. For example, gain 1 with step 0.5 and two steps goes
  // to 0.5 and then exactly to Target. The first frame mixed already uses stepped gains.
  if (r.ChanStepsLeft > 0) {
    for (int c = 0; c < 8; ++c) r.ChanGain[c] *= r.ChanStep[c];
    if (--r.ChanStepsLeft == 0) {
      for (int c = 0; c < 8; ++c) r.ChanGain[c] = r.ChanTarget[c];
    }
  }
  if (r.StepsLeft > 0) {
    r.Gain *= r.Step;
    if (--r.StepsLeft == 0) r.Gain = r.Target;
  }
}

template <class D>
void MixRamp(const float* const* sources, D* const* destinations, int32_t from, GainRampValues& r,
             int32_t channels, int32_t to) {
  if (to < from || channels <= 0) return;
  // ChanGain holds only eight entries, so any channels beyond eight are ignored.
  channels = std::min(channels, 8);
  if (r.StepsLeft > 0 || r.ChanStepsLeft > 0) {
    float mainG[kRampChunk];
    float chanG[8][kRampChunk];
    int32_t i = from;
    // Frames while a step is left: the gains follow their recurrence one frame
    // at a time, then each channel is mixed over the chunk.
    while (i <= to && (r.StepsLeft > 0 || r.ChanStepsLeft > 0)) {
      // Frames 0..99 run as a chunk of 64 and then one of 36. If the counts run out inside a
      // chunk, StepRampFrame leaves the gains fixed for the rest of that chunk.
      const int32_t n = std::min(kRampChunk, to - i + 1);
      for (int32_t k = 0; k < n; ++k) {
        StepRampFrame(r);
        mainG[k] = r.Gain;
        for (int c = 0; c < channels; ++c) chanG[c][k] = r.ChanGain[c];
      }
      for (int c = 0; c < channels; ++c) {
        const float* s = sources[c] + i;
        D* d = destinations[c] + i;
        const float* cg = chanG[c];
        if constexpr (sizeof(D) == sizeof(float)) {
          for (int32_t k = 0; k < n; ++k) d[k] += mainG[k] * (cg[k] * s[k]);
        } else {
          // Both gains are widened to double before multiplying, matching MixFixedRamp's double
          // form.
          for (int32_t k = 0; k < n; ++k) d[k] += double(mainG[k]) * (double(cg[k]) * s[k]);
        }
      }
      i += n;
    }
    // This is reached only when the steps ran out exactly at a chunk boundary with frames still
    // left.
    if (i <= to) {
      for (int c = 0; c < channels; ++c) MixFixedRamp(sources[c], destinations[c], i, to, r.Gain, r.ChanGain[c]);
    }
    return;
  }
  // A mono source feeding both sides with equal channel gains becomes a single pass. The combined
  // gain is computed in float.
  if (channels == 2 && r.ChanGain[0] == r.ChanGain[1] && sources[0] == sources[1]) {
    if (r.Gain == 0.0f) return;
    MixPair(sources[0], destinations[0], destinations[1], r.ChanGain[0] * r.Gain, to, from);
    return;
  }
  for (int c = 0; c < channels; ++c) {
    MixRange(sources[c], destinations[c], from, false, r.ChanGain[c] * r.Gain, to);
  }
}

// Reads a little-endian signed 16-bit sample. For example, bytes 0x00 0x80 give -32768, which
// scales to -1.0.
inline int32_t Pcm16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}
// The 24 bits are placed in the top of an int32, so bit 31 carries the sign and one scale of 2^-31
// serves every value.
inline int32_t Pcm24Shifted(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                              static_cast<uint32_t>(p[2]) << 24);
}

// Any bits value other than 24 is decoded as 16-bit. The stride lets one loop read mono data or
// one side of stereo.
void DecodeStrided(int32_t bits, float* dst, const uint8_t* s, int32_t stride, int32_t count) {
  if (bits == 24) {
    for (int32_t i = 0; i < count; ++i) {
      dst[i] = static_cast<float>(Pcm24Shifted(s + static_cast<std::ptrdiff_t>(i) * stride)) * (1.0f / 2147483648.0f);
    }
  } else {
    for (int32_t i = 0; i < count; ++i) {
      dst[i] = static_cast<float>(Pcm16(s + static_cast<std::ptrdiff_t>(i) * stride)) * (1.0f / 32768.0f);
    }
  }
}

}  // namespace

void ZeroFloats(float* buf, int32_t from, int32_t to) {
  if (to >= from) std::memset(buf + from, 0, sizeof(float) * static_cast<size_t>(to - from + 1));
}

void ZeroDoubles(double* buf, int32_t from, int32_t to) {
  if (to >= from) std::memset(buf + from, 0, sizeof(double) * static_cast<size_t>(to - from + 1));
}

void ScaleFloats(float* buf, int32_t from, int32_t to, float gain) {
  // Gain 0 is cleared with memset rather than multiplied, so infinite or NaN samples also end as
  // zero.
  if (to < from || gain == 1.0f) return;
  if (gain == 0.0f) {
    ZeroFloats(buf, from, to);
    return;
  }
  GainFloatSamples(buf + from, RangeCount(from, to), gain);
}

void CopyFloats(const float* src, float* dst, int32_t count) {
  // memmove handles overlapping ranges. When src and dst are the same pointer, nothing is copied.
  if (count > 0 && src != dst) std::memmove(dst, src, sizeof(float) * static_cast<size_t>(count));
}

void CopyFloatRange(const float* src, float* dst, int32_t from, int32_t to) {
  CopyFloats(src + from, dst + from, RangeCount(from, to));
}

void FloatsToDoubles(const float* src, double* dst, int32_t from, int32_t to) {
  const int32_t n = RangeCount(from, to);
  const float* s = src + from;
  double* d = dst + from;
  for (int32_t i = 0; i < n; ++i) d[i] = s[i];
}

void DoublesToFloats(const double* src, float* dst, int32_t from, int32_t to) {
  const int32_t n = RangeCount(from, to);
  const double* s = src + from;
  float* d = dst + from;
  for (int32_t i = 0; i < n; ++i) d[i] = static_cast<float>(s[i]);
}

void AddFloats(const float* src, float* dst, int32_t count) { MixFloatSamples(src, dst, count); }

void MixFloatRange(const float* src, float* dst, int32_t from, bool replace, float gain, int32_t to) {
  MixRange(src, dst, from, replace, gain, to);
}

void MixFloatToDoubleRange(const float* src, double* dst, int32_t from, bool replace, float gain, int32_t to) {
  MixRange(src, dst, from, replace, gain, to);
}

void MixFloatPair(const float* src, float* dstL, float* dstR, float gain, int32_t to, int32_t from) {
  MixPair(src, dstL, dstR, gain, to, from);
}

void MixFloatToDoublePair(const float* src, double* dstL, double* dstR, float gain, int32_t to, int32_t from) {
  MixPair(src, dstL, dstR, gain, to, from);
}

void PeakFloatRange(const float* buf, int32_t from, int32_t to, float& peak) {
  // The peak is reset before scanning, whereas PeakFloats only raises the caller's running value.
  // In both, NaN samples are ignored.
  peak = 0.0f;
  PeakFloatSamples(buf + from, peak, RangeCount(from, to));
}

void PeakFloats(const float* buf, int32_t last, float& peak) { PeakFloatSamples(buf, peak, RangeCount(0, last)); }

void ClipFloatRange(float* buf, int32_t from, int32_t to) {
  const int32_t n = RangeCount(from, to);
  float* b = buf + from;
  for (int32_t i = 0; i < n; ++i) {
    float x = b[i];
    x = x >= 1.0f ? kClipHigh : x;
    x = x >= -1.0f ? x : -1.0f;
    b[i] = x;
  }
}

void InterleaveFloats(const float* const* channels, float* dst, int32_t from, int32_t channelCount, int32_t to) {
  const int32_t n = RangeCount(from, to);
  for (int32_t c = 0; c < channelCount; ++c) {
    const float* s = channels[c] + from;
    float* d = dst + c;
    // dst is filled from its first element whatever from is. For example, with two channels and
    // from 10, channel 1's frame 10 lands in dst[1].
    for (int32_t f = 0; f < n; ++f) d[static_cast<std::ptrdiff_t>(f) * channelCount] = s[f];
  }
}

void DeinterleaveFloats(const float* src, float* const* channels, int32_t from, int32_t channelCount, int32_t to) {
  const int32_t n = RangeCount(from, to);
  for (int32_t c = 0; c < channelCount; ++c) {
    const float* s = src + c;
    float* d = channels[c] + from;
    for (int32_t f = 0; f < n; ++f) d[f] = s[static_cast<std::ptrdiff_t>(f) * channelCount];
  }
}

void DecodePcmToFloat(int32_t bits, float* dst, const void* src, int32_t count) {
  // Samples are 3 bytes wide for 24-bit data and 2 bytes for everything else.
  DecodeStrided(bits, dst, static_cast<const uint8_t*>(src), bits == 24 ? 3 : 2, count);
}

void DecodeStereoSideToFloat(int32_t bits, float* dst, const void* src, int32_t channel, int32_t count) {
  const int32_t bytes = bits == 24 ? 3 : 2;
  // Channel 1 starts one sample into each frame, and any other channel value reads the left side.
  // The stride skips a whole frame.
  const uint8_t* s = static_cast<const uint8_t*>(src) + (channel == 1 ? bytes : 0);
  DecodeStrided(bits, dst, s, bytes * 2, count);
}

void FadeFloats(float* buf, int32_t count, float toGain, float fromGain) {
  if (count <= 0) return;
  float g = fromGain;
  // toGain itself is never applied. With count 4, fromGain 0 and toGain 1, the gains are 0, 0.25,
  // 0.5 and 0.75.
  const float step = (toGain - fromGain) / static_cast<float>(count);
  for (int32_t i = 0; i < count; ++i) {
    buf[i] *= g;
    g += step;
  }
}

void MixRampFloat(const float* const* sources, float* const* destinations, int32_t from, GainRampValues& ramp,
                  int32_t channels, int32_t to) {
  MixRamp(sources, destinations, from, ramp, channels, to);
}

void MixRampDouble(const float* const* sources, double* const* destinations, int32_t from, GainRampValues& ramp,
                   int32_t channels, int32_t to) {
  MixRamp(sources, destinations, from, ramp, channels, to);
}

void AdvanceGainRamp(GainRampValues& ramp, int32_t from, int32_t to) {
  // This uses the same per-frame step as MixRamp and stops as soon as both counts are zero, so an
  // empty range changes nothing.
  for (int32_t i = from; i <= to && (ramp.StepsLeft > 0 || ramp.ChanStepsLeft > 0); ++i) StepRampFrame(ramp);
}

}  // namespace tw
