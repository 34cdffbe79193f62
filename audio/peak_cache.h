#pragma once
// Peak files (".wvd") beside the takes: for every 256 samples of a take the
// largest and smallest sample, so the audio windows draw a waveform without
// reading the whole take. Little-endian:
//   0  uint16 version, 100
//   2  uint16 peak: the largest magnitude among all maxima and minima
//      (32768 for a full negative sample)
//   4  uint32 modification time of the take (whole seconds since 1970) when
//      the peak file was built
//   8  per group of 256 samples: int16 maximum, then int16 minimum; the last
//      group may hold fewer samples
// Samples count as 16-bit values (a 24-bit take's top two bytes).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

inline constexpr uint16_t kOverviewVersion = 100;
inline constexpr int kOverviewGroup = 256;

// What the peak cache needs of the audio project: the audio folder and the
// take file of every audio entry of the live layer. The audio project
// installs it at start-up; without one there are no entries and no folder.
// Names and folders are file-system paths (UTF-8).
class PeakCacheProject {
 public:
  virtual ~PeakCacheProject() = default;
  // The audio folder, ending with "/" ("" when the project has none).
  virtual std::string AudioFolder() const = 0;
  virtual int AudioEntryCount() const = 0;
  // The entry's take file as stored: a bare name lives in the audio folder.
  virtual std::string AudioEntryFileName(int index) const = 0;
};

// Installs the project (nullptr removes it). Not owned.
void SetPeakCacheProject(PeakCacheProject* project);

// A take as the project stores it: a bare name lives in the audio folder
// (which ends with "/"); a stored "\" counts as "/".
std::string TakePathIn(const std::string& audioFolder, std::string_view fileName);
// The peak-file path of a take's full path: its extension replaced by ".wvd".
std::string OverviewPathFor(const std::string& takePath);

// A take name without a folder ("/" or "\") gets the installed project's
// audio folder in front; path becomes the full path (stored "\" read as "/"),
// which is also returned.
std::string TakePathOf(std::string& path);
// As TakePathOf, and returns the peak-file path: the take's path with its
// extension replaced by ".wvd".
std::string OverviewPathOf(std::string& path);
// Whether the take, or its peak file, exists (path as for TakePathOf).
bool TakeExists(std::string path);
bool OverviewExists(std::string path);

// True when the peak file cannot be read, is of another version than 100, or
// records another modification time than the take's current one.
bool OverviewOutdated(const std::string& takePath, const std::string& wvdPath);
// Builds the peak file of a take, showing progress in the wait window. The
// file is written under a temporary name and renamed over wvdPath only when
// complete, so an interrupted build never looks up to date. False when the
// take cannot be opened or the peak file cannot be written.
bool BuildOverview(const std::string& takePath, const std::string& wvdPath);
// Builds every missing or outdated peak file of the project's entries, then
// closes the wait window. True when any was built.
bool UpdateOverviews();
// True while UpdateOverviews runs (the wave editor refuses edits meanwhile).
bool OverviewsUpdating();

// A peak file read back.
struct Overview {
  uint16_t Version = 0;
  uint16_t Peak = 0;
  uint32_t TakeTime = 0;
  std::vector<int16_t> MaxMin;  // maximum, minimum, per group
  size_t Groups() const { return MaxMin.size() / 2; }
};
// Reads a peak file's bytes; false for fewer than 8 bytes or a version other
// than 100. A trailing partial group is ignored.
bool ParseOverview(const uint8_t* data, size_t size, Overview& overview);
bool ReadOverview(const std::string& wvdPath, Overview& overview);

}  // namespace tw
