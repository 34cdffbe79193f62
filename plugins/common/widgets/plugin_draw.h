#pragma once
// Drawing routines that only the plug-in editors use, on top of the widget
// kit: a clipping colour scale, feathered and bevelled rectangles, the capsule
// mask of the round-ended sliders, a conical sheen and a line whose width
// runs from one end to the other.
//
// As in the kit, a shape routine adds coverage to the alpha byte only and a
// colour routine writes red, green and blue only; pixel (x, y) is the point
// (x, y). Every routine works on any TGUIDIB (a widget or a temporary) and
// touches only the pixels inside the bitmap.

#include "platform/vcl/vcl_types.h"
#include "widgets/guidib.h"

namespace tw {

// Each of red, green and blue := Trunc(channel * Factor); a result above 255
// or below 0 becomes 255, so no channel carries into its neighbour. The top
// byte stays.
TPixel ScaleColor(TPixel Color, float Factor);

// ---- shapes: alpha only

// A rectangle whose alpha ramps up over Feather pixels from each edge of R:
// with e = Round(Feather), a column x < Left + e gets the gain
// 1 - (Left + e - x) / Feather, a column x > Right - 1 - e the gain
// 1 - (x - (Right - 1 - e)) / Feather, and rows the same against Top and
// Bottom; where the product g of both gains is not negative, the alpha byte is
// OR-ed with Round(g * 255). The outermost ring thus gets about 0, the ramp
// reaches 1 - 1/Feather next to the inner area, and the inner area 255.
void SoftRect(TGUIDIB& Dib, const vcl::TRect& R, float Feather);
// SoftRect over the whole bitmap.
void SoftEdges(TGUIDIB& Dib, float Feather);
// Alpha mask of a bar with round ends along the bitmap's longer side, from
// AlphaCircle discs of edge 1 and an opaque middle:
//   taller than wide: discs centred at (W/2 - 0.5, W/2 + 0.5) and
//   (W/2 - 0.5, H - W/2 - 0.5), radius W/2 + 0.5, then rows W div 2 + 1 ..
//   H - W div 2 - 1 opaque;
//   otherwise: discs centred at (H/2 + 0.5, H/2 - 0.5) and
//   (W - H/2 - 0.5, H/2 - 0.5), radius H/2 + 0.5, then columns H div 2 ..
//   W - H div 2 - 1 opaque.
// The two ends are therefore not mirror images of each other.
void AlphaCapsule(TGUIDIB& Dib);
// An anti-aliased segment whose width runs linearly from Width1 at (X1, Y1)
// to Width2 at (X2, Y2), by the rule of AlphaCircle with the local half width
// as radius: 255 where the distance is below half width - Edge, else
// Trunc((half width - distance) * 255 / Edge) added where it is below the half
// width. The pixels visited are the segment's box grown by the wider width.
void AlphaLineEx(TGUIDIB& Dib, float X1, float Y1, float X2, float Y2, float Width1, float Width2, float Edge);

// ---- colours: red, green and blue only

// Shades the band of the given Width inside R: the top and left strips are
// scaled by Factor (ScaleColor), the bottom and right strips by 1 / Factor;
// the top-right and bottom-left corners are split along their diagonal, whose
// pixels stay unchanged. Alpha kept.
void BevelRect(TGUIDIB& Dib, const vcl::TRect& R, int Width, float Factor);
// A sheen around (CX, CY): with t the angle of a pixel (atan2 in single
// precision, radians, y growing downward), l its place in AngleFrom..AngleTo
// or in the same range half a turn back, and 0 elsewhere, the colour is
// BlendColor(C1, C2, f) with f rising from 0 at either end of the range to 1
// in its middle. Alpha kept.
void ConicalGradient(TGUIDIB& Dib, TPixel C1, TPixel C2, float CX, float CY, float AngleFrom, float AngleTo);

}  // namespace tw
