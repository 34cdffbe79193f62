// The number rules of the audio mixer and the recording dialog.

#include "audioedit/amixer/mixer_scales.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tw::amixer {
namespace {

// Each row gives a control value with the fader, pan and surround positions it must show. Volume
// follows the size alone: 256 and -256 both give 128, and 1 gives 0. Pan is 64 at 0 and runs from
// 0 to 128, but it is not symmetric: 1 stays at 64 while -1 already gives 63. The 180 row fixes
// the inner points: volume 90, pan 109, surround 128.
TEST(MixerScales, FaderAndKnobPositions) {
  struct Case {
    int value, volume, pan, surround;
  };
  const Case cases[] = {{0, 0, 64, 64}, {256, 128, 128, 64 + 91}, {-256, 128, 0, 64 - 91},
                        {1, 0, 64, 64}, {-1, 0, 63, 63},           {180, 90, 109, 128}};
  for (const Case& c : cases) {
    EXPECT_EQ(VolumeDisplay(c.value), c.volume) << c.value;
    EXPECT_EQ(PanDisplay(c.value), c.pan) << c.value;
    // Surround is compared only within ±180. The ends of that range, 0 and 128, are checked on
    // their own after the loop.
    if (std::abs(c.value) <= 180) {
      EXPECT_EQ(SurroundDisplay(c.value), c.surround) << c.value;
    }
  }
  EXPECT_EQ(SurroundDisplay(-180), 0);
  EXPECT_EQ(SurroundDisplay(180), 128);
}

// Full level (1.0) draws 200 pixels, and the bar never passes 201. Half level draws 167, and 1/64
// or below draws nothing, as does NaN. Peak marks are cut down to a multiple of 3: 202 becomes 67
// * 3 = 201, and half level lands on 168.
TEST(MixerScales, LevelBarsAndPeakMarks) {
  EXPECT_EQ(LevelBarLength(1.0f), 200);
  EXPECT_EQ(LevelBarLength(2.0f), 201) << "at most 201";
  EXPECT_EQ(LevelBarLength(0.5f), 167);
  EXPECT_EQ(LevelBarLength(1.0f / 64), 0) << "drawn only above 1/64";
  EXPECT_EQ(LevelBarLength(0.0f), 0);
  EXPECT_EQ(LevelBarLength(std::nanf("")), 0);
  EXPECT_EQ(PeakMarkOffset(1.0f), 201 / 3 * 3);
  EXPECT_EQ(PeakMarkOffset(4.0f), 201) << "202 div 3 * 3";
  EXPECT_EQ(PeakMarkOffset(0.5f), 168);
  EXPECT_EQ(PeakMarkOffset(0.0f), 0);
  EXPECT_EQ(PeakMarkOffset(1e-9f), 0);
}

TEST(MixerScales, TheKnobReadsThePointersAngle) {
  struct Case {
    int dx, dy, value;
    const char* where;
  };
  const Case cases[] = {
      {0, -10, 64, "straight up"},
      {-364, 1000, 0, "20 degrees left of down"},
      {364, 1000, 128, "20 degrees right of down"},
      {-10, 0, 28, "left: 70 degrees round"},
      {10, 0, 100, "right"},
      {-1, 100, 0, "the gap's left half snaps to 0"},
      {1, 100, 128, "the gap's right half snaps to 128"},
      {0, 100, 128, "straight down (340 degrees) is the top end"},
  };
  for (const Case& c : cases) EXPECT_EQ(KnobValue(c.dx, c.dy), c.value) << c.where;
  // The drawn angle runs backward from 340: 64 steps of 2.5 degrees are 160, and 340 - 160 = 180.
  EXPECT_DOUBLE_EQ(KnobPointerDegrees(0), 340.0);
  EXPECT_DOUBLE_EQ(KnobPointerDegrees(64), 180.0);
  EXPECT_DOUBLE_EQ(KnobPointerDegrees(128), 20.0);
}

// Moving a grouped control shifts each member by the target's change. The target moves from 100 to
// 250, so a member at 50 goes to 200. A plain range is held to 0..256, a signed one to ±256.
// Surround wraps by 512 instead, so 150 + 200 = 350 becomes -162.
TEST(MixerScales, GroupedValuesKeepTheirOffsets) {
  EXPECT_EQ(ValueOfPosition(false, 100), 200);
  EXPECT_EQ(ValueOfPosition(true, 0), -256);
  EXPECT_EQ(ValueOfPosition(true, 128), 256);
  // The target went from 100 to 250; a member that started at 50 follows.
  EXPECT_EQ(GroupMemberValue(false, false, 250, 50, 100), 200);
  EXPECT_EQ(GroupMemberValue(false, false, 250, 200, 100), 256) << "stops at the top";
  EXPECT_EQ(GroupMemberValue(false, false, 0, 50, 100), 0) << "stops at the bottom";
  EXPECT_EQ(GroupMemberValue(true, false, 200, 150, 0), 256);
  EXPECT_EQ(GroupMemberValue(true, true, 200, 150, 0), 350 - 512) << "surround wraps";
  EXPECT_EQ(GroupMemberValue(true, true, -200, -150, 0), -350 + 512);
}

// Full scale is 0x800000 raw, and any value at or below 0 gives 0. The bar is 200 pixels at full
// scale and already 0 at 1 << 17. At 144/23 dB per doubling, the 23 doublings up to 0x800000 span
// exactly the -144 floor. The other mode floors at -96.
TEST(MixerScales, TheRecordingMeter) {
  EXPECT_EQ(RecRawPeak(1.0f), 0x800000);
  EXPECT_EQ(RecRawPeak(0.0f), 0);
  EXPECT_EQ(RecRawPeak(-1.0f), 0);
  EXPECT_EQ(RecBarLength(0x800000), 200);
  EXPECT_EQ(RecBarLength(1 << 17), 0);
  EXPECT_EQ(RecBarLength(0), 0);
  EXPECT_NEAR(RecPeakDb(0x800000, true), 0.0, 0.05);
  EXPECT_NEAR(RecPeakDb(0x400000, true), -144.0 / 23, 1e-6) << "a doubling is 144/23";
  EXPECT_EQ(RecPeakDb(0, true), -144.0);
  EXPECT_EQ(RecPeakDb(0, false), -96.0);
}

}  // namespace
}  // namespace tw::amixer
