#include "audio/samplefiles/flex_buf.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

#include "platform/os/cpu_features.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>  // byte shuffles and AVX2, in bodies compiled for them and chosen at run time
#endif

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

// ---- Interleaving -----------------------------------------------------------
// Row by row: frame after frame, the samples of every channel, each moved
// (and converted) on its own; with the channel count fixed at compile time
// the rows become straight code the compiler can vectorise.

template <int Code>
constexpr size_t kSampleBytes = static_cast<size_t>(Code / 8);

// Sample si of s (format From) to sample di of d (format To).
template <int From, int To>
inline void MoveSample(const uint8_t* s, size_t si, uint8_t* d, size_t di) {
  if constexpr (From == To) {
    constexpr size_t n = kSampleBytes<From>;
    if constexpr (n == 3) {
      const uint8_t* p = s + si * 3;
      uint8_t* q = d + di * 3;
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
    } else {
      std::memcpy(d + di * n, s + si * n, n);
    }
  } else if constexpr (From == 33 || From == 65) {
    using F = std::conditional_t<From == 33, float, double>;
    F x;
    std::memcpy(&x, s + si * sizeof(F), sizeof(F));
    if constexpr (To == 33) {
      const float y = static_cast<float>(x);
      std::memcpy(d + di * 4, &y, 4);
    } else if constexpr (To == 65) {
      const double y = static_cast<double>(x);
      std::memcpy(d + di * 8, &y, 8);
    } else {
      StoreFloat<To, F>(d, static_cast<int32_t>(di), x);
    }
  } else {
    const int32_t v = LoadInt<From>(s, static_cast<int32_t>(si));
    if constexpr (To == 33) {
      const float y = static_cast<float>(v) * (1.0f / 2147483648.0f);
      std::memcpy(d + di * 4, &y, 4);
    } else if constexpr (To == 65) {
      const double y = static_cast<double>(v) * (1.0 / kTwo31);
      std::memcpy(d + di * 8, &y, 8);
    } else {
      StoreInt<To>(d, static_cast<int32_t>(di), v);
    }
  }
}

template <int From, int To, int C>
void DeinterleaveRows(const uint8_t* s, uint8_t* const* ch, int32_t channels, int32_t frames, int32_t at) {
  const int32_t n = C > 0 ? C : channels;
  // The block pointers in locals, so that stores through them cannot change
  // them.
  uint8_t* d[kMaxSampleChannels];
  for (int32_t c = 0; c < n; ++c) d[c] = ch[c];
  if constexpr (From == To) {
    // Moving bytes: row after row.
    for (int32_t f = 0; f < frames; ++f) {
      for (int32_t c = 0; c < n; ++c) {
        MoveSample<From, To>(s, static_cast<size_t>(f) * n + c, d[c], static_cast<size_t>(at + f));
      }
    }
  } else if constexpr ((From == 8 || From == 16 || From == 32) && (To == 33 || To == 65)) {
    // Integers to floats: channel after channel, a plain typed loop over a
    // fixed stride that the compiler vectorises (the same values as the
    // converters': the full-scale integer times 2^-31, exact but for 32 bits).
    using S = std::conditional_t<From == 8, uint8_t, std::conditional_t<From == 16, int16_t, int32_t>>;
    using F = std::conditional_t<To == 33, float, double>;
    const S* src = reinterpret_cast<const S*>(s);
    for (int32_t c = 0; c < n; ++c) {
      F* out = reinterpret_cast<F*>(d[c]) + at;
      for (int32_t f = 0; f < frames; ++f) {
        const S v = src[static_cast<size_t>(f) * n + c];
        int32_t full;
        if constexpr (From == 8) {
          full = (static_cast<int32_t>(v) - 128) * 16777216;
        } else if constexpr (From == 16) {
          full = static_cast<int32_t>(v) * 65536;
        } else {
          full = v;
        }
        out[f] = static_cast<F>(full) * static_cast<F>(1.0 / kTwo31);
      }
    }
  } else {
    // Other conversions: channel after channel, sample by sample.
    for (int32_t c = 0; c < n; ++c) {
      uint8_t* const out = d[c];
      for (int32_t f = 0; f < frames; ++f) {
        MoveSample<From, To>(s, static_cast<size_t>(f) * n + c, out, static_cast<size_t>(at + f));
      }
    }
  }
}

