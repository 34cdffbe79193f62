/*
 * Builds and drives the reverb editor window. MakeFace renders a fixed background once, plus a
 * copy whose LIB and POW buttons are drawn pressed. Each Paint copies that face into picture_,
 * lays the lit button, knobs, curves and readout over it, and shows the result. The geometry
 * methods turn the module's State into pixel positions, and HitTest uses those same positions, so
 * what is drawn is what can be grabbed. A left press records grab_ and field_, moves turn pixel
 * deltas into parameter steps through the module's EditParams, and the release clears the grab.
 */
#include "plugins/common/reverb/plugin/reverb_editor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "plugins/common/preset/pluglib.h"
#include "plugins/common/widgets/plugin_draw.h"
#include "plugins/common/widgets/plugin_widgets.h"
#include "widgets/guidraw.h"

namespace tw::reverb {

namespace {

// The decay curve's display and the filters' display.
constexpr int kCurveLeft = 136;
// Both displays span x 136 to 376, which is 240 pixels. LineX scales a value by 240, and the
// decay's 32 pixels of pre-delay plus 208 of reverb time add up to the same width.
constexpr int kCurveRight = 376;
constexpr int kUpperTop = 40;
constexpr int kUpperBase = 88;
constexpr int kLowerTop = 112;
constexpr int kLowerBase = 160;
// kHitRadius is a distance in pixels: Euclidean for the decay points, horizontal for the filter
// lines and vertical for the HiRatio line. kRatioReach is the width of the strip right of the
// HiFreq line where HiRatio is caught.
constexpr int kHitRadius = 5;
constexpr int kRatioReach = 4;
constexpr int kKnobSize = 11;

// Colours on the canvas (0x00BBGGRR).
constexpr vcl::TColor kReadoutColor = 0xFFC080;  // RGB(128, 192, 255)
constexpr vcl::TColor kCurveColor = 0xFFE0A0;
constexpr vcl::TColor kFilterColor = 0x80FFC0;
constexpr vcl::TColor kDampColor = 0x60C0FF;
constexpr vcl::TColor kHandleColor = 0xFFFFFF;

// The texts of the face: black, blurred; white, the same blur two pixels
// further right and down; black with blur 1 one pixel right and down.
void EmbossedText(TGUIDIB& face, int x, int y, const std::string& text, int size, int blur) {
  struct Pass {
    int dx, blur;
    TPixel color;
  };
  // Each pass renders the text as a mask into its own full-size layer, fills that layer with the
  // pass colour and draws it onto the face. Later passes therefore lie over earlier ones, and a
  // pass's offset moves x and y alike.
  const Pass passes[3] = {{0, blur, 0x000000u}, {2, blur, 0xFFFFFFu}, {1, 1, 0x000000u}};
  for (const Pass& p : passes) {
    TGUIDIB layer(face.Width(), face.Height());
    layer.Canvas()->Font()->SetName("Arial");
    layer.AlphaText(x + p.dx, y + p.dx, text, size, 4, p.blur);
    layer.FillColor(p.color);
    layer.DrawTo(&face, 0, 0);
  }
}

// Keeps curve points inside the upper display; for example, x 400 with bounds 136 and 376 becomes
// 376.
int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// A NaN passes unchanged, since both comparisons are false for it.
float Hold01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

// Vastroom and Vastbase are the kinds without a draggable early point. Each kind has its own seed,
// so its face noise comes out the same every time. A kind outside the switch gets an empty title,
// zero colours, no early drag and seed 0.
TReverbFaceStyle ReverbFaceStyle(TReverbKind kind) {
  switch (kind) {
    case TReverbKind::Amberhall: return {"Amberhall", 0xB2B0B2u, 0xC3C0C0u, true, 1};
    case TReverbKind::Ambermote: return {"Ambermote", 0xA2A0C2u, 0xC3C0D0u, true, 2};
    case TReverbKind::Vastroom: return {"Vastroom", 0xB2B0B2u, 0xC3C0C0u, false, 3};
    case TReverbKind::Vastnook: return {"Vastnook", 0xA2A0C2u, 0xC3C0D0u, true, 4};
    case TReverbKind::Vastbase: return {"Vastbase", 0xB2B0B2u, 0xC3C0C0u, false, 5};
  }
  return {"", 0, 0, false, 0};
}

TReverbEditor::TReverbEditor(TReverbModule& module)
    : TPlugEditor(module), reverb_(module), style_(ReverbFaceStyle(module.Kind())) {
  // The picture is 32-bit and the window's size, so Compose can copy whole scanlines of kWidth
  // TPixels into it. Its font and colour are those the readout is written with.
  picture_.SetPixelFormat(vcl::pf32bit);
  picture_.SetSize(kWidth, kHeight);
  picture_.Canvas()->Font()->SetName("Arial");
  picture_.Canvas()->Font()->SetHeight(-12);
  picture_.Canvas()->Font()->SetColor(kReadoutColor);
  // The events go to the private handlers. The shift state is dropped, and the release position is
  // ignored.
  OnPaint = [this](vcl::TObject*) { Paint(); };
  OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState, int x, int y) { MouseDown(b, x, y); };
  OnMouseMove = [this](vcl::TObject*, vcl::TShiftState, int x, int y) { MouseMove(x, y); };
  OnMouseUp = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState, int, int) { MouseUp(b); };
}

