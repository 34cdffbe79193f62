// The type table (arms, rows, defaults, guard) and the catalogue of codes:
// a table of the test types shows the mechanism; every family's table is
// checked against the catalogue of the codes (which arms each side has, by
// the family that owns it), and the catalogue against the sequencer core's
// labels, names and menu lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "core/texts/effect_names.h"
#include "effects/dsp/effect_codes.h"
#include "effects/dsp/effect_slot.h"
#include "effects/dsp/effect_types.h"
#include "effects/effect_catalogue.h"
#include "tests/effects/effect_test_types.h"

namespace tw {
namespace {

// ---------------------------------------------------------------- the table

TEST(EffectTypeTable, FindsEachSidesEntryAndCountsARepeatedCode) {
  // A local table, apart from the test types, that shows the lookup rules.
  EffectTypeTable t;
  constexpr EffectRow rows[] = {{.Param = 0, .Label = "A", .Min = 0, .Max = 1}};
  t.Add(IEType{0x0100, nullptr, nullptr, rows, {}});
  // 0x0190 exists on the system side only, so each side is looked up separately.
  t.Add(SEType{0x0190, nullptr, nullptr, {}, {}});
  // A second insertion entry for 0x0100, this one without rows. Lookup keeps the first, and
  // Repeated reports the code once.
  t.Add(IEType{0x0100, nullptr, nullptr, {}, {}});
  ASSERT_NE(t.FindIE(0x0100), nullptr);
  EXPECT_EQ(t.FindIE(0x0100)->Rows.size(), 1u);  // the first entry stays
  EXPECT_EQ(t.FindSE(0x0100), nullptr);
  EXPECT_NE(t.FindSE(0x0190), nullptr);
  EXPECT_EQ(t.FindIE(0x0190), nullptr);
  ASSERT_EQ(t.Repeated().size(), 1u);
  EXPECT_EQ(t.Repeated()[0], 0x0100);
  // Rows reads one side's entry: one row for insertion, none for the missing system entry.
  EXPECT_EQ(t.Rows(EffectSide::kInsert, 0x0100).size(), 1u);
  EXPECT_TRUE(t.Rows(EffectSide::kSystem, 0x0100).empty());
}

TEST(EffectTypeTable, DefaultsLeaveTheParametersPastTheirList) {
  const EffectTypeTable& t = test::TestTypes();
  int32_t p[kEffectParams];
  // The marker values 1000 + i show which parameters ApplyDefaults wrote.
  for (int i = 0; i < kEffectParams; ++i) p[i] = 1000 + i;
  EXPECT_TRUE(t.ApplyDefaults(EffectSide::kInsert, test::kTestGain, true, p));
  const int32_t expected[] = {100, 10, 0, 5, 50};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p[i], expected[i]) << i;
  for (int i = 5; i < kEffectParams; ++i) EXPECT_EQ(p[i], 1000 + i) << i;
  // An unknown code returns false and leaves p untouched, so p[0] still holds the 100 written
  // above.
  EXPECT_FALSE(t.ApplyDefaults(EffectSide::kInsert, 0x7777, true, p));
  EXPECT_EQ(p[0], 100);
}

TEST(EffectTypeTable, TheDrylevelRowDefaultsByOutputOnTheSystemSideOnly) {
  const EffectTypeTable& t = test::TestTypes();
  struct Case {
    EffectSide side;
    bool master;
    int32_t dry;
  };
  // On the system side the drylevel default follows the master flag (100 or 0); on the insertion
  // side it stays the listed 50.
  for (const Case c : {Case{EffectSide::kSystem, true, 100}, Case{EffectSide::kSystem, false, 0},
                       Case{EffectSide::kInsert, true, 50}, Case{EffectSide::kInsert, false, 50}}) {
    int32_t p[kEffectParams] = {};
    ASSERT_TRUE(t.ApplyDefaults(c.side, test::kTestGain, c.master, p));
    EXPECT_EQ(p[4], c.dry) << c.master;
  }
}

TEST(EffectTypeTable, TheGuardClampsGuardedRowsInEitherOrder) {
  const EffectTypeTable& t = test::TestTypes();
  EffectSetting s;
  s.On = 1;
  s.EffectType = test::kTestGain;
  s.Params[0] = -50;  // a row, not guarded
  s.Params[1] = 0;
  s.Params[2] = -1000;
  s.Params[3] = 77;
  s.Params[9] = -9;  // no row
  const EffectSetting g = t.Guarded(EffectSide::kSystem, s);
  EXPECT_EQ(g.Params[0], -50);
  // Row 1 is guarded to 1..1000, so 0 becomes 1, and row 2's reversed range 100..-100 clamps -1000
  // to -100.
  EXPECT_EQ(g.Params[1], 1);
  EXPECT_EQ(g.Params[2], -100);
  // Row 3 is unguarded, so 77 stays even though the row's Max is 10.
  EXPECT_EQ(g.Params[3], 77);
  EXPECT_EQ(g.Params[9], -9);
  EXPECT_EQ(g.On, 1);
  // A code without rows keeps everything.
  s.EffectType = 0x7777;
  const EffectSetting same = t.Guarded(EffectSide::kInsert, s);
  // Guarded returns a copy, and with no rows for the code every parameter matches the input.
  EXPECT_EQ(std::memcmp(same.Params, s.Params, sizeof s.Params), 0);
}

// ---------------------------------------------------- the families' table

TEST(EffectTypes, EveryEntryIsWellFormed) {
  const EffectTypeTable& t = EffectTypes();
  // gtest streams the message only on failure, so Repeated()[0] is read only when the list has an
  // entry.
  EXPECT_TRUE(t.Repeated().empty()) << "a code entered twice on one side: " << std::hex << t.Repeated()[0];
  // Checks one entry of either side: at most 16 rows and 16 defaults, rows numbered by position,
  // each with a label id or label text and a unit, guarded rows with Min unlike Max, and a code
  // within 16 bits.
  auto check = [](int32_t code, std::span<const EffectRow> rows, std::span<const int32_t> defaults, const char* side) {
    SCOPED_TRACE(std::string(side) + " " + std::to_string(code));
    EXPECT_LE(rows.size(), 16u);
    EXPECT_LE(defaults.size(), 16u);
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].Param, static_cast<int32_t>(i)) << "rows stand in parameter order";
      EXPECT_TRUE(rows[i].LabelId != 0 || rows[i].Label != nullptr) << "row " << i << " has a label";
      EXPECT_NE(rows[i].Unit, nullptr);
      if (rows[i].Guarded) {
        // Either order of Min and Max passes, as the guard clamps both; equal ends would leave a
        // single value.
        EXPECT_NE(rows[i].Min, rows[i].Max);
      }
    }
    EXPECT_GE(code, 0);
    EXPECT_LE(code, 0xFFFF);
  };
  for (const IEType& type : t.IETypes()) check(type.Code, type.Rows, type.Defaults, "IE");
  for (const SEType& type : t.SETypes()) check(type.Code, type.Rows, type.Defaults, "SE");
}

