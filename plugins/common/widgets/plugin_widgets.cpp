/*
 * Each widget builds its face in its constructor by layering, back to front. A shape goes into the
 * alpha of a temporary TGUIDIB, is coloured, and is composited onto the widget with DrawTo. One
 * temporary is mostly reused and resized with NewSize for each layer, so the order of steps is the
 * order of painting. Dials and scales put OriginX and OriginY at their centre.
 */
#include "plugins/common/widgets/plugin_widgets.h"

#include <cmath>
#include <cstddef>
#include <iterator>

#include "plugins/common/widgets/plugin_draw.h"
#include "widgets/guidraw.h"
#include "widgets/pixel_math.h"

namespace tw {

namespace {

constexpr TPixel kBlack = 0x000000u;
constexpr TPixel kWhite = 0xFFFFFFu;
constexpr TPixel kGlow = 0xFF8000u;
constexpr TPixel kArrow = 0x404040u;

// An opaque w x h block of one colour composited onto a sprite at (x, y).
void Block(TGUIDIB& onto, TGUIDIB& temp, int w, int h, TPixel colour, int x, int y) {
  // MakeOpaque comes before FillColor so that the whole block covers what lies under it.
  temp.NewSize(w, h);
  temp.MakeOpaque();
  temp.FillColor(colour);
  temp.DrawTo(&onto, x, y);
}

// A caption in TextColor composited over a whole w x h sprite.
void Label(TGUIDIB& onto, int x, int y, const std::string& caption, int size, int oversample, int blur,
           TPixel textColor) {
  // A temporary the size of the target lets x and y be target coordinates.
  TGUIDIB temp(onto.Width(), onto.Height());
  temp.AlphaText(x, y, caption, size, oversample, blur);
  temp.FillColor(textColor);
  temp.DrawTo(&onto, 0, 0);
}

struct GlyphPoint {
  float x, y;
};

// A polyline of AlphaLine segments, joined in order.
void Polyline(TGUIDIB& dib, const GlyphPoint* points, std::size_t count, float width, float edge) {
  for (std::size_t i = 1; i < count; ++i) {
    dib.AlphaLine(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, width, edge);
  }
}

// An arrow of three strokes in an s x s glyph, in the scroll bars' grey.
void Arrow(TGUIDIB& onto, TGUIDIB& temp, int s, const GlyphPoint (&strokes)[3][2], int x, int y) {
  temp.NewSize(s, s);
  for (const auto& stroke : strokes) temp.AlphaLine(stroke[0].x, stroke[0].y, stroke[1].x, stroke[1].y, 2.0f, 1.0f);
  temp.FillColor(kArrow);
  temp.DrawTo(&onto, x, y);
}

// The soft black shadow under a dial, 2R square, at (offset, offset).
void DialShadow(TGUIDIB& onto, TGUIDIB& temp, int radius, int offset, float alpha) {
  temp.NewSize(2 * radius, 2 * radius);
  // An edge of 20 spreads the circle's fall-off into a soft shadow, faded further by ScaleAlpha
  // after colouring. Radius 10 at offset 3 gives a 20 x 20 shadow reaching to 23, the dial's full
  // size.
  temp.AlphaCircleFit(20.0f);
  temp.FillColor(kBlack);
  temp.ScaleAlpha(alpha);
  temp.DrawTo(&onto, offset, offset);
}

// A disc of diameter size shaded diagonally from c1 to c2, at (at, at).
void ShadedDisc(TGUIDIB& onto, TGUIDIB& temp, int size, TPixel c1, TPixel c2, int at) {
  temp.NewSize(size, size);
  temp.AlphaCircleFit(1.0f);
  temp.LinearGradient(0, 0, size, size, c1, c2);
  temp.DrawTo(&onto, at, at);
}

}  // namespace

// ------------------------------------------------------------------ buttons

TGUIButton::TGUIButton(int W, int H, TPixel FaceColor, TPixel TextColor, bool Down, const std::string& Caption, int DX,
                       int DY)
    : TGUIDIB(W, H) {
  MakeOpaque();
  FillColor(FaceColor);
  if (Down) {
    // Pressed, the frame uses half the face brightness and the face colour itself. Raised, it uses
    // 1.5 and 0.5 times the face brightness.
    BevelFrame(ScaleColor(FaceColor, 0.5f), FaceColor);
  } else {
    BevelFrame(ScaleColor(FaceColor, 1.5f), ScaleColor(FaceColor, 0.5f));
  }
  const int k = Down ? 1 : 0;
  // The caption moves one pixel right and down when pressed. For W 40, H 20 and no offsets, it
  // lands at (21, 6) down and (20, 5) up.
  Label(*this, W / 2 + DX + k, H / 2 - 5 + DY + k, Caption, 6, 8, 1, TextColor);
}

TGUIButtonC::TGUIButtonC(int W, int H, TPixel FaceColor, TPixel TextColor, bool Down, const std::string& Caption,
                         int TextSize, int DX, int DY)
    : TGUIDIB(W, H) {
  // The grey rim, light at the top left.
  TGUIDIB temp(W, H);
  // The rings nest by inset: the grey rim fills W x H, the black ring sits 1 pixel in and the face
  // 2 pixels in, each a fitted circle.
  temp.AlphaCircleFit(2.0f);
  temp.LinearGradient(0, 0, W, H, 0xC0C0C0u, 0x808080u);
  temp.DrawTo(this, 0, 0);
  // A black ring.
  temp.NewSize(W - 2, H - 2);
  temp.AlphaCircleFit(1.0f);
  temp.FillColor(kBlack);
  temp.DrawTo(this, 1, 1);
  // The face: lit from the middle when down, from the top left when raised.
  const int fw = W - 4;
  const int fh = H - 4;
  // The gradient radius is the diagonal of a (W - 8) x (H - 8) box: W = H = 20 gives about 16.97.
  const float radius = std::sqrt(static_cast<float>(W - 8) * static_cast<float>(W - 8) +
                                 static_cast<float>(H - 8) * static_cast<float>(H - 8));
  temp.NewSize(fw, fh);
  temp.AlphaCircleFit(1.0f);
  if (Down) {
    // Pressed, the centre is (fw/2, fh/2) with shades 1.0 and 1.3. Raised, the centre moves to
    // (fw/3, fh/3) with shades 1.3 and 0.7.
    temp.RadialGradient(ScaleColor(FaceColor, 1.0f), ScaleColor(FaceColor, 1.3f), static_cast<float>(fw / 2),
                        static_cast<float>(fh / 2), radius);
  } else {
    temp.RadialGradient(ScaleColor(FaceColor, 1.3f), ScaleColor(FaceColor, 0.7f), static_cast<float>(fw / 3),
                        static_cast<float>(fh / 3), radius);
  }
  temp.DrawTo(this, 2, 2);
  // Unlike TGUIButton, the caption does not shift when pressed; it uses TextSize, oversampling 4
  // and blur 2.
  Label(*this, W / 2 + DX, H / 2 - 5 + DY, Caption, TextSize, 4, 2, TextColor);
}

// ------------------------------------------------------------------ sliders

TSliderLane2::TSliderLane2(int W, int H, TPixel LightColor, TPixel ShadowColor, TPixel TickColor) : TGUIDIB(W, H) {
  FillColor(TickColor);
  // There are eleven ticks at i * (W - 1) / 10 in integer steps: W 101 puts them every 10 columns
  // from 0 to 100. The colour goes in first, and the ticks only add alpha.
  for (int i = 0; i <= 10; ++i) {
    const float x = static_cast<float>(static_cast<long long>(i) * (W - 1) / 10);
    const float width = (i == 0 || i == 10) ? 3.0f : (i == 5 ? 2.0f : 1.0f);
    AlphaLine(x, 0.0f, x, static_cast<float>(H), width, 1.0f);
  }
  const TSliderLane lane(W, 3, LightColor, ShadowColor);
  // The 3-pixel lane is centred vertically: H 9 puts it at row 3.
  lane.DrawTo(this, 0, (H - 3) / 2);
}

TSliderT::TSliderT(TPixel Color) : TGUIDIB(11, 11) {
  MakeOpaque();
  // The square's gradient runs from 1.75 to 0.75 times the colour. The inner disc at (1, 1) runs
  // the other way.
  LinearGradient(0, 0, 11, 11, ScaleColor(Color, 1.75f), ScaleColor(Color, 0.75f));
  BevelFrame(kWhite, ScaleColor(Color, 0.5f));
  TGUIDIB disc(9, 9);
  disc.AlphaCircle(4.0f, 4.0f, 4.0f, 1.0f);
  disc.LinearGradient(1, 1, 7, 7, ScaleColor(Color, 0.75f), ScaleColor(Color, 1.75f));
  disc.DrawTo(this, 1, 1);
}

TSlider::TSlider(int W, int H, bool Lit, TPixel Color, TPixel BackColor) : TGUIDIB(W, H) {
  FillColor(BackColor);
  // The rims are shaded across the short side, the inner one the other way.
  const bool tall = W < H;
  // Every capsule is shaded across the slider's full W and H: sideways when tall, top to bottom
  // otherwise.
  auto shade = [&](TGUIDIB& capsule, TPixel from, TPixel to) {
    if (tall) {
      capsule.LinearGradient(0, H / 2, W, H / 2, from, to);
    } else {
      capsule.LinearGradient(W / 2, 0, W / 2, H, from, to);
    }
  };
  // There are three capsules, each inset one pixel further: a light-to-dark rim, a dark-to-light
  // rim, then the fill, at half brightness when not lit.
  TGUIDIB temp(W, H);
  AlphaCapsule(temp);
  shade(temp, 0xE0E0E0u, 0x606060u);
  temp.DrawTo(this, 0, 0);
  temp.NewSize(W - 2, H - 2);
  AlphaCapsule(temp);
  shade(temp, 0x606060u, 0xE0E0E0u);
  temp.DrawTo(this, 1, 1);
  temp.NewSize(W - 4, H - 4);
  AlphaCapsule(temp);
  temp.FillColor(Lit ? Color : ScaleColor(Color, 0.5f));
  temp.DrawTo(this, 2, 2);
}

// --------------------------------------------------------------- selectors

namespace {

// The wave glyphs of the oscillator selector, on an 8 x 8 grid.
constexpr GlyphPoint kSine[] = {{0, 3}, {1, 1}, {2, 1}, {5, 6}, {6, 6}, {7, 4}};
constexpr GlyphPoint kSawUp[] = {{0, 6}, {7, 1}, {7, 6}};
constexpr GlyphPoint kSawDown[] = {{0, 6}, {0, 1}, {7, 6}};
constexpr GlyphPoint kTriangle[] = {{0, 3}, {2, 1}, {5, 6}, {7, 4}};
constexpr GlyphPoint kSquare[] = {{0, 3}, {0, 1}, {3, 1}, {3, 6}, {7, 6}, {7, 4}};
constexpr GlyphPoint kSteps[] = {{0, 3}, {0, 6}, {2, 6}, {2, 1}, {4, 1}, {4, 5}, {7, 5}, {7, 2}};

struct Glyph {
  const GlyphPoint* points;
  std::size_t count;
};
// The index into this table is the Wave argument of TOSCSelectSW: 0 draws kSine and 5 draws
// kSteps.
constexpr Glyph kWaves[] = {{kSine, std::size(kSine)},         {kSawUp, std::size(kSawUp)},
                            {kSawDown, std::size(kSawDown)},   {kTriangle, std::size(kTriangle)},
                            {kSquare, std::size(kSquare)},     {kSteps, std::size(kSteps)}};

}  // namespace

TOSCSelectSW::TOSCSelectSW(int Wave, int State, TPixel /*PanelColor*/, TPixel FaceColor) : TGUIDIB(18, 18) {
  FillColor(FaceColor);
  TGUIDIB temp(18, 18);
  // Any positive State adds a glow; edge 8 on radius 9 spreads the orange over most of the disc.
  if (State > 0) {
    temp.FillColor(kGlow);
    temp.AlphaCircle(8.5f, 8.5f, 9.0f, 8.0f);
    temp.DrawTo(this, 0, 0);
  }
  TGUIDIB key(10, 10);
  key.MakeOpaque();
  // State 1 and above gets the warm face, and 0 and below gets the grey one. For whole numbers
  // this matches the glow's State > 0 test.
  if (State >= 1) {
    key.FillColor(0xFFE0C0u);
    key.BevelFrame(kWhite, 0xB0A090u);
  } else {
    key.FillColor(0xC8C0C8u);
    key.BevelFrame(kWhite, 0xA0A0A0u);
  }
  temp.NewSize(8, 8);
  if (Wave >= 0 && Wave < static_cast<int>(std::size(kWaves))) {
    Polyline(temp, kWaves[Wave].points, kWaves[Wave].count, 2.0f, 2.0f);
  }
  temp.FillColor(kBlack);
  // The glyph sits at (1, 1) in the key, and the key at (4, 4) centres its 10 pixels in the 18 x
  // 18 sprite. A Wave outside the table leaves the key bare.
  temp.DrawTo(&key, 1, 1);
  key.DrawTo(this, 4, 4);
}

// ----------------------------------------------------- list, text, scroll

TGUIListBox::TGUIListBox(int W, int H, int ButtonSize, TPixel LightColor, TPixel ShadowColor) : TGUIDIB(W, H) {
  FillColor(kWhite);
  MakeOpaque();
  // The button column starts ButtonSize + 1 pixels from the right: a light track two pixels
  // shorter than the box, then a darker square at each end.
  const int x = W - ButtonSize - 1;
  TGUIDIB temp(ButtonSize, H - 2);
  Block(*this, temp, ButtonSize, H - 2, 0xE0E0E0u, x, 1);
  Block(*this, temp, ButtonSize, ButtonSize, 0xC0C0C0u, x, 1);
  Block(*this, temp, ButtonSize, ButtonSize, 0xC0C0C0u, x, H - ButtonSize - 1);
  // The arrow glyphs are one pixel smaller than their squares, with strokes at the quarter, half
  // and three-quarter marks. ButtonSize 13 gives marks 3, 6 and 9, so the up arrow is the triangle
  // (3, 9), (6, 3), (9, 9).
  const int s = ButtonSize - 1;
  const float q = static_cast<float>(s) / 4.0f;
  const float m = static_cast<float>(s) / 2.0f;
  const float t = 3.0f * static_cast<float>(s) / 4.0f;
  const GlyphPoint up[3][2] = {{{q, t}, {m, q}}, {{t, t}, {m, q}}, {{q, t}, {t, t}}};
  const GlyphPoint down[3][2] = {{{q, q}, {m, t}}, {{t, q}, {m, t}}, {{q, q}, {t, q}}};
  Arrow(*this, temp, s, up, x, 1);
  Arrow(*this, temp, s, down, x, H - ButtonSize - 1);
  ScaleAlpha(0.5f);
  BevelFrame(LightColor, ShadowColor);
}

TGUITextBox::TGUITextBox(int W, int H, TPixel LightColor, TPixel ShadowColor) : TGUIDIB(W, H) {
  FillColor(kWhite);
  MakeOpaque();
  ScaleAlpha(0.5f);
  BevelFrame(LightColor, ShadowColor);
}

TGUIHScroll::TGUIHScroll(int W, int H) : TGUIDIB(W, H) {
  FillColor(kWhite);
  MakeOpaque();
  TGUIDIB temp(W, H);
  // The same layout turned sideways: an H x H button square at each end of a light track, then the
  // whole alpha halved.
  Block(*this, temp, W, H, 0xE0E0E0u, 0, 0);
  Block(*this, temp, H, H, 0xC0C0C0u, 0, 0);
  Block(*this, temp, H, H, 0xC0C0C0u, W - H, 0);
  const int s = H - 1;
  const float q = static_cast<float>(s) / 4.0f;
  const float m = static_cast<float>(s) / 2.0f;
  const float t = 3.0f * static_cast<float>(s) / 4.0f;
  const GlyphPoint left[3][2] = {{{t, q}, {q, m}}, {{t, t}, {q, m}}, {{t, q}, {t, t}}};
  const GlyphPoint right[3][2] = {{{q, q}, {t, m}}, {{q, t}, {t, m}}, {{q, q}, {q, t}}};
  Arrow(*this, temp, s, left, 0, 0);
  // The right glyph, H - 1 wide, is placed at W - H - 1, one column left of its button square at W
  // - H.
  Arrow(*this, temp, s, right, W - H - 1, 0);
  ScaleAlpha(0.5f);
}

// -------------------------------------------------------------------- dials

namespace {

int ScaleSize(float radius, float majorLength, float majorWidth) {
  // The size is twice the rounded reach of the longest tick: radius 20, major length 6 and width 2
  // give 56. The doubled value is clamped to the int range.
  const long long s = 2LL * kit::RoundF(radius + majorLength + majorWidth);
  return static_cast<int>(s > 2147483647LL ? 2147483647LL : s);
}

}  // namespace

TDIVLine::TDIVLine(int Count, float AngleFrom, float AngleTo, int MajorEvery, float Radius, float MinorLength,
                   float MajorLength, float MinorWidth, float MajorWidth, TPixel Color, bool Tapered)
    : TGUIDIB(ScaleSize(Radius, MajorLength, MajorWidth), ScaleSize(Radius, MajorLength, MajorWidth)) {
  const int size = Width();
  OriginX = size / 2;
  OriginY = size / 2;
  if (Count < 2) return;  // a scale needs both ends
  const float c = static_cast<float>(size - 1) / 2.0f;
  for (int k = 0; k < Count; ++k) {
    // The angles spread evenly, from AngleFrom at k 0 to AngleTo at k Count - 1.
    const float a = AngleFrom + (AngleTo - AngleFrom) * static_cast<float>(k) / static_cast<float>(Count - 1);
    // Count 11 with MajorEvery 5 makes ticks 0, 5 and 10 major; MajorEvery 0 makes only the first
    // one major.
    const bool major = MajorEvery != 0 ? k % MajorEvery == 0 : k == 0;
    const float width = major ? MajorWidth : MinorWidth;
    const float outer = Radius + (major ? MajorLength : MinorLength);
    const float cs = std::cos(a);
    const float sn = std::sin(a);
    const float x1 = c + Radius * cs;
    const float y1 = c + Radius * sn;
    const float x2 = c + outer * cs;
    const float y2 = c + outer * sn;
    // A tapered tick narrows from its width at the radius to 0 at its outer end. All ticks take
    // one colour afterwards.
    if (Tapered) {
      AlphaLineEx(*this, x1, y1, x2, y2, width, 0.0f, 1.0f);
    } else {
      AlphaLine(x1, y1, x2, y2, width, 1.0f);
    }
  }
  FillColor(Color);
}

TDial3::TDial3(int Radius, int KnobRadius, TPixel FaceColor, TPixel SheenColor, float Contrast, int ShadowOffset,
               float ShadowAlpha)
    : TGUIDIB(2 * Radius + ShadowOffset, 2 * Radius + ShadowOffset) {
  // The origin is the face's centre; the shadow offset only widens the bitmap to the right and
  // down.
  OriginX = Radius;
  OriginY = Radius;
  const int r = Radius;
  const int k = KnobRadius;
  TGUIDIB temp(0, 0);
  DialShadow(*this, temp, r, ShadowOffset, ShadowAlpha);
  // Contrast above 1 lightens the first gradient colour: at 1.25, a channel of 160 becomes 200 and
  // 128.
  ShadedDisc(*this, temp, 2 * r, ScaleColor(FaceColor, Contrast), ScaleColor(FaceColor, 1.0f / Contrast), 0);
  // The knob disc, at 0.75 times the brightness, is drawn at r - k, which centres it on the face.
  ShadedDisc(*this, temp, 2 * k, ScaleColor(FaceColor, 0.75f * Contrast), ScaleColor(FaceColor, 0.75f / Contrast),
             r - k);
  // The sheen, brightest halfway between 20 and 70 degrees and half a turn back.
  temp.NewSize(2 * k - 2, 2 * k - 2);
  temp.AlphaCircleFit(1.0f);
  // With y growing downward, the range lies to the lower right of the centre and its mirror to the
  // upper left. The sheen disc is 2k - 2 wide and is drawn at r - k + 1.
  ConicalGradient(temp, SheenColor, kWhite, static_cast<float>(k - 2), static_cast<float>(k - 2), 0.34906584f,
                  1.2217305f);
  temp.DrawTo(this, r - k + 1, r - k + 1);
}

TDial2::TDial2(int Radius, int InnerRadius, int CapRadius, TPixel FaceColor, TPixel CapColor, float Contrast,
               int ShadowOffset, float ShadowAlpha)
    : TGUIDIB(2 * Radius + ShadowOffset, 2 * Radius + ShadowOffset) {
  OriginX = Radius;
  OriginY = Radius;
  const int r = Radius;
  const int i = InnerRadius;
  const int c = CapRadius;
  // light and dark are shared: the face runs light to dark, and the recessed ring dark to light.
  const TPixel light = ScaleColor(FaceColor, Contrast);
  const TPixel dark = ScaleColor(FaceColor, 1.0f / Contrast);
  TGUIDIB temp(0, 0);
  DialShadow(*this, temp, r, ShadowOffset, ShadowAlpha);
  ShadedDisc(*this, temp, 2 * r, light, dark, 0);
  // The recessed ring: a disc of its own, shaded the other way.
  ShadedDisc(*this, temp, 2 * i, dark, light, r - i);
  temp.NewSize(2 * c, 2 * c);
  temp.AlphaCircleFit(1.0f);
  temp.FillColor(CapColor);
  temp.DrawTo(this, r - c, r - c);
}

}  // namespace tw
