// The canvas: pixel-exact drawing into 32-bit surfaces. Every primitive is
// rasterised into sets of horizontal spans (one for the pen, one for the
// brush, never overlapping), and each pixel is then combined exactly once with
// the pen mode, so an XOR shape drawn twice restores every pixel.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/vcl/graphics.h"
#include "platform/vcl/impl/text_engine.h"

namespace tw::vcl {

namespace detail {

// Keeps the overlapping top-left block of old pixels at the same coordinates and fills everything
// else with fill. For example, resizing 4x3 to 2x5 gives cw=2 and ch=3, so three rows of two
// pixels are copied and rows 3 and 4 are fill. Negative sizes clamp to 0, and an unchanged size
// returns before any pixel is touched.
void Surface::Resize(int w, int h, std::uint32_t fill) {
  w = std::max(0, w);
  h = std::max(0, h);
  if (w == width && h == height) return;
  std::vector<std::uint32_t> fresh(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill);
  const int cw = std::min(w, width);
  const int ch = cw > 0 ? std::min(h, height) : 0;  // no rows to keep at width 0
  for (int y = 0; y < ch; ++y) {
    std::memcpy(fresh.data() + static_cast<std::size_t>(y) * w, Row(y), static_cast<std::size_t>(cw) * 4);
  }
  // The swap happens after the copy loop because Row(y) above must still index with the old width;
  // width and height are updated only once the new buffer is in place.
  pixels.swap(fresh);
  width = w;
  height = h;
}

}  // namespace detail

namespace {

using detail::Surface;

// Moves ColorToRGB's low byte into bits 16–23 and its third byte into the low byte, leaving alpha
// 0. For example, RGB value 0x563412 becomes pixel 0x123456, and FromPixel turns it back.
std::uint32_t ToPixel(TColor c) {
  const auto rgb = static_cast<std::uint32_t>(ColorToRGB(c));
  return ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
}

// Drops the alpha byte, so a pixel read back through this compares equal to the colour that
// ToPixel wrote, whatever its alpha.
TColor FromPixel(std::uint32_t p) {
  return RGB(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF));
}

// The pen mode on whole pixels; the pen's alpha byte is 0, so modes that keep
// the destination keep (or invert) its alpha and the others write alpha 0.
std::uint32_t Rop2(TPenMode m, std::uint32_t p, std::uint32_t d) {
  switch (m) {
    case pmBlack: return 0;
    case pmWhite: return 0x00FFFFFFu;
    case pmNop: return d;
    case pmNot: return ~d;
    case pmCopy: return p;
    case pmNotCopy: return ~p & 0x00FFFFFFu;
    case pmMergePenNot: return p | ~d;
    case pmMaskPenNot: return p & ~d;
    case pmMergeNotPen: return ~p | d;
    case pmMaskNotPen: return ~p & d;
    case pmMerge: return p | d;
    case pmNotMerge: return ~(p | d);
    case pmMask: return p & d;
    case pmNotMask: return ~(p & d);
    case pmXor: return p ^ d;
    case pmNotXor: return ~(p ^ d);
  }
  // A mode value outside the listed cases behaves like pmCopy.
  return p;
}

// A raster operation of three operands (pattern, source, destination) by
// its truth table: bit (P<<2 | S<<1 | D) of the code's third byte.
std::uint32_t Rop3(std::uint32_t rop, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
  // Example: for code 0xCC the set bits are 2, 3, 6 and 7, which are exactly the entries with S=1,
  // so the result is s; the early return only skips the loop.
  const std::uint32_t code = (rop >> 16) & 0xFF;
  if (code == 0xCC) return s;
  std::uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    // Each set bit adds one minterm. The work is bitwise over all 32 bits at once, so the alpha
    // byte is combined by the same table.
    if (code & (1u << i)) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r;
}

struct Span {
  int y;
  int x0;  // inclusive
  int x1;  // exclusive
};
using Spans = std::vector<Span>;

// Empty or reversed ranges are dropped here, so callers can pass x1 <= x0 without checking.
void AddSpan(Spans& spans, int y, int x0, int x1) {
  if (x1 > x0) spans.push_back({y, x0, x1});
}

// Sorts and merges overlapping or touching spans of a row.
void Normalize(Spans& spans) {
  // Spans are sorted by row, then by start. A span is merged when it starts at or before the
  // previous end, so [0,3) and [3,5) become [0,5). After this no pixel is listed twice, which is
  // what lets Apply combine each pixel once.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
  });
  Spans out;
  for (const Span& s : spans) {
    if (!out.empty() && out.back().y == s.y && s.x0 <= out.back().x1) {
      out.back().x1 = std::max(out.back().x1, s.x1);
    } else {
      out.push_back(s);
    }
  }
  spans.swap(out);
}