// -------------------------------------------------------------- catalogue

// The codes as the effect engine catalogues them: for each side whether its
// menu offers the code (m), its set-up (s) and its processing (p) have an
// arm, and the family that builds them.
struct MatrixRow {
  int32_t code;
  // Three characters per side: 'm' at 0 for a menu entry, 's' at 1 for a set-up arm, 'p' at 2 for
  // a processing arm, and '-' where one is absent. For example, "-s-" is a set-up without menu or
  // processing.
  const char* ie;
  const char* se;
  int family;  // the family's chapter: 103 .. 127
};

// Ordered by code. A code may have arms without a menu entry (0x3E00, "-sp") or nothing on either
// side (0x2800, "---").
const MatrixRow kMatrix[] = {
    {0x0000, "msp", "msp", 103},
    {0x0100, "msp", "msp", 103},
    {0x0180, "msp", "msp", 103},
    {0x0190, "---", "msp", 103},
    {0x01A0, "msp", "msp", 103},
    {0x01B0, "---", "msp", 103},
    {0x0200, "msp", "msp", 104},
    {0x0210, "---", "msp", 104},
    {0x0280, "msp", "msp", 104},
    {0x0300, "msp", "msp", 103},
    {0x0310, "---", "msp", 103},
    {0x0320, "msp", "msp", 103},
    {0x0330, "---", "msp", 103},
    {0x0340, "msp", "msp", 104},
    {0x0350, "---", "msp", 104},
    {0x0380, "msp", "---", 104},
    {0x0400, "msp", "msp", 104},
    {0x0410, "msp", "msp", 104},
    {0x0600, "msp", "msp", 105},
    {0x0800, "msp", "msp", 105},
    {0x0900, "-s-", "---", 105},
    {0x0C00, "msp", "msp", 105},
    {0x1000, "msp", "msp", 106},
    {0x1010, "---", "---", 106},
    {0x1500, "msp", "msp", 106},
    {0x1510, "---", "msp", 106},
    {0x1800, "msp", "msp", 107},
    {0x1810, "---", "msp", 107},
    {0x1B00, "msp", "msp", 107},
    {0x1D00, "msp", "msp", 107},
    {0x2000, "msp", "msp", 120},
    {0x2010, "---", "msp", 120},
    {0x2040, "msp", "msp", 120},
    {0x2200, "msp", "msp", 120},
    {0x2210, "---", "msp", 120},
    {0x2240, "msp", "msp", 120},
    {0x2400, "msp", "msp", 120},
    {0x2440, "msp", "msp", 120},
    {0x2800, "---", "---", 121},
    {0x2E00, "msp", "msp", 121},
    {0x2E10, "---", "---", 121},
    {0x2E80, "msp", "msp", 121},
    {0x3000, "msp", "msp", 122},
    {0x3010, "msp", "msp", 122},
    {0x3100, "---", "---", 122},
    {0x3110, "---", "---", 122},
    {0x3200, "msp", "msp", 122},
    {0x3400, "msp", "msp", 123},
    {0x3480, "msp", "msp", 123},
    {0x3500, "msp", "msp", 123},
    {0x3510, "msp", "msp", 123},
    {0x3520, "msp", "msp", 123},
    {0x3530, "msp", "msp", 123},
    {0x3800, "msp", "msp", 124},
    {0x3900, "---", "---", 124},
    {0x3A00, "msp", "msp", 124},
    {0x3C00, "msp", "msp", 124},
    {0x3E00, "-sp", "-sp", 125},
    {0x4000, "---", "msp", 125},
    {0x4010, "---", "msp", 125},
    {0x4100, "---", "msp", 125},
    {0x5000, "---", "---", 126},
    {0x5800, "---", "-s-", 126},
    {0x6000, "msp", "---", 127},
    {0x6010, "msp", "---", 127},
    {0x6100, "msp", "msp", 127},
    {0x7000, "msp", "msp", 127},
};

