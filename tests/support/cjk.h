#pragma once
// Finds the Japanese a text shows: the characters of the CJK blocks (radicals,
// punctuation, kana, ideographs, compatibility forms) and the half- and
// full-width forms, in UTF-8.

#include <cstdint>
#include <string_view>

namespace tw {

inline bool IsCjkCodePoint(uint32_t cp) {
  return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
         (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

// The first CJK character of text, or 0 when it has none. A byte that does
// not start a UTF-8 sequence counts as one character of its own.
inline uint32_t FirstCjk(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t cp = length == 1 ? lead : lead & (0x7Fu >> length);
    for (size_t k = 1; k < length && i + k < text.size(); ++k) {
      cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    }
    if (IsCjkCodePoint(cp)) return cp;
    i += length;
  }
  return 0;
}

inline bool HoldsCjk(std::string_view text) { return FirstCjk(text) != 0; }

}  // namespace tw
