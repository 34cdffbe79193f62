/*
 * Draws the window from two prebuilt faces and turns mouse drags into knob values. MakeFace runs
 * once, on the first BeforeShow, and gives both faces everything but the lamp. Each Paint composes
 * picture_ from the face that matches the module's power, adds every knob's pointer, then blits it
 * if the window is visible. A left press either hits the button column or grabs a knob into grab_
 * with mouse capture; each move then runs Follow until the left release.
 */
#include "plugins/effects/Wobbet/library/wobbet_editor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "plugins/common/widgets/layer_paint.h"
#include "plugins/common/widgets/plugin_widgets.h"
#include "widgets/guidraw.h"

namespace tw::wobbet {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The face's colours (0xRRGGBB).
constexpr TPixel kMetal1 = 0x3C4044u;
constexpr TPixel kMetal2 = 0x24262Au;
constexpr TPixel kLabelColor = 0xE8E8E8u;
constexpr TPixel kScaleTextColor = 0xB8B8B8u;
constexpr TPixel kButtonFace = 0x505458u;
constexpr TPixel kLampColor = 0xFF3018u;
// The seed of the brushed metal, so that every window looks alike.
constexpr std::uint32_t kFaceSeed = 178;

struct TText {
  int X, Y;
  const char* Text;
};

// The knobs' labels (size 7) and their scales' texts (size 6).
constexpr TText kLabels[] = {{24, 94, "Tremolo Depth"}, {77, 149, "Chorus Size"}, {123, 94, "Chorus Depth"},
                             {175, 149, "Wow Freq."},   {224, 94, "Wow Depth"},   {275, 149, "Dry-Wet"},
                             {331, 94, "Gain"}};
constexpr TText kScaleTexts[] = {
    {335, 34, "0db"},  {301, 86, "-12db"}, {362, 86, "12db"},  {295, 56, "-6db"},  {367, 56, "6db"},
    {93, 98, "10ms"},  {65, 143, "1ms"},   {119, 143, "100ms"}, {191, 98, "50%"},  {171, 143, "0%"},
    {215, 143, "100%"}, {283, 98, "50:50"}, {256, 143, "100:0"}, {311, 143, "0:100"}};

// Copies row by row, sized by from, so to must be at least as wide and tall; every caller here
// passes kWidth by kHeight images.
void CopyAll(const vcl::TBitmap& from, vcl::TBitmap& to) {
  for (int y = 0; y < from.Height(); ++y)
    std::memcpy(to.ScanLine(y), from.ScanLine(y), static_cast<size_t>(from.Width()) * sizeof(TPixel));
}

}  // namespace

TWobbetEditor::TWobbetEditor(TWobbetModule& module) : TPlugEditor(module), wobbet_(module) {
  picture_.SetPixelFormat(vcl::pf32bit);
  picture_.SetSize(kWidth, kHeight);
  OnPaint = [this](vcl::TObject*) { Paint(); };
  OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState, int x, int y) { HandleDown(b, x, y); };
  OnMouseMove = [this](vcl::TObject*, vcl::TShiftState, int x, int y) { HandleMove(x, y); };
  OnMouseUp = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState, int, int) { HandleUp(b); };
}

TWobbetEditor::~TWobbetEditor() = default;

// ------------------------------------------------------------ the rules

void TWobbetEditor::PointerPoint(const TKnob& k, double degrees, double r, double& x, double& y) {
  // Angles run clockwise from straight down on screen: v = 0 gives 45 degrees, down-left; v = 0.5
  // gives 180, straight up; v = 1 gives 315, down-right.
  const double t = degrees * kPi / 180.0;
  x = k.X - r * std::sin(t);
  y = k.Y + r * std::cos(t);
}

float TWobbetEditor::KnobValue(const TKnob& k, int x, int y) {
  // This is the inverse of PointerPoint: a press straight above the centre comes out at 180
  // degrees, so v = 0.5.
  double t = std::atan2(-static_cast<double>(x - k.X), static_cast<double>(y - k.Y)) * 180.0 / kPi;
  if (t < 0.0) t += 360.0;
  // The 90-degree gap below the knob snaps to the ends, so a drag through it jumps between 0 and
  // 1.
  t = std::clamp(t, 45.0, 315.0);
  return static_cast<float>((t - 45.0) / 270.0);
}

int TWobbetEditor::KnobAt(int x, int y) {
  int hit = -1;
  for (int i = 0; i < kKnobCount; ++i)
    if (std::abs(x - kKnobs[i].X) <= kGrabReach && std::abs(y - kKnobs[i].Y) <= kGrabReach) hit = i;
  return hit;
}

// ------------------------------------------------------------ the face

void TWobbetEditor::BeforeShow() {
  if (face_ == nullptr) MakeFace();
  SetClientSize(kWidth, kHeight);
}

