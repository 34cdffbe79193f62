/*
 * Implements the TGUIDIB primitives, which fall into two groups. Shape routines (discs, segments,
 * opaque rectangles, text) clip a bounding box with ClipBox and add coverage to the alpha byte
 * only. Colour routines run through PaintColours, which keeps each pixel's alpha and replaces its
 * colour bits. PaintColours visits rows top to bottom and pixels left to right, and the noise
 * gradients depend on that order: they draw random numbers and advance state once per pixel, so
 * the image they produce follows from the bitmap size and the generator's sequence. AlphaText
 * renders into an oversampled temporary bitmap and box-filters its blue byte back into this
 * bitmap's alpha.
 */
#include "widgets/guidib.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "widgets/pixel_math.h"

namespace tw {

namespace {

// Masks that split a pixel into its alpha and colour parts; shape routines OR in kAlpha and colour
// routines write only the kColour bits.
constexpr std::uint32_t kAlpha = kit::kAlphaBits;
constexpr std::uint32_t kColour = kit::kColourBits;
using kit::AddAlpha;
using kit::ClipBox;

// Swaps edges so Left <= Right and Top <= Bottom; for example (5, 3, 1, 7) becomes (1, 3, 5, 7).
vcl::TRect Normalised(const vcl::TRect& r) {
  return vcl::Rect(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
                   std::max(r.Top, r.Bottom));
}

// The parameter t of the perpendicular projection of a pixel onto the line
// from (x1, y1) to (x2, y2): 0 at the first point, 1 at the second. With whole
// coordinates the dot product is exact, so t is one correctly rounded division.
class Projection {
 public:
  // The differences are taken in 64 bits, so coordinates near the int limits cannot overflow; only
  // the squared length is rounded to float.
  Projection(int x1, int y1, int x2, int y2)
      : x1_(x1), y1_(y1), dx_(static_cast<std::int64_t>(x2) - x1), dy_(static_cast<std::int64_t>(y2) - y1),
        len2_(static_cast<float>(dx_ * dx_ + dy_ * dy_)) {}
  float At(int x, int y) const {
    // Example: for the line (0, 0)-(10, 0) and pixel (5, 3), dot = 50 and len2 = 100, so t = 0.5.
    // t is not clamped here: pixels beyond either end pass values below 0 or above 1 to the
    // caller.
    const std::int64_t dot = (static_cast<std::int64_t>(x) - x1_) * dx_ + (static_cast<std::int64_t>(y) - y1_) * dy_;
    const float t = static_cast<float>(dot) / len2_;
    return t == t ? t : 0.0f;  // a line of no length: the first colour
  }