TReverbEditor::~TReverbEditor() = default;

// ------------------------------------------------------------ the face

void TReverbEditor::BeforeShow() {
  // The face is made once and kept for later shows.
  if (face_ == nullptr) MakeFace();
  // Factory presets are written to the module's registry section on this editor's first show only.
  // The flag belongs to the editor, so a newly created editor writes them again.
  if (!presetsWritten_) {
    presetsWritten_ = true;
    std::array<plug::TFactoryPreset, kReverbPresetCount> presets;
    for (int i = 0; i < kReverbPresetCount; ++i)
      presets[i] = {ReverbFactoryPresets()[i].name, ReverbFactoryPresets()[i].text};
    plug::WriteFactoryPresets(reverb_.Description().RegistrySection, presets);
  }
  SetClientSize(kWidth, kHeight);
}

void TReverbEditor::MakeFace() {
  auto face = std::make_unique<TGUIDIB>(kWidth, kHeight);
  // Seeding from the style makes the noise, and so the whole face, repeat exactly each time it is
  // made.
  TKitRandom rng(style_.Seed);
  face->MakeOpaque();
  face->NoiseGradient(0, 0, kWidth, kHeight, 0xC3C0C3u, 0xA2A0A2u, 0x313031u, 0x262626u, true, rng);
  BevelRect(*face, vcl::Rect(0, 0, kWidth, kHeight), 2, 1.2f);

  EmbossedText(*face, 15, 7, style_.Title, 16, 3);
  // Column 0 holds parameters 0 to 3 and column 1 holds 4 to 7, with rows 35 pixels apart. For
  // example, parameter 6 is column 1, row 2, with its label at (391, 106) and its lane at (392,
  // 122).
  for (int column = 0; column < 2; ++column) {
    for (int row = 0; row < 4; ++row) {
      EmbossedText(*face, column == 0 ? 15 : 391, 36 + 35 * row, ReverbLabel(reverb_.Kind(), 4 * column + row), 8,
                   2);
      const TSlider lane(106, 6, false, 0x000000u, style_.LaneColor);
      lane.DrawTo(face.get(), column == 0 ? 16 : 392, 52 + 35 * row);
    }
  }
  // The upper frame, y 32 to 96, surrounds the decay area 40 to 88; the lower frame, 104 to 168,
  // surrounds the filter area 112 to 160.
  for (const int top : {32, 104}) {
    BevelRect(*face, vcl::Rect(128, top, 384, top + 64), 2, 0.8f);
    const TDisplay display(252, 60, 0x004080u, 0x002040u, 0x000000u, 0x80A0C0u);
    display.DrawTo(face.get(), 130, top + 2);
  }

  // The lit copy differs in the buttons only.
  auto lit = std::make_unique<TGUIDIB>(kWidth, kHeight);
  // The copy is taken before any button is drawn, so the two faces differ only inside the button
  // rectangles, which is all Compose ever takes from litFace_.
  for (int y = 0; y < kHeight; ++y)
    std::memcpy(lit->ScanLine(y), face->ScanLine(y), static_cast<size_t>(kWidth) * sizeof(TPixel));
  struct Button {
    const char* caption;
    int dx;
    vcl::TRect at;
  };
  // The raised form goes on the face and the pressed form on the lit copy, at the same rectangle.
  for (const Button& b : {Button{"LIB", -6, kLibButton}, Button{"POW", -9, kPowButton}}) {
    const TGUIButtonC up(28, 28, style_.ButtonColor, 0x000000u, false, b.caption, 7, b.dx, 1);
    up.DrawTo(face.get(), b.at.Left, b.at.Top);
    const TGUIButtonC down(28, 28, style_.ButtonColor, 0x0040FFu, true, b.caption, 7, b.dx, 1);
    down.DrawTo(lit.get(), b.at.Left, b.at.Top);
  }
  knob_ = std::make_unique<TSliderT>(style_.LaneColor);
  // Until this point face_ is null, so Paint draws nothing.
  face_ = std::move(face);
  litFace_ = std::move(lit);
}