void TWobbetEditor::MakeFace() {
  auto face = std::make_unique<TGUIDIB>(kWidth, kHeight);
  face->MakeOpaque();
  TKitRandom rng(kFaceSeed);
  face->MetalGradient(0, 0, kWidth, kHeight, kMetal1, kMetal2, 0x141414u, 0x101010u, rng);
  face->BevelFrame(0x6C7074u, 0x101214u);

  // Scales and knobs: the three scales sweep 270 degrees through the top.
  const float from = static_cast<float>(3.0 * kPi / 4.0), to = static_cast<float>(9.0 * kPi / 4.0);
  for (int i = 0; i < kKnobCount; ++i) {
    const TKnob& k = kKnobs[i];
    const bool gain = i == 6;
    const TDIVLine scale(gain ? 25 : 21, from, to, gain ? 6 : 2, static_cast<float>(k.Radius), 1.5f, 1.5f, 1.5f, 2.5f,
                         0xFFFFFFu, false);
    scale.DrawTo(face.get(), k.X, k.Y);
    const TDial3 dial(k.Radius, k.Radius - 2, 0x828082u, 0xD3D0D3u, 2.0f, 8, 0.5f);
    dial.DrawTo(face.get(), k.X, k.Y);
  }

  // Buttons.
  const TGUIButton power(32, 14, kButtonFace, 0xFFFFFFu, false, "POWER", -15, 0);
  power.DrawTo(face.get(), kPowerButton.Left, kPowerButton.Top);
  const TGUIButton lib(32, 14, kButtonFace, 0xFFFFFFu, false, "LIB", -6, 0);
  lib.DrawTo(face.get(), kLibButton.Left, kLibButton.Top);

  // Texts: the title over its black shadow, the labels, the scales' texts.
  LayerText(*face, 7, 6, "Wobbet", 15, 0, 0x000000u);
  // Drawn after the black copy at 7, 6, so the white sits on top with the shadow one pixel down
  // and right.
  LayerText(*face, 6, 5, "Wobbet", 15, 0, 0xFFFFFFu);
  for (const TText& t : kLabels) LayerText(*face, t.X, t.Y, t.Text, 7, 0, kLabelColor);
  // One 0% / 50% / 100% set for each large knob at 52, 148 and 244, which are 96 pixels apart;
  // Gain's texts come from kScaleTexts.
  for (const int x0 : {0, 96, 192}) {
    LayerText(*face, x0 + 47, 34, "50%", 6, 0, kScaleTextColor);
    LayerText(*face, x0 + 23, 86, "0%", 6, 0, kScaleTextColor);
    LayerText(*face, x0 + 73, 86, "100%", 6, 0, kScaleTextColor);
  }
  for (const TText& t : kScaleTexts) LayerText(*face, t.X, t.Y, t.Text, 6, 0, kScaleTextColor);

  // The two copies differ in the lamp only.
  auto face2 = std::make_unique<TGUIDIB>(kWidth, kHeight);
  // The copy must come before the lamps are drawn, or the lit face would carry the unlit lamp
  // beneath it.
  CopyAll(*face, *face2);
  const TLED unlit(10, 16, kLampColor, false);
  unlit.DrawTo(face.get(), kLamp.X, kLamp.Y);
  const TLED lit(10, 16, kLampColor, true);
  lit.DrawTo(face2.get(), kLamp.X, kLamp.Y);
  face_ = std::move(face);
  face2_ = std::move(face2);
}

void TWobbetEditor::BlockChanged() { Paint(); }

void TWobbetEditor::Compose() {
  // Copying a whole face each time wipes the previous pointers; face_ must exist, which Paint
  // checks.
  CopyAll(wobbet_.PowerOn() ? *face2_ : *face_, picture_);
  for (int i = 0; i < kKnobCount; ++i) {
    const TKnob& k = kKnobs[i];
    const double a = PointerAngle(wobbet_.State.Knob(i));
    double x1, y1, x2, y2;
    // For a large knob, r = 26, so the pointer runs from radius 17 to 24.
    PointerPoint(k, a, k.Radius - 9, x1, y1);
    PointerPoint(k, a, k.Radius - 2, x2, y2);
    LayerLine(picture_, x1, y1, x2, y2, 2.0f, 0x000000u);
  }
}

void TWobbetEditor::Paint() {
  // A BlockChanged before the first show finds no face and draws nothing.
  if (face_ == nullptr) return;
  Compose();
  if (Visible()) Canvas()->Draw(0, 0, &picture_);
}

// ------------------------------------------------------------ the hand

void TWobbetEditor::HandleDown(vcl::TMouseButton button, int x, int y) {
  if (button != vcl::mbLeft || grab_ >= 0) return;
  // Any y below 24 toggles power, including a y above the drawn button's top at 8.
  if (x >= 352 && x <= 384 && y <= 38) {
    if (y < 24) {
      TogglePower();
      Paint();
    } else {
      OpenLibrary();
      Paint();
    }
    return;
  }
  const int knob = KnobAt(x, y);
  if (knob < 0) return;
  grab_ = knob;
  // Capture keeps moves and the release arriving when the pointer leaves the window; the Follow
  // call makes the press itself set the knob to its angle.
  SetMouseCapture(true);
  Follow(x, y);
}

void TWobbetEditor::HandleMove(int x, int y) {
  if (grab_ >= 0) Follow(x, y);
}

void TWobbetEditor::HandleUp(vcl::TMouseButton button) {
  if (button != vcl::mbLeft || grab_ < 0) return;
  grab_ = -1;
  SetMouseCapture(false);
}

void TWobbetEditor::Follow(int x, int y) {
  const int i = grab_;
  const float v = KnobValue(kKnobs[i], x, y);
  // Every step of a drag goes through Edit, not only the last value.
  wobbet_.Edit([&] { wobbet_.State.Knob(i) = v; });
  Paint();
}

}  // namespace tw::wobbet
