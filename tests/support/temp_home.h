#pragma once
// Every test that touches files runs in a fresh program folder: TempHome makes
// a temporary folder, points TONWERK_HOME at it, and removes both on exit.

#include <string>

#include "tests/support/build_paths.h"

namespace tw::test {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  // The folder, ending with "/".
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// The registry lives under $XDG_CONFIG_HOME: TempConfig points it at the
// folder "config" of a temporary home for its life, and restores it after.
class TempConfig {
 public:
  explicit TempConfig(const TempHome& home);
  ~TempConfig();
  TempConfig(const TempConfig&) = delete;
  TempConfig& operator=(const TempConfig&) = delete;

  // $XDG_CONFIG_HOME while it lives (without a final "/").
  const std::string& Path() const { return path_; }
  // The registry's folder, ending with "/".
  std::string Osmerk() const { return path_ + "/Osmerk/"; }

 private:
  std::string path_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// Writes bytes to a file, creating it; false on failure.
bool WriteFile(const std::string& path, const std::string& bytes);
// Writes head, then makes the file size bytes long without writing the rest
// (a sparse file: a huge file that costs neither disk nor memory).
bool WriteSparseFile(const std::string& path, long long size, const std::string& head = "");
// The whole file as bytes ("" when missing).
std::string ReadFile(const std::string& path);

}  // namespace tw::test
