#pragma once
// Wobbet's editor window (its TFo_VeskDisp): a 392 x 168 face of dark brushed
// metal, made on the first show in two copies, the power lamp unlit and lit:
//   seven knobs with their scales: large (radius 26) "Tremolo Depth" 52, 70,
//   "Chorus Depth" 148, 70, "Wow Depth" 244, 70, "Gain" 340, 70 (a scale of
//   25 marks, a major one every 6 dB); small (radius 21) "Chorus Size"
//   100, 129, "Wow Freq." 196, 129, "Dry-Wet" 292, 129
//   "POWER" at 352, 8 and "LIB" at 352, 24 (32 x 14), the lamp at 343, 14
// Each knob's pointer is a black line from radius r - 9 to r - 2 at
// 45 + 270 v degrees from straight down, clockwise.
//
// The hand (left button only; a press counts as the first point of its drag):
//   352 <= x <= 384, y <= 38   the power (y < 24) or the preset Library
//   a knob                     a press within 24 pixels of its centre in x and
//                              in y (the last knob in order wins); the angle
//                              atan2(-(x - cx), y - cy), held to 45 .. 315
//                              degrees, gives v = (angle - 45) / 270
// Every change goes through the module (the audio side held off, the DSP set
// up anew), then the window is drawn again.

#include <memory>

#include "platform/vcl/graphics.h"
#include "plugins/common/shell/plug_editor.h"
#include "plugins/effects/Wobbet/library/wobbet_module.h"
#include "widgets/guidib.h"

namespace tw::wobbet {

class TWobbetEditor : public plug::TPlugEditor {
 public:
  explicit TWobbetEditor(TWobbetModule& module);
  ~TWobbetEditor() override;

  static constexpr int kWidth = 392;
  static constexpr int kHeight = 168;
  struct TKnob {
    int X, Y, Radius;
  };
  static constexpr TKnob kKnobs[kKnobCount] = {{52, 70, 26},  {100, 129, 21}, {148, 70, 26}, {196, 129, 21},
                                               {244, 70, 26}, {292, 129, 21}, {340, 70, 26}};
  static constexpr vcl::TRect kPowerButton{352, 8, 384, 22};
  static constexpr vcl::TRect kLibButton{352, 24, 384, 38};
  static constexpr vcl::TPoint kLamp{343, 14};
  static constexpr int kGrabReach = 24;

  // ---- the rules
  static double PointerAngle(float v) { return 45.0 + 270.0 * v; }
  // The point at radius r along a pointer angle (degrees).
  static void PointerPoint(const TKnob& k, double degrees, double r, double& x, double& y);
  // The value a knob takes from a pointer position.
  static float KnobValue(const TKnob& k, int x, int y);
  // The knob a press grabs, or -1.
  static int KnobAt(int x, int y);

  const TGUIDIB* Face() const { return face_.get(); }   // the lamp unlit
  const TGUIDIB* Face2() const { return face2_.get(); } // the lamp lit
  const vcl::TBitmap& Picture() const { return picture_; }
  int Grabbed() const { return grab_; }

  void Paint();

 protected:
  void BeforeShow() override;
  void BlockChanged() override;

 private:
  void MakeFace();
  void Compose();
  void HandleDown(vcl::TMouseButton button, int x, int y);
  void HandleMove(int x, int y);
  void HandleUp(vcl::TMouseButton button);
  void Follow(int x, int y);

  TWobbetModule& wobbet_;
  std::unique_ptr<TGUIDIB> face_;
  std::unique_ptr<TGUIDIB> face2_;
  vcl::TBitmap picture_;
  int grab_ = -1;
};

}  // namespace tw::wobbet
