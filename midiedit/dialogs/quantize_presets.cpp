/*
 * Serializes the quantize dialog's four pages to preset texts and reads them back. FieldWriter
 * starts from a two-character page tag and appends upper-case hexadecimal fields. FieldReader
 * pulls fields out at fixed 1-based positions, so each Read*Preset function must use the same
 * field order and widths as the PresetText overload for its page. A reader field that is out of
 * bounds or has a non-hex character yields that field's default, independently of the other
 * fields.
 */
#include "midiedit/dialogs/quantize_presets.h"

#include <algorithm>
#include <cstdio>

namespace tw {

namespace {

// Indexed [row][column], the reverse of NoteValueLength's argument order; for example, column 4
// and row 1 give 960.
constexpr int kNoteValues[4][7] = {
    {90, 180, 360, 720, 1440, 2880, 5760},
    {60, 120, 240, 480, 960, 1920, 3840},
    {40, 80, 160, 320, 640, 1280, 2560},
    {24, 48, 96, 192, 384, 768, 1536},
};

// Writes fields one after the other.
class FieldWriter {
 public:
  // The page tag passed in becomes the first two characters, so the first field written lands at
  // position 3.
  explicit FieldWriter(std::string_view page) : text_(page) {}
  // Truncates to 16 bits and writes four digits; for example, -5 becomes 0xFFFB and is written as
  // "FFFB".
  void Word(int value) { Hex(static_cast<uint16_t>(value), 4); }
  void Byte(int value) { Hex(static_cast<uint8_t>(value), 2); }
  std::string Take() { return std::move(text_); }