// a minus b, both normalised.
Spans Subtract(const Spans& a, const Spans& b) {
  // Both inputs must be sorted and merged. j only moves forward past earlier rows, never past
  // spans of the current row, so a later span of a in the same row reads them again. Example:
  // [0,10) minus [2,4) and [6,8): the cursor x goes 0→4→8, emitting [0,2), [4,6) and [8,10).
  Spans out;
  size_t j = 0;
  for (const Span& s : a) {
    while (j < b.size() && b[j].y < s.y) ++j;
    int x = s.x0;
    for (size_t k = j; k < b.size() && b[k].y == s.y; ++k) {
      // b spans wholly left of the cursor are skipped. Because they are sorted, the first b span
      // starting at or beyond s.x1 ends the row.
      if (b[k].x1 <= x) continue;
      if (b[k].x0 >= s.x1) break;
      if (b[k].x0 > x) out.push_back({s.y, x, b[k].x0});
      x = std::max(x, b[k].x1);
    }
    if (x < s.x1) out.push_back({s.y, x, s.x1});
  }
  return out;
}

// One span per row of a convex shape, rows top .. top + rows.size() - 1.
struct RowShape {
  int top = 0;
  std::vector<std::pair<int, int>> rows;  // [a, b) per row, a >= b when empty
};

// Every row from y1 to y2-1 gets [x1, x2); when y2 <= y1 there are no rows.
RowShape RectShape(int x1, int y1, int x2, int y2) {
  RowShape s;
  s.top = y1;
  for (int y = y1; y < y2; ++y) s.rows.emplace_back(x1, x2);
  return s;
}

// Rows of an ellipse inscribed in [x1, x2) x [y1, y2); corner ellipses of a
// rounded rectangle when cw, ch are given.
RowShape RoundShape(int x1, int y1, int x2, int y2, int cw, int ch) {
  // Each row is measured at its centre (+0.5) from the nearer of the top and bottom edges. Inside
  // ry of an edge, both sides are inset by rx(1 - sqrt(1 - dy²)). Example: a 10x10 ellipse has
  // rx=ry=5. Row 0 has d=0.5 and dy=0.9, so the inset is 2.82, which rounds to 3, giving [3,7).
  // Row 4 has an inset of 0.025, which rounds to 0, giving [0,10).
  RowShape s;
  s.top = y1;
  const double w = x2 - x1;
  const double h = y2 - y1;
  // Corner sizes are clamped to the box, so a corner never takes more than the whole width or
  // height. With ch of 0, ry is 0, no row is inset and the shape is a plain rectangle.
  cw = std::min(cw, static_cast<int>(w));
  ch = std::min(ch, static_cast<int>(h));
  const double rx = cw / 2.0;
  const double ry = ch / 2.0;
  for (int y = y1; y < y2; ++y) {
    double inset = 0;
    const double fromTop = y - y1 + 0.5;
    const double fromBottom = y2 - y - 0.5;
    const double d = std::min(fromTop, fromBottom);
    if (ry > 0 && d < ry) {
      const double dy = (ry - d) / ry;
      inset = rx - rx * std::sqrt(std::max(0.0, 1.0 - dy * dy));
    }
    const int a = x1 + static_cast<int>(std::lround(inset));
    const int b = x2 - static_cast<int>(std::lround(inset));
    s.rows.emplace_back(a, b);
  }
  return s;
}

// The shape eroded by one pixel (a pixel stays when its four neighbours are in).
RowShape Erode(const RowShape& s) {
  // The first and last rows become empty. Each inner row shrinks by one on both sides and is also
  // limited by the rows above and below it. Example: four rows of [0,5) erode to rows 1 and 2 of
  // [1,4). Rows already empty (a >= b) stay empty.
  RowShape e;
  e.top = s.top;
  const size_t n = s.rows.size();
  for (size_t i = 0; i < n; ++i) {
    if (i == 0 || i + 1 == n) {
      e.rows.emplace_back(0, 0);
      continue;
    }
    const auto& r = s.rows[i];
    const auto& u = s.rows[i - 1];
    const auto& v = s.rows[i + 1];
    const int a = std::max({r.first + 1, u.first, v.first});
    const int b = std::min({r.second - 1, u.second, v.second});
    e.rows.emplace_back(a, b);
  }
  return e;
}

// Empty rows disappear here because AddSpan drops them.
Spans ToSpans(const RowShape& s) {
  Spans spans;
  for (size_t i = 0; i < s.rows.size(); ++i) {
    AddSpan(spans, s.top + static_cast<int>(i), s.rows[i].first, s.rows[i].second);
  }
  return spans;
}

