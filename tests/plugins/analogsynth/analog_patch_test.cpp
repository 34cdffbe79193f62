/*
 * Checks the patch data of both synths: the factory presets by name, order and decoded values,
 * CheckPatch holding each setting to 0 to 1 while reserved values and the Active word pass
 * through, and the byte form that ReadPatch and WritePatch exchange. FindPreset and
 * ExpectDifferences let each preset be written down only by where it departs from DefaultSettings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "plugins/common/analogsynth/analog_patch.h"

namespace tw::analog {
namespace {

// A linear search by exact name; null when no preset has it, which the caller asserts against.
const TFactoryPreset* FindPreset(TAnalogKind kind, const std::string& name) {
  for (int i = 0; i < FactoryPresetCount(kind); ++i) {
    if (name == FactoryPreset(kind, i).Name) return &FactoryPreset(kind, i);
  }
  return nullptr;
}

// The named presets differ from the default patch exactly in the listed values.
void ExpectDifferences(TAnalogKind kind, const char* name, const std::map<int, float>& changes) {
  const TFactoryPreset* p = FindPreset(kind, name);
  ASSERT_NE(p, nullptr) << name;
  const float* defaults = DefaultSettings(kind);
  for (int i = 0; i < kSettingCount; ++i) {
    const auto it = changes.find(i);
    // Where DefaultSettings holds a negative number, the preset is expected to store 0 there.
    const float want = it != changes.end() ? it->second : (defaults[i] < 0 ? 0.0f : defaults[i]);
    // The listed values carry four or five decimals (0.2467, 0.09333), so a 5e-5 margin accepts
    // the floats stored behind them.
    EXPECT_NEAR(p->Patch.Values[i], want, 5e-5) << name << " value " << i;
  }
  // The values past kSettingCount up to kValueCount must be zero in every preset.
  for (int i = kSettingCount; i < kValueCount; ++i) EXPECT_EQ(p->Patch.Values[i], 0.0f) << name;
  EXPECT_EQ(p->Patch.Active, 1) << name;
}

TEST(AnalogPresets, NamedPresetsDecodeToTheirValues) {
  ExpectDifferences(TAnalogKind::Pelmor, "Pelmor", {});
  ExpectDifferences(TAnalogKind::Pelmor, "Lead Rez",
                    {{0, 0.2f}, {1, 0.28f}, {4, 0.2467f}, {5, 0.62f}, {6, 0.7267f}, {9, 0.65f},
                     {12, 0.6533f}, {13, 0}, {14, 1}, {15, 0.54f}, {23, 0.8f}, {26, 0.7f},
                     {39, 0.4f}, {45, 0.4667f}, {47, 0.09333f}, {49, 0.54f}, {51, 0.2667f},
                     {54, 0.4653f}, {55, 1}, {56, 0.92f}, {58, 0.6067f}, {60, 0}, {62, 0.84f},
                     {75, 0.5f}, {76, 0.1733f}});
  ExpectDifferences(TAnalogKind::Quillet, "Quillet", {});
  ExpectDifferences(TAnalogKind::Quillet, "Bass",
                    {{0, 0.8f}, {1, 0.3067f}, {3, 0}, {4, 0.5f}, {5, 0.5f}, {6, 0.5f}, {14, 0.2f},
                     {15, 0.46f}, {17, 0}, {19, 0.5f}, {20, 0.5f}, {43, 0.68f}, {44, 0.8467f},
                     {45, 0.5467f}, {46, 0.5f}, {47, 0.02f}, {49, 0.34f}, {54, 0.5067f}, {55, 0},
                     {56, 0.5933f}, {57, 0.5933f}, {59, 0.5f}, {60, 0}, {62, 0.8067f}, {63, 0.5f},
                     {69, 0}, {76, 0}});
}

TEST(AnalogPresets, EveryPresetIsNamedInOrderAndPassesTheCheck) {
  const std::vector<std::string> pelmor = {
      "Pelmor", "AM Key", "AM Key 2", "Bass Bass", "Bass Syn Oct.", "Bell", "Bright Key", "Clav",
      "EP", "Explosion", "FM Bass", "Lead", "Lead Rez", "LFO Pad", "Organ Pad", "Pad",
      "Pick Bass", "PWM", "Recorder", "Rez Saw", "Soft Trumpet", "Syn Bass", "Syn Bass 2",
      "Syn Brass", "Warp"};
  const std::vector<std::string> quillet = {"Quillet", "5th Saw", "Orvo Lead", "Bass", "Bass 2",
                                            "Brass", "HN Bass", "Rez", "Rez Bass", "Rez Bass 2",
                                            "Sequence", "Sequence 2", "Sin Bass"};
  const std::pair<TAnalogKind, const std::vector<std::string>*> kinds[] = {
      {TAnalogKind::Pelmor, &pelmor}, {TAnalogKind::Quillet, &quillet}};
  for (const auto& [kind, names] : kinds) {
    ASSERT_EQ(FactoryPresetCount(kind), static_cast<int>(names->size()));
    int glides = 0;
    for (int i = 0; i < FactoryPresetCount(kind); ++i) {
      const TFactoryPreset& p = FactoryPreset(kind, i);
      EXPECT_EQ(p.Name, (*names)[static_cast<size_t>(i)]);
      // Checking a copy and comparing bytes proves each preset is already in range, since any
      // clamping would change a byte.
      TAnalogSynthPatch checked = p.Patch;
      CheckPatch(checked);
      EXPECT_EQ(std::memcmp(&checked, &p.Patch, kPatchSize), 0) << p.Name;
      EXPECT_EQ(p.Patch.Values[kMasterOn], 1.0f) << p.Name;
      // Counts the presets whose glide is above 0.
      glides += p.Patch.Values[kGlide] > 0 ? 1 : 0;
    }
    if (kind == TAnalogKind::Pelmor) {
      EXPECT_EQ(glides, 1);  // "Lead Rez" only
    }
  }
}

TEST(AnalogPatchCheck, HoldsSettingsToTheirRange) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float in, out;
  } cases[] = {{NAN, 0}, {inf, 0}, {-inf, 0}, {-1, 0}, {2, 1}, {1e30f, 1}, {0.25f, 0.25f}, {-0.0f, -0.0f}};
  const int places[] = {7 /* a wave */, 43 /* a level */, 47 /* a time */, 78 /* the last setting */};
  for (const auto& c : cases) {
    for (int at : places) {
      TAnalogSynthPatch p{};
      p.Values[at] = c.in;
      p.Values[90] = c.in;  // reserved values stay as stored
      // An arbitrary word, so any change CheckPatch made to Active would show.
      p.Active = 0x7F00FF01;
      CheckPatch(p);
      EXPECT_EQ(p.Values[at], c.out) << c.in << " at " << at;
      // memcmp compares bits, needed because a NaN never equals itself under ==.
      EXPECT_EQ(std::memcmp(&p.Values[90], &c.in, 4), 0);
      EXPECT_EQ(p.Active, 0x7F00FF01);
    }
  }
}

