#include "effects/editors/kit/effect_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/os/ini_file.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

TEST(EffectValuesTest, ScaleCodesShowValuesAsTheRowsMeanThem) {
  struct Case {
    int32_t p;
    int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {60, 0, "60"},      {-5, 0, "-5"},        {100, 1, "1000"},      {60, 10, "6.0"},   {-180, 10, "-18.0"},
      {-5, 10, "-0.5"},   {127, 20, "oo"},      {126, 20, "15.32"},    {0, 20, "1.00"},   {100, 30, "2.00"},
      {-100, 30, "0.50"}, {25, 100, "0.25"},    {-1200, 100, "-12.00"}, {350, 100, "3.50"}, {9, 1000, "Thru"},
      {10, 1000, "10"},   {221, 1002, "Thru"},  {220, 1002, "22000"},
  };
  for (const Case& c : cases) {
    const auto text = ScaleText(c.p, c.code);
    ASSERT_TRUE(text.has_value()) << c.code;
    EXPECT_EQ(*text, c.text) << c.p << " code " << c.code;
  }
  EXPECT_FALSE(ScaleText(5, 7).has_value());  // an unknown code leaves the box alone
  EXPECT_FALSE(ScaleTypable(20));
  EXPECT_FALSE(ScaleTypable(30));
  EXPECT_TRUE(ScaleTypable(10));
}

TEST(EffectValuesTest, TypedNumbersTurnIntoValuesByCodeRoundedHalfEvenAndClamped) {
  struct Case {
    const char* text;
    int32_t code;
    int32_t min, max;
    int32_t expected;
  };
  const Case cases[] = {
      {"12.5", 10, -180, 180, 125}, {"0.25", 100, 0, 1000, 25},  {"2.5", 0, 0, 10, 2},
      {"3.5", 0, 0, 10, 4},         {"-2.5", 0, -10, 10, -2},    {"12,5", 10, -180, 180, 125},
      {" 7 ", 0, 0, 10, 7},         {"5000", 1, 0, 1000, 500},   {"22000", 1002, 10, 221, 220},
      {"99", 10, -180, 180, 180},   {"-99", 10, -180, 180, -180}, {"1e400", 0, 0, 10, 0},
      {"3.5", 100, -1200, 1200, 350}, {"13", 100, -1200, 1200, 1200},
  };
  for (const Case& c : cases) {
    const auto x = ParseTypedNumber(c.text);
    if (std::string(c.text) == "1e400") {
      EXPECT_FALSE(x.has_value());
      continue;
    }
    ASSERT_TRUE(x.has_value()) << c.text;
    const auto v = TypedValue(*x, c.code, c.min, c.max);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, c.expected) << c.text << " code " << c.code;
  }
  for (const char* bad : {"", "abc", "1.2.3", "-", "1x", "."}) EXPECT_FALSE(ParseTypedNumber(bad).has_value()) << bad;
  // Read-only codes and unknown codes take nothing, unless asked to.
  EXPECT_FALSE(TypedValue(1.0, 20, 0, 127).has_value());
  EXPECT_FALSE(TypedValue(1.0, 30, 100, -100).has_value());
  EXPECT_FALSE(TypedValue(4.5, 7, 0, 10).has_value());
  EXPECT_EQ(TypedValue(4.5, 7, 0, 10, true), 4);
  // Huge numbers are clamped, never overflow.
  EXPECT_EQ(TypedValue(1e300, 10, -180, 180), 180);
}

TEST(EffectValuesTest, KnobPlacesAndLaneValuesMatchAtBothEnds) {
  // Lane at 96, 289 wide, knob 13 wide: the ends put the knob's centre on them.
  EXPECT_EQ(KnobLeft(-180, -180, 180, 96, 289, 13), 96 - 6);
  EXPECT_EQ(KnobLeft(180, -180, 180, 96, 289, 13), 96 + 289 - 6);
  EXPECT_EQ(KnobLeft(0, -180, 180, 96, 289, 13), 96 + 144 - 6);
  // A reversed range puts the larger value at the left.
  EXPECT_EQ(KnobLeft(100, 100, -100, 96, 289, 13), 96 - 6);
  EXPECT_EQ(LaneValue(0, -960, 0, 289), -960);
  EXPECT_EQ(LaneValue(289, -960, 0, 289), 0);
  EXPECT_EQ(LaneValue(0, 128, 16384, 129), 128);
  EXPECT_EQ(LaneValue(129, 128, 16384, 129), 16384);
  EXPECT_EQ(KnobLeft(5, 5, 5, 96, 289, 13), 90);  // an empty range does not divide by zero
}

TEST(EffectValuesTest, PresetWordsAreTwosComplementHexAndReadBackLeniently) {
  PresetWords w;
  w.Type = 0x0100;
  w.Params[0] = -960;
  w.Params[1] = 10;
  w.Params[15] = -1;
  const std::string text = EncodePreset(w);
  ASSERT_EQ(text.size(), 136u);
  EXPECT_EQ(text.substr(0, 8), "00000100");
  EXPECT_EQ(text.substr(8, 8), "FFFFFC40");
  EXPECT_EQ(text.substr(128, 8), "FFFFFFFF");
  const PresetWords back = DecodePreset(text + "trailing junk");
  EXPECT_EQ(back.Type, 0x0100);
  EXPECT_EQ(back.Params[0], -960);
  EXPECT_EQ(back.Params[1], 10);
  EXPECT_EQ(back.Params[15], -1);
  // Lower case reads too; a short value leaves the missing words at their defaults.
  const PresetWords lower = DecodePreset("fffffc40fffffc40");
  EXPECT_EQ(lower.Type, -960);
  EXPECT_EQ(lower.Params[0], -960);
  EXPECT_EQ(lower.Params[1], 0);
  // A word that is not hexadecimal gives the default for that word only.
  const PresetWords bad = DecodePreset("0000zz0000000005");
  EXPECT_EQ(bad.Type, -1);
  EXPECT_EQ(bad.Params[0], 5);
  EXPECT_EQ(DecodePreset("").Type, -1);
}

