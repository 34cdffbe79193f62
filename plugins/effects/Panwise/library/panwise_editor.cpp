/*
 * Builds Panwise's editor face once and repaints over it. BeforeShow calls MakeFace on the first
 * show, which fills face_ with everything that never changes. Each Paint copies face_ row by row
 * into picture_, then draws what depends on the module's State on top and puts picture_ on the
 * window. The mouse handlers keep press_ and slider_ across a press, drag and release. Every
 * switch or slider change goes through panwise_.Edit and is followed by a repaint.
 */
#include "plugins/effects/Panwise/library/panwise_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "plugins/common/preset/pluglib.h"
#include "plugins/common/widgets/plugin_widgets.h"
#include "widgets/guidraw.h"
#include "widgets/pixel_math.h"

namespace tw::panwise {

namespace {

// Used only by ValueText, to show the threshold and fade in radians.
constexpr double kPi = 3.14159265358979323846;

// The face's colours (0xRRGGBB).
constexpr TPixel kButtonFace = 0x607080u;
constexpr TPixel kTextColor = 0xD0D8E0u;
constexpr TPixel kLineColor = 0x506070u;

// Colours on the canvas (0x00BBGGRR).
constexpr vcl::TColor kBright = 0xFFF0E0;
constexpr vcl::TColor kDim = 0x806860;
constexpr vcl::TColor kCurveBright = 0x40E0FF;
constexpr vcl::TColor kCurveDim = 0x406070;
constexpr vcl::TColor kDiscColor = 0xE0C080;

// Buttons: left, top (40 x 16).
constexpr vcl::TPoint kSplitAt{8, 104};
constexpr vcl::TPoint kStereoAt{8, 248};
constexpr vcl::TPoint kLibraryAt{288, 8};
constexpr vcl::TPoint kOnAt{336, 8};

// Draws the text into an empty layer the size of the face, colours that layer's covered pixels
// kTextColor, and blends it onto the face at 0, 0, so the text has no box behind it.
void FaceText(TGUIDIB& face, int x, int y, const std::string& text, int size) {
  TGUIDIB layer(face.Width(), face.Height());
  layer.Canvas()->Font()->SetName("Arial");
  layer.Canvas()->Font()->SetStyle(vcl::fsBold);
  layer.AlphaText(x, y, text, size, 4, 1);
  layer.FillColor(kTextColor);
  layer.DrawTo(&face, 0, 0);
}

// One-pixel lines of the face: opaque rectangles of a layer, coloured.
void Lines(TGUIDIB& face, const std::vector<vcl::TRect>& rects, TPixel color) {
  TGUIDIB layer(face.Width(), face.Height());
  for (const vcl::TRect& r : rects) layer.OpaqueRect(r);
  layer.FillColor(color);
  layer.DrawTo(&face, 0, 0);
}

// All four bounds are inclusive, unlike the Split and Stereo tests in Pressed, which use strict
// bounds.
bool Inside(int x, int y, int left, int top, int right, int bottom) {
  return x >= left && x <= right && y >= top && y <= bottom;
}

}  // namespace

// picture_ is 32-bit and the face's size, so Paint can copy each face row into it as TPixels. The
// event lambdas only forward to the private handlers.
TFo_VeskDisp::TFo_VeskDisp(TPanwiseModule& module) : TPlugEditor(module), panwise_(module) {
  picture_.SetPixelFormat(vcl::pf32bit);
  picture_.SetSize(kWidth, kHeight);
  picture_.Canvas()->Font()->SetName("Arial");
  picture_.Canvas()->Font()->SetHeight(-11);
  OnPaint = [this](vcl::TObject*) { Paint(); };
  OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState, int x, int y) { Pressed(b, x, y); };
  OnMouseMove = [this](vcl::TObject*, vcl::TShiftState, int x, int y) { Moved(x, y); };
  OnMouseUp = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState, int, int) { Released(b); };
}

TFo_VeskDisp::~TFo_VeskDisp() = default;

// ------------------------------------------------------------ the rules