// ------------------------------------------------------------ geometry

vcl::TPoint TReverbEditor::KnobAt(int field) const {
  // For field 5 with value 0.5: column 1, row 1, giving (15 + 376 + 50, 85) = (441, 85). Values 0
  // to 1 move a knob over 100 pixels.
  const int column = field / 4, row = field % 4;
  return vcl::Point(15 + 376 * column + Nearest(reverb_.State.Value(field) * 100.0), 50 + 35 * row);
}

vcl::TPoint TReverbEditor::PreDelayPoint() const {
  // PreDelay 0.5 gives x 152 on the zero line.
  return vcl::Point(Nearest(kCurveLeft + 32.0 * reverb_.State.PreDelay), kUpperBase);
}

vcl::TPoint TReverbEditor::EarlyPoint() const {
  // ERLevel 1 lifts the point to y 40, the top of the display; ERLevel 0 leaves it on the zero
  // line.
  return vcl::Point(PreDelayPoint().X, Nearest(kUpperBase - 48.0 * reverb_.State.ERLevel));
}

vcl::TPoint TReverbEditor::Curb1Point() const {
  const TReverbParams& p = reverb_.State;
  // A bend's x is its share of the reverb time, measured from the pre-delay point. For example,
  // PreDelay 0.5, RevTime 0.5 and Curb1X 0.4 give 136 + 16 + 41.6, which rounds to 194.
  return vcl::Point(Nearest(kCurveLeft + 32.0 * p.PreDelay + 208.0 * p.RevTime * p.Curb1X),
                    Nearest(kUpperBase - 48.0 * p.Curb1Y));
}

vcl::TPoint TReverbEditor::Curb2Point() const {
  const TReverbParams& p = reverb_.State;
  return vcl::Point(Nearest(kCurveLeft + 32.0 * p.PreDelay + 208.0 * p.RevTime * p.Curb2X),
                    Nearest(kUpperBase - 48.0 * p.Curb2Y));
}

vcl::TPoint TReverbEditor::EndPoint() const {
  const TReverbParams& p = reverb_.State;
  // With PreDelay and RevTime both 1 the end lands at 376, the display's right edge.
  return vcl::Point(Nearest(kCurveLeft + 32.0 * p.PreDelay + 208.0 * p.RevTime), kUpperBase);
}

// A value of 0.5 gives x 256.
int TReverbEditor::LineX(int field) const { return Nearest(kCurveLeft + 240.0 * reverb_.State.Value(field)); }

// HiRatio 0.25 gives y 148; 1 gives the top, 112.
int TReverbEditor::HiRatioY() const { return Nearest(kLowerBase - 48.0 * reverb_.State.HiRatio); }

