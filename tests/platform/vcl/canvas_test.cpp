// The canvas and 32-bit bitmaps: drawing at any time, XOR outlines, scan
// lines, text coverage, and the pixel rules of the original platform.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/platform/vcl/vcl_fixture.h"
#include "tests/support/temp_home.h"

namespace tw::vcl::test {
namespace {

// Compares only the low 24 bits of each pixel, so bitmaps that differ only in their alpha byte
// still count as the same.
bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if ((a.ScanLine(y)[x] & 0xFFFFFF) != (b.ScanLine(y)[x] & 0xFFFFFF)) return false;
    }
  }
  return true;
}

class VclCanvas : public VclTest {};

TEST_F(VclCanvas, XorRectangleDrawnTwiceOutsidePaintLeavesTheWindowAsItWas) {
  TForm* f = NewForm(200, 150);
  auto* box = new TPaintBox(f);
  box->SetBounds(10, 10, 160, 120);
  box->OnPaint = [box](TObject*) {
    TCanvas* c = box->Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(box->ClientRect());
    c->Pen()->SetColor(clBtnShadow);
    for (int x = 0; x < 160; x += 16) {
      c->MoveTo(x, 0);
      c->LineTo(x, 120);
    }
    c->Brush()->SetColor(RGB(200, 220, 255));
    c->Rectangle(30, 20, 90, 40);
  };
  TBitmap before;
  ASSERT_TRUE(testkit::Grab(box, before));
  // Pen and brush are both white in xor mode, so drawing the same rectangle twice cancels out.
  auto xorRect = [box] {
    TCanvas* c = box->Canvas();
    c->Pen()->SetMode(pmXor);
    c->Pen()->SetColor(clWhite);
    c->Brush()->SetColor(clWhite);
    c->Brush()->SetStyle(bsSolid);
    c->Rectangle(25, 15, 120, 70);
    // Sets copy mode back so that later drawing on the box is not xored.
    c->Pen()->SetMode(pmCopy);
  };
  xorRect();
  TBitmap shown;
  ASSERT_TRUE(testkit::Grab(box, shown));
  EXPECT_FALSE(SamePixels(before, shown)) << "the outline shows";
  // At (26,16), inside the rectangle, the white fill xored with the white background gives black.
  EXPECT_EQ(shown.Canvas()->Pixels(26, 16), RGB(0, 0, 0)) << "white xor white";
  xorRect();
  TBitmap after;
  ASSERT_TRUE(testkit::Grab(box, after));
  EXPECT_TRUE(SamePixels(before, after));
}

TEST_F(VclCanvas, ABitmapFilledThroughScanLinesShowsTheSamePixels) {
  TForm* f = NewForm(200, 150);
  auto* box = new TPaintBox(f);
  box->SetBounds(0, 0, 200, 150);
  TBitmap bmp;
  bmp.SetPixelFormat(pf32bit);
  bmp.SetSize(40, 30);
  for (int y = 0; y < 30; ++y) {
    std::uint32_t* row = bmp.ScanLine(y);
    // Red is x*6, green is y*8 and blue is 77. For example, x = 10 and y = 3 gives 0x3C184D.
    for (int x = 0; x < 40; ++x) row[x] = 0x00000000u | static_cast<std::uint32_t>(x * 6) << 16 | (y * 8) << 8 | 77;
  }
  testkit::ProcessEvents();  // the box has shown its first picture
  // Drawn at (50,60), so bitmap pixel (x,y) shows at (50+x, 60+y) in the grab.
  box->Canvas()->Draw(50, 60, &bmp);
  TBitmap grab;
  ASSERT_TRUE(testkit::Grab(box, grab));
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      ASSERT_EQ(grab.ScanLine(60 + y)[50 + x] & 0xFFFFFF, bmp.ScanLine(y)[x] & 0xFFFFFF) << x << "," << y;
    }
  }
}

