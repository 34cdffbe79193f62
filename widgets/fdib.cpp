/*
 * Implements the kit's per-thread random generator, integer RGB/HSV conversion, brightness
 * scaling, and TFDIB's clearing, compositing and alpha scaling. ScaleBrightness converts to HSV,
 * scales V and converts back. DrawTo clips the bitmap against the destination, then blends each
 * non-transparent source pixel with BlendPixel.
 */
#include "widgets/fdib.h"

#include <algorithm>
#include <vector>

#include "widgets/pixel_math.h"

namespace tw {

using kit::BlueOf;
using kit::Clamp255;
using kit::GreenOf;
using kit::PackRGB;
using kit::RedOf;

TKitRandom& KitRandom() {
  // Each thread keeps its own state, zero until seeded.
  thread_local TKitRandom generator;
  return generator;
}

void KitRandSeed(std::uint32_t seed) { KitRandom().Seed(seed); }

// ------------------------------------------------------------------- HSV

void RGBToHSV(int R, int G, int B, int& H, int& S, int& V) {
  V = std::max({R, G, B});
  const int m = std::min({R, G, B});
  const int d = V - m;
  S = (d == 0 || V == 0) ? 0 : d * 255 / V;
  if (S == 0) {
    H = 0;
    return;
  }
  // Each channel is scaled separately with truncation. For example, (255, 128, 0) gives d = 255, S
  // = 255, g = 30, b = 0, so H = 30.
  const int r = R * 60 / d;
  const int g = G * 60 / d;
  const int b = B * 60 / d;
  if (V == R) {
    H = g - b;
  } else if (V == G) {
    H = b - r + 120;
  } else {
    H = r - g + 240;
  }
  // A red maximum with blue above green gives a negative hue, wrapped into 0..359.
  if (H < 0) H += 360;
}

void HSVToRGB(int H, int S, int V, int& R, int& G, int& B) {
  if (S == 0) {
    R = G = B = V;
    return;
  }
  // The sector is a sixth of the circle, and f is the position within it on a 0..359 scale. For
  // example, H = 30 at S = V = 255 gives sector 0, f = 180 and t = 128, so the result is (255,
  // 128, 0) again.
  const int h6 = H * 6;
  const int f = h6 % 360;
  const int sector = h6 / 360;
  const int p = V * (255 - S) / 255;
  const int q = V * (255 - f * S / 360) / 255;
  const int t = V * (255 - S * (360 - f) / 360) / 255;
  switch (sector) {
    case 0: R = V; G = t; B = p; break;
    case 1: R = q; G = V; B = p; break;
    case 2: R = p; G = V; B = t; break;
    case 3: R = p; G = q; B = V; break;
    case 4: R = t; G = p; B = V; break;
    // Covers sector 5, and any H of 360 or more.
    default: R = V; G = p; B = q; break;
  }
}

// ------------------------------------------------------- colour routines

TPixel ScaleBrightness(TPixel Color, float Factor) {
  int h = 0;
  int s = 0;
  int v = 0;
  RGBToHSV(RedOf(Color), GreenOf(Color), BlueOf(Color), h, s, v);
  // Only V changes, so a black colour stays black whatever the factor.
  v = Clamp255(kit::TruncF(static_cast<float>(v) * Factor));
  int r = 0;
  int g = 0;
  int b = 0;
  HSVToRGB(h, s, v, r, g, b);
  return (Color & 0xFF000000u) | PackRGB(Clamp255(r), Clamp255(g), Clamp255(b));
}

// ------------------------------------------------------------------ TFDIB

TFDIB::TFDIB(int W, int H) : vcl::TBitmap(W, H) {
  // 32-bit format first, so the scan lines hold 0xAARRGGBB words, then cleared to transparent.
  SetPixelFormat(vcl::pf32bit);
  ClearPixels();
}

void TFDIB::ClearPixels() {
  const int w = Width();
  const int h = Height();
  for (int y = 0; y < h; ++y) {
    std::uint32_t* row = ScanLine(y);
    std::fill(row, row + w, 0u);
  }
}

void TFDIB::DrawTo(vcl::TBitmap* Dest, int X, int Y) const {
  if (!Dest || Empty() || Dest->Empty()) return;
  // Source rectangle [sl, sr) x [st, sb), destination corner (dl, dt), in 64
  // bits so that far-away positions cannot overflow.
  std::int64_t dl = static_cast<std::int64_t>(X) - OriginX;
  std::int64_t dt = static_cast<std::int64_t>(Y) - OriginY;
  std::int64_t dr = dl + Width();
  std::int64_t db = dt + Height();
  std::int64_t sl = 0;
  std::int64_t st = 0;
  std::int64_t sr = Width();
  std::int64_t sb = Height();
  if (dl < 0) {
    // Clipped columns on the left move the source start right by the same amount. For example, X =
    // -5 with a zero origin gives sl = 5 and dl = 0.
    sl -= dl;
    dl = 0;
  }
  if (dr > Dest->Width()) {
    sr -= dr - Dest->Width();
    dr = Dest->Width();
  }
  if (dt < 0) {
    st -= dt;
    dt = 0;
  }
  if (db > Dest->Height()) {
    sb -= db - Dest->Height();
    db = Dest->Height();
  }
  // Nothing is drawn if the bitmap lies wholly outside Dest.
  if (sr <= sl || sb <= st) return;
  const int n = static_cast<int>(sr - sl);
  // Drawn onto itself, the bitmap reads from a copy of its rows.
  std::vector<std::uint32_t> copy;
  // Without the copy, rows would read pixels already blended earlier in the same call.
  if (Dest == this) {
    const std::uint32_t* first = ScanLine(0);
    copy.assign(first, first + static_cast<std::size_t>(Width()) * Height());
  }
  for (std::int64_t y = st; y < sb; ++y) {
    const std::uint32_t* src = copy.empty() ? ScanLine(static_cast<int>(y))
                                            : copy.data() + static_cast<std::size_t>(y) * Width();
    src += sl;
    std::uint32_t* dst = Dest->ScanLine(static_cast<int>(y - st + dt)) + dl;
    for (int x = 0; x < n; ++x) {
      const std::uint32_t s = src[x];
      // Fully transparent source pixels leave the destination pixel, alpha included, untouched.
      if ((s >> 24) != 0) dst[x] = BlendPixel(dst[x], s);
    }
  }
}

void TFDIB::ScaleAlpha(float Factor) {
  const int w = Width();
  const int h = Height();
  for (int y = 0; y < h; ++y) {
    std::uint32_t* row = ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int a = Clamp255(kit::TruncF(static_cast<float>(row[x] >> 24) * Factor));
      row[x] = (row[x] & 0x00FFFFFFu) | (static_cast<std::uint32_t>(a) << 24);
    }
  }
}

}  // namespace tw
