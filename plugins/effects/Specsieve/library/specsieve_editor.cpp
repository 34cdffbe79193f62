/*
 * Specsieve's editor, a bitmap-face editor that draws its art through SpecsieveLayout. The base
 * class handles the library button, the output knob and drag tracking. This class adds the lamp,
 * the log switch, and the size, range and curve drags through PressKind, DragMoved and DragEnded.
 * A drag holds the kernel with KeepKernel(true). Its end releases the kernel and, unless it was
 * the knob, recalculates while power is on. PaintDisplays overlays the sprites, curve and labels
 * on each repaint.
 */
#include "plugins/effects/Specsieve/library/specsieve_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "plugins/common/widgets/plugin_widgets.h"
#include "widgets/guidraw.h"
#include "widgets/pixel_math.h"

namespace tw::specsieve {

namespace {

// The curve's zero line: a point v is drawn at y 88 − v, so ±64 spans y 24 .. 152 inside the
// plate.
constexpr int kAxisY = 88;
// The curve spans 256 pixels from here. In the linear view pixel x covers points (x − 68)·2^e
// onward.
constexpr int kCurveLeft = 68;

// Sprites on the sheet.
constexpr vcl::TRect kLitLamp{0, 0, 36, 20};
// These rectangles match where DrawArt paints each sprite on the sheet.
constexpr vcl::TRect kLitLog{0, 20, 40, 52};
constexpr vcl::TRect kSizeMarker{40, 20, 49, 26};
constexpr vcl::TRect kRangeMarker{40, 30, 78, 38};

// Colours on the canvas (0x00BBGGRR): blue tones.
constexpr vcl::TColor kTextColor = 0xFFC080;
constexpr vcl::TColor kDimTextColor = 0xC08040;
constexpr vcl::TColor kCurveColor = 0xFFB060;
constexpr vcl::TColor kAxisColor = 0x805030;

void FaceText(TGUIDIB& face, int x, int y, const std::string& text, int size, TPixel color) {
  TGUIDIB layer(face.Width(), face.Height());
  layer.Canvas()->Font()->SetName("Arial");
  layer.Canvas()->Font()->SetStyle(vcl::fsBold);
  layer.AlphaText(x, y, text, size, 4, 1);
  layer.FillColor(color);
  layer.DrawTo(&face, 0, 0);
}

// A TDisplay used as a background plate, with fixed third and fourth colours.
void Plate(TGUIDIB& on, int x, int y, int w, int h, TPixel centre, TPixel edge) {
  const TDisplay plate(w, h, centre, edge, 0x000000u, 0x6080A0u);
  plate.DrawTo(&on, x, y);
}

// The face and the sprite sheet.
void DrawArt(TGUIDIB& face, TGUIDIB& sheet) {
  face.MakeOpaque();
  face.LinearGradient(0, 0, 470, 158, 0x34404Cu, 0x181C24u);
  face.BevelFrame(0x8090A8u, 0x0C1014u);
  FaceText(face, 190, 3, "Specsieve", 12, 0xA0C0E0u);
  // The curve's plate, the range slider's groove, the size selector, the
  // log switch, the knob, the lamp and LIB.
  Plate(face, 67, 23, 258, 130, 0x102030u, 0x081018u);
  const TSliderLane groove(6, 86, 0x000000u, 0x6080A0u);
  groove.DrawTo(&face, 30, 45);
  Plate(face, 329, 23, 137, 36, 0x1C2838u, 0x101820u);
  TGUIDIB track(face.Width(), face.Height());
  track.OpaqueRect(vcl::Rect(336, 36, 460, 38));
  // The size ticks land at x 338, 377, 417 and 457 for e = 0 .. 3. These are the points DragMoved
  // turns back into e.
  for (int e = 0; e <= 3; ++e) track.OpaqueRect(vcl::Rect(338 + 119 * e / 3, 34, 340 + 119 * e / 3, 40));
  track.FillColor(0x6090C0u);
  track.DrawTo(&face, 0, 0);
  FaceText(face, 336, 43, "POINTS", 6, 0x80A8D0u);
  Plate(face, 335, 92, 40, 32, 0x1C2838u, 0x101820u);
  FaceText(face, 344, 78, "LOG", 7, 0x80A8D0u);
  FaceText(face, 419, 80, "ATT", 7, 0x80A8D0u);
  const TDial2 knob(20, 19, 17, 0xB0B8C0u, 0x203050u, 2.0f, 3, 0.5f);
  knob.DrawTo(&face, 430, 113);
  // The dark plate under the lamp; PaintDisplays covers it with the lit sprite while power is on.
  Plate(face, 434, 0, 36, 20, 0x300808u, 0x180404u);
  const TGUIButton lib(70, 18, 0x506070u, 0xD0E0F0u, false, "LIB", -8, 1);
  lib.DrawTo(&face, 363, 3);

  // The sprites: the lit lamp, the lit log switch, the size and range markers.
  sheet.MakeOpaque();
  const TDisplay lamp(36, 20, 0xFF4030u, 0xA01008u, 0xFFC0B0u, 0x400000u);
  lamp.DrawTo(&sheet, 0, 0);
  const TDisplay lit(40, 32, 0x3080E0u, 0x104070u, 0xA0D0FFu, 0x082040u);
  lit.DrawTo(&sheet, 0, 20);
  TGUIDIB marks(sheet.Width(), sheet.Height());
  marks.AlphaLine(40.5f, 20.5f, 44.5f, 25.5f, 2.0f, 1.0f);
  marks.AlphaLine(48.5f, 20.5f, 44.5f, 25.5f, 2.0f, 1.0f);
  // The range marker is a solid bar; the size marker is the V of the two lines above.
  marks.OpaqueRect(vcl::Rect(40, 30, 78, 38));
  marks.FillColor(0xE0F0FFu);
  marks.DrawTo(&sheet, 0, 0);
}

plug::TFaceLayout SpecsieveLayout() {
  plug::TFaceLayout l;
  l.FaceWidth = 470;
  l.FaceHeight = 158;
  l.SheetWidth = 144;
  l.SheetHeight = 106;
  l.ComposeWidth = 470;
  l.ComposeHeight = 158;
  l.Timer = plug::TFaceTimer::kNone;
  // The lamp is the block's own switch: tested and drawn by the window.
  l.Lamp = plug::TFaceArea{};
  l.LitLamp = vcl::Rect(0, 0, 0, 0);
  l.Library = plug::TFaceArea{363, 3, 433, 21};
  l.Knobs = {plug::TFaceKnob{TFo_SpecsieveD::kOutputKnob, 430, 113, 21, true, 18, 13}};
  l.PointerColor = 0xC0C0C0;
  l.PointerWidth = 3;
  // XOR mode means drawing the knob pointer a second time erases it.
  l.PointerMode = vcl::pmXor;
  l.ArtSeed = 7;
  l.DrawArt = DrawArt;
  return l;
}

std::string Format(const char* format, double v) {
  char text[32];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

}  // namespace

// The picture's font is set once here for every text PaintDisplays writes.
TFo_SpecsieveD::TFo_SpecsieveD(TSpecsieveModule& module)
    : TBitmapFaceEditor(module, SpecsieveLayout()), specsieve_(module) {
  vcl::TCanvas& c = *Picture().Canvas();
  c.Font()->SetName("Arial");
  c.Font()->SetHeight(-11);
  // The end of a drag.
  auto up = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState s, int x, int y) {
    const int kind = DragKind();
    FormMouseUp(b, s, x, y);
    if (kind != 0) DragEnded(kind);
  };
  OnMouseUp = up;
  if (Im_Disp != nullptr) Im_Disp->OnMouseUp = up;
}

TFo_SpecsieveD::~TFo_SpecsieveD() = default;

// ------------------------------------------------------------ the rules

int TFo_SpecsieveD::PointAt(int x) const {
  const int e = specsieve_.State.Exponent, m = PointsOf(e);
  int p;
  // Log view: x 68 gives round(e^0) − 1 = 0, and x 324 gives m − 1. Linear view with e = 3: x 100
  // gives point 256. The clamp also catches x left of the curve.
  if (log_) {
    p = kit::RoundI(std::exp((x - kCurveLeft) * std::log(static_cast<double>(m)) / 256.0)) - 1;
  } else {
    p = (x - kCurveLeft) << e;
  }
  return std::clamp(p, 0, m - 1);
}

int TFo_SpecsieveD::PointX(int i) const {
  const int e = specsieve_.State.Exponent, m = PointsOf(e);
  // The inverse of PointAt: point 0 sits at 68 and point m − 1 at 324 in both views.
  if (log_) return kCurveLeft + kit::RoundI(256.0 * std::log(i + 1.0) / std::log(static_cast<double>(m)));
  return kCurveLeft + (i >> e);
}

std::string TFo_SpecsieveD::FrequencyText(int i) const {
  // Labels point i by (i + 1)·kDisplayRate/C, with C = 512·2^e.
  return Format("%.0f", kDisplayRate * (i + 1) / (512 << specsieve_.State.Exponent)) + "Hz";
}

std::string TFo_SpecsieveD::LevelText(int i) const {
  // A point of 32 at range 18 reads "9.0db".
  return Format("%.1f", specsieve_.State.Curve[i] * specsieve_.State.Range / 64.0) + "db";
}

// ------------------------------------------------------------ painting

void TFo_SpecsieveD::PaintDisplays(vcl::TBitmap& picture) {
  const TSpectrumFilterParams& p = specsieve_.State;
  const int e = p.Exponent, m = PointsOf(e);
  // The lit lamp shows power, and the lit log sprite shows the log view. The range marker's top is
  // 121 − 76·range/36: 121 at 0, 83 at 18, 45 at 36.
  if (p.Power != 0) CopySprite(kLitLamp, 434, 0);
  if (log_) CopySprite(kLitLog, 335, 92);
  CopySprite(kSizeMarker, 334 + 119 * e / 3, 27);
  CopySprite(kRangeMarker, 14, 121 - 76 * p.Range / 36);

  vcl::TCanvas& c = *picture.Canvas();
  c.Brush()->SetStyle(vcl::bsClear);
  c.Pen()->SetMode(vcl::pmCopy);
  c.Pen()->SetWidth(1);
  c.Pen()->SetColor(kAxisColor);
  c.MoveTo(kCurveLeft, kAxisY);
  c.LineTo(325, kAxisY);
  std::vector<vcl::TPoint> points;
  points.reserve(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) points.push_back(vcl::Point(PointX(i), kAxisY - p.Curve[i]));
  c.Pen()->SetColor(kCurveColor);
  c.Polyline(points);

  c.Font()->SetColor(kTextColor);
  c.TextOut(71, 26, "Level");
  c.TextOut(12, 26, std::to_string(p.Range) + ".0");
  c.TextOut(12, 139, std::to_string(-p.Range) + ".0");
  // The number shown under POINTS is the kernel length C, 512 .. 4096.
  c.TextOut(360, 65, std::to_string(KernelOf(e)));
  c.TextOut(393, 139, Format("%.1f", p.Output / 10.0));
  // The hover point can be past m after e shrinks, so it is checked against the current m.
  if (hover_ >= 0 && hover_ < m) {
    c.Font()->SetColor(kDimTextColor);
    c.TextOut(152, 26, FrequencyText(hover_));
    c.TextOut(108, 26, LevelText(hover_));
  }
}

// Output −180 maps to 0, 0 to 150 and 180 to 300.
double TFo_SpecsieveD::KnobT(int) const { return (specsieve_.State.Output + 180) * 300.0 / 360.0; }

void TFo_SpecsieveD::KnobMoved(int, double t) {
  // The inverse of KnobT: t = 150 gives 0. It writes State directly, and DragEnded does not
  // recalculate for the knob.
  specsieve_.State.Output = std::clamp(kit::RoundI(1.2 * t) - 180, -kMaxOutput, kMaxOutput);
}

// ------------------------------------------------------------ the hand

int TFo_SpecsieveD::PressKind(int x, int y) {
  // The lamp toggles power on the press and returns 0, so no drag follows.
  if (x > 436 && x < 464 && y > 2 && y <= 16) {
    TogglePower();
    Paint();
    return 0;
  }
  // The log switch only changes the view; no state is edited.
  if (x > 334 && x <= 375 && y > 90 && y <= 124) {
    log_ = !log_;
    Paint();
    return 0;
  }
  // The base class's areas are tested first; the size, range and curve areas do not overlap.
  int kind = TBitmapFaceEditor::PressKind(x, y);
  if (kind == 0 && x > 328 && x <= 466 && y > 22 && y < 60) kind = kSize;
  if (kind == 0 && x > 12 && x <= 53 && y > 42 && y <= 133) kind = kRange;
  if (kind == 0 && x > 67 && x < 325 && y > 23 && y < 153) kind = kCurve;
  if (kind == 0) return 0;
  // The kernel waits for the end of the drag.
  specsieve_.KeepKernel(true);
  // A press on the curve sets its point at once. last_ remembers it so the drag can fill the
  // points it skips.
  if (kind == kCurve) {
    const int point = PointAt(x);
    const int value = std::clamp(kAxisY - y, -kMaxPoint, kMaxPoint);
    specsieve_.Edit([this, point, value] { specsieve_.State.Curve[point] = static_cast<int16_t>(value); });
    last_ = point;
  }
  return kind;
}

void TFo_SpecsieveD::PaintPoints(int from, int to, int value) {
  // Both ends are included; no range check is made, so callers pass points already clamped by
  // PointAt.
  for (int i = from; i <= to; ++i) specsieve_.State.Curve[i] = static_cast<int16_t>(value);
}

void TFo_SpecsieveD::DragMoved(int kind, int x, int y) {
  TSpectrumFilterParams& p = specsieve_.State;
  switch (kind) {
    // x 338 gives e = 0, 377 gives 1, 417 gives 2 and 457 gives 3. Anything left of the track ends
    // at 0 through the clamp.
    case kSize: p.Exponent = std::clamp((3 * x - 954) / 119, 0, kMaxExponent); break;
    // y 126 gives range 0 and y 50 gives 36, which lines up with where the marker is drawn.
    case kRange: p.Range = std::clamp((4536 - 36 * y) / 76, 0, kMaxRange); break;
    case kCurve: {
      const int point = PointAt(x);
      const int value = std::clamp(kAxisY - y, -kMaxPoint, kMaxPoint);
      // Points between the last and the new one are filled, so a fast move leaves no gaps. From
      // last_ 10 to point 14, points 11 .. 14 take the value.
      if (last_ < 0 || point == last_) {
        PaintPoints(point, point, value);
      } else if (point > last_) {
        PaintPoints(last_ + 1, point, value);
      } else {
        PaintPoints(point, last_ - 1, value);
      }
      last_ = point;
      break;
    }
    default: break;
  }
}

// The kernel is released first so the Recalculate that follows can redesign it.
void TFo_SpecsieveD::DragEnded(int kind) {
  last_ = -1;
  specsieve_.KeepKernel(false);
  // Knob drags skip the Recalculate; every other drag kind gets it while power is on.
  if (kind != kOutputKnob && specsieve_.State.Power != 0) specsieve_.Recalculate();
  Paint();
}

void TFo_SpecsieveD::SetVisible(bool visible) {
  const int kind = DragKind();
  // Hiding the window mid-drag ends the drag as a left release, so the kernel is not left held.
  if (!visible && kind != 0) {
    FormMouseUp(vcl::mbLeft, 0, 0, 0);
    DragEnded(kind);
  }
  TBitmapFaceEditor::SetVisible(visible);
}

void TFo_SpecsieveD::Hover(int x, int y) {
  // Uses the same area as a curve press; outside it the hover is −1. A repaint happens only when
  // the hovered point changes.
  const int point = x > 67 && x < 325 && y > 23 && y < 153 ? PointAt(x) : -1;
  if (point == hover_) return;
  hover_ = point;
  Paint();
}

}  // namespace tw::specsieve
