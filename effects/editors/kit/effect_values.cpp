/*
 * Converts between stored parameter words and what the editor rows show and accept. ScaleText
 * renders a word by its scale code, ParseTypedNumber and TypedValue turn typed text back into a
 * clamped word, and KnobLeft and LaneValue map values to and from knob pixels. A preset is encoded
 * as seventeen 8-digit hex words (the type, then sixteen parameters). PresetStore keeps presets
 * under prefix-plus-name keys in one section of the settings file and reads that file on every
 * call.
 */
#include "effects/editors/kit/effect_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/os/ini_file.h"

namespace tw {

namespace {

// p / divisor with the given number of decimals, exactly (no binary rounding).
std::string FixedText(int32_t p, int divisor, int decimals) {
  // Widening to 64 bits lets INT32_MIN be negated. For example, p = -5 with divisor 10 gives
  // "-0.5", and p = 105 with divisor 100 gives "1.05" once the fraction is zero-padded.
  const int64_t v = p;
  const int64_t a = v < 0 ? -v : v;
  std::string text = (v < 0 ? "-" : "") + std::to_string(a / divisor) + ".";
  std::string frac = std::to_string(a % divisor);
  while (static_cast<int>(frac.size()) < decimals) frac.insert(frac.begin(), '0');
  return text + frac;
}

std::string TwoDecimals(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return buf;
}

bool HexWord(std::string_view w, uint32_t& out) {
  // At most 8 hex digits, so the word fits 32 bits; an empty word or a non-hex character is
  // rejected.
  if (w.empty() || w.size() > 8) return false;
  uint32_t v = 0;
  for (char c : w) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return false;
    v = v << 4 | static_cast<uint32_t>(d);
  }
  out = v;
  return true;
}

}  // namespace

std::optional<std::string> ScaleText(int32_t p, int32_t code) {
  switch (code) {
    case kScalePlain:
      return std::to_string(p);
    case kScaleTens:
      // Widened before multiplying so large words cannot overflow; an unknown code yields nullopt
      // and leaves the text to the caller.
      return std::to_string(static_cast<int64_t>(p) * 10);
    case kScaleTenths:
      return FixedText(p, 10, 1);
    case kScaleRatio:
      if (p == 127) return std::string("oo");
      return TwoDecimals(std::pow(1.021897148654, p));
    case kScaleCurve:
      return TwoDecimals(std::pow(1.006955550057, p));
    case kScaleHundredths:
      return FixedText(p, 100, 2);
    case kScaleHighPass:
      if (p == 9) return std::string("Thru");
      return std::to_string(p);
    case kScaleLowPass:
      if (p == 221) return std::string("Thru");
      return std::to_string(static_cast<int64_t>(p) * 100);
    default:
      return std::nullopt;
  }
}

// Ratio and curve texts are display-only; TypedValue refuses them too.
bool ScaleTypable(int32_t code) { return code != kScaleRatio && code != kScaleCurve; }

