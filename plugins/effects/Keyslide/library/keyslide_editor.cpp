/*
 * Keyslide's window draws the state block and turns mouse presses into edits of it. MakeFace
 * builds the static background once, plus a copy with the ON button lit. Compose copies one of the
 * two into picture_ and draws the slider knobs, the shift marker, the dial pointers and the
 * readouts from keyslide_.State, and Paint composes and then blits when the window is visible.
 * HandleDown chooses a grab from where the press lands. Follow writes the new value inside
 * keyslide_.Edit and repaints, and HandleUp releases the grab. BlockChanged repaints so that
 * changes made elsewhere show.
 */
#include "plugins/effects/Keyslide/library/keyslide_editor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "plugins/common/preset/pluglib.h"
#include "plugins/common/widgets/layer_paint.h"
#include "plugins/common/widgets/plugin_widgets.h"
#include "widgets/guidraw.h"

namespace tw::keyslide {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The face's colours (0xRRGGBB).
constexpr TPixel kStripCentre = 0x182838u;
constexpr TPixel kStripEdge = 0x081018u;
constexpr TPixel kSunkenLight = 0x101820u;
constexpr TPixel kSunkenShadow = 0x6080A0u;
constexpr TPixel kScaleColor = 0x80C0FFu;
constexpr TPixel kButtonFace = 0x304860u;
constexpr TPixel kButtonLit = 0x4070A0u;
constexpr TPixel kLitText = 0xFFC040u;
// The seed of the face's noise, so that every window looks alike.
constexpr std::uint32_t kFaceSeed = 108;

constexpr int kStripLeft = 8;
constexpr int kStripTop = 8;
constexpr int kStripRight = 280;
constexpr int kSliderLeft = 40;
constexpr int kSliderRight = 240;  // exclusive
constexpr int kSliderLane = 44;
// The slider's travel in pixels, the same 192 that KnobX and Follow use.
constexpr int kSliderReach = 192;
constexpr int kDialReach = 22;

// Copies rows Top .. Bottom - 1 and Width pixels from Left. Both bitmaps must cover r.
void CopyRect(const vcl::TBitmap& from, vcl::TBitmap& to, const vcl::TRect& r) {
  for (int y = r.Top; y < r.Bottom; ++y)
    std::memcpy(to.ScanLine(y) + r.Left, from.ScanLine(y) + r.Left, static_cast<size_t>(r.Width()) * sizeof(TPixel));
}

// The test is a square of side 2 * reach + 1 around the centre, not a circle.
bool Near(vcl::TPoint centre, int x, int y, int reach) {
  return std::abs(x - centre.X) <= reach && std::abs(y - centre.Y) <= reach;
}

}  // namespace

TKeyslideEditor::TKeyslideEditor(TKeyslideModule& module) : TPlugEditor(module), keyslide_(module) {
  picture_.SetPixelFormat(vcl::pf32bit);
  picture_.SetSize(kWidth, kHeight);
  vcl::TFont* font = picture_.Canvas()->Font();
  font->SetName("Arial");
  font->SetSize(10);
  font->SetStyle(vcl::fsBold);
  // The handlers are set before MakeFace, so a paint that arrives earlier finds face_ null and
  // returns.
  OnPaint = [this](vcl::TObject*) { Paint(); };
  OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState, int x, int y) { HandleDown(b, x, y); };
  OnMouseMove = [this](vcl::TObject*, vcl::TShiftState, int x, int y) { HandleMove(x, y); };
  OnMouseUp = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState, int, int) { HandleUp(b); };
  MakeFace();
  // Keyslide brings no presets: only the mark that they were written.
  plug::WriteFactoryPresets(module.Description().RegistrySection, std::span<const plug::TFactoryPreset>());
}

TKeyslideEditor::~TKeyslideEditor() = default;

// ------------------------------------------------------------ the rules

int TKeyslideEditor::KnobX(float v) { return kSliderLeft + Nearest(v * 192.0); }

// Maps -1200 .. +1200 cents onto x 24 .. 264, 10 px per semitone, over the scale ticks MakeFace
// draws. For example, 0 cents lands at 144 and 1250 cents at 24 + 245 = 269.
int TKeyslideEditor::MarkerX(int cents) { return 24 + Nearest((cents + 1200) * 240.0 / 2400.0); }

