#pragma once
// Keyslide's editor window (its TFo_VeskDisp): a 384 x 104 face made with the
// window, on a seeded blue noise gradient:
//   the pitch strip      272 x 16 at 8, 8: a scale of 25 ticks, 10 pixels a
//                        semitone from x 24 (-12) to 264 (+12), "b" and "#"
//                        at its ends, and the marker of the shift
//   Key, Fine            slider rows y 32 .. 47 and 56 .. 71, lanes 192 wide
//                        from x 44, knobs 8 x 16 at 40 + Nearest(v 192);
//                        readouts at 254, 33 and 254, 57
//   Quality, XFade       dials centred at 306, 50 and 354, 74: pointer at
//                        30 + 300 v degrees (from straight down, clockwise),
//                        the value in milliseconds on the cap
//   Library, ON          buttons 40 x 16 at 288, 8 and 336, 8
// The readouts are drawn in light blue while the power is on and in a dim blue
// while it is off; the marker in orange and dark brown.
//
// The hand (left button only; a press counts as the first point of its drag):
//   Library   opens the preset Library at once, at the window's position
//   ON        flips the power byte (the shifters keep their state); the lit
//             face shows until the button is released
//   sliders   40 <= x < 240 on their rows: v = (x - 44) / 192
//   dials     within 22 pixels of a centre in x and y: the angle
//             atan2(cx - x, y - cy), held to 30 .. 330 degrees, gives
//             v = (angle - 30) / 300
//   strip     7 < x < 280, 7 < y <= 23: one position sets Key and Fine
// After every move XFade 50 is held to a quarter of the window
// ((Quality 190 + 10) / 4 ms), Key and Fine to 0 .. 1; the settings are
// recalculated (the audio side held off) and the window drawn again.

#include <memory>
#include <string>

#include "platform/vcl/graphics.h"
#include "plugins/common/shell/plug_editor.h"
#include "plugins/effects/Keyslide/library/keyslide_module.h"
#include "widgets/guidib.h"

namespace tw::keyslide {

class TKeyslideEditor : public plug::TPlugEditor {
 public:
  explicit TKeyslideEditor(TKeyslideModule& module);
  ~TKeyslideEditor() override;

  static constexpr int kWidth = 384;
  static constexpr int kHeight = 104;
  static constexpr vcl::TRect kLibraryButton{288, 8, 328, 24};
  static constexpr vcl::TRect kOnButton{336, 8, 376, 24};
  static constexpr int kKeyRow = 32;
  static constexpr int kFineRow = 56;
  static constexpr vcl::TPoint kQualityDial{306, 50};
  static constexpr vcl::TPoint kXFadeDial{354, 74};
  // The readouts' colours on the canvas (0x00BBGGRR): RGB(128, 192, 255) on,
  // RGB(64, 96, 128) off; the marker's.
  static constexpr vcl::TColor kTextOn = 0xFFC080;
  static constexpr vcl::TColor kTextOff = 0x806040;
  static constexpr vcl::TColor kMarkerOn = 0x0080FF;
  static constexpr vcl::TColor kMarkerOff = 0x002850;

  // ---- the rules
  // A slider knob's left edge.
  static int KnobX(float v);
  // The marker's x for a shift in cents.
  static int MarkerX(int cents);
  // The x of semitone s (-12 .. 12) on the strip.
  static int TickX(int semitones) { return 24 + 10 * (semitones + 12); }
  // A dial's pointer angle in degrees and the point at radius r.
  static double DialAngle(float v) { return v * 300.0 + 30.0; }
  static void DialPoint(vcl::TPoint centre, double degrees, double r, double& x, double& y);
  // The value a dial takes from a pointer position.
  static float DialValue(vcl::TPoint centre, int x, int y);

  const TGUIDIB* Face() const { return face_.get(); }
  const TGUIDIB* LitOn() const { return litOn_.get(); }
  const vcl::TBitmap& Picture() const { return picture_; }

  // Composes the picture and draws it on the window.
  void Paint();

 protected:
  void BeforeShow() override;
  void BlockChanged() override;

 private:
  enum class TGrab { kNone, kOn, kKey, kFine, kQuality, kXFade, kStrip };

  void MakeFace();
  void Compose();
  void HandleDown(vcl::TMouseButton button, int x, int y);
  void HandleMove(int x, int y);
  void HandleUp(vcl::TMouseButton button);
  // The grab's rule at a pointer position, then the holds, the
  // recalculation and the picture.
  void Follow(int x, int y);

  TKeyslideModule& keyslide_;
  std::unique_ptr<TGUIDIB> face_;
  std::unique_ptr<TGUIDIB> litOn_;  // the ON button pressed
  std::unique_ptr<TGUIDIB> knob_;
  vcl::TBitmap picture_;
  TGrab grab_ = TGrab::kNone;
};

}  // namespace tw::keyslide
