#pragma once
// Bandwell's editor window, TFo_VeskDisp: a 632 x 344 face drawn with
// the widget kit on the first show, the frequency-response graph at 8, 8, the
// Taps and Range sliders and seven round buttons.
//
// The graph (616 x 287, its own coordinates): a frequency f stands at
// x = 32 + 552 (ln f - ln 20)/(ln 20000 - ln 20), a level L dB at
// y = 143 - 127 L/range; level lines every step dB (6 dB doubled until a step
// spans 64 of the 287 rows), frequency lines at 20 .. 90, 100 .. 900,
// 1000 .. 9000 and 10000 Hz; the combined response of the bands that are on
// (while the power is on), one point a column; a disc on every band that is on.
//
// The hand (graph coordinates inside the graph, client coordinates on the
// strip below it; left button unless said):
//   press in the graph   selects the last band whose disc is within 10 pixels,
//                        else puts a new peak (taps 1) at the press, in the
//                        first band that is off (none when all ten are on);
//                        then the band follows the mouse until the release
//   right press          turns the band under the mouse off
//   POW, LIB             within 14 pixels of 110,312 and 140,312: the power
//                        at once; the preset Library on the release
//   HPF LSH Peak HSH LPF within 14 pixels of 324 + 30 i, 312: the selected
//                        band's type
//   Taps, Range          their knob rows (y 306 .. 316, x 192 .. 302 and
//                        512 .. 622): taps = 1 + 3 (x - 197)/100, range =
//                        6 + 90 (x - 517)/100 while dragged
//   double click         cycles the selected band's type peak, high shelf,
//                        low-pass, high-pass, low shelf
//   wheel                taps - 0.03 delta/40 of the selected band
// Every change of the block goes through the module (audio held off, the
// filters recalculated), then the graph and the window are drawn again.

#include <memory>

#include "platform/vcl/graphics.h"
#include "plugins/common/shell/plug_editor.h"
#include "plugins/effects/Bandwell/library/bandwell_module.h"
#include "widgets/guidib.h"

namespace tw::bandwell {

class TFo_VeskDisp : public plug::TPlugEditor {
 public:
  explicit TFo_VeskDisp(TBandwellModule& module);
  ~TFo_VeskDisp() override;

  static constexpr int kWidth = 632;
  static constexpr int kHeight = 344;
  static constexpr int kGraphLeft = 8;
  static constexpr int kGraphTop = 8;
  static constexpr int kGraphWidth = 616;
  static constexpr int kGraphHeight = 287;
  // The graph's colours on the canvas (0x00BBGGRR).
  static constexpr vcl::TColor kBackColor = 0x302018;
  static constexpr vcl::TColor kGridColor = 0x604830;
  static constexpr vcl::TColor kZeroColor = 0x908070;
  static constexpr vcl::TColor kCurveColor = 0x60F0FF;

  // ---- the graph's rules (graph coordinates)
  static double FrequencyX(double hz);
  double LevelY(double db) const;
  // The frequency and gain of a graph position, held to 20 .. 20000 Hz and
  // -range .. range.
  static double XFrequency(int x);
  double YGain(int y) const;
  // The level lines' step at a range.
  static int LevelStep(double range);

  double Range() const { return range_; }
  void SetRange(double range);
  int Selected() const { return selected_; }
  // The band whose disc lies within 10 pixels of a graph position (the last
  // in band order), or -1.
  int BandAt(int x, int y) const;

  const TGUIDIB* Face() const { return Im_Face.get(); }
  const vcl::TBitmap& Graph() const { return graph_; }
  const vcl::TBitmap& Picture() const { return picture_; }

  // Draws the graph again, then the window.
  void DrawResponse();
  void Paint();

 protected:
  void BeforeShow() override;
  void BlockChanged() override;

 private:
  enum class TDrag { kNone, kBand, kTaps, kRange, kLibrary };

  void MakeFace();
  void DrawGraph();
  void Pressed(vcl::TMouseButton button, int x, int y);
  void Moved(int x, int y);
  void Released(vcl::TMouseButton button);
  void DoubleClick();
  void Wheel(int delta);
  // Changes the selected band (when one is on) through the module.
  void EditSelected(const std::function<void(TBandRecord&)>& change);
  bool SelectedOn() const;

  TBandwellModule& bandwell_;
  std::unique_ptr<TGUIDIB> Im_Face;   // the face, the buttons unlit
  std::unique_ptr<TGUIDIB> Im_Face4;  // the same with the buttons lit
  std::unique_ptr<TGUIDIB> Im_Face3;  // the slider knob
  vcl::TBitmap graph_;
  vcl::TBitmap picture_;
  double range_ = 18.0;
  int selected_ = -1;
  TDrag drag_ = TDrag::kNone;
};

}  // namespace tw::bandwell
