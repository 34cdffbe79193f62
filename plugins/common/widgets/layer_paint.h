#pragma once
// Texts and lines put onto a picture through a layer: the shape is drawn into
// the alpha of a temporary bitmap, coloured, and composited with DrawTo, as
// the widgets build their faces. The editors letter their faces and draw
// their pointers with them.

#include <string>

#include "platform/vcl/graphics.h"
#include "widgets/guidib.h"

namespace tw {

// Text in Arial of a style (bold, italic ...) at (X, Y), AlphaText's Size,
// oversampled 4 times, with Blur, in Color.
void LayerText(TGUIDIB& Face, int X, int Y, const std::string& Text, int Size, vcl::TFontStyles Style, TPixel Color,
               int Blur = 0);
// An anti-aliased segment of a Width (edge 1) in Color onto a 32-bit bitmap;
// the layer covers only the segment.
void LayerLine(vcl::TBitmap& Dest, double X1, double Y1, double X2, double Y2, float Width, TPixel Color);

}  // namespace tw