// The pixels of a one-pixel line from (x0, y0) to (x1, y1), the end point
// included when asked.
template <class F>
void LinePixels(int x0, int y0, int x1, int y1, bool includeEnd, F&& plot) {
  // Takes one step per pixel along the major axis with an integer error term, so steps = max(dx,
  // dy). The end point is left out unless includeEnd is set, so a zero-length line plots nothing
  // without it and one pixel with it. The index i passed to plot counts pixels along the line.
  const int dx = std::abs(x1 - x0);
  const int dy = std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  const int steps = std::max(dx, dy);
  int x = x0;
  int y = y0;
  if (dx >= dy) {
    int err = 2 * dy - dx;
    for (int i = 0; i < steps + (includeEnd ? 1 : 0); ++i) {
      plot(x, y, i);
      // On an exact tie (err == 0) the minor axis steps only when the major axis moves in the
      // positive direction. Example: (0,0)→(2,1) starts with err=0 and sx>0, so pixel (0,0) is
      // followed by (1,1).
      if (err > 0 || (err == 0 && sx > 0)) {
        y += sy;
        err -= 2 * dx;
      }
      err += 2 * dy;
      x += sx;
    }
  } else {
    int err = 2 * dx - dy;
    for (int i = 0; i < steps + (includeEnd ? 1 : 0); ++i) {
      plot(x, y, i);
      if (err > 0 || (err == 0 && sy > 0)) {
        x += sx;
        err -= 2 * dy;
      }
      err += 2 * dx;
      y += sy;
    }
  }
}

// On/off pattern of a styled one-pixel pen.
bool PenPatternOn(TPenStyle style, int i) {
  // Periods are counted in pixels: a dash is 18 on and 6 off out of 24, and a dot is 3 on and 3
  // off. The index comes from Polyline's counter, so the pattern continues across the segments of
  // one polyline.
  switch (style) {
    case psDash: return i % 24 < 18;
    case psDot: return i % 6 < 3;
    case psDashDot: return (i % 24) < 9 || ((i % 24) >= 15 && (i % 24) < 18);
    case psDashDotDot: {
      const int k = i % 24;
      return k < 9 || (k >= 12 && k < 15) || (k >= 18 && k < 21);
    }
    default: return true;
  }
}

// Tests a width x width block of offsets lo..hi against a circle of radius squared (width/2)² +
// 0.25. For even widths the centre is moved half a pixel with c. Example: width 3 has r2=2.5 and
// keeps the whole 3x3 block. Width 4 has lo=-1 and hi=2; row dy=-1 keeps only dx 0 and 1, because
// the corners give 4.5 > 4.25.
void AddDisc(Spans& spans, int cx, int cy, int width) {
  const int lo = -(width - 1) / 2;
  const int hi = width / 2;
  const double c = (width % 2 == 0) ? 0.5 : 0.0;
  const double r2 = (width / 2.0) * (width / 2.0) + 0.25;
  for (int dy = lo; dy <= hi; ++dy) {
    // a > b means that no pixel of this row has been found yet.
    int a = 1;
    int b = 0;
    for (int dx = lo; dx <= hi; ++dx) {
      const double fx = dx - c;
      const double fy = dy - c;
      if (fx * fx + fy * fy <= r2) {
        if (a > b) a = dx;
        b = dx;
      }
    }
    if (a <= b) AddSpan(spans, cy + dy, cx + a, cx + b + 1);
  }
}

// The 8x8 tile is anchored to surface coordinates (x & 7, which also gives 0..7 for negative x),
// so hatches line up between separate shapes.
bool HatchOn(TBrushStyle style, int x, int y) {
  const int px = x & 7;
  const int py = y & 7;
  switch (style) {
    case bsHorizontal: return py == 7;
    case bsVertical: return px == 7;
    case bsFDiagonal: return (px + py) % 8 == 7;
    case bsBDiagonal: return px == py;
    case bsCross: return px == 7 || py == 7;
    case bsDiagCross: return px == py || (px + py) % 8 == 7;
    default: return true;
  }
}

// Disjoint rectangles give Right < Left or Bottom < Top. Apply's x0 >= x1 check and its row test
// skip those.
TRect Intersect(const TRect& a, const TRect& b) {
  return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
               std::min(a.Bottom, b.Bottom)};
}

class Painter {
 public:
  // The clip is also limited to the surface, so Apply and DrawTextMask never index outside the
  // pixel buffer.
  Painter(Surface* s, TRect clip) : s_(s), clip_(Intersect(clip, Rect(0, 0, s->width, s->height))) {}