TEST(EffectValuesTest, PresetStoreListsOnlyItsPrefixAndMatchesNamesExactly) {
  test::TempHome home;
  TIniFile ini(home.File("tonwerk.ini"));
  ini.WriteString("EFX", "EFX", "1");
  ini.WriteString("EFX", "IEWarm", "A");
  ini.WriteString("EFX", "SEHall", "B");
  ini.WriteString("EFX", "ieLower", "C");
  ini.WriteString("EFX", "IEBright", "D");
  PresetStore ie(&ini, "EFX", "IE");
  PresetStore se(&ini, "EFX", "SE");
  EXPECT_EQ(ie.Names(), (std::vector<std::string>{"Warm", "Bright"}));
  EXPECT_EQ(se.Names(), (std::vector<std::string>{"Hall"}));
  EXPECT_EQ(ie.ExactValue("Warm"), "A");
  EXPECT_FALSE(ie.ExactValue("warm").has_value());
  EXPECT_EQ(ie.Value("warm"), "A");  // the settings file's keys ignore case
  EXPECT_FALSE(ie.Delete("warm"));
  EXPECT_TRUE(ie.Delete("Warm"));
  EXPECT_EQ(ie.Names(), (std::vector<std::string>{"Bright"}));
  EXPECT_TRUE(ie.Store("New", "E"));
  EXPECT_EQ(ie.Names(), (std::vector<std::string>{"Bright", "New"}));
  // A name the key would not give back is never written; the prefix keeps a
  // leading "[" inside the key.
  EXPECT_EQ(ie.NameFault("a=b"), IniNameFault::Equals);
  EXPECT_FALSE(ie.Store("a=b", "F"));
  EXPECT_FALSE(ie.Store("Wide ", "F"));
  EXPECT_EQ(ie.NameFault("[x"), IniNameFault::None);
  EXPECT_TRUE(ie.Store("[x", "G"));
  EXPECT_EQ(ie.Names(), (std::vector<std::string>{"Bright", "New", "[x"}));
  PresetStore none(nullptr, "EFX", "IE");
  EXPECT_TRUE(none.Names().empty());
  EXPECT_FALSE(none.Store("x", "y"));
}

// Seeded: effect presets (type and sixteen words, any 32-bit values) stored
// by the insert-effect, system-effect and pitch-shift stores under names the
// editors take (letters of both cases, blanks and marks inside, two-byte
// characters). The file read again lists each store's names once, in the
// order first stored, under their first spelling; each value decodes to the
// words last stored under it and encodes back to the same text; the file
// saved again is the same bytes.
TEST(EffectValuesTest, SeededPresetsReadBackFromTheSettingsFileAsStored) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto r = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    test::TempHome home;
    TIniFile ini(home.File("tonwerk.ini"));
    ini.WriteString("EFX", "EFX", "1");
    struct Kept {
      PresetStore store;
      std::vector<std::string> names;  // first spellings, in order
      std::vector<PresetWords> words;  // the words last stored under each
    };
    Kept kept[] = {{PresetStore(&ini, "EFX", "IE"), {}, {}},
                   {PresetStore(&ini, "EFX", "SE"), {}, {}},
                   {PresetStore(&ini, "PT", "PT"), {}, {}}};
    static const char* const kPieces[] = {"a", "B", "z", "Q", "7", " ", "-", ";", "[", "=", "\x83\x58", "\x89\xb9"};
    auto fold = [](std::string s) {
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    };
    for (int64_t i = r(1, 15); i > 0; --i) {
      Kept& k = kept[r(0, 2)];
      std::string name;
      if (!k.names.empty() && r(0, 3) == 0) {
        name = fold(k.names[static_cast<size_t>(r(0, static_cast<int64_t>(k.names.size()) - 1))]);
      } else {
        for (int64_t n = r(1, 6); n > 0; --n) name += kPieces[r(0, 11)];
      }
      PresetWords w;
      w.Type = static_cast<int32_t>(r(INT32_MIN, INT32_MAX));
      for (int32_t& p : w.Params) p = static_cast<int32_t>(r(INT32_MIN, INT32_MAX));
      const bool fits = k.store.NameFault(name) == IniNameFault::None;
      EXPECT_EQ(k.store.Store(name, EncodePreset(w)), fits) << name;
      if (!fits) continue;
      size_t at = 0;
      while (at < k.names.size() && fold(k.names[at]) != fold(name)) ++at;
      if (at == k.names.size()) {
        k.names.push_back(name);
        k.words.push_back(w);
      } else {
        k.words[at] = w;
      }
    }
    const std::string bytes = test::ReadFile(home.File("tonwerk.ini"));
    for (const Kept& k : kept) {
      EXPECT_EQ(k.store.Names(), k.names);
      for (size_t i = 0; i < k.names.size(); ++i) {
        SCOPED_TRACE(k.names[i]);
        const std::string value = k.store.Value(k.names[i]);
        const PresetWords back = DecodePreset(value);
        EXPECT_EQ(back.Type, k.words[i].Type);
        EXPECT_TRUE(std::equal(std::begin(back.Params), std::end(back.Params), std::begin(k.words[i].Params)));
        EXPECT_EQ(EncodePreset(back), value);
      }
    }
    EXPECT_EQ(IniDocument(bytes).Serialize(), bytes);
  }
}

}  // namespace
}  // namespace tw