std::string TFo_VeskDisp::ValueText(int slider, float v) {
  char text[32];
  // Each slider's 0 .. 1 value becomes its shown unit. The threshold is v·pi, so 0.5 gives "1.57".
  // Centre and side are 200·v percent, so 0.5 gives "100". Quality is 4·v + 1, in 1 .. 5. Fade is
  // v·pi/2. Every other slider shows 400·v − 200, so 0.75 gives "100".
  switch (slider) {
    case kThreshold: std::snprintf(text, sizeof text, "%.2f", v * kPi); break;
    case kCenter:
    case kSide: std::snprintf(text, sizeof text, "%.0f", 200.0 * v); break;
    case kQuality: std::snprintf(text, sizeof text, "%.0f", 4.0 * v + 1.0); break;
    case kFade: std::snprintf(text, sizeof text, "%.2f", v * kPi / 2.0); break;
    default: std::snprintf(text, sizeof text, "%.0f", 400.0 * v - 200.0); break;
  }
  return text;
}

// v = 0 gives 60 and v = 1 gives 300. The 8-wide knob's middle is then 64 + 240·v, which is the x
// that Moved turns back into v.
int TFo_VeskDisp::KnobX(float v) { return kit::RoundI(60.0 + 240.0 * v); }
// Gain 0 maps to 91, gain 1 to 64 (the graph's horizontal grid line) and gain 2 to 37.
int TFo_VeskDisp::GainY(double gain) { return kit::RoundI(91.0 - 27.0 * gain); }
// Phase 0 maps to 16 and 1 to 368. The clamp keeps threshold ± fade/2 inside the graph when the
// slope reaches past either end.
int TFo_VeskDisp::PhaseX(double v) { return std::clamp(kit::RoundI(16.0 + 352.0 * v), 16, 368); }

// ------------------------------------------------------------ the face

void TFo_VeskDisp::BeforeShow() {
  // The face is built once per window; later shows reuse it.
  if (face_ == nullptr) MakeFace();
  // Only the first show of this window writes the module's registry section, with an empty preset
  // list.
  if (!flagSet_) {
    flagSet_ = true;
    plug::WriteFactoryPresets(panwise_.Description().RegistrySection, {});
  }
  SetClientSize(kWidth, kHeight);
}

void TFo_VeskDisp::MakeFace() {
  auto face = std::make_unique<TGUIDIB>(kWidth, kHeight);
  face->MakeOpaque();
  face->LinearGradient(0, 0, kWidth, kHeight, 0x586068u, 0x24282Cu);
  face->BevelFrame(0x8890A0u, 0x101418u);

  // pressed points at the member that keeps a button's pressed look. Library has none, because a
  // press on it opens the library and never sets press_.
  struct Button {
    const char* caption;
    int dx;
    vcl::TPoint at;
    std::unique_ptr<TGUIDIB>* pressed;
  };
  const Button buttons[4] = {{"Split", -13, kSplitAt, &Im_Split},
                             {"Stereo", -16, kStereoAt, &Im_Stereo},
                             {"Library", -20, kLibraryAt, nullptr},
                             {"ON", -3, kOnAt, &Im_ON}};
  for (const Button& b : buttons) {
    // The raised look is baked into the face. The pressed look is a separate image that Paint
    // overlays only while press_ names that button.
    const TGUIButton up(40, 16, kButtonFace, 0x000000u, false, b.caption, b.dx, 0);
    up.DrawTo(face.get(), b.at.X, b.at.Y);
    if (b.pressed != nullptr)
      *b.pressed = std::make_unique<TGUIButton>(40, 16, kButtonFace, 0xFF0000u, true, b.caption, b.dx, 0);
  }
  // Each slider gets a 240-wide lane from x 64, seven pixels below its row, and a value box at x
  // 320.
  for (int i = 0; i < kValueCount; ++i) {
    const TSliderLane lane(240, 3, 0x101418u, 0x8090A0u);
    lane.DrawTo(face.get(), 64, kRows[i] + 7);
    const TDisplay box(40, 16, 0x203040u, 0x101820u, 0x000000u, 0x8090A0u);
    box.DrawTo(face.get(), 320, kRows[i]);
  }
  {
    // The gain graph has vertical lines at x 16, 104, 192, 280 and 368 (0 .. 1 of pi in quarters).
    // Its horizontal line at y 64 is GainY(1).
    const TDisplay graph(368, 64, 0x203040u, 0x101820u, 0x000000u, 0x8090A0u);
    graph.DrawTo(face.get(), 8, 32);
    std::vector<vcl::TRect> grid;
    for (int i = 0; i < 5; ++i) grid.push_back(vcl::Rect(16 + 88 * i, 37, 17 + 88 * i, 92));
    grid.push_back(vcl::Rect(16, 64, 369, 65));
    Lines(*face, grid, kLineColor);
  }
  {
    // The position strip has an axis at y 232 and 41 ticks every 8.8 pixels from 16 to 368. Every
    // tenth tick (i = 0, 10, 20, 30, 40) reaches 4 pixels instead of 2.
    const TDisplay strip(368, 16, 0x203040u, 0x101820u, 0x000000u, 0x8090A0u);
    strip.DrawTo(face.get(), 8, 224);
    std::vector<vcl::TRect> ticks = {vcl::Rect(16, 232, 369, 233)};
    for (int i = 0; i <= 40; ++i) {
      const int x = kit::RoundI(16.0 + 8.8 * i);
      const int reach = i % 10 == 0 ? 4 : 2;
      ticks.push_back(vcl::Rect(x, 232 - reach, x + 1, 233 + reach));
    }
    Lines(*face, ticks, kLineColor);
  }
  FaceText(*face, 8, 4, "Panwise", 16);
  FaceText(*face, 11, 130, "Center", 7);
  FaceText(*face, 11, 154, "LR", 7);
  FaceText(*face, 11, 178, "Quality", 7);
  FaceText(*face, 11, 202, "Fade", 7);
  // Places a percent sign beside the value boxes of the rows at 128, 152 and 248.
  for (const int y : {130, 154, 251}) FaceText(*face, 366, y, "% ", 7);
  Im_Slider = std::make_unique<TDisplay>(8, 16, 0xC8D0D8u, 0x788088u, 0xFFFFFFu, 0x303438u);
  // face_ is set last, because Paint treats a null face_ as "not built yet".
  face_ = std::move(face);
}

