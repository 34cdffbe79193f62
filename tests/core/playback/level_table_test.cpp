/*
 * Checks the level table: step 192 is 0 dB with gain 1, step 256 is +10 dB, step 0 is silence,
 * along with clamping and the mapping of old signed levels to steps.
 */
#include "core/playback/level_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tw {
namespace {

TEST(LevelTable, TellingRows) {
  struct Row {
    int step;
    const char* text;
  };
  const Row rows[] = {
      {256, "10.00db"}, {193, "0.16db"},   {192, "0.00db"},   {191, "-0.16db"},
      {180, "-1.88db"}, {160, "-5.00db"},  {128, "-10.00db"}, {64, "-20.22db"},
      {32, "-30.18db"}, {16, "-47.32db"},  {1, "-92.54db"},   {0, "-oodb"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(GetLevelTableText(r.step), r.text) << "step " << r.step;
  }
}

TEST(LevelTable, GainIsTwoToTheRoundedLevelOverSix) {
  EXPECT_FLOAT_EQ(GetLevelTableValue(192), 1.0f);
  // Step 160 reads -5.00 dB, so its gain is 2 to the power -5/6, about 0.561.
  EXPECT_FLOAT_EQ(GetLevelTableValue(160), static_cast<float>(std::pow(2.0, -5.0 / 6.0)));
  EXPECT_FLOAT_EQ(GetLevelTableValue(256), static_cast<float>(std::pow(2.0, 10.0 / 6.0)));
  EXPECT_EQ(GetLevelTableValue(0), 0.0f);
  for (int s = 1; s < kLevelSteps; ++s) {
    EXPECT_GT(GetLevelTableValue(s), GetLevelTableValue(s - 1)) << "steps rise monotonically at " << s;
  }
  // Step -5 clamps to 0 and gives silence; step 999 clamps to the top and reads like step 256.
  EXPECT_EQ(GetLevelTableValue(-5), 0.0f) << "out-of-range steps are clamped";
  EXPECT_EQ(GetLevelTableText(999), "10.00db");
}

TEST(LevelTable, SignedLevelsOfOldFilesMapToSteps) {
  EXPECT_EQ(LevelToTableIndex(0), 0);
  EXPECT_EQ(LevelToTableIndex(256), 192);
  // 256 and -256 both map to step 192, so the sign of an old level is dropped.
  EXPECT_EQ(LevelToTableIndex(-256), 192);
  EXPECT_EQ(LevelToTableIndex(1 << 20), 0) << "louder than any step: none";
}

}  // namespace
}  // namespace tw
