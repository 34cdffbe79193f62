#include "audio/samplefiles/flex_buf.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

// The sample loops below are written so that the compiler vectorises them:
// optimisation level 3 here, and no FP-trap semantics (results are the same;
// only the assumption that a comparison could trap is dropped, which lets the
// saturating conversions become vector selects). Contraction stays off.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3", "no-trapping-math")
#endif

namespace tw {

namespace {

// ---- Conversion ----------------------------------------------------------
// Integer samples pass through a 32-bit "full scale" value: the sample
// shifted to the top of an int32 (an 8-bit sample first loses its offset).

template <int Code>
inline int32_t LoadInt(const uint8_t* s, int32_t i) {
  if constexpr (Code == 8) {
    return (static_cast<int32_t>(s[i]) - 128) * 16777216;
  } else if constexpr (Code == 16) {
    return static_cast<int32_t>(reinterpret_cast<const int16_t*>(s)[i]) * 65536;
  } else if constexpr (Code == 24) {
    const uint8_t* p = s + static_cast<std::ptrdiff_t>(i) * 3;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 24);
  } else {
    return reinterpret_cast<const int32_t*>(s)[i];
  }
}

template <int Code>
inline void StoreInt(uint8_t* d, int32_t i, int32_t v) {
  if constexpr (Code == 8) {
    d[i] = static_cast<uint8_t>((v >> 24) + 128);
  } else if constexpr (Code == 16) {
    reinterpret_cast<int16_t*>(d)[i] = static_cast<int16_t>(v >> 16);
  } else if constexpr (Code == 24) {
    uint8_t* p = d + static_cast<std::ptrdiff_t>(i) * 3;
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 24);
  } else {
    reinterpret_cast<int32_t*>(d)[i] = v;
  }
}

// Clamps to [lo, hi]; a NaN becomes lo. The order of the two selects is
// what sends NaN to lo.
template <class F>
inline F Saturate(F v, F lo, F hi) {
  v = v > lo ? v : lo;
  v = v < hi ? v : hi;
  return v;
}

// Nearest integer, ties to even, of a value within +-2^22 (float) or +-2^51
// (double), in the default rounding mode; unlike nearbyint this vectorises.
inline float RoundNearest(float v) { return (v + 12582912.0f) - 12582912.0f; }
inline double RoundNearest(double v) { return (v + 6755399441055744.0) - 6755399441055744.0; }

constexpr double kTwo31 = 2147483648.0;

// Float sample to integer code: nearest(x * 2^(bits-1)), saturated.
template <int Code, class F>
inline void StoreFloat(uint8_t* d, int32_t i, F x) {
  if constexpr (Code == 8) {
    F v = RoundNearest(Saturate<F>(x * F(128), F(-128), F(127)));
    d[i] = static_cast<uint8_t>(static_cast<int32_t>(v) + 128);
  } else if constexpr (Code == 16) {
    F v = RoundNearest(Saturate<F>(x * F(32768), F(-32768), F(32767)));
    reinterpret_cast<int16_t*>(d)[i] = static_cast<int16_t>(static_cast<int32_t>(v));
  } else {
    double v = RoundNearest(Saturate<double>(static_cast<double>(x) * kTwo31, -kTwo31, kTwo31 - 1));
    StoreInt<Code>(d, i, static_cast<int32_t>(v));
  }
}