template <int Code, int C>
void InterleaveRows(const uint8_t* const* ch, int32_t channels, int32_t at, uint8_t* d, int32_t frames) {
  if constexpr (C > 0) {
    const uint8_t* s[C];
    for (int c = 0; c < C; ++c) s[c] = ch[c];
    for (int32_t f = 0; f < frames; ++f) {
      for (int c = 0; c < C; ++c) {
        MoveSample<Code, Code>(s[c], static_cast<size_t>(at + f), d, static_cast<size_t>(f) * C + c);
      }
    }
  } else {
    for (int32_t f = 0; f < frames; ++f) {
      for (int32_t c = 0; c < channels; ++c) {
        MoveSample<Code, Code>(ch[c], static_cast<size_t>(at + f), d, static_cast<size_t>(f) * channels + c);
      }
    }
  }
}

// The rows the files of the program mostly hold, by hand: 32-bit samples in
// eight channels, transposed four frames at a time; 24-bit stereo, four
// frames (24 bytes) at a time in 64-bit words; 24-bit samples decoded to
// float from a 32-bit load.

#if defined(__SSE2__)
// Where the processor has AVX2 (chosen at start-up; the build assumes only
// SSE2), rows of eight 32-bit channels go eight frames at a time: each of the
// four vectors read holds four samples of row i in its low half and of row
// i + 4 in its high half, so that four transposes of 4 x 4 within the halves
// (two unpacks, then one shuffle and two blends for each pair) leave each
// vector one whole column. Moving the rows in through the loads and blends
// keeps the shuffle unit, the bottleneck, at twelve operations for 64 samples.
const bool kHasAvx2 = CpuHasAvx2();

// Four vectors of 4 x 4 pairs (low and high halves apart) transposed in place.
[[gnu::target("avx2")]] inline void Transpose4x4Halves(__m256& a0, __m256& a1, __m256& a2, __m256& a3) {
  const __m256 t0 = _mm256_unpacklo_ps(a0, a1), t1 = _mm256_unpackhi_ps(a0, a1);
  const __m256 t2 = _mm256_unpacklo_ps(a2, a3), t3 = _mm256_unpackhi_ps(a2, a3);
  const __m256 v0 = _mm256_shuffle_ps(t0, t2, 0x4E), v1 = _mm256_shuffle_ps(t1, t3, 0x4E);
  a0 = _mm256_blend_ps(t0, v0, 0xCC);
  a1 = _mm256_blend_ps(t2, v0, 0x33);
  a2 = _mm256_blend_ps(t1, v1, 0xCC);
  a3 = _mm256_blend_ps(t3, v1, 0x33);
}

[[gnu::target("avx2")]] inline __m256 LoadHalves(const float* low, const float* high) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

// The frames done (a multiple of eight).
[[gnu::target("avx2")]] int32_t Deinterleave32x8Avx2(const uint8_t* s, uint8_t* const* ch, int32_t frames,
                                                     int32_t at) {
  float* d[8];
  for (int c = 0; c < 8; ++c) d[c] = reinterpret_cast<float*>(ch[c]) + at;
  const float* p = reinterpret_cast<const float*>(s);
  int32_t f = 0;
  for (; f + 8 <= frames; f += 8, p += 64) {
    for (int half = 0; half < 2; ++half) {
      // Frames f .. f+3 in the low halves, f+4 .. f+7 in the high ones;
      // channels 4 half .. 4 half + 3.
      const float* q = p + half * 4;
      __m256 a0 = LoadHalves(q, q + 32), a1 = LoadHalves(q + 8, q + 40);
      __m256 a2 = LoadHalves(q + 16, q + 48), a3 = LoadHalves(q + 24, q + 56);
      Transpose4x4Halves(a0, a1, a2, a3);
      _mm256_storeu_ps(d[half * 4 + 0] + f, a0);
      _mm256_storeu_ps(d[half * 4 + 1] + f, a1);
      _mm256_storeu_ps(d[half * 4 + 2] + f, a2);
      _mm256_storeu_ps(d[half * 4 + 3] + f, a3);
    }
  }
  return f;
}