TReverbGrab TReverbEditor::HitTest(int x, int y, int* field) const {
  // The buttons come first, then the knobs; both are caught even while the power is off.
  if (kLibButton.Contains(x, y)) return TReverbGrab::kLibrary;
  if (kPowButton.Contains(x, y)) return TReverbGrab::kPower;
  for (int f = 0; f < 8; ++f) {
    const vcl::TPoint k = KnobAt(f);
    if (x >= k.X && x < k.X + kKnobSize && y >= k.Y && y < k.Y + kKnobSize) {
      if (field != nullptr) *field = f;
      return TReverbGrab::kSlider;
    }
  }
  // With the power off, nothing on the displays can be grabbed, matching what DrawCurves leaves
  // undrawn.
  if (!reverb_.PowerOn()) return TReverbGrab::kNone;

  // The nearest point within reach; on a tie the first of the list.
  struct Candidate {
    TReverbGrab grab;
    vcl::TPoint at;
  };
  TReverbGrab best = TReverbGrab::kNone;
  // The start value 5² + 1 = 26 admits squared distances up to 25. The strict < keeps the first of
  // equally near candidates.
  long bestDistance = static_cast<long>(kHitRadius) * kHitRadius + 1;
  auto consider = [&](const Candidate& c) {
    const long dx = x - c.at.X, dy = y - c.at.Y;
    const long d = dx * dx + dy * dy;
    if (d < bestDistance) {
      bestDistance = d;
      best = c.grab;
    }
  };
  consider({TReverbGrab::kPreDelay, PreDelayPoint()});
  // The early point is a candidate only in styles that draw its handle.
  if (style_.EarlyDrag) consider({TReverbGrab::kEarly, EarlyPoint()});
  consider({TReverbGrab::kEnd, EndPoint()});
  // A decay point within reach wins over any filter line.
  if (best != TReverbGrab::kNone) return best;

  // Only presses in the band y 107 to 165 reach the filter lines.
  if (y < kLowerTop - kHitRadius || y > kLowerBase + kHitRadius) return TReverbGrab::kNone;
  const int hiFreq = LineX(kHiFreq);
  // This is tested before the lines, so the strip right of HiFreq prefers the ratio. With HiFreq
  // at 256 and the ratio at 148, a press at (258, 150) grabs HiRatio, while one at (256, 150)
  // falls through and grabs the HiFreq line.
  if (x > hiFreq && x <= hiFreq + kRatioReach && std::abs(y - HiRatioY()) <= kHitRadius) return TReverbGrab::kHiRatio;
  // The nearest line within 5 pixels wins. On equal distances the first in the order HPF, LPF,
  // HiFreq is kept.
  int bestLine = kHitRadius + 1;
  for (const auto& [grab, f] : {std::pair{TReverbGrab::kHPF, int{kHPF}}, std::pair{TReverbGrab::kLPF, int{kLPF}},
                               std::pair{TReverbGrab::kHiFreq, int{kHiFreq}}}) {
    const int d = std::abs(x - LineX(f));
    if (d < bestLine) {
      bestLine = d;
      best = grab;
    }
  }
  return best;
}

// ------------------------------------------------------------ painting

void TReverbEditor::BlockChanged() { Paint(); }

void TReverbEditor::Paint() {
  // Nothing is drawn while hidden or before BeforeShow has made the face.
  if (!Visible() || face_ == nullptr) return;
  // The bends have fixed heights in this window.
  if (reverb_.State.Curb1Y != 0.5f || reverb_.State.Curb2Y != 0.18f) {
    reverb_.EditParams([](TReverbParams& p) {
      p.Curb1Y = 0.5f;
      p.Curb2Y = 0.18f;
    });
  }
  Compose();
  Canvas()->Draw(0, 0, &picture_);
}

void TReverbEditor::Compose() {
  // Every paint starts from the clean face, so nothing from the previous picture survives.
  for (int y = 0; y < kHeight; ++y)
    std::memcpy(picture_.ScanLine(y), face_->ScanLine(y), static_cast<size_t>(kWidth) * sizeof(TPixel));
  const vcl::TRect* lit = grab_ == TReverbGrab::kLibrary ? &kLibButton
                          : grab_ == TReverbGrab::kPower ? &kPowButton
                                                         : nullptr;
  if (lit != nullptr) {
    // Only the pressed button's rectangle is taken from the lit copy.
    for (int y = lit->Top; y < lit->Bottom; ++y)
      std::memcpy(picture_.ScanLine(y) + lit->Left, litFace_->ScanLine(y) + lit->Left,
                  static_cast<size_t>(lit->Width()) * sizeof(TPixel));
  }
  // The knobs are drawn each time because their positions follow the values.
  for (int f = 0; f < 8; ++f) {
    const vcl::TPoint k = KnobAt(f);
    knob_->DrawTo(&picture_, k.X, k.Y);
  }
  vcl::TCanvas& canvas = *picture_.Canvas();
  if (reverb_.PowerOn()) DrawCurves(canvas);
  const std::string readout = Readout();
  // The clear brush leaves the display visible behind the text.
  if (!readout.empty()) {
    canvas.Brush()->SetStyle(vcl::bsClear);
    canvas.TextOut(kReadoutAt.X, kReadoutAt.Y, readout);
  }
}

