#pragma once
// A fixed-size byte string of at most N bytes, the in-memory form of the
// length-byte-plus-N-characters fields of song, project and preset files.
// Trivially copyable, so records holding it are plain values that can be
// copied without allocating (also where an audio thread reads a copy).
// The bytes are code page 932 as the file holds them; see cp932.h.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/os/byte_io.h"

namespace tw {

template <size_t N>
struct ShortString {
  static_assert(N >= 1 && N <= 255, "a length byte counts at most 255");
  static constexpr size_t kCapacity = N;

  uint8_t len = 0;
  char chars[N] = {};

  ShortString() = default;
  ShortString(std::string_view s) { Assign(s); }  // NOLINT: implicit from text

  // Stores at most N bytes of s (a plain byte cut; use CutCp932 first where a
  // person's text must not be split inside a character).
  void Assign(std::string_view s) {
    len = static_cast<uint8_t>(std::min(s.size(), N));
    if (len != 0) std::memcpy(chars, s.data(), len);
    std::memset(chars + len, 0, N - len);
  }
  ShortString& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }

  std::string_view View() const { return std::string_view(chars, len); }
  std::string Str() const { return std::string(chars, len); }
  size_t size() const { return len; }
  bool empty() const { return len == 0; }
  void clear() { Assign({}); }

  // Copies into a zero-terminated buffer for a C entry point.
  void CopyTo(char* dst, size_t dstSize) const {
    if (dstSize == 0) return;
    size_t n = std::min<size_t>(len, dstSize - 1);
    std::memcpy(dst, chars, n);
    dst[n] = '\0';
  }

  friend bool operator==(const ShortString& a, const ShortString& b) {
    return a.View() == b.View();
  }
  friend bool operator==(const ShortString& a, std::string_view b) { return a.View() == b; }

  // File form: the length byte, then all N character bytes.
  void Write(ByteWriter& w) const { w.ShortString(View(), N); }
  bool Read(ByteReader& r) {
    std::string s;
    bool ok = r.ShortString(s, N);
    Assign(s);
    return ok;
  }
};

}  // namespace tw
