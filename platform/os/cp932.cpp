/*
 * Converts between code page 932 and UTF-8 one character at a time. ASCII bytes are copied
 * directly. Each other unit goes to iconv alone, so a unit it cannot convert becomes one "?" and
 * the rest still converts. Each direction keeps a thread-local iconv descriptor.
 */
#include "platform/os/cp932.h"

#include <iconv.h>

#include <cerrno>

namespace tw {

namespace {

// One iconv descriptor per direction and thread (iconv state is not shared).
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts one unit of at most `len` input bytes. Returns the number of input
  // bytes consumed (0 when the unit is not convertible) and appends the output.
  size_t One(const char* in, size_t len, std::string& out) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return 0;
    // This resets the shift state, so each unit converts independently of the one before.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buf[16];
    char* src = const_cast<char*>(in);
    size_t srcLeft = len;
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
    // E2BIG still counts the bytes that were consumed. Any other error means the unit is not
    // convertible.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) return 0;
    size_t used = len - srcLeft;
    if (used == 0) return 0;
    out.append(buf, static_cast<size_t>(dst - buf));
    return used;
  }

 private:
  iconv_t cd_;
};

size_t Utf8Length(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  // A stray continuation byte or an invalid lead byte counts as one byte, so it becomes a single
  // "?".
  return 1;
}

}  // namespace

bool IsCp932LeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

std::string Cp932ToUtf8(std::string_view cp932) {
  thread_local Converter conv("UTF-8", "CP932");
  std::string out;
  out.reserve(cp932.size() * 3 / 2);
  size_t i = 0;
  while (i < cp932.size()) {
    unsigned char b = static_cast<unsigned char>(cp932[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // A lead byte in the last position is sent alone.
    size_t unit = (IsCp932LeadByte(b) && i + 1 < cp932.size()) ? 2 : 1;
    size_t used = conv.One(cp932.data() + i, unit, out);
    if (used == 0) {
      out += '?';
      // The whole unit is skipped, so an undefined two-byte unit yields one "?", not two.
      used = unit;
    }
    i += used;
  }
  return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
  thread_local Converter conv("CP932", "UTF-8");
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    size_t unit = Utf8Length(b);
    // A sequence cut short at the end of the input is sent with only the bytes that remain.
    if (i + unit > utf8.size()) unit = utf8.size() - i;
    size_t used = conv.One(utf8.data() + i, unit, out);
    if (used == 0) {
      out += '?';
      used = unit;
    }
    i += used;
  }
  return out;
}

std::string CutCp932(std::string_view cp932, size_t maxBytes) {
  size_t i = 0;
  while (i < cp932.size()) {
    size_t unit = IsCp932LeadByte(static_cast<unsigned char>(cp932[i])) ? 2 : 1;
    // This stops before a character that would cross the limit. Example: with a limit of 3, "a"
    // followed by two two-byte characters keeps 3 bytes.
    if (i + unit > maxBytes) break;
    i += unit;
  }
  // A lone lead byte at the end counts as 2 bytes, which can push i past the size. Example: "a"
  // plus a lone lead byte gives i = 3 against a size of 2.
  return std::string(cp932.substr(0, std::min(i, cp932.size())));
}

std::string Utf8ToCp932Field(std::string_view utf8, size_t maxBytes) {
  return CutCp932(Utf8ToCp932(utf8), maxBytes);
}

}  // namespace tw