template <int From, int To>
void Convert(const void* srcv, void* dstv, int32_t n) {
  const uint8_t* s = static_cast<const uint8_t*>(srcv);
  uint8_t* d = static_cast<uint8_t*>(dstv);
  if constexpr (From == 33 || From == 65) {
    using F = std::conditional_t<From == 33, float, double>;
    const F* x = reinterpret_cast<const F*>(s);
    if constexpr (To == 33) {
      float* y = reinterpret_cast<float*>(d);
      for (int32_t i = 0; i < n; ++i) y[i] = static_cast<float>(x[i]);
    } else if constexpr (To == 65) {
      double* y = reinterpret_cast<double*>(d);
      for (int32_t i = 0; i < n; ++i) y[i] = static_cast<double>(x[i]);
    } else {
      for (int32_t i = 0; i < n; ++i) StoreFloat<To, F>(d, i, x[i]);
    }
  } else if constexpr (To == 33) {
    float* y = reinterpret_cast<float*>(d);
    for (int32_t i = 0; i < n; ++i) y[i] = static_cast<float>(LoadInt<From>(s, i)) * (1.0f / 2147483648.0f);
  } else if constexpr (To == 65) {
    double* y = reinterpret_cast<double*>(d);
    for (int32_t i = 0; i < n; ++i) y[i] = static_cast<double>(LoadInt<From>(s, i)) * (1.0 / kTwo31);
  } else {
    for (int32_t i = 0; i < n; ++i) StoreInt<To>(d, i, LoadInt<From>(s, i));
  }
}

constexpr int FormatIndex(int32_t code) {
  switch (code) {
    case 8: return 0;
    case 16: return 1;
    case 24: return 2;
    case 32: return 3;
    case 33: return 4;
    case 65: return 5;
    default: return -1;
  }
}

template <int From>
constexpr SampleConverter RowEntry(int to) {
  switch (to) {
    case 0: return From == 8 ? nullptr : &Convert<From, 8>;
    case 1: return From == 16 ? nullptr : &Convert<From, 16>;
    case 2: return From == 24 ? nullptr : &Convert<From, 24>;
    case 3: return From == 32 ? nullptr : &Convert<From, 32>;
    case 4: return From == 33 ? nullptr : &Convert<From, 33>;
    default: return From == 65 ? nullptr : &Convert<From, 65>;
  }
}

template <int From>
constexpr void FillRow(SampleConverter (&row)[6]) {
  for (int t = 0; t < 6; ++t) row[t] = RowEntry<From>(t);
}

struct ConverterTable {
  SampleConverter fn[6][6];
  ConverterTable() : fn{} {
    FillRow<8>(fn[0]);
    FillRow<16>(fn[1]);
    FillRow<24>(fn[2]);
    FillRow<32>(fn[3]);
    FillRow<33>(fn[4]);
    FillRow<65>(fn[5]);
  }
};

const ConverterTable kConverters;

template <class F>
F ClipLimit(int32_t bits) {
  return F(1) - std::ldexp(F(1), -(bits - 1));
}

template <class F>
void ClipSamples(F* buf, int32_t count, int32_t bits) {
  if (bits < 1 || bits > 64) return;
  const F hi = ClipLimit<F>(bits);
  for (int32_t i = 0; i < count; ++i) {
    F x = buf[i];
    x = x > hi ? hi : x;
    x = x >= F(-1) ? x : F(-1);
    buf[i] = x;
  }
}

// The largest |x|, NaN ignored. The magnitudes are compared as the integers
// of their bit patterns (sign cleared), which order like the values and,
// unlike a float max, let the reduction vectorise.
template <class F>
void PeakSamples(const F* buf, float& peak, int32_t count) {
  using U = std::conditional_t<sizeof(F) == 4, int32_t, int64_t>;
  constexpr U kMagnitude = std::numeric_limits<U>::max();
  constexpr U kInfinity = std::bit_cast<U>(std::numeric_limits<F>::infinity());
  U m = 0;
  for (int32_t i = 0; i < count; ++i) {
    U b;
    std::memcpy(&b, buf + i, sizeof b);
    b &= kMagnitude;
    b = b > kInfinity ? 0 : b;
    m = b > m ? b : m;
  }
  const float p = static_cast<float>(std::bit_cast<F>(m));
  if (p > peak) peak = p;
}

template <size_t N>
void DeinterleaveFixed(const uint8_t* s, uint8_t* const* ch, int32_t channels, int32_t frames) {
  const size_t stride = N * static_cast<size_t>(channels);
  for (int32_t c = 0; c < channels; ++c) {
    const uint8_t* p = s + N * static_cast<size_t>(c);
    uint8_t* d = ch[c];
    for (int32_t f = 0; f < frames; ++f) std::memcpy(d + N * static_cast<size_t>(f), p + stride * f, N);
  }
}

