// The stereo reverbs' late decay against their Rev.Time: the impulse response
// (no filters, no damping, no early reflections, wet only) is integrated
// backwards by reverb_decay_ref.py (numpy), which fits the late part of the
// energy decay curve.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/plugins/reverb_test_support.h"
#include "tests/support/temp_home.h"

namespace tw::reverb {
namespace {

// Runs the reference script through a shell, passing the file, the rate and the dB window as
// arguments, and parses the first line it prints as seconds. The result is NaN when the pipe can't
// be opened or the script prints nothing.
double MeasuredDecay(const std::string& file, int rate, double upperDb, double lowerDb) {
  const std::string command = "/usr/bin/python3 '" + tw::test::DataDir() + "../plugins/reverb_decay_ref.py' '" +
                              file + "' " + std::to_string(rate) + " " + std::to_string(upperDb) + " " +
                              std::to_string(lowerDb);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return NAN;
  char line[128] = {};
  const bool got = fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  return got ? std::atof(line) : NAN;
}

TEST(ReverbDecay, LateDecayFollowsTheReverbTime) {
  tw::test::TempHome home;
  struct Case {
    TReverbKind kind;
    float revTime;
    double tolerance;
  };
  const Case cases[] = {
      {TReverbKind::Amberhall, 0.05f, 0.15}, {TReverbKind::Amberhall, 0.2f, 0.15},
      {TReverbKind::Amberhall, 0.4f, 0.15},  {TReverbKind::Ambermote, 0.05f, 0.25},
      {TReverbKind::Ambermote, 0.2f, 0.25},  {TReverbKind::Ambermote, 0.4f, 0.25},
  };
  const int rate = 48000;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ReverbName(c.kind)) + " Rev.Time " + std::to_string(c.revTime));
    TReverbParams p = DefaultReverbParams(c.kind);
    // HPF 0 and LPF 1 are the settings that switch both filters off.
    p.HPF = 0.0f;
    p.LPF = 1.0f;
    p.HiRatio = 1.0f;
    p.ERLevel = 0.0f;
    p.DryWet = 1.0f;
    p.RevTime = c.revTime;
    auto dsp = test::MakeReverb(c.kind);
    ASSERT_TRUE(dsp->Recalculate(p, rate));
    // Rev.Time 0.2 gives T = 2.06 s, so the buffer of 1.5·T holds 148320 frames at 48 kHz.
    const double T = 9.8 * c.revTime + 0.1;
    const int frames = static_cast<int>(1.5 * T * rate);
    std::vector<float> left(static_cast<size_t>(frames), 0.0f), right = left;
    left[0] = right[0] = 1.0f;
    float* chans[2] = {left.data(), right.data()};
    dsp->Process(chans, 2, frames);

    const std::string file = home.File("ir.f32");
    // Only the left channel is written, as raw native-endian floats.
    std::string bytes(reinterpret_cast<const char*>(left.data()), left.size() * sizeof(float));
    ASSERT_TRUE(tw::test::WriteFile(file, bytes));
    // The fit uses the stretch of the curve between −25 and −50 dB.
    const double measured = MeasuredDecay(file, rate, -25.0, -50.0);
    ASSERT_TRUE(std::isfinite(measured)) << "python3 reverb_decay_ref.py";
    // The tolerance is relative: 15% of T for Amberhall and 25% for Ambermote.
    EXPECT_NEAR(measured, T, c.tolerance * T) << "measured " << measured << " s";
  }
}

}  // namespace
}  // namespace tw::reverb
