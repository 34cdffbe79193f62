#pragma once
// Where two images of a state differ, for the failure messages of tests that
// compare whole images (texts of one line per field or record, or bytes).

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>

namespace tw::test {

// The first line where two texts differ, shown from a little before its
// first differing character; "none" when they are equal.
inline std::string FirstLineDifference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool ha = static_cast<bool>(std::getline(a, la));
    const bool hb = static_cast<bool>(std::getline(b, lb));
    if (!ha && !hb) return "none";
    if (!ha || !hb || la != lb) {
      size_t at = 0;
      while (at < la.size() && at < lb.size() && la[at] == lb[at]) ++at;
      const size_t from = at > 60 ? at - 60 : 0;
      return "line " + std::to_string(line) + ": want '" + (ha ? la.substr(from, 200) : "<end>") + "', got '" +
             (hb ? lb.substr(from, 200) : "<end>") + "'";
    }
  }
}

// The index of the first element where two sequences differ (the shorter
// one's size when it begins the longer one).
template <typename Sequence>
size_t FirstElementDifference(const Sequence& a, const Sequence& b) {
  const size_t n = std::min(a.size(), b.size());
  return static_cast<size_t>(std::mismatch(a.begin(), a.begin() + static_cast<long>(n), b.begin()).first - a.begin());
}

}  // namespace tw::test
