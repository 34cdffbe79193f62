#pragma once
// Fonts, pens, brushes, the canvas and 32-bit bitmaps.
//
// Every canvas draws into a 32-bit off-screen image (a bitmap's own pixels or
// the image a window shows), so a window's canvas can be drawn on at any time,
// not only while it paints: drag outlines and XOR rubber bands work as on the
// original platform. Pixels are 32-bit words 0xAARRGGBB. Drawing follows the
// original rules: pixel-exact, not anti-aliased (text excepted), rectangles
// exclusive of their right and bottom edge, lines without their end point,
// pen modes as raster operations on the colour bits. Drawing on a bitmap leaves
// the alpha byte 0 where it writes; text leaves its anti-aliased coverage in
// red, green and blue, as the widget kit reads it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/vcl_types.h"

namespace tw::vcl {

class TBitmap;
class TCanvas;
class TImage;
class TSpeedButton;
class TControl;

namespace detail {
// The pixels a canvas draws into. Row-major, top-down, no padding.
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  // Window images are opaque: every write keeps the alpha byte at 0xFF.
  bool opaque = false;
  // Told about every drawn rectangle (clipped to the surface).
  std::function<void(const TRect&)> changed;
  void Resize(int w, int h, std::uint32_t fill);
  std::uint32_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
  const std::uint32_t* Row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
};
}  // namespace detail

// ------------------------------------------------------------------- fonts

using TFontStyles = unsigned;
constexpr TFontStyles fsBold = 1;
constexpr TFontStyles fsItalic = 2;
constexpr TFontStyles fsUnderline = 4;
constexpr TFontStyles fsStrikeOut = 8;

enum TFontPitch { fpDefault, fpVariable, fpFixed };
using TFontCharset = BYTE;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SHIFTJIS_CHARSET = 128;

// A font by face name and size. Height < 0 is the character height in pixels
// (the em size), Height > 0 the cell height; Size is in points at the layer's
// fixed 96 pixels per inch. Face names of the original platform are mapped to
// pinned font files (PinFontFace).
class TFont : public TObject {
 public:
  TFont();
  std::string Name() const { return name_; }
  void SetName(const std::string& name);
  int Height() const { return height_; }
  void SetHeight(int height);
  int Size() const;
  void SetSize(int points);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TFontCharset Charset() const { return charset_; }
  void SetCharset(TFontCharset charset);
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch pitch);
  int PixelsPerInch() const { return 96; }
  void SetPixelsPerInch(int) {}
  void Assign(const TFont& other);
  bool SameAs(const TFont& other) const;

  TNotifyEvent OnChange;

 private:
  friend class TControl;
  void Changed();
  std::function<void()> ownerHook_;  // the control whose font this is
  std::string name_;
  int height_;
  TFontStyles style_ = 0;
  TColor color_ = clWindowText;
  TFontCharset charset_ = DEFAULT_CHARSET;
  TFontPitch pitch_ = fpDefault;
};

// Pins a face name to a font file (and optionally a bold file and the face's
// index in a font collection): drawing with that face uses exactly these files.
// Returns false when the file cannot be read. The layer pins the face names
// the program uses ("ＭＳ Ｐゴシック", "ＭＳ ゴシック", "Arial", "MS Sans
// Serif", "Courier New" ...) to fonts-noto-cjk and fonts-liberation2.
bool PinFontFace(const std::string& faceName, const std::string& regularFile,
                 const std::string& boldFile = "", int faceIndex = 0);
// True when every character of the text has a glyph in the font's pinned files.
bool FontHasGlyphs(const TFont& font, const std::string& text);

