/*
 * Tests how ScanPlugins turns the program's plugin folder and a VST folder into registered
 * entries, and how DeleteStalePluginCopies and the probe's answer format behave. Each case runs on
 * the fixture's fresh program folder, with the recording shell collecting the failure reports and
 * the start-up hints that the assertions read back. A scan or RegisterPlugin examines each library
 * through a separate probe program, so these tests also cover a probe that hangs, is missing or
 * has no display. A registration ends up in the host's index-ordered table, which the tests read
 * through PluginCount and the per-index getters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/plugin_host.h"
#include "audio/plugin_scan.h"
#include "tests/audio/plugin_host_fixture.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::PluginHostFixture;

using PluginScanTest = PluginHostFixture;

// Collects the registered paths in index order, so one comparison checks both which libraries were
// kept and their order.
std::vector<std::string> RegisteredPaths(const PluginHost& host) {
  std::vector<std::string> paths;
  for (int i = 0; i < host.PluginCount(); ++i) paths.push_back(host.GetPluginPath(i));
  return paths;
}

// The expected order lists each folder's subfolders before its own files, in name order whatever
// the case of the extension; the VST folder is scanned after the plugin folder, with its .tfx file
// ahead of its .so files.
TEST_F(PluginScanTest, ScanRegistersInFolderOrderAndLeavesOutWhatFails) {
  Install("Plexhost", "Plexhost.tfx");  // the VST host in the program folder
  std::string p = home.File("plugin/");
  Install("Gain", "plugin/b/deep/Deep.tfx");
  Install("Blob", "plugin/b/Blob.tfx");
  Install("Synth", "plugin/a/Synth.TFX");
  Install("Gain", "plugin/Zed.tfx");
  Install("Blob", "plugin/Alpha.Tfx");
  Install("Plexhost", "plugin/Plexhost.tfx");  // never offered itself
  Install("Crash", "plugin/Crash.tfx");
  Install("Incomplete", "plugin/Incomplete.tfx");
  Install("Throw", "plugin/Throw.tfx");
  Install("Gain", "plugin/NotVst.so");  // ".so" counts in the VST folder only
  ASSERT_TRUE(test::WriteFile(p + "readme.txt", "not a plug-in"));
  std::string v = home.File("vst/");
  fs::create_directories(v);
  ASSERT_TRUE(test::WriteFile(v + "Room.so", "a VST library"));
  ASSERT_TRUE(test::WriteFile(v + "Hall.SO", "a VST library"));
  Install("Gain", "vst/Native.tfx");

  // The second argument is the VST folder; the plugin folder comes from the program folder.
  ScanPlugins(host, home.File("vst"));

  EXPECT_EQ(RegisteredPaths(host), (std::vector<std::string>{
                                       p + "a/Synth.TFX", p + "b/deep/Deep.tfx",
                                       p + "b/Blob.tfx", p + "Alpha.Tfx", p + "Zed.tfx",
                                       v + "Native.tfx", v + "Hall.SO", v + "Room.so"}));
  std::vector<std::string> longNames;
  for (int i = 0; i < host.PluginCount(); ++i) longNames.push_back(host.GetPluginLongName(i));
  // A VST entry's long name is its file name without the extension ("Hall.SO" gives "Hall"), while
  // native libraries supply their own.
  EXPECT_EQ(longNames, (std::vector<std::string>{"Test Synth", "Test Gain", "Test Blob",
                                                 "Test Blob", "Test Gain", "Test Gain", "Hall",
                                                 "Room"}));
  // Index 0 is Synth.TFX (value 2) and index 1 is Deep.tfx, a gain effect (0).
  EXPECT_EQ(host.PluginIsSynth(0), 2);
  EXPECT_EQ(host.PluginIsSynth(1), 0);

  // Only the three libraries that fail while being examined are reported; the program-folder VST
  // host, readme.txt and NotVst.so are left out without a report.
  EXPECT_TRUE(Reported(p + "Crash.tfx", "crashed"));
  EXPECT_TRUE(Reported(p + "Incomplete.tfx", "\"SetText\""));
  EXPECT_TRUE(Reported(p + "Throw.tfx", "no name today"));
  EXPECT_EQ(reports.size(), 3u);
  // The start-up hint named every file in turn.
  EXPECT_EQ(scanned, (std::vector<std::string>{"Synth.TFX", "Deep.tfx", "Blob.tfx", "Alpha.Tfx",
                                               "Crash.tfx", "Incomplete.tfx", "Plexhost.tfx",
                                               "Throw.tfx", "Zed.tfx", "Native.tfx", "Hall.SO",
                                               "Room.so"}));
  // Nothing was copied: a scan only looks.
  EXPECT_FALSE(fs::exists(home.File("plugtemp")));
  EXPECT_EQ(host.PluginCopyCount(), 0);
}

// A library opens its (hidden) editor window while it loads. The probe runs
// the window layer offscreen, so a display that cannot be reached does not
// matter, and nothing is written outside the probe's own process.
TEST_F(PluginScanTest, LibrariesThatOpenAWindowAtLoadAreRegistered) {
  std::string nullEffect = Install("Null", "plugin/Effects/Null.tfx");
  std::string gain = Install("Gain", "plugin/Gain.tfx");
  // Both variables are saved first and restored after the scan, so the fake display does not leak
  // into later tests.
  const char* display = std::getenv("DISPLAY");
  const std::string oldDisplay = display != nullptr ? display : "";
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string oldPlatform = platform != nullptr ? platform : "";
  setenv("DISPLAY", ":97", 1);  // no such display
  unsetenv("QT_QPA_PLATFORM");
  ScanPlugins(host, "");
  if (display != nullptr) {
    setenv("DISPLAY", oldDisplay.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
  // QT_QPA_PLATFORM was unset for the scan, so an originally unset value needs no restoring.
  if (platform != nullptr) setenv("QT_QPA_PLATFORM", oldPlatform.c_str(), 1);
  // Effects/Null.tfx comes first because a subfolder is scanned before the folder's own files.
  EXPECT_EQ(RegisteredPaths(host), (std::vector<std::string>{nullEffect, gain}));
  EXPECT_EQ(host.GetPluginLongName(0), "Null Effect");
  EXPECT_TRUE(reports.empty());
}

TEST_F(PluginScanTest, RegisteringTheVstHostChangesNothing) {
  std::string plexhost = Install("Plexhost", "plugin/Plexhost.tfx");
  std::string longName = "as before";
  // Refusing the VST host leaves longName as it was and reports nothing, unlike the full-table
  // refusal, which clears it.
  EXPECT_FALSE(host.RegisterPlugin(plexhost, longName));
  EXPECT_EQ(longName, "as before");
  EXPECT_EQ(host.PluginCount(), 0);
  EXPECT_TRUE(reports.empty());

  std::string gain = Install("Gain", "plugin/Gain.tfx");
  EXPECT_TRUE(host.RegisterPlugin(gain, longName));
  EXPECT_EQ(longName, "Test Gain");
}

TEST_F(PluginScanTest, ALibraryThatHangsIsGivenUpAtTheBound) {
  std::string hang = Install("Hang", "plugin/Hang.tfx");
  // The bound is in milliseconds and appears in the report text.
  host.SetProbeTimeoutMs(200);
  ScanPlugins(host, "");
  EXPECT_EQ(host.PluginCount(), 0);
  EXPECT_TRUE(Reported(hang, "did not answer within 200 ms"));
}

TEST_F(PluginScanTest, AMissingProbeProgramIsReported) {
  std::string gain = Install("Gain", "plugin/Gain.tfx");
  // Pointing the host at a file that does not exist makes starting the probe fail before any
  // library is examined.
  host.SetProbeProgram(home.File("no-such-probe"));
  std::string longName;
  EXPECT_FALSE(host.RegisterPlugin(gain, longName));
  EXPECT_TRUE(Reported(gain, "cannot be started"));
}

TEST_F(PluginScanTest, FolderLinksThatLoopAreScannedOnce) {
  std::string gain = Install("Gain", "plugin/sub/Gain.tfx");
  // The link points back at plugin/, so following it would revisit the same tree without end; Gain
  // must appear once.
  fs::create_directory_symlink(home.File("plugin"), home.File("plugin/sub/loop"));
  ScanPlugins(host, "");
  EXPECT_EQ(RegisteredPaths(host), std::vector<std::string>{gain});
}

TEST_F(PluginScanTest, StaleCopiesAreDeletedAtStart) {
  // A folder that does not exist counts as zero deletions rather than an error.
  EXPECT_EQ(DeleteStalePluginCopies(), 0);  // no folder yet
  std::string t = home.File("plugtemp/");
  fs::create_directories(t + "sub");
  for (const char* name : {"plug0.dll", "plug17.dll", "OTHER.DLL", "keep.txt", "sub/plug1.dll"}) {
    ASSERT_TRUE(test::WriteFile(t + name, "x"));
  }
  // The three plug*.dll-style names count, including OTHER.DLL in upper case; keep.txt stays, and
  // subfolders are not searched.
  EXPECT_EQ(DeleteStalePluginCopies(), 3);
  EXPECT_FALSE(fs::exists(t + "plug0.dll"));
  EXPECT_FALSE(fs::exists(t + "plug17.dll"));
  EXPECT_FALSE(fs::exists(t + "OTHER.DLL"));
  EXPECT_TRUE(fs::exists(t + "keep.txt"));
  EXPECT_TRUE(fs::exists(t + "sub/plug1.dll"));  // subfolders are not searched
}

TEST(PluginProbeAnswer, RoundTripsAndRefusesDamage) {
  PluginProbeResult ok;
  ok.ok = true;
  // The explicit length 12 keeps the embedded NUL byte and the character after it, along with '|',
  // a newline and a high byte.
  ok.name = std::string("Odd|Name\n\xff\0x", 12);
  ok.isSSynth = 2;
  PluginProbeResult back = DecodeProbeAnswer(EncodeProbeAnswer(ok));
  EXPECT_TRUE(back.ok);
  EXPECT_EQ(back.name, ok.name);
  EXPECT_EQ(back.isSSynth, 2);

  PluginProbeResult fail;
  fail.reason = "lacks\nSetText";
  back = DecodeProbeAnswer(EncodeProbeAnswer(fail));
  EXPECT_FALSE(back.ok);
  // A newline in a failure reason comes back as a space.
  EXPECT_EQ(back.reason, "lacks SetText");
  // A failure the library gave no words for still tells why.
  fail.reason.clear();
  back = DecodeProbeAnswer(EncodeProbeAnswer(fail));
  EXPECT_FALSE(back.ok);
  EXPECT_EQ(back.reason, "the examination gave no reason");

  // Each string is a damaged answer: no newline, a non-number, an empty field, a number too large,
  // or an unknown keyword; every one must decode as a failure that carries a reason.
  for (const char* damaged : {"", "ok 2 41", "ok 2 4\n", "ok x 41\n", "ok 2 4G\n", "ok  41\n",
                              "ok 99999999999 41\n", "hello\n"}) {
    EXPECT_FALSE(DecodeProbeAnswer(damaged).ok) << damaged;
    EXPECT_FALSE(DecodeProbeAnswer(damaged).reason.empty()) << damaged;
  }
}

}  // namespace
}  // namespace tw
