#pragma once
// Echoloom's editor window: the bitmap-faced frame with six knobs (Dry, Wet,
// FB Time, FB Level, HPF, LPF), the Time and Level knobs of the selected
// tap, the tap buttons (previous, next, New, Copy, Delete, Sort, Clear), the
// selection marker and the echo graph. It repaints after every change (its
// timer has no work).

#include <string>
#include <vector>

#include "plugins/common/bitmapface/bitmap_face.h"
#include "plugins/effects/Echoloom/dsp/echoloom_dsp.h"

namespace tw::echoloom {

class TEcholoomModule;

class TFo_EcholoomDisp : public plug::TBitmapFaceEditor {
 public:
  static constexpr int kMarkerKind = 50;

  explicit TFo_EcholoomDisp(TEcholoomModule& module);

  TTapDelayParams& Params() const;
  // The selected tap, -1 none (not stored in the block).
  int Selected() const { return selected_; }
  void Select(int tap) { selected_ = tap; }

  static int32_t ValueOf(int kind, double t);
  static double TOf(int kind, int32_t v);
  // "20.0k" above 9999 Hz, else the whole number.
  static std::string FrequencyText(int32_t hz);
  // Where the selection marker stands.
  static int MarkerX(int selected, int count);
  static std::vector<vcl::TRect> TextAreas();

 protected:
  void PaintDisplays(vcl::TBitmap& picture) override;
  double KnobT(int kind) const override;
  void KnobMoved(int kind, double t) override;
  int PressKind(int x, int y) override;
  void DragMoved(int kind, int x, int y) override;
  void DrawPointer(vcl::TCanvas& canvas, const plug::TFaceKnob& knob, double theta) override;

 private:
  int32_t& FieldOf(int kind) const;
  // The tap buttons (each recalculates through the module's Edit).
  void NewTap();
  void CopyTap();
  void DeleteTap();
  void SortTaps();
  void ClearTaps();
  void FollowCount();

  int selected_ = -1;
};

}  // namespace tw::echoloom