TEST_F(VclCanvas, WhiteTextOnAClearedBitmapLeavesItsCoverageInTheColourBytes) {
  TBitmap bmp(80, 30);
  // Clears every byte, alpha included, so any non-zero byte afterwards comes from the text.
  for (int y = 0; y < 30; ++y) std::fill(bmp.ScanLine(y), bmp.ScanLine(y) + 80, 0u);
  TCanvas* c = bmp.Canvas();
  c->Font()->SetName("Arial");
  c->Font()->SetHeight(-16);
  c->Font()->SetColor(clWhite);
  c->Brush()->SetStyle(bsClear);
  c->TextOut(2, 2, "VolPan");
  int full = 0;
  int partial = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 80; ++x) {
      const std::uint32_t p = bmp.ScanLine(y)[x];
      const std::uint32_t b = p & 0xFF;
      // White text should leave the same grey coverage in all three colour bytes.
      ASSERT_EQ((p >> 8) & 0xFF, b);
      ASSERT_EQ((p >> 16) & 0xFF, b);
      if (b == 255) ++full;
      if (b > 0 && b < 255) ++partial;
    }
  }
  EXPECT_GT(full, 0);
  EXPECT_GT(partial, 10) << "anti-aliased glyph edges";
}

TEST_F(VclCanvas, LinesLeaveOutTheirEndAndShapesTheirRightAndBottomEdge) {
  TBitmap bmp(20, 20);
  TCanvas* c = bmp.Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect(Rect(0, 0, 20, 20));
  c->MoveTo(2, 2);
  c->LineTo(10, 2);
  // LineTo leaves out its end point: from (2,2) to (10,2), the last pixel drawn is (9,2), and the
  // pen then rests at (10,2).
  EXPECT_EQ(c->Pixels(9, 2), clBlack);
  EXPECT_EQ(c->Pixels(10, 2), clWhite);
  EXPECT_EQ(c->PenPos(), Point(10, 2));
  c->Brush()->SetColor(clRed);
  // The outline covers x 5 to 9 and y 5 to 8, with the black pen around the red fill. Column 10
  // and row 9 stay white.
  c->Rectangle(5, 5, 10, 9);
  EXPECT_EQ(c->Pixels(5, 5), clBlack);
  EXPECT_EQ(c->Pixels(9, 8), clBlack);
  EXPECT_EQ(c->Pixels(6, 6), clRed);
  EXPECT_EQ(c->Pixels(10, 5), clWhite);
  EXPECT_EQ(c->Pixels(5, 9), clWhite);
  // FillRect takes the brush only, whatever the pen mode.
  c->Pen()->SetMode(pmXor);
  c->Brush()->SetColor(clBlue);
  c->FillRect(Rect(12, 12, 14, 14));
  EXPECT_EQ(c->Pixels(12, 12), clBlue);
  // Not-xor twice restores too; a line drawn twice in xor is gone.
  c->Pen()->SetMode(pmNotXor);
  c->Pen()->SetColor(clLime);
  c->MoveTo(0, 15);
  c->LineTo(19, 19);
  // A lime not-xor changes the white pixel, and the second identical line restores it.
  EXPECT_NE(c->Pixels(0, 15), clWhite);
  c->MoveTo(0, 15);
  c->LineTo(19, 19);
  EXPECT_EQ(c->Pixels(0, 15), clWhite);
}

TEST_F(VclCanvas, CopyModesTransparencyAndSystemColours) {
  TBitmap glyph(4, 4);
  TCanvas* g = glyph.Canvas();
  g->Brush()->SetColor(clFuchsia);
  g->FillRect(Rect(0, 0, 4, 4));
  g->Brush()->SetColor(clBlack);
  g->FillRect(Rect(1, 1, 3, 3));
  TBitmap dest(8, 8);
  TCanvas* d = dest.Canvas();
  d->Brush()->SetColor(clBtnFace);
  d->FillRect(Rect(0, 0, 8, 8));
  // clBtnFace resolves to system colour 15, which should be RGB(212,208,200).
  EXPECT_EQ(d->Pixels(0, 0), GetSysColor(15));
  EXPECT_EQ(ColorToRGB(clBtnFace), RGB(212, 208, 200));
  glyph.SetTransparent(true);  // the bottom-left pixel's colour is a hole
  d->Draw(2, 2, &glyph);
  EXPECT_EQ(d->Pixels(2, 2), ColorToRGB(clBtnFace));
  EXPECT_EQ(d->Pixels(3, 3), clBlack);
  glyph.SetTransparent(false);
  d->SetCopyMode(cmMergeCopy);  // source AND brush
  d->Brush()->SetColor(RGB(0x0F, 0xF0, 0xFF));
  d->CopyRect(Rect(4, 4, 8, 8), g, Rect(0, 0, 4, 4));
  // Glyph pixel (0,0) is fuchsia, RGB(255,0,255). ANDed with the brush RGB(0x0F,0xF0,0xFF), it
  // gives RGB(0x0F,0x00,0xFF).
  EXPECT_EQ(d->Pixels(4, 4), RGB(0x0F, 0x00, 0xFF));
  d->SetCopyMode(cmSrcCopy);
  // The content shifts 2 pixels up and left, so pixel (1,1) takes the source pixel (3,3), which
  // the glyph made black.
  d->CopyRect(Rect(0, 0, 8, 8), d, Rect(2, 2, 10, 10));  // overlapping copy within one canvas
  EXPECT_EQ(d->Pixels(1, 1), clBlack);
}