  // Combines every pixel of the spans with the colour once; a brush style
  // other than solid leaves the pixels off its hatch alone.
  void Apply(const Spans& spans, std::uint32_t colour, TPenMode mode, TBrushStyle hatch = bsSolid) {
    for (const Span& sp : spans) {
      if (sp.y < clip_.Top || sp.y >= clip_.Bottom) continue;
      const int x0 = std::max(sp.x0, clip_.Left);
      const int x1 = std::min(sp.x1, clip_.Right);
      if (x0 >= x1) continue;
      std::uint32_t* row = s_->Row(sp.y);
      for (int x = x0; x < x1; ++x) {
        if (hatch != bsSolid && !HatchOn(hatch, x, sp.y)) continue;
        std::uint32_t v = Rop2(mode, colour, row[x]);
        // The mode result may have alpha 0 or an inverted alpha, so opaque surfaces have alpha
        // forced back to 0xFF after the operation.
        if (s_->opaque) v |= 0xFF000000u;
        row[x] = v;
      }
      Touch(Rect(x0, sp.y, x1, sp.y + 1));
    }
  }

  // dirty_ grows to the bounding box of every rectangle touched by this Painter.
  void Touch(const TRect& r) {
    if (r.IsEmpty()) return;
    if (dirty_.IsEmpty()) {
      dirty_ = r;
    } else {
      dirty_ = TRect{std::min(dirty_.Left, r.Left), std::min(dirty_.Top, r.Top), std::max(dirty_.Right, r.Right),
                     std::max(dirty_.Bottom, r.Bottom)};
    }
  }

  // One change report is sent per Painter, covering everything it drew, when it goes out of scope.
  // Drawing calls therefore notify once, after all their pixels are written.
  ~Painter() {
    if (!dirty_.IsEmpty() && s_->changed) s_->changed(dirty_);
  }

  const TRect& clip() const { return clip_; }
  Surface* surface() const { return s_; }

 private:
  Surface* s_;
  TRect clip_;
  TRect dirty_;
};

}  // namespace

// ------------------------------------------------------------------ TFont

TFont::TFont() : name_("ＭＳ Ｐゴシック"), height_(-12) {}

// This and the other setters call Changed only when the value really changes.
void TFont::SetName(const std::string& name) {
  if (name == name_) return;
  name_ = name;
  Changed();
}

void TFont::SetHeight(int height) {
  if (height == height_) return;
  height_ = height;
  Changed();
}

// Converts pixels to points at 96 per inch, rounding half up, and flips the sign convention.
// Example: height -12 gives (12*72+48)/96 = 9 points, and SetSize(9) gives (9*96+36)/72 = 12 back,
// stored as -12.
int TFont::Size() const {
  const int h = height_ < 0 ? -height_ : height_;
  const int points = (h * 72 + 48) / 96;
  return height_ < 0 ? points : -points;
}

void TFont::SetSize(int points) {
  const int p = points < 0 ? -points : points;
  const int h = (p * 96 + 36) / 72;
  SetHeight(points < 0 ? h : -h);
}

void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

void TFont::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Changed();
}

void TFont::SetCharset(TFontCharset charset) {
  if (charset == charset_) return;
  charset_ = charset;
  Changed();
}

void TFont::SetPitch(TFontPitch pitch) {
  if (pitch == pitch_) return;
  pitch_ = pitch;
  Changed();
}

// Copies the six properties and sends a single notification; the hooks themselves are not copied.
void TFont::Assign(const TFont& other) {
  if (SameAs(other)) return;
  name_ = other.name_;
  height_ = other.height_;
  style_ = other.style_;
  color_ = other.color_;
  charset_ = other.charset_;
  pitch_ = other.pitch_;
  Changed();
}

bool TFont::SameAs(const TFont& o) const {
  return name_ == o.name_ && height_ == o.height_ && style_ == o.style_ && color_ == o.color_ &&
         charset_ == o.charset_ && pitch_ == o.pitch_;
}

// The owner hook runs before OnChange; TBitmap::Changed uses the same order.
void TFont::Changed() {
  if (ownerHook_) ownerHook_();
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------- TCanvas

TCanvas::TCanvas(detail::Surface* surface) : surface_(surface) {}
TCanvas::~TCanvas() = default;

int TCanvas::Width() const { return surface_->width; }
int TCanvas::Height() const { return surface_->height; }
// All canvas drawing is clipped only to the surface bounds.
TRect TCanvas::ClipRect() const { return Rect(0, 0, surface_->width, surface_->height); }

void TCanvas::MoveTo(int x, int y) { penPos_ = Point(x, y); }

// A 1-pixel pen leaves out the end point, so a chain of LineTo calls draws each joint once, and an
// XOR chain does not cancel itself at its corners.
void TCanvas::LineTo(int x, int y) {
  Polyline({penPos_, Point(x, y)});
  penPos_ = Point(x, y);
}

// Pen pixels and pattern gaps are gathered across all segments and then merged, so overlapping
// discs and crossing segments change each pixel once. Gaps are painted in the brush colour,
// leaving out pixels the pen already covers.
void TCanvas::Polyline(const std::vector<TPoint>& points) {
  if (points.size() < 2 || pen_.Style() == psClear) return;
  Painter painter(surface_, ClipRect());
  const std::uint32_t colour = ToPixel(pen_.Color());
  Spans on;
  Spans gaps;
  const int w = pen_.Width();
  int counter = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    const TPoint a = points[i - 1];
    const TPoint b = points[i];
    // A wide pen includes end points and stamps a disc at every pixel; the dash pattern applies
    // only to 1-pixel pens.
    const bool wide = w > 1;
    LinePixels(a.X, a.Y, b.X, b.Y, wide, [&](int x, int y, int) {
      if (wide) {
        AddDisc(on, x, y, w);
      } else if (PenPatternOn(pen_.Style(), counter++)) {
        AddSpan(on, y, x, x + 1);
      } else {
        AddSpan(gaps, y, x, x + 1);
      }
    });
  }
  Normalize(on);
  painter.Apply(on, colour, pen_.Mode());
  if (!gaps.empty() && brush_.Style() != bsClear) {
    Normalize(gaps);
    painter.Apply(Subtract(gaps, on), ToPixel(brush_.Color()), pen_.Mode());
  }
}

