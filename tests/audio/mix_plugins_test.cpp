// Effect slots against the real plug-in host and a real test plug-in.

#include <gtest/gtest.h>

#include <filesystem>

#include "audio/audio_project.h"
#include "tests/audio/plugin_host_fixture.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

class MixPlugins : public test::PluginHostFixture {
 protected:
  EngineShared engine;
  AudioProject project{engine, nullptr, &host};
};

TEST_F(MixPlugins, ASlotRunsItsOwnInstanceUntilNoLayerRefersToIt) {
  ASSERT_TRUE(host.AddPluginEntry(Built("Gain"), "TstGain|Test Gain", 0));
  TEffectSlot s;
  s.On = 1;
  s.EffectType = EFX_PLUGIN;
  s.Plug.Name = "Test Gain";
  project.SetATrackEffect(2, 0, s);
  TEffectSlot got;
  ASSERT_TRUE(project.GetATrackEffect(2, 0, got));
  ASSERT_EQ(got.Plug.Loaded, 1);
  EXPECT_EQ(got.Plug.Name.Str(), "TstGain|Test Gain");
  const std::string copy = got.Plug.LoadedPath.Str();
  EXPECT_TRUE(fs::exists(copy));

  project.SaveAudioUndo(kAUndoDeleteTracks);
  project.SetATrackEffect(2, 0, TEffectSlot{});
  project.CheckPlugIn(false, false);
  EXPECT_EQ(host.PluginCopyCount(), 1) << "an undo step still holds the slot";

  project.ClearAudioUndo();
  project.CheckPlugIn(false, false);
  EXPECT_EQ(host.PluginCopyCount(), 0);
  EXPECT_FALSE(fs::exists(copy)) << "its private copy is deleted";
  EXPECT_EQ(Calls(), "Gain Destroy Track 3-1\n") << "named by the slot setter, ended once";
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace tw