// ------------------------------------------------------------ painting

void TFo_VeskDisp::Paint() {
  // Before the first BeforeShow there is no face to copy, so nothing is drawn.
  if (!Visible() || face_ == nullptr) return;
  // Copying the whole face each time wipes the previous overlay, so pressed looks and moved knobs
  // leave no trace.
  for (int y = 0; y < kHeight; ++y)
    std::memcpy(picture_.ScanLine(y), face_->ScanLine(y), static_cast<size_t>(kWidth) * sizeof(TPixel));
  const TStereoImageParams& p = panwise_.State;
  const bool power = p.Power != 0;
  if (press_ == TPress::kOn) Im_ON->DrawTo(&picture_, kOnAt.X, kOnAt.Y);
  if (press_ == TPress::kSplit) Im_Split->DrawTo(&picture_, kSplitAt.X, kSplitAt.Y);
  if (press_ == TPress::kStereo) Im_Stereo->DrawTo(&picture_, kStereoAt.X, kStereoAt.Y);

  vcl::TCanvas& c = *picture_.Canvas();
  c.Brush()->SetStyle(vcl::bsClear);
  for (int i = 0; i < kValueCount; ++i) {
    Im_Slider->DrawTo(&picture_, KnobX(p.Value[i]), kRows[i]);
    // A value is shown bright only if power is on and its own stage is on. The width row follows
    // Stereo, and every other row follows Split.
    const bool stage = i == kImageWidth ? p.Stereo != 0 : p.Split != 0;
    c.Font()->SetColor(power && stage ? kBright : kDim);
    c.TextOut(324, kRows[i] + 1, ValueText(i, p.Value[i]));
  }
  if (power) {
    // Where the channels stand: R at the width value, L mirrored.
    const double u = p.Value[kImageWidth];
    c.Pen()->SetColor(kDiscColor);
    c.Brush()->SetStyle(vcl::bsSolid);
    c.Brush()->SetColor(kDiscColor);
    c.Font()->SetColor(0x000000);
    // R's disc starts at 11 + 352·u and L's at the mirror of it. The disc centre x + 5 therefore
    // lands on the strip's 16 .. 368 scale. For u = 0.75, R is at 275 and L at 99. For u = 0.5,
    // both sit at 187.
    for (const auto& [x, label] : {std::pair{kit::RoundI(11.0 + 352.0 * u), "R"},
                                   std::pair{kit::RoundI(11.0 + 352.0 * (1.0 - u)), "L"}}) {
      c.Ellipse(x, 227, x + 10, 237);
      // The brush is cleared so the label is drawn without a background, then made solid again for
      // the next disc.
      c.Brush()->SetStyle(vcl::bsClear);
      c.TextOut(x + 5 - c.TextWidth(label) / 2, 232 - c.TextHeight(label) / 2, label);
      c.Brush()->SetStyle(vcl::bsSolid);
    }
    c.Brush()->SetStyle(vcl::bsClear);
    // The gain over the phase difference: centre gain up to the transition,
    // a slope across it, side gain beyond.
    const double threshold = p.Value[kThreshold], fade = p.Value[kFade];
    // The stored values 0 .. 1 are gains 0 .. 2, so a value of 0.5 sits on the unity line at y 64.
    const int yc = GainY(2.0 * p.Value[kCenter]), ys = GainY(2.0 * p.Value[kSide]);
    c.Pen()->SetColor(p.Split != 0 ? kCurveBright : kCurveDim);
    // With threshold 0.5 and fade 0.2, the curve is flat at yc up to x 157, slopes to ys at x 227,
    // and then stays flat to 368.
    c.Polyline({vcl::Point(16, yc), vcl::Point(PhaseX(threshold - fade / 2.0), yc),
                vcl::Point(PhaseX(threshold + fade / 2.0), ys), vcl::Point(368, ys)});
    // The curve's end pixel at (368, ys) is set separately, in the line's colour.
    c.SetPixels(368, ys, p.Split != 0 ? kCurveBright : kCurveDim);
  }
  // The finished picture goes to the window in one draw.
  Canvas()->Draw(0, 0, &picture_);
}

