// Keyslide and Wobbet as a slot runs them: each library's module (its window
// left out) at 48 kHz on a stereo pair in 256-frame blocks, Keyslide through
// PostWaveData, Wobbet through PostWave. "core%" is the share of one core, in
// percent, the effect takes in real time (goals: Keyslide at its defaults
// 0.2 %, Wobbet at its defaults 0.3 %; Google Benchmark prints an inverted
// rate with an "s" after it); "allocations" counts the allocations
// inside the audio entries once the first call has brought the rate, across
// grain boundaries and a change of rate, which must stay 0.
//
// For reference, sox's "pitch 700" on ten seconds of seeded stereo noise in a
// float WAV file, against Keyslide set to +7 semitones reading the same file
// and running it through PostWaveData (goal: at most the time sox takes); sox
// with no effect shows what reading the file costs it. Both sides read the
// file and write nothing, and are timed in real time, the process start of
// sox included. The file's folder is removed afterwards.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "plugins/effects/Keyslide/library/keyslide_module.h"
#include "plugins/effects/Wobbet/library/wobbet_module.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* Allocate(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

constexpr int kRate = 48000;
constexpr int kFrames = 256;
constexpr int kFileSeconds = 10;

template <class M>
class Headless : public M {
 public:
  Headless() { this->StartUp(nullptr, nullptr); }
  ~Headless() override { this->EntryDestroy(); }

 protected:
  tw::plug::TPlugEditor* CreateEditor() override { return nullptr; }
};

using Keyslide = Headless<tw::keyslide::TKeyslideModule>;
using Wobbet = Headless<tw::wobbet::TWobbetModule>;

// Seeded noise in -0.5 .. 0.5.
std::vector<float> Noise(std::size_t n, uint32_t seed) {
  std::vector<float> v(n);
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  }
  return v;
}

