/*
 * Drives the peak driver's window over the module's state block, read in place through Params.
 * Knob kinds 40 .. 43 map a travel t of 0 .. 300 to Input, Output, Dist and Speed through ValueOf,
 * and back through TOf. A press inside the curve frame picks point 1 .. 12 by its column, and
 * PointValue turns each drag row into that point's level. Hover fills the two read-outs, and
 * PaintDisplays draws the clip strip from the meter store, then the curve and the values.
 */
#include "plugins/effects/Crestgrit/module/peaklmtdisp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plugins/common/bitmapface/face_art.h"
#include "plugins/effects/Crestgrit/module/crestgrit_module.h"

namespace tw::crestgrit {

namespace {

using plug::TFaceLabel;
using vcl::Rect;

// A knob's kind, its centre (cx, cy) and the point (tx, ty) where PaintDisplays writes its value.
struct TKnobPlace {
  int kind, cx, cy, tx, ty;
};
constexpr TKnobPlace kKnobs[] = {
    {40, 240, 51, 261, 40}, {41, 280, 71, 229, 80}, {42, 240, 112, 261, 101}, {43, 280, 132, 229, 141}};

// The sprite sheet: the lit lamp and the clip strip (five steps of 11).
const vcl::TRect kLampSprite = Rect(0, 0, 9, 4);

constexpr TPixel kLabel = 0xF0E8E0u;
constexpr TFaceLabel kLabels[] = {
    {210, 28, "Input", 4, kLabel}, {262, 92, "Output", 4, kLabel}, {212, 126, "Dist", 4, kLabel},
    {256, 152, "Speed", 4, kLabel}, {268, 7, "Power", 4, kLabel},  {228, 8, "Lib", 4, kLabel},
};

// Red goes in the low byte and blue in the high one: (0xFF, 0xC8, 0x40) gives 0x40C8FF.
vcl::TColor CanvasColor(int r, int g, int b) {
  return static_cast<vcl::TColor>(static_cast<unsigned>(r) | static_cast<unsigned>(g) << 8 |
                                  static_cast<unsigned>(b) << 16);
}

void DrawArt(TGUIDIB& face, TGUIDIB& sheet) {
  plug::FacePanel(face, 0x5A4440u, 0x2A2020u);
  plug::FaceBox(face, Rect(8, 8, 202, 138), 0x0C0A0Au, 0x404040u, 0x000000u, true);
  plug::FaceBox(face, Rect(226, 24, 277, 30), 0x100C0Cu, 0x806060u, 0x100808u, true);
  plug::FaceBox(face, Rect(226, 7, 246, 16), 0x907870u, 0xC0A8A0u, 0x403030u, false);
  plug::FaceBox(face, Rect(262, 5, 295, 16), 0x907870u, 0xC0A8A0u, 0x403030u, false);
  plug::FaceLamp(face, Rect(251, 10, 260, 14), 0xFF4020u, false);
  for (const TKnobPlace& k : kKnobs) plug::FaceKnob(face, k.cx, k.cy, 13, 0xB8A8A0u);
  for (const TFaceLabel& l : kLabels) plug::FaceText(face, l);

  sheet.MakeOpaque();
  sheet.FillColor(0x000000u);
  plug::FaceLamp(sheet, kLampSprite, 0xFF4020u, true);
  plug::FaceSegments(sheet, 3, 17, 53, 4, 11, 0x40FF40u, 0xFF3020u);
}

plug::TFaceLayout MakeLayout() {
  plug::TFaceLayout l;
  l.FaceWidth = 302;
  l.FaceHeight = 172;
  l.SheetWidth = 56;
  l.SheetHeight = 24;
  l.Timer = plug::TFaceTimer::kMeterFlag;
  l.DisplayImage = true;
  l.TimerFillsDisplay = true;
  l.RepaintOnDrag = true;
  l.Lamp = {262, 5, 294, 15};     // 261 < x <= 294, 4 < y <= 15
  l.LitLamp = kLampSprite;
  l.LitLampAt = vcl::Point(251, 10);
  l.Library = {226, 7, 245, 15};  // 225 < x <= 245, 6 < y <= 15
  for (const TKnobPlace& k : kKnobs) l.Knobs.push_back({k.kind, k.cx, k.cy, 14, true, 14, 10});
  l.PointerColor = vcl::clBlack;
  l.PointerWidth = 3;
  l.PointerMode = vcl::pmCopy;
  l.ArtSeed = 184;
  l.DrawArt = DrawArt;
  return l;
}

// nearbyint rounds ties to even in the default mode: 50.5 gives 50.
int32_t Round(double x) { return static_cast<int32_t>(std::nearbyint(x)); }

std::string Tenths(int32_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v / 10.0 + 0.0);
  return buf;
}

// The curve frame's inside, x 16 .. 192 and y 8 .. 136, the rows PointValue maps to 0 .. -240.
bool InCurve(int x, int y) { return x > 15 && x <= 192 && y > 7 && y <= 136; }

}  // namespace

TFo_PeakLimitDisp::TFo_PeakLimitDisp(TCrestgritModule& module) : TBitmapFaceEditor(module, MakeLayout(), &module.Meters()) {
  Picture().Canvas()->Font()->SetSize(6);
}

TPeakLimiterParams& TFo_PeakLimitDisp::Params() const {
  return *reinterpret_cast<TPeakLimiterParams*>(Module().Block());
}

// Input is 1.6 t (0 .. 480), Output 1.2 t - 180 (-180 .. 180), Dist t / 3 (0 .. 100) and Speed
// 0.33 t + 1 (1 .. 100); t = 150 gives Speed 50.
int32_t TFo_PeakLimitDisp::ValueOf(int kind, double t) {
  switch (kind) {
    case 40: return Round(1.6 * t);
    case 41: return Round(1.2 * t) - 180;
    case 42: return Round(t / 3.0);
    default: return Round(0.33 * t + 1.0);
  }
}

