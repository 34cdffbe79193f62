// File-name wildcards: "*" for any run, "?" for any one character, letters in
// either ASCII case; the whole name must match.

#include "platform/os/wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace tw {
namespace {

TEST(Wildcard, MatchesWholeNamesWithStarsQuestionMarksAndAnyLetterCase) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  const Case cases[] = {
      {"song.mid", "*.mid", true},
      {"SONG.Mid", "*.mID", true},
      {"song.midi", "*.mid", false},
      {"song.mid.bak", "*.mid", false},
      {".mid", "*.mid", true},        // a star may stand for nothing
      {"", "*", true},
      {"", "", true},
      {"a", "", false},
      {"", "?", false},
      {"take1.waf", "take?.WAF", true},
      {"take10.waf", "take?.waf", false},
      {"abcabd", "*abd", true},       // the star gives back what it took
      {"a.b.c", "*.*", true},
      {"abc", "a**c", true},
      {"abc", "a*b*c*", true},
      {"abc", "a*d", false},
      {"x.rwf", "*rwf", true},
      {"\xe4.mid", "\xc4.mid", false},  // only ASCII letters fold
      {"[a].mid", "[A].MID", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST(Wildcard, ManyStarsOnALongNameStayQuick) {
  const std::string name(4000, 'a');
  EXPECT_FALSE(MatchesWildcard(name, "*a*a*a*a*a*a*a*a*b"));
  EXPECT_TRUE(MatchesWildcard(name + "b", "*a*a*a*a*a*a*a*a*b"));
}

}  // namespace
}  // namespace tw
