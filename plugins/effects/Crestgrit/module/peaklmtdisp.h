#pragma once
// Crestgrit's editor window: the bitmap-faced frame with the Input, Output,
// Dist and Speed knobs, the drawn curve whose points 1 .. 12 are dragged
// (each held at or below its input level), the read-outs of the point under
// the mouse, and the clip meter. The timer repaints (into Im_Disp) when the
// DSP flagged a new meter value; every change repaints at once.

#include <string>
#include <vector>

#include "plugins/common/bitmapface/bitmap_face.h"
#include "plugins/effects/Crestgrit/dsp/crestgrit_dsp.h"

namespace tw::crestgrit {

class TCrestgritModule;

class TFo_PeakLimitDisp : public plug::TBitmapFaceEditor {
 public:
  explicit TFo_PeakLimitDisp(TCrestgritModule& module);

  TPeakLimiterParams& Params() const;
  // The read-outs of the point under the mouse (tenths of a dB).
  int32_t ReadIn() const { return readIn_; }
  int32_t ReadOut() const { return readOut_; }

  static int32_t ValueOf(int kind, double t);
  static double TOf(int kind, int32_t v);
  // The value a drag of point k to row y gives.
  static int32_t PointValue(int k, int y);
  static std::vector<vcl::TRect> TextAreas();

 protected:
  void PaintDisplays(vcl::TBitmap& picture) override;
  double KnobT(int kind) const override;
  void KnobMoved(int kind, double t) override;
  int PressKind(int x, int y) override;
  void DragMoved(int kind, int x, int y) override;
  void Hover(int x, int y) override;

 private:
  int32_t& FieldOf(int kind) const;
  int32_t readIn_ = 0;
  int32_t readOut_ = 0;
  bool hovered_ = false;
};

}  // namespace tw::crestgrit