// The frames done (a multiple of eight).
[[gnu::target("avx2")]] int32_t Interleave32x8Avx2(const uint8_t* const* ch, int32_t at, uint8_t* d,
                                                   int32_t frames) {
  const float* s[8];
  for (int c = 0; c < 8; ++c) s[c] = reinterpret_cast<const float*>(ch[c]) + at;
  float* q = reinterpret_cast<float*>(d);
  int32_t f = 0;
  for (; f + 8 <= frames; f += 8, q += 64) {
    for (int half = 0; half < 2; ++half) {
      // Frames f + 4 half .. +3 of channels 0..3 in the low halves, 4..7 in
      // the high ones: transposed, each vector is one whole frame.
      const int32_t g = f + half * 4;
      __m256 a0 = LoadHalves(s[0] + g, s[4] + g), a1 = LoadHalves(s[1] + g, s[5] + g);
      __m256 a2 = LoadHalves(s[2] + g, s[6] + g), a3 = LoadHalves(s[3] + g, s[7] + g);
      Transpose4x4Halves(a0, a1, a2, a3);
      float* o = q + half * 32;
      _mm256_storeu_ps(o, a0);
      _mm256_storeu_ps(o + 8, a1);
      _mm256_storeu_ps(o + 16, a2);
      _mm256_storeu_ps(o + 24, a3);
    }
  }
  return f;
}
#endif

void Deinterleave32x8(const uint8_t* s, uint8_t* const* ch, int32_t frames, int32_t at) {
  int32_t f = 0;
#if defined(__SSE2__)
  if (kHasAvx2) f = Deinterleave32x8Avx2(s, ch, frames, at);
  for (; f + 4 <= frames; f += 4) {
    const float* p = reinterpret_cast<const float*>(s) + static_cast<size_t>(f) * 8;
    for (int half = 0; half < 2; ++half) {
      __m128 r0 = _mm_loadu_ps(p + half * 4);
      __m128 r1 = _mm_loadu_ps(p + 8 + half * 4);
      __m128 r2 = _mm_loadu_ps(p + 16 + half * 4);
      __m128 r3 = _mm_loadu_ps(p + 24 + half * 4);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      _mm_storeu_ps(reinterpret_cast<float*>(ch[half * 4 + 0]) + at + f, r0);
      _mm_storeu_ps(reinterpret_cast<float*>(ch[half * 4 + 1]) + at + f, r1);
      _mm_storeu_ps(reinterpret_cast<float*>(ch[half * 4 + 2]) + at + f, r2);
      _mm_storeu_ps(reinterpret_cast<float*>(ch[half * 4 + 3]) + at + f, r3);
    }
  }
#endif
  for (; f < frames; ++f) {
    for (int c = 0; c < 8; ++c) std::memcpy(ch[c] + static_cast<size_t>(at + f) * 4, s + (static_cast<size_t>(f) * 8 + c) * 4, 4);
  }
}