namespace {

// Draws a convex shape: the pen band of the pen's width inside the shape's
// edge, the brush inside that. A wide pen (not psInsideFrame) is centred on
// the edge, as the original platform draws it.
void DrawShape(Surface* surface, const TPen& pen, const TBrush& brush, int x1, int y1, int x2, int y2,
               const std::function<RowShape(int, int, int, int)>& make) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  const int w = pen.Style() == psClear ? 0 : pen.Width();
  // A wide pen is centred on the edge. Width 3 grows the box by 1 on each side, while width 4
  // grows it by 1 at left and top and by 2 at right and bottom. Example: Rectangle(10,10,20,20)
  // with width 3 uses the box 9..21.
  if (w > 1 && pen.Style() != psInsideFrame) {
    x1 -= (w - 1) / 2;
    y1 -= (w - 1) / 2;
    x2 += w / 2;
    y2 += w / 2;
  }
  if (x2 <= x1 || y2 <= y1) return;
  const RowShape outer = make(x1, y1, x2, y2);
  RowShape inner = outer;
  // Eroding w times makes the pen band (outer minus inner) w pixels thick on straight edges. With
  // w=0 the band is empty and the whole shape is brush.
  for (int i = 0; i < w; ++i) inner = Erode(inner);
  Spans all = ToSpans(outer);
  Spans fill = ToSpans(inner);
  Normalize(all);
  Normalize(fill);
  Painter painter(surface, Rect(0, 0, surface->width, surface->height));
  if (w > 0) painter.Apply(Subtract(all, fill), ToPixel(pen.Color()), pen.Mode());
  // The brush is combined with the pen's mode as well.
  if (brush.Style() != bsClear) painter.Apply(fill, ToPixel(brush.Color()), pen.Mode(), brush.Style());
}

}  // namespace

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  DrawShape(surface_, pen_, brush_, x1, y1, x2, y2, [](int a, int b, int c, int d) { return RectShape(a, b, c, d); });
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int cw, int ch) {
  DrawShape(surface_, pen_, brush_, x1, y1, x2, y2,
            [cw, ch](int a, int b, int c, int d) { return RoundShape(a, b, c, d, cw, ch); });
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  // The corner size equals the box, so the rounded corners meet in one ellipse.
  DrawShape(surface_, pen_, brush_, x1, y1, x2, y2,
            [](int a, int b, int c, int d) { return RoundShape(a, b, c, d, c - a, d - b); });
}

