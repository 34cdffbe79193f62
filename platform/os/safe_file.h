#pragma once
// Saving without risk to the file already there: the new content goes to a
// temporary file in the target's folder; every write, the flush and the close
// are checked, and only then is it renamed over the target. A failed or
// abandoned save leaves the old file exactly as it was.
//
// What a user of a desktop program expects of a save:
// - a file that the user may not write, or whose mode has no write bit at all
//   (a read-only file, which nobody saves over), is refused before anything
//   is written;
// - the new file keeps the old one's mode, and its owner and group where the
//   system permits;
// - a symbolic link is followed: its target is replaced (through a temporary
//   file in the target's folder) and the link stays a link;
// - only a regular file is replaced; a folder, a pipe or a device is refused;
// - a failed save says why: Error() is the system's reason ("No space left on
//   device", "Permission denied", "Read-only file system", ...).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <sys/types.h>

namespace tw {

class SafeFileWriter {
 public:
  SafeFileWriter() = default;
  ~SafeFileWriter();  // abandons (deletes the temporary file) unless committed
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  // Creates the temporary file beside target (beside the file a symbolic link
  // leads to). False when the target is refused or the file cannot be created.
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
  // Why the save failed: the first failure's reason ("" while none failed).
  const std::string& Error() const { return error_; }
  const std::string& TempPath() const { return temp_; }
  // The file that is replaced: the target, or where its links lead.
  const std::string& FinalPath() const { return final_; }

 private:
  bool Fail(const std::string& why);
  bool FailErrno();

  int fd_ = -1;
  bool failed_ = false;
  std::string error_;
  std::string final_;
  std::string temp_;
};

// Writes a whole file through SafeFileWriter; on failure *why (when given)
// tells the reason.
bool SaveFileAtomic(const std::string& path, std::span<const uint8_t> bytes, std::string* why = nullptr);

// The system calls of a save that can fail where the caller cannot help it.
enum class SafeFileStep { kCreate, kWrite, kSync, kRename };

// For tests: while one lives, saves on this thread fail at its step with its
// error, as the system would fail them (a read-only file system refuses the
// temporary file to root as well). Without one a save only checks a null
// pointer.
class SafeFileFault {
 public:
  SafeFileFault(SafeFileStep step, int error);
  ~SafeFileFault();
  SafeFileFault(const SafeFileFault&) = delete;
  SafeFileFault& operator=(const SafeFileFault&) = delete;

  // The error for a step (0: the step runs).
  static int At(SafeFileStep step);

 private:
  SafeFileStep step_;
  int error_;
  const SafeFileFault* previous_;
};

}  // namespace tw
