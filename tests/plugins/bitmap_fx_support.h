#pragma once
// Helpers of the tests of the bitmap-faced effects (Levelward, Triclamp,
// Echoloom, Crestgrit): seeded signals, bit-for-bit comparison, the numpy
// models beside the tests, a module started in-process with its window, the
// case of an editor test, and
// the comparison of a window's grab with a PNG in tests/data/bitmap_fx/
// outside the places that hold text.
//
// TW_WRITE_WIDGET_PNGS=1 makes MatchesGrab write the picture anew first.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/shell/plug_shell.h"
#include "tests/support/temp_home.h"

namespace tw::test::bfx {

inline std::vector<float> Noise(size_t n, uint32_t seed, float amplitude = 1.0f) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(-amplitude, amplitude);
  std::vector<float> v(n);
  for (float& x : v) x = d(gen);
  return v;
}

// A sine of the given level (dB in the program's scale: 2^(dB/6)).
inline std::vector<float> Sine(size_t n, double hz, double db, double rate = 48000.0) {
  std::vector<float> v(n);
  const double a = std::exp2(db / 6.0);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>(a * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
  return v;
}

inline bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

inline bool AllFinite(const std::vector<float>& v) {
  for (float x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

// Runs a numpy model kept beside the tests and returns what it prints.
inline std::string RunModel(const std::string& script, const std::string& args) {
  const std::string command = "/usr/bin/python3 '" + DataDir() + "../plugins/" + script + "' " + args;
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

// Whitespace-separated numbers of a model's output.
inline std::vector<double> Numbers(const std::string& text) {
  std::vector<double> v;
  const char* p = text.c_str();
  char* end = nullptr;
  for (;;) {
    const double x = std::strtod(p, &end);
    if (end == p) break;
    v.push_back(x);
    p = end;
  }
  return v;
}

// Writes floats to a file as little-endian 32-bit samples.
inline bool WriteFloats(const std::string& path, const std::vector<float>& v) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(v.data(), sizeof(float), v.size(), f) == v.size();
  return std::fclose(f) == 0 && ok;
}

// A library's module started in-process, as loading the library starts it,
// with its window hidden: its own SetData and GetData reach it through these
// two functions (for the preset Library).
template <class M>
class InProcess {
 public:
  InProcess() {
    vcl::testkit::EnsureApplication();
    live_ = &module;
    module.StartUp(&SetData, &GetData);
  }
  ~InProcess() {
    module.EntryDestroy();
    vcl::testkit::ProcessEvents();
    live_ = nullptr;
  }
  InProcess(const InProcess&) = delete;
  InProcess& operator=(const InProcess&) = delete;

  M module;

 private:
  static void TW_STDCALL SetData(void* block, int32_t size) { live_->EntrySetData(block, size); }
  static void TW_STDCALL GetData(void** block, int32_t* size) { live_->EntryGetData(block, size); }
  static inline M* live_ = nullptr;
};

// The case of an editor test: a private home and settings, the library's
// module M started in-process, its window W, its block, and a click.
template <class M, class W>
class EditorCase : public ::testing::Test {
 protected:
  EditorCase() : config(home) {}
  // The slot's first call as a stopped slot makes it: one silent frame at
  // 48000 Hz on two channels, which makes the window; its paint timer is
  // stopped, since the tests paint themselves.
  void PrimeSilentFrame() {
    float silence[2] = {0.0f, 0.0f};
    live.module.EntryPostWaveData(silence, 48000, 2, 1);
    window().Ti_Paint->SetEnabled(false);
  }
  W& window() { return *static_cast<W*>(live.module.Editor()); }
  auto& params() { return live.module.State; }
  void Show() {
    live.module.EntryShow();
    vcl::testkit::ProcessEvents();
  }
  void Press(int x, int y) {
    vcl::testkit::MouseDown(&window(), x, y);
    vcl::testkit::MouseUp(&window(), x, y);
  }

  TempHome home;
  TempConfig config;
  InProcess<M> live;
};

// The picture matches tests/data/bitmap_fx/<file> outside the text areas.
inline ::testing::AssertionResult MatchesGrab(const vcl::TBitmap& shown, const std::string& file,
                                              const std::vector<vcl::TRect>& text) {
  const std::string folder = DataDir() + "bitmap_fx";
  const std::string path = folder + "/" + file;
  if (std::getenv("TW_WRITE_WIDGET_PNGS")) {
    std::filesystem::create_directories(folder);
    if (!shown.SaveToFile(path)) return ::testing::AssertionFailure() << "cannot write " << path;
    std::printf("wrote %s\n", path.c_str());
  }
  vcl::TBitmap want;
  if (!want.LoadFromFile(path)) {
    return ::testing::AssertionFailure() << path << " is missing; TW_WRITE_WIDGET_PNGS=1 writes it";
  }
  if (want.Width() != shown.Width() || want.Height() != shown.Height()) {
    return ::testing::AssertionFailure() << path << " is " << want.Width() << " x " << want.Height() << ", shown "
                                         << shown.Width() << " x " << shown.Height();
  }
  int differences = 0;
  std::string first;
  for (int y = 0; y < want.Height(); ++y) {
    for (int x = 0; x < want.Width(); ++x) {
      // Colour only: the window's grab is opaque whatever the bitmap's alpha.
      if (((want.ScanLine(y)[x] ^ shown.ScanLine(y)[x]) & 0x00FFFFFFu) == 0) continue;
      bool inText = false;
      for (const vcl::TRect& r : text) inText = inText || r.Contains(x, y);
      if (inText) continue;
      if (differences++ < 5) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "\n  at %d,%d: %08X, picture %08X", x, y, shown.ScanLine(y)[x],
                      want.ScanLine(y)[x]);
        first += buf;
      }
    }
  }
  if (differences == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences << " pixels differ from " << file << first;
}

}  // namespace tw::test::bfx
