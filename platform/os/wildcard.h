#pragma once
// File-name wildcards, as masks and file lists use them: "*" stands for any
// run of characters (none too), "?" for any one, every other character for
// itself with ASCII letters in either case.

#include <string_view>

#include "platform/os/ascii_case.h"

namespace tw {

// Whether the whole of name matches pattern. Each "*" is tried from its
// shortest match on, going back only to the last "*" seen, so the time stays
// near the length of the two strings times the number of stars.
inline bool MatchesWildcard(std::string_view name, std::string_view pattern) {
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || (pattern[p] != '*' && UpperAsciiChar(pattern[p]) == UpperAsciiChar(name[n])))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace tw
