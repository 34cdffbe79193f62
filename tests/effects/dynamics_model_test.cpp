// The dynamics family's insertion types against their numpy model
// (dynamics_model.py, run with Debian's python3 and numpy): the same samples
// for seeded signals at several rates and settings, among them the averaging
// expander with a peak length of 1 and a hard knee, a peak detector followed
// by the velocity.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/effects/dynamics_test_support.h"
#include "tests/support/build_paths.h"

namespace tw::dyntest {
namespace {

// A folder of the test's own, removed with the object.
class DynModelFolder {
 public:
  DynModelFolder() {
    char pattern[] = "/tmp/tonwerk-dynamics-XXXXXX";
    if (const char* made = mkdtemp(pattern)) path_ = made;
  }
  ~DynModelFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  DynModelFolder(const DynModelFolder&) = delete;
  DynModelFolder& operator=(const DynModelFolder&) = delete;
  std::string File(const char* name) const { return path_ + "/" + name; }
  bool Ready() const { return !path_.empty(); }

 private:
  std::string path_;
};

struct DynModelCase {
  int32_t code, rate;
  std::vector<int32_t> params;
};

// The model's outputs for x through every case, from one start of the
// interpreter, or an empty list (and a failure) when it did not run.
std::vector<std::vector<float>> DynModel(const DynModelFolder& dir, const std::vector<DynModelCase>& cases,
                                         const std::vector<float>& x) {
  {
    std::ofstream in(dir.File("in.f32"), std::ios::binary);
    in.write(reinterpret_cast<const char*>(x.data()), static_cast<std::streamsize>(x.size() * sizeof(float)));
    std::ofstream runs(dir.File("runs.txt"));
    for (size_t i = 0; i < cases.size(); ++i) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(cases[i].code));
      runs << hex << " " << cases[i].rate << " " << dir.File("in.f32") << " "
           << dir.File(("out" + std::to_string(i) + ".f32").c_str());
      for (int32_t p : cases[i].params) runs << " " << p;
      runs << "\n";
    }
  }
  const std::string command = "/usr/bin/python3 '" + test::SourceDir() + "tests/effects/dynamics_model.py' --runs '" +
                              dir.File("runs.txt") + "'";
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run the model";
    return {};
  }
  std::string said;
  char line[512];
  while (fgets(line, sizeof line, pipe) != nullptr) said += line;
  if (pclose(pipe) != 0 || said != "ok\n") {
    ADD_FAILURE() << "the model failed: " << said;
    return {};
  }
  std::vector<std::vector<float>> ys;
  for (size_t i = 0; i < cases.size(); ++i) {
    std::ifstream out(dir.File(("out" + std::to_string(i) + ".f32").c_str()), std::ios::binary);
    std::vector<float> y(x.size());
    out.read(reinterpret_cast<char*>(y.data()), static_cast<std::streamsize>(y.size() * sizeof(float)));
    if (!out) y.clear();
    ys.push_back(std::move(y));
  }
  return ys;
}

TEST(DynamicsModel, InsertionTypesGiveTheModelsSamples) {
  DynModelFolder dir;
  ASSERT_TRUE(dir.Ready());
  const std::vector<DynModelCase> cases = {
      {0x0100, 48000, {-600, 10, 30}},
      {0x0100, 44100, {-150, 0, 2}},
      {0x0180, 48000, {-200, 32, 10, 200, 0}},
      {0x0180, 96000, {-100, 128, 0, 3, -40}},
      {0x0300, 48000, {-60, 32, 10, 200, 0}},
      {0x0300, 44100, {-240, 127, 1, 1, 60}},
      {0x01A0, 48000, {-120, 64, 1, 100, 2, 1, 0}},  // peak length 1, hard: the peak detector and the velocity
      {0x01A0, 44100, {-200, 32, 1, 100, 10, 200, 0}},
      {0x0320, 48000, {-60, 32, 1, 100, 50, 200, 0}},
      {0x0320, 32000, {-300, 200, 256, 0, 3, 5, 30}},
      {0x0200, 48000, {-60, 10, 200}},
      {0x0200, 192000, {-20, 0, 0}},
      {0x0280, 48000, {30, 0, 5, 10}},
      {0x0280, 44100, {120, -30, 1, 100}},
      {0x0280, 96000, {180, 0, 100, 1}},
      {0x0340, 48000, {-10, 50, 10, 50, 20}},
      {0x0340, 44100, {-200, -150, 0, 3, 0}},
      {0x0380, 48000, {-180, 64, 10, 200, 977}},
      {0x0380, 44100, {-300, 128, 0, 5, 100}},
      {0x0410, 48000, {-15, 50}},
      {0x0410, 44100, {80, 3}},
      {0x0600, 48000, {90, 10, -60, 32, 10}},
      {0x0600, 44100, {50, 0, -60, -127, 0}},  // overflows and recovers
      {0x0600, 48000, {150, -20, -200, 100, -60}},
      {0x0C00, 44100, {500, 80, 0}},
      {0x0C00, 48000, {37, 100, 271}},
  };
  std::vector<float> x = Program(6000, 100, 1.0f);
  std::vector<float> loud = Square(3000, 1.0f, 40);
  x.insert(x.end(), loud.begin(), loud.end());
  const std::vector<std::vector<float>> wants = DynModel(dir, cases, x);
  ASSERT_EQ(wants.size(), cases.size());
  for (size_t k = 0; k < cases.size(); ++k) {
    const DynModelCase& c = cases[k];
    EffectSetting s = Setting(c.code, {});
    for (size_t i = 0; i < c.params.size(); ++i) s.Params[i] = c.params[i];
    SCOPED_TRACE(std::to_string(c.code) + " at " + std::to_string(c.rate) + " P0 " + std::to_string(c.params[0]));
    const std::vector<float>& want = wants[k];
    ASSERT_EQ(want.size(), x.size());
    const std::vector<float> got = RunIE(s, x, c.rate, 0);
    int differ = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      // The power curve may round its last bit apart from numpy's.
      const float slack = c.code == 0x0410 ? 2e-7f * std::fabs(want[i]) : 0.0f;
      if (!(std::fabs(got[i] - want[i]) <= slack) && differ++ < 3)
        ADD_FAILURE() << "at " << i << ": " << got[i] << " vs the model's " << want[i];
    }
    EXPECT_EQ(differ, 0);
  }
}

}  // namespace
}  // namespace tw::dyntest
