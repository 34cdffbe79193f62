// The per-driver ASIO channel map files: their names, the identity of what
// they lack, and values from a damaged file.

#include "core/settings/asio_map.h"

#include <gtest/gtest.h>

#include "tests/support/temp_home.h"

namespace tw {
namespace {

TEST(AsioMap, TheFileIsNamedAfterTheDriverWithWhatAFileNameCannotHoldAsUnderscores) {
  test::TempHome home;
  const struct {
    const char* driver;
    const char* file;
  } cases[] = {
      {"tonwerk-tests", "tonwerk-tests.ini"},
      {"Card/One:Two", "Card_One_Two.ini"},
      {"a\\b,c;d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j.ini"},
      {"ＡＳＩＯ ドライバ", "ＡＳＩＯ ドライバ.ini"},
  };
  for (const auto& c : cases) EXPECT_EQ(AsioMapFileName(c.driver), home.File(c.file)) << c.driver;
}

TEST(AsioMap, WhatIsWrittenReadsBackAndAMissingFileOrKeyIsTheIdentity) {
  test::TempHome home;
  // A driver with no map file reads as the identity: channel n maps to n in both directions.
  const AsioChannelMap fresh = ReadAsioMap("Card/One");
  for (int n = 0; n < kAsioMapChannels; ++n) {
    EXPECT_EQ(fresh.In[static_cast<size_t>(n)], n);
    EXPECT_EQ(fresh.Out[static_cast<size_t>(n)], n);
  }
  AsioChannelMap map = fresh;
  map.In[5] = 3;
  map.In[2] = -1;
  map.Out[0] = 63;
  WriteAsioMap("Card/One", map);
  const std::string text = test::ReadFile(home.File("Card_One.ini"));
  // The file holds [InAssign] and [OutAssign] sections of CRLF-ended "index=value" lines. Index 0
  // is written even though it keeps its identity value.
  EXPECT_NE(text.find("[InAssign]\r\n0=0\r\n"), std::string::npos) << text.substr(0, 40);
  EXPECT_NE(text.find("[OutAssign]\r\n0=63\r\n"), std::string::npos);
  const AsioChannelMap back = ReadAsioMap("Card/One");
  EXPECT_EQ(back.In, map.In);
  EXPECT_EQ(back.Out, map.Out);
  // "Card:One" maps to the same Card_One.ini as "Card/One", so the two drivers share one map.
  EXPECT_EQ(ReadAsioMap("Card:One").In[5], 3) << "the same file";
}

// Words, trailing junk, -2, 64, 99999 and 2147483648 all read as -1, meaning no channel. "0x10"
// reads as hex 16 and " 9 " is trimmed to 9. An empty value and the missing keys 9 and Out 2 fall
// back to the identity.
TEST(AsioMap, AValueThatIsNoNumberOrOutsideTheChannelsReadsAsNoChannel) {
  test::TempHome home;
  ASSERT_TRUE(test::WriteFile(home.File("Damaged.ini"),
                              "[InAssign]\r\n0=abc\r\n1=64\r\n2=-2\r\n3=7x\r\n4=\r\n5=0x10\r\n6=2147483648\r\n7=-1\r\n"
                              "8= 9 \r\n[OutAssign]\r\n0=99999\r\n1=12\r\n"));
  const AsioChannelMap map = ReadAsioMap("Damaged");
  const int32_t in[] = {-1, -1, -1, -1, 4, 16, -1, -1, 9, 9};
  for (int n = 0; n < 10; ++n) EXPECT_EQ(map.In[static_cast<size_t>(n)], in[n]) << n;
  EXPECT_EQ(map.Out[0], -1);
  EXPECT_EQ(map.Out[1], 12);
  EXPECT_EQ(map.Out[2], 2);
}

}  // namespace
}  // namespace tw
