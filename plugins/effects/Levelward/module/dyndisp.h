#pragma once
// Levelward's editor window: the bitmap-faced frame with fifteen knobs, the
// compressor, expander and gate switches, the power switch, the stereo link
// slider, the transfer curve of group 0 and the level and gain-reduction
// meters of channels 0 and 1. The timer repaints every 50 ms; presses and
// drags leave the repaint to it. Knobs and value texts of a stage fade
// towards grey while the stage is off, a fifth of the way each repaint.

#include <array>
#include <string>
#include <vector>

#include "plugins/common/bitmapface/bitmap_face.h"
#include "plugins/effects/Levelward/dsp/dynamics.h"
#include "plugins/effects/Levelward/dsp/dynamics_params.h"

namespace tw::levelward {

class TLevelwardModule;

class TFo_VeskDisp : public plug::TBitmapFaceEditor {
 public:
  static constexpr int kSliderKind = 16;  // the stereo link slider's drag
  static constexpr int kKnobHitRadius = 22;

  explicit TFo_VeskDisp(TLevelwardModule& module);

  TDynamicsParams& Params() const;
  // The lamp level of stage i (0 compressor, 1 expander, 2 gate).
  float LampLevel(int stage) const { return lamp_[static_cast<size_t>(stage)]; }
  // The centre of knob i (0 .. 14).
  static vcl::TPoint KnobCentre(int knob);
  // The switch rectangles as drawn (compressor, expander, gate, power), and
  // where a press still hits them (grown by 4 pixels).
  static vcl::TRect SwitchRect(int i);
  static plug::TFaceArea SwitchHit(int i);
  // A knob's value text ("12.0db", "4.0:1", "1.2s" ...).
  static std::string KnobText(int knob, float v);
  // Where the picture holds text (the face's labels and the value texts).
  static std::vector<vcl::TRect> TextAreas();

 protected:
  void PaintDisplays(vcl::TBitmap& picture) override;
  double KnobT(int kind) const override;
  void KnobMoved(int kind, double t) override;
  int PressKind(int x, int y) override;
  void DragMoved(int kind, int x, int y) override;
  void DrawPointer(vcl::TCanvas& canvas, const plug::TFaceKnob& knob, double theta) override;

 private:
  // The stage a knob belongs to (0, 1, 2), or -1 for the output gain.
  static int StageOf(int knob) { return knob < 15 - 1 ? knob / 5 : -1; }
  float Intensity(int knob) const;
  void PaintCurve(vcl::TCanvas& canvas);
  void PaintMeters();

  std::array<float, 3> lamp_{};
  // The curves shown, derived from the block here (the DSP's own belong to
  // the audio side).
  TDynamics2 showComp_;
  TDynamics2 showExp_;
  TDynamics2 showGate_;
};

}  // namespace tw::levelward