// Fields are four little-endian bytes: bytes 0 to 3 hold Values[0] and 400 to 403 the Active word,
// so 0x01 at 400 and 0x12 at 403 read as 0x12000001.
TEST(AnalogPatchBytes, ReadAndWrittenFieldByFieldLittleEndian) {
  // One byte longer than a patch, so the too-long read can use the same buffer.
  uint8_t bytes[kPatchSize + 1] = {};
  bytes[0] = 0x00;
  bytes[1] = 0x00;
  bytes[2] = 0x80;
  bytes[3] = 0x3F;  // 1.0f
  bytes[400] = 0x01;
  bytes[403] = 0x12;
  TAnalogSynthPatch p{};
  // Only the exact size with a non-null buffer reads.
  EXPECT_FALSE(ReadPatch(bytes, kPatchSize - 1, p));
  EXPECT_FALSE(ReadPatch(bytes, kPatchSize + 1, p));
  EXPECT_FALSE(ReadPatch(nullptr, kPatchSize, p));
  ASSERT_TRUE(ReadPatch(bytes, kPatchSize, p));
  EXPECT_EQ(p.Values[0], 1.0f);
  EXPECT_EQ(p.Active, 0x12000001);
  uint8_t back[kPatchSize];
  WritePatch(p, back);
  // Writing the read patch back reproduces every byte, the zeros included.
  EXPECT_EQ(std::memcmp(back, bytes, kPatchSize), 0);
  EXPECT_EQ(HexText(back, 4), "0000803F");
  // HexText writes two characters per byte, so 808 characters cover a 404-byte patch.
  EXPECT_EQ(HexText(back, kPatchSize).size(), 808u);
}

}  // namespace
}  // namespace tw::analog
