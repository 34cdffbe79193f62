#pragma once
// How the effect editors show and read a parameter's integer value (the
// display scale code of its row), and the effect preset format of the
// settings file: 17 words of 8 upper-case hexadecimal digits, the type
// first, then the sixteen parameters, each the 32-bit two's complement of
// its value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/ini_file.h"

namespace tw {

// The display scale codes.
enum : int32_t {
  kScalePlain = 0,       // p
  kScaleTens = 1,        // p x 10
  kScaleTenths = 10,     // p / 10, "0.0"
  kScaleRatio = 20,      // "oo" at 127, else 2^(p/32), "0.00"; read-only
  kScaleCurve = 30,      // 2^(p/100), "0.00"; read-only
  kScaleHundredths = 100,  // p / 100, "0.00"
  kScaleHighPass = 1000,   // "Thru" at 9, else p
  kScaleLowPass = 1002,    // "Thru" at 221, else p x 100
};

// The text of p under a code; nothing for a code the table does not know
// (the value box keeps its text).
std::optional<std::string> ScaleText(int32_t p, int32_t code);
// Whether a row of this code can be typed into (codes 20 and 30 cannot).
bool ScaleTypable(int32_t code);

// A typed text as a decimal number ("." or "," as the separator, blanks
// around it allowed); nothing when it is not one or not finite.
std::optional<double> ParseTypedNumber(std::string_view text);
// x taken to the nearest integer, halves to the even neighbour.
double NearestEven(double x);
// The value a typed number x gives under a code, held to the row's range
// (min and max in either order). Codes 20 and 30 give nothing; another code
// the table does not know gives nothing, or nearest(x) when otherTakeNumber.
std::optional<int32_t> TypedValue(double x, int32_t code, int32_t min, int32_t max, bool otherTakeNumber = false);

// The slider: the knob's left edge for value p on a lane of width laneWidth
// starting at laneLeft (integer divisions toward zero; a value outside the
// range lies beyond the lane), and the value at a distance d (0..laneWidth)
// along the lane.
int KnobLeft(int32_t p, int32_t min, int32_t max, int laneLeft, int laneWidth, int knobWidth);
int32_t LaneValue(int d, int32_t min, int32_t max, int laneWidth);

// ---- presets
constexpr int kPresetWords = 17;
struct PresetWords {
  int32_t Type = -1;
  int32_t Params[16] = {};
};
// 136 characters.
std::string EncodePreset(const PresetWords& words);
// Characters 1-8 the type, 9+8j..16+8j parameter j, hexadecimal of either
// case; a word missing or not a number gives -1 (type) or 0 (parameter).
// Characters past 136 are ignored.
PresetWords DecodePreset(std::string_view value);

// The named presets of one section whose keys begin with a two-letter
// prefix ("IE", "SE", "PT").
class PresetStore {
 public:
  PresetStore(TIniFile* ini, std::string section, std::string prefix)
      : ini_(ini), section_(std::move(section)), prefix_(std::move(prefix)) {}
  // The names (keys without the prefix) of the keys whose first two
  // characters are exactly the prefix, in file order.
  std::vector<std::string> Names() const;
  // The value stored under prefix + name (case-insensitive key look-up), ""
  // when there is none.
  std::string Value(std::string_view name) const;
  // The value of the key exactly equal to prefix + name, nothing when no key
  // is spelt so.
  std::optional<std::string> ExactValue(std::string_view name) const;
  // Why prefix + name would not read back as this preset's key (None when
  // it would).
  IniNameFault NameFault(std::string_view name) const;
  // Writes the value; false when there is no settings file, the name would
  // not read back (NameFault), or the file could not be saved.
  bool Store(std::string_view name, std::string_view value);
  // Deletes the first key exactly equal to prefix + name; false when none.
  bool Delete(std::string_view name);

 private:
  TIniFile* ini_;
  std::string section_;
  std::string prefix_;
};

}  // namespace tw