void Interleave32x8(const uint8_t* const* ch, int32_t at, uint8_t* d, int32_t frames) {
  int32_t f = 0;
#if defined(__SSE2__)
  if (kHasAvx2) f = Interleave32x8Avx2(ch, at, d, frames);
  for (; f + 4 <= frames; f += 4) {
    float* q = reinterpret_cast<float*>(d) + static_cast<size_t>(f) * 8;
    for (int half = 0; half < 2; ++half) {
      __m128 r0 = _mm_loadu_ps(reinterpret_cast<const float*>(ch[half * 4 + 0]) + at + f);
      __m128 r1 = _mm_loadu_ps(reinterpret_cast<const float*>(ch[half * 4 + 1]) + at + f);
      __m128 r2 = _mm_loadu_ps(reinterpret_cast<const float*>(ch[half * 4 + 2]) + at + f);
      __m128 r3 = _mm_loadu_ps(reinterpret_cast<const float*>(ch[half * 4 + 3]) + at + f);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      _mm_storeu_ps(q + half * 4, r0);
      _mm_storeu_ps(q + 8 + half * 4, r1);
      _mm_storeu_ps(q + 16 + half * 4, r2);
      _mm_storeu_ps(q + 24 + half * 4, r3);
    }
  }
#endif
  for (; f < frames; ++f) {
    for (int c = 0; c < 8; ++c) std::memcpy(d + (static_cast<size_t>(f) * 8 + c) * 4, ch[c] + static_cast<size_t>(at + f) * 4, 4);
  }
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

#if defined(__SSE2__)
// 24-bit stereo eight frames (48 bytes) at a time by byte shuffles, where the
// processor has them (SSSE3; the build itself assumes only SSE2). A mask
// takes, for one 16-byte vector written, the bytes that one 16-byte vector
// read holds (0x80: none); the masks are made from the layout at compile time.

// Byte j of a channel's 24 bytes is byte 6 (j / 3) + j % 3 of the frames,
// plus 3 for the right channel.
constexpr int LeftByteOfFrames(int j) { return 6 * (j / 3) + j % 3; }
constexpr int RightByteOfFrames(int j) { return LeftByteOfFrames(j) + 3; }
// Byte p of the frames is left byte 3 (p / 6) + p % 6 (bytes 0..23 here) or
// right byte 3 (p / 6) + p % 6 - 3 (bytes 32..55 here: the second pair of
// vectors read).
constexpr int ChannelByteOfFrame(int p) {
  return p % 6 < 3 ? 3 * (p / 6) + p % 6 : 32 + 3 * (p / 6) + p % 6 - 3;
}

using ShuffleMask = std::array<uint8_t, 16>;

template <int (*Map)(int)>
constexpr ShuffleMask MaskOf(int written, int read) {
  ShuffleMask m{};
  for (int i = 0; i < 16; ++i) {
    const int from = Map(16 * written + i);
    m[static_cast<size_t>(i)] = from >= 16 * read && from < 16 * read + 16 ? static_cast<uint8_t>(from - 16 * read) : 0x80;
  }
  return m;
}

struct alignas(16) Shuffle24x2 {
  // [written][read]
  ShuffleMask left[2][3], right[2][3], frames[3][4];
};

constexpr Shuffle24x2 MakeShuffle24x2() {
  Shuffle24x2 m{};
  for (int w = 0; w < 2; ++w) {
    for (int r = 0; r < 3; ++r) {
      m.left[w][r] = MaskOf<LeftByteOfFrames>(w, r);
      m.right[w][r] = MaskOf<RightByteOfFrames>(w, r);
    }
  }
  for (int w = 0; w < 3; ++w) {
    for (int r = 0; r < 4; ++r) m.frames[w][r] = MaskOf<ChannelByteOfFrame>(w, r);
  }
  return m;
}

alignas(16) constexpr Shuffle24x2 kShuffle24x2 = MakeShuffle24x2();

const bool kHasByteShuffle = CpuHasSsse3();

[[gnu::target("ssse3")]] inline __m128i Mask(const ShuffleMask& m) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(m.data()));
}

// The frames done (a multiple of eight).
[[gnu::target("ssse3")]] int32_t Deinterleave24x2Shuffled(const uint8_t* s, uint8_t* l, uint8_t* r, int32_t frames) {
  const Shuffle24x2& m = kShuffle24x2;
  // (The masks not loaded take nothing: left 0 from read 2, left 1 from read
  // 0, right 1 from reads 0 and 1.)
  const __m128i l00 = Mask(m.left[0][0]), l01 = Mask(m.left[0][1]), l11 = Mask(m.left[1][1]),
                l12 = Mask(m.left[1][2]);
  const __m128i r00 = Mask(m.right[0][0]), r01 = Mask(m.right[0][1]), r02 = Mask(m.right[0][2]),
                r12 = Mask(m.right[1][2]);
  int32_t f = 0;
  for (; f + 8 <= frames; f += 8, s += 48, l += 24, r += 24) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(l), _mm_or_si128(_mm_shuffle_epi8(a, l00), _mm_shuffle_epi8(b, l01)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(l + 16),
                     _mm_or_si128(_mm_shuffle_epi8(b, l11), _mm_shuffle_epi8(c, l12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r),
                     _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, r00), _mm_shuffle_epi8(b, r01)),
                                  _mm_shuffle_epi8(c, r02)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(r + 16), _mm_shuffle_epi8(c, r12));
  }
  return f;
}