 private:
  std::int64_t x1_, y1_, dx_, dy_;
  float len2_;
};

// Sets the colour of every pixel, row by row, left to right, to colourAt(x, y);
// the alpha stays.
template <class ColourAt>
void PaintColours(TGUIDIB& dib, ColourAt&& colourAt) {
  const int w = dib.Width();
  const int h = dib.Height();
  for (int y = 0; y < h; ++y) {
    std::uint32_t* row = dib.ScanLine(y);
    // Masking with kAlpha keeps the old alpha, and masking with kColour stops a functor's alpha
    // bits from leaking in.
    for (int x = 0; x < w; ++x) row[x] = (row[x] & kAlpha) | (colourAt(x, y) & kColour);
  }
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é" (0xC3 0xA9) counts as
// 1. AlphaText uses this count to size its box.
int Utf8Length(const std::string& s) {
  int n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace

// Only B is normalised and grown; A is taken as given. Example: A = (0, 0, 10, 10), B = (12, 4, 8,
// 6), Margin 1 gives R = (0, 0, 13, 10).
void UnionBounds(const vcl::TRect& A, const vcl::TRect& B, int Margin, vcl::TRect& R) {
  const vcl::TRect b = Normalised(B);
  R = vcl::Rect(std::min(A.Left, b.Left - Margin), std::min(A.Top, b.Top - Margin), std::max(A.Right, b.Right + Margin),
                std::max(A.Bottom, b.Bottom + Margin));
}

// The result is not normalised again: disjoint inputs leave Right < Left or Bottom < Top, which
// callers must treat as empty.
void IntersectBounds(const vcl::TRect& A, const vcl::TRect& B, vcl::TRect& R) {
  const vcl::TRect b = Normalised(B);
  R = vcl::Rect(std::max(A.Left, b.Left), std::max(A.Top, b.Top), std::min(A.Right, b.Right),
                std::min(A.Bottom, b.Bottom));
}

// Clearing comes after SetSize, so it applies to the pixels at the new size.
void TGUIDIB::NewSize(int W, int H) {
  SetSize(W, H);
  ClearPixels();
}

// ------------------------------------------------------------------ shapes

void TGUIDIB::AlphaCircle(float CX, float CY, float Radius, float Edge) {
  // The bounding box is rounded from the float extent. The swaps below keep it ordered when Radius
  // is negative.
  std::int64_t l = kit::RoundF(CX - Radius);
  std::int64_t t = kit::RoundF(CY - Radius);
  std::int64_t r = kit::RoundF(CX + Radius);
  std::int64_t b = kit::RoundF(CY + Radius);
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  const kit::ClipSpan box = ClipBox(l, t, r, b, Width(), Height());
  // Example with Radius 5 and Edge 2: solid = 3, so at d = 4 the added alpha is Trunc(1 * 127.5) =
  // 127. With Edge 0, solid equals Radius, so the ramp branch is never reached and the edge is
  // hard.
  const float solid = Radius - Edge;
  const float scale = 255.0f / Edge;
  for (int y = box.top; y < box.bottom; ++y) {
    std::uint32_t* row = ScanLine(y);
    const float dy = static_cast<float>(y) - CY;
    for (int x = box.left; x < box.right; ++x) {
      const float dx = static_cast<float>(x) - CX;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d < solid) {
        row[x] |= kAlpha;
      } else if (d < Radius) {
        row[x] = AddAlpha(row[x], kit::TruncF((Radius - d) * scale));
      }
    }
  }
}

// For a 16-pixel-wide bitmap this gives centre (8, 8) and radius 7.5.
void TGUIDIB::AlphaCircleFit(float Edge) {
  AlphaCircle(static_cast<float>(Width()) / 2.0f, static_cast<float>(Height()) / 2.0f,
              static_cast<float>(Width() - 1) / 2.0f, Edge);
}

void TGUIDIB::AlphaLine(float X1, float Y1, float X2, float Y2, float Width, float Edge) {
  std::int64_t l = kit::RoundF(X1);
  std::int64_t t = kit::RoundF(Y1);
  std::int64_t r = kit::RoundF(X2);
  std::int64_t b = kit::RoundF(Y2);
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  // The box grows by the full Width on each side, not by half of it, which covers the round caps
  // with margin to spare.
  const std::int64_t grow = kit::RoundF(Width);
  const kit::ClipSpan box = ClipBox(l - grow, t - grow, r + grow, b + grow, this->Width(), Height());
  const float dx = X2 - X1;
  const float dy = Y2 - Y1;
  const float len2 = dx * dx + dy * dy;
  const float half = Width / 2.0f;
  const float solid = half - Edge;
  for (int y = box.top; y < box.bottom; ++y) {
    std::uint32_t* row = ScanLine(y);
    const float py = static_cast<float>(y);
    for (int x = box.left; x < box.right; ++x) {
      const float px = static_cast<float>(x);
      // u is the projection parameter of the pixel onto the segment. Clamping it to 0..1 picks the
      // nearest point on the segment, which is what gives the round ends.
      float u = ((px - X1) * dx + (py - Y1) * dy) / len2;
      if (!(u > 0.0f)) u = 0.0f;  // NaN too: a segment of no length is its first point
      if (u > 1.0f) u = 1.0f;
      const float nx = (1.0f - u) * X1 + u * X2;
      const float ny = (1.0f - u) * Y1 + u * Y2;
      const float d = std::sqrt((px - nx) * (px - nx) + (py - ny) * (py - ny));
      if (d < solid) {
        row[x] |= kAlpha;
      } else if (d < half) {
        // The same ramp as AlphaCircle, with half the width as radius: Width 4 and Edge 1 give
        // full alpha below d = 1 and Trunc((2 - d) * 255) between 1 and 2.
        row[x] = AddAlpha(row[x], kit::TruncF((half - d) * 255.0f / Edge));
      }
    }
  }
}

// The loops use box.right and box.bottom as exclusive bounds, so R's Right column and Bottom row
// stay untouched.
void TGUIDIB::OpaqueRect(const vcl::TRect& R) {
  const kit::ClipSpan box = ClipBox(R.Left, R.Top, R.Right, R.Bottom, Width(), Height());
  for (int y = box.top; y < box.bottom; ++y) {
    std::uint32_t* row = ScanLine(y);
    for (int x = box.left; x < box.right; ++x) row[x] |= kAlpha;
  }
}

void TGUIDIB::MakeOpaque() { OpaqueRect(vcl::Rect(0, 0, Width(), Height())); }

void TGUIDIB::AlphaText(int X, int Y, const std::string& Text, int Size, int Oversample, int Blur) {
  const int chars = Utf8Length(Text);
  // Empty text, or a nonpositive Size or Oversample, or a negative Blur, draws nothing.
  if (chars == 0 || Size <= 0 || Oversample <= 0 || Blur < 0) return;
  // Each character gets a cell Size wide, and the line is 2 * Size tall. Example: "Hi" at Size 6
  // with Oversample 2 gives a 12 x 12 box and a 24 x 24 temporary bitmap.
  const std::int64_t boxW = static_cast<std::int64_t>(Size) * chars;
  const std::int64_t boxH = 2 * static_cast<std::int64_t>(Size);
  const std::int64_t tempW = boxW * Oversample;
  const std::int64_t tempH = boxH * Oversample;
  // Text far larger than any window cannot be rendered; nothing is drawn.
  constexpr std::int64_t kMaxSide = 1 << 15;
  // Caps each side of the temporary bitmap at 32768 and its area at 2^26 pixels; the products are
  // formed in 64 bits, so the checks themselves cannot overflow.
  if (tempW > kMaxSide || tempH > kMaxSide || tempW * tempH > (std::int64_t{1} << 26)) return;
  const kit::ClipSpan box = ClipBox(X, Y, X + boxW, Y + boxH, Width(), Height());
  if (box.right <= box.left || box.bottom <= box.top) return;

  TGUIDIB temp(static_cast<int>(tempW), static_cast<int>(tempH));
  vcl::TCanvas* canvas = temp.Canvas();
  // Only name, style and charset are copied from this bitmap's font. The size is set from Size *
  // Oversample, and the colour is white so that the coverage lands in the blue byte.
  const vcl::TFont* mine = Canvas()->Font();
  canvas->Font()->SetName(mine->Name());
  canvas->Font()->SetStyle(mine->Style());
  canvas->Font()->SetCharset(mine->Charset());
  canvas->Font()->SetColor(vcl::clWhite);
  canvas->Font()->SetSize(Size * Oversample);
  canvas->Brush()->SetStyle(vcl::bsClear);
  canvas->TextOut(0, 0, Text);

  // White text on transparent black leaves its coverage in the blue byte. The
  // window of (Oversample + 2 Blur)^2 samples is divided by (Oversample + Blur)^2:
  // value = Trunc(sum of blue / 255 / divisor * 255), exactly sum / divisor.
  const int window = Oversample + 2 * Blur;
  const int divisor = (Oversample + Blur) * (Oversample + Blur);
  const int tw = temp.Width();
  const int th = temp.Height();
  for (int py = box.top; py < box.bottom; ++py) {
    // Example with Oversample 2 and Blur 1: window 4 and divisor 9. For the first row, py = Y, r0
    // = max(0, -1) = 0 and r1 = 3, so the window is cut at the edge of the temporary bitmap.
    const int r0 = std::max(0, (py - Y) * Oversample - Blur);
    const int r1 = std::min(th, (py - Y) * Oversample - Blur + window);
    std::uint32_t* row = ScanLine(py);
    for (int px = box.left; px < box.right; ++px) {
      const int c0 = std::max(0, (px - X) * Oversample - Blur);
      const int c1 = std::min(tw, (px - X) * Oversample - Blur + window);
      int sum = 0;
      for (int r = r0; r < r1; ++r) {
        const std::uint32_t* src = temp.ScanLine(r);
        for (int c = c0; c < c1; ++c) sum += static_cast<int>(src[c] & 0xFF);
      }
      const int value = sum / divisor;
      // Pixels with a zero filtered value are left unchanged.
      if (value > 0) row[px] = AddAlpha(row[px], value);
    }
  }
}

// ----------------------------------------------------------------- colours

void TGUIDIB::FillColor(TPixel Color) {
  PaintColours(*this, [Color](int, int) { return Color; });
}

void TGUIDIB::LinearGradient(int X1, int Y1, int X2, int Y2, TPixel C1, TPixel C2) {
  const Projection line(X1, Y1, X2, Y2);
  PaintColours(*this, [&](int x, int y) { return BlendColor(C1, C2, line.At(x, y)); });
}

// Each pixel makes two fresh AddColorNoise calls, so the draws from Rng follow the pixel order of
// PaintColours.
void TGUIDIB::NoiseGradient(int X1, int Y1, int X2, int Y2, TPixel C1, TPixel C2, TPixel Noise1, TPixel Noise2,
                            bool Mono, TKitRandom& Rng) {
  const Projection line(X1, Y1, X2, Y2);
  PaintColours(*this, [&](int x, int y) {
    const TPixel a = AddColorNoise(C1, Noise1, Mono, Rng);
    const TPixel b = AddColorNoise(C2, Noise2, Mono, Rng);
    return BlendColor(a, b, line.At(x, y));
  });
}

void TGUIDIB::MetalGradient(int X1, int Y1, int X2, int Y2, TPixel C1, TPixel C2, TPixel Noise1, TPixel Noise2,
                            TKitRandom& Rng) {
  const Projection line(X1, Y1, X2, Y2);
  // The noise factor f drifts linearly to a random level in n pixels, then to
  // the next, running on from row to row: horizontal streaks.
  const int a = Rng.Random(10000);
  const int b = Rng.Random(10000);
  int n = Rng.Random(50) + 10;
  float f = static_cast<float>(a) / 9999.0f;
  float step = (static_cast<float>(b) / 9999.0f - f) / static_cast<float>(n);
  // f scales this pixel's noise before it advances. After exactly n calls f reaches the target:
  // with n = 3, the third call adds the last step and then finds n = 1. A new target is then
  // chosen over Random(100) + 50 pixels, and the drift carries on across row ends.
  PaintColours(*this, [&](int x, int y) {
    const TPixel c1 = AddColorNoiseScaled(C1, Noise1, f, Rng);
    const TPixel c2 = AddColorNoiseScaled(C2, Noise2, f, Rng);
    f += step;
    if (n >= 2) {
      --n;
    } else {
      const int c = Rng.Random(10000);
      n = Rng.Random(100) + 50;
      step = (static_cast<float>(c) / 9999.0f - f) / static_cast<float>(n);
    }
    return BlendColor(c1, c2, line.At(x, y));
  });
}

// t is the distance divided by Radius and is not clamped, so pixels farther than Radius pass t > 1
// to BlendColor.
void TGUIDIB::RadialGradient(TPixel C1, TPixel C2, float CX, float CY, float Radius) {
  PaintColours(*this, [&](int x, int y) {
    const float dx = static_cast<float>(x) - CX;
    const float dy = static_cast<float>(y) - CY;
    return BlendColor(C1, C2, std::sqrt(dx * dx + dy * dy) / Radius);
  });
}

void TGUIDIB::BevelFrame(TPixel Light, TPixel Shadow) {
  const int w = Width();
  const int h = Height();
  if (w <= 0 || h <= 0) return;
  const std::uint32_t light = kAlpha | (Light & kColour);
  const std::uint32_t shadow = kAlpha | (Shadow & kColour);
  // Writes full alpha together with the colour, so the frame is opaque whatever the alpha was. The
  // bottom row is skipped when h is 1, which leaves a single light row. When w is 1, the middle
  // rows end up Shadow, because row[w - 1] overwrites row[0].
  if (h > 1) std::fill(ScanLine(h - 1), ScanLine(h - 1) + w, shadow);
  for (int y = 1; y < h - 1; ++y) {
    std::uint32_t* row = ScanLine(y);
    row[0] = light;
    row[w - 1] = shadow;
  }
  // The top row is written last, so its corners are Light. The column loop stops short of row h -
  // 1, which leaves the bottom-left corner Shadow.
  std::fill(ScanLine(0), ScanLine(0) + w, light);
}

}  // namespace tw