void TCanvas::Polygon(const std::vector<TPoint>& points) {
  // The edge from the last point back to the first closes the polygon. Outline end points are
  // included, and merging makes a vertex shared by two edges count once.
  if (points.size() < 2) return;
  Painter painter(surface_, ClipRect());
  Spans outline;
  if (pen_.Style() != psClear) {
    const int w = pen_.Width();
    for (size_t i = 0; i < points.size(); ++i) {
      const TPoint a = points[i];
      const TPoint b = points[(i + 1) % points.size()];
      LinePixels(a.X, a.Y, b.X, b.Y, true, [&](int x, int y, int) {
        if (w > 1) {
          AddDisc(outline, x, y, w);
        } else {
          AddSpan(outline, y, x, x + 1);
        }
      });
    }
    Normalize(outline);
  }
  Spans fill;
  if (brush_.Style() != bsClear) {
    // Scanline fill sampled at pixel centres (y + 0.5). Rows are limited to the points' range and
    // to the surface, and intersections are paired in even-odd order. The half-open Y test skips
    // horizontal edges. Example: for triangle (0,0),(10,0),(0,10), row 0 crosses at x=0 and 9.5,
    // and ceil(x - 0.5) gives pixels [0,9).
    int top = points[0].Y;
    int bottom = points[0].Y;
    for (const TPoint& p : points) {
      top = std::min(top, p.Y);
      bottom = std::max(bottom, p.Y);
    }
    top = std::max(top, 0);
    bottom = std::min(bottom, surface_->height);
    std::vector<double> xs;
    for (int y = top; y < bottom; ++y) {
      const double sy = y + 0.5;
      xs.clear();
      for (size_t i = 0; i < points.size(); ++i) {
        const TPoint a = points[i];
        const TPoint b = points[(i + 1) % points.size()];
        if ((a.Y <= sy && b.Y > sy) || (b.Y <= sy && a.Y > sy)) {
          xs.push_back(a.X + (sy - a.Y) * (b.X - a.X) / static_cast<double>(b.Y - a.Y));
        }
      }
      std::sort(xs.begin(), xs.end());
      for (size_t i = 0; i + 1 < xs.size(); i += 2) {
        AddSpan(fill, y, static_cast<int>(std::ceil(xs[i] - 0.5)), static_cast<int>(std::ceil(xs[i + 1] - 0.5)));
      }
    }
    Normalize(fill);
    // The outline is taken out of the fill so no pixel gets both colours.
    fill = Subtract(fill, outline);
  }
  painter.Apply(outline, ToPixel(pen_.Color()), pen_.Mode());
  if (!fill.empty()) painter.Apply(fill, ToPixel(brush_.Color()), pen_.Mode(), brush_.Style());
}

// Always uses pmCopy whatever the pen mode, but still honours the brush's hatch.
void TCanvas::FillRect(const TRect& r) {
  if (brush_.Style() == bsClear) return;
  Spans spans;
  for (int y = r.Top; y < r.Bottom; ++y) AddSpan(spans, y, r.Left, r.Right);
  Painter painter(surface_, ClipRect());
  painter.Apply(spans, ToPixel(brush_.Color()), pmCopy, brush_.Style());
}

// Draws a 1-pixel border in the brush colour with pmCopy and no hatch. Rectangles one row tall or
// one column wide list each pixel only once.
void TCanvas::FrameRect(const TRect& r) {
  if (brush_.Style() == bsClear || r.IsEmpty()) return;
  Spans spans;
  AddSpan(spans, r.Top, r.Left, r.Right);
  if (r.Bottom - 1 > r.Top) AddSpan(spans, r.Bottom - 1, r.Left, r.Right);
  for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
    AddSpan(spans, y, r.Left, r.Left + 1);
    if (r.Right - 1 > r.Left) AddSpan(spans, y, r.Right - 1, r.Right);
  }
  Normalize(spans);
  Painter painter(surface_, ClipRect());
  painter.Apply(spans, ToPixel(brush_.Color()), pmCopy);
}

// ------------------------------------------------------------------- text

