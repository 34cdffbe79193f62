// Kalvex as the program sees it: the built library loaded through its plug-in
// host, played with MIDI, rendered block by block, given blocks of any size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/dynlib.h"
#include "plugins/common/shell/plug_description.h"
#include "plugins/common/synthground/harness/synth_harness.h"
#include "tests/plugins/kalvex/kalvex_test_support.h"
#include "tests/plugins/synth_host_support.h"

namespace tw::layer {
namespace {

using test::Channels;
using test::Peak;

std::vector<uint8_t> BlockOf(TSynthHarness& h) { return tw::test::BlockBytes(h, kLayerPatchSize); }

TLayerSynthPatch PatchOf(TSynthHarness& h) {
  TLayerSynthPatch p{};
  const std::vector<uint8_t> bytes = BlockOf(h);
  EXPECT_TRUE(ReadLayerPatch(bytes.data(), bytes.size(), p));
  return p;
}

void SetPatch(TSynthHarness& h, const TLayerSynthPatch& p) {
  tw::test::SetPatchBlock<kLayerPatchSize>(h, p, WriteLayerPatch);
}

TEST(KalvexHost, LoadsWithItsNamesAndNineteenEntries) {
  TSynthHarness h("Kalvex");
  ASSERT_TRUE(h.Loaded()) << h.Failure();
  EXPECT_EQ(h.Rec().Name.Str(), "Kalvex|Kalvex");
  EXPECT_EQ(h.Rec().IsSSynth, 2);
  EXPECT_EQ(h.Rec().GetPlugVersion(), 200);
  EXPECT_TRUE(h.Rec().GetActivePlug());
  int exported = 0;
  for (const char* entry : plug::kLibraryEntryNames) {
    EXPECT_NE(LibrarySymbol(h.Rec().Handle, entry), nullptr) << entry;
    exported += LibrarySymbol(h.Rec().Handle, entry) != nullptr ? 1 : 0;
  }
  EXPECT_EQ(exported, 19);
  int (*getPlugChanged)() = reinterpret_cast<int (*)()>(LibrarySymbol(h.Rec().Handle, "GetPlugChanged"));
  ASSERT_NE(getPlugChanged, nullptr);
  EXPECT_EQ(getPlugChanged(), 0);
  CallPlug(h.Rec().Clear);  // does nothing
}

// The default patch: a note is a sine of its pitch, alike left and right;
// after its release the output is exact zeros.
TEST(KalvexHost, DefaultNotesAreInTuneAndEndInSilence) {
  for (int rate : {44100, 48000}) {
    TSynthHarness h("Kalvex");
    ASSERT_TRUE(h.Loaded()) << h.Failure();
    h.SetRate(rate);
    for (int note : {24, 69, 108}) {
      const std::string what = std::to_string(rate) + " Hz, note " + std::to_string(note);
      h.Midi(0x90, static_cast<uint32_t>(note), 100);
      h.Render(rate / 10);  // the attack and the decays
      const Channels out = h.Render(rate);
      EXPECT_EQ(out[0], out[1]) << what;
      EXPECT_GT(Peak(out[0]), 0.005f) << what;
      const double want = 440.0 * std::exp2((note - 69) / 12.0);
      const double cents = 1200.0 * std::log2(test::Frequency(out[0], rate) / want);
      EXPECT_LT(std::abs(cents), 1.0) << what;
      h.Midi(0x80, static_cast<uint32_t>(note), 0);
      h.Render(rate / 10);
      for (const auto& channel : h.Render(rate / 2)) {
        for (float v : channel) ASSERT_EQ(v, 0.0f) << what;
      }
    }
  }
}

TEST(KalvexHost, NoteBeforeTheFirstRateNeverSounds) {
  TSynthHarness h("Kalvex");
  ASSERT_TRUE(h.Loaded()) << h.Failure();
  h.Midi(0x90, 60, 100);
  h.SetRate(48000);
  for (const auto& channel : h.Render(4800)) EXPECT_EQ(Peak(channel), 0.0f);
}

// PostWaveData adds the same signal into one or two interleaved channels;
// other counts leave the data as it was.
TEST(KalvexHost, PostWaveDataMatchesPostWave) {
  TSynthHarness a("Kalvex"), b("Kalvex");
  ASSERT_TRUE(a.Loaded() && b.Loaded()) << a.Failure() << b.Failure();
  for (TSynthHarness* h : {&a, &b}) {
    h->SetRate(48000);
    h->Midi(0x90, 57, 90);
  }
  const Channels want = a.Render(1024, 2, 1024);
  ASSERT_NO_FATAL_FAILURE(tw::test::CheckPostWaveData(b, 48000, want[0], want[1], 0.5f));
}

// The block after the defaults, and byte 0 with the first rate.
TEST(KalvexHost, DefaultBlock) {
  TSynthHarness h("Kalvex");
  ASSERT_TRUE(h.Loaded()) << h.Failure();
  std::vector<uint8_t> b = BlockOf(h);
  ASSERT_EQ(b.size(), static_cast<size_t>(kLayerPatchSize));
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[4], 128);
  EXPECT_EQ(b[5], 128);
  const uint8_t master[4] = {64, 128, 21, 64};
  EXPECT_EQ(std::memcmp(b.data() + 1172, master, 4), 0);
  const uint8_t mix[4] = {1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(b.data() + 2528, mix, 4), 0);
  const uint8_t noEffect[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(b.data() + 1176, noEffect, 8), 0);
  EXPECT_EQ(std::memcmp(b.data() + 1852, noEffect, 8), 0);
  h.SetRate(48000);
  EXPECT_EQ(BlockOf(h)[0], 1);
}

// A block with Master Level 0 is silent, and its byte 0 reads 0.
TEST(KalvexHost, MasterLevelZeroIsSilent) {
  TSynthHarness h("Kalvex");
  ASSERT_TRUE(h.Loaded()) << h.Failure();
  h.SetRate(48000);
  TLayerSynthPatch p = PatchOf(h);
  p.MasterLevel = 0;
  p.On = 1;
  SetPatch(h, p);
  EXPECT_EQ(BlockOf(h)[0], 0);
  h.Midi(0x90, 60, 127);
  for (const auto& channel : h.Render(4800)) EXPECT_EQ(Peak(channel), 0.0f);
}

// Only a block of 2532 bytes is taken; any other size or none changes no
// setting, but every call ends the voices.
TEST(KalvexHost, SetDataOfAnotherSizeOnlyEndsTheVoices) {
  TSynthHarness h("Kalvex");
  ASSERT_TRUE(h.Loaded()) << h.Failure();
  h.SetRate(48000);
  const std::vector<uint8_t> before = BlockOf(h);
  std::vector<uint8_t> junk(kLayerPatchSize + 1, 7);
  const struct {
    uint8_t* block;
    int32_t size;
  } calls[] = {{junk.data(), 2531}, {junk.data(), 2533}, {nullptr, 2532}};
  for (const auto& c : calls) {
    SCOPED_TRACE(c.size);
    h.Midi(0x90, 60, 100);
    EXPECT_GT(Peak(h.Render(2048)[0]), 0.0f);
    h.Rec().SetData(c.block, c.size);
    EXPECT_EQ(BlockOf(h), before);
    for (const auto& channel : h.Render(256)) EXPECT_EQ(Peak(channel), 0.0f);
  }
}

// The check of a block from outside: bytes held to 0..128, a Mix Mode outside
// 0..5 read as Stereo; what the engine does not read kept as it came.
TEST(KalvexHost, BlocksFromOutsideAreChecked) {
  TSynthHarness h("Kalvex");
  ASSERT_TRUE(h.Loaded()) << h.Failure();
  h.SetRate(48000);
  const TLayerSynthPatch base = PatchOf(h);
  struct Case {
    const char* name;
    std::function<void(TLayerSynthPatch&)> change;
    std::function<bool(const TLayerSynthPatch&)> holds;
  };
  const Case cases[] = {
      {"a wave of 200", [](TLayerSynthPatch& p) { p.Layers[1].Osc2.Wave = 200; },
       [](const TLayerSynthPatch& p) { return p.Layers[1].Osc2.Wave == 128; }},
      {"an LFO wave of 200", [](TLayerSynthPatch& p) { p.Layers[0].Filter.CutoffLFO.Wave = 200; },
       [](const TLayerSynthPatch& p) { return p.Layers[0].Filter.CutoffLFO.Wave == 128; }},
      {"a time of 200", [](TLayerSynthPatch& p) { p.Layers[3].Pan.SW.T[2] = 200; },
       [](const TLayerSynthPatch& p) { return p.Layers[3].Pan.SW.T[2] == 128; }},
      {"a master byte of 255", [](TLayerSynthPatch& p) { p.PBRange = 255; },
       [](const TLayerSynthPatch& p) { return p.PBRange == 128; }},
      {"Mix Mode -1", [](TLayerSynthPatch& p) { p.MixMode = -1; },
       [](const TLayerSynthPatch& p) { return p.MixMode == 1; }},
      {"Mix Mode 6", [](TLayerSynthPatch& p) { p.MixMode = 6; },
       [](const TLayerSynthPatch& p) { return p.MixMode == 1; }},
      {"Mix Mode 1e9", [](TLayerSynthPatch& p) { p.MixMode = 1000000000; },
       [](const TLayerSynthPatch& p) { return p.MixMode == 1; }},
      {"Mix Mode 5 stays", [](TLayerSynthPatch& p) { p.MixMode = 5; },
       [](const TLayerSynthPatch& p) { return p.MixMode == 5; }},
      {"reserved bytes and record tails stay",
       [](TLayerSynthPatch& p) {
         p.Reserved[1] = 250;
         p.Effect2.Tail[603] = 251;
         p.Effect1.P[15] = -5;
       },
       [](const TLayerSynthPatch& p) {
         return p.Reserved[1] == 250 && p.Effect2.Tail[603] == 251 && p.Effect1.P[15] == -5;
       }},
  };
  for (const Case& c : cases) {
    TLayerSynthPatch p = base;
    c.change(p);
    SetPatch(h, p);
    EXPECT_TRUE(c.holds(PatchOf(h))) << c.name;
    h.Midi(0x90, 60, 127);
    for (const auto& channel : h.Render(2048, 8)) {
      for (float v : channel) ASSERT_TRUE(std::isfinite(v)) << c.name;
    }
    h.Midi(0xB0, 123, 0);
  }
}

}  // namespace
}  // namespace tw::layer
