#pragma once
// Positioned reads and writes of sample files (takes, WAV files, peak files).
// Every read and write names its file offset, so one handle can serve several
// positions without a shared file pointer, and a short transfer never leaves
// the next one misplaced.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tw {

class SampleFile {
 public:
  SampleFile() = default;
  ~SampleFile() { Close(); }
  SampleFile(const SampleFile&) = delete;
  SampleFile& operator=(const SampleFile&) = delete;
  SampleFile(SampleFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  SampleFile& operator=(SampleFile&& other) noexcept;

  // Opens an existing file for reading.
  bool OpenRead(const std::string& path);
  // Creates a file for writing (and reading back), truncating one that exists.
  // A symbolic link of the name is replaced by the new file, never written
  // through.
  bool Create(const std::string& path);
  // Adopts an open descriptor (the handle then owns it).
  void Adopt(int fd);
  // Closes; false when the close reported an error.
  bool Close();

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // Size in bytes, -1 when unknown.
  int64_t Size() const;
  // Modification time in whole seconds since 1970; false when unknown.
  bool ModifiedTime(uint32_t& seconds) const;

  // Reads up to size bytes at offset; the number read (short at the end of
  // the file), -1 on an error.
  int64_t ReadAt(int64_t offset, void* data, size_t size) const;
  // True when exactly size bytes were read.
  bool ReadExactAt(int64_t offset, void* data, size_t size) const {
    return ReadAt(offset, data, size) == static_cast<int64_t>(size);
  }
  // Writes size bytes at offset; the number written, which is less than size
  // only when the file system refused the rest.
  int64_t WriteAt(int64_t offset, const void* data, size_t size) const;
  bool WriteExactAt(int64_t offset, const void* data, size_t size) const {
    return WriteAt(offset, data, size) == static_cast<int64_t>(size);
  }

 private:
  int fd_ = -1;
};

// Modification time of a file in whole seconds since 1970, as stored by the
// peak files; false when the file cannot be examined.
bool FileModifiedTime(const std::string& path, uint32_t& seconds);
bool FileExists(const std::string& path);

}  // namespace tw
