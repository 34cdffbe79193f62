// The wave editor's preview: a layer of its own built from take files, the
// engine switched to it, and everything the preview changed given back when
// it ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio/regions/audio_regions.h"
#include "core/playback/transport.h"
#include "tests/audio/mix_fakes.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

using test::MixFixture;
using test::TempHome;

// A take header and samples bytes of nothing in particular.
std::string TakeBytes(int32_t rate, int32_t word, size_t samples, int bytesPerSample) {
  std::string b(8 + samples * static_cast<size_t>(bytesPerSample), '\x11');
  for (int i = 0; i < 4; ++i) {
    b[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(rate) >> (8 * i));
    b[static_cast<size_t>(4 + i)] = static_cast<char>(static_cast<uint32_t>(word) >> (8 * i));
  }
  return b;
}

struct WavePreview : ::testing::Test {
  TempHome home;
  MixFixture f;
  AudioProject& p = f.project;
  Transport& tr = f.sequencer.transport;
  std::vector<std::string> files;

  WavePreview() {
    f.engine.ASampleRate.store(48000);
    p.SetAudioFolder(home.Path());
    p.SetATrackSolo(9, true);
    p.InsertAudioEvent(9, 0, 0, 0, 0);
    tr.SetLoopStartIndex(kLoopStartLocator);
    tr.SetLoopEndIndex(kLoopEndLocator);
    for (int i = 0; i < 6; ++i) {
      const std::string name = "mix_" + std::to_string(i) + ".WAF";
      EXPECT_TRUE(test::WriteFile(home.File(name), TakeBytes(44100, 24, 44100 + 4410 * static_cast<size_t>(i), 3)));
      files.push_back(name);
    }
  }
};

TEST_F(WavePreview, SixTakesPlayIn51AtTheirRateWithTheEditorsLoopAndLeavingGivesAllBack) {
  const std::string live = std::to_string(p.Live().Events.Count()) + " " + std::to_string(p.ATrackSoloCount());
  ASSERT_TRUE(p.Regions().EnterWaveEditPreview(files, 6));
  EXPECT_TRUE(p.Regions().InPreview());
  EXPECT_EQ(f.engine.AudioLayer.load(), kPreviewLayer);
  EXPECT_EQ(f.engine.ASampleRate.load(), 44100);
  EXPECT_EQ(p.GetSurroundMode(), 1);
  EXPECT_EQ(tr.GetLoopStartIndex(), kWaveLoopStartLocator);
  EXPECT_EQ(tr.GetLoopEndIndex(), kWaveLoopEndLocator);
  EXPECT_EQ(p.ATrackSoloCount(), 0);
  const AudioLayer& L = p.Layer(kPreviewLayer);
  EXPECT_TRUE(L.BusesExist);
  const int angles[] = {-60, 60, 0, 0, -120, 120};
  for (int i = 0; i < 6; ++i) {
    const TATrackData* rec = L.Track(i);
    ASSERT_NE(rec, nullptr) << i;
    EXPECT_EQ(rec->Pan, i % 2 == 0 ? -256 : 256) << i;
    EXPECT_EQ(rec->Params[kParamAngle], angles[i]) << i;
    EXPECT_EQ(rec->EventCount, 2) << i;
    const TAudioEntry& e = L.Entries.Get(i);
    EXPECT_EQ(e.FileName.Str(), files[static_cast<size_t>(i)]);
    EXPECT_EQ(e.Bits, 24);
    EXPECT_EQ(e.DataBytes, (44100 + 4410 * i) * 3);
  }
  EXPECT_EQ(L.Track(3)->Params[kParamChannelLevel + 2], 192);
  EXPECT_EQ(L.Track(3)->Params[kParamChannelLevel + 3], 0);
  EXPECT_EQ(L.Track(2)->Params[kParamChannelLevel + 3], 192);
  // Each take stops where it ends: (data bytes / 3) samples at 44.1 kHz,
  // 1 s and 0.1 s more for each further take; a 24-bit take previews no
  // longer than it is.
  std::vector<std::vector<int32_t>> events;
  for (int i = 0; i < L.Events.Count(); ++i) {
    const TAEvent& e = *L.Events.GetItem(i);
    events.push_back({e.Track, e.Start, e.Word});
  }
  EXPECT_EQ(events, (std::vector<std::vector<int32_t>>{{0, 0, 0},
                                                       {1, 0, 1},
                                                       {2, 0, 2},
                                                       {3, 0, 3},
                                                       {4, 0, 4},
                                                       {5, 0, 5},
                                                       {0, 10000, kStopMarker},
                                                       {1, 11000, kStopMarker},
                                                       {2, 12000, kStopMarker},
                                                       {3, 13000, kStopMarker},
                                                       {4, 14000, kStopMarker},
                                                       {5, 15000, kStopMarker}}));

  p.Regions().LeaveWaveEditPreview();
  EXPECT_FALSE(p.Regions().InPreview());
  EXPECT_EQ(f.engine.AudioLayer.load(), kLiveLayer);
  EXPECT_EQ(f.engine.ASampleRate.load(), 48000);
  EXPECT_EQ(p.GetSurroundMode(), 0);
  EXPECT_EQ(tr.GetLoopStartIndex(), kLoopStartLocator);
  EXPECT_EQ(tr.GetLoopEndIndex(), kLoopEndLocator);
  EXPECT_EQ(std::to_string(p.Live().Events.Count()) + " " + std::to_string(p.ATrackSoloCount()), live);
  EXPECT_FALSE(p.Layer(kPreviewLayer).Used(0));
  EXPECT_EQ(p.Layer(kPreviewLayer).Events.Count(), 0);
  EXPECT_GE(f.seam.Count("Resume"), 2);
  p.Regions().LeaveWaveEditPreview();  // not in preview: nothing
  EXPECT_EQ(f.engine.ASampleRate.load(), 48000);
}

TEST_F(WavePreview, TheSurroundModeFollowsTheChannelsAndOneTakeStaysCentred) {
  struct Case {
    int channels, mode;
  };
  for (const Case c : {Case{1, 0}, Case{2, 0}, Case{3, 1}, Case{6, 1}, Case{7, 2}, Case{8, 0}}) {
    ASSERT_TRUE(p.Regions().EnterWaveEditPreview({files[0]}, c.channels));
    EXPECT_EQ(p.GetSurroundMode(), c.mode) << c.channels;
    EXPECT_EQ(p.Layer(kPreviewLayer).Track(0)->Params[kParamAngle], 0);
    EXPECT_EQ(p.Layer(kPreviewLayer).Track(0)->Pan, 0);  // one take: the track's default pan stays
    p.Regions().LeaveWaveEditPreview();
    EXPECT_EQ(p.GetSurroundMode(), 0);
  }
}

TEST_F(WavePreview, ATakeThatCannotBeReadChangesNothing) {
  ASSERT_TRUE(test::WriteFile(home.File("short.WAF"), "abc"));
  EXPECT_FALSE(p.Regions().EnterWaveEditPreview({files[0], "short.WAF"}, 2));
  EXPECT_FALSE(p.Regions().EnterWaveEditPreview({"missing.WAF"}, 1));
  EXPECT_FALSE(p.Regions().EnterWaveEditPreview({}, 1));
  EXPECT_EQ(f.engine.AudioLayer.load(), kLiveLayer);
  EXPECT_EQ(tr.GetLoopStartIndex(), kLoopStartLocator);
  EXPECT_TRUE(f.seam.calls.empty() || f.seam.Count("Suspend(true)") == f.seam.Count("Resume"));
}

}  // namespace
}  // namespace tw