TEST_F(VclCanvas, PolygonsAndEllipsesFillInsideTheirOutline) {
  TBitmap bmp(40, 40);
  TCanvas* c = bmp.Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect(Rect(0, 0, 40, 40));
  c->Brush()->SetColor(clRed);
  // Points (5,5), (30,5) and (5,30) give a triangle whose long edge runs from (30,5) to (5,30), so
  // (30,30) lies outside it.
  c->Polygon({Point(5, 5), Point(30, 5), Point(5, 30)});
  EXPECT_EQ(c->Pixels(10, 10), clRed);
  EXPECT_EQ(c->Pixels(5, 5), clBlack);
  EXPECT_EQ(c->Pixels(30, 30), clWhite);
  // The box is 10 to 30 wide: the outline reaches column 10 on the left and column 29 on the
  // right, and column 30 stays outside.
  c->Ellipse(10, 10, 30, 30);
  EXPECT_EQ(c->Pixels(20, 20), clRed);
  EXPECT_EQ(c->Pixels(10, 20), clBlack);
  EXPECT_EQ(c->Pixels(29, 20), clBlack);
  EXPECT_EQ(c->Pixels(30, 20), clWhite);
}

TEST_F(VclCanvas, PinnedFontsGiveTheSameMetricsEverywhere) {
  TBitmap bmp(10, 10);
  TCanvas* c = bmp.Canvas();
  c->Font()->SetName("ＭＳ Ｐゴシック");
  c->Font()->SetHeight(-13);
  EXPECT_EQ(c->TextHeight("ド"), 13) << "the Japanese faces have the em as their cell";
  EXPECT_TRUE(FontHasGlyphs(*c->Font(), "ピアノロール"));
  c->Font()->SetName("ＭＳ ゴシック");
  c->Font()->SetHeight(-12);
  // Four half-width letters take exactly the width of two full-width kana.
  EXPECT_EQ(c->TextWidth("ABCD"), 2 * c->TextWidth("あ")) << "half-width Latin, full-width kana";
  EXPECT_EQ(c->TextWidth("あ"), 12);
  c->Font()->SetName("Arial");
  c->Font()->SetHeight(-20);
  const int w = c->TextWidth("Tonwerk");
  c->Font()->SetStyle(fsBold);
  EXPECT_GT(c->TextWidth("Tonwerk"), w);
  EXPECT_EQ(c->TextExtent("x").cy, c->TextHeight("Tonwerk"));
}