// --------------------------------------------------------- pens and brushes

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// The pen mode combines the pen colour P with the pixel D, bit by bit.
enum TPenMode {
  pmBlack,        // 0
  pmWhite,        // 1
  pmNop,          // D
  pmNot,          // ~D
  pmCopy,         // P
  pmNotCopy,      // ~P
  pmMergePenNot,  // P | ~D
  pmMaskPenNot,   // P & ~D
  pmMergeNotPen,  // ~P | D
  pmMaskNotPen,   // ~P & D
  pmMerge,        // P | D
  pmNotMerge,     // ~(P | D)
  pmMask,         // P & D
  pmNotMask,      // ~(P & D)
  pmXor,          // P ^ D
  pmNotXor        // ~(P ^ D)
};
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross,
                   bsDiagCross };

class TPen : public TObject {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor c) { color_ = c; }
  int Width() const { return width_; }
  void SetWidth(int w) { width_ = w < 1 ? 1 : w; }
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle s) { style_ = s; }
  TPenMode Mode() const { return mode_; }
  void SetMode(TPenMode m) { mode_ = m; }
  void Assign(const TPen& o) { *this = o; }

 private:
  TColor color_ = clBlack;
  int width_ = 1;
  TPenStyle style_ = psSolid;
  TPenMode mode_ = pmCopy;
};

class TBrush : public TObject {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor c) {
    color_ = c;
    if (style_ == bsClear) style_ = bsSolid;
  }
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle s) { style_ = s; }
  void Assign(const TBrush& o) { *this = o; }

 private:
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
};

// ------------------------------------------------------------------ canvas

// Copy modes of CopyRect and Draw: the raster operations of the original
// platform (source S, brush pattern P, destination D).
using TCopyMode = std::uint32_t;
constexpr TCopyMode cmBlackness = 0x00000042;
constexpr TCopyMode cmDstInvert = 0x00550009;
constexpr TCopyMode cmMergeCopy = 0x00C000CA;  // S & P
constexpr TCopyMode cmMergePaint = 0x00BB0226; // ~S | D
constexpr TCopyMode cmNotSrcCopy = 0x00330008;
constexpr TCopyMode cmNotSrcErase = 0x001100A6;
constexpr TCopyMode cmPatCopy = 0x00F00021;
constexpr TCopyMode cmPatInvert = 0x005A0049;
constexpr TCopyMode cmPatPaint = 0x00FB0A09;
constexpr TCopyMode cmSrcAnd = 0x008800C6;
constexpr TCopyMode cmSrcCopy = 0x00CC0020;
constexpr TCopyMode cmSrcErase = 0x00440328;
constexpr TCopyMode cmSrcInvert = 0x00660046;
constexpr TCopyMode cmSrcPaint = 0x00EE0086;
constexpr TCopyMode cmWhiteness = 0x00FF0062;

class TCanvas : public TObject {
 public:
  explicit TCanvas(detail::Surface* surface);
  ~TCanvas() override;

  TPen* Pen() { return &pen_; }
  TBrush* Brush() { return &brush_; }
  TFont* Font() { return &font_; }
  TCopyMode CopyMode() const { return copyMode_; }
  void SetCopyMode(TCopyMode mode) { copyMode_ = mode; }
  TPoint PenPos() const { return penPos_; }
  void SetPenPos(TPoint p) { penPos_ = p; }
  int Width() const;
  int Height() const;
  TRect ClipRect() const;