// 0 degrees points straight down from the centre, and the angle turns clockwise on screen: 90
// points left and 180 points up.
void TKeyslideEditor::DialPoint(vcl::TPoint centre, double degrees, double r, double& x, double& y) {
  const double t = degrees * kPi / 180.0;
  x = centre.X - r * std::sin(t);
  y = centre.Y + r * std::cos(t);
}

float TKeyslideEditor::DialValue(vcl::TPoint centre, int x, int y) {
  // Inverts DialPoint, so a press left of the centre gives 90 degrees and a press right of it
  // gives a negative angle, lifted by 360.
  double t = std::atan2(static_cast<double>(centre.X - x), static_cast<double>(y - centre.Y)) * 180.0 / kPi;
  if (t < 0.0) t += 360.0;
  // The 60 degrees around the bottom are dead. A press just left of straight down reads 0, and one
  // just right of it reads 1. Straight up, at 180, reads 0.5.
  t = std::clamp(t, 30.0, 330.0);
  return static_cast<float>((t - 30.0) / 300.0);
}

// ------------------------------------------------------------ the face

void TKeyslideEditor::MakeFace() {
  auto face = std::make_unique<TGUIDIB>(kWidth, kHeight);
  face->MakeOpaque();
  TKitRandom rng(kFaceSeed);
  // kFaceSeed fixes the noise, so every window paints the same background.
  face->NoiseGradient(0, 0, kWidth, kHeight, 0x486078u, 0x203040u, 0x202830u, 0x101418u, true, rng);

  // The pitch strip and its scale.
  const TDisplay strip(kStripRight - kStripLeft, 16, kStripCentre, kStripEdge, kSunkenLight, kSunkenShadow);
  strip.DrawTo(face.get(), kStripLeft, kStripTop);
  {
    TGUIDIB scale(kWidth, kHeight);
    scale.AlphaLine(24, 16, 264, 16, 1.0f, 1.0f);
    // The 25 ticks run from x 24 to 264, 10 px apart. The tall ones at 24, 144 and 264 fall on
    // -12, 0 and +12 semitones of MarkerX.
    for (int i = 0; i <= 24; ++i) {
      const float x = static_cast<float>(24 + 10 * i);
      if (i % 12 == 0) {
        scale.AlphaLine(x, 12, x, 20, 2.0f, 1.0f);
      } else {
        scale.AlphaLine(x, 13, x, 19, 1.0f, 1.0f);
      }
    }
    scale.FillColor(kScaleColor);
    scale.DrawTo(face.get(), 0, 0);
    // The two marks stand just outside the scale's left and right ends.
    LayerText(*face, 12, 11, "b", 7, vcl::fsItalic, kScaleColor);
    LayerText(*face, 270, 11, "#", 7, vcl::fsItalic, kScaleColor);
  }

  // Readout boxes, slider lanes, dials.
  for (const int y : {kKeyRow, kFineRow}) {
    const TDisplay box(32, 16, kStripCentre, kStripEdge, kSunkenLight, kSunkenShadow);
    box.DrawTo(face.get(), 248, y);
    const TSliderLane lane(kSliderReach, 3, kSunkenLight, kSunkenShadow);
    // The lane starts at kSliderLane, the x where Follow's slider value is 0, and lies 7 px down
    // into the 16 px row.
    lane.DrawTo(face.get(), kSliderLane, y + 7);
  }
  for (const vcl::TPoint c : {kQualityDial, kXFadeDial}) {
    const TDial2 dial(22, 21, 20, 0xC0C0C0u, 0x003060u, 2.0f, 8, 1.0f);
    dial.DrawTo(face.get(), c.X, c.Y);
  }

  // Labels and title.
  LayerText(*face, 8, 34, "Key", 10, vcl::fsBold, 0xFFFFFFu);
  LayerText(*face, 8, 58, "Fine", 10, vcl::fsBold, 0xFFFFFFu);
  LayerText(*face, 324, 28, "Quality", 10, vcl::fsBold, 0xFFFFFFu);
  LayerText(*face, 310, 88, "XFade", 10, vcl::fsBold, 0xFFFFFFu);
  LayerText(*face, 8, 76, "Keyslide", 16, vcl::fsBold, 0xFFFFFFu);

  // Buttons; the lit copy differs in the ON button only.
  const TGUIButton library(40, 16, kButtonFace, 0xFFFFFFu, false, "Library", -13, 0);
  library.DrawTo(face.get(), kLibraryButton.Left, kLibraryButton.Top);
  const TGUIButton on(40, 16, kButtonFace, 0xFFFFFFu, false, "ON", -6, 0);
  on.DrawTo(face.get(), kOnButton.Left, kOnButton.Top);
  auto lit = std::make_unique<TGUIDIB>(kWidth, kHeight);
  // The lit copy is the whole face with only the ON button redrawn. Compose takes only kOnButton's
  // rectangle from it.
  CopyRect(*face, *lit, vcl::Rect(0, 0, kWidth, kHeight));
  const TGUIButton pressed(40, 16, kButtonLit, kLitText, true, "ON", -6, 0);
  pressed.DrawTo(lit.get(), kOnButton.Left, kOnButton.Top);

  // The 8 by 16 slider knob that Compose draws at KnobX.
  knob_ = std::make_unique<TDisplay>(8, 16, 0xC0D0E0u, 0x607080u, 0xFFFFFFu, 0x304050u);
  face_ = std::move(face);
  litOn_ = std::move(lit);
}