void TReverbEditor::DrawCurves(vcl::TCanvas& canvas) {
  vcl::TPen& pen = *canvas.Pen();
  pen.SetWidth(1);
  pen.SetStyle(vcl::psSolid);
  canvas.Brush()->SetStyle(vcl::bsClear);
  auto line = [&](vcl::TColor color, vcl::TPoint a, vcl::TPoint b) {
    pen.SetColor(color);
    canvas.MoveTo(a.X, a.Y);
    canvas.LineTo(b.X, b.Y);
  };
  auto handle = [&](vcl::TPoint p) {
    pen.SetColor(kHandleColor);
    // The handle is a 7 × 7 circle centred on p.
    canvas.Ellipse(p.X - 3, p.Y - 3, p.X + 4, p.Y + 4);
  };

  // The decay: up to the early reflections, down through both bends to the end.
  const vcl::TPoint pre = PreDelayPoint(), early = EarlyPoint(), c1 = Curb1Point(), c2 = Curb2Point(),
                    end = EndPoint();
  // Clamping affects only the drawing; points set beyond the display are drawn at its edge.
  auto inUpper = [](vcl::TPoint p) {
    return vcl::Point(Clamp(p.X, kCurveLeft, kCurveRight), Clamp(p.Y, kUpperTop, kUpperBase));
  };
  const vcl::TPoint curve[5] = {inUpper(pre), inUpper(early), inUpper(c1), inUpper(c2), inUpper(end)};
  for (int i = 0; i < 4; ++i) line(kCurveColor, curve[i], curve[i + 1]);
  handle(curve[0]);
  if (style_.EarlyDrag) handle(curve[1]);
  handle(curve[4]);

  // The filters: the low-cut and high-cut lines with their slopes, the
  // damping frequency and the share above it.
  const int hpf = LineX(kHPF), lpf = LineX(kLPF), hiFreq = LineX(kHiFreq), ratio = HiRatioY();
  constexpr int kSlope = 16;
  line(kFilterColor, vcl::Point(hpf, kLowerTop), vcl::Point(hpf, kLowerBase));
  line(kFilterColor, vcl::Point(lpf, kLowerTop), vcl::Point(lpf, kLowerBase));
  // Each filter line leans 16 pixels outward toward the base: HPF to the left, LPF to the right,
  // and neither past the display's edge.
  line(kFilterColor, vcl::Point(hpf, kLowerTop), vcl::Point(std::max(hpf - kSlope, kCurveLeft), kLowerBase));
  line(kFilterColor, vcl::Point(lpf, kLowerTop), vcl::Point(std::min(lpf + kSlope, kCurveRight), kLowerBase));
  line(kDampColor, vcl::Point(hiFreq, kLowerTop), vcl::Point(hiFreq, kLowerBase));
  // The share above the damping frequency is drawn as a level from the HiFreq line to the right
  // edge.
  line(kDampColor, vcl::Point(hiFreq, ratio), vcl::Point(kCurveRight, ratio));
  // The line handles sit at y 136, halfway down the lower display.
  const int middle = (kLowerTop + kLowerBase) / 2;
  handle(vcl::Point(hpf, middle));
  handle(vcl::Point(lpf, middle));
  handle(vcl::Point(hiFreq, middle));
  // The ratio handle sits 2 pixels right of the HiFreq line, inside the strip HitTest catches for
  // HiRatio.
  handle(vcl::Point(std::min(hiFreq + 2, kCurveRight), ratio));
}

std::string TReverbEditor::Readout() const {
  const TReverbKind kind = reverb_.Kind();
  const TReverbParams& p = reverb_.State;
  switch (grab_) {
    // A slider's readout uses the parameter field_ saved at the press.
    case TReverbGrab::kSlider: return ReverbReadout(kind, field_, p.Value(field_));
    case TReverbGrab::kPreDelay: return ReverbReadout(kind, kPreDelay, p.PreDelay);
    case TReverbGrab::kEarly: return ReverbReadout(kind, kERLevel, p.ERLevel);
    case TReverbGrab::kEnd: return ReverbReadout(kind, kRevTime, p.RevTime);
    case TReverbGrab::kHPF: return ReverbReadout(kind, kHPF, p.HPF);
    case TReverbGrab::kLPF: return ReverbReadout(kind, kLPF, p.LPF);
    case TReverbGrab::kHiFreq: return ReverbReadout(kind, kHiFreq, p.HiFreq);
    case TReverbGrab::kHiRatio: return ReverbReadout(kind, kHiRatio, p.HiRatio);
    // LIB, POW and no grab show no readout.
    default: return "";
  }
}

