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

// The system calls of file work that can fail where the caller cannot help
// it: a save's steps, a rename of one file over another (RenameFile), and a
// read of sample data (the sample-file reader's positioned reads).
enum class SafeFileStep { kCreate, kWrite, kSync, kRename, kRead };

// Renames from over to (replacing a file there) in one step of the file
// system; false, with errno set, when the system refused (or a test's fault
// failed the kRename step).
bool RenameFile(const std::string& from, const std::string& to);

// For tests: while one lives, calls of its step on this thread fail with its
// error, as the system would fail them (a read-only file system refuses the
// temporary file to root as well; a failing disk fails a read for root too).
// Without one a step only checks a null pointer.
class SafeFileFault {
 public:
  // Every call of the step fails.
  SafeFileFault(SafeFileStep step, int error);
  // The first skip calls of the step run, the next count fail, and later
  // ones run again: a fault in the middle of a sequence of calls.
  SafeFileFault(SafeFileStep step, int error, int skip, int count);
  ~SafeFileFault();
  SafeFileFault(const SafeFileFault&) = delete;
  SafeFileFault& operator=(const SafeFileFault&) = delete;

  // The error for a call of a step (0: the call runs). Each call counts
  // towards the skip and count of the innermost fault of that step.
  static int At(SafeFileStep step);

 private:
  SafeFileStep step_;
  int error_;
  int skip_ = 0;
  int count_ = -1;  // -1: every call after the skipped ones
  mutable int calls_ = 0;
  const SafeFileFault* previous_;
};

}  // namespace tw