void TKeyslideEditor::BeforeShow() { SetClientSize(kWidth, kHeight); }

// Repaints when the block changes from outside the editor.
void TKeyslideEditor::BlockChanged() { Paint(); }

void TKeyslideEditor::Compose() {
  const TPitchShiftParams& p = keyslide_.State;
  const bool on = keyslide_.PowerOn();
  CopyRect(*face_, picture_, vcl::Rect(0, 0, kWidth, kHeight));
  // The ON button shows lit only while a press on it is held.
  if (grab_ == TGrab::kOn) CopyRect(*litOn_, picture_, kOnButton);

  // KnobX puts the knob's left edge at 40 + Nearest(192 v), from 40 to 232, so the 8 px knob ends
  // at kSliderRight, 240.
  knob_->DrawTo(&picture_, KnobX(p.Key), kKeyRow);
  knob_->DrawTo(&picture_, KnobX(p.Fine), kFineRow);

  vcl::TCanvas& canvas = *picture_.Canvas();
  // The marker of the shift.
  const int mx = MarkerX(ShiftCents(p));
  canvas.Brush()->SetStyle(vcl::bsSolid);
  canvas.Brush()->SetColor(on ? kMarkerOn : kMarkerOff);
  // The marker is 3 px wide, centred on mx, over rows 12 .. 20 of the strip.
  canvas.FillRect(vcl::Rect(mx - 1, 12, mx + 2, 21));

  // The dials' pointers.
  const float values[2] = {p.Quality, p.XFade};
  const vcl::TPoint centres[2] = {kQualityDial, kXFadeDial};
  for (int d = 0; d < 2; ++d) {
    double x1, y1, x2, y2;
    DialPoint(centres[d], DialAngle(values[d]), 15.0, x1, y1);
    DialPoint(centres[d], DialAngle(values[d]), 18.0, x2, y2);
    LayerLine(picture_, x1, y1, x2, y2, 3.0f, 0xFFFFFFu);
  }

  // The readouts.
  canvas.Brush()->SetStyle(vcl::bsClear);
  canvas.Font()->SetColor(on ? kTextOn : kTextOff);
  canvas.TextOut(254, kKeyRow + 1, std::to_string(KeySemitones(p.Key)));
  canvas.TextOut(254, kFineRow + 1, std::to_string(FineCents(p.Fine)));
  const std::string dials[2] = {QualityReadout(p.Quality), XFadeReadout(p.XFade)};
  for (int d = 0; d < 2; ++d) {
    const vcl::TPoint c = centres[d];
    // Each readout is shifted left by 2.7 px per character plus 4, over "ms" on the dial's centre
    // row.
    canvas.TextOut(c.X - Nearest(static_cast<double>(dials[d].size()) * 2.7) - 4, c.Y - 10, dials[d]);
    canvas.TextOut(c.X - 2, c.Y, "ms");
  }
}

void TKeyslideEditor::Paint() {
  // Before MakeFace has run there is nothing to compose.
  if (face_ == nullptr) return;
  Compose();
  if (Visible()) Canvas()->Draw(0, 0, &picture_);
}

// ------------------------------------------------------------ the hand

