// Reading and writing 10-minute WAV files (44.1 kHz) of noise in blocks of
// 8192 frames, beside libsndfile doing the same with the same files: a
// stereo 24-bit file (159 MB) and an 8-channel float file (847 MB), made by
// make_wav_fixture.py beside this file (seed 20).
//
// Both sides run in this process, pinned to the same CPUs, side by side for
// several rounds; the medians (peer_runs.h). A side reads the whole file:
// - as stored: TFlexFileBuf::Read into channel blocks of the file's format,
//   against sf_read_raw into one interleaved block;
// - to float: TFlexFileBuf with AutoConvertFormat 33, against sf_readf_float;
// - write: TFlexFileBuf::Write of a block of the file's format, against
//   sf_write_raw of the same block interleaved; the file is removed after.
// The page faults of one whole read or write are counted (getrusage).
// Everything is made in a temporary folder removed at the end.

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/samplefiles/flex_file_buf.h"
#include "bench/peer_runs.h"

namespace {

constexpr int kRate = 44100;
constexpr int64_t kFrames = int64_t{kRate} * 600;
constexpr int kBlock = tw::TFlexFileBuf::kTransferFrames;

struct Fixture {
  const char* name;
  int channels;
  const char* format;  // of the script
  int32_t code;        // our sample-format code
  int sndfileFormat;
};

const Fixture kFixtures[] = {
    {"stereo24", 2, "pcm24", tw::kSampleFormat24, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
    {"float8", 8, "float32", tw::kSampleFormatFloat, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
};

const tw::bench::ScratchFolder& Scratch() {
  static const tw::bench::ScratchFolder folder;
  return folder;
}

const std::string& FixturePath(const Fixture& f) {
  static std::string paths[std::size(kFixtures)];
  std::string& path = paths[&f - kFixtures];
  if (path.empty()) {
    path = Scratch().Path() + f.name + ".wav";
    if (!tw::bench::RunProcess({"/usr/bin/python3", TW_BENCH_SOURCE_DIR "/make_wav_fixture.py", path, "--channels",
                                std::to_string(f.channels), "--format", f.format, "--seed", "20"})
             .ok) {
      std::abort();
    }
  }
  return path;
}

double Ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// ---- our side

bool ReadOurs(const Fixture& f, int32_t convert, double& ms, long& faults) {
  const long before = tw::bench::OwnPageFaults();
  const auto start = std::chrono::steady_clock::now();
  tw::TFlexFileBuf b;
  b.AutoConvertFormat = convert;
  if (b.Open(tw::TFlexFileBuf::kReadSide, {FixturePath(f)}, 0, 0, 0, 0)) return false;
  int64_t total = 0;
  while (const int32_t n = b.Read(kBlock)) total += n;
  b.Close(tw::TFlexFileBuf::kReadSide);
  ms = Ms(start);
  faults = tw::bench::OwnPageFaults() - before;
  benchmark::DoNotOptimize(b.Channel(0));
  return total == kFrames;
}

// A block of the fixture's first frames, as our buffer holds it.
void FirstBlock(const Fixture& f, tw::TFlexBuf& block) {
  tw::TFlexFileBuf b;
  b.Open(tw::TFlexFileBuf::kReadSide, {FixturePath(f)}, 0, 0, 0, 0);
  b.Read(kBlock);
  block.Assign(b);
}

bool WriteOurs(const Fixture& f, double& ms, long& faults) {
  static tw::TFlexFileBuf b;
  if (b.Frames() != kBlock || b.Format() != f.code || b.Channels() != f.channels) FirstBlock(f, b);
  const std::string path = Scratch().Path() + "written_tonwerk.wav";
  const long before = tw::bench::OwnPageFaults();
  const auto start = std::chrono::steady_clock::now();
  if (b.Open(tw::TFlexFileBuf::kWriteSide, {path}, kRate, f.code, 1, f.channels)) return false;
  int64_t total = 0;
  while (total < kFrames) total += b.Write(0, static_cast<int32_t>(std::min<int64_t>(kBlock, kFrames - total)));
  const bool closed = b.Close(tw::TFlexFileBuf::kWriteSide);
  ms = Ms(start);
  faults = tw::bench::OwnPageFaults() - before;
  unlink(path.c_str());
  return closed && total == kFrames;
}

// ---- libsndfile's side

bool ReadSndfile(const Fixture& f, bool asFloat, double& ms, long& faults) {
  const long before = tw::bench::OwnPageFaults();
  const auto start = std::chrono::steady_clock::now();
  SF_INFO info{};
  SNDFILE* sf = sf_open(FixturePath(f).c_str(), SFM_READ, &info);
  if (sf == nullptr) return false;
  const size_t frameBytes = static_cast<size_t>(f.channels) * (f.code == tw::kSampleFormat24 ? 3 : 4);
  std::vector<float> floats(asFloat ? static_cast<size_t>(kBlock) * f.channels : 0);
  std::vector<char> raw(asFloat ? 0 : kBlock * frameBytes);
  int64_t total = 0;
  for (;;) {
    const sf_count_t n = asFloat ? sf_readf_float(sf, floats.data(), kBlock)
                                 : sf_read_raw(sf, raw.data(), static_cast<sf_count_t>(raw.size())) /
                                       static_cast<sf_count_t>(frameBytes);
    if (n <= 0) break;
    total += n;
  }
  sf_close(sf);
  ms = Ms(start);
  faults = tw::bench::OwnPageFaults() - before;
  benchmark::DoNotOptimize(asFloat ? static_cast<void*>(floats.data()) : raw.data());
  return total == kFrames;
}

bool WriteSndfile(const Fixture& f, double& ms, long& faults) {
  static std::vector<char> block;
  static const Fixture* blockOf = nullptr;
  const size_t frameBytes = static_cast<size_t>(f.channels) * (f.code == tw::kSampleFormat24 ? 3 : 4);
  if (blockOf != &f) {
    block.assign(kBlock * frameBytes, 0);
    SF_INFO in{};
    SNDFILE* sf = sf_open(FixturePath(f).c_str(), SFM_READ, &in);
    sf_read_raw(sf, block.data(), static_cast<sf_count_t>(block.size()));
    sf_close(sf);
    blockOf = &f;
  }
  const std::string path = Scratch().Path() + "written_libsndfile.wav";
  const long before = tw::bench::OwnPageFaults();
  const auto start = std::chrono::steady_clock::now();
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = f.channels;
  info.format = f.sndfileFormat;
  SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
  if (sf == nullptr) return false;
  int64_t total = 0;
  while (total < kFrames) {
    const int64_t n = std::min<int64_t>(kBlock, kFrames - total);
    total += sf_write_raw(sf, block.data(), static_cast<sf_count_t>(n * frameBytes)) /
             static_cast<sf_count_t>(frameBytes);
  }
  sf_close(sf);
  ms = Ms(start);
  faults = tw::bench::OwnPageFaults() - before;
  unlink(path.c_str());
  return total == kFrames;
}

// range(0): fixture; range(1): 0 read as stored, 1 read to float, 2 write.
void BM_WavVsLibsndfile(benchmark::State& state) {
  const Fixture& f = kFixtures[state.range(0)];
  const int64_t mode = state.range(1);
  FixturePath(f);
  std::vector<tw::bench::Side> sides;
  if (mode == 2) {
    sides = {{"tonwerk", [&f](double& ms, long& faults) { return WriteOurs(f, ms, faults); }},
             {"libsndfile", [&f](double& ms, long& faults) { return WriteSndfile(f, ms, faults); }}};
  } else {
    const bool asFloat = mode == 1;
    sides = {{"tonwerk",
              [&f, asFloat](double& ms, long& faults) {
                return ReadOurs(f, asFloat ? tw::kSampleFormatFloat : 0, ms, faults);
              }},
             {"libsndfile", [&f, asFloat](double& ms, long& faults) { return ReadSndfile(f, asFloat, ms, faults); }}};
  }
  tw::bench::SideBySide(state, sides, tw::bench::Rounds(7),
                        std::string(f.name) + (mode == 0 ? " read as stored" : mode == 1 ? " read to float" : " write"));
}
BENCHMARK(BM_WavVsLibsndfile)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"file", "mode"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
