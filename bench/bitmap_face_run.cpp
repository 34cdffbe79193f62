// Levelward as a whole process, to be timed against sox the way sox runs:
//   bench_bitmap_face_run levelward|none IN.f32 OUT.f32
// reads interleaved stereo 32-bit floats at 48 kHz, runs the module (all
// stages, as bench_bitmap_face_plugins sets it) through its audio entry in
// 256-frame blocks, and writes the result; "none" reads and writes only.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bitmap_face_cases.h"
#include "platform/vcl/testkit/testkit.h"
#include "plugins/effects/Levelward/module/levelward_module.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s levelward|none IN.f32 OUT.f32\n", argv[0]);
    return 2;
  }
  const std::string effect = argv[1];
  if (effect != "levelward" && effect != "none") {
    std::fprintf(stderr, "unknown effect %s\n", argv[1]);
    return 2;
  }
  std::vector<float> data;
  if (FILE* f = std::fopen(argv[2], "rb")) {
    float piece[4096];
    size_t got = 0;
    while ((got = std::fread(piece, sizeof(float), 4096, f)) > 0) data.insert(data.end(), piece, piece + got);
    std::fclose(f);
  } else {
    std::perror(argv[2]);
    return 1;
  }
  constexpr int kRate = 48000, kChannels = 2, kBlock = 256;
  const int frames = static_cast<int>(data.size() / kChannels);
  tw::vcl::testkit::EnsureApplication();
  tw::levelward::TLevelwardModule module;
  module.StartUp(nullptr, nullptr);
  // Both runs set the module up alike (the meters shown, as in the
  // in-process case); only "levelward" runs the minute through it.
  tw::levelward::TDynamicsParams p = tw::bench::LevelwardAllStages();
  module.EntrySetData(&p, sizeof p);
  module.EntryShow();
  if (effect == "levelward") {
    for (int at = 0; at < frames; at += kBlock) {
      const int n = frames - at < kBlock ? frames - at : kBlock;
      module.EntryPostWaveData(data.data() + static_cast<size_t>(at) * kChannels, kRate, kChannels, n);
    }
  }
  module.EntryDestroy();
  FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr || std::fwrite(data.data(), sizeof(float), data.size(), out) != data.size() ||
      std::fclose(out) != 0) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
