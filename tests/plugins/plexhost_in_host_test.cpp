// Plexhost.tfx as the program's plug-in host uses it: a VST library in the
// VST folder is examined by the probe, registered, put into an insert slot
// through a private copy of Plexhost, and run.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_project.h"
#include "audio/plugin_host.h"
#include "audio/plugin_scan.h"
#include "tests/plugins/plexhost_fixture.h"
#include "tests/support/patient_plugin_host.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::Block;

class PlexhostInHost : public test::PlexhostFixture {
 protected:
  // The host's shell records the reports.
  struct RecordingShell : SequencerShell {
    explicit RecordingShell(PlexhostInHost& f) : fixture(f) {}
    void ReportPluginFailure(const std::string& path, const std::string& reason) override {
      fixture.reports.emplace_back(path, reason);
    }
    PlexhostInHost& fixture;
  };

  void SetUp() override {
    PlexhostFixture::SetUp();
    host.SetShell(&shell);
    fs::copy_file(test::BinDir() + "Plexhost.tfx", home.File("Plexhost.tfx"));
  }

  RecordingShell shell{*this};
  test::PatientPluginHost host;
  EngineShared engine;
  AudioProject project{engine, nullptr, &host};
  std::vector<std::pair<std::string, std::string>> reports;
};

TEST_F(PlexhostInHost, AVstInTheVstFolderIsScannedPutIntoAnInsertSlotAndRun) {
  const std::string vst = home.File("vst/");
  Install("FakeEffect", "vst/FakeEffect.so");
  Install("FakeSynth", "vst/keys/FakeSynth.so");
  Install("FakeBadMagic", "vst/FakeBadMagic.so");  // Plexhost refuses it
  SetVstFolder(vst);

  ScanPlugins(host, vst);
  ASSERT_EQ(host.PluginCount(), 2);
  EXPECT_EQ(host.GetPluginPath(0), vst + "keys/FakeSynth.so");
  EXPECT_EQ(host.GetPluginLongName(0), "FakeSynth");
  EXPECT_EQ(host.PluginIsSynth(0), 2);
  EXPECT_EQ(host.GetPluginPath(1), vst + "FakeEffect.so");
  EXPECT_EQ(host.GetPluginLongName(1), "FakeEffect");
  EXPECT_EQ(host.PluginIsSynth(1), 0);

  TEffectSlot slot;
  slot.On = 1;
  slot.EffectType = EFX_PLUGIN;
  slot.Plug.Name = "FakeEffect";
  project.SetATrackEffect(2, 0, slot);
  TEffectSlot got;
  ASSERT_TRUE(project.GetATrackEffect(2, 0, got));
  ASSERT_EQ(got.Plug.Loaded, 1);
  EXPECT_EQ(got.Plug.IsVST, 1);
  EXPECT_EQ(got.Plug.LibraryPath.Str(), home.File("Plexhost.tfx"));
  EXPECT_EQ(got.Plug.Name.Str(), "FakeEffe|FakeEffect");
  std::vector<uint8_t> header;
  ASSERT_TRUE(GetPluginData(got.Plug, header));
  EXPECT_EQ(header, test::VstBlock("FakeEffect"));

  // What the effect slot engine will do with every block of the track.
  ForgetCalls();
  Block block(2, 256);
  got.Plug.PostWave(block.Channels(), 48000, 2, 256);
  EXPECT_FLOAT_EQ(block.data[1][100], 0.5f * Block::Input(1, 100));
  EXPECT_EQ(Calls("FakeEffect").back(),
            "processReplacing 256 rate 48000 block 256 idle 0 fpu ok");

  ForgetCalls();
  project.SetATrackEffect(2, 0, TEffectSlot{});
  project.CheckPlugIn(false, false);
  EXPECT_EQ(host.PluginCopyCount(), 0);
  EXPECT_EQ(Calls("FakeEffect"), (std::vector<std::string>{"effClose", "freed"}));
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace tw
