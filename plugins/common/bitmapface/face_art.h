#pragma once
// Small drawing helpers for the artwork of the bitmap-faced editors: panels,
// sunken boxes, lamps, knob bodies and painted labels, all drawn with the
// widget kit onto a face or sprite sheet. The labels' boxes are what a
// picture test leaves out (their pixels follow the font files).

#include <string>
#include <vector>

#include "platform/vcl/graphics.h"
#include "widgets/guidib.h"

namespace tw::plug {

// A painted label: text of Size (widget-kit size) at (X, Y) in Color.
struct TFaceLabel {
  int X;
  int Y;
  const char* Text;
  int Size;
  TPixel Color;
};

// The box a label's text may touch: Size pixels a character, twice Size high.
vcl::TRect LabelBox(const TFaceLabel& label);
// The box of a canvas text of n characters at (x, y) in the editors' font.
vcl::TRect CanvasTextBox(int x, int y, int characters);

// Opaque brushed panel over the whole bitmap.
void FacePanel(TGUIDIB& on, TPixel light, TPixel dark);
// An opaque rectangle of one colour in a one-pixel bevel (sunken: dark top
// left, light bottom right).
void FaceBox(TGUIDIB& on, const vcl::TRect& r, TPixel fill, TPixel light, TPixel dark, bool sunken);
// Text drawn into the face.
void FaceText(TGUIDIB& on, const TFaceLabel& label);
// A knob body: a shaded disc of radius r centred at (cx, cy).
void FaceKnob(TGUIDIB& on, int cx, int cy, int r, TPixel color);
// A lamp: a rounded rectangle glowing in color when lit, dim when not.
void FaceLamp(TGUIDIB& on, const vcl::TRect& r, TPixel color, bool lit);
// A strip of meter segments (w x h at (x, y)): segments of step pixels with
// one-pixel gaps, shaded from c1 at the left to c2 at the right.
void FaceSegments(TGUIDIB& on, int x, int y, int w, int h, int step, TPixel c1, TPixel c2);

}  // namespace tw::plug
