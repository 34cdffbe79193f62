#include "platform/os/cp932.h"

#include <gtest/gtest.h>

#include "platform/os/ascii_case.h"

namespace tw {
namespace {

struct ConvCase {
  const char* utf8;
  const char* cp932;
};

TEST(Cp932, ConvertsBothWays) {
  const ConvCase cases[] = {
      {"Piano", "Piano"},
      {"レディ", "\x83\x8C\x83\x66\x83\x42"},
      {"あソ", "\x82\xA0\x83\x5C"},  // second byte 0x5C is not a path separator
      {"ﾋﾟｱﾉ", "\xCB\xDF\xB1\xC9"},    // half-width katakana are one byte each
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932) << c.utf8;
    EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8) << c.utf8;
  }
}

TEST(Cp932, MissingCharactersBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToCp932("a€b"), "a?b");
  EXPECT_EQ(Utf8ToCp932("x\xFFy"), "x?y");   // malformed UTF-8
  EXPECT_EQ(Cp932ToUtf8("x\xA0y"), "x?y");   // byte the code page leaves undefined
  EXPECT_EQ(Cp932ToUtf8("ab\x82"), "ab?");   // lead byte cut off at the end
}

TEST(Cp932, CutNeverSplitsACharacter) {
  const std::string s = Utf8ToCp932("ab日本");  // 2 + 2 + 2 bytes
  EXPECT_EQ(CutCp932(s, 6), s);
  EXPECT_EQ(CutCp932(s, 5), s.substr(0, 4));
  EXPECT_EQ(CutCp932(s, 3), "ab");
  EXPECT_EQ(CutCp932(s, 0), "");
  EXPECT_EQ(Utf8ToCp932Field("ＡＢＣＤＥＦＧＨＩＪ", 18).size(), 18u);
  EXPECT_EQ(Utf8ToCp932Field("ａ１２３４５６７８９", 17).size(), 16u);
}

}  // namespace
}  // namespace tw

#include <thread>
#include <vector>

namespace tw {
namespace {

// The converters keep per-thread state; the user-interface thread and the
// MIDI and file threads convert at the same time.
TEST(Cp932Threads, ConvertsConcurrently) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 2000; ++i) {
        const std::string cp = Utf8ToCp932("トラック" + std::to_string(i + t));
        if (Cp932ToUtf8(cp) != "トラック" + std::to_string(i + t)) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

// Names compare and fold by the bytes of ASCII letters only: every other byte
// stays as it is, whatever the locale says of it.
TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  struct Case {
    const char* in;
    const char* upper;
  };
  const Case cases[] = {
      {"song.twf", "SONG.TWF"},
      {"Mixed_09-~", "MIXED_09-~"},
      {"\x82\xa0\x83\x5c.mid", "\x82\xa0\x83\x5c.MID"},  // bytes beyond ASCII stay
      {"\xc3\xa4x", "\xc3\xa4X"},                          // a UTF-8 letter stays
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpperAscii(c.in), c.upper) << c.in;
    EXPECT_TRUE(SameAsciiNoCase(c.in, c.upper)) << c.in;
  }
  EXPECT_FALSE(SameAsciiNoCase("abc", "abcd"));
  EXPECT_FALSE(SameAsciiNoCase("\xe4", "\xc4")) << "no letter beyond ASCII folds";
  EXPECT_FALSE(SameAsciiNoCase("a[", "A{")) << "punctuation does not fold";
}

}  // namespace
}  // namespace tw
