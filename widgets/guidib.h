#pragma once
// The drawing class of the widget kit. Shape and colour are drawn apart: a
// shape primitive adds coverage to the alpha byte only (discs, lines, text,
// opaque rectangles), a colour primitive writes red, green and blue only and
// keeps the alpha (fills, gradients). A sprite is built by drawing a shape
// into a temporary TGUIDIB, colouring it and compositing it with DrawTo.
//
// Every primitive works on pixel centres: pixel (x, y) is the point (x, y).

#include <string>

#include "widgets/fdib.h"

namespace tw {

// B normalised and grown by Margin on every side; R := the bounding box of A
// (as given) and that rectangle.
void UnionBounds(const vcl::TRect& A, const vcl::TRect& B, int Margin, vcl::TRect& R);
// B normalised; R := A intersected with it (may come out empty).
void IntersectBounds(const vcl::TRect& A, const vcl::TRect& B, vcl::TRect& R);

class TGUIDIB : public TFDIB {
 public:
  TGUIDIB(int W, int H) : TFDIB(W, H) {}

  // New size, every pixel transparent black.
  void NewSize(int W, int H);

  // ---- shapes: alpha only
  // Anti-aliased disc: 255 where the distance d from (CX, CY) is below
  // Radius - Edge, else Trunc((Radius - d) * 255 / Edge) added where d < Radius.
  void AlphaCircle(float CX, float CY, float Radius, float Edge);
  // AlphaCircle centred at (Width / 2, Height / 2) with radius (Width - 1) / 2.
  void AlphaCircleFit(float Edge);
  // Anti-aliased thick segment with round ends, by the rule of AlphaCircle
  // with Width / 2 as radius and the distance measured to the segment.
  void AlphaLine(float X1, float Y1, float X2, float Y2, float Width, float Edge);
  // Alpha 255 inside R clipped to the bitmap.
  void OpaqueRect(const vcl::TRect& R);
  void MakeOpaque();
  // Text in the bitmap's canvas font rendered at Size * Oversample points,
  // box-filtered down by Oversample (window Oversample + 2 * Blur, divisor
  // (Oversample + Blur)^2) and added to the alpha inside
  // (X, Y, X + Size * characters, Y + 2 * Size).
  void AlphaText(int X, int Y, const std::string& Text, int Size, int Oversample, int Blur);

  // ---- colours: red, green and blue only
  void FillColor(TPixel Color);
  // BlendColor(C1, C2, t), t the pixel's position projected on the line from
  // (X1, Y1) to (X2, Y2), clamped to 0..1.
  void LinearGradient(int X1, int Y1, int X2, int Y2, TPixel C1, TPixel C2);
  // LinearGradient whose end colours get fresh AddColorNoise per pixel.
  void NoiseGradient(int X1, int Y1, int X2, int Y2, TPixel C1, TPixel C2, TPixel Noise1, TPixel Noise2,
                     bool Mono, TKitRandom& Rng = KitRandom());
  // Brushed metal: LinearGradient with the end colours AddColorNoiseScaled by
  // a factor that drifts linearly between random levels, row by row.
  void MetalGradient(int X1, int Y1, int X2, int Y2, TPixel C1, TPixel C2, TPixel Noise1, TPixel Noise2,
                     TKitRandom& Rng = KitRandom());
  // BlendColor(C1, C2, distance from (CX, CY) / Radius).
  void RadialGradient(TPixel C1, TPixel C2, float CX, float CY, float Radius);

  // One-pixel opaque frame: top row and first column Light, bottom row and
  // last column Shadow (top-right corner Light, bottom-left Shadow).
  void BevelFrame(TPixel Light, TPixel Shadow);
};

}  // namespace tw
