#pragma once
// Saving without risk to the file already there: the new content goes to a
// temporary file in the target's folder; every write, the flush and the close
// are checked, and only then is it renamed over the target. A failed or
// abandoned save leaves the old file exactly as it was.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tw {

class SafeFileWriter {
 public:
  SafeFileWriter() = default;
  ~SafeFileWriter();  // abandons (deletes the temporary file) unless committed
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  // Creates the temporary file beside target. False when it cannot be created.
  bool Open(const std::string& target);
  // Appends bytes; false (and the save is failed) when the write is short.
  bool Write(const void* data, size_t size);
  bool Write(std::span<const uint8_t> bytes) { return Write(bytes.data(), bytes.size()); }
  // Flushes, syncs, closes and renames over the target. False when any step
  // failed now or before; the target is then untouched.
  bool Commit();
  // Drops the temporary file.
  void Abandon();

  bool Failed() const { return failed_; }
  const std::string& TempPath() const { return temp_; }

 private:
  int fd_ = -1;
  bool failed_ = false;
  std::string target_;
  std::string temp_;
};

// Writes a whole file through SafeFileWriter.
bool SaveFileAtomic(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace tw
