#pragma once
// Specsieve's editor window, TFo_SpecsieveD: the bitmap-faced frame at a
// fixed 470 x 158 (sprite sheet 144 x 106), no timer; it repaints after every
// change.
//
//   power        437 .. 463, 3 .. 16: toggles the block's switch (recalculates)
//   LIB          363 .. 433, 3 .. 21: the preset Library, section "Specsieve"
//   log display  335 .. 375, 91 .. 124: logarithmic frequency display on/off
//   output knob  within 21 pixels of 430, 113: output = Round(1.2 t) - 180,
//                the output scale follows at once
//   size         329 .. 466, 23 .. 59: e = (3x - 954) div 119, held to 0 .. 3
//   range        13 .. 53, 43 .. 133: range = (4536 - 36y) div 76, held to 0 .. 36
//   curve        68 .. 324, 24 .. 152: paints points, 88 - y held to -64 .. 64;
//                the first point alone, then every point from the previous
//                one (exclusive) to the one under the mouse (inclusive)
//
// Only the left button acts. When the drag of anything but the output knob
// ends with the power on, the filter is recalculated (not during the drag);
// a drag ends with the release of the button, or when the window is hidden.
// While the mouse hovers over the curve the read-outs show the point's
// frequency (at the display rate of 44100 Hz) and its level.

#include <string>

#include "plugins/common/bitmapface/bitmap_face.h"
#include "plugins/effects/Specsieve/library/specsieve_module.h"

namespace tw::specsieve {

class TFo_SpecsieveD : public plug::TBitmapFaceEditor {
 public:
  explicit TFo_SpecsieveD(TSpecsieveModule& module);
  ~TFo_SpecsieveD() override;

  // Drag kinds.
  static constexpr int kOutputKnob = 1;
  static constexpr int kSize = 2;
  static constexpr int kRange = 3;
  static constexpr int kCurve = 4;
  // The display rate of the read-outs.
  static constexpr double kDisplayRate = 44100.0;

  bool LogDisplay() const { return log_; }
  // The point under the mouse (-1: none).
  int HoverPoint() const { return hover_; }
  // The point of a curve column x, and the column of a point, in the current
  // display.
  int PointAt(int x) const;
  int PointX(int i) const;
  // The read-outs of a point: "…Hz" and "…db".
  std::string FrequencyText(int i) const;
  std::string LevelText(int i) const;

  // Hiding the window ends a drag under way as a release would.
  void SetVisible(bool visible) override;

 protected:
  void PaintDisplays(vcl::TBitmap& picture) override;
  double KnobT(int kind) const override;
  void KnobMoved(int kind, double t) override;
  int PressKind(int x, int y) override;
  void DragMoved(int kind, int x, int y) override;
  void Hover(int x, int y) override;

 private:
  void DragEnded(int kind);
  void PaintPoints(int from, int to, int value);

  TSpecsieveModule& specsieve_;
  bool log_ = true;
  int hover_ = -1;
  int last_ = -1;  // the point painted last in this drag
};

}  // namespace tw::specsieve