double TFo_PeakLimitDisp::TOf(int kind, int32_t v) {
  switch (kind) {
    case 40: return 0.625 * v;
    case 41: return 0.8333 * (v + 180);
    case 42: return 3.0 * v;
    default: return 3.0303 * (v - 1);
  }
}

// Rows step 16 pixels per 3 dB down from y = 8 (0 dB): y = 40 gives (240 - 1200) / 16 = -60, and
// point 4's cap PointInput(4) = -120 lowers it to -120, so no point rises above its input level.
int32_t TFo_PeakLimitDisp::PointValue(int k, int y) {
  int32_t v = (240 - 30 * y) / 16;  // truncated towards zero
  v = std::min(v, PointInput(k));
  return std::clamp(v, -240, 0);
}

std::vector<vcl::TRect> TFo_PeakLimitDisp::TextAreas() {
  std::vector<vcl::TRect> areas;
  for (const TFaceLabel& l : kLabels) areas.push_back(plug::LabelBox(l));
  for (const TKnobPlace& k : kKnobs) areas.push_back(plug::CanvasTextBox(k.tx, k.ty, 6));
  areas.push_back(plug::CanvasTextBox(16, 16, 12));
  areas.push_back(plug::CanvasTextBox(16, 32, 12));
  return areas;
}

int32_t& TFo_PeakLimitDisp::FieldOf(int kind) const {
  TPeakLimiterParams& p = Params();
  switch (kind) {
    case 40: return p.Input;
    case 41: return p.Output;
    case 42: return p.Dist;
    default: return p.Speed;
  }
}

double TFo_PeakLimitDisp::KnobT(int kind) const { return std::clamp(TOf(kind, FieldOf(kind)), 0.0, 300.0); }

void TFo_PeakLimitDisp::KnobMoved(int kind, double t) { FieldOf(kind) = ValueOf(kind, t); }

// The shell's own targets win first; in the curve frame the 16-pixel column picks the point: x 16
// .. 31 gives point 1, drawn at x 24, and x 192 gives point 12.
int TFo_PeakLimitDisp::PressKind(int x, int y) {
  const int kind = TBitmapFaceEditor::PressKind(x, y);
  if (kind != 0) return kind;
  if (InCurve(x, y)) return (x - 16) / 16 + 1;
  return 0;
}

// Kinds outside 1 .. 12 are knobs or nothing, so point 0 is never dragged; x is ignored, so the
// point stays the one pressed.
void TFo_PeakLimitDisp::DragMoved(int kind, int x, int y) {
  (void)x;
  if (kind < 1 || kind > 12) return;
  Params().Curve[kind] = PointValue(kind, y);
}

// x / 16 is the same point PressKind picks for x >= 16; hovered_ is never cleared, so the
// read-outs stay once shown.
void TFo_PeakLimitDisp::Hover(int x, int y) {
  if (!InCurve(x, y)) return;
  const int k = std::clamp(x / 16, 0, kPoints - 1);
  readIn_ = PointInput(k);
  readOut_ = Params().Curve[k];
  hovered_ = true;
  Paint();
}

void TFo_PeakLimitDisp::PaintDisplays(vcl::TBitmap& picture) {
  const TPeakLimiterParams& p = Params();
  // The clip meter.
  if (Meters() != nullptr) {
    // m = 3 copies the sheet strip from x 3 to 11 * 3 - 4 = 29 onto the face at (227, 25); each
    // step widens it by 11.
    const int m = std::clamp(static_cast<int>(Meters()->Value(0)), 0, 5);
    if (m > 0) CopySprite(Rect(3, 17, 11 * m - 5 + 1, 21), 227, 25);
  }
  vcl::TCanvas& canvas = *picture.Canvas();
  canvas.Pen()->SetMode(vcl::pmCopy);
  canvas.Pen()->SetWidth(1);
  // The frame, the curve and its points.
  canvas.Pen()->SetColor(vcl::clWhite);
  canvas.Brush()->SetStyle(vcl::bsClear);
  canvas.Rectangle(7, 7, 203, 139);
  canvas.Pen()->SetColor(CanvasColor(0xFF, 0xC8, 0x40));
  // The line starts at point 0's fixed place, -24 dB at (8, 136); point k sits at x 8 + 16 k, y 8
  // - 16 Curve[k] / 30, so -240 lands on 136 and 0 on 8, PointValue's rows.
  canvas.MoveTo(8, 136);
  for (int k = 1; k < kPoints; ++k) canvas.LineTo(8 + 16 * k, 8 - 16 * p.Curve[k] / 30);
  canvas.Brush()->SetColor(CanvasColor(0xFF, 0xE0, 0x80));
  for (int k = 1; k < kPoints; ++k) {
    const int px = 8 + 16 * k, py = 8 - 16 * p.Curve[k] / 30;
    canvas.Ellipse(px - 2, py - 2, px + 3, py + 3);
  }
  // Texts.
  canvas.Brush()->SetStyle(vcl::bsClear);
  canvas.Font()->SetColor(vcl::clWhite);
  canvas.TextOut(261, 40, Tenths(p.Input));
  canvas.TextOut(229, 80, Tenths(p.Output));
  canvas.TextOut(261, 101, std::to_string(p.Dist));
  canvas.TextOut(229, 141, std::to_string(p.Speed));
  if (hovered_) {
    canvas.TextOut(16, 16, "Input");
    canvas.TextOut(16, 32, "Output");
    canvas.TextOut(56, 16, ": " + Tenths(readIn_));
    canvas.TextOut(56, 32, ": " + Tenths(readOut_));
  }
}

}  // namespace tw::crestgrit