  void MoveTo(int x, int y);
  // A line from the pen position to (x, y), without that end point.
  void LineTo(int x, int y);
  void Polyline(const std::vector<TPoint>& points);
  // Outline with the pen, inside filled with the brush; right and bottom exclusive.
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void RoundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight);
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
  void Polygon(const std::vector<TPoint>& points);
  // Fills with the brush only (no pen); FrameRect draws a one-pixel border with the brush.
  void FillRect(const TRect& r);
  void FrameRect(const TRect& r);

  // Text with its cell's top-left corner at (x, y); with a solid brush the
  // cell is filled first. The pen position moves to the end of the text.
  void TextOut(int x, int y, const std::string& text);
  // Text clipped to a rectangle (filled with a solid brush first).
  void TextRect(const TRect& r, int x, int y, const std::string& text);
  // Text centred in a rectangle (both ways), clipped to it, over a solid brush.
  void TextCentered(const TRect& r, const std::string& text);
  int TextWidth(const std::string& text);
  int TextHeight(const std::string& text);
  TSize TextExtent(const std::string& text);

  // Bitmaps: Draw copies (honouring a transparent bitmap's colour), StretchDraw
  // scales, CopyRect copies a rectangle of another canvas with the copy mode.
  void Draw(int x, int y, const TBitmap* bitmap);
  void StretchDraw(const TRect& dest, const TBitmap* bitmap);
  void CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect);

  TColor Pixels(int x, int y) const;
  void SetPixels(int x, int y, TColor color);

  // Kept for code written against the original canvas; drawing is immediate.
  void Lock() {}
  void Unlock() {}
  void Refresh() {}

  detail::Surface* Surface() const { return surface_; }

 private:
  detail::Surface* surface_;
  TPen pen_;
  TBrush brush_;
  TFont font_;
  TCopyMode copyMode_ = cmSrcCopy;
  TPoint penPos_;
};

// ------------------------------------------------------------------ bitmaps

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TTransparentMode { tmAuto, tmFixed };

// A bitmap held as 32-bit pixels 0xAARRGGBB whatever its pixel format says;
// ScanLine returns a row of those words.
class TBitmap : public TObject {
 public:
  TBitmap();
  TBitmap(int width, int height);
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const;
  int Height() const;
  void SetWidth(int w);
  void SetHeight(int h);
  // New pixels are white with alpha 0; the old ones keep their place.
  void SetSize(int w, int h);
  bool Empty() const;
  TPixelFormat PixelFormat() const { return pixelFormat_; }
  void SetPixelFormat(TPixelFormat f) { pixelFormat_ = f; }

  // Row y (0 at the top) as Width() words; nullptr outside the bitmap.
  std::uint32_t* ScanLine(int y);
  const std::uint32_t* ScanLine(int y) const;
  TCanvas* Canvas();

  // Draw treats pixels of the transparent colour as holes: with tmAuto the
  // colour of the bottom-left pixel, with tmFixed TransparentColor.
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool t) { transparent_ = t; }
  TColor TransparentColor() const;
  void SetTransparentColor(TColor c);
  TTransparentMode TransparentMode() const { return transparentMode_; }
  void SetTransparentMode(TTransparentMode m) { transparentMode_ = m; }

  void Assign(const TBitmap* source);
  // BMP or PNG (by content); false when the file cannot be read.
  bool LoadFromFile(const std::string& path);
  bool LoadFromMemory(const void* data, std::size_t size);
  // BMP or PNG by the extension (".png" in any case, else BMP). A pf32bit
  // bitmap keeps its alpha byte; any other is saved opaque.
  bool SaveToFile(const std::string& path) const;

  TNotifyEvent OnChange;

  detail::Surface* Surface() const { return surface_; }

 private:
  friend class TImage;
  friend class TSpeedButton;
  void Changed();
  detail::Surface* surface_;
  TCanvas* canvas_ = nullptr;
  std::function<void()> ownerHook_;  // the image showing this bitmap
  TPixelFormat pixelFormat_ = pfDevice;
  bool transparent_ = false;
  TTransparentMode transparentMode_ = tmAuto;
  TColor transparentColor_ = clDefault;
};

// A picture holder as images use it: Picture->Bitmap().
class TPicture : public TObject {
 public:
  TPicture();
  ~TPicture() override;
  TBitmap* Bitmap() { return &bitmap_; }
  int Width() const { return bitmap_.Width(); }
  int Height() const { return bitmap_.Height(); }
  bool LoadFromFile(const std::string& path) { return bitmap_.LoadFromFile(path); }
  void Assign(const TBitmap* b) { bitmap_.Assign(b); }

 private:
  TBitmap bitmap_;
};

}  // namespace tw::vcl
