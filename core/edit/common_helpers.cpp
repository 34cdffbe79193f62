/*
 * Formats positions, times and decibel levels as text, maps track numbers to palette colours,
 * converts the filter fields' track and channel designators to and from numbers, cleans file
 * names, gathers files from folders, and keeps a bounds-checked integer list. Both designator
 * parsers rely on ParseNumber and treat any text it rejects as the number 1. The file search
 * builds every path with JoinFolder.
 */
#include "core/edit/common_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "platform/os/wildcard.h"

namespace tw {

namespace {

// The last n characters of text (all of it when shorter).
std::string Last(const std::string& text, size_t n) {
  return text.size() <= n ? text : text.substr(text.size() - n);
}

std::string Padded(int64_t value, int width) {
  char buf[32];
  // Zero-pads value to at least width characters and keeps longer values whole, so Padded(5, 2) is
  // "05".
  std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(value));
  return buf;
}

// A whole decimal number, optionally signed and after leading blanks.
bool ParseNumber(std::string_view text, int64_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Empty text, blanks only, or a lone sign is rejected.
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // Stopping just above 2^31 keeps v * 10 from overflowing and still lets "-2147483648" reach
    // INT32_MIN.
    if (v > INT32_MAX + int64_t{1}) return false;
  }
  value = negative ? -v : v;
  return value >= INT32_MIN && value <= INT32_MAX;
}

struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb kTrackPalette[16] = {
    {160, 0, 224}, {224, 0, 160}, {96, 96, 96},  {224, 0, 0},   {0, 160, 96},  {0, 0, 224},
    {160, 96, 0},  {192, 0, 192}, {0, 128, 224}, {192, 0, 0},   {0, 128, 0},   {0, 0, 192},
    {128, 128, 0}, {144, 0, 144}, {0, 160, 160}, {192, 128, 64},
};
constexpr uint32_t kPaletteFlag = 0x02000000;

std::string JoinFolder(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

std::string FormatTickPosition(int32_t tick, const Song& song) {
  int measure = 0, beat = 0, tickInBeat = 0;
  song.TickToMBT(tick, measure, beat, tickInBeat);
  // Each step prefixes zeros and keeps the tail, so measure 12345, beat 1, tick 0 gives
  // "2345:01:000".
  std::string text = Last("00" + std::to_string(tickInBeat), 3);
  text = Last("0" + std::to_string(beat) + ":" + text, 6);
  return Last("000" + std::to_string(measure) + ":" + text, 11);
}

std::string FormatTimePosition(int64_t time) {
  // Divisors are one hour, minute and second in 0.1 ms units; 36610005 gives "01:01:01.0005".
  return Padded(time / 36000000 % 60, 2) + ":" + Padded(time / 600000 % 60, 2) + ":" +
         Padded(time / 10000 % 60, 2) + "." + Padded(time % 10000, 4);
}

float AmpToDB(float x) {
  if (x <= 0.0f) return -192.0f;
  // The factor is 6 / ln 2, so x = 0.5 gives -6.
  return static_cast<float>(std::log(static_cast<double>(x)) * 8.65617024533378);
}

std::string FormatDB(float dB) {
  // The negated test also sends NaN to "-oodb".
  if (!(dB > -192.0f)) return "-oodb";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(dB));
  std::string text = buf;
  // A small negative value rounds to "-0.00", which is shown as zero.
  if (text == "-0.00") text = "0.00";
  return text + "db";
}

uint32_t TrackColor(int track) {
  // Negative tracks such as -1 ("All") end here too, so the palette index is never negative.
  if (track <= 2) return 0;
  const Rgb& c = kTrackPalette[track % 16];
  // Track 3 takes {224, 0, 0} and gives 0x020000E0.
  return kPaletteFlag | uint32_t{c.b} << 16 | uint32_t{c.g} << 8 | c.r;
}

uint32_t TrackColorLight(int track) {
  const uint32_t c = TrackColor(track);
  uint32_t light = c & 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t v = (c >> shift) & 0xFF;
    // c - c / 2 is at most 128, so each result stays within 255 and never carries into the next
    // byte; 0 becomes 127 and 224 becomes 239.
    light |= (v + 127 - v / 2) << shift;
  }
  return light;
}

int ParseTrackDesignator(std::string_view text) {
  if (text == "All") return -1;
  if (text == "Tem") return 0;
  if (text == "Met") return 1;
  if (text == "Key") return 2;
  int64_t n = 1;
  // "1" gives track 3.
  if (!ParseNumber(text, n)) n = 1;
  return SaturateToInt32(n + 2);
}

std::string FormatTrackDesignator(int track) {
  switch (track) {
    case -1: return "All";
    case 0: return "Tem";
    case 1: return "Met";
    case 2: return "Key";
    default: return std::to_string(int64_t{track} - 2);
  }
}

int ParseChannelDesignator(std::string_view text) {
  if (text == "All") return -1;
  int64_t n = 1;
  if (!ParseNumber(text, n)) n = 1;
  // "1" gives channel 0.
  return SaturateToInt32(n - 1);
}

std::string FormatChannelDesignator(int channel) {
  return channel == -1 ? std::string("All") : std::to_string(int64_t{channel} + 1);
}

void SanitizeFileName(std::string& text) {
  static constexpr std::string_view kForbidden = "\\/:,;*?\"<>|";
  for (char& c : text) {
    if (kForbidden.find(c) != std::string_view::npos) c = '_';
  }
}

void FindFiles(const std::string& root, const std::string& folder, const std::string& mask,
               std::vector<std::string>& list, bool recurse) {
  namespace fs = std::filesystem;
  const std::string dir = folder.empty() ? root : folder;
  std::vector<std::string> folders;
  std::vector<std::string> files;
  std::error_code ec;
  // An error opening or advancing the folder ends the listing quietly, leaving only what was read
  // so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::error_code kindError;
    const std::string name = entry.path().filename().string();
    // Symbolic links to folders are never descended into.
    if (entry.is_directory(kindError) && !entry.is_symlink(kindError)) {
      folders.push_back(name);
    } else if (entry.is_regular_file(kindError) && MatchesWildcard(name, "*" + mask)) {
      files.push_back(name);
    }
  }
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  if (recurse) {
    // Subfolders are walked before this folder's own files are appended, so deeper files come
    // first.
    for (const std::string& sub : folders) FindFiles(root, JoinFolder(dir, sub), mask, list, recurse);
  }
  for (const std::string& file : files) list.push_back(JoinFolder(dir, file));
}

int32_t TIntList::Get(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return items_[index];
}

void TIntList::Put(int index, int32_t value) {
  if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  items_[index] = value;
}

int TIntList::Add(int32_t value) {
  items_.push_back(value);
  // The index of the new item.
  return Count() - 1;
}

}  // namespace tw