// ------------------------------------------------------------ the hand

void TFo_VeskDisp::Pressed(vcl::TMouseButton button, int x, int y) {
  // Only the left button starts anything, and a second press while one is held is ignored.
  if (button != vcl::mbLeft || press_ != TPress::kNone) return;
  // Library neither sets press_ nor captures the mouse, so its release is ignored.
  if (Inside(x, y, 288, 8, 327, 23)) {
    OpenLibrary();
    return;
  }
  // On toggles at the press. Its pressed look lasts until Released clears press_.
  if (Inside(x, y, 336, 8, 375, 23)) {
    press_ = TPress::kOn;
    TogglePower();
  } else if (x > 8 && x < 48 && y > 103 && y < 120) {
    press_ = TPress::kSplit;
    // The toggle runs inside Edit, so the module handles it like any other state change.
    panwise_.Edit([this] { panwise_.State.Split = panwise_.State.Split != 0 ? 0 : 1; });
  } else if (x > 8 && x < 48 && y > 247 && y <= 263) {
    press_ = TPress::kStereo;
    panwise_.Edit([this] { panwise_.State.Stereo = panwise_.State.Stereo != 0 ? 0 : 1; });
  } else if (x >= 60 && x <= 307) {
    for (int i = 0; i < kValueCount; ++i)
      if (y >= kRows[i] && y <= kRows[i] + 15) slider_ = i;
    if (slider_ < 0) return;
    press_ = TPress::kSlider;
  } else {
    return;
  }
  // Capture keeps Moved and Released coming while the mouse is outside the window.
  SetMouseCapture(true);
  Paint();
}

void TFo_VeskDisp::Moved(int x, int) {
  if (press_ != TPress::kSlider || slider_ < 0) return;
  // x = 64 gives 0, x = 184 gives 0.5, and x = 304 or beyond gives 1.
  const float v = std::clamp(static_cast<float>(x - 64) / 240.0f, 0.0f, 1.0f);
  // The lambda takes its own copy of the index, not the member.
  const int slider = slider_;
  panwise_.Edit([this, slider, v] {
    panwise_.State.Value[slider] = v;
    // LimitFade runs after every slider change, so a threshold move can also shorten the fade.
    LimitFade(panwise_.State);
  });
  Paint();
}

void TFo_VeskDisp::Released(vcl::TMouseButton button) {
  // A release with no press held, such as after Library, does nothing.
  if (button != vcl::mbLeft || press_ == TPress::kNone) return;
  // press_ is cleared before Paint so the pressed look disappears in this repaint.
  press_ = TPress::kNone;
  slider_ = -1;
  Paint();
  SetMouseCapture(false);
}

}  // namespace tw::panwise