template <size_t N>
void InterleaveFixed(const uint8_t* const* ch, uint8_t* d, int32_t channels, int32_t frames) {
  const size_t stride = N * static_cast<size_t>(channels);
  for (int32_t c = 0; c < channels; ++c) {
    const uint8_t* s = ch[c];
    uint8_t* p = d + N * static_cast<size_t>(c);
    for (int32_t f = 0; f < frames; ++f) std::memcpy(p + stride * f, s + N * static_cast<size_t>(f), N);
  }
}

constexpr std::align_val_t kBlockAlign{64};

uint8_t* NewBlock(size_t bytes) { return static_cast<uint8_t*>(::operator new(bytes, kBlockAlign)); }
void FreeBlock(uint8_t* p) {
  if (p != nullptr) ::operator delete(p, kBlockAlign);
}

}  // namespace

// ---- Free routines ---------------------------------------------------------

SampleConverter GetSampleConverter(int32_t fromCode, int32_t toCode) {
  int f = FormatIndex(fromCode);
  int t = FormatIndex(toCode);
  if (f < 0 || t < 0) return nullptr;
  return kConverters.fn[f][t];
}

void ConvertSamples(int32_t fromCode, const void* src, int32_t toCode, void* dst, int32_t count) {
  if (SampleConverter fn = GetSampleConverter(fromCode, toCode); fn != nullptr && count > 0) {
    fn(src, dst, count);
  }
}

namespace {

// The float and double block routines share one body; the gain stays a float
// as the callers keep it.
template <class Sample>
void MixSamples(const Sample* src, Sample* dst, int32_t count) {
  for (int32_t i = 0; i < count; ++i) dst[i] += src[i];
}
template <class Sample>
void GainSamples(Sample* buf, int32_t count, float gain) {
  const Sample g = gain;
  for (int32_t i = 0; i < count; ++i) buf[i] *= g;
}
template <class Sample>
void RampLinear(Sample* buf, float& gain, float step, int32_t count) {
  float g = gain;
  for (int32_t i = 0; i < count; ++i) {
    buf[i] *= g;
    g += step;
  }
  gain = g;
}
template <class Sample>
void RampExp(Sample* buf, float& gain, float factor, int32_t count) {
  float g = gain;
  for (int32_t i = 0; i < count; ++i) {
    buf[i] *= g;
    g *= factor;
  }
  gain = g;
}

}  // namespace

void MixFloatSamples(const float* src, float* dst, int32_t count) { MixSamples(src, dst, count); }
void MixDoubleSamples(const double* src, double* dst, int32_t count) { MixSamples(src, dst, count); }
void GainFloatSamples(float* buf, int32_t count, float gain) { GainSamples(buf, count, gain); }
void GainDoubleSamples(double* buf, int32_t count, float gain) { GainSamples(buf, count, gain); }
void RampLinearFloat(float* buf, float& gain, float& step, int32_t count) { RampLinear(buf, gain, step, count); }
void RampLinearDouble(double* buf, float& gain, float& step, int32_t count) { RampLinear(buf, gain, step, count); }
void RampExpFloat(float* buf, float& gain, float& factor, int32_t count) { RampExp(buf, gain, factor, count); }
void RampExpDouble(double* buf, float& gain, float& factor, int32_t count) { RampExp(buf, gain, factor, count); }

void PeakFloatSamples(const float* buf, float& peak, int32_t count) { PeakSamples(buf, peak, count); }
void PeakDoubleSamples(const double* buf, float& peak, int32_t count) { PeakSamples(buf, peak, count); }
void ClipFloatSamples(float* buf, int32_t count, int32_t bits) { ClipSamples(buf, count, bits); }
void ClipDoubleSamples(double* buf, int32_t count, int32_t bits) { ClipSamples(buf, count, bits); }

