#pragma once
// Field-by-field little-endian reading and writing of the program's files.
// Every file record is read and written through these, never by copying a
// C++ struct, so the file layouts do not depend on the compiler's padding.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Reads little-endian fields from a byte range it does not own.
// A read past the end is a short read: it sets the target to zero (or empty),
// returns false, and every later read fails too (Ok() stays false), so a
// reader can check once after a group of fields.
class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  explicit ByteReader(std::span<const uint8_t> bytes) : ByteReader(bytes.data(), bytes.size()) {}

  size_t Size() const { return size_; }
  size_t Position() const { return pos_; }
  size_t Remaining() const { return ok_ ? size_ - pos_ : 0; }
  bool Ok() const { return ok_; }
  bool AtEnd() const { return pos_ >= size_; }
  // Marks the reader failed, for a caller that found a value out of range.
  void Fail() { ok_ = false; }

  // (Inline: a file of a million events reads a few million fields.)
  bool U8(uint8_t& v) { return Field(v); }
  bool I8(int8_t& v) { return Field(v); }
  bool U16(uint16_t& v) { return Field(v); }
  bool I16(int16_t& v) { return Field(v); }
  bool U32(uint32_t& v) { return Field(v); }
  bool I32(int32_t& v) { return Field(v); }
  bool U64(uint64_t& v) { return Field(v); }
  bool I64(int64_t& v) { return Field(v); }
  bool F32(float& v) { return Field(v); }
  bool F64(double& v) { return Field(v); }
  // Copies n bytes; on a short read the target is zero-filled.
  bool Bytes(void* dst, size_t n);
  bool Bytes(std::vector<uint8_t>& dst, size_t n);
  bool Skip(size_t n);
  // The next n bytes in place (the reader moves past them), for a block of
  // records decoded in one loop; a short read gives an empty view.
  std::span<const uint8_t> View(size_t n) {
    const uint8_t* at = data_ + pos_;
    return Skip(n) ? std::span<const uint8_t>(at, n) : std::span<const uint8_t>();
  }
  // Moves to an absolute position; a position past the end fails.
  bool Seek(size_t pos);
  // A short string stored at its full declared size: one length byte, then
  // fieldSize character bytes. The length is clamped to fieldSize.
  bool ShortString(std::string& s, size_t fieldSize);

  // Value-returning forms (0 on a short read).
  uint8_t ReadU8() { uint8_t v; U8(v); return v; }
  uint16_t ReadU16() { uint16_t v; U16(v); return v; }
  int16_t ReadI16() { int16_t v; I16(v); return v; }
  uint32_t ReadU32() { uint32_t v; U32(v); return v; }
  int32_t ReadI32() { int32_t v; I32(v); return v; }
  int64_t ReadI64() { int64_t v; I64(v); return v; }
  float ReadF32() { float v; F32(v); return v; }
  double ReadF64() { double v; F64(v); return v; }

 private:
  bool Take(void* dst, size_t n);
  template <class T>
  bool Field(T& v) {
    if (ok_ && sizeof(T) <= size_ - pos_) [[likely]] {
      std::memcpy(&v, data_ + pos_, sizeof(T));
      pos_ += sizeof(T);
      return true;
    }
    return Take(&v, sizeof(T));  // the short read
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Appends little-endian fields to a growing byte vector.
class ByteWriter {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void I8(int8_t v) { U8(static_cast<uint8_t>(v)); }
  void U16(uint16_t v);
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void U32(uint32_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U64(uint64_t v);
  void I64(int64_t v) { U64(static_cast<uint64_t>(v)); }
  void F32(float v);
  void F64(double v);
  void Bytes(const void* src, size_t n);
  void Bytes(std::span<const uint8_t> src) { Bytes(src.data(), src.size()); }
  void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  // One length byte, then exactly fieldSize bytes (the string cut to the field,
  // the rest zero-filled).
  void ShortString(std::string_view s, size_t fieldSize);
  // Overwrites four bytes written earlier (a size field patched after the fact).
  void PatchU32(size_t pos, uint32_t v);

  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Data() const { return bytes_; }
  std::vector<uint8_t>& Data() { return bytes_; }
  void Clear() { bytes_.clear(); }

 private:
  std::vector<uint8_t> bytes_;
};

// The bound of ReadWholeFile for a caller that names none: far above any
// file of the program's formats.
constexpr size_t kReadWholeFileLimit = size_t{256} << 20;

// Reads a whole regular file of at most maxBytes. False, with *why (when
// given) telling the reason, when it cannot be opened or read, when it is no
// regular file (a pipe or a device is never read: it could block for ever or
// never end) or when it is larger than maxBytes, which is found before
// anything is read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes = kReadWholeFileLimit,
                   std::string* why = nullptr);

}  // namespace tw