void TKeyslideEditor::HandleDown(vcl::TMouseButton button, int x, int y) {
  // Only the left button starts a grab, and a second press during a grab is ignored.
  if (button != vcl::mbLeft || grab_ != TGrab::kNone) return;
  if (kLibraryButton.Contains(x, y)) {
    // Library opens at once and takes no grab, so no later move or release acts on it.
    OpenLibrary();
    Paint();
    return;
  }
  if (kOnButton.Contains(x, y)) {
    grab_ = TGrab::kOn;
    SetMouseCapture(true);
    // Power toggles on the press. The grab only keeps the button lit until release.
    TogglePower();
    Paint();
    return;
  }
  TGrab grab = TGrab::kNone;
  // The tests run in order and the first match wins.
  if (x >= kSliderLeft && x < kSliderRight && y >= kKeyRow && y < kKeyRow + 16) {
    grab = TGrab::kKey;
  } else if (x >= kSliderLeft && x < kSliderRight && y >= kFineRow && y < kFineRow + 16) {
    grab = TGrab::kFine;
  } else if (Near(kQualityDial, x, y, kDialReach)) {
    grab = TGrab::kQuality;
  } else if (Near(kXFadeDial, x, y, kDialReach)) {
    grab = TGrab::kXFade;
  } else if (x > kStripLeft - 1 && x < kStripRight && y > kStripTop - 1 && y <= kStripTop + 15) {
    grab = TGrab::kStrip;
  }
  if (grab == TGrab::kNone) return;
  grab_ = grab;
  SetMouseCapture(true);
  // Following on the press makes a click jump the value straight to the pointer.
  Follow(x, y);
}

void TKeyslideEditor::HandleMove(int x, int y) {
  // The ON button does not follow the pointer.
  if (grab_ == TGrab::kNone || grab_ == TGrab::kOn) return;
  Follow(x, y);
}

void TKeyslideEditor::HandleUp(vcl::TMouseButton button) {
  if (button != vcl::mbLeft || grab_ == TGrab::kNone) return;
  const bool wasOn = grab_ == TGrab::kOn;
  grab_ = TGrab::kNone;
  SetMouseCapture(false);
  // Follow has already painted for the other grabs; releasing ON needs a repaint to unlight it.
  if (wasOn) Paint();
}

void TKeyslideEditor::Follow(int x, int y) {
  const TGrab grab = grab_;
  keyslide_.Edit([&] {
    TPitchShiftParams& p = keyslide_.State;
    switch (grab) {
      // The 44 offset puts the value at the knob's centre. For example, x = 140 gives (140 - 44) /
      // 192 = 0.5, where KnobX draws the knob at 136 to 144.
      case TGrab::kKey: p.Key = static_cast<float>((x - kSliderLane) / 192.0); break;
      case TGrab::kFine: p.Fine = static_cast<float>((x - kSliderLane) / 192.0); break;
      case TGrab::kQuality: p.Quality = DialValue(kQualityDial, x, y); break;
      case TGrab::kXFade: p.XFade = DialValue(kXFadeDial, x, y); break;
      case TGrab::kStrip: {
        // a is the position over the -12 .. +12 semitone scale. Key keeps a, whose nearest
        // semitone is round(24 a) - 12, and Fine carries the remainder. For x = 150: a = 0.525 and
        // b = 12.6, so fine = 12.6 - 13 + 0.5 = 0.1. That is Key +1 semitone and Fine -40 cents,
        // 60 cents in all, which MarkerX puts back at 150.
        const double a = (x - 24) / 240.0;
        const double b = 24.0 * a;
        double fine = b - std::nearbyint(b) + 0.5;
        double key = a;
        if (fine < 0.0) {
          fine += 1.0;
          key = a - 1.0 / 48.0;
        }
        p.Key = static_cast<float>(key);
        p.Fine = static_cast<float>(fine);
        break;
      }
      default: break;
    }
    // Keeps the crossfade within a quarter of the window after any edit, Quality's included. At
    // Quality 0 the limit is 10 / 4 / 50 = 0.05.
    p.XFade = std::min(p.XFade, MaxXFade(p.Quality));
    // The slider's x range 40 .. 239 gives (x - 44) / 192 from about -0.02 to 1.02, and the strip
    // can reach past its ends too, so both values are clamped.
    p.Key = std::clamp(p.Key, 0.0f, 1.0f);
    p.Fine = std::clamp(p.Fine, 0.0f, 1.0f);
  });
  // Repaints after every step of a drag, so the knobs and readouts follow the pointer.
  Paint();
}

}  // namespace tw::keyslide
