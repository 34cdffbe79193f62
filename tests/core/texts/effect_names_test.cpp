/*
 * Checks the effect name tables for insert and system effects. These hold short labels
 * (InsertEffectName, SystemEffectName), full names (GetIEffectName, GetSEffectName), and the
 * position lists that the editors' type boxes offer, with code/index conversion both ways. Named
 * codes are gathered by scanning the whole 0..0xFFFF range, so the tests compare the sets whole
 * rather than sampling them.
 */
#include "core/texts/effect_names.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/support/cjk.h"

namespace tw {
namespace {

// Every code that has a name in either table.
std::set<int> NamedCodes(std::string (*name)(int)) {
  std::set<int> codes;
  // A code counts as named when the lookup gives a non-empty string.
  for (int code = 0; code <= 0xFFFF; ++code) {
    if (!name(code).empty()) codes.insert(code);
  }
  return codes;
}

TEST(EffectNames, ListsAndTables) {
  EXPECT_EQ(InsertEffectTypeCount(), 44);
  EXPECT_EQ(SysEffectTypeCount(), 54);
  // Codes are written as four hex digits each: 12 characters are the first three insert codes, 16
  // the first four system codes, the fourth being 0190, which the Rows table places at system
  // index 3.
  EXPECT_EQ(InsertEffectCodesText().substr(0, 12), "000001000180");
  EXPECT_EQ(SysEffectCodesText().substr(0, 16), "00000100018001" "90");

  const std::set<int> insertCodes = NamedCodes(InsertEffectName);
  const std::set<int> systemCodes = NamedCodes(SystemEffectName);
  EXPECT_EQ(insertCodes.size(), 53u);
  EXPECT_EQ(systemCodes.size(), 61u);
  // The full names cover exactly the codes the short labels do.
  EXPECT_EQ(NamedCodes(GetIEffectName), insertCodes);
  EXPECT_EQ(NamedCodes(GetSEffectName), systemCodes);

  // Named but not offered in the editors' type boxes.
  std::set<int> unlistedInsert, unlistedSystem;
  // 44 of the 53 insert codes and 54 of the 61 system codes are listed, so 9 and 7 codes are named
  // but unlisted.
  for (int c : insertCodes) {
    if (InsertEffectCodeToIndex(c) < 0) unlistedInsert.insert(c);
  }
  for (int c : systemCodes) {
    if (SysEffectCodeToIndex(c) < 0) unlistedSystem.insert(c);
  }
  EXPECT_EQ(unlistedInsert,
            (std::set<int>{0x0900, 0x1010, 0x2800, 0x2E10, 0x3100, 0x3110, 0x3900, 0x3E00, 0x5000}));
  EXPECT_EQ(unlistedSystem,
            (std::set<int>{0x2800, 0x3100, 0x3110, 0x3900, 0x3E00, 0x5000, 0x5800}));

  // Every position round-trips, and only named codes are listed.
  for (int i = 0; i < InsertEffectTypeCount(); ++i) {
    // Each listed code must map back to its own position and have a name.
    const int code = InsertEffectIndexToCode(i);
    EXPECT_EQ(InsertEffectCodeToIndex(code), i);
    EXPECT_TRUE(insertCodes.count(code)) << std::hex << code;
  }
  for (int i = 0; i < SysEffectTypeCount(); ++i) {
    const int code = SysEffectIndexToCode(i);
    EXPECT_EQ(SysEffectCodeToIndex(code), i);
    EXPECT_TRUE(systemCodes.count(code)) << std::hex << code;
  }
}

TEST(EffectNames, Rows) {
  struct Case {
    int code;
    const char* insertLabel;
    const char* insertName;
    int insertIndex;
    const char* systemLabel;
    const char* systemName;
    int systemIndex;
  } cases[] = {
      {0x0000, "AMP", "Amp", 0, "AMP", "Amp", 0},
      {0x0190, "", "", -1, "ExpandLR", "Expander LR", 3},
      {0x0200, "Limiter", "Limiter", 4, "Limit", "Limiter", 6},
      {0x0350, "", "", -1, "Triclamp LR", "Compressor 3 LR", 14},
      {0x0380, "De-esser", "De-esser", 9, "", "", -1},
      {0x1B00, "3T.Delay", "3 Tap Delay", 18, "DelayLCR", "Delay LCR", 25},
      {0x2800, "P.Shift", "Pitch Shifter", -1, "P.Shift", "Pitch Shifter", -1},
      {0x2E80, "FreqMod", "Frequency Modulation", 27, "FreqMod", "Frequency Modulation", 36},
      {0x3480, "3PIsolat", "3Band Parametric Isolator", 32, "3PIsolat",
       "3Band Parametric Isolator", 41},
      {0x4000, "", "", -1, "Surround", "Surround", 49},
      {0x4100, "", "", -1, "St.Ctrl", "Stereo Controller", 51},
      {0x5800, "", "", -1, "N.Shaper", "Noise Shaper", -1},
      {0x6010, "P.U.Sim2", "Pickup Simulator 2", 41, "", "", -1},
      {0x7000, "S.Lo-Fi", "Simple Lo-Fi", 43, "S.Lo-Fi", "Simple Lo-Fi", 53},
      {-1, "", "", -1, "", "", -1},
      {static_cast<int>(0x80000000u), "", "", -1, "", "", -1},
      {0x0101, "", "", -1, "", "", -1},
  };
  // The last three rows, -1, 0x80000000 (the most negative int) and the unnamed 0x0101, must give
  // empty names and index -1 in both tables.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(InsertEffectName(c.code), c.insertLabel);
    EXPECT_EQ(GetIEffectName(c.code), c.insertName);
    EXPECT_EQ(InsertEffectCodeToIndex(c.code), c.insertIndex);
    EXPECT_EQ(SystemEffectName(c.code), c.systemLabel);
    EXPECT_EQ(GetSEffectName(c.code), c.systemName);
    EXPECT_EQ(SysEffectCodeToIndex(c.code), c.systemIndex);
  }
  // Every name of every code is checked for CJK, not just the rows above.
  for (int code = 0; code <= 0xFFFF; ++code) {
    for (const std::string& name : {InsertEffectName(code), GetIEffectName(code), SystemEffectName(code),
                                    GetSEffectName(code)}) {
      EXPECT_FALSE(HoldsCjk(name)) << std::hex << code << ": " << name;
    }
  }
  // The last positions, 53 and 43, hold 0x7000; one past the end and -1 give -1.
  EXPECT_EQ(SysEffectIndexToCode(53), 0x7000);
  EXPECT_EQ(SysEffectIndexToCode(54), -1);
  EXPECT_EQ(InsertEffectIndexToCode(-1), -1);
  EXPECT_EQ(InsertEffectIndexToCode(44), -1);
  EXPECT_EQ(InsertEffectIndexToCode(43), 0x7000);
}

}  // namespace
}  // namespace tw
