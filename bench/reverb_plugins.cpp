// The five reverbs as a slot runs them: each library's module (its window left
// out) with the factory preset "00_Default", 48 kHz, 256-frame blocks through
// PostWave, two channels for Amberhall and Ambermote and six for the surround
// reverbs. "core%" is the share of one core, in percent, the reverb takes in
// real time; "allocations" counts the allocations inside PostWave once the
// first call has brought the rate, which must stay 0.
//
// For reference, sox's "reverb" effect on ten seconds of seeded stereo noise
// in a float WAV file, against Amberhall and Ambermote reading the same file
// and running it through PostWave: both sides read the file and write
// nothing, and are timed in real time with the process start of sox included.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/counting_allocator.h"
#include "plugins/common/reverb/plugin/reverb_module.h"
#include "plugins/common/reverb/reverb_params.h"
#include "tests/plugins/reverb_test_support.h"

namespace tw::reverb {
namespace {

constexpr int kRate = 48000;
constexpr int kFrames = 256;
constexpr double kCallsPerSecond = static_cast<double>(kRate) / kFrames;

// The share of one core, in percent, of a call made kCallsPerSecond times a second.
benchmark::Counter CorePercent() {
  return benchmark::Counter(1.0 / (kCallsPerSecond * 100.0),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A library's module without its window.
class Headless : public TReverbModule {
 public:
  explicit Headless(TReverbKind kind)
      : TReverbModule(*plug::FindPlugLibrary(ReverbName(kind)), kind, test::MakeReverb(kind)) {
    StartUp(nullptr, nullptr);
    const std::vector<uint8_t> block = plug::HexToBlock(ReverbFactoryPresets()[0].text);
    EntrySetData(const_cast<uint8_t*>(block.data()), static_cast<int32_t>(block.size()));
  }

 protected:
  plug::TPlugEditor* CreateEditor() override { return nullptr; }
};

// A long caption makes the module allocate: the counter must see it. Leaves
// the count at 0.
bool CounterSeesAllocations(Headless& module) {
  bench::ResetAllocations();
  bench::CountAllocations(true);
  module.EntrySetText("a caption longer than any string kept without an allocation of its own");
  bench::CountAllocations(false);
  const bool seen = bench::Allocations() > 0;
  bench::ResetAllocations();
  return seen;
}

std::vector<float> Noise(std::size_t n, uint32_t seed) {
  std::vector<float> out(n);
  for (float& v : out) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(static_cast<int32_t>(seed)) / 4294967296.0f;  // -0.5 .. 0.5
  }
  return out;
}

void BM_PostWave(benchmark::State& state, TReverbKind kind) {
  const int channels = kind == TReverbKind::Amberhall || kind == TReverbKind::Ambermote ? 2 : 6;
  Headless module(kind);
  std::vector<std::vector<float>> source, chans;
  std::vector<float*> ptr;
  for (int c = 0; c < channels; ++c) {
    source.push_back(Noise(kFrames, 17u + c));
    chans.push_back(source.back());
    ptr.push_back(chans.back().data());
  }
  module.EntryPostWave(ptr.data(), kRate, channels, kFrames);  // the rate: the DSP is built
  if (!CounterSeesAllocations(module)) {
    state.SkipWithError("the counting allocator does not see the module's allocations");
    return;
  }
  bench::CountAllocations(true);
  for (auto _ : state) {
    for (int c = 0; c < channels; ++c) std::memcpy(ptr[c], source[c].data(), kFrames * sizeof(float));
    module.EntryPostWave(ptr.data(), kRate, channels, kFrames);
    benchmark::DoNotOptimize(ptr[0][kFrames - 1]);
  }
  bench::CountAllocations(false);
  state.counters["core%"] = CorePercent();
  state.counters["allocations"] = static_cast<double>(bench::Allocations());
  state.counters["channels"] = channels;
}
BENCHMARK_CAPTURE(BM_PostWave, Amberhall, TReverbKind::Amberhall);
BENCHMARK_CAPTURE(BM_PostWave, Ambermote, TReverbKind::Ambermote);
BENCHMARK_CAPTURE(BM_PostWave, Vastroom, TReverbKind::Vastroom);
BENCHMARK_CAPTURE(BM_PostWave, Vastnook, TReverbKind::Vastnook);
BENCHMARK_CAPTURE(BM_PostWave, Vastbase, TReverbKind::Vastbase);

// A rate change taken up on the audio side: the rebuild in reserved memory.
void BM_RebuildOnTheAudioSide(benchmark::State& state, TReverbKind kind) {
  const int channels = kind == TReverbKind::Amberhall || kind == TReverbKind::Ambermote ? 2 : 6;
  Headless module(kind);
  std::vector<float> silence(kFrames, 0.0f);
  std::vector<float*> ptr(static_cast<std::size_t>(channels), silence.data());
  module.EntryPostWave(ptr.data(), kRate, channels, kFrames);
  if (!CounterSeesAllocations(module)) {
    state.SkipWithError("the counting allocator does not see the module's allocations");
    return;
  }
  int rate = 44100;
  for (auto _ : state) {
    std::thread audio([&] {
      bench::CountAllocations(true);
      module.EntryPostWave(ptr.data(), rate, channels, kFrames);
      bench::CountAllocations(false);
    });
    audio.join();
    rate = rate == 44100 ? 48000 : 44100;
  }
  state.counters["allocations"] = static_cast<double>(bench::Allocations());
}
BENCHMARK_CAPTURE(BM_RebuildOnTheAudioSide, Amberhall, TReverbKind::Amberhall)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RebuildOnTheAudioSide, Vastbase, TReverbKind::Vastbase)->Unit(benchmark::kMillisecond);

// ---- sox for reference ----------------------------------------------------------

constexpr int kFileSeconds = 10;

// Ten seconds of seeded stereo noise in a float WAV file in a folder of its
// own; the folder goes with the object.
struct NoiseFile {
  NoiseFile() {
    char tmpl[] = "/tmp/tonwerk-reverb-bench-XXXXXX";
    folder = mkdtemp(tmpl);
    path = folder + "/noise.wav";
    const std::vector<float> samples = Noise(static_cast<std::size_t>(2) * kRate * kFileSeconds, 99);
    const uint32_t data = static_cast<uint32_t>(samples.size() * sizeof(float));
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(kHeader - 8 + data);
    f.write("WAVEfmt ", 8);
    u32(18);
    u16(3);  // IEEE float
    u16(2);
    u32(kRate);
    u32(kRate * 8);
    u16(8);
    u16(32);
    u16(0);  // no extension
    f.write("fact", 4);
    u32(4);
    u32(static_cast<uint32_t>(samples.size() / 2));
    f.write("data", 4);
    u32(data);
    f.write(reinterpret_cast<const char*>(samples.data()), data);
  }
  ~NoiseFile() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  // The header written above: RIFF, fmt of 18 bytes, fact, the data chunk's head.
  static constexpr uint32_t kHeader = 12 + 26 + 12 + 8;
  // The file's samples, interleaved.
  std::vector<float> Read() const {
    std::ifstream f(path, std::ios::binary);
    f.seekg(0, std::ios::end);
    const std::size_t bytes = static_cast<std::size_t>(f.tellg()) - kHeader;
    std::vector<float> samples(bytes / sizeof(float));
    f.seekg(kHeader);
    f.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(bytes));
    return samples;
  }
  std::string folder;
  std::string path;
};

// The share of one core, in percent, of one pass over the file.
benchmark::Counter FilePercent() {
  return benchmark::Counter(kFileSeconds / 100.0,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SoxReverbFile(benchmark::State& state) {
  NoiseFile file;
  const std::string command = "sox -q '" + file.path + "' -n reverb";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sox failed");
      break;
    }
  }
  state.counters["core%"] = FilePercent();
}
BENCHMARK(BM_SoxReverbFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReverbFile(benchmark::State& state, TReverbKind kind) {
  NoiseFile file;
  Headless module(kind);
  std::vector<float> left(kFrames), right(kFrames);
  float* chans[2] = {left.data(), right.data()};
  for (auto _ : state) {
    const std::vector<float> samples = file.Read();
    const std::size_t frames = samples.size() / 2;
    for (std::size_t at = 0; at + kFrames <= frames; at += kFrames) {
      for (int i = 0; i < kFrames; ++i) {
        left[i] = samples[2 * (at + i)];
        right[i] = samples[2 * (at + i) + 1];
      }
      module.EntryPostWave(chans, kRate, 2, kFrames);
    }
    benchmark::DoNotOptimize(left.data());
  }
  state.counters["core%"] = FilePercent();
}
BENCHMARK_CAPTURE(BM_ReverbFile, Amberhall, TReverbKind::Amberhall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReverbFile, Ambermote, TReverbKind::Ambermote)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tw::reverb
BENCHMARK_MAIN();
