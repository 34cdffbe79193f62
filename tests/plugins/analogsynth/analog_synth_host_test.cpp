// Pelmor and Quillet as the program sees them: built libraries loaded through
// its plug-in host, played with MIDI, rendered block by block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "plugins/common/analogsynth/analog_patch.h"
#include "plugins/common/synthground/harness/synth_harness.h"
#include "tests/plugins/synth_host_support.h"
#include "tests/plugins/synth_signal.h"

namespace tw::analog {
namespace {

const char* const kSynths[] = {"Pelmor", "Quillet"};

using tw::test::Frequency;

TAnalogSynthPatch PatchOf(TSynthHarness& h) {
  void* block = nullptr;
  int32_t size = 0;
  h.Rec().GetData(&block, &size);
  TAnalogSynthPatch p{};
  EXPECT_EQ(size, kPatchSize);
  if (block != nullptr && size == kPatchSize) ReadPatch(block, kPatchSize, p);
  return p;
}

void SetPatch(TSynthHarness& h, const TAnalogSynthPatch& p) {
  tw::test::SetPatchBlock<kPatchSize>(h, p, WritePatch);
}

TEST(AnalogSynthHost, LoadThroughTheHostWithTheirNames) {
  for (const char* name : kSynths) {
    TSynthHarness h(name);
    ASSERT_TRUE(h.Loaded()) << h.Failure();
    EXPECT_EQ(h.Rec().Name.Str(), std::string(name) + "|" + name);
    EXPECT_EQ(h.Rec().IsSSynth, 1);
    EXPECT_EQ(h.Rec().GetPlugVersion(), 200);
    EXPECT_TRUE(h.Rec().GetActivePlug());
    EXPECT_EQ(h.Rec().SetPlugPath, nullptr);  // 18 entries
  }
}

// With the Clear patch a note is a sine of its pitch in every channel, and
// after its release the output is exact zeros.
TEST(AnalogSynthHost, ClearPatchNotesAreInTuneAndEndInSilence) {
  for (const char* name : kSynths) {
    for (int rate : {44100, 48000}) {
      TSynthHarness h(name);
      ASSERT_TRUE(h.Loaded()) << h.Failure();
      h.SetRate(rate);
      h.Midi(0xB0, 121, 0);  // the Clear patch
      for (int note : {24, 69, 108}) {
        const std::string what = std::string(name) + " at " + std::to_string(rate) + " note " + std::to_string(note);
        h.Midi(0x90, static_cast<uint32_t>(note), 100);
        h.Render(rate / 10);  // the attack and the filter settle
        const std::vector<std::vector<float>> out = h.Render(rate, 3);
        EXPECT_EQ(out[0], out[1]) << what;
        EXPECT_EQ(out[0], out[2]) << what;
        float peak = 0;
        for (float v : out[0]) peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 0.05f) << what;
        const double want = 440.0 * std::exp2((note - 69) / 12.0);
        const double cents = 1200.0 * std::log2(Frequency(out[0], rate) / want);
        EXPECT_LT(std::abs(cents), 1.0) << what;
        h.Midi(0x80, static_cast<uint32_t>(note), 0);
        h.Render(rate / 10);
        const std::vector<std::vector<float>> after = h.Render(rate / 2, 2);
        for (const auto& channel : after) {
          for (float v : channel) ASSERT_EQ(v, 0.0f) << what;
        }
      }
    }
  }
}

// PostWaveData renders the same mono signal into one or two interleaved
// channels; other counts leave the data as it was.
TEST(AnalogSynthHost, PostWaveDataMatchesPostWave) {
  for (const char* name : kSynths) {
    TSynthHarness a(name), b(name);
    ASSERT_TRUE(a.Loaded() && b.Loaded()) << a.Failure() << b.Failure();
    for (TSynthHarness* h : {&a, &b}) {
      h->SetRate(48000);
      h->Midi(0x90, 57, 90);
    }
    const std::vector<std::vector<float>> want = a.Render(1024, 1, 1024);  // one call each
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(tw::test::CheckPostWaveData(b, 48000, want[0], want[0], 0.5f));
  }
}

TEST(AnalogSynthHost, NoteBeforeTheFirstRateNeverSounds) {
  for (const char* name : kSynths) {
    TSynthHarness h(name);
    ASSERT_TRUE(h.Loaded()) << h.Failure();
    h.Midi(0x90, 60, 100);  // dropped: no rate yet
    h.SetRate(48000);
    for (const auto& channel : h.Render(4800)) {
      for (float v : channel) ASSERT_EQ(v, 0.0f) << name;
    }
  }
}

// Only a block of 404 bytes is taken; any other size or none changes nothing.
TEST(AnalogSynthHost, SetDataTakesOnlyItsOwnSize) {
  for (const char* name : kSynths) {
    TSynthHarness h(name);
    ASSERT_TRUE(h.Loaded()) << h.Failure();
    const TAnalogSynthPatch before = PatchOf(h);
    std::vector<uint8_t> block(kPatchSize + 1, 0);
    for (int size : {403, 405}) {
      h.Rec().SetData(block.data(), size);
      const TAnalogSynthPatch now = PatchOf(h);
      EXPECT_EQ(std::memcmp(&now, &before, kPatchSize), 0) << name << " " << size;
    }
    h.Rec().SetData(nullptr, kPatchSize);
    const TAnalogSynthPatch still = PatchOf(h);
    EXPECT_EQ(std::memcmp(&still, &before, kPatchSize), 0) << name;
    h.Rec().SetData(block.data(), kPatchSize);
    EXPECT_EQ(PatchOf(h).Values[kMasterLevel], 0.0f) << name;
  }
}

// Blocks from outside are checked: a wave, a level or a time that is not a
// number, infinite or out of range still gives finite output.
TEST(AnalogSynthHost, CheckedBlocksGiveFiniteOutput) {
  const float inf = std::numeric_limits<float>::infinity();
  const float bad[] = {NAN, inf, -1.0f, 2.0f, 1e30f};
  const int places[] = {kOsc1 + kPitchLfo, kAm + kWave, kOsc1 + kLevel, kAttackLevel, kAttackTime, kReleaseTime, kCutoff};
  for (const char* name : kSynths) {
    TSynthHarness h(name);
    ASSERT_TRUE(h.Loaded()) << h.Failure();
    h.SetRate(48000);
    const TAnalogSynthPatch base = PatchOf(h);
    for (float v : bad) {
      for (int at : places) {
        TAnalogSynthPatch p = base;
        p.Values[at] = v;
        p.Values[kAmOn] = 1;
        SetPatch(h, p);
        const TAnalogSynthPatch got = PatchOf(h);
        EXPECT_TRUE(got.Values[at] >= 0.0f && got.Values[at] <= 1.0f) << name << " " << v << " at " << at;
        h.Midi(0xB0, 1, 127);  // the LFOs run
        h.Midi(0x90, 60, 127);
        for (const auto& channel : h.Render(2048, 1)) {
          for (float s : channel) ASSERT_TRUE(std::isfinite(s)) << name << " " << v << " at " << at;
        }
        h.Midi(0xB0, 123, 0);
        h.Midi(0x80, 60, 0);
      }
    }
  }
}

TEST(AnalogSynthHost, FactoryPresetsAreWrittenOnce) {
  const struct {
    const char* name;
    int count;
  } synths[] = {{"Pelmor", 25}, {"Quillet", 13}};
  for (const auto& s : synths) {
    TSynthHarness h(s.name);
    ASSERT_TRUE(h.Loaded()) << h.Failure();
    const std::string key = std::string("Software\\Osmerk\\") + s.name;
    {
      TRegIniFile reg(key);
      ASSERT_TRUE(reg.Valid());
      EXPECT_TRUE(reg.ReadBool("Preset", "Exists", false));
      const std::vector<std::string> names = reg.ReadSection(s.name);
      ASSERT_EQ(static_cast<int>(names.size()), s.count) << s.name;
      EXPECT_EQ(names[0], s.name);
      for (const std::string& n : names) EXPECT_EQ(reg.ReadString(s.name, n, "").size(), 808u) << n;
      EXPECT_TRUE(reg.DeleteKey(s.name, s.name));  // the user deletes one
    }
    ASSERT_TRUE(h.Reload());
    TRegIniFile reg(key);
    EXPECT_EQ(static_cast<int>(reg.ReadSection(s.name).size()), s.count - 1) << s.name;
    EXPECT_FALSE(reg.ValueExists(s.name, s.name));
  }
}

// A preset's text recalled through SetData, as the Library does, is the patch.
TEST(AnalogSynthHost, PresetTextRecallsThePatch) {
  TSynthHarness h("Pelmor");
  ASSERT_TRUE(h.Loaded()) << h.Failure();
  TRegIniFile reg("Software\\Osmerk\\Pelmor");
  const std::string text = reg.ReadString("Pelmor", "Lead Rez", "");
  ASSERT_EQ(text.size(), 808u);
  std::vector<uint8_t> block(kPatchSize);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(std::stoi(text.substr(2 * i, 2), nullptr, 16));
  h.Rec().SetData(block.data(), kPatchSize);
  const TAnalogSynthPatch p = PatchOf(h);
  EXPECT_NEAR(p.Values[kGlide], 0.1733f, 1e-6);
  EXPECT_NEAR(p.Values[kCutoff], 0.4653f, 1e-6);
  EXPECT_EQ(p.Active, 1);
}

}  // namespace
}  // namespace tw::analog