// The share of one core, in percent, of one block per iteration: the time of
// an iteration over the block's duration, times 100 (the counter reports
// time / (value iterations)).
benchmark::Counter BlockPercent() {
  return benchmark::Counter(static_cast<double>(kFrames) / kRate / 100.0,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SetKey(Keyslide& k, int semitones) {
  tw::keyslide::TPitchShiftParams p = k.State;
  p.Key = 0.5f + static_cast<float>(semitones) / 24.0f;
  k.EntrySetData(&p, sizeof p);
}

// Keyslide on an interleaved stereo pair; semitones 0: its defaults.
void BM_Keyslide(benchmark::State& state, int semitones) {
  Keyslide k;
  SetKey(k, semitones);
  std::vector<float> data = Noise(2 * kFrames, 1);
  const std::vector<float> source = data;
  k.EntryPostWaveData(data.data(), kRate, 2, kFrames);
  gAllocations.store(0);
  gCounting.store(true);
  for (auto _ : state) {
    k.EntryPostWaveData(data.data(), kRate, 2, kFrames);
    benchmark::DoNotOptimize(data.data());
  }
  gCounting.store(false);
  state.counters["core%"] = BlockPercent();
  state.counters["allocations"] = static_cast<double>(gAllocations.load());
}
BENCHMARK_CAPTURE(BM_Keyslide, Defaults, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Keyslide, Plus7, 7)->Unit(benchmark::kMicrosecond);

// Wobbet on a stereo pair at its defaults.
void BM_WobbetDefaults(benchmark::State& state) {
  Wobbet w;
  std::vector<float> left = Noise(kFrames, 2), right = Noise(kFrames, 3);
  float* chans[2] = {left.data(), right.data()};
  w.EntryPostWave(chans, kRate, 2, kFrames);
  gAllocations.store(0);
  gCounting.store(true);
  for (auto _ : state) {
    w.EntryPostWave(chans, kRate, 2, kFrames);
    benchmark::DoNotOptimize(left.data());
  }
  gCounting.store(false);
  state.counters["core%"] = BlockPercent();
  state.counters["allocations"] = static_cast<double>(gAllocations.load());
}
BENCHMARK(BM_WobbetDefaults)->Unit(benchmark::kMicrosecond);

// Both through both entries, the rate changing between 44100 and 48000 every
// 64 blocks, Keyslide at its longest grains: "allocations" must stay 0.
void BM_RateChangesOnTheAudioSide(benchmark::State& state) {
  Keyslide k;
  Wobbet w;
  tw::keyslide::TPitchShiftParams p = k.State;
  p.Key = 1.0f;
  p.Quality = 1.0f;
  k.EntrySetData(&p, sizeof p);
  std::vector<float> data = Noise(2 * kFrames, 4), left = Noise(kFrames, 5), right = Noise(kFrames, 6);
  float* chans[2] = {left.data(), right.data()};
  k.EntryPostWaveData(data.data(), 44100, 2, kFrames);
  w.EntryPostWave(chans, 44100, 2, kFrames);
  gAllocations.store(0);
  gCounting.store(true);
  int block = 0;
  for (auto _ : state) {
    const int rate = (block++ / 64) % 2 == 0 ? 48000 : 44100;
    k.EntryPostWaveData(data.data(), rate, 2, kFrames);
    k.EntryPostWaveData(data.data(), rate, 1, kFrames);
    w.EntryPostWave(chans, rate, 2, kFrames);
    w.EntryPostWaveData(data.data(), rate, 2, kFrames);
    benchmark::DoNotOptimize(data.data());
  }
  gCounting.store(false);
  state.counters["allocations"] = static_cast<double>(gAllocations.load());
}
BENCHMARK(BM_RateChangesOnTheAudioSide)->Unit(benchmark::kMicrosecond);

// ---- sox for reference ----------------------------------------------------------

// Ten seconds of seeded stereo noise in a float WAV file in a folder of its
// own; the folder goes with the object.
struct NoiseFile {
  NoiseFile() {
    char tmpl[] = "/tmp/tonwerk-modulation-bench-XXXXXX";
    const char* made = mkdtemp(tmpl);
    folder = made != nullptr ? made : "";
    path = folder + "/noise.wav";
    const std::vector<float> samples = Noise(static_cast<std::size_t>(2) * kRate * kFileSeconds, 99);
    const uint32_t data = static_cast<uint32_t>(samples.size() * sizeof(float));
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + data);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(3);  // IEEE float
    u16(2);
    u32(kRate);
    u32(kRate * 8);
    u16(8);
    u16(32);
    f.write("data", 4);
    u32(data);
    f.write(reinterpret_cast<const char*>(samples.data()), data);
  }
  ~NoiseFile() {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  // The file's samples, interleaved (after the 44-byte header written above).
  std::vector<float> Read() const {
    std::ifstream f(path, std::ios::binary);
    f.seekg(0, std::ios::end);
    const std::size_t bytes = static_cast<std::size_t>(f.tellg()) - 44;
    std::vector<float> samples(bytes / sizeof(float));
    f.seekg(44);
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

void BM_SoxFile(benchmark::State& state, const char* effect) {
  NoiseFile file;
  const std::string command = "sox -q -V1 '" + file.path + "' -n " + effect;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sox failed");
      break;
    }
  }
  state.counters["core%"] = FilePercent();
}
BENCHMARK_CAPTURE(BM_SoxFile, Pitch700, "pitch 700")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SoxFile, NoEffect, "")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeyslidePlus7File(benchmark::State& state) {
  NoiseFile file;
  Keyslide k;
  SetKey(k, 7);
  std::vector<float> block(2 * kFrames);
  for (auto _ : state) {
    const std::vector<float> samples = file.Read();
    const std::size_t frames = samples.size() / 2;
    for (std::size_t at = 0; at + kFrames <= frames; at += kFrames) {
      std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(2 * at), 2 * kFrames, block.begin());
      k.EntryPostWaveData(block.data(), kRate, 2, kFrames);
    }
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["core%"] = FilePercent();
}
BENCHMARK(BM_KeyslidePlus7File)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
