#pragma once
// The strings that song, project and preset files store stay in memory as the
// bytes the file holds (code page 932, Shift-JIS), so a file saved again is
// byte-identical and every byte limit counts bytes. They become UTF-8 only where
// a person sees or types them; these helpers convert at that boundary.

#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

// Code page 932 bytes -> UTF-8. A byte sequence the code page does not define
// becomes "?".
std::string Cp932ToUtf8(std::string_view cp932);

// UTF-8 -> code page 932. A character the code page lacks (or a malformed
// UTF-8 sequence) becomes "?".
std::string Utf8ToCp932(std::string_view utf8);

// True when byte b starts a two-byte character in code page 932.
bool IsCp932LeadByte(unsigned char b);

// Cuts code page 932 bytes to at most maxBytes without splitting a two-byte
// character.
std::string CutCp932(std::string_view cp932, size_t maxBytes);

// UTF-8 typed by a person -> code page 932 cut to a field of maxBytes.
std::string Utf8ToCp932Field(std::string_view utf8, size_t maxBytes);

}  // namespace tw
