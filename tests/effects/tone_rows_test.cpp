// The tone family's rows in the registry: for every code and side, the
// labels in order, the defaults and which rows the guard clamps.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "effects/dsp/effect_types.h"

namespace tw {
namespace {
namespace tonerows {

// One expected registry entry: a code on one side, its row labels in row order, the values
// ApplyDefaults writes to the leading parameters, and the parameter indices of the guarded rows.
struct RowsCase {
  int32_t code;
  EffectSide side;
  std::vector<std::string> labels;  // a fixed text, or the text id in hex
  std::vector<int32_t> defaults;
  std::vector<int32_t> guarded;  // the parameters the guard clamps
};

constexpr EffectSide kIE = EffectSide::kInsert, kSE = EffectSide::kSystem;

// A function-local static builds the table once, on first use; a code with entries on both sides
// is listed once per side, each with its own labels, defaults and guards.
const std::vector<RowsCase>& Cases() {
  static const std::vector<RowsCase> cases = {
      {0x3000, kIE, {"Hi", "Mid", "Lo"}, {0, 0, 0}, {}},
      {0x3000, kSE, {"Hi", "Mid", "Lo"}, {0, 0, 0}, {}},
      {0x3010, kSE, {"10kHz", "5kHz", "2.5kHz", "1kHz", "500Hz", "250Hz", "150Hz", "80Hz"}, {0, 0, 0, 0, 0, 0, 0, 0}, {}},
      {0x3100, kIE, {"40180F2A", "40180F0C", "40180F08"}, {100, 100, 0}, {}},
      {0x3110, kIE, {"40180F2A", "40180F0C", "40180F08"}, {100, 100, 0}, {}},
      {0x3200, kSE, {"Hi", "40180F0A", "Mid", "40180F0A", "Lo"}, {0, 10000, 0, 1000, 0}, {1, 3}},
      {0x3400, kIE, {"Hi", "Mid", "Lo"}, {100, 100, 100}, {}},
      {0x3480, kSE, {"Hi", "40180F0A", "Mid", "40180F0A", "Lo"}, {100, 10000, 100, 1000, 100}, {}},
      {0x3500, kIE, {"Hi-Mid-Lo"}, {0}, {}},
      {0x3510, kSE, {"40180F2B"}, {10000}, {}},
      {0x3520, kIE, {"40180F2C", "40180F2B"}, {10000, 1000}, {}},
      {0x3530, kSE, {"40180F2C"}, {1000}, {}},
      {0x3800, kIE, {"LPF", "HPF"}, {221, 9}, {0, 1}},
      {0x3900, kSE, {"LPF", "40180F22"}, {800, 80}, {}},
      {0x3A00, kIE, {"-7", "-6", "-5", "-4", "-3", "-2", "-1", " 0"}, {0, 0, 0, 0, 0, 0, 0, 100}, {}},
      {0x3C00, kIE, {"40180F0A", "40180F23", "40180F12", "40180F13"}, {300, 1000, 80, 0}, {0, 1, 2}},
      {0x3C00, kSE, {"40180F0A", "40180F23", "40180F12", "40180F39", "40180F3A"}, {300, 1000, 80, 0, 0}, {0, 1, 2}},
      {0x3E00, kIE, {"40180F0A", "40180F37", "40180F12"}, {10000, 100, 50}, {0}},
      {0x3E00, kSE, {"40180F0A", "40180F37", "40180F12"}, {10000, 100, 50}, {0}},
      {0x4000, kSE, {"40180F12"}, {25}, {}},
      {0x4010, kSE, {"40180F12", "40180F37"}, {25, 10}, {1}},
      {0x4100, kSE, {"40180F45"}, {50}, {}},
      {0x5000, kIE, {"40180F02", "40180F0D", "40180F0E"}, {-50, 50, 5}, {}},
      {0x5800, kSE, {}, {}, {}},
      {0x6000, kIE, {"40180F10", "40180F21"}, {200, 0}, {}},
      {0x6010, kIE, {"40180F10", "40180F21"}, {200, 0}, {}},
      {0x6100, kSE, {"40180F2E", "40180F2F"}, {2, 15}, {1}},
      {0x7000, kIE, {"40180F30", "40180F0A"}, {8, 2}, {}},
  };
  return cases;
}

// A row carries either a fixed text or a numeric text id; a null Label selects the id, printed as
// eight upper-case hex digits to match the strings in Cases().
std::string LabelOf(const EffectRow& row) {
  if (row.Label != nullptr) return row.Label;
  char id[16];
  // The cast gives %08X the unsigned type it expects, so an id with its top bit set still prints
  // as eight digits.
  std::snprintf(id, sizeof id, "%08X", static_cast<uint32_t>(row.LabelId));
  return id;
}

TEST(ToneRows, EveryCodeHasItsRowsDefaultsAndGuards) {
  const EffectTypeTable& t = EffectTypes();
  for (const RowsCase& c : Cases()) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << (c.side == kIE ? " IE" : " SE"));
    // The case stops here when the code is missing, since Rows and ApplyDefaults below would have
    // nothing to check.
    ASSERT_TRUE(c.side == kIE ? t.FindIE(c.code) != nullptr : t.FindSE(c.code) != nullptr);
    const auto rows = t.Rows(c.side, c.code);
    ASSERT_EQ(rows.size(), c.labels.size());
    std::vector<int32_t> guarded;
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(LabelOf(rows[i]), c.labels[i]) << i;
      // Guarded indices are gathered from each row's Param in row order, so an expected list must
      // keep that order, as {0, 1, 2} does for the Wah.
      if (rows[i].Guarded) guarded.push_back(rows[i].Param);
    }
    EXPECT_EQ(guarded, c.guarded);
    int32_t p[kEffectParams];
    // Every slot starts at the sentinel 12345 so the check after the defaults can see where
    // ApplyDefaults stopped writing.
    for (int32_t& v : p) v = 12345;
    ASSERT_TRUE(t.ApplyDefaults(c.side, c.code, false, p));
    for (size_t i = 0; i < c.defaults.size(); ++i) EXPECT_EQ(p[i], c.defaults[i]) << i;
    // The slot just past the defaults must still hold the sentinel; for 0x5800, which has no
    // defaults, that slot is p[0].
    EXPECT_EQ(p[c.defaults.size()], 12345);
  }
  // Insertion-only and system-only codes have no entry on the other side.
  for (int32_t code : {0x3100, 0x3110, 0x5000, 0x6000, 0x6010}) EXPECT_EQ(t.FindSE(code), nullptr) << std::hex << code;
  for (int32_t code : {0x4000, 0x4010, 0x4100, 0x5800}) EXPECT_EQ(t.FindIE(code), nullptr) << std::hex << code;
}

}  // namespace tonerows
}  // namespace
}  // namespace tw
