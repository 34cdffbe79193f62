#pragma once
// The editor window of the five reverbs (their TFo_VeskDisp): a 512 × 176
// face drawn with the widget kit on the first show, eight sliders, two
// displays (the decay curve above, the filters and damping below) whose
// points and lines are dragged with the mouse, and the LIB and POW buttons.
//
//   sliders   parameter 4·column + row; the knob at (15 + 376·column +
//             Nearest(v·100), 50 + 35·row), grabbed inside its 11 × 11 image,
//             0.01 a pixel of horizontal movement
//   decay     pre-delay point (136 + 32·PreDelay, 88): PreDelay += dx/32;
//             early-reflection point (same x, 88 − 48·ERLevel): PreDelay +=
//             dx/32, ERLevel −= dy/48 (not in Vastroom and Vastbase); the end
//             point (pre-delay x + 208·RevTime, 88): RevTime += dx/208. The
//             bends Curb 1 and Curb 2 are drawn, not dragged. A point is hit
//             within 5 pixels.
//   filters   the HPF, LPF and HiFreq lines at 136 + 240·v: v += dx/240, hit
//             within 5 pixels; the HiRatio line from the HiFreq line to x 376
//             at 160 − 48·HiRatio, caught within 4 pixels right of the HiFreq
//             line: HiRatio −= dy/48
//
// After every move each value is held to 0 … 1, then Curb1X ≤ 0.99,
// Curb2X ≥ 0.01, Curb1X ≤ Curb2X, HPF ≤ LPF (the dragged one pushes the
// other) and LoFreq ≤ HiFreq (LoFreq is lowered); the block changes through
// the module (audio held off, recalculation after). While a value is dragged
// its readout stands at (264, 44). The points, lines and curves are drawn,
// and can be dragged, only while the power is on. Painting sets Curb1Y to 0.5
// and Curb2Y to 0.18 (the bends have fixed heights here).
//
// POW toggles the power on the press (every DSP object is cleared); LIB
// lights on the press and opens the registry preset Library when the button
// is released, wherever. Left button only.

#include <cstdint>
#include <memory>

#include "platform/vcl/graphics.h"
#include "plugins/common/reverb/plugin/reverb_module.h"
#include "widgets/guidib.h"

namespace tw::reverb {

// What the five faces differ in.
struct TReverbFaceStyle {
  const char* Title;
  TPixel LaneColor;    // slider lanes' back colour and the knob
  TPixel ButtonColor;  // LIB and POW
  bool EarlyDrag;      // the early-reflection point can be dragged
  std::uint32_t Seed;  // the face's noise
};
TReverbFaceStyle ReverbFaceStyle(TReverbKind kind);

// What a press grabbed.
enum class TReverbGrab : int {
  kNone = 0,
  kSlider,  // + parameter index in the drag's Field
  kPreDelay,
  kEarly,
  kEnd,
  kHPF,
  kLPF,
  kHiFreq,
  kHiRatio,
  kLibrary,
  kPower,
};

class TReverbEditor : public plug::TPlugEditor {
 public:
  explicit TReverbEditor(TReverbModule& module);
  ~TReverbEditor() override;

  static constexpr int kWidth = 512;
  static constexpr int kHeight = 176;
  // Places of the buttons and the readout.
  static constexpr vcl::TRect kLibButton{440, 10, 468, 38};
  static constexpr vcl::TRect kPowButton{470, 10, 498, 38};
  static constexpr vcl::TPoint kReadoutAt{264, 44};

  TReverbModule& Reverb() const { return reverb_; }
  // The face, made on the first show (null before), and its lit copy.
  const TGUIDIB* Face() const { return face_.get(); }
  const TGUIDIB* LitFace() const { return litFace_.get(); }
  // The picture last composed.
  const vcl::TBitmap& Picture() const { return picture_; }

  // Where things are now (client pixels), for the user's hand and the tests.
  vcl::TPoint KnobAt(int field) const;  // the knob image's top-left corner
  vcl::TPoint PreDelayPoint() const;
  vcl::TPoint EarlyPoint() const;
  vcl::TPoint Curb1Point() const;
  vcl::TPoint Curb2Point() const;
  vcl::TPoint EndPoint() const;
  int LineX(int field) const;  // HPF, LPF, HiFreq
  int HiRatioY() const;

  // What a press at (x, y) would grab now (and the slider's field).
  TReverbGrab HitTest(int x, int y, int* field = nullptr) const;
  TReverbGrab Dragging() const { return grab_; }
  // The readout shown now ("" when nothing is dragged).
  std::string Readout() const;

  // Composes the picture and shows it.
  void Paint();

 protected:
  void BeforeShow() override;
  void BlockChanged() override;

 private:
  void MakeFace();
  void Compose();
  void DrawCurves(vcl::TCanvas& canvas);
  void MouseDown(vcl::TMouseButton button, int x, int y);
  void MouseMove(int x, int y);
  void MouseUp(vcl::TMouseButton button);
  // Applies a drag of (dx, dy) pixels to the block, with the rules above.
  void Drag(int dx, int dy);

  TReverbModule& reverb_;
  TReverbFaceStyle style_;
  std::unique_ptr<TGUIDIB> face_;
  std::unique_ptr<TGUIDIB> litFace_;
  std::unique_ptr<TGUIDIB> knob_;
  vcl::TBitmap picture_;
  TReverbGrab grab_ = TReverbGrab::kNone;
  int field_ = -1;  // the slider dragged
  int lastX_ = 0;
  int lastY_ = 0;
  bool presetsWritten_ = false;
};

}  // namespace tw::reverb
