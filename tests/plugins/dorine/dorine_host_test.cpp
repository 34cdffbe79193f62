// Dorine as the program sees it: the built library loaded through its plug-in
// host, its entry points, its state block given and taken, notes played
// through the layers' zones, controller 7.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/os/dynlib.h"
#include "plugins/common/layersynth/dorine_engine.h"
#include "plugins/common/shell/plug_description.h"
#include "plugins/common/synthground/harness/synth_harness.h"
#include "tests/plugins/kalvex/kalvex_test_support.h"
#include "tests/plugins/synth_host_support.h"

namespace tw::layer::dorine_host_test {
namespace {

using test::Peak;

std::vector<uint8_t> BlockOf(TSynthHarness& h) { return tw::test::BlockBytes(h, kStringPatchSize); }

TStringSynthPatch PatchOf(TSynthHarness& h) {
  TStringSynthPatch p{};
  const std::vector<uint8_t> bytes = BlockOf(h);
  EXPECT_TRUE(ReadStringPatch(bytes.data(), bytes.size(), p));
  return p;
}

void SetPatch(TSynthHarness& h, const TStringSynthPatch& p) {
  tw::test::SetPatchBlock<kStringPatchSize>(h, p, WriteStringPatch);
}

TEST(DorineHost, LoadsWithItsNamesAndNineteenEntries) {
  TSynthHarness h("Dorine");
  ASSERT_TRUE(h.Loaded()) << h.Failure();
  EXPECT_EQ(h.Rec().Name.Str(), "Dorine|Dorine");
  EXPECT_EQ(h.Rec().IsSSynth, 2);
  EXPECT_EQ(h.Rec().GetPlugVersion(), 200);
  int exported = 0;
  for (const char* entry : plug::kLibraryEntryNames) exported += LibrarySymbol(h.Rec().Handle, entry) != nullptr;
  EXPECT_EQ(exported, 19);
  const std::vector<uint8_t> b = BlockOf(h);
  ASSERT_EQ(b.size(), static_cast<size_t>(kStringPatchSize));
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[4], 128);
  EXPECT_EQ(b[1240], 64);
  h.SetRate(48000);
  EXPECT_EQ(BlockOf(h)[0], 1);
}

// A block with every field set goes in and comes back byte for byte (byte 0
// follows the Master Level); a block of another size or none changes
// nothing but ends the voices.
TEST(DorineHost, BlocksGivenAndTaken) {
  TSynthHarness h("Dorine");
  ASSERT_TRUE(h.Loaded()) << h.Failure();
  h.SetRate(48000);
  std::vector<uint8_t> bytes(kStringPatchSize);
  std::mt19937 random(11);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % 129);
  bytes[0] = 1;
  bytes[1] = 250;     // reserved bytes pass as they are
  bytes[1243] = 251;
  bytes[4 + 1] = 200;  // the Hit switch
  bytes[4 + 58 + 12] = 222;  // a pattern byte the voice does not read
  bytes[1240] = 90;
  // Layer 0 sounds for every note: on, the whole zone, an even level
  // envelope, no filter.
  uint8_t* layer0 = bytes.data() + 4;
  layer0[0] = 128;
  layer0[170] = 0;
  layer0[17] = 64;
  const uint8_t zone[4] = {0, 128, 0, 128};
  std::memcpy(layer0 + 215, zone, 4);
  std::memset(layer0 + 21, 64, 16);
  bytes[1500] = 253;  // inside the first effect record
  const int32_t mix = 1;
  std::memcpy(bytes.data() + 2596, &mix, 4);
  h.Rec().SetData(bytes.data(), kStringPatchSize);
  EXPECT_EQ(BlockOf(h), bytes);
  h.Render(256);  // the block given ends the voices at the next call

  std::vector<uint8_t> junk(kStringPatchSize + 1, 7);
  const struct {
    uint8_t* block;
    int32_t size;
  } calls[] = {{junk.data(), 2599}, {junk.data(), 2601}, {junk.data(), 2532}, {nullptr, 2600}};
  for (const auto& c : calls) {
    SCOPED_TRACE(c.size);
    h.Midi(0x90, 60, 100);
    const test::Channels sound = h.Render(2048);
    EXPECT_GT(Peak(sound[0]) + Peak(sound[1]), 0.0f);  // the left-right pan is the block's
    h.Rec().SetData(c.block, c.size);
    EXPECT_EQ(BlockOf(h), bytes);
    for (const auto& channel : h.Render(256)) EXPECT_EQ(Peak(channel), 0.0f);
  }
}

// A note inside a layer's zone sounds, one outside it does not; controller 7
// writes the Master Level into the block.
TEST(DorineHost, ZonesAndMasterLevel) {
  TSynthHarness h("Dorine");
  ASSERT_TRUE(h.Loaded()) << h.Failure();
  h.SetRate(48000);
  TStringSynthPatch p = PatchOf(h);
  p.Layers[0].KeyLo = 59;
  p.Layers[0].KeyHi = 72;
  SetPatch(h, p);
  h.Render(256);
  h.Midi(0x90, 50, 100);
  for (const auto& channel : h.Render(4800)) EXPECT_EQ(Peak(channel), 0.0f);
  h.Midi(0x90, 65, 100);
  const test::Channels out = h.Render(4800);
  EXPECT_GT(Peak(out[0]), 0.01f);
  EXPECT_EQ(out[0], out[1]);
  h.Midi(0xB0, 7, 100);
  EXPECT_EQ(BlockOf(h)[1240], 100);
  h.Midi(0xB0, 7, 0);
  EXPECT_EQ(BlockOf(h)[1240], 0);
  EXPECT_EQ(BlockOf(h)[0], 0);
  for (const auto& channel : h.Render(256)) EXPECT_EQ(Peak(channel), 0.0f);
}

// A released note ends in exact zeros.
TEST(DorineHost, NotesEndInSilence) {
  TSynthHarness h("Dorine");
  ASSERT_TRUE(h.Loaded()) << h.Failure();
  h.SetRate(44100);
  h.Midi(0x90, 69, 127);
  EXPECT_GT(Peak(h.Render(4410)[0]), 0.01f);
  h.Midi(0x80, 69, 0);
  h.Render(4410);
  for (const auto& channel : h.Render(22050)) {
    for (float v : channel) ASSERT_EQ(v, 0.0f);
  }
}

}  // namespace
}  // namespace tw::layer::dorine_host_test
