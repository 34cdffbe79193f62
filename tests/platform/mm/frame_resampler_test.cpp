// The frame resampler: a tone converted between the rates a project and a
// device run at keeps its pitch and its level, both ways, and equal rates
// pass the frames through two frames late.

#include "platform/mm/frame_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tw {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Result of Measure: the peak and the frequency of the signal it is given.
struct Tone {
  double peak = 0.0;       // largest |sample| after the first frames
  double frequency = 0.0;  // from the rising zero crossings
};

// Skips the first 64 samples before taking the peak and the crossings. n rising crossings span n-1
// periods over last-first samples: 440 Hz at 48000 gives about 439 periods over 47891 samples, so
// 439*48000/47891 ≈ 440.0.
Tone Measure(const std::vector<float>& x, double rate) {
  Tone t;
  const size_t skip = 64;
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = skip; i < x.size(); ++i) {
    t.peak = std::max(t.peak, static_cast<double>(std::fabs(x[i])));
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  // With fewer than two crossings no period can be measured, and the frequency stays 0.
  if (crossings > 1) t.frequency = (crossings - 1) * rate / static_cast<double>(last - first);
  return t;
}

TEST(FrameResampler, ATonePulledOrPushedAcrossRatesKeepsItsPitchAndLevel) {
  struct Case {
    double from, to;
    bool pull;
  };
  for (const Case& c : {Case{44100, 48000, true}, Case{48000, 44100, true}, Case{48000, 44100, false},
                        Case{44100, 48000, false}, Case{22050, 48000, true}, Case{96000, 44100, false}}) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + (c.pull ? " pulled" : " pushed"));
    FrameResampler r;
    r.Reset(2, c.from, c.to);
    const int inFrames = static_cast<int>(c.from);  // one second
    std::vector<float> in(2 * static_cast<size_t>(inFrames));
    for (int i = 0; i < inFrames; ++i) {
      in[2 * i] = static_cast<float>(0.5 * std::sin(2 * kPi * 440.0 * i / c.from));
      // The right channel is the negated left, so any mixing of the two channels breaks the exact
      // match checked at the end.
      in[2 * i + 1] = -in[2 * i];
    }
    std::vector<float> left, right;
    if (c.pull) {
      int used = 0;
      // Past the end it writes nothing but still counts, so the loop below ends once every input
      // frame has been asked for.
      auto next = [&](float* f) {
        if (used < inFrames) {
          f[0] = in[2 * used];
          f[1] = in[2 * used + 1];
        }
        ++used;
      };
      while (used < inFrames) {
        float out[2];
        r.Pull(out, next);
        left.push_back(out[0]);
        right.push_back(out[1]);
      }
    } else {
      for (int i = 0; i < inFrames; ++i) {
        r.Push(&in[2 * i], [&](const float* f) {
          left.push_back(f[0]);
          right.push_back(f[1]);
        });
      }
    }
    EXPECT_NEAR(static_cast<double>(left.size()), c.to, 3.0) << "one second at the output's rate";
    const Tone l = Measure(left, c.to);
    EXPECT_NEAR(l.frequency, 440.0, 0.5);
    // A peak of 0.5 is 0 dB; 0.05 dB is about 0.58 % in amplitude.
    EXPECT_NEAR(20 * std::log10(l.peak / 0.5), 0.0, 0.05) << "the level within 0.05 dB";
    for (size_t i = 0; i < left.size(); ++i) ASSERT_FLOAT_EQ(right[i], -left[i]) << "the channels stay apart";
  }
}

// Ten frames in give ten out; the two leading zeros are the delay, so out[i] is the input pushed
// at step i-1, the value i-1.
TEST(FrameResampler, EqualRatesPassTheFramesThroughTwoFramesLate) {
  FrameResampler r;
  r.Reset(1, 48000, 48000);
  std::vector<float> out;
  for (int i = 1; i <= 10; ++i) {
    const float v = static_cast<float>(i);
    r.Push(&v, [&](const float* f) { out.push_back(f[0]); });
  }
  ASSERT_EQ(out.size(), 10u);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.0f);
  for (size_t i = 2; i < out.size(); ++i) EXPECT_EQ(out[i], static_cast<float>(i - 1));
}

}  // namespace
}  // namespace tw