// ------------------------------------------------------------ the mouse

void TReverbEditor::MouseDown(vcl::TMouseButton button, int x, int y) {
  // A second press during a drag is ignored, as is any button but the left.
  if (button != vcl::mbLeft || grab_ != TReverbGrab::kNone) return;
  int field = -1;
  const TReverbGrab grab = HitTest(x, y, &field);
  if (grab == TReverbGrab::kNone) return;
  grab_ = grab;
  field_ = field;
  lastX_ = x;
  lastY_ = y;
  // The press position becomes the base for the first move's delta.
  SetMouseCapture(true);
  // Power toggles on the press itself, not on the release.
  if (grab == TReverbGrab::kPower) TogglePower();
  Paint();
}

void TReverbEditor::MouseMove(int x, int y) {
  // LIB and POW react to moves not at all.
  if (grab_ == TReverbGrab::kNone || grab_ == TReverbGrab::kLibrary || grab_ == TReverbGrab::kPower) return;
  const int dx = x - lastX_, dy = y - lastY_;
  // Each delta is taken from the previous event, so successive steps add up to the whole mouse
  // movement.
  lastX_ = x;
  lastY_ = y;
  if (dx == 0 && dy == 0) return;
  Drag(dx, dy);
  Paint();
}

void TReverbEditor::MouseUp(vcl::TMouseButton button) {
  if (button != vcl::mbLeft || grab_ == TReverbGrab::kNone) return;
  const TReverbGrab grab = grab_;
  // The grab is cleared before the paint, so the lit button and the readout disappear.
  grab_ = TReverbGrab::kNone;
  field_ = -1;
  SetMouseCapture(false);
  Paint();
  // The library opens after the release, wherever the mouse is then.
  if (grab == TReverbGrab::kLibrary) OpenLibrary();
}

void TReverbEditor::Drag(int dx, int dy) {
  const TReverbGrab grab = grab_;
  const int field = field_;
  // grab, field and the deltas are copied into the lambda, so the change depends only on those
  // values.
  reverb_.EditParams([grab, field, dx, dy](TReverbParams& p) {
    switch (grab) {
      // A slider moves 0.01 per pixel, so 10 pixels right add 0.1. The filter lines use 1/240 per
      // pixel and the end point 1/208, matching the geometry, so a point follows the mouse.
      case TReverbGrab::kSlider: p.Value(field) += dx * 0.01f; break;
      case TReverbGrab::kPreDelay: p.PreDelay += dx / 32.0f; break;
      case TReverbGrab::kEarly:
        p.PreDelay += dx / 32.0f;
        p.ERLevel -= dy / 48.0f;
        break;
      case TReverbGrab::kEnd: p.RevTime += dx / 208.0f; break;
      case TReverbGrab::kHPF: p.HPF += dx / 240.0f; break;
      case TReverbGrab::kLPF: p.LPF += dx / 240.0f; break;
      case TReverbGrab::kHiFreq: p.HiFreq += dx / 240.0f; break;
      case TReverbGrab::kHiRatio: p.HiRatio -= dy / 48.0f; break;
      default: break;
    }
    // Values are held to 0 … 1 first, then the pair rules run on the held values.
    for (int i = 0; i < kReverbValueCount; ++i) p.Value(i) = Hold01(p.Value(i));
    p.Curb1X = std::min(p.Curb1X, 0.99f);
    p.Curb2X = std::max(p.Curb2X, 0.01f);
    if (p.Curb1X > p.Curb2X) p.Curb2X = p.Curb1X;
    // The dragged filter pushes the other. If HPF is dragged to 0.6 past LPF 0.5, LPF becomes 0.6;
    // if LPF is dragged to 0.4 below HPF 0.5, HPF becomes 0.4.
    if (p.HPF > p.LPF) {
      if (grab == TReverbGrab::kLPF) {
        p.HPF = p.LPF;
      } else {
        p.LPF = p.HPF;
      }
    }
    // LoFreq is never dragged here, so it is the one lowered to HiFreq.
    if (p.LoFreq > p.HiFreq) p.LoFreq = p.HiFreq;
  });
}

}  // namespace tw::reverb
