#pragma once
// The small loops the mixer is built from: clear, copy, scale, mix with a
// gain, mono into a stereo pair, peak, clip, interleave for plug-ins that take
// interleaved blocks, decoding of recorded PCM, a linear fade, and the mix
// through a gain ramp.
//
// They run on the audio threads for every buffer of every track, bus and
// output: none allocates, locks or touches a file, gain 0 and gain 1 skip work
// or become a plain copy or add, and the loops are written so the compiler
// vectorises them (see bench/buffer_kernels.cpp).
//
// Buffers hold one channel of single-precision samples, full scale +-1.0 (the
// master stage works in double precision). A range [from, to] is inclusive at
// both ends; to < from does nothing.

#include <concepts>
#include <cstdint>

namespace tw {

// Gain ramp of one signal path: the mix gain glides towards a target by a
// factor per sample while steps are left, and lands exactly on the target.
// GainRampValues is the record the loops work on (the mixer keeps its ramps
// in it); another record with these field names is passed to the ramp mixers
// as it is, through a copy.
struct GainRampValues {
  float Gain = 0;
  float Target = 0;
  float Step = 0;
  int32_t StepsLeft = 0;
  float ChanGain[8] = {};
  float ChanTarget[8] = {};
  float ChanStep[8] = {};
  int32_t ChanStepsLeft = 0;
};

template <class R>
concept GainRampRecord = requires(R r) {
  { r.Gain } -> std::convertible_to<float>;
  { r.Target } -> std::convertible_to<float>;
  { r.Step } -> std::convertible_to<float>;
  { r.StepsLeft } -> std::convertible_to<int32_t>;
  { r.ChanGain[0] } -> std::convertible_to<float>;
  { r.ChanTarget[0] } -> std::convertible_to<float>;
  { r.ChanStep[0] } -> std::convertible_to<float>;
  { r.ChanStepsLeft } -> std::convertible_to<int32_t>;
};

void ZeroFloats(float* buf, int32_t from, int32_t to);
void ZeroDoubles(double* buf, int32_t from, int32_t to);
// Gain 0 zeroes the range, gain 1 does nothing, else buf[i] *= gain.
void ScaleFloats(float* buf, int32_t from, int32_t to, float gain);
void CopyFloats(const float* src, float* dst, int32_t count);
void CopyFloatRange(const float* src, float* dst, int32_t from, int32_t to);
void FloatsToDoubles(const float* src, double* dst, int32_t from, int32_t to);
void DoublesToFloats(const double* src, float* dst, int32_t from, int32_t to);
// dst[i] += src[i]; nothing when count <= 0.
void AddFloats(const float* src, float* dst, int32_t count);
// Replace: gain 0 zeroes dst's range, gain 1 copies, else dst = gain * src.
// Add: gain 1 adds plainly, gain 0 does nothing, else dst += gain * src.
void MixFloatRange(const float* src, float* dst, int32_t from, bool replace, float gain, int32_t to);
void MixFloatToDoubleRange(const float* src, double* dst, int32_t from, bool replace, float gain, int32_t to);
// One source into a stereo pair: v = gain * src[i] (as float); both += v.
void MixFloatPair(const float* src, float* dstL, float* dstR, float gain, int32_t to, int32_t from);
void MixFloatToDoublePair(const float* src, double* dstL, double* dstR, float gain, int32_t to, int32_t from);
// peak := the largest |x| over the range (0 for an empty range).
void PeakFloatRange(const float* buf, int32_t from, int32_t to, float& peak);
// peak := max(peak, |buf[i]|) for i = 0..last.
void PeakFloats(const float* buf, int32_t last, float& peak);
// x >= 1 becomes 1 - 2^-24; x < -1, or NaN, becomes -1.
void ClipFloatRange(float* buf, int32_t from, int32_t to);
// Frames from..to of the channel buffers, interleaved into dst from its first
// element; and the inverse.
void InterleaveFloats(const float* const* channels, float* dst, int32_t from, int32_t channelCount, int32_t to);
void DeinterleaveFloats(const float* src, float* const* channels, int32_t from, int32_t channelCount, int32_t to);
// Mono little-endian PCM to float: bits 24 gives (s << 8) / 2^31, any other
// value 16-bit s / 32768.
void DecodePcmToFloat(int32_t bits, float* dst, const void* src, int32_t count);
// One channel (0 or 1) of interleaved stereo PCM to float, same scaling.
void DecodeStereoSideToFloat(int32_t bits, float* dst, const void* src, int32_t channel, int32_t count);
// g = fromGain, step = (toGain - fromGain) / count; buf[i] *= g, then g += step.
void FadeFloats(float* buf, int32_t count, float toGain, float fromGain);

// Adds channel c of sources into destination c over [from, to] through the
// ramp (channels 1..8). While steps are left each frame first advances the
// channel gains and the main gain, then mixes main * (chan[c] * src); a ramp
// ends exactly on its targets. Without steps left a mono source to a stereo
// pair (equal gains, the same source buffer) is one pass, every other case a
// mix with gain chan[c] * main.
void MixRampFloat(const float* const* sources, float* const* destinations, int32_t from,
                  GainRampValues& ramp, int32_t channels, int32_t to);
void MixRampDouble(const float* const* sources, double* const* destinations, int32_t from,
                   GainRampValues& ramp, int32_t channels, int32_t to);
// Advances the ramp over [from, to] as the ramp mixers do, mixing nothing:
// the gains of a path that is not heard still reach their targets.
void AdvanceGainRamp(GainRampValues& ramp, int32_t from, int32_t to);

template <GainRampRecord R>
bool GainRampActive(const R& ramp) {
  return ramp.Gain != 0 || ramp.StepsLeft > 0;
}

template <GainRampRecord R>
GainRampValues ToGainRampValues(const R& r) {
  GainRampValues v;
  v.Gain = r.Gain;
  v.Target = r.Target;
  v.Step = r.Step;
  v.StepsLeft = r.StepsLeft;
  for (int c = 0; c < 8; ++c) {
    v.ChanGain[c] = r.ChanGain[c];
    v.ChanTarget[c] = r.ChanTarget[c];
    v.ChanStep[c] = r.ChanStep[c];
  }
  v.ChanStepsLeft = r.ChanStepsLeft;
  return v;
}

// Writes back what the ramp mixers advance: the current gains and the counts.
template <GainRampRecord R>
void StoreGainRampProgress(const GainRampValues& v, R& r) {
  r.Gain = v.Gain;
  r.StepsLeft = v.StepsLeft;
  for (int c = 0; c < 8; ++c) r.ChanGain[c] = v.ChanGain[c];
  r.ChanStepsLeft = v.ChanStepsLeft;
}

template <GainRampRecord R>
  requires(!std::same_as<R, GainRampValues>)
void MixRampFloat(const float* const* sources, float* const* destinations, int32_t from, R& ramp,
                  int32_t channels, int32_t to) {
  GainRampValues v = ToGainRampValues(ramp);
  MixRampFloat(sources, destinations, from, v, channels, to);
  StoreGainRampProgress(v, ramp);
}

template <GainRampRecord R>
  requires(!std::same_as<R, GainRampValues>)
void MixRampDouble(const float* const* sources, double* const* destinations, int32_t from, R& ramp,
                   int32_t channels, int32_t to) {
  GainRampValues v = ToGainRampValues(ramp);
  MixRampDouble(sources, destinations, from, v, channels, to);
  StoreGainRampProgress(v, ramp);
}

template <GainRampRecord R>
  requires(!std::same_as<R, GainRampValues>)
void AdvanceGainRamp(R& ramp, int32_t from, int32_t to) {
  GainRampValues v = ToGainRampValues(ramp);
  AdvanceGainRamp(v, from, to);
  StoreGainRampProgress(v, ramp);
}

}  // namespace tw
