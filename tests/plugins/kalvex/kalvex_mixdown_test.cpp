// Kalvex through the offline mix-down: a music track plays the built library
// in the slot of a stereo audio track, the mix-down records master 0's pair
// and the takes are exported as one stereo WAV file, read back with
// libsndfile: the notes sound, in tune, where they play, and the file holds
// exact zeros before, between and after them.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/regions/wav_import_export.h"
#include "tests/plugins/engine_slot_fixture.h"
#include "tests/plugins/sox_filter_peer.h"
#include "tests/plugins/synth_signal.h"

namespace tw::test {
namespace {

using KalvexMixdown = EngineSlotTest;

TEST_F(KalvexMixdown, TheMixdownFileSoundsWhereTheNotesPlayAndIsSilentElsewhere) {
  RegisterBuilt("plugin/Kalvex.tfx", "Kalvex|Kalvex", 2);
  project.SetATrackEffect(0, 0, PluginSlot("Kalvex"));  // makes track 1, linked
  ASSERT_TRUE(project.IsATrackLinked(1));
  project.SetATrackPan(0, -256, 0);
  project.SetATrackPan(1, 256, 0);
  SynthTrack(3, 0);
  Note(3, 960, 69, 100, 480);   // 0.5 s .. 0.75 s
  Note(3, 2880, 57, 100, 480);  // 1.5 s .. 1.75 s
  for (int side = 0; side < 2; ++side) {
    project.CreateATrack(2 + side);
    project.SetATrackInput(2 + side, 80 + side);  // master 0's pair
    project.SetATrackRecArm(2 + side, true);
  }
  engine.SetAudioPunchOutPos(4800);  // 2.5 s
  engine.SetAudioFormat(MakeWaveFormat(kRate, 24));
  engine.APlayInitialize();
  ASSERT_TRUE(engine.RunOfflineMixdown({}, 0));
  const int n = project.GetAudioEntryCount();
  ASSERT_EQ(n, 2);
  const std::vector<std::string> takes = {home.File(project.GetAudioEntry(0).FileName.Str()),
                                          home.File(project.GetAudioEntry(1).FileName.Str())};
  const std::string file = home.File("mixdown.wav");
  ASSERT_EQ(ExportWaveFiles(project, file, takes, -1, 0, 2), -1);

  const std::vector<float> both = ReadFloatWav(file);
  std::vector<float> left, right;
  for (size_t i = 0; i + 1 < both.size(); i += 2) {
    left.push_back(both[i]);
    right.push_back(both[i + 1]);
  }
  ASSERT_GE(left.size(), static_cast<size_t>(kRate * 2.4));
  auto span = [&](const std::vector<float>& x, double from, double to) {
    return std::vector<float>(x.begin() + static_cast<long>(from * kRate), x.begin() + static_cast<long>(to * kRate));
  };
  struct Stretch {
    double from, to;
    double note;  // 0: silence
  };
  const Stretch stretches[] = {{0.0, 0.49, 0}, {0.55, 0.74, 69}, {1.0, 1.49, 0}, {1.55, 1.74, 57}, {2.0, 2.4, 0}};
  for (const Stretch& s : stretches) {
    SCOPED_TRACE(testing::Message() << s.from << " s .. " << s.to << " s");
    for (const std::vector<float>* channel : {&left, &right}) {
      const std::vector<float> x = span(*channel, s.from, s.to);
      if (s.note == 0) {
        for (float v : x) ASSERT_EQ(v, 0.0f);
        continue;
      }
      EXPECT_GT(Peak(x), 0.005f);
      const double want = 440.0 * std::exp2((s.note - 69) / 12.0);
      EXPECT_LT(std::abs(1200.0 * std::log2(Frequency(x, kRate) / want)), 1.0);
    }
  }
}

}  // namespace
}  // namespace tw::test
