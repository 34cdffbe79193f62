// Kalvex's module in-process: the program files behind Save and Load, the
// Library's hold on the Mix Mode, the Clear button.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "plugins/common/synthground/relaxed.h"
#include "tests/plugins/kalvex/kalvex_module_fixture.h"

namespace tw::layer {
namespace {

using test::KalvexModuleTest;
using test::Msg;
using test::Peak;

std::vector<uint8_t> BytesOf(const TLayerSynthPatch& p) {
  std::vector<uint8_t> b(kLayerPatchSize);
  WriteLayerPatch(p, b.data());
  return b;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using KalvexModule = KalvexModuleTest;

TEST_F(KalvexModule, SavedProgramIsTheBlock) {
  Block(Silence());
  Live().Layers[1].Osc2.Wave = 51;
  Live().Effect2.Tail[100] = 9;
  const std::string path = home.File("bright.kalvex");
  ASSERT_TRUE(synth.SaveProgramFile(path));
  EXPECT_EQ(FileBytes(path), BytesOf(Live()));
  // A save that cannot be written says so and leaves the file there alone.
  EXPECT_FALSE(synth.SaveProgramFile(home.File("no folder/bright.kalvex")));
  Live().Layers[1].Osc2.Wave = 0;
  ASSERT_TRUE(synth.SaveProgramFile(path));
  EXPECT_EQ(FileBytes(path)[4 + 292 + 46 + 1], 0);
}

// Loading reads over the block: a 100-byte file changes the first 100 bytes
// only; a missing file nothing. The voices go on; the file's Mix Mode is taken.
TEST_F(KalvexModule, LoadReadsOverTheBlock) {
  Block(Silence());
  synth.EntryPostMIDIMessage(Msg(0x90, 60, 100));
  const std::vector<uint8_t> before = BytesOf(Live());
  std::vector<uint8_t> head(before.begin(), before.begin() + 100);
  head[0] = 0;
  head[10] = 3;
  head[50] = 120;
  head[70] = 200;  // held to 128 by the check
  const std::string path = home.File("short.kalvex");
  WriteFile(path, head);
  ASSERT_TRUE(synth.LoadProgramFile(path));
  const std::vector<uint8_t> after = BytesOf(Live());
  EXPECT_EQ(after[0], 1);  // recalculated with a rate
  EXPECT_EQ(after[10], 3);
  EXPECT_EQ(after[50], 120);
  EXPECT_EQ(after[70], 128);
  EXPECT_TRUE(std::equal(after.begin() + 100, after.end(), before.begin() + 100));
  EXPECT_EQ(synth.Engine().VoiceCount(), 1);
  EXPECT_GT(Peak(Block(Silence())[0]), 0.0f);

  EXPECT_FALSE(synth.LoadProgramFile(home.File("missing.kalvex")));
  EXPECT_EQ(BytesOf(Live()), after);
  // A folder opens but cannot be read: a failure, and nothing changes.
  std::filesystem::create_directories(home.File("folder.kalvex"));
  EXPECT_FALSE(synth.LoadProgramFile(home.File("folder.kalvex")));
  EXPECT_EQ(BytesOf(Live()), after);

  std::vector<uint8_t> whole = after;
  whole[2528] = 4;  // 5.1
  WriteFile(path, whole);
  synth.SetLibraryOpen(true);  // only SetData keeps the Mix Mode
  ASSERT_TRUE(synth.LoadProgramFile(path));
  synth.SetLibraryOpen(false);
  EXPECT_EQ(Live().MixMode, 4);
  EXPECT_EQ(synth.Engine().ActiveMixMode(), 4);
}

// While the Library is open a block given to SetData keeps the Mix Mode in
// force; outside it the block's Mix Mode wins.
TEST_F(KalvexModule, LibraryKeepsTheMixMode) {
  Block(Silence());
  TLayerSynthPatch p = Live();
  p.MixMode = 3;
  p.MasterLevel = 99;
  uint8_t bytes[kLayerPatchSize];
  WriteLayerPatch(p, bytes);
  synth.SetLibraryOpen(true);
  synth.EntrySetData(bytes, kLayerPatchSize);
  EXPECT_EQ(Live().MixMode, 1);
  EXPECT_EQ(Live().MasterLevel, 99);
  synth.SetLibraryOpen(false);
  synth.EntrySetData(bytes, kLayerPatchSize);
  EXPECT_EQ(Live().MixMode, 3);
  EXPECT_EQ(synth.Engine().ActiveMixMode(), 3);
}

TEST_F(KalvexModule, ClearReturnsToTheDefaults) {
  Block(Silence());
  const std::vector<uint8_t> defaults = BytesOf(Live());
  TFo_VeskDisp& window = *synth.Window();
  Live().Layers[0].Filter.On = 128;
  Live().MixMode = 2;
  window.Recalculate();
  EXPECT_EQ(synth.Engine().ActiveMixMode(), 2);
  EXPECT_TRUE(synth.Engine().FilterOn(0));
  window.InitDefaults();
  EXPECT_EQ(BytesOf(Live()), defaults);
  EXPECT_EQ(synth.Engine().ActiveMixMode(), 1);
}

}  // namespace
}  // namespace tw::layer
