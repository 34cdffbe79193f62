// Reading and writing a 10-minute stereo 24-bit WAV (44.1 kHz, about 159 MB)
// in blocks of 8192 frames, beside libsndfile doing the same with the same
// file. The file is made in a temporary folder when the program starts.
// Items per second are frames per second.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/samplefiles/flex_file_buf.h"

namespace {

constexpr int kRate = 44100;
constexpr int64_t kFrames = int64_t{kRate} * 600;
constexpr int kBlock = tw::TFlexFileBuf::kTransferFrames;

struct Scratch {
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tw-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) folder = pattern + "/";
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::string folder;
};

const std::string& Folder() {
  static Scratch scratch;
  return scratch.folder;
}

// One block of 24-bit stereo samples in the buffer's layout, and the same
// block interleaved as libsndfile takes it.
void FillBlock(tw::TFlexBuf& b, std::vector<int>& interleaved) {
  b.Allocate(nullptr, 2, kBlock, tw::kSampleFormat24);
  interleaved.resize(static_cast<size_t>(kBlock) * 2);
  for (int i = 0; i < kBlock; ++i) {
    for (int c = 0; c < 2; ++c) {
      const int32_t v = static_cast<int32_t>(std::sin(i * 0.001 * (c + 1)) * 8000000.0) * 256;
      uint8_t* p = b.Channel(c) + i * 3;
      p[0] = static_cast<uint8_t>(v >> 8);
      p[1] = static_cast<uint8_t>(v >> 16);
      p[2] = static_cast<uint8_t>(v >> 24);
      interleaved[static_cast<size_t>(i) * 2 + c] = v;
    }
  }
}

void WriteOurs(const std::string& path) {
  tw::TFlexFileBuf b;
  std::vector<int> unused;
  FillBlock(b, unused);
  b.Open(tw::TFlexFileBuf::kWriteSide, {path}, kRate, tw::kSampleFormat24, 1, 2);
  for (int64_t done = 0; done < kFrames; done += kBlock) {
    b.Write(0, static_cast<int32_t>(std::min<int64_t>(kBlock, kFrames - done)));
  }
  b.Close(tw::TFlexFileBuf::kWriteSide);
}

void WriteLibsndfile(const std::string& path) {
  tw::TFlexBuf unused;
  std::vector<int> block;
  FillBlock(unused, block);
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
  for (int64_t done = 0; done < kFrames; done += kBlock) {
    sf_writef_int(sf, block.data(), std::min<int64_t>(kBlock, kFrames - done));
  }
  sf_close(sf);
}

const std::string& TestFile() {
  static const std::string path = [] {
    std::string p = Folder() + "ten_minutes.wav";
    WriteOurs(p);
    return p;
  }();
  return path;
}

void Report(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.SetBytesProcessed(state.iterations() * kFrames * 6);
}

void BM_WriteTonwerk(benchmark::State& state) {
  for (auto _ : state) WriteOurs(Folder() + "out_tonwerk.wav");
  Report(state);
}

void BM_WriteLibsndfile(benchmark::State& state) {
  for (auto _ : state) WriteLibsndfile(Folder() + "out_libsndfile.wav");
  Report(state);
}

// Read into the buffer as it is stored (24-bit, one block per channel), or
// converted to float as the audio windows and effects use it.
void BM_ReadTonwerk(benchmark::State& state) {
  const std::string& path = TestFile();
  for (auto _ : state) {
    tw::TFlexFileBuf b;
    b.AutoConvertFormat = static_cast<int32_t>(state.range(0));
    b.Open(tw::TFlexFileBuf::kReadSide, {path}, 0, 0, 0, 0);
    int64_t total = 0;
    while (const int32_t n = b.Read(kBlock)) total += n;
    if (total != kFrames) state.SkipWithError("short read");
  }
  Report(state);
}

void BM_ReadLibsndfile(benchmark::State& state) {
  const std::string& path = TestFile();
  const bool asFloat = state.range(0) == tw::kSampleFormatFloat;
  std::vector<int> ints(static_cast<size_t>(kBlock) * 2);
  std::vector<float> floats(static_cast<size_t>(kBlock) * 2);
  for (auto _ : state) {
    SF_INFO info{};
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    int64_t total = 0;
    for (;;) {
      const sf_count_t n = asFloat ? sf_readf_float(sf, floats.data(), kBlock) : sf_readf_int(sf, ints.data(), kBlock);
      if (n <= 0) break;
      total += n;
    }
    sf_close(sf);
    if (total != kFrames) state.SkipWithError("short read");
  }
  Report(state);
}

BENCHMARK(BM_WriteTonwerk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteLibsndfile)->Unit(benchmark::kMillisecond)->Iterations(3);
// 0: the file's own format; 33: converted to float.
BENCHMARK(BM_ReadTonwerk)->Arg(0)->Arg(33)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadLibsndfile)->Arg(0)->Arg(33)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