std::optional<double> ParseTypedNumber(std::string_view text) {
  std::string s(text);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t start = 0;
  while (start < s.size() && (s[start] == ' ' || s[start] == '\t')) ++start;
  s.erase(0, start);
  if (s.empty()) return std::nullopt;
  // Only a plain decimal number: sign, digits, one separator, digits.
  size_t i = 0;
  // Accepts only an optional sign, digits and one separator, so exponents, a second separator and
  // a lone "+" or "." fail. A comma is rewritten to a dot, so "1,5" parses as 1.5.
  if (s[i] == '+' || s[i] == '-') ++i;
  bool digits = false;
  bool separator = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if ((c == '.' || c == ',') && !separator) {
      separator = true;
      s[i] = '.';
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  const double x = std::strtod(s.c_str(), nullptr);
  // A very long digit string can overflow to infinity and is refused.
  if (!std::isfinite(x)) return std::nullopt;
  return x;
}

double NearestEven(double x) {
  // Halves to the even neighbour, independent of the rounding mode.
  const double f = std::floor(x);
  const double diff = x - f;
  // For example 2.5 gives 2 and 3.5 gives 4. For -0.5, floor gives -1 with a difference of 0.5,
  // and since fmod(-1, 2) is not 0 the result is 0.
  if (diff < 0.5) return f;
  if (diff > 0.5) return f + 1.0;
  return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

// Undoes the display scale, then rounds. For example, tenths "1.25" becomes 12.5 and then 12, and
// a low-pass value of 1550 becomes 15.5 and then 16. Clamping happens in double before the cast,
// so huge inputs cannot overflow, and a range with min above max is swapped.
std::optional<int32_t> TypedValue(double x, int32_t code, int32_t min, int32_t max, bool otherTakeNumber) {
  double v;
  switch (code) {
    case kScalePlain:
    case kScaleHighPass:
      v = NearestEven(x);
      break;
    case kScaleTens:
      v = NearestEven(x / 10.0);
      break;
    case kScaleTenths:
      v = NearestEven(x * 10.0);
      break;
    case kScaleHundredths:
      v = NearestEven(x * 100.0);
      break;
    case kScaleLowPass:
      v = NearestEven(x / 100.0);
      break;
    case kScaleRatio:
    case kScaleCurve:
      return std::nullopt;
    default:
      if (!otherTakeNumber) return std::nullopt;
      v = NearestEven(x);
      break;
  }
  const double lo = std::min(min, max);
  const double hi = std::max(min, max);
  return static_cast<int32_t>(std::clamp(v, lo, hi));
}

int KnobLeft(int32_t p, int32_t min, int32_t max, int laneLeft, int laneWidth, int knobWidth) {
  const int64_t span = static_cast<int64_t>(max) - min;
  // With p = 64, range 0..127, lane at 96, width 289 and knob width 13: 64 * 289 / 127 truncates
  // to 145, so the result is 96 + 145 - 6 = 235. A zero span puts the knob at the lane's start.
  const int64_t offset = span == 0 ? 0 : (static_cast<int64_t>(p) - min) * laneWidth / span;
  return static_cast<int>(laneLeft + std::clamp<int64_t>(offset, -100000, 100000) - knobWidth / 2);
}

int32_t LaneValue(int d, int32_t min, int32_t max, int laneWidth) {
  if (laneWidth <= 0) return min;
  // The inverse, truncating: d = 145 gives 145 * 127 / 289, which is 63. A d outside 0..laneWidth
  // gives a value outside min..max.
  return static_cast<int32_t>(min + static_cast<int64_t>(d) * (static_cast<int64_t>(max) - min) / laneWidth);
}

std::string EncodePreset(const PresetWords& words) {
  std::string out;
  char buf[16];
  // Uppercase and zero-padded, with negative values written in two's complement, for 136
  // characters in all.
  std::snprintf(buf, sizeof buf, "%08X", static_cast<uint32_t>(words.Type));
  out += buf;
  for (int32_t p : words.Params) {
    std::snprintf(buf, sizeof buf, "%08X", static_cast<uint32_t>(p));
    out += buf;
  }
  return out;
}

PresetWords DecodePreset(std::string_view value) {
  PresetWords w;
  // A word past the string's end or one that is not hex falls back to -1 for the type and 0 for a
  // parameter; the cast back to int32 restores negative values.
  auto word = [value](size_t index, int32_t fallback) {
    const size_t at = index * 8;
    if (at >= value.size()) return fallback;
    uint32_t v = 0;
    return HexWord(value.substr(at, 8), v) ? static_cast<int32_t>(v) : fallback;
  };
  w.Type = word(0, -1);
  for (size_t j = 0; j < 16; ++j) w.Params[j] = word(j + 1, 0);
  return w;
}

std::vector<std::string> PresetStore::Names() const {
  std::vector<std::string> names;
  if (ini_ == nullptr) return names;
  for (const std::string& key : ini_->ReadSection(section_)) {
    // Strips exactly two characters, matching the two-letter prefixes "IE" and "SE"; keys shorter
    // than that are skipped.
    if (key.size() >= 2 && key.compare(0, 2, prefix_) == 0) names.push_back(key.substr(2));
  }
  return names;
}

std::string PresetStore::Value(std::string_view name) const {
  if (ini_ == nullptr) return {};
  // A missing name and a stored empty value both give "", whereas ExactValue checks the key list
  // first and returns nullopt for a missing name.
  return ini_->ReadString(section_, prefix_ + std::string(name), "");
}

std::optional<std::string> PresetStore::ExactValue(std::string_view name) const {
  if (ini_ == nullptr) return std::nullopt;
  const std::string key = prefix_ + std::string(name);
  for (const std::string& k : ini_->ReadSection(section_)) {
    if (k == key) return ini_->ReadString(section_, key, "");
  }
  return std::nullopt;
}

IniNameFault PresetStore::NameFault(std::string_view name) const {
  return CheckIniName(prefix_ + std::string(name));
}

bool PresetStore::Store(std::string_view name, std::string_view value) {
  // Writes nothing and returns false when there is no settings file or CheckIniName reports a
  // fault in the key.
  return ini_ != nullptr && NameFault(name) == IniNameFault::None &&
         ini_->WriteString(section_, prefix_ + std::string(name), value);
}

bool PresetStore::Delete(std::string_view name) {
  if (ini_ == nullptr) return false;
  const std::string key = prefix_ + std::string(name);
  // Deletes only a key that is listed exactly; otherwise it returns false without touching the
  // file.
  for (const std::string& k : ini_->ReadSection(section_)) {
    if (k == key) return ini_->DeleteKey(section_, key);
  }
  return false;
}

}  // namespace tw
