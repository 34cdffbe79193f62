// Sample-format conversions and the mixing kernels on 8192-frame blocks.
// Items per second are samples per second (frames x channels).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/samplefiles/buffer_kernels.h"
#include "audio/samplefiles/flex_buf.h"

namespace {

constexpr int kFrames = 8192;

void FillSource(int32_t format, std::vector<uint8_t>& bytes) {
  // Eight bytes per frame leaves room for the widest source written here. Format 33 fills only the
  // first 4 bytes per frame, and the rest stay zero.
  bytes.assign(static_cast<size_t>(kFrames) * 8, 0);
  if (format == 33 || format == 65) {
    for (int i = 0; i < kFrames; ++i) {
      // An amplitude of 1.05 sends peaks past ±1, so the converters' out-of-range paths get
      // exercised too.
      const double v = std::sin(i * 0.013) * 1.05;  // a little beyond full scale too
      if (format == 33) {
        const float f = static_cast<float>(v);
        std::memcpy(bytes.data() + i * 4, &f, 4);
      } else {
        std::memcpy(bytes.data() + i * 8, &v, 8);
      }
    }
  } else {
    // Every other format gets a byte pattern truncated to 8 bits. For example, i = 1 gives 131, i
    // = 2 gives 262 → 6, and i = 32 gives 4193 → 97.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 5));
  }
}

void BM_Convert(benchmark::State& state) {
  const int32_t from = static_cast<int32_t>(state.range(0));
  const int32_t to = static_cast<int32_t>(state.range(1));
  // Eight bytes per frame is large enough for any target format.
  std::vector<uint8_t> src, dst(static_cast<size_t>(kFrames) * 8);
  FillSource(from, src);
  // The converter is looked up once, so only the conversion itself is timed.
  tw::SampleConverter fn = tw::GetSampleConverter(from, to);
  for (auto _ : state) {
    fn(src.data(), dst.data(), kFrames);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// Registers every ordered pair of distinct formats: N formats give N(N - 1) runs.
void ConversionArgs(benchmark::internal::Benchmark* b) {
  for (int32_t from : tw::kSampleFormats) {
    for (int32_t to : tw::kSampleFormats) {
      if (from != to) b->Args({from, to});
    }
  }
}
BENCHMARK(BM_Convert)->Apply(ConversionArgs)->ArgNames({"from", "to"});

struct Stereo {
  std::vector<float> srcL, srcR, dstL, dstR;
  // The destinations start at zero. The sine and cosine sources use different rates, so the two
  // channels differ.
  Stereo() : srcL(kFrames), srcR(kFrames), dstL(kFrames, 0.0f), dstR(kFrames, 0.0f) {
    for (int i = 0; i < kFrames; ++i) {
      srcL[i] = std::sin(i * 0.01f);
      srcR[i] = std::cos(i * 0.017f);
    }
  }
};

// Mix with a gain: one channel, dst += gain * src.
void BM_MixFloatRange(benchmark::State& state) {
  Stereo s;
  for (auto _ : state) {
    // The call passes first index 0 and last index kFrames - 1. The item count assumes kFrames
    // samples.
    tw::MixFloatRange(s.srcL.data(), s.dstL.data(), 0, false, 0.7f, kFrames - 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_MixFloatRange);

// Gain ramp over the whole block, both the main and the channel gains moving.
void BM_MixRampFloat(benchmark::State& state) {
  Stereo s;
  const float* src[] = {s.srcL.data(), s.srcR.data()};
  float* dst[] = {s.dstL.data(), s.dstR.data()};
  for (auto _ : state) {
    // The ramp is rebuilt each iteration, so every call starts from the same gains whatever
    // MixRampFloat leaves in r.
    tw::GainRampValues r;
    r.Gain = 1.0f;
    r.Target = 0.001f;
    // 0.99916^8192 ≈ e^-6.88 ≈ 0.001, so the main gain reaches about Target by the block's end.
    r.Step = 0.99916f;
    r.StepsLeft = kFrames;
    r.ChanGain[0] = 1.0f;
    r.ChanGain[1] = 0.5f;
    r.ChanTarget[0] = 0.5f;
    r.ChanTarget[1] = 1.0f;
    // 0.99992^8192 ≈ 0.52 takes channel 0 from 1 to about 0.5. 1.00008^8192 ≈ 1.93 takes channel 1
    // from 0.5 to about 1.
    r.ChanStep[0] = 0.99992f;
    r.ChanStep[1] = 1.00008f;
    r.ChanStepsLeft = kFrames;
    tw::MixRampFloat(src, dst, 0, r, 2, kFrames - 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames * 2);
}
BENCHMARK(BM_MixRampFloat);

// Pan: a mono source into a stereo pair with different gains (no ramp).
void BM_PanMonoToStereo(benchmark::State& state) {
  Stereo s;
  // Both source entries point at the same mono channel.
  const float* src[] = {s.srcL.data(), s.srcL.data()};
  float* dst[] = {s.dstL.data(), s.dstR.data()};
  // Only the gains are set, so the ramp fields keep the defaults of GainRampValues.
  tw::GainRampValues r;
  r.Gain = 0.8f;
  r.ChanGain[0] = 0.9f;
  r.ChanGain[1] = 0.3f;
  for (auto _ : state) {
    tw::MixRampFloat(src, dst, 0, r, 2, kFrames - 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames * 2);
}
BENCHMARK(BM_PanMonoToStereo);

// Centre: a mono source into both sides with one gain, in one pass.
void BM_MixFloatPair(benchmark::State& state) {
  Stereo s;
  for (auto _ : state) {
    // One read of the source feeds both destinations.
    tw::MixFloatPair(s.srcL.data(), s.dstL.data(), s.dstR.data(), 0.7f, kFrames - 1, 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames * 2);
}
BENCHMARK(BM_MixFloatPair);

void BM_PeakFloatRange(benchmark::State& state) {
  Stereo s;
  float peak = 0;
  for (auto _ : state) {
    tw::PeakFloatRange(s.srcL.data(), 0, kFrames - 1, peak);
    benchmark::DoNotOptimize(peak);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_PeakFloatRange);

void BM_ClipFloatRange(benchmark::State& state) {
  Stereo s;
  for (auto _ : state) {
    tw::ClipFloatRange(s.srcL.data(), 0, kFrames - 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ClipFloatRange);

void BM_InterleaveFloats(benchmark::State& state) {
  Stereo s;
  // Holds two samples per frame for the interleaved output.
  std::vector<float> out(kFrames * 2);
  const float* src[] = {s.srcL.data(), s.srcR.data()};
  for (auto _ : state) {
    tw::InterleaveFloats(src, out.data(), 0, 2, kFrames - 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames * 2);
}
BENCHMARK(BM_InterleaveFloats);

}  // namespace

BENCHMARK_MAIN();
