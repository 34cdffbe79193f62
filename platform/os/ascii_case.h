#pragma once
// Case rules for names, extensions and keys held as bytes: only the bytes of
// the ASCII letters a-z and A-Z change case, whatever the locale, so a UTF-8
// name keeps every other character as it is.

#include <string>
#include <string_view>

namespace tw {

inline char UpperAsciiChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperAsciiChar(c);
  return out;
}

// Equal but for the case of ASCII letters.
inline bool SameAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAsciiChar(a[i]) != UpperAsciiChar(b[i])) return false;
  }
  return true;
}

}  // namespace tw
