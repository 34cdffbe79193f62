#pragma once
// Panwise's editor window, TFo_VeskDisp: a 384 x 272 face drawn with
// the widget kit on the first show; six sliders with their value boxes, the
// "Split", "Stereo", "Library" and "ON" buttons, the gain curve over the
// phase difference and the stereo position of both channels.
//
// The hand (left button only): "Library" (288 .. 327, 8 .. 23) opens the
// preset Library; "ON" (336 .. 375, 8 .. 23), "Split" (9 .. 47, 104 .. 119)
// and "Stereo" (9 .. 47, 248 .. 263) toggle their switch on the press and
// show pressed until the release; a press at 60 <= x <= 307 on a slider's
// row (row y to y + 15, the last matching row) drags it: v = (x - 64)/240
// held to 0 .. 1, then Fade held to twice the threshold and twice its
// distance from 1. Every change goes through the module (audio held off,
// recalculation after) and repaints. On its first show the window sets the
// section's factory flag.

#include <memory>
#include <string>

#include "platform/vcl/graphics.h"
#include "plugins/common/shell/plug_editor.h"
#include "plugins/effects/Panwise/library/panwise_module.h"
#include "widgets/guidib.h"

namespace tw::panwise {

class TFo_VeskDisp : public plug::TPlugEditor {
 public:
  explicit TFo_VeskDisp(TPanwiseModule& module);
  ~TFo_VeskDisp() override;

  static constexpr int kWidth = 384;
  static constexpr int kHeight = 272;
  // The rows of the six sliders (their value box's top).
  static constexpr int kRows[kValueCount] = {104, 128, 152, 176, 200, 248};

  // The text of a slider's value box.
  static std::string ValueText(int slider, float v);
  // The knob's left edge for a value.
  static int KnobX(float v);
  // The gain curve's y for a gain (0 .. 2) and x for a phase value (0 .. 1 of pi).
  static int GainY(double gain);
  static int PhaseX(double v);

  const TGUIDIB* Face() const { return face_.get(); }
  const vcl::TBitmap& Picture() const { return picture_; }
  // The slider being dragged, or -1.
  int Dragging() const { return slider_; }

  void Paint();

 protected:
  void BeforeShow() override;
  void BlockChanged() override { Paint(); }

 private:
  enum class TPress { kNone, kOn, kSplit, kStereo, kSlider };

  void MakeFace();
  void Pressed(vcl::TMouseButton button, int x, int y);
  void Moved(int x, int y);
  void Released(vcl::TMouseButton button);

  TPanwiseModule& panwise_;
  std::unique_ptr<TGUIDIB> face_;
  std::unique_ptr<TGUIDIB> Im_ON, Im_Split, Im_Stereo;  // the buttons' pressed looks
  std::unique_ptr<TGUIDIB> Im_Slider;                   // the slider knob
  vcl::TBitmap picture_;
  TPress press_ = TPress::kNone;
  int slider_ = -1;
  bool flagSet_ = false;
};

}  // namespace tw::panwise
