// Quantize preset texts of any bytes, read as every page: a groove keeps its
// step count to 1..256 and its curves to 0..200, and each page's values
// written as a preset text and read again come back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "midiedit/dialogs/quantize_presets.h"

// The same bytes go through every page's reader, whatever page the text names, so each reader
// meets every kind of text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Whatever the text holds, the page it reports must fit in a byte; a negative or larger value
  // aborts.
  const int page = tw::PresetPage(text);
  if (page < 0 || page > 255) std::abort();

  const tw::NormalQuantize n = tw::ReadNormalPreset(text);
  // The second read is of the text written from n, not of the input, and the check compares listed
  // fields one by one, so only those must survive writing and reading again.
  const tw::NormalQuantize n2 = tw::ReadNormalPreset(tw::PresetText(n));
  if (n2.noteCol != n.noteCol || n2.noteRow != n.noteRow || n2.grid != n.grid || n2.strength != n.strength ||
      n2.shift != n.shift || n2.sense != n.sense || n2.random != n.random || n2.durGrid != n.durGrid ||
      n2.durStrength != n.durStrength || n2.durShift != n.durShift || n2.durSense != n.durSense ||
      n2.durRandom != n.durRandom || n2.durOn != n.durOn || n2.durNoteCol != n.durNoteCol ||
      n2.durNoteRow != n.durNoteRow)
    std::abort();
  (void)tw::NoteValueLength(n.noteCol, n.noteRow);

  const tw::GrooveQuantize g = tw::ReadGroovePreset(text);
  // A text giving zero steps aborts as surely as one above kMaxSteps.
  if (g.steps < 1 || g.steps > tw::GrooveQuantize::kMaxSteps) std::abort();
  for (uint8_t v : g.curves) {
    if (v > 200) std::abort();
  }
  // The groove is written from what was read, so the held values, not the raw input, are what must
  // come back.
  const tw::GrooveQuantize g2 = tw::ReadGroovePreset(tw::PresetText(g));
  if (g2.steps != g.steps || g2.curves != g.curves || g2.bars != g.bars || g2.numerator != g.numerator ||
      g2.denominatorItem != g.denominatorItem || g2.noteCol != g.noteCol || g2.noteRow != g.noteRow)
    std::abort();

  const tw::NoteQuantize q = tw::ReadNotePreset(text);
  const tw::NoteQuantize q2 = tw::ReadNotePreset(tw::PresetText(q));
  // Each of the four note lines is compared through its on flag, its two edges and its two shifts.
  for (size_t a = 0; a < 4; ++a) {
    if (q2.on[a] != q.on[a] || q2.lines[a].left != q.lines[a].left || q2.lines[a].right != q.lines[a].right ||
        q2.lines[a].shiftLeft != q.lines[a].shiftLeft || q2.lines[a].shiftRight != q.lines[a].shiftRight)
      std::abort();
  }

  const tw::ChordQuantize c = tw::ReadChordPreset(text);
  const tw::ChordQuantize c2 = tw::ReadChordPreset(tw::PresetText(c));
  // For a chord, only interval, shift and increase have to come back the same.
  if (c2.interval != c.interval || c2.shift != c.shift || c2.increase != c.increase) std::abort();
  return 0;
}