void DeinterleaveBytes(const void* src, uint8_t* const* channels, int32_t bytesPerSample,
                       int32_t channelCount, int32_t frames) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  switch (bytesPerSample) {
    case 1: DeinterleaveFixed<1>(s, channels, channelCount, frames); return;
    case 2: DeinterleaveFixed<2>(s, channels, channelCount, frames); return;
    case 3: DeinterleaveFixed<3>(s, channels, channelCount, frames); return;
    case 4: DeinterleaveFixed<4>(s, channels, channelCount, frames); return;
    case 8: DeinterleaveFixed<8>(s, channels, channelCount, frames); return;
    default: break;
  }
  const size_t bps = static_cast<size_t>(std::max(bytesPerSample, 0));
  for (int32_t f = 0; f < frames; ++f) {
    for (int32_t c = 0; c < channelCount; ++c) {
      std::memcpy(channels[c] + bps * f, s, bps);
      s += bps;
    }
  }
}

void InterleaveBytes(const uint8_t* const* channels, void* dst, int32_t bytesPerSample,
                     int32_t channelCount, int32_t frames) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  switch (bytesPerSample) {
    case 1: InterleaveFixed<1>(channels, d, channelCount, frames); return;
    case 2: InterleaveFixed<2>(channels, d, channelCount, frames); return;
    case 3: InterleaveFixed<3>(channels, d, channelCount, frames); return;
    case 4: InterleaveFixed<4>(channels, d, channelCount, frames); return;
    case 8: InterleaveFixed<8>(channels, d, channelCount, frames); return;
    default: break;
  }
  const size_t bps = static_cast<size_t>(std::max(bytesPerSample, 0));
  for (int32_t f = 0; f < frames; ++f) {
    for (int32_t c = 0; c < channelCount; ++c) {
      std::memcpy(d, channels[c] + bps * f, bps);
      d += bps;
    }
  }
}

// ---- TFlexBuf ------------------------------------------------------------

void TFlexBuf::Reset() {
  std::fill(std::begin(buffers_), std::end(buffers_), nullptr);
  channels_ = 0;
  frames_ = 0;
  byteSize_ = 0;
  format_ = 0;
}

void TFlexBuf::FreeBuffers() {
  for (uint8_t*& b : buffers_) {
    FreeBlock(b);
    b = nullptr;
  }
  Reset();
}

bool TFlexBuf::Allocate(const uint8_t* const* sources, int32_t channels, int32_t frames, int32_t format) {
  FreeBuffers();
  if (channels < 0 || channels > kMaxSampleChannels || frames < 0 || !IsSampleFormat(format)) return false;
  const int64_t bytes = static_cast<int64_t>(frames) * FormatBytes(format);
  if (bytes > std::numeric_limits<int32_t>::max()) return false;
  channels_ = channels;
  frames_ = frames;
  byteSize_ = static_cast<int32_t>(bytes);
  format_ = format;
  if (bytes == 0) return true;
  for (int32_t c = 0; c < channels; ++c) {
    buffers_[c] = NewBlock(static_cast<size_t>(bytes));
    if (sources != nullptr) std::memcpy(buffers_[c], sources[c], static_cast<size_t>(bytes));
  }
  return true;
}

bool TFlexBuf::Assign(const TFlexBuf& other) {
  if (&other == this) return true;
  return Allocate(other.buffers_, other.channels_, other.frames_, other.format_);
}

void TFlexBuf::SetFormat(int32_t code) {
  if (code == format_ || frames_ == 0 || !IsSampleFormat(code)) return;
  SampleConverter fn = GetSampleConverter(format_, code);
  const int64_t bytes = static_cast<int64_t>(frames_) * FormatBytes(code);
  if (fn == nullptr || bytes > std::numeric_limits<int32_t>::max()) return;
  for (int32_t c = 0; c < channels_; ++c) {
    uint8_t* block = NewBlock(static_cast<size_t>(bytes));
    fn(buffers_[c], block, frames_);
    FreeBlock(buffers_[c]);
    buffers_[c] = block;
  }
  format_ = code;
  byteSize_ = static_cast<int32_t>(bytes);
}