// The frames done (a multiple of eight).
[[gnu::target("ssse3")]] int32_t Interleave24x2Shuffled(const uint8_t* l, const uint8_t* r, uint8_t* d, int32_t frames) {
  const Shuffle24x2& m = kShuffle24x2;
  // Reads: 0 left bytes 0..15, 1 left 16..23, 2 right 0..15, 3 right 16..23.
  // (Written vector 0 takes nothing from reads 1 and 3, 1 nothing from 3,
  // 2 nothing from 0.)
  const __m128i f00 = Mask(m.frames[0][0]), f02 = Mask(m.frames[0][2]);
  const __m128i f10 = Mask(m.frames[1][0]), f11 = Mask(m.frames[1][1]), f12 = Mask(m.frames[1][2]);
  const __m128i f21 = Mask(m.frames[2][1]), f22 = Mask(m.frames[2][2]), f23 = Mask(m.frames[2][3]);
  int32_t f = 0;
  for (; f + 8 <= frames; f += 8, l += 24, r += 24, d += 48) {
    const __m128i l0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l));
    const __m128i l1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(l + 16));
    const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
    const __m128i r1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(_mm_shuffle_epi8(l0, f00), _mm_shuffle_epi8(r0, f02)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16),
                     _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(l0, f10), _mm_shuffle_epi8(l1, f11)),
                                  _mm_shuffle_epi8(r0, f12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32),
                     _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(l1, f21), _mm_shuffle_epi8(r0, f22)),
                                  _mm_shuffle_epi8(r1, f23)));
  }
  return f;
}

// The masks left out above take nothing.
constexpr bool TakesNothing(const ShuffleMask& m) {
  for (uint8_t b : m) {
    if (b != 0x80) return false;
  }
  return true;
}
static_assert(TakesNothing(kShuffle24x2.left[0][2]) && TakesNothing(kShuffle24x2.left[1][0]) &&
              TakesNothing(kShuffle24x2.right[1][0]) && TakesNothing(kShuffle24x2.right[1][1]));
static_assert(TakesNothing(kShuffle24x2.frames[0][1]) && TakesNothing(kShuffle24x2.frames[0][3]) &&
              TakesNothing(kShuffle24x2.frames[1][3]) && TakesNothing(kShuffle24x2.frames[2][0]));
#endif

void Deinterleave24x2(const uint8_t* s, uint8_t* const* ch, int32_t frames, int32_t at) {
  uint8_t* l = ch[0] + static_cast<size_t>(at) * 3;
  uint8_t* r = ch[1] + static_cast<size_t>(at) * 3;
  int32_t f = 0;
#if defined(__SSE2__)
  if (kHasByteShuffle) {
    f = Deinterleave24x2Shuffled(s, l, r, frames);
    s += static_cast<size_t>(f) * 6;
    l += static_cast<size_t>(f) * 3;
    r += static_cast<size_t>(f) * 3;
  }
#endif
  for (; f + 4 <= frames; f += 4, s += 24, l += 12, r += 12) {
    // Bytes 0..23 of four frames: L0 R0 L1 R1 L2 R2 L3 R3, three bytes each.
    const uint64_t a = Load64(s), b = Load64(s + 8), c = Load64(s + 16);
    constexpr uint64_t k24 = 0xFFFFFF;
    const uint64_t l0 = a & k24, r0 = (a >> 24) & k24, l1 = ((a >> 48) | (b << 16)) & k24;
    const uint64_t r1 = (b >> 8) & k24, l2 = (b >> 32) & k24, r2 = ((b >> 56) | (c << 8)) & k24;
    const uint64_t l3 = (c >> 16) & k24, r3 = (c >> 40) & k24;
    Store64(l, l0 | l1 << 24 | l2 << 48);
    Store32(l + 8, static_cast<uint32_t>(l2 >> 16 | l3 << 8));
    Store64(r, r0 | r1 << 24 | r2 << 48);
    Store32(r + 8, static_cast<uint32_t>(r2 >> 16 | r3 << 8));
  }
  for (; f < frames; ++f, s += 6, l += 3, r += 3) {
    std::memcpy(l, s, 3);
    std::memcpy(r, s + 3, 3);
  }
}