// Linear search that returns null for a code not in the matrix.
const MatrixRow* MatrixOf(int32_t code) {
  for (const MatrixRow& r : kMatrix)
    if (r.code == code) return &r;
  return nullptr;
}

TEST(EffectCatalogue, AgreesWithTheCoresNamesAndLists) {
  // Counts codes with a label or a menu index on each side, for the fixed totals checked after the
  // loop.
  int ieLabels = 0, seLabels = 0, ieMenu = 0, seMenu = 0;
  for (const EffectCode& c : EffectCatalogue()) {
    SCOPED_TRACE(c.Code);
    if (!c.Insert.Label.empty()) ++ieLabels;
    if (!c.System.Label.empty()) ++seLabels;
    if (c.Insert.MenuIndex >= 0) ++ieMenu;
    if (c.System.MenuIndex >= 0) ++seMenu;
    EXPECT_NE(c.Family, EffectFamily::kUnknown);
    EXPECT_NE(std::string(FamilyName(c.Family)), "");
    // Only two codes carry different labels on the two sides.
    if (!c.Insert.Label.empty() && !c.System.Label.empty() && c.Code != 0x0200 && c.Code != 0x1B00) {
      EXPECT_EQ(c.Insert.Label, c.System.Label);
    }
    const MatrixRow* row = MatrixOf(c.Code);
    if (row == nullptr) continue;  // a code with rows only (0x1100)
    // A menu index of 0 or more must match an 'm' in the matrix, on each side.
    EXPECT_EQ(c.Insert.MenuIndex >= 0, row->ie[0] == 'm');
    EXPECT_EQ(c.System.MenuIndex >= 0, row->se[0] == 'm');
    // The catalogue's insertion menu index must equal the core's own code-to-index mapping, which
    // also covers codes without a menu entry.
    EXPECT_EQ(c.Insert.MenuIndex, InsertEffectCodeToIndex(c.Code));
  }
  EXPECT_EQ(ieLabels, 53);
  EXPECT_EQ(seLabels, 61);
  EXPECT_EQ(ieMenu, 44);
  EXPECT_EQ(seMenu, 54);
  const EffectCode* limiter = FindEffectCode(0x0200);
  ASSERT_NE(limiter, nullptr);
  EXPECT_EQ(limiter->Insert.Label, "Limiter");
  EXPECT_EQ(limiter->System.Label, "Limit");
  const EffectCode* lcr = FindEffectCode(0x1B00);
  ASSERT_NE(lcr, nullptr);
  EXPECT_EQ(lcr->Insert.Label, "3T.Delay");
  EXPECT_EQ(lcr->System.Label, "DelayLCR");
  // The catalogue's system name must equal the sequencer core's name for the same code.
  EXPECT_EQ(lcr->System.Name, GetSEffectName(0x1B00));
  EXPECT_EQ(FindEffectCode(0x7777), nullptr);
  // Every code of the matrix is catalogued.
  for (const MatrixRow& r : kMatrix) EXPECT_NE(FindEffectCode(r.code), nullptr) << std::hex << r.code;
}

