// Every type of the space family that the type table holds, on both sides:
// blocks of any length give what one long block gives, every pair and rate
// sets up, stored values outside the guarded rows set up clamped and give
// finite output, and the codes that carry only rows pass bit for bit.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "effects/dsp/effect_codes.h"
#include "effects/dsp/space/space_common.h"
#include "tests/effects/space_test_support.h"

namespace tw::spacetest {
namespace family {

bool InFamily(int32_t code) {
  switch (FamilyOfCode(code)) {
    case EffectFamily::kReverb:
    case EffectFamily::kEarlyEcho:
    case EffectFamily::kDelay:
    case EffectFamily::kModulation:
    case EffectFamily::kPitchShift:
    case EffectFamily::kRingModulation:
      return true;
    default:
      return false;
  }
}

struct Type {
  EffectSide side;
  int32_t code;
};

// The family's types with a processing arm.
std::vector<Type> Running() {
  std::vector<Type> out;
  for (const IEType& t : EffectTypes().IETypes())
    if (InFamily(t.Code) && t.Process != nullptr) out.push_back({EffectSide::kInsert, t.Code});
  for (const SEType& t : EffectTypes().SETypes())
    if (InFamily(t.Code) && t.Process != nullptr) out.push_back({EffectSide::kSystem, t.Code});
  return out;
}

std::string Name(const Type& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%s %04X", t.side == EffectSide::kInsert ? "IE" : "SE", t.code);
  return text;
}

// A type's defaults, but for the channel delay, whose defaults pass the
// samples: 2 and 3 ms.
EffectSetting Moving(const Type& t) {
  if (t.code == 0x1D00) return Setting(t.side, t.code, {200, 300});
  return Setting(t.side, t.code);
}

// Runs a type over a and b (b unused on the insertion side) in blocks whose
// lengths come round from `lengths`.
Pair RunInPieces(const Type& t, const EffectSetting& s, Pair x, const EffectContext& cx, int32_t pair,
                 const std::vector<int64_t>& lengths) {
  TIEState ie;
  TSEState se;
  if (t.side == EffectSide::kInsert)
    SetupIE(s, ie, cx);
  else
    SetupSE(s, se, pair, cx);
  size_t k = 0;
  for (int64_t at = 0; at < static_cast<int64_t>(x.a.size());) {
    const int64_t n = std::min<int64_t>(lengths[k++ % lengths.size()], static_cast<int64_t>(x.a.size()) - at);
    bool running = true, produced = true;
    if (t.side == EffectSide::kInsert) {
      ProcessIEBlock(x.a.data() + at, ie, 0, static_cast<int32_t>(n - 1), running, produced, false, cx);
    } else {
      float* chans[2] = {x.a.data() + at, x.b.data() + at};
      ProcessSEBlock(chans, se, 0, static_cast<int32_t>(n - 1), running, produced, false, cx);
    }
    at += n;
  }
  FreeIE(ie);
  FreeSE(se);
  return x;
}

TEST(SpaceFamily, BlocksOfAnyLengthGiveWhatOneLongBlockGives) {
  const std::vector<Type> types = Running();
  ASSERT_FALSE(types.empty());
  for (const Type& t : types) {
    for (int32_t rate : {8000, 44100, 192000}) {
      SCOPED_TRACE(Name(t) + " at " + std::to_string(rate));
      const EffectContext cx = Context(rate);
      const EffectSetting s = Moving(t);
      const int64_t n = std::max(30000, rate / 2);  // longer than every default time
      const Pair x{Noise(n, 3), Noise(n, 4)};
      const Pair whole = RunInPieces(t, s, x, cx, 2, {n});
      const Pair pieces = RunInPieces(t, s, x, cx, 2, {1, 255, 7, 1000, 2, 4096, 33});
      EXPECT_TRUE(SameBits(whole.a, pieces.a));
      EXPECT_TRUE(SameBits(whole.b, pieces.b));
      EXPECT_FALSE(SameBits(whole.a, x.a)) << "the type changes its input";
    }
  }
}

// An impulse and then silence: the tails decay into exact zeros, and the
// floors that make them zeros act where one long block would.
TEST(SpaceFamily, TailsEndInExactZerosWhereverTheBlocksEnd) {
  const int64_t n = 16 * 22050;  // longer than the slowest default decay; the damping's corner below half the rate
  for (const Type& t : Running()) {
    SCOPED_TRACE(Name(t));
    const EffectContext cx = Context(22050);
    const Pair x{Impulse(n), Impulse(n, -0.5f)};
    const Pair whole = RunInPieces(t, Moving(t), x, cx, 3, {n});
    const Pair pieces = RunInPieces(t, Moving(t), x, cx, 3, {1, 3, 4000, 17, 256, 9});
    EXPECT_TRUE(SameBits(whole.a, pieces.a));
    EXPECT_TRUE(SameBits(whole.b, pieces.b));
    for (int64_t i = n - 1000; i < n; ++i) {
      ASSERT_EQ(whole.a[static_cast<size_t>(i)], 0.0f) << i;
      ASSERT_EQ(whole.b[static_cast<size_t>(i)], 0.0f) << i;
    }
  }
}

// The damped types with short times and High 0 (the damping memory is all
// the line carries on): three impulses just above the floor, cut in two at
// every sample, give the samples of one block, also where the memory falls
// below the floor at a cut and the next echo meets it.
TEST(SpaceFamily, TheDampingFloorActsSampleBySample) {
  struct Case {
    Type type;
    std::initializer_list<int32_t> params;
  };
  const Case cases[] = {
      {{EffectSide::kInsert, 0x1000}, {1, 1, 50, 4, 0, 100}},
      {{EffectSide::kSystem, 0x1000}, {1, 1, 50, 50, 4, 0, 100, 100}},
      {{EffectSide::kInsert, 0x1500}, {1, 1, 50, 0, 100}},
      {{EffectSide::kSystem, 0x1500}, {1, 1, 50, 0, 100, 100}},
      {{EffectSide::kSystem, 0x1510}, {1, 1, 50, 50, 0, 100, 100, 100}},
      {{EffectSide::kInsert, 0x1800}, {1, 50, 0, 100}},
      {{EffectSide::kSystem, 0x1800}, {1, 50, 0, 100, 100}},
      {{EffectSide::kSystem, 0x1810}, {1, 50, 50, 0, 100, 100, 100}},
      {{EffectSide::kInsert, 0x1B00}, {1, 2, 3, 50, 0, 100, 100, 100}},
      {{EffectSide::kSystem, 0x1B00}, {1, 2, 3, 50, 0, 100, 100, 100, 100}},
  };
  const EffectContext cx = Context(44100);
  Signal x = Impulse(600, 0x1p-44f);
  x[137] = -0x1p-45f;
  x[263] = 0x1p-46f;
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.type));
    const EffectSetting s = Setting(c.type.side, c.type.code, c.params);
    const Pair whole = RunInPieces(c.type, s, {x, x}, cx, 0, {600});
    for (int64_t cut = 1; cut < 600; ++cut) {
      const Pair two = RunInPieces(c.type, s, {x, x}, cx, 0, {cut, 600});
      ASSERT_TRUE(SameBits(whole.a, two.a) && SameBits(whole.b, two.b)) << "cut at " << cut;
    }
  }
}

