// Dorine's module in-process: the ".dorine" program files behind Save and
// Load, and the Clear button, which keeps the Hit switch.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "plugins/common/layersynth/dorine_engine.h"
#include "tests/plugins/kalvex/kalvex_module_fixture.h"

namespace tw::layer::dorine_module_test {
namespace {

using test::Peak;

using DorineModule = test::LayerModuleTest<DorineEngine, test::kDorine>;

std::vector<uint8_t> BytesOf(const TStringSynthPatch& p) {
  std::vector<uint8_t> b(kStringPatchSize);
  WriteStringPatch(p, b.data());
  return b;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A program file is the block's 2600 bytes; loading one puts them back (a
// shorter file reads over the block's head), checked.
TEST_F(DorineModule, ProgramFilesAreTheBlock) {
  Block(Silence());
  Live().Layers[2].Patterns[kPatPickup][3] = 99;
  Live().Effect2.Tail[100] = 9;
  const std::vector<uint8_t> saved = BytesOf(Live());
  const std::string path = home.File("harp.dorine");
  ASSERT_TRUE(synth.SaveProgramFile(path));
  EXPECT_EQ(FileBytes(path), saved);

  synth.ClearPatch();
  EXPECT_NE(BytesOf(Live()), saved);
  ASSERT_TRUE(synth.LoadProgramFile(path));
  EXPECT_EQ(BytesOf(Live()), saved);

  std::vector<uint8_t> head(saved.begin(), saved.begin() + 300);
  head[4 + 17] = 200;  // the Pickup Gain, held to 128 by the check
  head[4 + 1] = 200;   // the Hit switch, kept
  std::ofstream(home.File("short.dorine"), std::ios::binary)
      .write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  ASSERT_TRUE(synth.LoadProgramFile(home.File("short.dorine")));
  const std::vector<uint8_t> after = BytesOf(Live());
  EXPECT_EQ(after[4 + 17], 128);
  EXPECT_EQ(after[4 + 1], 200);
  EXPECT_TRUE(std::equal(after.begin() + 300, after.end(), saved.begin() + 300));
  EXPECT_FALSE(synth.LoadProgramFile(home.File("missing.dorine")));
  EXPECT_EQ(BytesOf(Live()), after);
}

// "Clear": every setting to its default but the Hit switch; a note sounds.
TEST_F(DorineModule, ClearKeepsTheHitSwitch) {
  Block(Silence());
  const std::vector<uint8_t> defaults = BytesOf(Live());
  Live().Layers[1].Hit = 128;
  Live().Layers[1].PickupGain = 0;
  Live().MasterTune = 0;
  synth.Window()->InitDefaults();
  std::vector<uint8_t> want = defaults;
  want[4 + 309 + 1] = 128;
  EXPECT_EQ(BytesOf(Live()), want);
  synth.EntryPostMIDIMessage(test::Msg(0x90, 60, 100));
  EXPECT_GT(Peak(Block(Silence())[0]), 0.0f);
}

}  // namespace
}  // namespace tw::layer::dorine_module_test
