#pragma once
// Triclamp's editor window: the bitmap-faced frame with thirteen knobs
// (three thresholds, three ratios, two crossovers, attack, release,
// detector, response, link, output), the mode buttons of the three bands,
// the meter view selector, the meters of the bands and the whole signal, and
// the band curves. The timer repaints (into Im_Disp) when the DSP flagged
// new meter values; every change repaints at once.

#include <string>
#include <vector>

#include "plugins/common/bitmapface/bitmap_face.h"
#include "plugins/effects/Triclamp/dsp/triclamp_dsp.h"

namespace tw::triclamp {

class TTriclampModule;

class TFo_TriclampDisp : public plug::TBitmapFaceEditor {
 public:
  explicit TFo_TriclampDisp(TTriclampModule& module);

  TMultibandCompParams& Params() const;
  // 0 gain reduction, 1 input, 2 output.
  int MeterView() const { return view_; }

  // Knob values from t (0 .. 300) and the t of a value, per drag kind.
  static int32_t ValueOf(int kind, double t);
  static double TOf(int kind, int32_t v);
  // The ratio as the face writes it: "oo" above 127, else 2^((v + 1)/32).
  static std::string RatioText(int32_t v);
  // A knob's value text.
  static std::string KnobText(int kind, const TMultibandCompParams& p);
  // The length lit by a meter value (dB), and what the view shows of a
  // peak pair.
  static int MeterLength(double value);
  // Where the picture holds text.
  static std::vector<vcl::TRect> TextAreas();

 protected:
  void BeforeShow() override;
  void PaintDisplays(vcl::TBitmap& picture) override;
  double KnobT(int kind) const override;
  void KnobMoved(int kind, double t) override;
  int PressKind(int x, int y) override;

 private:
  int32_t& FieldOf(int kind) const;
  int view_ = 0;
};

}  // namespace tw::triclamp
