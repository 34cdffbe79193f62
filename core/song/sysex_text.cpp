/*
 * Turns SysEx hex text into stored bytes: it skips to a character that may start a token, takes
 * that character with the one after it, and maps the pair to a byte or to an F7 escape.
 */
#include "core/song/sysex_text.h"

#include "platform/os/ascii_case.h"

namespace tw {

namespace {

bool StartsToken(char c, SysExTextCase starts) {
  const char u = starts == SysExTextCase::kAny ? UpperAsciiChar(c) : c;
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || u == 'V';
}

// An upper-case token as a number; 0 when any of its characters is no digit.
int TokenValue(std::string_view token) {
  int value = 0;
  for (char c : token) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return 0;
    value = value * 16 + d;
  }
  return value;
}

}  // namespace

void AppendSysExText(std::string_view text, SysExTextCase starts, std::string& out) {
  for (size_t i = 0; i < text.size();) {
    if (!StartsToken(text[i], starts)) {
      ++i;
      continue;
    }
    // The second character is taken whatever it is: "1 2" gives 00 and then 02, and "F0 43 V1 F7"
    // gives F0 43 F7 01.
    const std::string token = UpperAscii(text.substr(i, 2));
    i += token.size();
    if (token == "V1" || token == "V2" || token == "CH") {
      out += '\xF7';
      out += static_cast<char>(token == "V1" ? 1 : token == "V2" ? 2 : 3);
    } else if (token != "F7") {
      out += static_cast<char>(TokenValue(token));
    }
  }
}

}  // namespace tw
