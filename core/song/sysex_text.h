#pragma once
// SysEx data as text, as people type it in the editors and as older song files
// stored it: each byte two hexadecimal digits; "V1", "V2" and "CH" for the
// escapes F7 01, F7 02 and F7 03 of the stored form (see sysex_chain.h);
// blanks, commas and anything else between the tokens passed over.

#include <string>
#include <string_view>

namespace tw {

// Which characters may start a token. The editors take the digits and "V" in
// either case; older song files stored the text in upper case, and there a
// lower-case letter is passed over like any other separator.
enum class SysExTextCase { kAny, kUpperOnly };

// Appends the stored bytes of text to out. A token is the two characters from
// one that may start it (only one at the end of the text), read in upper case;
// "F7" is left out (the message's end is implied), and a token that is no
// hexadecimal number gives the byte 0.
void AppendSysExText(std::string_view text, SysExTextCase starts, std::string& out);

}  // namespace tw