// A family's arms arrive together: each family either has none of its arms
// in the table yet or every one the matrix gives it, on both sides, and
// then rows for every code its menus offer. The counts reach 46 and 45
// (insertion set-up and processing) and 56 and 55 (system) when all are in.
TEST(EffectCatalogue, EachFamilysArmsAreAllInOrNotAtAll) {
  const EffectTypeTable& t = EffectTypes();
  std::map<int, std::pair<int, int>> armsByFamily;  // family: arms in the table, arms in the matrix
  int ieSetup = 0, ieProcess = 0, seSetup = 0, seProcess = 0;
  for (const MatrixRow& r : kMatrix) {
    const IEType* ie = t.FindIE(r.code);
    const SEType* se = t.FindSE(r.code);
    // An arm counts as present when the side's entry exists and its function pointer is set.
    const bool have[4] = {ie && ie->Setup, ie && ie->Process, se && se->Setup, se && se->Process};
    const bool want[4] = {r.ie[1] == 's', r.ie[2] == 'p', r.se[1] == 's', r.se[2] == 'p'};
    for (int k = 0; k < 4; ++k) {
      // An arm the matrix does not give is an error, even for a family only partly in the table.
      EXPECT_FALSE(have[k] && !want[k]) << std::hex << r.code << " has an arm the catalogue does not give it (" << k
                                        << ")";
      armsByFamily[r.family].first += have[k];
      armsByFamily[r.family].second += want[k];
    }
    ieSetup += have[0];
    ieProcess += have[1];
    seSetup += have[2];
    seProcess += have[3];
  }
  int complete = 0;
  for (const auto& [family, arms] : armsByFamily) {
    // A family passes with no arms in the table or with exactly its matrix count. A family whose
    // matrix gives no arms counts as complete.
    EXPECT_TRUE(arms.first == 0 || arms.first == arms.second)
        << "family 6." << family << " has " << arms.first << " of its " << arms.second << " arms";
    if (arms.first != arms.second) continue;
    ++complete;
    for (const MatrixRow& r : kMatrix) {
      if (r.family != family) continue;
      // A complete family must have rows for every code its menus offer.
      if (r.ie[0] == 'm') {
        EXPECT_FALSE(t.Rows(EffectSide::kInsert, r.code).empty()) << std::hex << r.code;
      }
      if (r.se[0] == 'm') {
        EXPECT_FALSE(t.Rows(EffectSide::kSystem, r.code).empty()) << std::hex << r.code;
      }
    }
  }
  // The totals are upper bounds while families are missing, and exact once every family is
  // complete.
  EXPECT_LE(ieSetup, 46);
  EXPECT_LE(ieProcess, 45);
  EXPECT_LE(seSetup, 56);
  EXPECT_LE(seProcess, 55);
  if (complete == static_cast<int>(armsByFamily.size())) {
    EXPECT_EQ(ieSetup, 46);
    EXPECT_EQ(ieProcess, 45);
    EXPECT_EQ(seSetup, 56);
    EXPECT_EQ(seProcess, 55);
  }
}