// A collection file whose face table points past its end (a damaged or
// hostile file pinned to a face) is kept as it is: nothing is read or moved
// outside the file, and text in that face is measured from the other faces.
TEST_F(VclCanvas, ACollectionWhoseFacePointsPastItsEndIsKeptAsItIs) {
  tw::test::TempHome home;
  struct Case {
    const char* name;
    std::uint32_t count, offset;
  };
  // The three headers are a face offset that wraps when added to, one far beyond the 32-byte file,
  // and a face count of zero.
  const Case cases[] = {{"wraps", 1, 0xFFFFFFF8u}, {"past the end", 1, 0x7FFFFFF0u}, {"no such face", 0, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = "ttcf";
    // Writes the version, face count and first-face offset big-endian after the tag. With 16 zero
    // bytes after them, the file is 32 bytes long.
    for (std::uint32_t word : {0x00010000u, c.count, c.offset}) {
      for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((word >> shift) & 0xFF);
    }
    bytes.append(16, '\0');
    const std::string file = home.File(std::string("damaged ") + c.name + ".ttc");
    {
      std::ofstream out(file, std::ios::binary);
      out << bytes;
    }
    const std::string face = std::string("Damaged ") + c.name;
    // Pinning still succeeds for the damaged file.
    EXPECT_TRUE(PinFontFace(face, file));
    TBitmap bmp(10, 10);
    bmp.Canvas()->Font()->SetName(face);
    bmp.Canvas()->Font()->SetHeight(-12);
    // "あ" at height −12 measures 12, the width the Japanese face gives it.
    EXPECT_EQ(bmp.Canvas()->TextWidth("\xe3\x81\x82"), 12) << "the Japanese face stands in";
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << "the file is left as it was";
  }
}

TEST_F(VclCanvas, AFormGrabbedToAPngReadsBackAsTheWindowShowsIt) {
  tw::test::TempHome home;
  TForm* f = NewForm(60, 40);
  f->Canvas()->Brush()->SetColor(clTeal);
  f->Canvas()->FillRect(Rect(5, 5, 30, 20));
  TBitmap shown;
  ASSERT_TRUE(testkit::Grab(f, shown));
  ASSERT_TRUE(testkit::GrabToPng(f, home.File("form.png")));
  TBitmap saved;
  ASSERT_TRUE(saved.LoadFromFile(home.File("form.png")));
  EXPECT_TRUE(SamePixels(saved, shown));
  EXPECT_EQ(saved.Canvas()->Pixels(10, 10), clTeal);
  // The folder does not exist, so the save fails and returns false.
  EXPECT_FALSE(testkit::GrabToPng(f, home.File("no/such/folder/form.png")));
}

TEST_F(VclCanvas, ABitmapResizedToNoWidthAndBackKeepsWhatItCan) {
  TBitmap bmp(3, 2);
  bmp.ScanLine(1)[0] = 0x11223344u;
  bmp.SetSize(3, 4);
  EXPECT_EQ(bmp.ScanLine(1)[0], 0x11223344u) << "old pixels keep their place";
  // Growing the height keeps the old rows and fills the new ones with 0x00FFFFFF.
  EXPECT_EQ(bmp.ScanLine(3)[2], 0x00FFFFFFu) << "new pixels white with alpha 0";
  // A width of 0 empties the bitmap and ScanLine returns null. Growing it back fills it with white
  // again, so the pixel written earlier is gone.
  bmp.SetSize(0, 4);
  EXPECT_TRUE(bmp.Empty());
  EXPECT_EQ(bmp.ScanLine(0), nullptr);
  bmp.SetSize(2, 2);
  EXPECT_EQ(bmp.ScanLine(1)[1], 0x00FFFFFFu);
}

TEST_F(VclCanvas, A32BitBitmapSavedAsPngKeepsItsAlphaAndTheColourUnderIt) {
  tw::test::TempHome home;
  TBitmap bmp(3, 2);
  bmp.SetPixelFormat(pf32bit);
  // Alphas of 0, 1, 0x80, 0xFF and 0xFE, with colours under them, including under alpha 0, which
  // must survive the round trip.
  const std::uint32_t pixels[6] = {0x00123456u, 0x01FFFFFFu, 0x80102030u, 0xFF000000u, 0xFEABCDEFu, 0x00000000u};
  for (int i = 0; i < 6; ++i) bmp.ScanLine(i / 3)[i % 3] = pixels[i];
  ASSERT_TRUE(bmp.SaveToFile(home.File("a.png")));
  TBitmap back;
  ASSERT_TRUE(back.LoadFromFile(home.File("a.png")));
  ASSERT_EQ(back.Width(), 3);
  ASSERT_EQ(back.Height(), 2);
  EXPECT_EQ(back.PixelFormat(), pf32bit);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(back.ScanLine(i / 3)[i % 3], pixels[i]) << i;

  // Any other pixel format is saved opaque, as before.
  bmp.SetPixelFormat(pf24bit);
  ASSERT_TRUE(bmp.SaveToFile(home.File("b.png")));
  ASSERT_TRUE(back.LoadFromFile(home.File("b.png")));
  // Saved opaque, so pixel 0x00123456 reads back with alpha 0 and the colour alone.
  EXPECT_EQ(back.ScanLine(0)[0], 0x00123456u) << "read back without alpha";
  EXPECT_EQ(back.PixelFormat(), pf24bit);
}

}  // namespace
}  // namespace tw::vcl::test
