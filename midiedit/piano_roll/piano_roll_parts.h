#pragma once
// Small helpers that the piano roll's units share.
// User-interface thread only.

#include <cstdint>
#include <string>

#include "platform/vcl/vcl.h"

namespace tw {

// The setting PaintControl: earlier controller events stay in the visible
// list and the lane draws held levels.
bool RollPaintControl();
// The mean of two colours, component by component.
vcl::TColor MeanColor(vcl::TColor a, vcl::TColor b);
// A note-on message (status 0x90..0x9F).
bool IsNoteOn(uint32_t message);
// The note-value table's ticks; 1 for the grid's "no grid" column.
int NoteValueTicks(int row, int column);
// "C 4", "C#4" ...: the letter, "#" or a blank, then key div 12 - 1.
std::string RollKeyName(int key);

}  // namespace tw