 private:
  void Hex(unsigned value, int digits) {
    char buf[8];
    // The '*' takes the width from digits and the '0' pads with zeros; four digits plus the
    // terminator fit in buf.
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    text_ += buf;
  }
  std::string text_;
};

// Reads fields from a 1-based position on; a field that is missing or not
// hexadecimal gives the default.
class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : text_(text) {}
  // Parses digits characters from 1-based pos and accepts either letter case; the result is at
  // most 0xFFFF because callers pass 2 or 4.
  std::optional<unsigned> Hex(size_t pos, size_t digits) const {
    // Position 0 or a field running past the end of the text gives nullopt, and so the caller's
    // fallback.
    if (pos < 1 || pos - 1 + digits > text_.size()) return std::nullopt;
    unsigned value = 0;
    for (size_t i = 0; i < digits; ++i) {
      const char c = text_[pos - 1 + i];
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      if (d < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(d);
    }
    return value;
  }
  int Byte(size_t pos, int fallback) const {
    const auto v = Hex(pos, 2);
    return v ? static_cast<int>(*v) : fallback;
  }
  int Unsigned(size_t pos, int fallback) const {
    const auto v = Hex(pos, 4);
    return v ? static_cast<int>(*v) : fallback;
  }
  int Signed(size_t pos, int fallback) const {
    const auto v = Hex(pos, 4);
    // Reinterprets the four digits as two's complement; for example, "FFFB" gives 65531 and then
    // -5.
    return v ? static_cast<int16_t>(static_cast<uint16_t>(*v)) : fallback;
  }

 private:
  std::string_view text_;
};

}  // namespace

int NoteValueLength(int column, int row) {
  if (column < 0 || column > 6 || row < 0 || row > 3) return 0;
  return kNoteValues[row][column];
}

// Reads the first two characters as a byte; for example, "0A" gives 10.
int PresetPage(std::string_view text) { return FieldReader(text).Byte(1, 0); }

// Layout: tag at 1, bytes at 3 and 5, five words from 7 to 23, bytes at 27 and 29, five words from
// 31 to 47, flag byte at 51; 52 characters in all.
std::string PresetText(const NormalQuantize& q) {
  FieldWriter w("00");
  w.Byte(q.noteCol);
  w.Byte(q.noteRow);
  for (int v : {q.grid, q.strength, q.shift, q.sense, q.random}) w.Word(v);
  w.Byte(q.durNoteCol);
  w.Byte(q.durNoteRow);
  for (int v : {q.durGrid, q.durStrength, q.durShift, q.durSense, q.durRandom}) w.Word(v);
  w.Byte(q.durOn ? 1 : 0);
  return w.Take();
}

std::string PresetText(const GrooveQuantize& q) {
  FieldWriter w("01");
  for (int v : {q.bars, q.numerator, q.denominatorItem, q.noteCol, q.noteRow}) w.Byte(v);
  // Only the first steps entries of each curve are written; a count of 0 writes "0000" and no
  // curve bytes.
  const int steps = std::clamp(q.steps, 0, GrooveQuantize::kMaxSteps);
  w.Word(steps);
  for (int curve = 0; curve < 3; ++curve) {
    // Curves are written one after another, each with steps bytes.
    for (int i = 0; i < steps; ++i) w.Byte(q.curves[static_cast<size_t>(curve * 256 + i)]);
  }
  return w.Take();
}

std::string PresetText(const NoteQuantize& q) {
  FieldWriter w("02");
  // Each line takes 16 characters (four words), followed by one byte per on flag.
  for (const NoteQuantize::Line& l : q.lines) {
    w.Word(l.left);
    w.Word(l.right);
    w.Word(l.shiftLeft);
    w.Word(l.shiftRight);
  }
  for (bool on : q.on) w.Byte(on ? 1 : 0);
  return w.Take();
}

std::string PresetText(const ChordQuantize& q) {
  FieldWriter w("03");
  w.Word(q.interval);
  w.Word(q.shift);
  w.Word(q.increase);
  return w.Take();
}

NormalQuantize ReadNormalPreset(std::string_view text) {
  const FieldReader r(text);
  NormalQuantize q;
  // Positions mirror PresetText(NormalQuantize); the second argument is the value used when a
  // field is unreadable.
  q.noteCol = r.Byte(3, 2);
  q.noteRow = r.Byte(5, 2);
  q.grid = r.Unsigned(7, 960);
  q.strength = r.Signed(11, 100);
  q.shift = r.Signed(15, 0);
  q.sense = r.Signed(19, 100);
  q.random = r.Signed(23, 0);
  q.durNoteCol = r.Byte(27, 2);
  q.durNoteRow = r.Byte(29, 2);
  q.durGrid = r.Unsigned(31, 960);
  q.durStrength = r.Signed(35, 100);
  q.durShift = r.Signed(39, 0);
  q.durSense = r.Signed(43, 100);
  q.durRandom = r.Signed(47, 0);
  q.durOn = r.Byte(51, 0) == 1;
  return q;
}

GrooveQuantize ReadGroovePreset(std::string_view text) {
  const FieldReader r(text);
  GrooveQuantize q;
  q.bars = r.Byte(3, 1);
  q.numerator = r.Byte(5, 4);
  q.denominatorItem = r.Byte(7, 2);
  q.noteCol = r.Byte(9, 2);
  q.noteRow = r.Byte(11, 2);
  // The reader's lower bound is 1, not the writer's 0; a text with 0 steps therefore reads one
  // step, and that step's missing byte becomes 100.
  q.steps = std::clamp(r.Unsigned(13, 16), 1, GrooveQuantize::kMaxSteps);
  // Curve bytes start after the 4-digit count at 13; with 16 steps the three curves take positions
  // 17 to 112.
  size_t pos = 17;
  for (int curve = 0; curve < 3; ++curve) {
    for (int i = 0; i < q.steps; ++i, pos += 2) {
      // Missing bytes become 100 and values are capped at 200; entries beyond steps keep the 100
      // set by the constructor.
      q.curves[static_cast<size_t>(curve * 256 + i)] = static_cast<uint8_t>(std::min(r.Byte(pos, 100), 200));
    }
  }
  return q;
}

NoteQuantize ReadNotePreset(std::string_view text) {
  const FieldReader r(text);
  NoteQuantize q;
  size_t pos = 3;
  for (size_t axis = 0; axis < 4; ++axis) {
    NoteQuantize::Line& l = q.lines[axis];
    // Axis 0 reads its ends unsigned, with defaults 127 and 0; the other axes read signed.
    l.left = axis == 0 ? r.Unsigned(pos, 127) : r.Signed(pos, 0);
    l.right = axis == 0 ? r.Unsigned(pos + 4, 0) : r.Signed(pos + 4, 0);
    l.shiftLeft = r.Signed(pos + 8, 0);
    l.shiftRight = r.Signed(pos + 12, 0);
    pos += 16;
  }
  // The four lines end at position 66, so the on bytes sit at 67, 69, 71 and 73; any non-zero byte
  // means on.
  for (size_t i = 0; i < 4; ++i) q.on[i] = r.Byte(67 + 2 * i, 0) != 0;
  return q;
}

ChordQuantize ReadChordPreset(std::string_view text) {
  const FieldReader r(text);
  ChordQuantize q;
  // Field order is interval, shift, increase, the same as PresetText(ChordQuantize).
  q.interval = r.Signed(3, 0);
  q.shift = r.Signed(7, 0);
  q.increase = r.Signed(11, 0);
  return q;
}

}  // namespace tw
