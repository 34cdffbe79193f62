/*
 * Builds the fixed-size sprites of a set of mixer controls: knobs, faders and their thumb, strip
 * and select buttons, level meters, a signal lamp, a soft switch and a multi-channel level box.
 * Each constructor fills a background, either brushed metal from MetalCell or a flat colour. It
 * then forms shapes in temporary TGUIDIBs, colours them, composites them at fixed offsets with
 * DrawTo, and often closes with BevelFrame. All colours derive from WidgetFaceColor, scaled
 * through Face. Layers go down in order, so the placement of each DrawTo decides what covers what.
 */
#include "widgets/guidrawmmx.h"

#include <cmath>
#include <string>

#include "widgets/guidraw.h"
#include "widgets/pixel_math.h"

namespace tw {

namespace {

constexpr TPixel kWhite = 0xFFFFFFu;
constexpr TPixel kBlack = 0x000000u;
constexpr TPixel kGlow = 0xFF8000u;
constexpr TPixel kRed = 0xFF0000u;

// The colours derived from the face colour, Face x k.
struct Face {
  // Each Face reads WidgetFaceColor when it is constructed; operator* scales that base with
  // ScaleBrightness.
  TPixel base = WidgetFaceColor();
  TPixel operator*(float k) const { return ScaleBrightness(base, k); }
};

// MakeOpaque, then brushed metal of Face x k with noise Face x 0.15.
void MetalCell(TGUIDIB& dib, const Face& face, float k) {
  // MetalGradient writes colour only, so MakeOpaque must supply the alpha. The gradient uses the
  // default random generator.
  dib.MakeOpaque();
  dib.MetalGradient(0, 0, dib.Width(), dib.Height(), face * k, face * k, face * 0.15f, face * 0.15f);
}

// Must precede AlphaText, which takes the font name, style and charset from this bitmap's canvas.
void UseArial(TGUIDIB& dib, bool bold) {
  vcl::TFont* font = dib.Canvas()->Font();
  font->SetName("Arial");
  font->SetCharset(vcl::ANSI_CHARSET);
  font->SetStyle(bold ? vcl::fsBold : 0);
}

// Lamp colour of a strip button's cap; buttons on a plain face know only the first six.
TPixel LampColor(int kind, int known) {
  static constexpr TPixel kLamps[8] = {0xFFFF80u, 0xFF8080u, 0x8080FFu, 0x80FF80u,
                                       0xFF80FFu, 0x80FFFFu, 0x80FFC0u, 0xFFC080u};
  // Indexes at or beyond known fall back to grey. TPRMSButton passes 8, and the TP variant passes
  // 6.
  return kind >= 0 && kind < known ? kLamps[kind] : 0xC0C0C0u;
}

// The letter at index of a label string, or "" past its end.
std::string Letter(const char* letters, int index) {
  const std::string s(letters);
  // Example: Letter("PRMSOLRW<>", 2) is "M". Past the end, the result is an empty string.
  return index >= 0 && index < static_cast<int>(s.size()) ? s.substr(static_cast<std::size_t>(index), 1) : "";
}

// The three-letter label at index of a label string, or "" past its end.
std::string Label3(const char* labels, int index) {
  const std::string s(labels);
  // Example: index 1 of "VolPanB-1..." gives "Pan". An index whose three characters do not all
  // exist gives "".
  if (index < 0 || static_cast<std::size_t>(index) * 3 + 3 > s.size()) return "";
  return s.substr(static_cast<std::size_t>(index) * 3, 3);
}

// A strip button between its background and its frame: shadows, the bar
// below, the glow when down, the lamp cap and the letter.
void DrawStripButton(TGUIDIB& dib, TPixel lamp, const std::string& text, int textX, bool down) {
  // d shifts the second shadow in by one pixel and drops the cap and letter one pixel when the
  // button is down.
  const int d = down ? 1 : 0;
  TGUIDIB temp(14, 12);
  temp.MakeOpaque();
  temp.ScaleAlpha(0.5f);
  temp.DrawTo(&dib, 2, 3);
  temp.MakeOpaque();
  temp.ScaleAlpha(0.2f);
  temp.DrawTo(&dib, 5 - d, 5 - d);

  temp.NewSize(12, 2);
  temp.MakeOpaque();
  temp.FillColor(0x808080u);
  temp.DrawTo(&dib, 3, 13);

  if (down) {
    temp.NewSize(16, 16);
    // Edge 16 exceeds radius 11, so solid is negative and every covered pixel is on the ramp: the
    // centre gets Trunc(11 * 255 / 16) = 175, fading to 0 at distance 11.
    temp.AlphaCircle(7.5f, 7.5f, 11.0f, 16.0f);
    temp.FillColor(kGlow);
    temp.DrawTo(&dib, 1, 1);
  }

  temp.NewSize(12, 10);
  temp.MakeOpaque();
  temp.LinearGradient(0, 0, 12, 10, kWhite, lamp);
  temp.BevelFrame(ScaleBrightness(lamp, 1.5f), ScaleBrightness(lamp, 0.6f));
  temp.DrawTo(&dib, 3, 3 + d);

  // The 12 x 10 size is unchanged, so only the alpha needs clearing before the letter is drawn.
  temp.ClearPixels();
  UseArial(temp, false);
  temp.AlphaText(textX, 0, text, 6, 2, 1);
  temp.FillColor(down ? kRed : kBlack);
  temp.DrawTo(&dib, 3, 3 + d);
}

// The scale of the horizontal fader lanes: seventeen marks centred on x = 8i + 8,
// short ones of shortHeight at (8i + 8, shortTop), long ones at i = 0, 4, 8, 16
// and a wide one at i = 12.
void DrawFaderTicks(TGUIDIB& dib, TPixel colour, int shortHeight, int shortTop) {
  TGUIDIB temp(1, shortHeight);
  temp.FillColor(colour);
  // FillColor and MakeOpaque touch separate bits, so their order does not matter.
  temp.MakeOpaque();
  for (int i = 0; i <= 16; ++i) {
    if (i % 4 != 0) temp.DrawTo(&dib, 8 * i + 8, shortTop);
  }
  temp.NewSize(3, 11);
  temp.FillColor(colour);
  // A 3-wide line centred on column 1, drawn at 8i + 7 so that its centre falls on 8i + 8. The
  // 5-wide mark centred on column 2 at x = 102 lands on 104 = 8 * 12 + 8.
  temp.AlphaLine(1, 1, 1, 8, 3, 1);
  for (int i : {0, 4, 8, 16}) temp.DrawTo(&dib, 8 * i + 7, 4);
  temp.NewSize(5, 11);
  temp.FillColor(colour);
  temp.AlphaLine(2, 1, 2, 8, 5, 1);
  temp.DrawTo(&dib, 102, 4);
}

// The groove of the horizontal fader lanes, a 133-pixel line in a temp of the
// given height: a soft shade of Face x 0.5 at (5, top), a soft light of
// Face x light at (7, top + 2), then the black line at (6, top + 1).
void DrawFaderGroove(TGUIDIB& dib, const Face& face, int height, int top, float light, float blackWidth,
                     float blackEdge) {
  // Integer halving: height 7 puts the line on row 3. The same alpha shape is coloured twice and
  // drawn at two offsets, a shade above and left and a light below and right, before the black
  // line goes between them.
  const float y = static_cast<float>(height / 2);
  TGUIDIB temp(133, height);
  temp.AlphaLine(2, y, 130, y, 3, 3);
  temp.FillColor(face * 0.5f);
  temp.DrawTo(&dib, 5, top);
  temp.FillColor(face * light);
  temp.DrawTo(&dib, 7, top + 2);
  temp.ClearPixels();
  temp.AlphaLine(2, y, 130, y, blackWidth, blackEdge);
  temp.FillColor(kBlack);
  temp.DrawTo(&dib, 6, top + 1);
}

// The horizontal meters: scale, groove and bar over `bar` columns from x = 3.
struct MeterColours {
  TPixel green, yellow, red;
};
constexpr MeterColours kLitMeter{0x40FF40u, 0xFFFF40u, 0xFF4040u};
constexpr MeterColours kUnlitMeter{0x306060u, 0x606030u, 0x603030u};
// The vertical column's unlit green is greener.
constexpr MeterColours kUnlitColumn{0x306030u, 0x606030u, 0x603030u};
// Brightness of the five bar rows, top to bottom: a dim first row, three bright rows and a dark
// last row.
constexpr float kBarFactors[5] = {0.8f, 1.5f, 1.5f, 1.5f, 0.33f};

// The bar pixel of a meter colour in a bar row: every third pixel at the
// row's factor, the others at three quarters of it.
TPixel BarPixel(TPixel colour, float rowFactor, int index) {
  // Example: indexes 0, 3 and 6 use rowFactor, and the others use 0.75 of it. The top byte is
  // forced to 0xFF.
  return 0xFF000000u | ScaleBrightness(colour, index % 3 == 0 ? rowFactor : 0.75f * rowFactor);
}

void DrawHorizontalMeter(TGUIDIB& dib, const Face& face, const MeterColours& colours, int lastTick, int grooveEnd,
                         int bar, int greenEnd, int yellowEnd) {
  MetalCell(dib, face, 1.2f);
  dib.BevelFrame(face * 1.4f, face * 1.0f);
  const TPixel major = BlendColor(face.base, kWhite, 0.825f);
  TGUIDIB temp(1, 9);
  for (int i = 0; i <= lastTick; ++i) {
    // Maps tick i onto 200 pixels over 36 ticks: i = 1 gives Round(5.56) + 3 = 9. With lastTick
    // 18, the last tick lands at 103.
    const int x = kit::RoundI(static_cast<double>(i) / 36.0 * 200.0) + 3;
    if (i % 3 != 0) {
      temp.NewSize(1, 9);
      temp.FillColor(face * 1.5f);
      temp.MakeOpaque();
      temp.DrawTo(&dib, x, 5);
    } else if (i % 6 != 0) {
      temp.NewSize(1, 11);
      temp.FillColor(face * 1.5f);
      temp.MakeOpaque();
      temp.DrawTo(&dib, x, 4);
    } else {
      // Every sixth tick is a 2-wide anti-aliased mark in the colour 82.5% of the way to white,
      // drawn at x - 1 so that column 1 lies on x.
      temp.NewSize(3, 13);
      temp.FillColor(major);
      temp.AlphaLine(1, 1, 1, 11, 2, 1);
      temp.DrawTo(&dib, x - 1, 3);
    }
  }
  temp.NewSize(dib.Width(), dib.Height());
  temp.AlphaLine(4, 8, static_cast<float>(grooveEnd), 8, 6, 1);
  temp.FillColor(face * 1.16f);
  // One groove shape drawn three times: a lighter face shade shifted left, the major colour
  // shifted down and right, and black on top in between.
  temp.DrawTo(&dib, -1, 0);
  temp.FillColor(major);
  temp.DrawTo(&dib, 1, 2);
  temp.FillColor(kBlack);
  temp.DrawTo(&dib, 0, 1);
  for (int r = 0; r < 5; ++r) {
    // The bar rows 7 to 11 are written straight into the pixels from x = 3. Columns below greenEnd
    // are green, those below yellowEnd are yellow, and the rest are red.
    std::uint32_t* row = dib.ScanLine(7 + r);
    for (int j = 0; j < bar; ++j) {
      const TPixel c = j < greenEnd ? colours.green : (j < yellowEnd ? colours.yellow : colours.red);
      row[3 + j] = BarPixel(c, kBarFactors[r], j);
    }
  }
}

void DrawSelectButton(TGUIDIB& dib, const std::string& label, bool centred, bool down) {
  const Face face;
  const int d = down ? 1 : 0;
  MetalCell(dib, face, 1.25f);
  TGUIDIB temp(20, 18);
  UseArial(temp, true);
  if (centred) {
    // AlphaText renders at Size 5 * Oversample 3 = 15 points, so the width is measured at 15. Then
    // (60 - width) / 6 equals (20 - width / 3) / 2, which centres the text in 20 final pixels: a
    // width of 36 gives x = 4.
    temp.Canvas()->Font()->SetSize(15);
    const int x = (3 * 20 - temp.Canvas()->TextWidth(label)) / 6;
    temp.AlphaText(x, 0, label, 5, 3, 1);
  } else {
    temp.AlphaText(3, 0, label, 6, 3, 1);
  }
  temp.FillColor(down ? kRed : kBlack);
  temp.DrawTo(&dib, d, (centred ? 5 : 3) + d);
  if (down) {
    // When down, the shadow side takes the brighter colour and the label is red and shifted by one
    // pixel.
    dib.BevelFrame(face * 1.07f, face * 1.5f);
  } else {
    dib.BevelFrame(face * 1.4f, face * 1.0f);
  }
}

}  // namespace

TPixel WidgetFaceColor() {
  // The system button face colour is darkened to 0.8 and passed through SwapRedBlue before it is
  // used as a TPixel.
  const auto system = static_cast<TPixel>(vcl::ColorToRGB(vcl::clBtnFace));
  return SwapRedBlue(ScaleBrightness(system, 0.8f));
}

TRotaryE::TRotaryE(bool Highlighted) : TGUIDIB(20, 18) {
  const Face face;
  MetalCell(*this, face, Highlighted ? 1.36f : 1.2f);
  TGUIDIB temp(18, 18);
  // 18 pixels wide gives radius 8.5 with Edge 8: a soft disc whose alpha is scaled to 0.7 and
  // offset (3, 2), which is drawn first, under the knob.
  temp.AlphaCircleFit(8);
  temp.ScaleAlpha(0.7f);
  temp.DrawTo(this, 3, 2);
  temp.ClearPixels();
  // The outer disc runs light to dark, then a 14-pixel inner disc is drawn over it with its own
  // gradient.
  temp.AlphaCircleFit(1);
  temp.LinearGradient(0, 0, 18, 18, face * 1.45f, face * 0.25f);
  temp.DrawTo(this, 0, -1);
  temp.NewSize(14, 14);
  temp.AlphaCircleFit(1);
  temp.LinearGradient(0, 0, 14, 14, face * 1.33f, face * 0.5f);
  temp.DrawTo(this, 2, 1);
  BevelFrame(face * 1.33f, face * 1.0f);
}

TFader::TFader(bool Highlighted) : TGUIDIB(145, 18) {
  const Face face;
  MetalCell(*this, face, Highlighted ? 1.36f : 1.2f);
  BevelFrame(face * 1.4f, face * 1.0f);
  DrawFaderTicks(*this, face * 1.45f, 9, 5);
  DrawFaderGroove(*this, face, 7, 5, 1.45f, 5, 2);
}

TFaderTP::TFaderTP() : TGUIDIB(145, 18) {
  const Face face;
  FillColor(face.base);
  DrawFaderTicks(*this, kWhite, 6, 6);
  // The flat variant has white ticks 6 high and a groove whose black line is 1 wide with a 1-pixel
  // edge.
  DrawFaderGroove(*this, face, 5, 6, 1.5f, 1, 1);
}

TFaderT::TFaderT() : TGUIDIB(13, 12) {
  const Face face;
  MakeOpaque();
  LinearGradient(0, 0, 13, 12, face * 1.45f, face * 0.75f);
  BevelFrame(kWhite, face * 0.5f);
  TGUIDIB grip(11, 10);
  grip.AlphaCircle(5, 4.5f, 5, 1);
  // The grip's gradient runs from dark to light, the reverse of the cap's gradient.
  grip.LinearGradient(1, 1, 10, 9, face * 0.75f, face * 1.45f);
  grip.DrawTo(this, 1, 1);
}

TPRMSButton::TPRMSButton(int Kind, bool Down) : TGUIDIB(18, 18) {
  const Face face;
  MetalCell(*this, face, 1.2f);
  // Kind 2 labels " M " and kind 7 starts its text at x = 0 instead of 1. A kind past the string
  // gives "  ".
  DrawStripButton(*this, LampColor(Kind, 8), " " + Letter("PRMSOLRW<>", Kind) + " ", Kind == 7 ? 0 : 1, Down);
  BevelFrame(face * 1.4f, face * 1.0f);
}

TPRMSButtonTP::TPRMSButtonTP(int Kind, bool Down, TPixel FaceColor) : TGUIDIB(18, 18) {
  FillColor(FaceColor);
  // No padding, text at x = 3, and only six lamp colours; kind 8 gives "X" on grey.
  DrawStripButton(*this, LampColor(Kind, 6), Letter("PRMSOL<>X", Kind), 3, Down);
}

TLevelM::TLevelM(bool Lit) : TGUIDIB(207, 18) {
  // 36 ticks over 200 columns; the bar turns yellow at column 167 and red at 183.
  DrawHorizontalMeter(*this, Face(), Lit ? kLitMeter : kUnlitMeter, 36, 201, 200,
                      167, 183);
}

TLevelMMIDI::TLevelMMIDI(bool Lit) : TGUIDIB(107, 18) {
  DrawHorizontalMeter(*this, Face(), Lit ? kLitMeter : kUnlitMeter, 18, 101, 100,
                      67, 83);
}

TLevelMVTPFS::TLevelMVTPFS(bool Lit, int Height, int RangeDB) : TGUIDIB(18, Height) {
  const Face face;
  const MeterColours colours = Lit ? kLitMeter : kUnlitColumn;
  FillColor(face.base);
  TGUIDIB temp(18, Height);
  temp.AlphaLine(8, 4, 8, static_cast<float>(Height - 5), 6, 1);
  temp.FillColor(face * 1.16f);
  temp.DrawTo(this, -1, -1);
  temp.FillColor(kWhite);
  temp.DrawTo(this, 1, 1);
  temp.FillColor(kBlack);
  temp.DrawTo(this, 0, 0);
  // Bar rows run from 3 to Height - 6; Height 8 or less draws none.
  const int n = Height - 8;
  for (int c = 0; c < n; ++c) {
    // Decibels below full scale at this row.
    const double d = static_cast<double>(c) / n * RangeDB;
    const TPixel colour = d < 3 ? colours.red : (d < 6 ? colours.yellow : colours.green);
    std::uint32_t* row = ScanLine(3 + c);
    // Brightness varies by column here, and every third row keeps the full factor.
    for (int k = 0; k < 5; ++k) row[6 + k] = BarPixel(colour, kBarFactors[k], c);
  }
}

TSig::TSig(bool Lit) : TGUIDIB(18, 18) {
  const Face face;
  MetalCell(*this, face, 1.2f);
  // An 11-pixel lamp on a 19-pixel sprite, drawn at (8, 8).
  const TLED lamp(11, 19, 0xFF8040u, Lit);
  lamp.DrawTo(this, 8, 8);
  BevelFrame(face * 1.4f, face * 1.0f);
}

TSoftSW::TSoftSW(int State, TPixel FaceColor) : TGUIDIB(18, 18) {
  FillColor(FaceColor);
  if (State > 0) {
    TGUIDIB glow(18, 18);
    glow.FillColor(kGlow);
    // Radius 9 with Edge 8 leaves a solid core of radius 1 and a wide soft fade.
    glow.AlphaCircle(8.5f, 8.5f, 9, 8);
    glow.DrawTo(this, 0, 0);
  }
  TGUIDIB key(10, 10);
  key.MakeOpaque();
  key.FillColor(State > 0 ? 0xFFE0C0u : 0xE0E0E0u);
  key.BevelFrame(kWhite, 0x807060u);
  key.DrawTo(this, 4, 4);
}

TSelectBtn::TSelectBtn(int Index, bool Down) : TGUIDIB(20, 18) {
  // Each label takes three characters: index 0 is "Vol", index 2 is "B-1".
  DrawSelectButton(*this, Label3("VolPanB-1B-2B-3B-4B-5B-6B-7B-8", Index), false, Down);
}

TSelectBtnM::TSelectBtnM(int Index, bool Down) : TGUIDIB(20, 18) {
  DrawSelectButton(*this, Label3("VOLPANEXPREVCHOEFXMODBRSFOT F RESHLDHL2STNSFTPRTTIM", Index), true, Down);
}

TLevelBox::TLevelBox(int Height, int Channels, int RangeDB, bool Lit) : TGUIDIB(Channels * 12 + 20, Height) {
  const Face face;
  const int w = Width();
  MetalGradient(0, 0, w, Height, face * 1.2f, face * 1.2f, face * 0.15f, face * 0.15f);
  {
    const TLED lamp(9, 12, 0xC04040u, Lit);
    for (int k = 0; k < Channels; ++k) lamp.DrawTo(this, 25 + 12 * k, 23);
  }
  const TDisplay plate(21, 14, 0x001860u, 0x001040u, 0x000000u, 0x002080u);
  for (int k = 0; k < Channels / 2; ++k) plate.DrawTo(this, 20 + 24 * k, Height - 17);

  // The decibel scale: ticks at least 3 pixels apart and labels at least 18,
  // thinned by growing steps when the meter is short for its range.
  TGUIDIB scale(w, Height);
  scale.FillColor(kBlack);
  UseArial(scale, false);
  if (RangeDB > 0) {
    // Maps 0 to RangeDB decibels linearly onto rows 31 to Height - 23.
    auto pos = [&](int i) { return kit::RoundI(static_cast<double>(i) * (Height - 54) / RangeDB + 31); };
    int step = 1;
    int last = -3;
    int lastPos = -20;
    for (int i = 0; i <= RangeDB; ++i) {
      // A candidate below last + step is skipped. When a tick would come closer than 3 pixels to
      // the last one, it is dropped and step grows 1, 3, 6, 12 and so on. Example with Height 100
      // and RangeDB 48: 0 is drawn at 31; 1 at 32 is too close, so step becomes 3; 3 lands at 34
      // and 6 at 37.
      if (i < last + step) continue;
      const int p = pos(i);
      if (p >= lastPos + 3) {
        // Multiples of 6 get a long tick of width 2, threes get length 2 and width 1.5, and the
        // rest are plain lines from x = 20.
        const int len = i % 6 == 0 ? 4 : (i % 6 == 3 ? 2 : 0);
        const float width = i % 6 == 0 ? 2.0f : (i % 6 == 3 ? 1.5f : 1.0f);
        scale.AlphaLine(static_cast<float>(20 - len), static_cast<float>(p), static_cast<float>(w - 4),
                        static_cast<float>(p), width, 1);
        last = i;
        lastPos = p;
      } else {
        step = step == 1 ? 3 : step * 2;
      }
    }
    // Labels start at every third decibel, need 18 pixels of spacing and double their step
    // whenever one would crowd the last.
    step = 3;
    last = -3;
    lastPos = -20;
    for (int j = 0; j <= RangeDB; ++j) {
      if (j < last + step) continue;
      const int p = pos(j);
      if (p >= lastPos + 18) {
        scale.AlphaText(4, p - 4, std::to_string(-j), 6, 4, 1);
        last = j;
        lastPos = p;
      } else {
        step *= 2;
      }
    }
  }
  scale.DrawTo(this, 0, 0);
  // Records the same top offset and span that pos() uses.
  ScaleTop = 31;
  ScaleHeight = Height - 54;

  // Kind 8 is the "X" close key, grey because the flat variant knows only six lamp colours.
  const TPRMSButtonTP close(8, false, face.base);
  close.DrawTo(this, w - 19, 0);
  const TDisplay range(16, 14, 0x001860u, 0x001040u, 0x000000u, 0x002080u);
  range.DrawTo(this, 2, 2);
  // A single column sprite is drawn once per channel at x = 17 + 12k.
  const TLevelMVTPFS column(Lit, Height - 46, RangeDB);
  for (int k = 0; k < Channels; ++k) column.DrawTo(this, 17 + 12 * k, 28);
}

}  // namespace tw
