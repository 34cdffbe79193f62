// The spectrum window: where bands and levels are drawn, its labels, its
// open flag and what it shows while the engine has no analysis to give.

#include "audioedit/mixers/spectrum_window.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/engine/audio_engine.h"
#include "core/settings/app_status.h"
#include "tests/audioedit/mixers/mixer_fixture.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;

// The expected x values fit 64 + 32 * log2(band + 1): band 0 at 64, band 3 at 128, band 15 at 192,
// band 254 close to 320.
TEST(SpectrumGeometry, BandsLieOnALogarithmicAxisAndLevelsOn96Decibels) {
  struct Band {
    int band, x;
  };
  for (const Band& b : {Band{0, 64}, Band{1, 96}, Band{3, 128}, Band{15, 192}, Band{254, 320}}) {
    EXPECT_EQ(SpectrumBandX(b.band), b.x) << b.band;
  }
  struct Level {
    float magnitude;
    int y;
  };
  // Magnitude 1 is at the top; zero, negative and very small magnitudes all sit on the bottom row
  // 128, so no log of zero reaches the drawing.
  for (const Level& l : {Level{1.0f, 0}, Level{1.0f / 181.0f, 64}, Level{1.0f / 32768.0f, 128},
                         Level{1.0f / 65536.0f, 128}, Level{0.0f, 128}, Level{-1.0f, 128}}) {
    EXPECT_EQ(SpectrumLevelY(l.magnitude), l.y) << l.magnitude;
  }
  // The labels are the Nyquist frequency divided by 256, 64, 16, 4 and 1: 44100 / 2 / 256 = 86.1
  // shows as 86, and 48000 gives 93.75, shown as 93.
  EXPECT_EQ(SpectrumFrequencyLabels(44100), (std::array<std::string, 5>{"86", "344", "1.4k", "5.5k", "22k"}));
  EXPECT_EQ(SpectrumFrequencyLabels(48000), (std::array<std::string, 5>{"93", "375", "1.5k", "6.0k", "24k"}));
}

class SpectrumWindow : public test::MixerWorld {
 protected:
  // The engine fills the scratch array and says whether it has an analysis; the flat-peak check
  // below runs only when it does.
  static bool AudioEngineGivesSpectrum() {
    std::array<float, kSpectrumBandCount> values{};
    return LiveAudioEngine().GetSpectrumPeaks(values.data());
  }
  void SetUp() override { StartMixerWorld(0); }
  void TearDown() override {
    if (vcl::TForm* f = harness.windows.Find(WindowKind::AudioSpectrum)) f->Close();
    tk::ProcessEvents();
  }
};

TEST_F(SpectrumWindow, OpensOnceAndWithoutAnalysisKeepsThePeaksOverAFlatLevelLine) {
  auto* win = dynamic_cast<TFo_ASpe*>(harness.main()->OpenWindow(WindowKind::AudioSpectrum));
  ASSERT_NE(win, nullptr);
  tk::ProcessEvents();
  EXPECT_TRUE(AppStatus->SpectrumOpen);
  EXPECT_EQ(win->Caption(), "Audio Spectrum");
  EXPECT_EQ(win->ClientWidth(), 320);
  EXPECT_EQ(win->ClientHeight(), 144);
  // A second open returns the window already shown rather than a new one.
  EXPECT_EQ(harness.main()->OpenWindow(WindowKind::AudioSpectrum), win);

  // The running engine mixes silence: its analysis is flat.
  win->Peaks.fill(0.5f);
  win->Ti_CheckTimer(win->Ti_Check);
  if (AudioEngineGivesSpectrum()) {
    EXPECT_FLOAT_EQ(win->Peaks[15], 0.0f);
  }

  // Peaks from before; with the analysis off nothing new comes.
  LiveAudioEngine().SetSpectrumActive(false);
  win->Peaks.fill(0.0f);
  // Per the geometry above, magnitude 1/181 is drawn at y 64 and band 15 at x 192, which puts the
  // peak line through pixel (192, 64).
  win->Peaks[15] = 1.0f / 181.0f;
  // The levels go to 0 at the tick while the peaks stay, so the drawn peaks outlast the levels.
  win->Levels.fill(0.5f);
  win->Ti_CheckTimer(win->Ti_Check);
  EXPECT_FLOAT_EQ(win->Levels[15], 0.0f);
  EXPECT_FLOAT_EQ(win->Peaks[15], 1.0f / 181.0f);
  vcl::TBitmap* p = win->Picture();
  const vcl::TColor red = p->Canvas()->Pixels(192, 64);
  EXPECT_EQ(red & 0xFFFFFF, vcl::clRed & 0xFFFFFF) << "the peak line through band 15";
  // Colours are compared on their low 24 bits only; (100, 40) is plot background above any level.
  EXPECT_EQ(p->Canvas()->Pixels(100, 40) & 0xFFFFFF, vcl::clNavy & 0xFFFFFF);
  EXPECT_EQ(p->Canvas()->Pixels(10, 40) & 0xFFFFFF, static_cast<vcl::TColor>(vcl::RGB(118, 0, 0)))
      << "the red strip left of the plot";

  // The analysis is turned back on so later tests find the engine as it was.
  LiveAudioEngine().SetSpectrumActive(true);
  win->Close();
  tk::ProcessEvents();
  EXPECT_FALSE(AppStatus->SpectrumOpen);
  EXPECT_EQ(harness.windows.Find(WindowKind::AudioSpectrum), nullptr);
}

}  // namespace
}  // namespace tw