// The types that keep work memory are those the release lists name, at
// their defaults at every rate band.
TEST(EffectCatalogue, OnlyTheListedTypesKeepWorkMemory) {
  const EffectTypeTable& t = EffectTypes();
  // Each type is set up at its defaults at four sample rates with eight output channels, then
  // released straight after.
  for (int32_t rate : {32000, 48000, 96000, 192000}) {
    EffectContext cx;
    cx.SampleRate = rate;
    cx.OutChannelCount = 8;
    for (const IEType& type : t.IETypes()) {
      EffectSetting s;
      s.On = 1;
      s.EffectType = type.Code;
      // Insertion defaults are applied with the master flag set; the return value is not checked.
      t.ApplyDefaults(EffectSide::kInsert, type.Code, true, s.Params);
      TIEState ie;
      SetupIE(s, ie, cx);
      // Any insertion buffer must belong to a code that IEOwnsBuffer names.
      if (ie.Buffer != nullptr) {
        EXPECT_TRUE(IEOwnsBuffer(type.Code)) << std::hex << type.Code;
      }
      FreeIE(ie);
    }
    for (const SEType& type : t.SETypes()) {
      for (int32_t pair = 0; pair < 4; ++pair) {
        EffectSetting s;
        s.On = 1;
        s.EffectType = type.Code;
        // Pair 0 is set up as the master output, so system defaults that depend on the flag, such
        // as drylevel, may differ from the other pairs.
        t.ApplyDefaults(EffectSide::kSystem, type.Code, pair == 0, s.Params);
        TSEState se;
        SetupSE(s, se, pair, cx);
        // A first buffer needs either ownership list, while a second buffer needs the both-buffers
        // list.
        if (se.Buffer != nullptr) {
          EXPECT_TRUE(SEOwnsBothBuffers(type.Code) || SEOwnsBufferOnly(type.Code)) << std::hex << type.Code;
        }
        if (se.Buffer2 != nullptr) {
          EXPECT_TRUE(SEOwnsBothBuffers(type.Code)) << std::hex << type.Code;
        }
        FreeSE(se);
      }
    }
  }
}

TEST(EffectCodes, FamiliesByHighByte) {
  // The family follows the high byte, so 0x0000 and 0x0410 both fall in dynamics.
  EXPECT_EQ(FamilyOfCode(0x0000), EffectFamily::kDynamics);
  EXPECT_EQ(FamilyOfCode(0x0410), EffectFamily::kDynamics);
  EXPECT_EQ(FamilyOfCode(0x0900), EffectFamily::kDistortion);
  EXPECT_EQ(FamilyOfCode(0x1D00), EffectFamily::kDelay);
  // 0x1100, a reverb's editor rows without a label, is a reverb.
  EXPECT_EQ(FamilyOfCode(0x1100), EffectFamily::kReverb);
  // 0x1200, next to the reverb byte, has no family.
  EXPECT_EQ(FamilyOfCode(0x1200), EffectFamily::kUnknown);
  EXPECT_EQ(FamilyOfCode(0x2E80), EffectFamily::kRingModulation);
  EXPECT_EQ(FamilyOfCode(0x3E00), EffectFamily::kEnhancer);
  EXPECT_EQ(FamilyOfCode(0x7000), EffectFamily::kLoFi);
  // Unused high bytes, the none and plug-in codes, and a code past 16 bits all give kUnknown.
  for (int32_t code : {0x0500, 0x7100, kEfxNone, kEfxPlugin, 0x10000})
    EXPECT_EQ(FamilyOfCode(code), EffectFamily::kUnknown) << std::hex << code;
  // 0x1100 keeps an insertion buffer, and 0x4010 keeps only its first system buffer.
  EXPECT_TRUE(IEOwnsBuffer(0x1100));
  EXPECT_FALSE(IEOwnsBuffer(0x0100));
  EXPECT_TRUE(SEOwnsBufferOnly(0x4010));
  EXPECT_FALSE(SEOwnsBothBuffers(0x4010));
}

}  // namespace
}  // namespace tw