namespace {

// Blends each glyph pixel toward the colour by its coverage, rounding: (d·(255-a) + f·a +
// 127)/255. Example: a=128 over 0 with f=255 gives 32767/255 = 128. The result has alpha 0 unless
// the surface is opaque, and the pen mode does not apply.
void DrawTextMask(Surface* surface, const TRect& clip, int x, int y, const detail::TextMask& m, TColor colour) {
  Painter painter(surface, clip);
  const TRect c = painter.clip();
  const std::uint32_t fg = ToPixel(colour);
  const int fr = (fg >> 16) & 0xFF;
  const int fgc = (fg >> 8) & 0xFF;
  const int fb = fg & 0xFF;
  for (int j = 0; j < m.height; ++j) {
    const int py = y + m.top + j;
    if (py < c.Top || py >= c.Bottom) continue;
    std::uint32_t* row = surface->Row(py);
    const std::uint8_t* cov = m.coverage.data() + static_cast<std::size_t>(j) * m.width;
    for (int i = 0; i < m.width; ++i) {
      const int a = cov[i];
      // Zero coverage leaves the pixel untouched, including its alpha.
      if (a == 0) continue;
      const int px = x + m.left + i;
      if (px < c.Left || px >= c.Right) continue;
      const std::uint32_t d = row[px];
      const int r = (static_cast<int>((d >> 16) & 0xFF) * (255 - a) + fr * a + 127) / 255;
      const int g = (static_cast<int>((d >> 8) & 0xFF) * (255 - a) + fgc * a + 127) / 255;
      const int b = (static_cast<int>(d & 0xFF) * (255 - a) + fb * a + 127) / 255;
      std::uint32_t v = (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
                        static_cast<std::uint32_t>(b);
      if (surface->opaque) v |= 0xFF000000u;
      row[px] = v;
    }
  }
  // Only the mask's box, cut to the clip, is reported as changed.
  painter.Touch(Intersect(Rect(x + m.left, y + m.top, x + m.left + m.width, y + m.top + m.height), c));
}

}  // namespace

// Fills the text cell with the brush before the glyphs, then moves the pen position to the end of
// the text.
void TCanvas::TextOut(int x, int y, const std::string& text) {
  const detail::TextMask m = detail::RenderText(font_, text);
  if (brush_.Style() != bsClear) {
    Spans spans;
    for (int yy = y; yy < y + m.cell.Height(); ++yy) AddSpan(spans, yy, x, x + m.cell.width);
    Painter painter(surface_, ClipRect());
    painter.Apply(spans, ToPixel(brush_.Color()), pmCopy);
  }
  DrawTextMask(surface_, ClipRect(), x, y, m, font_.Color());
  penPos_ = Point(x + m.cell.width, y);
}

// Fills all of r, and glyphs are cut to r as well as to the surface.
void TCanvas::TextRect(const TRect& r, int x, int y, const std::string& text) {
  if (brush_.Style() != bsClear) {
    Spans spans;
    for (int yy = r.Top; yy < r.Bottom; ++yy) AddSpan(spans, yy, r.Left, r.Right);
    Painter painter(surface_, ClipRect());
    painter.Apply(spans, ToPixel(brush_.Color()), pmCopy);
  }
  DrawTextMask(surface_, Intersect(r, ClipRect()), x, y, detail::RenderText(font_, text), font_.Color());
}

// Integer halving truncates. Example: text 31 wide in a 100-wide rect starts at Left + 34.
void TCanvas::TextCentered(const TRect& r, const std::string& text) {
  const detail::TextCell cell = detail::MeasureText(font_, text);
  TextRect(r, r.Left + (r.Width() - cell.width) / 2, r.Top + (r.Height() - cell.Height()) / 2, text);
}

int TCanvas::TextWidth(const std::string& text) { return detail::MeasureText(font_, text).width; }
int TCanvas::TextHeight(const std::string& text) { return detail::MeasureText(font_, text).Height(); }
TSize TCanvas::TextExtent(const std::string& text) {
  const detail::TextCell c = detail::MeasureText(font_, text);
  return TSize{c.width, c.Height()};
}

// ---------------------------------------------------------------- bitmaps

namespace {

// Copies (and scales, nearest pixel) src rectangle sr onto dst rectangle dr
// with a raster operation; a transparent colour (keyed on red, green, blue)
// leaves those destination pixels alone.
void Blit(Surface* dst, const TRect& dr, const Surface* src, const TRect& sr, TCopyMode rop, std::uint32_t pattern,
          bool keyed, std::uint32_t key) {
  // Nearest-pixel scaling maps each destination offset proportionally, with the product computed
  // in 64 bits. Example: stretching a 2-wide source to 4 reads source columns 0,0,1,1. Same-size
  // copies skip the division.
  if (dr.IsEmpty() || sr.IsEmpty() || src->width <= 0 || src->height <= 0) return;
  // A copy within one surface reads from a snapshot.
  Surface snapshot;
  const Surface* from = src;
  if (src == dst) {
    snapshot.width = src->width;
    snapshot.height = src->height;
    snapshot.pixels = src->pixels;
    from = &snapshot;
  }
  Painter painter(dst, Rect(0, 0, dst->width, dst->height));
  const TRect c = Intersect(dr, painter.clip());
  if (c.IsEmpty()) return;
  const bool same = dr.Width() == sr.Width() && dr.Height() == sr.Height();
  for (int y = c.Top; y < c.Bottom; ++y) {
    const int sy = same ? sr.Top + (y - dr.Top)
                        : sr.Top + static_cast<int>((static_cast<long long>(y - dr.Top) * sr.Height()) / dr.Height());
    // Source coordinates outside the source surface leave the destination pixel as it was.
    if (sy < 0 || sy >= from->height) continue;
    const std::uint32_t* srow = from->Row(sy);
    std::uint32_t* drow = dst->Row(y);
    for (int x = c.Left; x < c.Right; ++x) {
      const int sx = same ? sr.Left + (x - dr.Left)
                          : sr.Left + static_cast<int>((static_cast<long long>(x - dr.Left) * sr.Width()) / dr.Width());
      if (sx < 0 || sx >= from->width) continue;
      const std::uint32_t s = srow[sx];
      // The key compares only the colour bytes, and a keyed copy writes the source pixel directly,
      // ignoring the raster operation.
      if (keyed && (s & 0x00FFFFFFu) == key) continue;
      std::uint32_t v = keyed ? s : Rop3(rop, pattern, s, drow[x]);
      if (dst->opaque) v |= 0xFF000000u;
      drow[x] = v;
    }
  }
  painter.Touch(c);
}

}  // namespace

// Draw is StretchDraw at the bitmap's own size, so it takes the same-size path.
void TCanvas::Draw(int x, int y, const TBitmap* bitmap) {
  if (!bitmap || bitmap->Empty()) return;
  StretchDraw(Bounds(x, y, bitmap->Width(), bitmap->Height()), bitmap);
}

// The brush colour is the pattern operand. Bitmaps marked transparent are copied with their
// transparent colour keyed out.
void TCanvas::StretchDraw(const TRect& dest, const TBitmap* bitmap) {
  if (!bitmap || bitmap->Empty()) return;
  const detail::Surface* s = bitmap->Surface();
  const bool keyed = bitmap->Transparent();
  Blit(surface_, dest, s, Rect(0, 0, s->width, s->height), copyMode_, ToPixel(brush_.Color()), keyed,
       ToPixel(bitmap->TransparentColor()));
}

// A null source does nothing, and CopyRect is never keyed.
void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect) {
  if (!source) return;
  Blit(surface_, dest, source->surface_, sourceRect, copyMode_, ToPixel(brush_.Color()), false, 0);
}

