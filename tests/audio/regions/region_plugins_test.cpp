// Pasted tracks with plug-in slots, against the real plug-in host and the
// test Gain library: every pasted slot runs an instance of its own, made from
// a private copy and given the copied instance's state.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "audio/audio_project.h"
#include "audio/regions/audio_regions.h"
#include "tests/audio/plugin_host_fixture.h"

namespace tw {
namespace {

// The Gain test library's state block.
struct PastedGainState {
  float gain;
  int32_t tag;
  uint8_t power;
  uint8_t reserved[3];
};

class RegionPlugins : public test::PluginHostFixture {
 protected:
  EngineShared engine;
  AudioProject project{engine, nullptr, &host};

  void SetUp() override {
    PluginHostFixture::SetUp();
    ASSERT_TRUE(host.AddPluginEntry(Built("Gain"), "TstGain|Test Gain", 0));
    TEffectSlot s;
    s.On = 1;
    s.EffectType = EFX_PLUGIN;
    s.Plug.Name = "Test Gain";
    project.SetATrackEffect(0, 0, s);
    project.InsertAudioEvent(0, 0, 0, 0, 0);
    project.InsertAudioEvent(0, 10000, 0, 0, kStopMarker);
    project.Regions().SortAudioEvents(kLiveLayer);
    SetGain(Plug(0), 0.25f, 7);
  }
  void TearDown() override {
    for (int l = 0; l < kAudioLayerCount; ++l) project.FreeAudioLayer(l);
    project.ClearAudioUndo();
    project.CheckPlugIn(false, false);
    EXPECT_EQ(host.PluginCopyCount(), 0);
    PluginHostFixture::TearDown();
  }
  const TPlugRec& Plug(int t) { return project.Live().Track(t)->Slots[0].Plug; }
  static void SetGain(const TPlugRec& rec, float gain, int32_t tag) {
    PastedGainState b{gain, tag, 1, {}};
    ASSERT_TRUE(SetPluginData(rec, &b, sizeof b));
  }
  static PastedGainState GainOf(const TPlugRec& rec) {
    std::vector<uint8_t> block;
    PastedGainState b{};
    EXPECT_TRUE(GetPluginData(rec, block));
    EXPECT_EQ(block.size(), sizeof b);
    if (block.size() == sizeof b) std::memcpy(&b, block.data(), sizeof b);
    return b;
  }
  void Select(int t) {
    for (int k = 0; k < kAudioTrackCount; ++k) project.SetATrackSelected(k, k == t);
  }
};

TEST_F(RegionPlugins, ATrackPastedIntoAnEmptyPlaceGetsItsOwnInstanceWithTheSameState) {
  Select(0);
  project.Regions().CopyAudioTracks();
  Select(5);
  project.Regions().PasteAudioTracks();
  ASSERT_TRUE(project.ATrackExists(5));
  const TPlugRec& pasted = Plug(5);
  ASSERT_EQ(pasted.Loaded, 1);
  EXPECT_NE(pasted.LoadedPath, Plug(0).LoadedPath);
  EXPECT_TRUE(std::filesystem::exists(pasted.LoadedPath.Str()));
  EXPECT_EQ(pasted.Name.Str(), "TstGain|Test Gain");
  EXPECT_EQ(GainOf(pasted).gain, 0.25f);
  EXPECT_EQ(GainOf(pasted).tag, 7);
  // Two instances: a change of one leaves the other.
  SetGain(Plug(0), 0.5f, 8);
  EXPECT_EQ(GainOf(pasted).gain, 0.25f);
  EXPECT_EQ(GainOf(Plug(0)).gain, 0.5f);
  EXPECT_EQ(host.PluginCopyCount(), 2);
  for (int l = 0; l < kAudioLayerCount; ++l) project.FreeAudioLayer(l);
  project.ClearAudioUndo();
  project.CheckPlugIn(false, false);
  // The new instance was named after its place.
  EXPECT_NE(Calls().find("Gain Destroy Track 6-1"), std::string::npos) << Calls();
}

TEST_F(RegionPlugins, ARangePastedOntoANewTrackAndATrackPastedOverAnotherGetInstancesOfTheirOwn) {
  Select(0);
  project.SetAudioSelection(0, 5000);
  project.Regions().CopyAudioRange();
  Select(3);
  project.SetAudioSelection(20000, 20000);
  project.Regions().PasteAudioRange();
  ASSERT_TRUE(project.ATrackExists(3));
  EXPECT_EQ(Plug(3).Loaded, 1);
  EXPECT_EQ(GainOf(Plug(3)).gain, 0.25f);

  // The same clipboard again onto track 3: a third instance, not a shared one.
  Select(0);
  project.Regions().CopyAudioTracks();
  Select(3);
  project.Regions().PasteAudioTracks();
  EXPECT_EQ(Plug(3).Loaded, 1);
  EXPECT_NE(Plug(3).LoadedPath, Plug(0).LoadedPath);
  SetGain(Plug(3), 0.125f, 1);
  EXPECT_EQ(GainOf(Plug(0)).gain, 0.25f);
  project.AudioUndoRedo(false);  // the track as the range paste made it
  EXPECT_EQ(GainOf(Plug(3)).gain, 0.25f);
}

}  // namespace
}  // namespace tw
