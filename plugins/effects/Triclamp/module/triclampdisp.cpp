/*
 * Triclamp's window draws the face and sprite-sheet art. It maps each knob kind to a field of the
 * block and converts between the field and a knob position t of 0 .. 300. Presses on the
 * meter-type box or a mode box are handled here; all other presses go to the base editor.
 * PaintDisplays copies lit sprites for the modes, the meter view and the meter bars, draws each
 * band's transfer curve and writes the value texts. view_ picks what the meters show: 0 gain
 * reduction, 1 input, 2 output.
 */
#include "plugins/effects/Triclamp/module/triclampdisp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plugins/common/bitmapface/face_art.h"
#include "plugins/effects/Triclamp/module/triclamp_module.h"

namespace tw::triclamp {

namespace {

using plug::TFaceLabel;
using vcl::Rect;

// With it, a crossover knob spans 20 Hz at t = 0 to 20000 Hz at t = 300.
const double kLn20 = std::log(20.0);

struct TKnobPlace {
  int kind, cx, cy, tx, ty;
};
// Each entry holds a knob kind, the knob's centre and where its value text goes. Kinds 10 .. 12
// are thresholds, 20 .. 22 ratios and 30 .. 31 crossovers. Kinds 40 .. 45 are attack, release,
// detector, response, link and output.
constexpr TKnobPlace kKnobs[] = {
    {10, 22, 59, 8, 81},    {11, 138, 59, 123, 81},  {12, 249, 59, 237, 81},  {20, 62, 116, 8, 138},
    {21, 184, 116, 142, 138}, {22, 301, 116, 274, 138}, {30, 100, 167, 78, 191}, {31, 224, 167, 203, 191},
    {40, 350, 117, 336, 144}, {41, 389, 181, 336, 208}, {42, 430, 117, 416, 144}, {43, 469, 181, 416, 208},
    {44, 511, 117, 497, 144}, {45, 550, 181, 497, 208},
};

// Each band has four mode boxes, 14 pixels wide, starting at kModeLeft in TMode order; the lit
// marker sits 4 pixels in.
constexpr int kModeLeft[3] = {40, 166, 267};
constexpr int kModeMarker[3] = {44, 170, 271};

constexpr TPixel kLabel = 0xE8E0D0u;
constexpr TFaceLabel kLabels[] = {
    {60, 26, "LO", 6, kLabel},         {182, 26, "MID", 6, kLabel},      {290, 26, "HI", 6, kLabel},
    {42, 46, "ON", 4, kLabel},         {56, 46, "BP", 4, kLabel},        {70, 46, "AT", 4, kLabel},
    {84, 46, "SL", 4, kLabel},         {168, 46, "ON", 4, kLabel},       {182, 46, "BP", 4, kLabel},
    {196, 46, "AT", 4, kLabel},        {210, 46, "SL", 4, kLabel},       {269, 46, "ON", 4, kLabel},
    {283, 46, "BP", 4, kLabel},        {297, 46, "AT", 4, kLabel},       {311, 46, "SL", 4, kLabel},
    {42, 56, "THRS", 4, kLabel},       {158, 56, "THRS", 4, kLabel},     {269, 56, "THRS", 4, kLabel},
    {80, 108, "RATIO", 4, kLabel},     {202, 108, "RATIO", 4, kLabel},   {319, 108, "RATIO", 4, kLabel},
    {118, 160, "FREQ", 4, kLabel},     {242, 160, "FREQ", 4, kLabel},    {366, 26, "METER TYPE", 4, kLabel},
    {368, 44, "REDUCTION", 4, kLabel}, {368, 61, "INPUT", 4, kLabel},    {368, 78, "OUTPUT", 4, kLabel},
    {340, 96, "ATK", 4, kLabel},       {379, 160, "RLS", 4, kLabel},     {412, 96, "PEAK RMS", 4, kLabel},
    {451, 160, "SOFT HARD", 4, kLabel}, {501, 96, "LINK", 4, kLabel},    {542, 160, "OUT", 4, kLabel},
    {485, 7, "LIB", 6, 0x101010u},
};

// Packs red into the lowest byte, then green, then blue.
vcl::TColor CanvasColor(int r, int g, int b) {
  return static_cast<vcl::TColor>(static_cast<unsigned>(r) | static_cast<unsigned>(g) << 8 |
                                  static_cast<unsigned>(b) << 16);
}

void DrawArt(TGUIDIB& face, TGUIDIB& sheet) {
  plug::FacePanel(face, 0x5A5048u, 0x2E2824u);
  // Meters, modes, band plates.
  for (int i = 0; i < 4; ++i) {
    plug::FaceBox(face, Rect(4 + 114 * i, 5, 96 + 114 * i, 22), 0x0A0A0Au, 0x808080u, 0x101010u, true);
    for (int j = 0; j < 2; ++j) plug::FaceSegments(face, 5 + 114 * i, 6 + 10 * j, 90, 5, 3, 0x302010u, 0x302010u);
  }
  for (int n = 0; n < 3; ++n) {
    for (int m = 0; m < 4; ++m) plug::FaceBox(face, Rect(kModeLeft[n] + 14 * m, 24, kModeLeft[n] + 14 * m + 13, 36), 0x807468u, 0xC0B8B0u, 0x302820u, false);
    plug::FaceBox(face, Rect(5 + 125 * n, 150 - 60, 70 + 125 * n, 222), 0x141210u, 0x706860u, 0x0A0A0Au, true);
  }
  plug::FaceBox(face, Rect(356, 41, 441, 93), 0x201C18u, 0x706860u, 0x0A0A0Au, true);
  plug::FaceBox(face, Rect(460, 4, 529, 22), 0xB0A898u, 0xE0D8D0u, 0x504840u, false);
  plug::FaceLamp(face, Rect(542, 5, 569, 20), 0xFF3010u, false);
  for (const TKnobPlace& k : kKnobs) plug::FaceKnob(face, k.cx, k.cy, 16, 0xB0A8A0u);
  for (const TFaceLabel& l : kLabels) plug::FaceText(face, l);

  // The sheet holds lit versions of the meter segments, the lamp, the view marker and the mode
  // markers, which PaintDisplays copies onto the face.
  sheet.MakeOpaque();
  sheet.FillColor(0x000000u);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 2; ++j) plug::FaceSegments(sheet, 5 + 114 * i, 6 + 10 * j, 90, 5, 3, 0x20E030u, 0xFFB020u);
  plug::FaceLamp(sheet, Rect(542, 5, 569, 20), 0xFF3010u, true);
  plug::FaceBox(sheet, Rect(359, 48, 364, 53), 0xFFC040u, 0xFFFFFFu, 0x805010u, false);
  for (int n = 0; n < 3; ++n)
    for (int m = 0; m < 4; ++m) plug::FaceBox(sheet, Rect(kModeMarker[n] + 14 * m, 37, kModeMarker[n] + 14 * m + 6, 43), 0xFF8020u, 0xFFD0A0u, 0x803010u, false);
}

plug::TFaceLayout MakeLayout() {
  plug::TFaceLayout l;
  l.FaceWidth = 574;
  l.FaceHeight = 228;
  l.SheetWidth = 574;
  l.SheetHeight = 96;
  l.Timer = plug::TFaceTimer::kMeterFlag;
  l.DisplayImage = true;
  l.TimerFillsDisplay = true;
  l.RepaintOnDrag = true;
  l.Lamp = {542, 5, 568, 19};     // 541 < x < 569, 4 < y < 20
  l.LitLamp = Rect(542, 5, 569, 20);
  l.LitLampAt = vcl::Point(542, 5);
  l.Library = {460, 4, 528, 21};  // 460 <= x <= 528, 3 < y <= 21
  for (const TKnobPlace& k : kKnobs) l.Knobs.push_back({k.kind, k.cx, k.cy, 17, true, 14, 10});
  l.PointerColor = CanvasColor(0xC0, 0xC0, 0xC0);
  l.PointerWidth = 3;
  l.PointerMode = vcl::pmXor;
  l.ArtSeed = 181;
  l.DrawArt = DrawArt;
  return l;
}

// Same scale as the DSP: 6 dB per doubling, with silence at -192 dB.
double Db(float peak) { return peak > 0.0f ? 6.0 * std::log2(static_cast<double>(peak)) : -192.0; }

std::string Fixed1(double v) {
  char buf[32];
  // Adding 0.0 turns a negative zero into a positive one, so it prints as 0.0.
  std::snprintf(buf, sizeof buf, "%.1f", v + 0.0);
  return buf;
}

}  // namespace

