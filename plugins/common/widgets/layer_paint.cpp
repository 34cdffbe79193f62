/*
 * LayerText's layer spans the whole face, and LayerLine's covers only a box around the segment.
 * Both colour their layer and composite it onto the destination.
 */
#include "plugins/common/widgets/layer_paint.h"

#include <algorithm>
#include <cmath>

namespace tw {

void LayerText(TGUIDIB& Face, int X, int Y, const std::string& Text, int Size, vcl::TFontStyles Style, TPixel Color,
               int Blur) {
  // A layer the size of the face lets X and Y be face coordinates, composited at (0, 0).
  TGUIDIB layer(Face.Width(), Face.Height());
  layer.Canvas()->Font()->SetName("Arial");
  layer.Canvas()->Font()->SetStyle(Style);
  layer.AlphaText(X, Y, Text, Size, 4, Blur);
  layer.FillColor(Color);
  layer.DrawTo(&Face, 0, 0);
}

void LayerLine(vcl::TBitmap& Dest, double X1, double Y1, double X2, double Y2, float Width, TPixel Color) {
  // Box example: (10, 20) to (30, 5) at Width 2.5 gives margin 5 and a 30 x 25 layer composited at
  // (5, 0).
  const int margin = static_cast<int>(std::ceil(Width)) + 2;
  const int left = static_cast<int>(std::floor(std::min(X1, X2))) - margin;
  const int top = static_cast<int>(std::floor(std::min(Y1, Y2))) - margin;
  const int right = static_cast<int>(std::ceil(std::max(X1, X2))) + margin;
  const int bottom = static_cast<int>(std::ceil(std::max(Y1, Y2))) + margin;
  TGUIDIB layer(right - left, bottom - top);
  layer.AlphaLine(static_cast<float>(X1 - left), static_cast<float>(Y1 - top), static_cast<float>(X2 - left),
                  static_cast<float>(Y2 - top), Width, 1.0f);
  layer.FillColor(Color);
  layer.DrawTo(&Dest, left, top);
}

}  // namespace tw
