#pragma once
// The editor window of the effects whose panel is a painted face: Levelward,
// Triclamp, Specsieve, Echoloom and Crestgrit. The window holds the face (the
// whole panel at rest) and a sprite sheet (the lit power lamp, meter segments,
// markers), both drawn once by the library with the widget kit when the
// window is created; everything that moves is drawn over the face at run
// time: the library's displays, then the knob pointers.
//
// Composing a picture (Paint): nothing while the window is hidden; the face;
// the lit lamp from the sheet when the power byte is on; the library's own
// drawing (PaintDisplays); the pointers. A paint from the timer of a window
// whose timer fills Im_Disp puts the picture there, aligned to the client
// area; every other paint draws it on the window's canvas at 0, 0.
//
// Knobs: a knob's position is an angle from straight down, clockwise on
// screen, 30 to 330 degrees; the library maps t = angle - 30 (0 .. 300) to
// the value it stores and back (KnobT, KnobMoved).
//
// The drag cycle: only the left button acts; the power lamp toggles the power
// byte, the library area opens the registry preset Library; a press on a knob
// (the later of two that match) or on an area of the library's own
// (PressKind) starts a drag and captures the mouse; every move stores the new
// value, recalculates and repaints; releasing the button ends the drag.
// Escape hides the window (the shell's).
//
// All of it runs on the user-interface thread; the DSP reaches the window only
// through a TMeterStore.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/vcl/extctrls.h"
#include "plugins/common/bitmapface/meter_store.h"
#include "plugins/common/shell/plug_editor.h"
#include "widgets/guidib.h"

namespace tw::plug {

// Client pixels X0 <= x <= X1, Y0 <= y <= Y1. A hit rule written with "<" is
// given as the next whole pixel (541 < x < 569 is 542 .. 568).
struct TFaceArea {
  int X0 = 0;
  int Y0 = 0;
  int X1 = -1;
  int Y1 = -1;
  constexpr bool Contains(int x, int y) const { return x >= X0 && x <= X1 && y >= Y0 && y <= Y1; }
};

// A rotary control.
struct TFaceKnob {
  int Kind = 0;              // the drag kind a press on it starts (> 0)
  int CX = 0;                // centre, client pixels
  int CY = 0;
  int HitRadius = 0;         // a press hits at most this far from the centre ...
  bool HitInclusive = true;  // ... inclusive (<=), or below it (<)
  int R1 = 0;                // the pointer runs from radius R1 to R2
  int R2 = 0;
};

// What the window's 50 ms timer does.
enum class TFaceTimer : std::uint8_t {
  kNone,       // no timer
  kRepaint,    // repaints on every tick
  kMeterFlag,  // repaints when the DSP raised the meter flag, and takes it down
  kIdle,       // runs, does nothing
};

// Where the pieces of one library's window are.
struct TFaceLayout {
  int FaceWidth = 0;  // the face, and the client area
  int FaceHeight = 0;
  int SheetWidth = 0;  // the sprite sheet
  int SheetHeight = 0;
  int ComposeWidth = 0;  // the composing bitmap; 0: the face's size
  int ComposeHeight = 0;
  TFaceTimer Timer = TFaceTimer::kNone;
  bool DisplayImage = true;        // the window has Im_Disp
  bool TimerFillsDisplay = false;  // the timer's paints go to Im_Disp
  bool RepaintOnDrag = true;       // false: presses and moves leave the repaint to the timer
  TFaceArea Lamp;                  // the power lamp's hit area
  vcl::TRect LitLamp;              // the lit lamp on the sprite sheet ...
  vcl::TPoint LitLampAt;           // ... and where it goes on the face
  TFaceArea Library;               // the LIB area
  std::vector<TFaceKnob> Knobs;    // in the library's order: the later of two that match wins
  vcl::TColor PointerColor = vcl::clWhite;  // the pointers' pen
  int PointerWidth = 1;
  vcl::TPenMode PointerMode = vcl::pmCopy;
  // The artwork: draws the face and the sprite sheet (each created at its
  // size, fully transparent) with the widget kit, after KitRandSeed(ArtSeed).
  std::uint32_t ArtSeed = 1;
  std::function<void(TGUIDIB& face, TGUIDIB& sheet)> DrawArt;
};

// The knob angle of a mouse position around a centre: atan2(-(x - cx),
// y - cy) in degrees, plus 360 when negative, clamped to 30 .. 330.
double KnobAngle(int cx, int cy, int x, int y);
// The point at radius r on the ray of angle theta (degrees) from the centre:
// (cx - r sin theta, cy + r cos theta), rounded.
vcl::TPoint KnobPoint(int cx, int cy, double r, double theta);
// A press at (x, y) is within the knob's hit radius.
bool KnobHit(const TFaceKnob& knob, int x, int y);

// Copies the rectangle source of one bitmap onto another at (x, y), pixels as
// they are (alpha included), clipped to both.
void CopyPixels(const vcl::TBitmap& from, const vcl::TRect& source, vcl::TBitmap& to, int x, int y);

class TBitmapFaceEditor : public TPlugEditor {
 public:
  // Draws the artwork, makes the images, the composing bitmap (in the
  // window's white default font) and the timer. meters: the DSP's store
  // (needed by a kMeterFlag timer; the library keeps it).
  TBitmapFaceEditor(TPlugModule& module, TFaceLayout layout, TMeterStore* meters = nullptr);
  ~TBitmapFaceEditor() override;