TFo_TriclampDisp::TFo_TriclampDisp(TTriclampModule& module)
    : TBitmapFaceEditor(module, MakeLayout(), &module.Meters()) {
  Picture().Canvas()->Font()->SetSize(7);
}

TMultibandCompParams& TFo_TriclampDisp::Params() const {
  return *reinterpret_cast<TMultibandCompParams*>(Module().Block());
}

int32_t& TFo_TriclampDisp::FieldOf(int kind) const {
  TMultibandCompParams& p = Params();
  switch (kind) {
    case 10: case 11: case 12: return p.Threshold[kind - 10];
    case 20: case 21: case 22: return p.Ratio[kind - 20];
    case 30: case 31: return p.Crossover[kind - 30];
    case 40: return p.Attack;
    case 41: return p.Release;
    case 42: return p.Detector;
    case 43: return p.Response;
    case 44: return p.Link;
    // Kind 45, and any kind not listed above, is the output gain.
    default: return p.Output;
  }
}

// Each case spreads t 0 .. 300 over the field's range: thresholds -480 .. 0, ratios 0 .. 128, link
// 0 .. 100, output -180 .. 180. The times grow exponentially: attack and release reach about 10000
// ms, and the detector about 1000. For the times, t = 0 gives 0 rather than the 1 the exponential
// would give.
int32_t TFo_TriclampDisp::ValueOf(int kind, double t) {
  auto round = [](double x) { return static_cast<int32_t>(std::nearbyint(x)); };
  switch (kind / 10) {
    case 1: return round(1.6 * t - 480.0);
    case 2: return round(0.42667 * t);
    case 3: return round(std::exp(t / 43.4294 + kLn20));
    default: break;
  }
  switch (kind) {
    case 40:
    case 41: return t <= 0.0 ? 0 : round(std::exp(0.0307011 * t));
    case 42: return t <= 0.0 ? 0 : round(std::exp(0.0230259 * t));
    case 43: return round(0.33 * t + 1.0);
    case 44: return round(t / 3.0);
    default: return round(1.2 * t) - 180;
  }
}

