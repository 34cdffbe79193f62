// Plexhost in the mix pass: VST libraries in the VST folder (the fakes of
// tests/plugins/fakevst) scanned by the program's host, put into insert
// slots through private copies of Plexhost.tfx and rendered offline. The
// fake effect writes half its input to each output; the fake instrument
// writes 0.25 while a note is held.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/plugin_scan.h"
#include "audio/regions/audio_regions.h"
#include "tests/plugins/engine_slot_fixture.h"
#include "tests/plugins/plexhost_fixture.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

class PlexhostMixPass : public EngineSlotTest {
 protected:
  void SetUp() override {
    fs::copy_file(BinDir() + "Plexhost.tfx", home.File("Plexhost.tfx"));
    const std::string vst = home.File("vst/");
    fs::create_directories(vst);
    for (const char* fake : {"FakeEffect", "FakeSynth"}) fs::copy_file(FakeVst(fake), vst + fake + ".so");
    ASSERT_TRUE(WriteFile(home.File("tonwerk.ini"), "[Tonwerk]\r\nVSTFolder=" + vst + "\r\n"));
    ScanPlugins(host, vst);
    ASSERT_EQ(host.PluginCount(), 2);
  }
  // The fake's calls in the log, without its name.
  std::vector<std::string> Calls(const std::string& fake) const {
    std::vector<std::string> calls;
    std::string all = ReadFile(home.File("calls.txt"));
    for (size_t at = 0, end; at < all.size(); at = end + 1) {
      end = all.find('\n', at);
      if (end == std::string::npos) end = all.size();
      const std::string line = all.substr(at, end - at);
      if (line.rfind(fake + " ", 0) == 0) calls.push_back(line.substr(fake.size() + 1));
    }
    return calls;
  }
};

TEST_F(PlexhostMixPass, AVstEffectHalvesEachChannelOfAStereoTrack) {
  const std::vector<int16_t> left = NoiseBurst(20000, 20000, 31);
  const std::vector<int16_t> right = NoiseBurst(20000, 20000, 32, 3000);
  const int l = AddTake("L.WAF", left);
  const int r = AddTake("R.WAF", right);
  project.PlaceAudioRegion(0, 0, 0, l, 4000);  // 19200 samples
  project.PlaceAudioRegion(1, 0, 0, r, 4000);
  project.SetATrackLinked(1, true);
  project.SetATrackPan(0, -256, 0);
  project.SetATrackPan(1, 256, 0);
  project.SetATrackEffect(0, 0, PluginSlot("FakeEffect"));
  TEffectSlot slot;
  ASSERT_TRUE(project.GetATrackEffect(0, 0, slot));
  ASSERT_EQ(slot.Plug.Loaded, 1);
  EXPECT_EQ(slot.Plug.IsVST, 1);
  project.Regions().SortAudioEvents(kLiveLayer);
  PlayOffline();
  for (int p = 0; p < 2; ++p) {
    PassOnMixThread();
    for (int i = 0; i < kFrames; ++i) {
      const size_t n = static_cast<size_t>(p * kFrames + i);
      ASSERT_EQ(OutSample(0, i, 0), Quantize24(0.5f * TakeFloat(left[n]))) << n;
      ASSERT_EQ(OutSample(0, i, 1), Quantize24(0.5f * TakeFloat(right[n]))) << n;
    }
  }
  const std::vector<std::string> calls = Calls("FakeEffect");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "processReplacing 8192 rate 48000 block 8192 idle 0 fpu ok");
}

// The instrument on a stereo pair, played by a music track: 0.25 from the
// note's first sample to its note-off (0.1 ms before its end), else silence.
TEST_F(PlexhostMixPass, AVstInstrumentSoundsWhileItsNoteIsHeld) {
  project.SetATrackEffect(0, 0, PluginSlot("FakeSynth"));  // makes track 1, linked
  ASSERT_TRUE(project.IsATrackLinked(1));
  project.SetATrackPan(0, -256, 0);
  project.SetATrackPan(1, 256, 0);
  SynthTrack(3, 0);
  Note(3, 960, 60, 100, 480);  // 0.5 s in for 0.25 s: samples 24000..35994
  PlayOffline();
  for (int p = 0; p < 6; ++p) {
    PassOnMixThread();
    for (int i = 0; i < kFrames; ++i) {
      const int n = p * kFrames + i;
      const int32_t want = n >= 24000 && n < 35995 ? Quantize24(0.25f) : 0;
      ASSERT_EQ(OutSample(0, i, 0), want) << n;
      ASSERT_EQ(OutSample(0, i, 1), want) << n;
    }
  }
}

}  // namespace
}  // namespace tw::test
