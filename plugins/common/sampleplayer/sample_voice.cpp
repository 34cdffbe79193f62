#include "plugins/common/sampleplayer/sample_voice.h"

#include <algorithm>
#include <cmath>

namespace tw::sampler {

namespace {

// The level falls by 90 dB (to 2^-15) over a decay or a release.
constexpr double kEndLevel = 1.0 / 32768.0;

// The per-sample factor that takes a level to 2^-15 in samples steps.
float FallFactor(double samples) {
  return static_cast<float>(std::pow(kEndLevel, 1.0 / std::max(1.0, samples)));
}

// Reads the sample's frames.
struct TFrames {
  const uint8_t* data;
  int64_t stride;  // bytes a frame
  int width;       // bytes a value
  int32_t bits;

  explicit TFrames(const TSampleData& s)
      : data(s.Data.data()), stride(s.FrameBytes()), width(s.Bits / 8), bits(s.Bits) {}
  float At(int64_t frame, int channel) const {
    return SampleValue(data + frame * stride + channel * width, bits);
  }
  // Channel ch between frame i and the next, t of the way.
  float Between(int64_t i, double t, int channel) const {
    return static_cast<float>(At(i, channel) * (1.0 - t) + At(i + 1, channel) * t);
  }
};

}  // namespace

void TSynthOneShotSample::Start(const TSampleData* sample, float rate, float note, float level, float pan,
                                float decay, float release) {
  Sample = sample;
  Rate = rate;
  Note = note;
  DecayTime = EnvelopeSeconds(decay);
  ReleaseTime = EnvelopeSeconds(release);
  if (pan >= 0.5f) {
    GainL = level * 2.0f * (1.0f - pan);
    GainR = level;
  } else {
    GainL = level;
    GainR = level * 2.0f * pan;
  }
  Level = level;
  Position = 0.0;
  Step = 0.0;
  // A sample without a rate (or, from a block made elsewhere, a negative one)
  // plays nothing; the voice goes after its first block.
  if (sample != nullptr && sample->Rate > 0 && rate > 0.0f) {
    const double root = (sample->RootKey < 0 ? 60.0 : static_cast<double>(sample->RootKey)) -
                        static_cast<double>(sample->FineTune) / 100.0;
    // f(note) / f(root) with f(x) = 440 x 2^((x - 69) / 12).
    Step = std::exp2((static_cast<double>(note) - root) / 12.0) * sample->Rate / rate;
  }
  // A pitch so far below the root that the voice would never move plays
  // nothing either, so that it cannot stay for ever.
  if (!(Step > 0.0) || !std::isfinite(Step)) {
    Step = 0.0;
    Level = GainL = GainR = 0.0f;
  }
  Factor = DecayTime >= kEndlessSeconds ? 1.0f : FallFactor(std::nearbyint(static_cast<double>(rate) * DecayTime));
  ReleaseLeft = 0;
}

void TSynthOneShotSample::Release() {
  if (ReleaseTime >= kEndlessSeconds) return;
  ReleaseLeft = std::max<int32_t>(1, static_cast<int32_t>(std::nearbyint(static_cast<double>(ReleaseTime) * Rate)));
  Factor = FallFactor(ReleaseLeft);
}

bool TSynthOneShotSample::Sounding() const {
  return Level != 0.0f && (GainL != 0.0f || GainR != 0.0f) && Sample != nullptr && Position < Sample->Frames;
}

namespace {

// One output sample's gain step for the gains g[0..count): each times the
// factor (a level that has decayed below the threshold is 0), and the end of
// a release silences them all.
inline void StepGains(TSynthOneShotSample& v, float* const* g, int count) {
  for (int c = 0; c < count; ++c) {
    *g[c] *= v.Factor;
    if (std::abs(*g[c]) < plug::TEffect::kThreshold) *g[c] = 0.0f;
  }
  if (v.ReleaseLeft > 0 && --v.ReleaseLeft == 0) {
    for (int c = 0; c < count; ++c) *g[c] = 0.0f;
    v.Factor = 0.0f;
  }
}

// Whether the gains stay as they are over a block: no decay, no release, and
// none below the threshold (which the first step would set to 0).
inline bool Steady(const TSynthOneShotSample& v, float* const* g, int count) {
  if (v.Factor != 1.0f || v.ReleaseLeft != 0) return false;
  for (int c = 0; c < count; ++c) {
    if (std::abs(*g[c]) < plug::TEffect::kThreshold) return false;
  }
  return true;
}

// Output samples of a block of n that read whole frames at Step 1 from an
// integral position: those before the position reaches frames - 2.
inline int PlainCount(double position, double limit, int n) {
  if (!(position < limit)) return 0;
  return static_cast<int>(std::min<double>(n, limit - position));
}

}  // namespace

namespace {

// Adds the voice into kOut outputs with the gains g: the first reads channel
// 0 of the sample, the second channel right (a mono sample feeds both from
// one read). Samples that cannot be read add nothing, but the voice still
// moves on and decays, so that it ends as any other.
template <int kOut>
void RenderInto(TSynthOneShotSample& v, float* const (&out)[kOut], float* const (&g)[kOut], int n, bool reads,
                int right) {
  const TFrames frames(*v.Sample);
  const double limit = static_cast<double>(v.Sample->Frames) - 2.0;
  const int channel[2] = {0, right};
  if (reads && Steady(v, g, kOut) && v.Step == 1.0 && v.Position == std::floor(v.Position)) {
    const auto first = static_cast<int64_t>(std::max(0.0, v.Position));
    const int count = PlainCount(v.Position, limit, n);
    for (int k = 0; k < count; ++k) {
      for (int c = 0; c < kOut; ++c) out[c][k] += frames.At(first + k, channel[c]) * *g[c];
    }
    v.Position += n;
    return;
  }
  for (int k = 0; k < n; ++k) {
    StepGains(v, g, kOut);
    if (reads && v.Position < limit) {
      const auto i = static_cast<int64_t>(v.Position);
      const double t = v.Position - static_cast<double>(i);
      const float l = frames.Between(i, t, 0);
      out[0][k] += l * *g[0];
      if constexpr (kOut == 2) out[1][k] += (right == 0 ? l : frames.Between(i, t, right)) * *g[1];
    }
    v.Position += v.Step;
  }
}

}  // namespace

void TSynthOneShotSample::RenderMono(plug::TWavBuffer& buf) {
  if (Sample == nullptr) return;
  float* const out[1] = {buf.Data()};
  float* const gains[1] = {&Level};
  RenderInto(*this, out, gains, buf.Count(), Sample->Playable(), 0);
}

void TSynthOneShotSample::RenderStereo(plug::TWavBuffer& bufL, plug::TWavBuffer& bufR) {
  if (Sample == nullptr) return;
  float* const out[2] = {bufL.Data(), bufR.Data()};
  float* const gains[2] = {&GainL, &GainR};
  // A mono sample feeds both sides, a two-channel one its left and right;
  // other channel counts add nothing.
  RenderInto(*this, out, gains, std::min(bufL.Count(), bufR.Count()),
             Sample->Playable() && Sample->Channels <= 2, Sample->Channels == 2 ? 1 : 0);
}

}  // namespace tw::sampler