void Interleave24x2(const uint8_t* const* ch, int32_t at, uint8_t* d, int32_t frames) {
  const uint8_t* l = ch[0] + static_cast<size_t>(at) * 3;
  const uint8_t* r = ch[1] + static_cast<size_t>(at) * 3;
  int32_t f = 0;
#if defined(__SSE2__)
  if (kHasByteShuffle) {
    f = Interleave24x2Shuffled(l, r, d, frames);
    d += static_cast<size_t>(f) * 6;
    l += static_cast<size_t>(f) * 3;
    r += static_cast<size_t>(f) * 3;
  }
#endif
  for (; f + 4 <= frames; f += 4, d += 24, l += 12, r += 12) {
    uint32_t tail;
    std::memcpy(&tail, l + 8, 4);
    const uint64_t la = Load64(l), ra = Load64(r);
    uint32_t rtail;
    std::memcpy(&rtail, r + 8, 4);
    constexpr uint64_t k24 = 0xFFFFFF;
    const uint64_t l0 = la & k24, l1 = (la >> 24) & k24, l2 = ((la >> 48) | (uint64_t{tail} << 16)) & k24,
                   l3 = (tail >> 8) & k24;
    const uint64_t r0 = ra & k24, r1 = (ra >> 24) & k24, r2 = ((ra >> 48) | (uint64_t{rtail} << 16)) & k24,
                   r3 = (rtail >> 8) & k24;
    Store64(d, l0 | r0 << 24 | l1 << 48);
    Store64(d + 8, l1 >> 16 | r1 << 8 | l2 << 32 | r2 << 56);
    Store64(d + 16, r2 >> 8 | l3 << 16 | r3 << 40);
  }
  for (; f < frames; ++f, d += 6, l += 3, r += 3) {
    std::memcpy(d, l, 3);
    std::memcpy(d + 3, r, 3);
  }
}

// 24-bit samples of channels interleaved to float blocks: (s shl 8) / 2^31.
template <int C>
void Deinterleave24ToFloat(const uint8_t* s, uint8_t* const* ch, int32_t channels, int32_t frames, int32_t at) {
  const int32_t n = C > 0 ? C : channels;
  const size_t samples = static_cast<size_t>(frames) * n;
  // A 32-bit load reads the byte after the sample: the last sample on its own.
  const size_t loaded = samples > 0 ? samples - 1 : 0;
  for (int32_t c = 0; c < n; ++c) {
    float* d = reinterpret_cast<float*>(ch[c]) + at;
    for (size_t i = static_cast<size_t>(c), f = 0; i < samples; i += n, ++f) {
      uint32_t v;
      if (i < loaded) {
        std::memcpy(&v, s + i * 3, 4);
      } else {
        v = uint32_t{s[i * 3]} | uint32_t{s[i * 3 + 1]} << 8 | uint32_t{s[i * 3 + 2]} << 16;
      }
      d[f] = static_cast<float>(static_cast<int32_t>(v << 8)) * (1.0f / 2147483648.0f);
    }
  }
}

using DeinterleaveFn = void (*)(const uint8_t*, uint8_t* const*, int32_t, int32_t, int32_t);
using InterleaveFn = void (*)(const uint8_t* const*, int32_t, int32_t, uint8_t*, int32_t);

// The channel counts with rows of their own: 1, 2, 8 (the others: a loop).
constexpr int ChannelClass(int32_t channels) { return channels == 1 ? 0 : channels == 2 ? 1 : channels == 8 ? 2 : 3; }
constexpr int kChannelOf[4] = {1, 2, 8, 0};

template <int From, int To>
constexpr DeinterleaveFn DeinterleaveEntry(int cls) {
  switch (cls) {
    case 0: return &DeinterleaveRows<From, To, 1>;
    case 1: return &DeinterleaveRows<From, To, 2>;
    case 2: return &DeinterleaveRows<From, To, 8>;
    default: return &DeinterleaveRows<From, To, 0>;
  }
}

