// Plexhost loading and unloading VST libraries, and its state block's header.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/plugins/plexhost_fixture.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::Block;
using test::FakeVst;
using test::VstBlock;
using Strings = std::vector<std::string>;

class PlexhostLoad : public test::PlexhostFixture {};

// The calls every successful open makes, ending with the default rate 44100 and block size 256
// that LastRate and LastBlock report until a block says otherwise.
const Strings kOpenCalls = {"effIdentify",          "effOpen", "effSetSampleRate 44100",
                            "effSetBlockSize 256", "effMainsChanged 1"};

// Takes a by value, so the constant kOpenCalls is never changed by the appending.
Strings Join(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(PlexhostLoad, AnEffectIsOpenedToldEachProgramAndSetToTheBlocksProgram) {
  test::RecordingWindow window;  // outlives the host, which calls it to the end
  TPlexhost host;
  host.SetWindow(&window);
  LoadByBlock(host, "FakeEffect", 1, 2);

  // For each program the host sets it and reads its name, then returns to program 0, then sets the
  // block's program 2.
  EXPECT_EQ(Calls("FakeEffect"),
            Join(Join({"VSTPluginMain"}, kOpenCalls),
                 {"effGetVstVersion 0", "effSetProgram 0", "effGetProgramName Init",
                  "effGetVstVersion 1", "effSetProgram 1", "effGetProgramName Bright",
                  "effGetVstVersion 2", "effSetProgram 2", "effGetProgramName Dark",
                  "effSetProgram 0", "effSetProgram 2"}));
  // The host callback reached the library while it was still making its record.
  EXPECT_EQ(Calls("FakeEffect", true)[1], "host version 2");
  EXPECT_EQ(host.ProgramNames(), (Strings{"Init", "Bright", "Dark"}));
  // Loading counts as a program change; TakeProgramChanged reports it once, and the window hears
  // of the new list once.
  EXPECT_TRUE(host.TakeProgramChanged());
  EXPECT_EQ(window.programLists, 1);
  // The part before the bar is the name's first eight characters in each case here: FakeEffe,
  // FakeSynt, Plexhost.
  EXPECT_STREQ(host.GetPlugName(), "FakeEffe|FakeEffect");
  EXPECT_EQ(host.GetIsSSynth(), 0);
  EXPECT_EQ(host.LastRate(), 44100);
  EXPECT_EQ(host.LastBlock(), 256);

  ForgetCalls();
  // A null block of size 0 unloads: the effect is closed before its library is freed, and the name
  // falls back to Plexhost's own.
  host.SetData(nullptr, 0);
  EXPECT_FALSE(host.Loaded());
  EXPECT_EQ(Calls("FakeEffect"), (Strings{"effClose", "freed"}));
  EXPECT_STREQ(host.GetPlugName(), "Plexhost|Osmerk Plexhost");
}

TEST_F(PlexhostLoad, AnInstrumentWithOnlyTheOldEntryNameLoads) {
  TPlexhost host;
  LoadByBlock(host, "FakeSynth");
  // The program list ends on program 0; the block's program 0 is no program
  // of a VST without programs, so it is not sent.
  EXPECT_EQ(Calls("FakeSynth"), Join(Join({"main"}, kOpenCalls), {"effSetProgram 0"}));
  EXPECT_EQ(host.GetIsSSynth(), 2);
  EXPECT_TRUE(host.ProgramNames().empty());
}

TEST_F(PlexhostLoad, ALibraryThatIsNoEffectIsFreedUnopened) {
  const struct {
    const char* fake;
    Strings calls;
  } cases[] = {
      {"FakeBadMagic", {"VSTPluginMain", "freed"}},  // not an effect record
      {"FakeWide", {"VSTPluginMain", "freed"}},      // 257 outputs
      {"FakeNoEffect", {"VSTPluginMain", "freed"}},  // the entry answers nil
      {"FakeNoEntry", {"freed"}},                    // neither entry name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fake);
    ForgetCalls();
    TPlexhost host;
    // In every case here the library is freed without effOpen, and FakeNoEntry logs only its
    // freeing.
    EXPECT_FALSE(host.LoadPlugin(FakeVst(c.fake)));
    EXPECT_FALSE(host.Loaded());
    EXPECT_EQ(Calls(c.fake), c.calls);
    EXPECT_STREQ(host.GetPlugName(), "Plexhost|Osmerk Plexhost");
    EXPECT_EQ(host.GetIsSSynth(), 0);
    // Name() keeps the requested name, so a later SetData can try the same library again.
    EXPECT_EQ(host.Name(), c.fake) << "the name stays for a later try";

    Block block(2, 64);
    // With nothing loaded PostWave leaves the buffers untouched.
    host.PostWave(block.Channels(), 48000, 2, 64);
    EXPECT_EQ(block.data[1][63], Block::Input(1, 63)) << "the audio passes";
  }
  TPlexhost host;
  // A file that is not a shared library also fails, and Name() is its file name without the .so.
  ASSERT_TRUE(test::WriteFile(home.File("Broken.so"), "not a library"));
  EXPECT_FALSE(host.LoadPlugin(home.File("Broken.so")));
  EXPECT_EQ(host.Name(), "Broken");
}

TEST_F(PlexhostLoad, AVstLoadedInPlaceOfAnotherClosesTheFirst) {
  TPlexhost host;
  LoadByBlock(host, "FakeEffect");
  ForgetCalls();
  LoadByBlock(host, "FakeSynth");
  // The old effect's close is the very first line logged, before anything from FakeSynth.
  EXPECT_EQ(Lines().front(), "FakeEffect effClose");
  EXPECT_EQ(Calls("FakeEffect"), (Strings{"effClose", "freed"}));
  EXPECT_STREQ(host.GetPlugName(), "FakeSynt|FakeSynth");
}

TEST_F(PlexhostLoad, SetDataWithFourBytesOrFewerOnlyUnloads) {
  // Sizes 4, 1, 0 and -1 each unload but copy no byte: the header stays as loaded, with wet 0 and
  // program 1.
  for (int32_t size : {4, 1, 0, -1}) {
    SCOPED_TRACE(size);
    TPlexhost host;
    LoadByBlock(host, "FakeEffect", 0, 1);
    const auto header = host.Header();
    const std::vector<uint8_t> other = VstBlock("FakeSynth");
    host.SetData(other.data(), size);
    EXPECT_FALSE(host.Loaded());
    EXPECT_EQ(host.Header(), header);
  }
}

TEST_F(PlexhostLoad, AShortBlockReplacesOnlyTheBytesItHas) {
  TPlexhost host;
  LoadByBlock(host, "FakeEffect");
  // Six bytes overwrite header bytes 0 to 5: on 0, wet 0, program 5, byte 3 zero, and X and Y over
  // the name's first two characters, so "FakeEffect" reads "XYkeEffect".
  const uint8_t shortBlock[] = {0, 0, 5, 0, 'X', 'Y'};
  host.SetData(shortBlock, sizeof shortBlock);
  EXPECT_FALSE(host.Loaded()) << "no XYkeEffect.so anywhere";
  EXPECT_EQ(host.Name(), "XYkeEffect");
  EXPECT_FALSE(host.GetActivePlug());
  const auto header = host.Header();
  EXPECT_EQ(header[1], 0);
  EXPECT_EQ(header[2], 5);
}

TEST_F(PlexhostLoad, TheBlockOfTheProgramsHostLoadsWithOnAndWet) {
  TPlexhost host;
  std::vector<uint8_t> block = VstBlock("FakeEffect");
  // 300 bytes are accepted; bytes past the 260-byte header do not stop the load.
  block.resize(300, 0x7F);  // parameter words after the header are no concern yet
  SetVstFolder(TW_FAKE_VST_DIR);
  host.SetData(block.data(), static_cast<int32_t>(block.size()));
  ASSERT_TRUE(host.Loaded());
  EXPECT_TRUE(host.GetActivePlug());
  EXPECT_EQ(host.Header()[1], 1);
  EXPECT_EQ(host.GetPlugVersion(), 200);
  EXPECT_EQ(host.GetPlugChanged(), 1);
}

TEST_F(PlexhostLoad, TheProgramFoldersPluginFolderWinsOverTheVstFolder) {
  // Both libraries are called "FakeEffect.so"; the instrument logs as FakeSynth.
  Install("FakeEffect", "plugin/deep/FakeEffect.so");
  const std::string vst = home.File("vst");
  Install("FakeSynth", "vst/FakeEffect.so");
  SetVstFolder(vst);
  TPlexhost host;
  const std::vector<uint8_t> block = VstBlock("FakeEffect");
  host.SetData(block.data(), static_cast<int32_t>(block.size()));
  ASSERT_TRUE(host.Loaded());
  EXPECT_EQ(host.GetIsSSynth(), 0);
  EXPECT_TRUE(Calls("FakeSynth").empty());

  // With the plugin-folder copy removed, the same block loads the VST folder's file, which is the
  // instrument.
  fs::remove(home.File("plugin/deep/FakeEffect.so"));
  host.SetData(block.data(), static_cast<int32_t>(block.size()));
  ASSERT_TRUE(host.Loaded()) << "then the VST folder is searched";
  EXPECT_EQ(host.GetIsSSynth(), 2);
}

TEST_F(PlexhostLoad, ANameWithoutTerminatorIsCutAt255Bytes) {
  TPlexhost host;
  // Every byte after the on flag is 'n', so no terminator exists; the name is taken as 255 bytes
  // and header byte 259 is forced to 0.
  std::vector<uint8_t> block(kPlexHeaderSize, 'n');
  block[0] = 1;
  host.SetData(block.data(), kPlexHeaderSize);
  EXPECT_EQ(host.Name(), std::string(255, 'n'));
  EXPECT_EQ(host.Header()[259], 0);
  EXPECT_FALSE(host.Loaded());
}

TEST_F(PlexhostLoad, ANameThatHoldsAPathLoadsNothing) {
  Install("FakeEffect", "plugin/sub/FakeEffect.so");
  Install("FakeEffect", "plugin/a..b.so");
  SetVstFolder(home.File("plugin/sub"));
  // Each of these names holds a slash, a backslash or "..", and none loads, although a..b.so
  // exists in the plugin folder.
  for (const char* name : {"../sub/FakeEffect", "sub/FakeEffect", "sub\\FakeEffect",
                           "/FakeEffect", "a..b", ".."}) {
    SCOPED_TRACE(name);
    TPlexhost host;
    const std::vector<uint8_t> block = VstBlock(name);
    host.SetData(block.data(), kPlexHeaderSize);
    EXPECT_FALSE(host.Loaded());
    EXPECT_EQ(host.Name(), name) << "the header keeps the block's bytes";
  }
  EXPECT_TRUE(IsBareLibraryName("FakeEffect"));
  // A dot inside a name is allowed; an empty name is not.
  EXPECT_TRUE(IsBareLibraryName("My.Room-vst"));
  EXPECT_FALSE(IsBareLibraryName(""));
}

TEST_F(PlexhostLoad, GetDataGivesNothingWithoutAVstElseTheHeaderInTwoPhases) {
  TPlexhost host;
  void* block = reinterpret_cast<void*>(1);
  int32_t size = 99;
  // With nothing loaded GetData sets the block to null and the size to 0, overwriting the 1 and 99
  // it was given.
  host.GetData(&block, &size);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(size, 0);

  LoadByBlock(host, "FakeEffect", 0, 2);
  block = nullptr;
  size = 0;
  // Called with a null block, GetData only reports the size, 260 bytes, and writes nothing.
  host.GetData(&block, &size);
  EXPECT_EQ(size, kPlexHeaderSize);
  EXPECT_EQ(block, nullptr);

  std::vector<uint8_t> whole(kPlexHeaderSize, 0xEE);
  block = whole.data();
  host.GetData(&block, &size);
  // The header holds on 1 even though the load was asked with wet 0 and program 2.
  EXPECT_EQ(whole, VstBlock("FakeEffect", 1, 0, 2));

  // A smaller buffer is written only as far as its size.
  std::vector<uint8_t> part(kPlexHeaderSize, 0xEE);
  block = part.data();
  size = 8;
  // Given size 8, GetData copies 8 bytes, leaves byte 8 as 0xEE, and still reports the full 260.
  host.GetData(&block, &size);
  EXPECT_EQ(size, kPlexHeaderSize);
  EXPECT_EQ(std::memcmp(part.data(), whole.data(), 8), 0);
  EXPECT_EQ(part[8], 0xEE);

  // What GetData gives, SetData takes back.
  TPlexhost other;
  // A header from GetData alone is enough to load the same VST into another host.
  other.SetData(whole.data(), kPlexHeaderSize);
  EXPECT_TRUE(other.Loaded());
  EXPECT_EQ(other.Header(), host.Header());
}

TEST_F(PlexhostLoad, CaptionNamesTheVstOrPlexhostThenTheHostsText) {
  test::RecordingWindow window;  // outlives the host, which calls it to the end
  TPlexhost host;
  host.SetWindow(&window);
  host.SetText("Track 3-1");
  // The caption is "Plexhost" or the VST's name, two spaces, then the text from SetText.
  EXPECT_EQ(host.Caption(), "Plexhost  Track 3-1");
  LoadByBlock(host, "FakeEffect");
  EXPECT_EQ(host.Caption(), "FakeEffect  Track 3-1");
  // At least once for SetText and once for the load.
  EXPECT_GE(window.captions, 2);
  host.UnloadPlugin();
  EXPECT_EQ(host.Caption(), "Plexhost  Track 3-1");
}

TEST_F(PlexhostLoad, ClearResumesTheVstAndDestroyUnloadsForGood) {
  test::RecordingWindow window;  // outlives the host, which calls it to the end
  TPlexhost host;
  host.SetWindow(&window);
  // With nothing loaded Clear has nothing to tell and must not fail.
  host.Clear();  // nothing loaded: nothing to tell
  LoadByBlock(host, "FakeEffect");
  ForgetCalls();
  host.Clear();
  // Clear turns the effect off and on again, so the VST resets without being reopened.
  EXPECT_EQ(Calls("FakeEffect"), (Strings{"effMainsChanged 0", "effMainsChanged 1"}));

  ForgetCalls();
  host.Destroy();
  // Destroy closes and frees the VST, releases the window once and runs its messages once.
  EXPECT_EQ(Calls("FakeEffect"), (Strings{"effClose", "freed"}));
  EXPECT_EQ(window.releases, 1);
  EXPECT_EQ(window.messageRuns, 1);
  const std::vector<uint8_t> block = VstBlock("FakeEffect");
  host.SetData(block.data(), kPlexHeaderSize);
  EXPECT_FALSE(host.Loaded()) << "nothing loads after Destroy";
  // A second Destroy releases nothing more.
  host.Destroy();
  EXPECT_EQ(window.releases, 1);
}

// --- Finding a library by name ------------------------------------------------------

class PlexhostSearch : public ::testing::Test {
 protected:
  void Touch(const std::string& relative) {
    fs::create_directories(fs::path(home.File(relative)).parent_path());
    ASSERT_TRUE(test::WriteFile(home.File(relative), ""));
  }
  // Returns the found path relative to root, or as given when it is not below root, such as the
  // empty string for no match.
  std::string Found(const std::string& name) {
    const std::string root = home.File("root");
    std::string path = FindPluginDll(name, root);
    return path.rfind(root + "/", 0) == 0 ? path.substr(root.size() + 1) : path;
  }
  test::TempHome home;
};

TEST_F(PlexhostSearch, FilesComeBeforeSubfoldersEachInNameOrder) {
  Touch("root/b/Room.so");
  Touch("root/a/x/Room.so");
  Touch("root/a/Other.so");
  // Only subfolders hold Room, and a sorts before b, so a/x is searched first.
  EXPECT_EQ(Found("Room"), "a/x/Room.so");
  Touch("root/Room.SO");  // the extension in any case; opened by its own name
  EXPECT_EQ(Found("Room"), "Room.SO");
  Touch("root/Room.so");
  // "Room.SO" wins over "Room.so" because 'S' (0x53) sorts before 's' (0x73) in byte order.
  EXPECT_EQ(Found("Room"), "Room.SO") << "\"Room.SO\" sorts first";
  EXPECT_EQ(Found("Other"), "a/Other.so");
  EXPECT_EQ(Found("room"), "") << "the name compares exactly";
  EXPECT_EQ(Found("Roo"), "");
  EXPECT_EQ(Found(""), "");
  EXPECT_EQ(FindPluginDll("Room", home.File("missing")), "");
}

TEST_F(PlexhostSearch, DottedFoldersAreSkippedAndLinksVisitEachFolderOnce) {
  Touch("root/.hidden/Hall.so");
  Touch("root/v1.2/Hall.so");
  Touch("root/Hall.so.d/Hall.so");
  // Folders whose names hold a dot are skipped: .hidden, v1.2 and Hall.so.d.
  EXPECT_EQ(Found("Hall"), "");

  fs::create_directories(home.File("root/a"));
  fs::create_directory_symlink(home.File("root"), home.File("root/a/loop"));
  fs::create_directory_symlink(home.File("root/a"), home.File("root/back"));
  // root/a/loop leads back to root and root/back to root/a; each folder is visited once, so the
  // search ends with no match.
  EXPECT_EQ(Found("Hall"), "") << "the search ends";
  Touch("root/z/Hall.so");
  EXPECT_EQ(Found("Hall"), "z/Hall.so");
  // A linked folder counts as the folder it leads to, found by the link's path.
  Touch("elsewhere/Plate.so");
  fs::create_directory_symlink(home.File("elsewhere"), home.File("root/link"));
  // The match is reported under root/link, not under elsewhere.
  EXPECT_EQ(Found("Plate"), "link/Plate.so");
}

}  // namespace
}  // namespace tw
