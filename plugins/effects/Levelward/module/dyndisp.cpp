/*
 * Draws Levelward's editor face and a sheet of its lit pieces, lays out the knobs, switches,
 * slider and meters, and paints the live displays. DrawArt paints the still face and, on the
 * sheet, the lit pieces at the same coordinates, so CopySprite can lift a rectangle from the sheet
 * onto the picture in place. MakeLayout hands the art and the knob hit areas to the bitmap-face
 * base. Each repaint, PaintDisplays eases the stage lamps, copies lit pieces for switches, slider
 * and meters, then draws the transfer curve, slider knob and value texts over them. Knob kinds are
 * 1-based, so kind k maps to K[k - 1].
 */
#include "plugins/effects/Levelward/module/dyndisp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plugins/common/bitmapface/face_art.h"
#include "plugins/effects/Levelward/module/levelward_module.h"

namespace tw::levelward {

namespace {

using plug::TFaceLabel;
using vcl::Rect;

// Knob x centres, five per group 37 or 38 pixels apart, groups 207 apart; index 14, the output
// gain, closes the gate's group.
constexpr int kKnobX[15] = {29, 67, 104, 142, 179, 236, 274, 311, 349, 386, 443, 481, 518, 556, 593};
// KnobCentre puts each group's second and fourth knob on the high row and the rest on this one.
constexpr int kRowLow = 56;
constexpr int kRowHigh = 28;

// The lane spans 128 pixels inclusive; DragMoved divides by 127, so x 739 gives 0 and x 866 gives
// 1.
constexpr int kSliderLeft = 739;
constexpr int kSliderRight = 866;
constexpr int kSliderTop = 67;
constexpr int kSliderBottom = 77;
// PaintCurve plots one pixel per dB here; a level y lands on row 7 - y, so -1 dB is row 8 and -95
// dB is row 102.
constexpr int kCurveLeft = 628;
constexpr int kCurveTop = 8;
constexpr int kCurveRight = 723;
constexpr int kCurveBottom = 103;

// Colours of the canvas (0x00BBGGRR): the knobs' dots and the value texts.
constexpr int kDotR = 0xFF, kDotG = 0xB0, kDotB = 0x30;
constexpr int kTextR = 0xF0, kTextG = 0xF0, kTextB = 0xF0;

constexpr TPixel kPanelLight = 0x46505Au;
constexpr TPixel kPanelDark = 0x262C33u;
constexpr TPixel kLabel = 0xD8D8D0u;

constexpr TFaceLabel kLabels[] = {
    {44, 9, "Comp", 5, kLabel},       {251, 9, "Expand", 5, kLabel},   {458, 9, "Gate", 5, kLabel},
    {14, 76, "Attack", 4, kLabel},    {50, 2, "Threshold", 4, kLabel}, {88, 76, "Release", 4, kLabel},
    {134, 2, "Ratio", 4, kLabel},     {170, 76, "Knee", 4, kLabel},    {221, 76, "Attack", 4, kLabel},
    {257, 2, "Threshold", 4, kLabel}, {295, 76, "Release", 4, kLabel}, {341, 2, "Ratio", 4, kLabel},
    {377, 76, "Knee", 4, kLabel},     {428, 76, "Attack", 4, kLabel},  {464, 2, "Threshold", 4, kLabel},
    {502, 76, "Release", 4, kLabel},  {546, 2, "Range", 4, kLabel},    {584, 76, "Gain", 4, kLabel},
    {739, 55, "Stereo link", 5, kLabel}, {815, 9, "ON", 5, kLabel}, {775, 90, "Library", 5, 0x101010u},
};

// Blends a channel from mid-grey 128 towards c by q: q 1 gives c, and q 0.5 with c 0xFF gives 191.
int Channel(double q, int c) {
  return static_cast<int>(std::clamp((1.0 - q) * 128.0 + q * c, 0.0, 255.0));
}

// Puts r in the low byte and b in bits 16 .. 23.
vcl::TColor CanvasColor(int r, int g, int b) {
  return static_cast<vcl::TColor>(static_cast<unsigned>(r) | static_cast<unsigned>(g) << 8 |
                                  static_cast<unsigned>(b) << 16);
}

// Six dB per doubling: peak 1 gives 0 and 0.5 gives -6; zero or less gives -192, below the meters'
// -36 floor.
float PeakDb(float peak) { return peak > 0.0f ? static_cast<float>(6.0 * std::log2(peak)) : -192.0f; }

// Attack knob 0.1 gives 2 ms, "2.0ms"; release knob 0.2 gives 80 ms, "80ms".
std::string TimeText(double ms) {
  char buf[32];
  if (ms >= 1000.0) {
    std::snprintf(buf, sizeof buf, "%.1fs", ms / 1000.0);
  } else if (ms >= 10.0) {
    std::snprintf(buf, sizeof buf, "%.0fms", ms);
  } else {
    std::snprintf(buf, sizeof buf, "%.1fms", ms);
  }
  return buf;
}

std::string DbText(double db) {
  char buf[32];
  // Adding 0.0 turns -0.0 into +0.0, so a threshold knob at 1, where -60 * 0 is -0.0, prints
  // "0.0db".
  std::snprintf(buf, sizeof buf, "%.1fdb", db + 0.0);  // no "-0.0"
  return buf;
}

void DrawArt(TGUIDIB& face, TGUIDIB& sheet) {
  plug::FacePanel(face, kPanelLight, kPanelDark);
  // Group plates.
  for (int g = 0; g < 3; ++g) plug::FaceBox(face, Rect(3 + 207 * g, 3, 203 + 207 * g, 84), 0x30363Du, 0x5A646Eu, 0x181C20u, true);
  // The fifteen knobs, the output gain (index 14) tinted apart.
  for (int i = 0; i < 15; ++i) {
    const vcl::TPoint c = TFo_VeskDisp::KnobCentre(i);
    plug::FaceKnob(face, c.X, c.Y, 12, i == 14 ? 0x8890A0u : 0x9098A0u);
  }
  // The face shows all four lamps unlit: three green stage switches, red power at index 3.
  for (int i = 0; i < 4; ++i) plug::FaceLamp(face, TFo_VeskDisp::SwitchRect(i), i == 3 ? 0xFF3020u : 0x30FF60u, false);
  // The link slider's lane, the library area, the curve box and the meters.
  plug::FaceBox(face, Rect(kSliderLeft, kSliderTop, kSliderRight + 1, kSliderBottom + 1), 0x101418u, 0x707880u, 0x101010u, true);
  plug::FaceBox(face, Rect(739, 89, 866, 102), 0xA8B0B8u, 0xE0E0E0u, 0x505050u, false);
  // The curve box, grown by one pixel around the plot area.
  plug::FaceBox(face, Rect(kCurveLeft - 1, kCurveTop - 1, kCurveRight + 2, kCurveBottom + 2), 0x080A0Cu, 0x707880u, 0x101010u, true);
  // For each channel, a top segment row for input level and a lower one for gain reduction.
  for (int n = 0; n < 2; ++n) {
    plug::FaceBox(face, Rect(5 + 305 * n, 87, 306 + 305 * n, 104), 0x080A0Cu, 0x606870u, 0x101010u, true);
    plug::FaceSegments(face, 6 + 305 * n, 88, 269, 8, 3, 0x103010u, 0x303010u);
    plug::FaceSegments(face, 36 + 306 * n, 96, 269, 8, 3, 0x301010u, 0x301808u);
  }
  for (const TFaceLabel& l : kLabels) plug::FaceText(face, l);

  // The sheet: the lit pieces at the places they light on the face.
  sheet.MakeOpaque();
  // The sheet starts black; only the lit pieces drawn below are ever copied from it.
  sheet.FillColor(0x000000u);
  for (int i = 0; i < 4; ++i) plug::FaceLamp(sheet, TFo_VeskDisp::SwitchRect(i), i == 3 ? 0xFF3020u : 0x30FF60u, true);
  plug::FaceSegments(sheet, kSliderLeft, kSliderTop, kSliderRight - kSliderLeft + 1, kSliderBottom - kSliderTop + 1, 2,
                     0x2060C0u, 0x40C0FFu);
  for (int n = 0; n < 2; ++n) {
    plug::FaceSegments(sheet, 6 + 305 * n, 88, 269, 8, 3, 0x20E040u, 0xF0E020u);
    plug::FaceSegments(sheet, 36 + 306 * n, 96, 269, 8, 3, 0xFF3020u, 0xFF9020u);
  }
}

// Face and sheet share one size, so sheet rectangles copy straight to the same places.
plug::TFaceLayout MakeLayout() {
  plug::TFaceLayout l;
  l.FaceWidth = 875;
  l.FaceHeight = 110;
  l.SheetWidth = 875;
  l.SheetHeight = 110;
  l.Timer = plug::TFaceTimer::kRepaint;
  l.DisplayImage = false;
  l.TimerFillsDisplay = false;
  l.RepaintOnDrag = false;
  // The power switch (index 3) is left to the base through these; PressKind handles only the three
  // stage switches.
  l.Lamp = TFo_VeskDisp::SwitchHit(3);
  l.LitLamp = TFo_VeskDisp::SwitchRect(3);
  l.LitLampAt = vcl::Point(835, 8);
  l.Library = {735, 85, 869, 105};  // 739,89 to 865,101 grown by 4
  // Kinds run 1 .. 15, leaving 0 for a switch press and 16 for the slider.
  for (int i = 0; i < 15; ++i) {
    const vcl::TPoint c = TFo_VeskDisp::KnobCentre(i);
    // Less than 22 pixels; the pointer is the library's own dot.
    l.Knobs.push_back({i + 1, c.X, c.Y, TFo_VeskDisp::kKnobHitRadius, false, 0, 0});
  }
  l.ArtSeed = 180;
  l.DrawArt = DrawArt;
  return l;
}

}  // namespace

// Passing the module's meters lets PaintMeters read them; the font size suits the short value
// texts.
TFo_VeskDisp::TFo_VeskDisp(TLevelwardModule& module) : TBitmapFaceEditor(module, MakeLayout(), &module.Meters()) {
  Picture().Canvas()->Font()->SetSize(6);
}

// The block is viewed as TDynamicsParams, so writes through it change the module's live state.
TDynamicsParams& TFo_VeskDisp::Params() const { return *reinterpret_cast<TDynamicsParams*>(Module().Block()); }

// Knob 6 (expander threshold) lands at (274, 28); knob 13 (gate range) is high too, knob 14 low.
vcl::TPoint TFo_VeskDisp::KnobCentre(int knob) {
  const int inGroup = knob % 5;
  return vcl::Point(kKnobX[knob], inGroup == 1 || inGroup == 3 ? kRowHigh : kRowLow);
}

// Index 3 is power, at x 835; every switch is 32 by 12.
vcl::TRect TFo_VeskDisp::SwitchRect(int i) {
  static constexpr int kLeft[4] = {8, 215, 422, 835};
  return Rect(kLeft[i], 8, kLeft[i] + 32, 20);  // x .. x + 31, 8 .. 19
}

// Inclusive bounds grown by 4: switch 0 hits from (4, 4) to (43, 23).
plug::TFaceArea TFo_VeskDisp::SwitchHit(int i) {
  const vcl::TRect r = SwitchRect(i);
  return {r.Left - 4, r.Top - 4, r.Right - 1 + 4, r.Bottom - 1 + 4};
}

// Any other index, such as the stereo link, gets an empty text.
std::string TFo_VeskDisp::KnobText(int knob, float v) {
  char buf[32];
  switch (knob) {
    case kCompAttack:
    case kExpAttack:
    case kGateAttack:
      return TimeText(AttackMs(v));
    case kCompRelease:
    case kExpRelease:
    case kGateRelease:
      return TimeText(ReleaseMs(v));
    case kCompThreshold:
    case kExpThreshold:
      return DbText(ThresholdDb(v));
    case kGateThreshold:
      return DbText(GateThresholdDb(v));
    case kCompRatio:
    case kExpRatio:
      // Knob 0.4 gives 15 * 0.16 + 1 = 3.4, printed "3.4:1".
      std::snprintf(buf, sizeof buf, "%.1f:1", Ratio(v));
      return buf;
    case kCompKnee:
    case kExpKnee:
      return DbText(KneeDb(v));
    case kGateRange:
      return DbText(RangeDb(v));
    case kOutputGain:
      return DbText(OutputDb(v));
    default:
      return "";
  }
}

// Label boxes first, then a 61 by 16 box centred on each knob for its value text.
std::vector<vcl::TRect> TFo_VeskDisp::TextAreas() {
  std::vector<vcl::TRect> areas;
  for (const TFaceLabel& l : kLabels) areas.push_back(plug::LabelBox(l));
  for (int i = 0; i < 15; ++i) {
    const vcl::TPoint c = KnobCentre(i);
    areas.push_back(Rect(c.X - 30, c.Y - 7, c.X + 30, c.Y + 8));
  }
  return areas;
}

// Gives the base a 0 .. 300 travel; KnobMoved maps it back, clamped to 0 .. 1.
double TFo_VeskDisp::KnobT(int kind) const { return 300.0 * Params().K[kind - 1]; }

void TFo_VeskDisp::KnobMoved(int kind, double t) {
  Params().K[kind - 1] = static_cast<float>(std::clamp(t / 300.0, 0.0, 1.0));
}

// A stage switch toggles its byte (CompOn, ExpOn, GateOn) and returns 0, so no drag follows; a
// slider press returns kSliderKind so later moves reach DragMoved.
int TFo_VeskDisp::PressKind(int x, int y) {
  static constexpr int kSwitchByte[3] = {68, 69, 70};
  for (int i = 0; i < 3; ++i) {
    if (!SwitchHit(i).Contains(x, y)) continue;
    uint8_t* b = Module().Block() + kSwitchByte[i];
    // Any nonzero byte becomes 0, zero becomes 1.
    Module().Edit([b] { *b = *b != 0 ? 0 : 1; });
    return 0;
  }
  if (x >= kSliderLeft && x <= kSliderRight && y >= kSliderTop && y <= kSliderBottom) {
    // The press itself places the slider, like the first drag step.
    Module().Edit([this, x, y] { DragMoved(kSliderKind, x, y); });
    return kSliderKind;
  }
  return TBitmapFaceEditor::PressKind(x, y);
}

void TFo_VeskDisp::DragMoved(int kind, int x, int y) {
  (void)y;
  if (kind != kSliderKind) return;
  // x 802 gives 63 / 127, about 0.496; points past either end clamp.
  Params().K[kStereoLink] = std::clamp(static_cast<float>(x - kSliderLeft) / 127.0f, 0.0f, 1.0f);
}

// A stage knob fades with its lamp: level 0 gives 0.5, level 1 gives 1. The output gain, stage -1,
// stays 1.
float TFo_VeskDisp::Intensity(int knob) const {
  const int stage = StageOf(knob);
  return stage < 0 ? 1.0f : 0.5f + lamp_[static_cast<size_t>(stage)] / 2.0f;
}

void TFo_VeskDisp::DrawPointer(vcl::TCanvas& canvas, const plug::TFaceKnob& knob, double theta) {
  const int i = knob.Kind - 1;
  const double q = Intensity(i);
  const vcl::TColor color = CanvasColor(Channel(q, kDotR), Channel(q, kDotG), Channel(q, kDotB));
  // A filled 7-pixel dot on radius 18 at theta, then an 11-pixel ring around it with a clear
  // brush.
  const vcl::TPoint p = plug::KnobPoint(knob.CX, knob.CY, 18.0, theta);
  canvas.Pen()->SetMode(vcl::pmCopy);
  canvas.Pen()->SetWidth(1);
  canvas.Pen()->SetColor(color);
  canvas.Brush()->SetColor(color);
  canvas.Ellipse(p.X - 3, p.Y - 3, p.X + 4, p.Y + 4);
  canvas.Brush()->SetStyle(vcl::bsClear);
  canvas.Ellipse(p.X - 5, p.Y - 5, p.X + 6, p.Y + 6);
}

void TFo_VeskDisp::PaintCurve(vcl::TCanvas& canvas) {
  const TDynamicsParams& p = Params();
  canvas.Pen()->SetMode(vcl::pmCopy);
  canvas.Pen()->SetWidth(1);
  canvas.Pen()->SetColor(CanvasColor(0x30, 0x38, 0x40));
  // Grid lines every 12 pixels from the box's left and top edges.
  for (int g = kCurveLeft; g <= kCurveRight; g += 12) {
    canvas.MoveTo(g, kCurveTop);
    canvas.LineTo(g, kCurveBottom + 1);
  }
  for (int g = kCurveTop; g <= kCurveBottom; g += 12) {
    canvas.MoveTo(kCurveLeft, g);
    canvas.LineTo(kCurveRight + 1, g);
  }
  canvas.Pen()->SetColor(CanvasColor(0x60, 0x68, 0x70));
  // The unity line, output equal to input, corner to corner.
  canvas.MoveTo(722, 8);
  canvas.LineTo(627, 103);

  // The curves do not depend on the sample rate: any rate derives them.
  const float* k = p.K;
  showComp_.SetCompressor(KneeDb(k[kCompKnee]), Ratio(k[kCompRatio]), ThresholdDb(k[kCompThreshold]), 1.0, 1.0);
  showExp_.SetExpander(KneeDb(k[kExpKnee]), Ratio(k[kExpRatio]), ThresholdDb(k[kExpThreshold]), 1.0, 1.0);
  showGate_.SetGate(RangeDb(k[kGateRange]), GateThresholdDb(k[kGateThreshold]), 1.0, 1.0);
  const float gain = static_cast<float>(OutputDb(k[kOutputGain]));
  canvas.Pen()->SetColor(CanvasColor(0xFF, 0xE0, 0x40));
  bool drawing = false;
  // Each enabled stage adds its own deviation, CurveAt(fx) - fx, so the stages' dB changes sum
  // with the output gain.
  for (int x = -95; x <= 0; ++x) {
    const float fx = static_cast<float>(x);
    float y = fx + gain;
    if (p.CompOn != 0) y += showComp_.CurveAt(fx) - fx;
    if (p.ExpOn != 0) y += showExp_.CurveAt(fx) - fx;
    if (p.GateOn != 0) y += showGate_.CurveAt(fx) - fx;
    // Points outside (-96, 0), or NaN, end the current run.
    if (!(y > -96.0f && y < 0.0f)) {
      drawing = false;
      continue;
    }
    // x -95 maps to column 628, 0 to 723; y -50 lands on row 57.
    const int px = kCurveLeft + 95 + x;
    const int py = static_cast<int>(std::lround(7.0f - y));
    if (drawing) {
      canvas.LineTo(px, py);
    } else {
      // A run's first point: LineTo leaves out its end pixel, so this sets one pixel, then returns
      // to start the run.
      canvas.MoveTo(px, py);
      canvas.LineTo(px, py + 1);
      canvas.MoveTo(px, py);
      drawing = true;
    }
  }
}

// Meter values 0 and 1 are input peaks, 2 and 3 output peaks. Input -18 dB lights 134 segment
// pixels; output 9 dB below input lights 134 reduction pixels leftward from x 304 + 306 n.
void TFo_VeskDisp::PaintMeters() {
  // Without meters nothing is drawn.
  if (Meters() == nullptr) return;
  for (int n = 0; n < 2; ++n) {
    const float in = PeakDb(Meters()->Value(n));
    const float out = PeakDb(Meters()->Value(2 + n));
    const float level = std::clamp(in, -36.0f, 0.0f);
    const int lit = static_cast<int>(268.0f * (level + 36.0f) / 36.0f);
    if (lit > 0) CopySprite(Rect(6 + 305 * n, 88, 6 + 305 * n + lit, 96), 6 + 305 * n, 88);
    const float reduction = std::clamp(out - in, -18.0f, 0.0f);
    const int len = static_cast<int>(268.0f * std::fabs(reduction) / 18.0f);
    const int right = 304 + 306 * n;
    if (len > 0) CopySprite(Rect(right - len, 96, right, 104), right - len, 96);
  }
}

void TFo_VeskDisp::PaintDisplays(vcl::TBitmap& picture) {
  const TDynamicsParams& p = Params();
  const uint8_t on[3] = {p.CompOn, p.ExpOn, p.GateOn};
  for (int i = 0; i < 3; ++i) {
    float& level = lamp_[static_cast<size_t>(i)];
    // Each repaint moves the lamp a fifth of the way: after switching on it reads 0.2, 0.36,
    // 0.488.
    level += ((on[i] != 0 ? 1.0f : 0.0f) - level) / 5.0f;
    if (on[i] != 0) {
      const vcl::TRect r = SwitchRect(i);
      CopySprite(r, r.Left, r.Top);
    }
  }
  const float link = std::clamp(p.K[kStereoLink], 0.0f, 1.0f);
  // Link 0.5 gives lround(63.5) = 64, so linkX is 803.
  const int linkX = kSliderLeft + static_cast<int>(std::lround(127.0f * link));
  if (linkX > kSliderLeft) CopySprite(Rect(kSliderLeft, kSliderTop, linkX, kSliderBottom + 1), kSliderLeft, kSliderTop);
  PaintMeters();

  vcl::TCanvas& canvas = *picture.Canvas();
  PaintCurve(canvas);
  // The link slider's knob.
  canvas.Pen()->SetColor(CanvasColor(0xF0, 0xF0, 0xF0));
  canvas.Brush()->SetColor(CanvasColor(0xF0, 0xF0, 0xF0));
  // The slider knob sits on row 72, the lane's middle.
  canvas.Ellipse(linkX - 3, 72 - 3, linkX + 4, 72 + 4);
  canvas.Brush()->SetStyle(vcl::bsClear);
  canvas.Ellipse(linkX - 5, 72 - 5, linkX + 6, 72 + 6);
  // The value texts, centred on the knobs.
  for (int i = 0; i < 15; ++i) {
    const double q = Intensity(i);
    canvas.Font()->SetColor(CanvasColor(Channel(q, kTextR), Channel(q, kTextG), Channel(q, kTextB)));
    const std::string text = KnobText(i, p.K[i]);
    const vcl::TPoint c = KnobCentre(i);
    // Centres the text at about 5 pixels per character: "50ms" starts 10 left of the centre.
    canvas.TextOut(static_cast<int>(c.X - 2.5 * static_cast<double>(text.size())), c.Y - 5, text);
  }
}

}  // namespace tw::levelward
