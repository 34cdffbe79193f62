#pragma once
// Text for canvases: glyphs from the pinned font files, laid out by their
// rounded advances (no kerning, as the original platform's text output),
// rendered as 8-bit coverage. Qt-free interface; fonts.cpp implements it.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/graphics.h"

namespace tw::vcl::detail {

struct TextCell {
  int width = 0;   // sum of the rounded advances
  int ascent = 0;  // baseline below the cell's top
  int descent = 0;
  int Height() const { return ascent + descent; }
};

// Coverage of rendered text: mask pixel (i, j) lies at cell position
// (left + i, top + j); left and top may be negative (overhanging glyphs).
struct TextMask {
  TextCell cell;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;
};

TextCell MeasureText(const TFont& font, const std::string& text);
TextMask RenderText(const TFont& font, const std::string& text);

}  // namespace tw::vcl::detail