// Coordinates outside the surface return -1.
TColor TCanvas::Pixels(int x, int y) const {
  if (x < 0 || y < 0 || x >= surface_->width || y >= surface_->height) return -1;
  return FromPixel(surface_->Row(y)[x]);
}

// Goes through a Painter, so clipping and the change report apply even to one pixel.
void TCanvas::SetPixels(int x, int y, TColor color) {
  Spans spans;
  AddSpan(spans, y, x, x + 1);
  Painter painter(surface_, ClipRect());
  painter.Apply(spans, ToPixel(color), pmCopy);
}

// ---------------------------------------------------------------- TBitmap

TBitmap::TBitmap() : surface_(new detail::Surface) {
  // Any Painter drawing on this bitmap's surface reports back through this callback, so canvas
  // drawing fires the bitmap's Changed.
  surface_->changed = [this](const TRect&) { Changed(); };
}

TBitmap::TBitmap(int width, int height) : TBitmap() { SetSize(width, height); }

// The canvas holds the surface pointer, so it is deleted before the surface.
TBitmap::~TBitmap() {
  delete canvas_;
  delete surface_;
}

int TBitmap::Width() const { return surface_->width; }
int TBitmap::Height() const { return surface_->height; }
void TBitmap::SetWidth(int w) { SetSize(w, surface_->height); }
void TBitmap::SetHeight(int h) { SetSize(surface_->width, h); }

// New pixels get 0x00FFFFFF, the value pmWhite writes, with alpha 0.
void TBitmap::SetSize(int w, int h) {
  if (w == surface_->width && h == surface_->height) return;
  surface_->Resize(w, h, 0x00FFFFFFu);
  Changed();
}

bool TBitmap::Empty() const { return surface_->width <= 0 || surface_->height <= 0; }

// Returns nullptr for a row out of range or when width is 0; otherwise a row of width pixels.
std::uint32_t* TBitmap::ScanLine(int y) {
  if (y < 0 || y >= surface_->height || surface_->width <= 0) return nullptr;
  return surface_->Row(y);
}

const std::uint32_t* TBitmap::ScanLine(int y) const {
  if (y < 0 || y >= surface_->height || surface_->width <= 0) return nullptr;
  return surface_->Row(y);
}

// Created on first use and kept. It shares the bitmap's surface, so its drawing is the bitmap's
// content.
TCanvas* TBitmap::Canvas() {
  if (!canvas_) canvas_ = new TCanvas(surface_);
  return canvas_;
}

// A fixed colour wins. Otherwise the colour is taken from the bottom-left pixel, and an empty
// bitmap gives clDefault.
TColor TBitmap::TransparentColor() const {
  if (transparentMode_ == tmFixed && transparentColor_ != clDefault) return transparentColor_;
  if (Empty()) return clDefault;
  return FromPixel(surface_->Row(surface_->height - 1)[0]);
}

// Setting clDefault returns the mode to automatic.
void TBitmap::SetTransparentColor(TColor c) {
  transparentColor_ = c;
  transparentMode_ = c == clDefault ? tmAuto : tmFixed;
}

// Size and pixels are written straight into the existing surface, so an existing canvas keeps
// drawing on it. OnChange and the hooks are not copied.
void TBitmap::Assign(const TBitmap* source) {
  if (!source || source == this) return;
  surface_->width = source->surface_->width;
  surface_->height = source->surface_->height;
  surface_->pixels = source->surface_->pixels;
  pixelFormat_ = source->pixelFormat_;
  transparent_ = source->transparent_;
  transparentMode_ = source->transparentMode_;
  transparentColor_ = source->transparentColor_;
  Changed();
}

void TBitmap::Changed() {
  if (ownerHook_) ownerHook_();
  if (OnChange) OnChange(this);
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

}  // namespace tw::vcl