uint8_t* const* TFlexBuf::Buffers(int32_t code) {
  if (code != 0 && code != format_) SetFormat(code);
  return buffers_;
}

void TFlexBuf::Silence() {
  const int fill = format_ == kSampleFormat8 ? 128 : 0;
  for (int32_t c = 0; c < channels_; ++c) {
    if (buffers_[c] != nullptr) std::memset(buffers_[c], fill, static_cast<size_t>(byteSize_));
  }
}

void TFlexBuf::Mix(TFlexBuf& other) {
  other.SetFormat(format_);
  if (!IsFloatFormat(format_) || other.format_ != format_) return;
  const int32_t channels = std::min(channels_, other.channels_);
  const int32_t frames = std::min(frames_, other.frames_);
  for (int32_t c = 0; c < channels; ++c) {
    if (format_ == kSampleFormatFloat) {
      MixFloatSamples(other.FloatChannel(c), FloatChannel(c), frames);
    } else {
      MixDoubleSamples(other.DoubleChannel(c), DoubleChannel(c), frames);
    }
  }
}

void TFlexBuf::Reverse() {
  const size_t bps = static_cast<size_t>(BytesPerSample());
  for (int32_t c = 0; c < channels_; ++c) {
    uint8_t* b = buffers_[c];
    if (b == nullptr) continue;
    if (bps == 1) {
      std::reverse(b, b + frames_);
      continue;
    }
    uint8_t tmp[8];
    for (size_t i = 0, j = static_cast<size_t>(frames_) - 1; frames_ > 1 && i < j; ++i, --j) {
      std::memcpy(tmp, b + i * bps, bps);
      std::memcpy(b + i * bps, b + j * bps, bps);
      std::memcpy(b + j * bps, tmp, bps);
    }
  }
}

void TFlexBuf::Gain(float gain) {
  if (gain == 1.0f || !IsFloatFormat(format_)) return;
  for (int32_t c = 0; c < channels_; ++c) {
    if (format_ == kSampleFormatFloat) {
      GainFloatSamples(FloatChannel(c), frames_, gain);
    } else {
      GainDoubleSamples(DoubleChannel(c), frames_, gain);
    }
  }
}

void TFlexBuf::Clip(int32_t bits) {
  if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || !IsFloatFormat(format_)) return;
  for (int32_t c = 0; c < channels_; ++c) {
    if (format_ == kSampleFormatFloat) {
      ClipFloatSamples(FloatChannel(c), frames_, bits);
    } else {
      ClipDoubleSamples(DoubleChannel(c), frames_, bits);
    }
  }
}

void TFlexBuf::Ramp(int32_t kind, float& gain, float& step, int32_t start, int32_t count) {
  if ((kind != 0 && kind != 1) || !IsFloatFormat(format_) || channels_ == 0) return;
  const int32_t from = std::clamp(start, 0, frames_);
  const int32_t n = std::clamp(count, 0, frames_ - from);
  float end = gain;
  for (int32_t c = 0; c < channels_; ++c) {
    float g = gain;
    if (format_ == kSampleFormatFloat) {
      float* b = FloatChannel(c) + from;
      kind == 0 ? RampLinearFloat(b, g, step, n) : RampExpFloat(b, g, step, n);
    } else {
      double* b = DoubleChannel(c) + from;
      kind == 0 ? RampLinearDouble(b, g, step, n) : RampExpDouble(b, g, step, n);
    }
    end = g;
  }
  gain = end;
}

void TFlexBuf::Peak(float* peaks) const {
  if (!IsFloatFormat(format_)) return;
  for (int32_t c = 0; c < channels_; ++c) {
    if (format_ == kSampleFormatFloat) {
      PeakFloatSamples(FloatChannel(c), peaks[c], frames_);
    } else {
      PeakDoubleSamples(DoubleChannel(c), peaks[c], frames_);
    }
  }
}

}  // namespace tw