// Each guarded row at 0, far below and far above its range, the others at
// their defaults, on every pair.
TEST(SpaceFamily, StoredValuesOutsideTheGuardedRowsGiveFiniteOutput) {
  for (const Type& t : Running()) {
    for (const EffectRow& row : EffectTypes().Rows(t.side, t.code)) {
      if (!row.Guarded) continue;
      for (int32_t stored : {0, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        SCOPED_TRACE(Name(t) + " P" + std::to_string(row.Param) + " = " + std::to_string(stored));
        EffectSetting s = Setting(t.side, t.code);
        s.Params[row.Param] = stored;
        for (int32_t pair = 0; pair < (t.side == EffectSide::kInsert ? 1 : 4); ++pair) {
          const Pair out = RunInPieces(t, s, {Noise(3000, 5), Noise(3000, 6)}, Context(32000), pair, {3000});
          for (size_t i = 0; i < out.a.size(); ++i)
            ASSERT_TRUE(std::isfinite(out.a[i]) && std::isfinite(out.b[i])) << i;
        }
      }
    }
  }
}

// The feedback, high and resonance rows are held: a value stored past one
// (a damaged file or synth state) sets up as the row's end, and the loops
// stay finite where they would grow without end; every type has its
// feedback and high rows held.
TEST(SpaceFamily, StoredValuesPastTheHeldRowsSetUpAtTheirEndsWithFiniteOutput) {
  int held = 0;
  for (const Type& t : Running()) {
    for (const EffectRow& row : EffectTypes().Rows(t.side, t.code)) {
      const bool feedback = row.Min == -99 && row.Max == 99 && row.Unit == std::string("%");
      const bool loop = feedback || row.LabelId == space::label::kHigh || row.LabelId == space::label::kResonance;
      EXPECT_EQ(row.Held, loop) << Name(t) << " P" << row.Param;
      if (!row.Held) continue;
      ++held;
      for (int32_t stored : {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        SCOPED_TRACE(Name(t) + " P" + std::to_string(row.Param) + " = " + std::to_string(stored));
        EffectSetting s = Setting(t.side, t.code);
        s.Params[row.Param] = stored;
        const int32_t end = stored > 0 ? std::max(row.Min, row.Max) : std::min(row.Min, row.Max);
        EXPECT_EQ(EffectTypes().Guarded(t.side, s).Params[row.Param], end);
        EffectSetting atEnd = s;
        atEnd.Params[row.Param] = end;
        const Pair out = RunInPieces(t, s, {Noise(64000, 5), Noise(64000, 6)}, Context(32000), 0, {64000});
        const Pair want = RunInPieces(t, atEnd, {Noise(64000, 5), Noise(64000, 6)}, Context(32000), 0, {64000});
        EXPECT_TRUE(SameBits(out.a, want.a));
        EXPECT_TRUE(SameBits(out.b, want.b));
      }
    }
  }
  EXPECT_GT(held, 20);
}

// Every code of the family on each side: its rows, the parameters guarded,
// the defaults the editor writes and the drylevel among them (100 on a
// master, 0 on a bus).
TEST(SpaceFamily, RowsAndDefaultsOfEveryCode) {
  struct Entry {
    EffectSide side;
    int32_t code;
    size_t rows;
    std::vector<int32_t> guarded;
    std::vector<int32_t> defaults;
    int dry;  // the drylevel parameter, -1: none
  };
  constexpr EffectSide IE = EffectSide::kInsert, SE = EffectSide::kSystem;
  const Entry entries[] = {
      {IE, 0x1000, 6, {0, 1, 2, 3}, {10, 20, 130, 12, 0, 30}, -1},
      {IE, 0x1010, 6, {0, 1, 2, 3}, {10, 20, 130, 12, 0, 30}, -1},
      {IE, 0x1100, 9, {0, 1, 4, 5, 6}, {100, 30, 70, 20, 60, 300, 8, 30, 30}, -1},
      {IE, 0x1500, 5, {0, 1}, {100, 50, 50, 20, 30}, -1},
      {IE, 0x1800, 4, {0}, {250, 40, 50, 30}, -1},
      {IE, 0x1B00, 8, {0, 1, 2}, {400, 200, 100, 40, 50, 10, 20, 30}, -1},
      {IE, 0x1D00, 1, {0}, {0}, -1},
      {IE, 0x2000, 5, {0, 1, 2}, {50, 10, 200, 0, 70}, -1},
      {IE, 0x2040, 6, {0, 1, 2}, {50, 10, 200, 0, 70, 100}, -1},
      {IE, 0x2200, 6, {0, 1, 3}, {20, 80, 60, 20, 0, 40}, -1},
      {IE, 0x2240, 7, {0, 1, 3}, {20, 80, 60, 20, 0, 40, 100}, -1},
      {IE, 0x2400, 7, {0, 1, 4}, {10, 90, -60, 50, 4000, 0, 40}, -1},
      {IE, 0x2440, 8, {0, 1, 4}, {10, 90, -60, 50, 4000, 0, 40, 100}, -1},
      {IE, 0x2800, 2, {}, {0, 0}, -1},
      {IE, 0x2E00, 2, {0}, {400, 50}, -1},
      {IE, 0x2E10, 0, {}, {400, 50}, -1},
      {IE, 0x2E80, 6, {}, {0, 20, 100, 50, 50, 50}, -1},
      {SE, 0x1000, 8, {0, 1, 2, 3, 4}, {10, 20, 130, 140, 8, 0, 30, 100}, 7},
      {SE, 0x1500, 6, {0, 1}, {100, 50, 50, 20, 30, 100}, 5},
      {SE, 0x1510, 8, {0, 1}, {100, 50, 0, 50, 20, 0, 30, 100}, 7},
      {SE, 0x1800, 5, {0}, {250, 40, 50, 30, 100}, 4},
      {SE, 0x1810, 7, {0}, {250, 0, 40, 50, 0, 30, 100}, 6},
      {SE, 0x1B00, 9, {0, 1, 2}, {400, 200, 100, 40, 50, 20, 20, 30, 100}, 8},
      {SE, 0x1D00, 2, {0, 1}, {0, 0}, -1},
      {SE, 0x2000, 7, {0, 1, 2}, {50, 10, 200, 0, 0, 70, 100}, 6},
      {SE, 0x2010, 8, {0, 1, 2}, {50, 10, 200, 0, 0, 0, 70, 100}, 7},
      {SE, 0x2040, 7, {0, 1, 2}, {50, 10, 200, 0, 0, 70, 100}, 6},
      {SE, 0x2200, 8, {0, 1, 3}, {20, 80, 60, 20, 0, 0, 40, 100}, 7},
      {SE, 0x2210, 10, {0, 1, 4}, {20, 80, 0, 60, 20, 0, 0, 0, 40, 100}, 9},
      {SE, 0x2240, 8, {0, 1, 3}, {20, 80, 60, 20, 0, 0, 40, 100}, 7},
      {SE, 0x2400, 9, {0, 1, 4}, {10, 90, -60, 50, 4000, 0, 0, 40, 100}, 8},
      {SE, 0x2440, 9, {0, 1, 4}, {10, 90, -60, 50, 4000, 0, 0, 40, 100}, 8},
      {SE, 0x2800, 2, {}, {0, 0}, -1},
      {SE, 0x2E00, 2, {0}, {400, 50}, -1},
      {SE, 0x2E80, 6, {}, {0, 20, 100, 50, 50, 50}, -1},
  };
  const EffectTypeTable& t = EffectTypes();
  size_t ie = 0, se = 0;
  for (const Entry& e : entries) {
    const Type type{e.side, e.code};
    SCOPED_TRACE(Name(type));
    const std::span<const EffectRow> rows = t.Rows(e.side, e.code);
    EXPECT_EQ(rows.size(), e.rows);
    std::vector<int32_t> guarded;
    for (const EffectRow& r : rows)
      if (r.Guarded) guarded.push_back(r.Param);
    EXPECT_EQ(guarded, e.guarded);
    for (bool master : {true, false}) {
      int32_t p[kEffectParams];
      std::fill(std::begin(p), std::end(p), -7);
      ASSERT_TRUE(t.ApplyDefaults(e.side, e.code, master, p));
      std::vector<int32_t> want = e.defaults;
      if (e.dry >= 0) want[static_cast<size_t>(e.dry)] = master ? 100 : 0;
      EXPECT_EQ(std::vector<int32_t>(p, p + want.size()), want);
      EXPECT_EQ(p[want.size()], -7);
    }
    if (e.dry >= 0) {
      EXPECT_EQ(rows[static_cast<size_t>(e.dry)].LabelId, kDrylevelText);
    }
    (e.side == IE ? ie : se)++;
  }
  // Every entry of the family in the table is listed here.
  size_t tableIE = 0, tableSE = 0;
  for (const IEType& x : t.IETypes()) tableIE += InFamily(x.Code);
  for (const SEType& x : t.SETypes()) tableSE += InFamily(x.Code);
  EXPECT_EQ(tableIE, ie);
  EXPECT_EQ(tableSE, se);
}

TEST(SpaceFamily, CodesWithRowsOnlyPassBitForBit) {
  const Pair x{Noise(2000, 8), Noise(2000, 9)};
  for (int32_t code : {0x1010, 0x1100, 0x2800, 0x2E10}) {
    for (EffectSide side : {EffectSide::kInsert, EffectSide::kSystem}) {
      const Type t{side, code};
      SCOPED_TRACE(Name(t));
      const Pair out = RunInPieces(t, Setting(side, code, {100, 20, 30}), x, Context(44100), 1, {512});
      EXPECT_TRUE(SameBits(out.a, x.a));
      EXPECT_TRUE(SameBits(out.b, x.b));
    }
  }
}

}  // namespace family
}  // namespace tw::spacetest