// Roughly the inverse of ValueOf. Example: a 400 Hz crossover gives 43.4294 * ln 20, about 130.1,
// and ValueOf of that gives 400 back.
double TFo_TriclampDisp::TOf(int kind, int32_t v) {
  switch (kind / 10) {
    case 1: return 0.625 * (v + 480);
    case 2: return 2.34375 * v;
    case 3: return 43.4294 * (std::log(std::max(v, 1)) - kLn20);
    default: break;
  }
  switch (kind) {
    case 40:
    case 41: return 32.572 * std::log(v + 1.0);
    case 42: return 43.4294 * std::log(v + 1.0);
    case 43: return 3.0303 * (v - 1);
    case 44: return 3.0 * v;
    default: return 0.8333 * (v + 180);
  }
}

std::string TFo_TriclampDisp::RatioText(int32_t v) {
  // Ratios above 127 show as infinite; otherwise the text is 2^((v + 1) / 32) with one decimal, so
  // v = 31 reads 2.0 : 1.
  if (v > 127) return "oo";
  return Fixed1(std::exp2((v + 1) / 32.0)) + " : 1";
}

std::string TFo_TriclampDisp::KnobText(int kind, const TMultibandCompParams& p) {
  switch (kind) {
    case 10: case 11: case 12: return Fixed1(p.Threshold[kind - 10] / 10.0);
    case 20: case 21: case 22: return RatioText(p.Ratio[kind - 20]);
    case 30: case 31: return std::to_string(p.Crossover[kind - 30]);
    case 40: return std::to_string(p.Attack);
    case 41: return std::to_string(p.Release);
    case 42: return Fixed1(p.Detector / 10.0);
    case 43: return std::to_string(p.Response);
    case 44: return std::to_string(p.Link);
    default: return Fixed1(p.Output / 10.0);
  }
}

int TFo_TriclampDisp::MeterLength(double value) {
  // Bars only shorten from full, and 36 dB below 0 is the whole 89 pixels. So -6 dB gives -14
  // (truncated from -14.8), and any value above 0 gives 0.
  return std::min(0, static_cast<int>(89.0 * value / 36.0));
}

std::vector<vcl::TRect> TFo_TriclampDisp::TextAreas() {
  std::vector<vcl::TRect> areas;
  for (const TFaceLabel& l : kLabels) areas.push_back(plug::LabelBox(l));
  for (const TKnobPlace& k : kKnobs) areas.push_back(plug::CanvasTextBox(k.tx, k.ty, 8));
  return areas;
}

void TFo_TriclampDisp::BeforeShow() {
  // Each showing starts on the reduction view.
  view_ = 0;
  TBitmapFaceEditor::BeforeShow();
}

