/*
 * Shape routines clip their box to the bitmap through ClipBox, walk the rows by ScanLine and only
 * add alpha. Colour routines replace red, green and blue and keep the top byte. Rectangle
 * coordinates are widened to 64 bits before sums such as Right - Width. AlphaLineEx measures each
 * pixel's distance to the nearest point of the segment.
 */
#include "plugins/common/widgets/plugin_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "widgets/pixel_math.h"

namespace tw {

namespace {

constexpr std::uint32_t kAlpha = kit::kAlphaBits;
constexpr std::uint32_t kColour = kit::kColourBits;
using kit::AddAlpha;
constexpr float kPi = 3.14159265358979f;

// The gain of SoftRect along one axis at place v of [lo, hi).
inline float FeatherGain(std::int64_t v, std::int64_t lo, std::int64_t hi, int e, float feather) {
  // Example with Feather 4 and lo 0: e is 4, so v 0 gets 0, v 3 gets 0.75, and v 4 onward gets 1.
  if (v < lo + e) return 1.0f - static_cast<float>(lo + e - v) / feather;
  if (v > hi - 1 - e) return 1.0f - static_cast<float>(v - (hi - 1 - e)) / feather;
  return 1.0f;
}

}  // namespace

TPixel ScaleColor(TPixel Color, float Factor) {
  auto channel = [Factor](int c) {
    const int v = kit::TruncF(static_cast<float>(c) * Factor);
    // Channel 200 at Factor 1.5 gives 300 and so 255, instead of spilling into the next channel
    // when packed.
    return v > 255 || v < 0 ? 255 : v;
  };
  return (Color & kAlpha) |
         kit::PackRGB(channel(kit::RedOf(Color)), channel(kit::GreenOf(Color)), channel(kit::BlueOf(Color)));
}

void SoftRect(TGUIDIB& Dib, const vcl::TRect& R, float Feather) {
  // e is rounded, but the ramp divides by the unrounded Feather.
  const int e = kit::RoundF(Feather);
  const kit::ClipSpan s = kit::ClipBox(R.Left, R.Top, R.Right, R.Bottom, Dib.Width(), Dib.Height());
  for (int y = s.top; y < s.bottom; ++y) {
    const float gy = FeatherGain(y, R.Top, R.Bottom, e, Feather);
    std::uint32_t* row = Dib.ScanLine(y);
    for (int x = s.left; x < s.right; ++x) {
      float g = 1.0f;
      g *= FeatherGain(x, R.Left, R.Right, e, Feather);
      g *= gy;
      // A negative gain leaves the pixel as it is; the negated test also skips a NaN gain. OR-ing
      // below never lowers alpha already present.
      if (!(g >= 0.0f)) continue;
      const int a = std::min(255, kit::RoundF(g * 255.0f));
      row[x] |= static_cast<std::uint32_t>(a) << 24;
    }
  }
}

void SoftEdges(TGUIDIB& Dib, float Feather) { SoftRect(Dib, vcl::Rect(0, 0, Dib.Width(), Dib.Height()), Feather); }

void BevelRect(TGUIDIB& Dib, const vcl::TRect& R, int Width, float Factor) {
  const float inverse = 1.0f / Factor;
  const std::int64_t left = R.Left, top = R.Top, right = R.Right, bottom = R.Bottom, width = Width;
  const std::int64_t mid = (left + right) / 2;
  const kit::ClipSpan s = kit::ClipBox(left, top, right, bottom, Dib.Width(), Dib.Height());
  for (int y = s.top; y < s.bottom; ++y) {
    std::uint32_t* row = Dib.ScanLine(y);
    const bool bandRow = y < top + width || y >= bottom - width;
    for (int x = s.left; x < s.right; ++x) {
      if (!bandRow && x >= left + width && x < right - width) {
        // Jumps to the last inner column, so that ++x resumes at Right - Width, or ends the row at
        // the clip edge.
        x = static_cast<int>(std::min<std::int64_t>(right - width, s.right)) - 1;  // past the inner area
        continue;
      }
      std::int64_t d;
      if (x < mid) {
        // Left half: above the bottom band a pixel lies in the top or left strip (d = -1, scaled
        // by Factor). In the band, with Left 0, Bottom 10 and Width 3, pixel (1, 8) gets d 0 and
        // stays, (0, 8) gets -1, and (2, 8) gets 1.
        d = y < bottom - width ? -1 : (x - left) - (bottom - 1 - y);
      } else {
        // Right half: below the top band a pixel lies in the right or bottom strip (d = 1, scaled
        // by 1 / Factor). In the band, the top-right corner's diagonal splits it the same way.
        d = y < top + width ? (y - top) - (right - 1 - x) : 1;
      }
      if (d < 0) {
        row[x] = ScaleColor(row[x], Factor);
      } else if (d > 0) {
        row[x] = ScaleColor(row[x], inverse);
      }
    }
  }
}

void AlphaCapsule(TGUIDIB& Dib) {
  const int w = Dib.Width();
  const int h = Dib.Height();
  const float fw = static_cast<float>(w);
  const float fh = static_cast<float>(h);
  // A square bitmap takes the wide branch. Example: 10 wide and 30 tall gives radius 5.5 and discs
  // at (4.5, 5.5) and (4.5, 24.5).
  if (w < h) {
    const float r = fw / 2.0f + 0.5f;
    Dib.AlphaCircle(fw / 2.0f - 0.5f, fw / 2.0f + 0.5f, r, 1.0f);
    Dib.AlphaCircle(fw / 2.0f - 0.5f, fh - fw / 2.0f - 0.5f, r, 1.0f);
    Dib.OpaqueRect(vcl::Rect(0, w / 2 + 1, w, h - w / 2));
  } else {
    const float r = fh / 2.0f + 0.5f;
    Dib.AlphaCircle(fh / 2.0f + 0.5f, fh / 2.0f - 0.5f, r, 1.0f);
    Dib.AlphaCircle(fw - fh / 2.0f - 0.5f, fh / 2.0f - 0.5f, r, 1.0f);
    Dib.OpaqueRect(vcl::Rect(h / 2, 0, w - h / 2, h));
  }
}

void ConicalGradient(TGUIDIB& Dib, TPixel C1, TPixel C2, float CX, float CY, float AngleFrom, float AngleTo) {
  const float span = AngleTo - AngleFrom;
  // atan2 yields -pi to pi, so the range half a turn back is found by subtracting pi: for 0.35 to
  // 1.22 it is -2.79 to -1.92.
  const float backFrom = AngleFrom - kPi;
  const float backTo = AngleTo - kPi;
  const int w = Dib.Width();
  const int h = Dib.Height();
  for (int y = 0; y < h; ++y) {
    std::uint32_t* row = Dib.ScanLine(y);
    const float dy = static_cast<float>(y) - CY;
    for (int x = 0; x < w; ++x) {
      const float t = std::atan2(dy, static_cast<float>(x) - CX);
      float l = 0.0f;
      if (AngleFrom <= t && t <= AngleTo) {
        l = (t - AngleFrom) / span;
      } else if (backFrom <= t && t <= backTo) {
        l = (t - backFrom) / span;
      }
      // A tent over l: 0 gives 0, 0.25 gives 0.5, 0.5 gives 1, and 1 gives 0 again.
      const float f = l < 0.5f ? 2.0f * l : 1.0f - 2.0f * (l - 0.5f);
      row[x] = (row[x] & kAlpha) | (BlendColor(C1, C2, f) & kColour);
    }
  }
}

void AlphaLineEx(TGUIDIB& Dib, float X1, float Y1, float X2, float Y2, float Width1, float Width2, float Edge) {
  std::int64_t l = kit::RoundF(X1);
  std::int64_t t = kit::RoundF(Y1);
  std::int64_t r = kit::RoundF(X2);
  std::int64_t b = kit::RoundF(Y2);
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  // The box grows by the rounded wider width, which covers a half width reaching past either end.
  const std::int64_t grow = kit::RoundF(std::max(Width1, Width2));
  const kit::ClipSpan s = kit::ClipBox(l - grow, t - grow, r + grow, b + grow, Dib.Width(), Dib.Height());
  if (s.right <= s.left || s.bottom <= s.top) return;

  // The foot of the perpendicular is found through the slope and its inverse,
  // one of them 1e11 for an axis-parallel segment. That sum cancels badly, so
  // it is carried in double precision; in single precision a vertical
  // segment's foot would be lost.
  const double x1 = X1, y1 = Y1, x2 = X2, y2 = Y2;
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  const double slope = dx == 0.0 ? 1e11 : dy / dx;
  const double inverse = dy == 0.0 ? 1e11 : dx / dy;
  const bool alongX = std::fabs(dx) > std::fabs(dy);
  const double half1 = static_cast<double>(Width1) / 2.0;
  const double half2 = static_cast<double>(Width2) / 2.0;
  const double edge = Edge;
  for (int j = s.top; j < s.bottom; ++j) {
    std::uint32_t* row = Dib.ScanLine(j);
    for (int i = s.left; i < s.right; ++i) {
      // The foot of the perpendicular from (i, j) is where the segment's line meets the line
      // through the pixel with slope -inverse.
      const double fx = (slope * x1 + inverse * i - y1 + j) / (slope + inverse);
      const double fy = (fx - x1) * slope + y1;
      double u = alongX ? (fx - x1) / dx : (fy - y1) / dy;
      if (!(u > 0.0)) u = 0.0;  // NaN too: a segment of no length is its first point
      if (u > 1.0) u = 1.0;
      // The half width runs linearly along u: Width1 4 and Width2 0 give a half width of 1 at u
      // 0.5.
      const double half = (1.0 - u) * half1 + u * half2;
      const double px = (1.0 - u) * x1 + u * x2;
      const double py = (1.0 - u) * y1 + u * y2;
      const double dist = std::sqrt((px - i) * (px - i) + (py - j) * (py - j));
      // Example: half 3, Edge 1 and a distance of 2.5 add Trunc(0.5 * 255) = 127 to the alpha.
      if (half - edge > dist) {
        row[i] |= kAlpha;
      } else if (half > dist) {
        row[i] = AddAlpha(row[i], kit::TruncI((half - dist) * 255.0 / edge));
      }
    }
  }
}

}  // namespace tw
