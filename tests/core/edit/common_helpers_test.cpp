/*
 * Checks the pure helpers of the edit layer against fixed expected values, mostly through small
 * case tables. The file search runs against a folder tree that the test builds inside a temporary
 * home.
 */
#include "core/edit/common_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_home.h"

namespace tw {
namespace {

TEST(CommonHelpers, PositionTexts) {
  Song song;
  struct TickCase {
    int tick;
    const char* text;
  };
  // The expected texts imply a default song of 3840 ticks a measure and 960 a beat. So 4805 is
  // measure 2, beat 2, tick 5, and 3839 is the last tick of measure 1. A tick 10000 measures in is
  // expected to read as the start.
  for (const TickCase& c : {TickCase{0, "0001:01:000"}, TickCase{3840 + 960 + 5, "0002:02:005"},
                            TickCase{3839, "0001:04:959"}, TickCase{10000 * 3840, "0001:01:000"}}) {
    EXPECT_EQ(FormatTickPosition(c.tick, song), c.text) << c.tick;
  }
  struct TimeCase {
    int64_t time;
    const char* text;
  };
  // By these cases an hour is 36000000 units, a minute 600000 and a second 10000, so the four
  // digits after the point count ten-thousandths. Sixty hours reads as zero.
  for (const TimeCase& c : {TimeCase{0, "00:00:00.0000"}, TimeCase{36000000, "01:00:00.0000"},
                            TimeCase{60LL * 36000000, "00:00:00.0000"},
                            TimeCase{36000000 + 2 * 600000 + 3 * 10000 + 45, "01:02:03.0045"}}) {
    EXPECT_EQ(FormatTimePosition(c.time), c.text) << c.time;
  }
}

TEST(CommonHelpers, Decibels) {
  EXPECT_FLOAT_EQ(AmpToDB(0.5f), -6.0f);
  EXPECT_FLOAT_EQ(AmpToDB(2.0f), 6.0f);
  EXPECT_FLOAT_EQ(AmpToDB(1.0f), 0.0f);
  // Zero and negative amplitudes have no logarithm, so they map to the floor value of -192.
  EXPECT_EQ(AmpToDB(0.0f), -192.0f);
  EXPECT_EQ(AmpToDB(-1.0f), -192.0f);
  struct Case {
    float db;
    const char* text;
  };
  // The floor and anything below it print as minus infinity. -191.999 rounds to -192.00 but is
  // still above the floor. -0.001 prints without a sign.
  for (const Case& c : {Case{-192.0f, "-oodb"}, Case{-500.0f, "-oodb"}, Case{-191.999f, "-192.00db"},
                        Case{-6.02f, "-6.02db"}, Case{3.5f, "3.50db"}, Case{-0.001f, "0.00db"}}) {
    EXPECT_EQ(FormatDB(c.db), c.text) << c.db;
  }
}

TEST(CommonHelpers, TrackColours) {
  // The palette repeats every 16 tracks, so 3 and 19 match, and 16 reads palette entry 0. Track 2
  // and negative tracks give 0.
  EXPECT_EQ(TrackColor(3), TrackColor(19));
  EXPECT_EQ(TrackColor(3), 0x020000E0u) << "palette entry 3: red 224, flagged";
  EXPECT_EQ(TrackColor(2), 0u);
  EXPECT_EQ(TrackColor(-5), 0u);
  EXPECT_EQ(TrackColor(16), 0x02E000A0u) << "entry 0: 160, 0, 224";
  // Traced per byte, with the top flag byte kept: 0xE0 = 224 gives 224 + 127 - 112 = 239 (0xEF),
  // 0x00 gives 127 (0x7F), and 0xA0 = 160 gives 160 + 127 - 80 = 207 (0xCF).
  EXPECT_EQ(TrackColorLight(16), 0x02EF7FCFu) << "each c becomes c + 127 - c div 2";
  EXPECT_EQ(TrackColorLight(0), 0x007F7F7Fu);
  EXPECT_EQ(PortCount(), 320);
}

TEST(CommonHelpers, Designators) {
  struct TrackCase {
    const char* text;
    int track;
  };
  // Tracks 0 to 2 have three-letter names and All is -1. A number n names track n + 2. Lowercase,
  // empty, trailing junk and an overflowing number all fall back to track 3.
  for (const TrackCase& c : {TrackCase{"All", -1}, TrackCase{"Tem", 0}, TrackCase{"Met", 1}, TrackCase{"Key", 2},
                             TrackCase{"1", 3}, TrackCase{"256", 258}, TrackCase{"all", 3}, TrackCase{"", 3},
                             TrackCase{"12x", 3}, TrackCase{"99999999999", 3}}) {
    EXPECT_EQ(ParseTrackDesignator(c.text), c.track) << c.text;
  }
  for (int track : {-1, 0, 1, 2, 3, 258}) EXPECT_EQ(ParseTrackDesignator(FormatTrackDesignator(track)), track);
  EXPECT_EQ(FormatTrackDesignator(10), "8");
  EXPECT_EQ(ParseChannelDesignator("All"), -1);
  // Channels are shown one-based, so 16 is index 15. Unparsable text gives 0.
  EXPECT_EQ(ParseChannelDesignator("16"), 15);
  EXPECT_EQ(ParseChannelDesignator("ch"), 0);
  EXPECT_EQ(FormatChannelDesignator(-1), "All");
  EXPECT_EQ(FormatChannelDesignator(0), "1");
}

TEST(CommonHelpers, SanitizedFileNames) {
  // Each of the reserved characters becomes an underscore, and the dot before the extension stays.
  std::string name = "a:b/c\\d,e;f*g?h\"i<j>k|l.mid";
  SanitizeFileName(name);
  EXPECT_EQ(name, "a_b_c_d_e_f_g_h_i_j_k_l.mid");
}

TEST(CommonHelpers, FindFilesMatchesInAnyCaseInNameOrder) {
  test::TempHome home;
  const std::string root = home.Path() + "imd";
  std::filesystem::create_directories(root + "/sub/deeper");
  for (const char* f : {"b.imd", "A.IMD", "c.txt", "sub/x.Imd", "sub/deeper/y.imd", "sub/z.imdx"}) {
    ASSERT_TRUE(test::WriteFile(root + "/" + f, "x"));
  }
  std::vector<std::string> list;
  // Without recursion only the top folder is read, and the extension matches in any case.
  // sub/z.imdx is never listed, because the extension must end the name.
  FindFiles(root, "", ".imd", list, false);
  EXPECT_EQ(list, (std::vector<std::string>{root + "/A.IMD", root + "/b.imd"}));
  list.clear();
  FindFiles(root, "", "*.imd", list, true);
  EXPECT_EQ(list, (std::vector<std::string>{root + "/sub/deeper/y.imd", root + "/sub/x.Imd", root + "/A.IMD",
                                            root + "/b.imd"}))
      << "subfolders first, depth first";
  list.clear();
  // A root that does not exist gives an empty list rather than an exception.
  FindFiles(root + "/missing", "", ".imd", list, true);
  EXPECT_TRUE(list.empty());
}

TEST(CommonHelpers, IntListChecksItsIndexes) {
  TIntList list;
  // Add answers the index of the new element.
  EXPECT_EQ(list.Add(7), 0);
  EXPECT_EQ(list.Add(9), 1);
  list.Put(1, 4);
  EXPECT_EQ(list.Get(1), 4);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_THROW(list.Get(2), std::out_of_range);
  EXPECT_THROW(list.Get(-1), std::out_of_range);
  EXPECT_THROW(list.Put(2, 0), std::out_of_range);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace tw
