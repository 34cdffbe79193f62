#pragma once
// The channel map of an ASIO driver, kept in a file of its own beside the
// settings file so that each driver brings its map back: for each of the 64
// engine inputs the driver's input channel that feeds it, for each of the 64
// engine outputs the driver's output channel it feeds (-1 none). Sections
// "InAssign" and "OutAssign", keys "0".."63".

#include <array>
#include <cstdint>
#include <string>

namespace tw {

inline constexpr char kAsioInAssignSection[] = "InAssign";
inline constexpr char kAsioOutAssignSection[] = "OutAssign";
constexpr int kAsioMapChannels = 64;

struct AsioChannelMap {
  std::array<int32_t, kAsioMapChannels> In{}, Out{};
};

// Program folder + the driver's name with every character a file name cannot
// hold (SanitizeFileName) as "_" + ".ini".
std::string AsioMapFileName(const std::string& driver);

// The driver's map. A missing file or key (or an empty value) gives engine
// channel n driver channel n. The file is outside input: a value that is not
// a number, or lies outside -1..63, reads as -1 (no channel).
AsioChannelMap ReadAsioMap(const std::string& driver);
// Writes all 64 keys of both sections.
void WriteAsioMap(const std::string& driver, const AsioChannelMap& map);

}  // namespace tw
