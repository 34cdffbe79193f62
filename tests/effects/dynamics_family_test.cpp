// The dynamics family as a whole: its entries in the type table (rows,
// defaults, guarded rows), blocks cut anywhere giving what one long block
// gives for every type on both sides, and stored values outside the guarded
// rows setting up clamped with finite output.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/dsp/effect_types.h"
#include "tests/effects/dynamics_test_support.h"

namespace tw::dyntest {
namespace {


constexpr EffectSide kIE = EffectSide::kInsert, kSE = EffectSide::kSystem;

// Every code of the family on its sides: the number of rows, the guarded
// parameters (bit i: Pi) and the defaults.
struct DynEntry {
  EffectSide side;
  int32_t code;
  size_t rows;
  unsigned guarded;
  std::vector<int32_t> defaults;
};

const std::vector<DynEntry>& DynEntries() {
  static const std::vector<DynEntry> entries = {
      {kIE, 0x0000, 1, 0, {60}},
      {kSE, 0x0000, 1, 0, {60}},
      {kIE, 0x0100, 3, 0, {-600, 10, 30}},
      {kSE, 0x0100, 3, 0, {-600, 10, 30}},
      {kIE, 0x0180, 5, 0, {-200, 32, 10, 200, 0}},
      {kSE, 0x0180, 5, 0, {-200, 32, 10, 200, 0}},
      {kSE, 0x0190, 6, 0, {-200, 32, 10, 200, 0, 0}},
      {kIE, 0x01A0, 7, 1u << 2, {-200, 32, 1, 100, 10, 200, 0}},
      {kSE, 0x01A0, 7, 1u << 2, {-200, 32, 1, 100, 50, 200, 0}},
      {kSE, 0x01B0, 8, 1u << 2, {-200, 32, 1, 100, 50, 200, 0, 0}},
      {kIE, 0x0200, 3, 0, {-60, 10, 200}},
      {kSE, 0x0200, 3, 0, {-60, 10, 200}},
      {kSE, 0x0210, 4, 0, {-60, 10, 200, 0}},
      {kIE, 0x0280, 4, 1u << 2 | 1u << 3, {30, 0, 5, 10}},
      {kSE, 0x0280, 4, 1u << 2 | 1u << 3, {30, 0, 5, 10}},
      {kIE, 0x0300, 5, 0, {-60, 32, 10, 200, 0}},
      {kSE, 0x0300, 5, 0, {-60, 32, 10, 200, 0}},
      {kSE, 0x0310, 6, 0, {-60, 32, 10, 200, 0, 0}},
      {kIE, 0x0320, 7, 1u << 2, {-60, 32, 1, 100, 50, 200, 0}},
      {kSE, 0x0320, 7, 1u << 2, {-60, 32, 1, 100, 50, 200, 0}},
      {kSE, 0x0330, 8, 1u << 2, {-60, 32, 1, 100, 50, 200, 0, 0}},
      {kIE, 0x0340, 5, 1u << 2 | 1u << 3, {-10, 50, 10, 50, 20}},
      {kSE, 0x0340, 5, 1u << 2 | 1u << 3, {-10, 50, 10, 50, 20}},
      {kSE, 0x0350, 6, 1u << 2 | 1u << 3, {-10, 50, 10, 50, 20, 0}},
      {kIE, 0x0380, 5, 1u << 4, {-180, 64, 10, 200, 977}},
      {kIE, 0x0400, 1, 0, {-15}},
      {kSE, 0x0400, 1, 0, {-15}},
      {kIE, 0x0410, 2, 1u << 1, {-15, 50}},
      {kSE, 0x0410, 2, 1u << 1, {-15, 50}},
      {kIE, 0x0600, 5, 0, {90, 10, -60, 32, 10}},
      {kSE, 0x0600, 5, 0, {90, 10, -60, 32, 10}},
      {kIE, 0x0800, 2, 0, {100, 0}},
      {kSE, 0x0800, 2, 0, {100, 0}},
      {kIE, 0x0900, 2, 0, {100, -120}},
      {kIE, 0x0C00, 3, 1u << 0, {500, 80, 0}},
      {kSE, 0x0C00, 4, 1u << 0, {500, 80, 0, 0}},
  };
  return entries;
}

std::string DynName(const DynEntry& e) {
  char text[32];
  std::snprintf(text, sizeof text, "%s %04X", e.side == kIE ? "IE" : "SE", static_cast<unsigned>(e.code));
  return text;
}

TEST(DynamicsTypes, EveryCodeHasItsRowsDefaultsAndGuardedRows) {
  const EffectTypeTable& t = EffectTypes();
  for (const DynEntry& e : DynEntries()) {
    SCOPED_TRACE(DynName(e));
    const auto rows = t.Rows(e.side, e.code);
    ASSERT_EQ(rows.size(), e.rows);
    unsigned guarded = 0;
    for (const EffectRow& r : rows) guarded |= r.Guarded ? 1u << r.Param : 0u;
    EXPECT_EQ(guarded, e.guarded);
    int32_t p[kEffectParams];
    for (int32_t& v : p) v = 7777;
    ASSERT_TRUE(t.ApplyDefaults(e.side, e.code, true, p));
    for (size_t i = 0; i < e.defaults.size(); ++i) EXPECT_EQ(p[i], e.defaults[i]) << "P" << i;
    EXPECT_EQ(p[e.defaults.size()], 7777) << "the parameter past the defaults keeps its value";
  }
  // The sides that have no entry: the insertion side has no linked or LR
  // forms, the system side no de-esser and no Fuzz.
  for (int32_t code : {0x0190, 0x01B0, 0x0210, 0x0310, 0x0330, 0x0350}) EXPECT_EQ(t.FindIE(code), nullptr) << code;
  for (int32_t code : {0x0380, 0x0900}) EXPECT_EQ(t.FindSE(code), nullptr) << code;
  const IEType* fuzz = t.FindIE(0x0900);
  ASSERT_NE(fuzz, nullptr);
  EXPECT_NE(fuzz->Setup, nullptr);
  EXPECT_EQ(fuzz->Process, nullptr) << "Fuzz only sets up";
}

TEST(DynamicsTypes, RowsCarryTheirLabelsUnitsRangesAndScales) {
  const EffectTypeTable& t = EffectTypes();
  struct Row {
    EffectSide side;
    int32_t code, param, label;
    const char* text;
    const char* unit;
    int32_t min, max, scale;
  };
  const Row rows[] = {
      {kIE, 0x0000, 0, 0x40180F01, nullptr, "db", -180, 180, 10},
      {kIE, 0x0100, 2, 0x40180F04, nullptr, "ms", 0, 1000, 1},
      {kSE, 0x0190, 5, 0x40180F38, nullptr, "%", 0, 100, 0},
      {kIE, 0x0320, 1, 0x40180F07, nullptr, ":1", 0, 127, 20},
      {kIE, 0x0320, 2, 0, "Peak-RMS", "", 1, 256, 0},
      {kSE, 0x01B0, 3, 0, "Soft-Hard", "", 0, 100, 0},
      {kIE, 0x0280, 1, 0x40180F33, nullptr, "db", -180, 0, 10},
      {kSE, 0x0280, 3, 0x40180F05, nullptr, "ms", 1, 100, 10},
      {kIE, 0x0340, 0, 0x40180F09, nullptr, "db", -960, 0, 10},
      {kSE, 0x0350, 1, 0x40180F34, nullptr, "%", -200, 200, 0},
      {kIE, 0x0380, 4, 0x40180F0A, nullptr, "Hz", 10, 2000, 1},
      {kIE, 0x0400, 0, 0x40180F0B, nullptr, "^X", 100, -100, 30},  // the larger value at the left
      {kSE, 0x0410, 0, 0x40180F0B, nullptr, "^X", 100, -400, 30},
      {kIE, 0x0410, 1, 0x40180F0C, nullptr, "ms", 1, 1000, 10},
      {kSE, 0x0600, 3, 0x40180F07, nullptr, ":1", -127, 127, 20},
      {kIE, 0x0600, 0, 0x40180F0D, nullptr, "%", 1, 200, 0},
      {kIE, 0x0900, 1, 0x40180F11, nullptr, "db", -180, 0, 10},
      {kIE, 0x0C00, 0, 0x40180F0A, nullptr, "Hz", 1, 1000, 100},
      {kIE, 0x0C00, 2, 0x40180F13, nullptr, "Deg", 0, 360, 0},
      {kSE, 0x0C00, 2, 0x40180F39, nullptr, "Deg", 0, 360, 0},
      {kSE, 0x0C00, 3, 0x40180F3A, nullptr, "Deg", 0, 360, 0},
  };
  for (const Row& want : rows) {
    SCOPED_TRACE(std::to_string(want.code) + " P" + std::to_string(want.param));
    const auto all = t.Rows(want.side, want.code);
    ASSERT_LT(static_cast<size_t>(want.param), all.size());
    const EffectRow& r = all[static_cast<size_t>(want.param)];
    EXPECT_EQ(r.LabelId, want.label);
    if (want.text != nullptr) {
      ASSERT_NE(r.Label, nullptr);
      EXPECT_STREQ(r.Label, want.text);
    }
    EXPECT_STREQ(r.Unit, want.unit);
    EXPECT_EQ(r.Min, want.min);
    EXPECT_EQ(r.Max, want.max);
    EXPECT_EQ(r.Scale, want.scale);
  }
}

// Every type, at its defaults and at settings that move it hard, gives the
// same samples and the same cells whether its input comes in one block, in
// engine blocks or in irregular cuts.
TEST(DynamicsTypes, BlocksCutAnywhereGiveWhatOneLongBlockGives) {
  const std::vector<float> a = Program(9000, 21), b = Program(9000, 22);
  for (int32_t rate : {44100, 96000}) {
    for (const DynEntry& e : DynEntries()) {
      std::vector<std::vector<int32_t>> settings = {e.defaults};
      std::vector<int32_t> hard = e.defaults;
      for (size_t i = 0; i < hard.size(); ++i) hard[i] = hard[i] / 3 + (i % 2 == 0 ? 1 : -1);
      settings.push_back(hard);
      for (const auto& params : settings) {
        EffectSetting s = Setting(e.code, {});
        for (size_t i = 0; i < params.size(); ++i) s.Params[i] = params[i];
        SCOPED_TRACE(DynName(e) + " at " + std::to_string(rate) + " P0 " + std::to_string(params[0]));
        if (e.side == kIE) {
          const std::vector<float> whole = RunIE(s, a, rate, 1 << 20);
          for (int block : {256, 1, 0})
            EXPECT_EQ(FirstDifference(RunIE(s, a, rate, block), whole), -1) << "block " << block;
        } else {
          const auto whole = RunSE(s, a, b, rate, 1 << 20);
          for (int block : {256, 1, 0}) {
            const auto cut = RunSE(s, a, b, rate, block);
            EXPECT_EQ(FirstDifference(cut.first, whole.first), -1) << "A, block " << block;
            EXPECT_EQ(FirstDifference(cut.second, whole.second), -1) << "B, block " << block;
          }
        }
      }
    }
  }
}

// Stored values past the guarded rows' ends: the set-up works on the
// clamped values (the slot keeps its own) and the output stays finite.
TEST(DynamicsTypes, StoredValuesPastTheGuardedRowsSetUpClampedWithFiniteOutput) {
  struct Case {
    EffectSide side;
    EffectSetting s;
    int cell;         // an int cell the clamped value sets
    int32_t wanted;   // its value
  };
  const Case cases[] = {
      {kIE, Setting(0x01A0, {-200, 32, 0, 100, 10, 200, 0}), 6, 1},     // Peak-RMS 0: N = 1
      {kSE, Setting(0x0330, {-60, 32, -9, 100, 50, 200, 0, 50}), 6, 1},
      {kSE, Setting(0x0320, {-60, 32, 100000, 100, 50, 200, 0}), 6, 256},
      {kIE, Setting(0x0280, {30, 0, 0, 0}), 0, 4},                        // attack 0: 0.1 ms at 44.1 kHz
      {kSE, Setting(0x0280, {30, 0, -2147483647 - 1, 2147483647}), 2, 441},  // release 100 ms
      {kIE, Setting(0x0340, {-10, 50, -5, 50, 20}), 1, 0},                // attack -5: no delay
      {kSE, Setting(0x0350, {-10, 50, 5000, 0, 20, 100}), 2, 22050 + 44},  // window 500 ms + 1 ms
      {kIE, Setting(0x0410, {-15, 0}), 1, 2},                             // speed 0: H of 0.1 ms
      {kSE, Setting(0x0410, {-400, -3}), 2, 4},
      {kIE, Setting(0x0C00, {0, 80, 0}), 2, 2205000},                     // frequency 0: 0.01 Hz
      {kSE, Setting(0x0C00, {-100, 100, 90, 270}), 2, 2205000},
  };
  const std::vector<float> a = Program(6000, 3), b = Program(6000, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.s.EffectType) + " P2 " + std::to_string(c.s.Params[2]));
    if (c.side == kIE) {
      TIEState st;
      SetupIE(c.s, st, Context(44100));
      EXPECT_EQ(st.CoefI(c.cell), c.wanted);
      FreeIE(st);
      EXPECT_TRUE(AllFinite(RunIE(c.s, a, 44100)));
    } else {
      TSEState st;
      SetupSE(c.s, st, 0, Context(44100));
      EXPECT_EQ(st.CoefI(c.cell), c.wanted);
      FreeSE(st);
      const auto out = RunSE(c.s, a, b, 44100);
      EXPECT_TRUE(AllFinite(out.first));
      EXPECT_TRUE(AllFinite(out.second));
    }
  }
  // The de-esser's frequency 0 would warp to an infinite coefficient: it
  // sets up as 100 Hz.
  TIEState de, de100;
  SetupIE(Setting(0x0380, {-180, 64, 10, 200, 0}), de, Context(48000));
  SetupIE(Setting(0x0380, {-180, 64, 10, 200, 10}), de100, Context(48000));
  EXPECT_EQ(de.CoefF(4), de100.CoefF(4));
  EXPECT_TRUE(std::isfinite(de.CoefF(36)));
  FreeIE(de);
  FreeIE(de100);
  EXPECT_TRUE(AllFinite(RunIE(Setting(0x0380, {-180, 64, 10, 200, -40}), a, 48000)));
}

// The look-ahead and release lengths of the level maximiser are at least a
// sample at any rate: below 10 kHz its shortest attack would give none.
TEST(DynamicsTypes, TheLevelMaximisersLengthsAreAtLeastASampleAtAnyRate) {
  for (int32_t rate : {8000, 9999, 10000, 44100, 192000}) {
    TIEState st;
    SetupIE(Setting(0x0280, {0, 0, 1, 1}), st, Context(rate));
    const int32_t want = std::max<int32_t>(rate / 10000, 1);
    EXPECT_EQ(st.CoefI(0), want) << rate;
    EXPECT_EQ(st.CoefI(2), want) << rate;
    EXPECT_EQ(st.CoefF(32), 1.0f / static_cast<float>(want));
    EXPECT_EQ(st.BufferBytes, 4 * want);
    FreeIE(st);
  }
}

}  // namespace
}  // namespace tw::dyntest