double TFo_TriclampDisp::KnobT(int kind) const { return std::clamp(TOf(kind, FieldOf(kind)), 0.0, 300.0); }

void TFo_TriclampDisp::KnobMoved(int kind, double t) { FieldOf(kind) = ValueOf(kind, t); }

int TFo_TriclampDisp::PressKind(int x, int y) {
  // In the meter-type box, rows of 17 pixels from y = 42 give 0 reduction, 1 input and 2 output;
  // for example, y = 60 gives 1. The return value 0 is no knob's kind.
  if (x >= 356 && x <= 440 && y > 41 && y < 93) {
    view_ = std::clamp((y - 42) / 17, 0, 2);
    Paint();
    return 0;
  }
  for (int n = 0; n < 3; ++n) {
    const int a = kModeLeft[n];
    if (x >= a && x < a + 56 && y > 23 && y < 45) {
      // Four boxes 14 pixels wide, in TMode order: compress, bypass, mute, solo. The change goes
      // through the module's Edit.
      const int32_t mode = (x - a) / 14;
      Module().Edit([this, n, mode] { Params().Mode[n] = mode; });
      Paint();
      return 0;
    }
  }
  return TBitmapFaceEditor::PressKind(x, y);
}

void TFo_TriclampDisp::PaintDisplays(vcl::TBitmap& picture) {
  const TMultibandCompParams& p = Params();
  // Modes and the meter view.
  for (int n = 0; n < 3; ++n) {
    // The mode is clamped so the copy stays within the marker row.
    const int x = kModeMarker[n] + 14 * std::clamp(p.Mode[n], 0, 3);
    CopySprite(Rect(x, 37, x + 6, 43), x, 37);
  }
  // A single marker sprite, moved down 17 pixels per view.
  CopySprite(Rect(359, 48, 364, 53), 359, 48 + 17 * view_);
  // Meters: bands, then the whole signal; channels 0 and 1.
  if (Meters() != nullptr) {
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 2; ++j) {
        const double in = Db(Meters()->Value(4 * i + 2 * j));
        const double out = Db(Meters()->Value(4 * i + 2 * j + 1));
        const double value = view_ == 0 ? out - in : view_ == 1 ? in : out;
        const int f = MeterLength(value);
        int x0, x1;
        // Reduction bars grow left from x = 94, so -6 dB covers 80 .. 94. Input and output bars
        // run from 5 to 94 + f: 0 dB fills 5 .. 94, and -36 dB leaves nothing.
        if (view_ == 0) {
          x0 = std::max(94 + f, 5);
          x1 = 94;
        } else {
          x0 = 5;
          x1 = 94 + f;
        }
        if (x1 > x0) CopySprite(Rect(x0 + 114 * i, 6 + 10 * j, x1 + 114 * i, 11 + 10 * j), x0 + 114 * i, 6 + 10 * j);
      }
    }
  }
  vcl::TCanvas& canvas = *picture.Canvas();
  // Band curves.
  canvas.Pen()->SetMode(vcl::pmCopy);
  canvas.Pen()->SetWidth(1);
  canvas.Pen()->SetColor(CanvasColor(0xFF, 0xC0, 0x40));
  for (int n = 0; n < 3; ++n) {
    const int ox = 125 * n;
    const double t = p.Threshold[n] / 10.0;
    // On each plate the curve has slope 1 up to the knee at the threshold, then slope 1/ratio up
    // to x = 68, flat for the infinite ratio. Example: at -30 dB with a ratio showing 2.0 : 1, the
    // knee is at x = 38, y = 187, and the curve ends at y = 172.
    canvas.MoveTo(5 + ox, 220);
    canvas.LineTo(ox + static_cast<int>(68 + t), static_cast<int>(157 - t));
    const double end = p.Ratio[n] > 127 ? 157 - t : 157 - t + t / std::exp2((p.Ratio[n] + 1) / 32.0);
    canvas.LineTo(68 + ox, static_cast<int>(end));
  }
  // Value texts.
  canvas.Brush()->SetStyle(vcl::bsClear);
  canvas.Font()->SetColor(CanvasColor(0xD0, 0x88, 0x30));
  // With the clear brush, the texts are drawn over the art without a background box.
  for (const TKnobPlace& k : kKnobs) canvas.TextOut(k.tx, k.ty, KnobText(k.kind, p));
}

}  // namespace tw::triclamp
