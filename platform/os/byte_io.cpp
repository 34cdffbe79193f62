/*
 * Reads and writes file fields byte for byte, and loads whole files under a size bound. ByteReader
 * copies fields out of a buffer it borrows. Its failure flag is sticky: after one short read,
 * every later call fails and moves nothing. ByteWriter only appends to its own vector, except for
 * PatchU32. ReadWholeFile checks the file's kind and size before it reads, and checks the size
 * again while the bytes arrive.
 */
#include "platform/os/byte_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tw {

// The fields are copied in host byte order, so they match the little-endian files only on such a
// host. The assert stops a build elsewhere instead of letting it read swapped values.
static_assert(std::endian::native == std::endian::little,
              "the file readers assume a little-endian host");

bool ByteReader::Take(void* dst, size_t n) {
  // Comparing against size_ - pos_ cannot overflow, because pos_ never passes size_. Example: with
  // size 10 and pos 8, a read of 4 fails since 4 > 2.
  if (!ok_ || n > size_ - pos_) {
    ok_ = false;
    // The target is zeroed so an unchecked read yields 0. The guard keeps a null dst with n of
    // zero away from memset.
    if (n != 0) std::memset(dst, 0, n);
    return false;
  }
  if (n != 0) std::memcpy(dst, data_ + pos_, n);
  pos_ += n;
  return true;
}

bool ByteReader::Bytes(void* dst, size_t n) { return Take(dst, n); }

bool ByteReader::Bytes(std::vector<uint8_t>& dst, size_t n) {
  if (!ok_ || n > size_ - pos_) {
    ok_ = false;
    dst.clear();
    return false;
  }
  dst.assign(data_ + pos_, data_ + pos_ + n);
  pos_ += n;
  return true;
}

bool ByteReader::Skip(size_t n) {
  if (!ok_ || n > size_ - pos_) {
    ok_ = false;
    return false;
  }
  pos_ += n;
  return true;
}

bool ByteReader::Seek(size_t pos) {
  if (!ok_ || pos > size_) {
    ok_ = false;
    return false;
  }
  pos_ = pos;
  return true;
}

bool ByteReader::ShortString(std::string& s, size_t fieldSize) {
  uint8_t len = 0;
  s.clear();
  if (!U8(len)) return false;
  // The whole field must fit before anything is assigned, so a short field leaves s empty.
  if (!ok_ || fieldSize > size_ - pos_) {
    ok_ = false;
    return false;
  }
  // The length byte is clamped, but the reader always moves past all fieldSize bytes. Example:
  // with length 20 and a field of 8, it takes 8 characters and moves 9 bytes in all.
  size_t used = std::min<size_t>(len, fieldSize);
  s.assign(reinterpret_cast<const char*>(data_ + pos_), used);
  pos_ += fieldSize;
  return true;
}

void ByteWriter::U16(uint16_t v) { Bytes(&v, 2); }
void ByteWriter::U32(uint32_t v) { Bytes(&v, 4); }
void ByteWriter::U64(uint64_t v) { Bytes(&v, 8); }
void ByteWriter::F32(float v) { Bytes(&v, 4); }
void ByteWriter::F64(double v) { Bytes(&v, 8); }

void ByteWriter::Bytes(const void* src, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(src);
  bytes_.insert(bytes_.end(), p, p + n);
}

void ByteWriter::ShortString(std::string_view s, size_t fieldSize) {
  // The limit of 255 comes from the single length byte. Zeros pads the rest, so 1 + fieldSize
  // bytes are always written. Example: "abcdef" in a field of 4 writes 4, then "abcd".
  size_t used = std::min({s.size(), fieldSize, size_t{255}});
  U8(static_cast<uint8_t>(used));
  Bytes(s.data(), used);
  Zeros(fieldSize - used);
}

void ByteWriter::PatchU32(size_t pos, uint32_t v) {
  if (pos + 4 <= bytes_.size()) std::memcpy(bytes_.data() + pos, &v, 4);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes, std::string* why) {
  out.clear();
  auto fail = [why](const std::string& reason) {
    if (why != nullptr) *why = reason;
    return false;
  };
  // Non-blocking, so that opening a pipe without a writer returns at once;
  // the kind of file is then checked on what was opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return fail(std::strerror(e));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("not a regular file");
  }
  // The size is checked on the open descriptor before any byte is read.
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return fail("the file is too large (" + std::to_string(st.st_size) + " bytes, at most " +
                std::to_string(maxBytes) + ")");
  }
  out.reserve(static_cast<size_t>(st.st_size));
  uint8_t buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      out.clear();
      return fail(std::strerror(e));
    }
    if (n == 0) break;
    // The file may grow after fstat, so the bound is enforced again on the bytes actually read.
    if (out.size() + static_cast<size_t>(n) > maxBytes) {  // grew while it was read
      ::close(fd);
      out.clear();
      return fail("the file is too large (more than " + std::to_string(maxBytes) + " bytes)");
    }
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return true;
}

}  // namespace tw