  const TFaceLayout& Layout() const { return layout_; }
  TMeterStore* Meters() const { return meters_; }

  vcl::TImage* Im_Face = nullptr;   // the face, invisible
  vcl::TImage* Im_Face2 = nullptr;  // the sprite sheet, invisible
  vcl::TImage* Im_Disp = nullptr;   // at 0, 0; nullptr when the layout has none
  vcl::TTimer* Ti_Paint = nullptr;  // nullptr when the layout has none

  // The picture being composed.
  vcl::TBitmap& Picture() { return picture_; }
  const vcl::TBitmap& Face() const;
  const vcl::TBitmap& Sheet() const;
  // 0 when no drag is under way, else the kind being dragged.
  int DragKind() const { return dragKind_; }

  // Composes and shows the picture (FormPaint); fromTimer: the timer asked.
  void Paint(bool fromTimer = false);
  // The timer's handler.
  void TimerTick();
  // Copies a rectangle of the sprite sheet onto the picture at (x, y).
  void CopySprite(const vcl::TRect& source, int x, int y);

  // The drag cycle (the window's and Im_Disp's mouse events come here).
  void FormMouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);
  void FormMouseMove(vcl::TShiftState shift, int x, int y);
  void FormMouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);

 protected:
  // The library's drawing between the lamp and the pointers (sprites,
  // curves, meters, texts).
  virtual void PaintDisplays(vcl::TBitmap& picture) { (void)picture; }
  // t (0 .. 300) of a knob's current value: its pointer stands at 30 + t.
  virtual double KnobT(int kind) const = 0;
  // Stores the value of t (0 .. 300) for a knob; runs with the audio side
  // held off, the recalculation follows.
  virtual void KnobMoved(int kind, double t) = 0;
  // The drag kind a left press at (x, y) starts; the default tests the knobs.
  // A library with other drag kinds (curve points, sliders, lists) tests its
  // rectangles here.
  virtual int PressKind(int x, int y);
  // A move while a drag kind that is not a knob's is under way: stores the new
  // value (audio side held off, recalculation follows).
  virtual void DragMoved(int kind, int x, int y) {
    (void)kind;
    (void)x;
    (void)y;
  }
  // A move with no drag under way (hover read-outs).
  virtual void Hover(int x, int y) {
    (void)x;
    (void)y;
  }
  // Draws one knob's pointer at angle theta (degrees): a line from R1 to R2
  // with the layout's pen; Levelward draws a dot instead.
  virtual void DrawPointer(vcl::TCanvas& canvas, const TFaceKnob& knob, double theta);

  // FormShow: the client area takes the face's size.
  void BeforeShow() override;

 private:
  const TFaceKnob* KnobOf(int kind) const;
  void Compose();
  void Show(bool fromTimer);

  TFaceLayout layout_;
  TMeterStore* meters_;
  vcl::TBitmap picture_;
  int dragKind_ = 0;
};

}  // namespace tw::plug