template <int From>
constexpr DeinterleaveFn DeinterleaveTo(int to, int cls) {
  switch (to) {
    case 0: return DeinterleaveEntry<From, 8>(cls);
    case 1: return DeinterleaveEntry<From, 16>(cls);
    case 2: return DeinterleaveEntry<From, 24>(cls);
    case 3: return DeinterleaveEntry<From, 32>(cls);
    case 4: return DeinterleaveEntry<From, 33>(cls);
    default: return DeinterleaveEntry<From, 65>(cls);
  }
}

template <int Code>
constexpr InterleaveFn InterleaveEntry(int cls) {
  switch (cls) {
    case 0: return &InterleaveRows<Code, 1>;
    case 1: return &InterleaveRows<Code, 2>;
    case 2: return &InterleaveRows<Code, 8>;
    default: return &InterleaveRows<Code, 0>;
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

namespace {

struct InterleaveTables {
  DeinterleaveFn deinterleave[6][6][4];
  InterleaveFn interleave[6][4];
  InterleaveTables() : deinterleave{}, interleave{} {
    for (int to = 0; to < 6; ++to) {
      for (int cls = 0; cls < 4; ++cls) {
        deinterleave[0][to][cls] = DeinterleaveTo<8>(to, cls);
        deinterleave[1][to][cls] = DeinterleaveTo<16>(to, cls);
        deinterleave[2][to][cls] = DeinterleaveTo<24>(to, cls);
        deinterleave[3][to][cls] = DeinterleaveTo<32>(to, cls);
        deinterleave[4][to][cls] = DeinterleaveTo<33>(to, cls);
        deinterleave[5][to][cls] = DeinterleaveTo<65>(to, cls);
      }
    }
    for (int cls = 0; cls < 4; ++cls) {
      interleave[0][cls] = InterleaveEntry<8>(cls);
      interleave[1][cls] = InterleaveEntry<16>(cls);
      interleave[2][cls] = InterleaveEntry<24>(cls);
      interleave[3][cls] = InterleaveEntry<32>(cls);
      interleave[4][cls] = InterleaveEntry<33>(cls);
      interleave[5][cls] = InterleaveEntry<65>(cls);
    }
  }
};

const InterleaveTables kInterleave;

// The format code of a sample size (1, 2, 3, 4, 8 bytes), for moving bytes.
int32_t CodeOfBytes(int32_t bytes) {
  switch (bytes) {
    case 1: return kSampleFormat8;
    case 2: return kSampleFormat16;
    case 3: return kSampleFormat24;
    case 4: return kSampleFormat32;
    case 8: return kSampleFormatDouble;
    default: return 0;
  }
}

}  // namespace

void DeinterleaveSamples(const void* src, int32_t fromCode, uint8_t* const* channels, int32_t toCode,
                         int32_t channelCount, int32_t frames, int32_t at) {
  const int from = FormatIndex(fromCode);
  const int to = FormatIndex(toCode);
  if (from < 0 || to < 0 || channelCount < 1 || channelCount > kMaxSampleChannels || frames <= 0) return;
  const uint8_t* s = static_cast<const uint8_t*>(src);
  if (fromCode == toCode && FormatBytes(fromCode) == 4 && channelCount == 8) return Deinterleave32x8(s, channels, frames, at);
  if (fromCode == toCode && fromCode == kSampleFormat24 && channelCount == 2) {
    return Deinterleave24x2(s, channels, frames, at);
  }
  if (fromCode == kSampleFormat24 && toCode == kSampleFormatFloat) {
    if (channelCount == 2) return Deinterleave24ToFloat<2>(s, channels, 2, frames, at);
    return Deinterleave24ToFloat<0>(s, channels, channelCount, frames, at);
  }
  kInterleave.deinterleave[from][to][ChannelClass(channelCount)](static_cast<const uint8_t*>(src), channels,
                                                                  channelCount, frames, at);
}

void InterleaveSamples(const uint8_t* const* channels, int32_t at, void* dst, int32_t code, int32_t channelCount,
                       int32_t frames) {
  const int index = FormatIndex(code);
  if (index < 0 || channelCount < 1 || channelCount > kMaxSampleChannels || frames <= 0) return;
  uint8_t* d = static_cast<uint8_t*>(dst);
  if (FormatBytes(code) == 4 && channelCount == 8) return Interleave32x8(channels, at, d, frames);
  if (code == kSampleFormat24 && channelCount == 2) return Interleave24x2(channels, at, d, frames);
  kInterleave.interleave[index][ChannelClass(channelCount)](channels, channelCount, at, static_cast<uint8_t*>(dst),
                                                            frames);
}

void DeinterleaveBytes(const void* src, uint8_t* const* channels, int32_t bytesPerSample, int32_t channelCount,
                       int32_t frames) {
  if (const int32_t code = CodeOfBytes(bytesPerSample); code != 0) {
    DeinterleaveSamples(src, code, channels, code, channelCount, frames, 0);
    return;
  }
  const uint8_t* s = static_cast<const uint8_t*>(src);
  const size_t bps = static_cast<size_t>(std::max(bytesPerSample, 0));
  for (int32_t f = 0; f < frames; ++f) {
    for (int32_t c = 0; c < channelCount; ++c) {
      std::memcpy(channels[c] + bps * f, s, bps);
      s += bps;
    }
  }
}

void InterleaveBytes(const uint8_t* const* channels, void* dst, int32_t bytesPerSample, int32_t channelCount,
                     int32_t frames) {
  if (const int32_t code = CodeOfBytes(bytesPerSample); code != 0) {
    InterleaveSamples(channels, 0, dst, code, channelCount, frames);
    return;
  }
  uint8_t* d = static_cast<uint8_t*>(dst);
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
  current_ = BlockSet{};  // handed elsewhere: no longer ours
}

void TFlexBuf::Release(BlockSet& set) {
  for (int32_t c = 0; c < set.count; ++c) FreeBlock(set.blocks[c]);
  set = BlockSet{};
}

void TFlexBuf::FreeBuffers() {
  Release(current_);
  Release(spare_);
  Reset();
}

bool TFlexBuf::Provide(BlockSet& held, BlockSet& other, int32_t channels, int32_t bytes) {
  auto fits = [&](const BlockSet& set, bool exactly) {
    return set.count >= channels && (exactly ? set.bytes == bytes : set.bytes >= bytes);
  };
  for (const bool exactly : {true, false}) {
    if (fits(held, exactly)) return true;
    if (fits(other, exactly)) {
      std::swap(held, other);
      return true;
    }
  }
  Release(held);
  for (int32_t c = 0; c < channels; ++c) {
    held.blocks[c] = NewBlock(static_cast<size_t>(bytes));
    held.count = c + 1;
  }
  held.bytes = bytes;
  return true;
}

void TFlexBuf::Show() {
  for (int32_t c = 0; c < kMaxSampleChannels; ++c) {
    buffers_[c] = c < channels_ && byteSize_ > 0 ? current_.blocks[c] : nullptr;
  }
}

bool TFlexBuf::Allocate(const uint8_t* const* sources, int32_t channels, int32_t frames, int32_t format) {
  const bool valid = channels >= 0 && channels <= kMaxSampleChannels && frames >= 0 && IsSampleFormat(format);
  const int64_t bytes = valid ? static_cast<int64_t>(frames) * FormatBytes(format) : 0;
  if (!valid || bytes > std::numeric_limits<int32_t>::max()) {
    FreeBuffers();
    return false;
  }
  channels_ = channels;
  frames_ = frames;
  byteSize_ = static_cast<int32_t>(bytes);
  format_ = format;
  if (bytes > 0) {
    BlockSet none;
    // Blocks copied from sources must not be the ones they come from.
    Provide(current_, sources != nullptr ? none : spare_, channels, byteSize_);
  }
  Show();
  if (sources != nullptr && bytes > 0) {
    for (int32_t c = 0; c < channels; ++c) std::memmove(buffers_[c], sources[c], static_cast<size_t>(bytes));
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
  // Into the second set (made or grown when it is too small), which then
  // takes the place of the first.
  BlockSet none;
  Provide(spare_, none, channels_, static_cast<int32_t>(bytes));
  for (int32_t c = 0; c < channels_; ++c) fn(buffers_[c], spare_.blocks[c], frames_);
  std::swap(current_, spare_);
  format_ = code;
  byteSize_ = static_cast<int32_t>(bytes);
  Show();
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
