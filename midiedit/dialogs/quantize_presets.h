#pragma once
// The quantize dialog's settings per page and their preset texts: a preset is
// stored in section "Quantize" of the settings file under its name, as a text
// of upper-case hexadecimal fields whose first two characters name the page
// ("00" normal, "01" groove, "02" note, "03" chord). A four-digit field holds
// a 16-bit value in two's complement, a two-digit field a small unsigned
// number. Reading takes a field that is missing or not hexadecimal as its
// default, so a short or damaged text still recalls something sane.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/edit/edit_operations.h"

namespace tw {

// The note-value table: column 0..6 (64th .. whole), row 0 dotted, 1 plain,
// 2 triplet, 3 quintuplet; 0 for a pair outside the table.
int NoteValueLength(int column, int row);

struct NormalQuantize {
  int noteCol = 4, noteRow = 1;
  int grid = 960, strength = 100, shift = 0, sense = 100, random = 0;
  int durNoteCol = 4, durNoteRow = 1;
  int durGrid = 960, durStrength = 100, durShift = 0, durSense = 100, durRandom = 0;
  bool durOn = false;
};

struct GrooveQuantize {
  static constexpr int kMaxSteps = 256;
  int bars = 1;
  int numerator = 4;
  int denominatorItem = 2;  // "1", "2", "4", "8", "16", "32"
  int noteCol = 2, noteRow = 1;
  int steps = 16;
  // Timing, velocity and duration curves of 256 steps, 100 neutral.
  std::array<uint8_t, kGrooveTableSize> curves;
  GrooveQuantize() { curves.fill(100); }
};

struct NoteQuantize {
  // Note number, duration, note-on and note-off velocity; each its two ends
  // and their shifts.
  enum Axis { kNote, kDuration, kOnVelocity, kOffVelocity };
  struct Line {
    int left = 0, right = 0, shiftLeft = 0, shiftRight = 0;
  };
  std::array<Line, 4> lines{};
  std::array<bool, 4> on{true, false, false, false};
};

struct ChordQuantize {
  int interval = 0, increase = 0, shift = 0;
};

// The page a preset text names: its first two characters as a hexadecimal
// number, 0 when they are not one.
int PresetPage(std::string_view text);

std::string PresetText(const NormalQuantize& q);
std::string PresetText(const GrooveQuantize& q);
std::string PresetText(const NoteQuantize& q);
std::string PresetText(const ChordQuantize& q);

NormalQuantize ReadNormalPreset(std::string_view text);
// The step count is held to 1..256, so a damaged text never reads past the
// curves.
GrooveQuantize ReadGroovePreset(std::string_view text);
NoteQuantize ReadNotePreset(std::string_view text);
ChordQuantize ReadChordPreset(std::string_view text);

}  // namespace tw
