/*
 * Draws a plug-in face from bitmaps and turns mouse presses and drags into edits. The constructor
 * draws the artwork once into a hidden face and sprite sheet, and sets up an optional display
 * image and a paint timer. Paint composes the face, the lit lamp, the displays and every knob
 * pointer into picture_, then shows it on the canvas or in Im_Disp. A press selects the lamp, the
 * library area or a knob. Each later move becomes an edit through the module, and release ends the
 * capture.
 */
#include "plugins/common/bitmapface/bitmap_face.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "plugins/common/shell/plug_module.h"
#include "widgets/pixel_math.h"

namespace tw::plug {

namespace {

constexpr unsigned kTimerMs = 50;
constexpr double kDegrees = 180.0 / 3.14159265358979323846;

}  // namespace

// Angle from straight down, growing clockwise on screen: below is 0, left 90, above 180, right
// 270. It is clamped to 30..330, leaving a 60-degree dead zone at the bottom. For example, a point
// 5 pixels right of the centre gives 270.
double KnobAngle(int cx, int cy, int x, int y) {
  double theta = std::atan2(-(static_cast<double>(x) - cx), static_cast<double>(y) - cy) * kDegrees;
  if (theta < 0.0) theta += 360.0;
  return std::clamp(theta, 30.0, 330.0);
}

// Inverse of KnobAngle: theta 0 lies r below the centre and 90 lies r to the left. For example,
// theta 180 with r 10 gives (cx, cy − 10).
vcl::TPoint KnobPoint(int cx, int cy, double r, double theta) {
  const double a = theta / kDegrees;
  return vcl::Point(kit::RoundI(cx - r * std::sin(a)), kit::RoundI(cy + r * std::cos(a)));
}

// Compares squared distances, so no square root is needed. With HitRadius 10, a point at offset
// (6, 8) has d2 = 100 and hits only when HitInclusive is set.
bool KnobHit(const TFaceKnob& knob, int x, int y) {
  const double dx = static_cast<double>(x) - knob.CX;
  const double dy = static_cast<double>(y) - knob.CY;
  const double d2 = dx * dx + dy * dy;
  const double r2 = static_cast<double>(knob.HitRadius) * knob.HitRadius;
  return knob.HitInclusive ? d2 <= r2 : d2 < r2;
}

// Clips the copy to both bitmaps and copies whole 4-byte pixel rows with memcpy. When nothing
// overlaps, nothing is copied.
void CopyPixels(const vcl::TBitmap& from, const vcl::TRect& source, vcl::TBitmap& to, int x, int y) {
  // Source columns [sl, sr) and rows [st, sb), destination corner (dl, dt),
  // in 64 bits so that far-away places cannot overflow.
  std::int64_t sl = source.Left, st = source.Top, sr = source.Right, sb = source.Bottom;
  std::int64_t dl = x, dt = y;
  // Advances source and destination together by the larger shortfall below zero. For example, x =
  // −3 with source left 0 gives a cut of 3, so the copy starts at source column 3, destination
  // column 0.
  auto clipLow = [](std::int64_t& s, std::int64_t& d, std::int64_t sLow, std::int64_t dLow) {
    const std::int64_t cut = std::max(sLow - s, dLow - d);
    if (cut > 0) {
      s += cut;
      d += cut;
    }
  };
  clipLow(sl, dl, 0, 0);
  clipLow(st, dt, 0, 0);
  // The right edge is limited by the source width and by the room left in the destination after
  // dl.
  sr = std::min({sr, static_cast<std::int64_t>(from.Width()), sl + (to.Width() - dl)});
  sb = std::min({sb, static_cast<std::int64_t>(from.Height()), st + (to.Height() - dt)});
  if (sr <= sl || sb <= st) return;
  const std::size_t bytes = static_cast<std::size_t>(sr - sl) * sizeof(std::uint32_t);
  for (std::int64_t row = st; row < sb; ++row) {
    std::memcpy(to.ScanLine(static_cast<int>(dt + row - st)) + dl, from.ScanLine(static_cast<int>(row)) + sl, bytes);
  }
}

TBitmapFaceEditor::TBitmapFaceEditor(TPlugModule& module, TFaceLayout layout, TMeterStore* meters)
    : TPlugEditor(module), layout_(std::move(layout)), meters_(meters) {
  Font()->SetColor(vcl::clWhite);

  // The artwork, drawn once with a fixed seed.
  {
    // Seeding first makes DrawArt produce the same artwork on every construction.
    KitRandSeed(layout_.ArtSeed);
    TGUIDIB face(layout_.FaceWidth, layout_.FaceHeight);
    TGUIDIB sheet(layout_.SheetWidth, layout_.SheetHeight);
    if (layout_.DrawArt) layout_.DrawArt(face, sheet);
    Im_Face = new vcl::TImage(this);
    Im_Face->SetParent(this);
    Im_Face->SetVisible(false);
    Im_Face->Picture()->Assign(&face);
    Im_Face2 = new vcl::TImage(this);
    Im_Face2->SetParent(this);
    Im_Face2->SetVisible(false);
    Im_Face2->Picture()->Assign(&sheet);
  }

  // Im_Disp shows nothing until a timer paint fills it, so it stays out of
  // the way of the canvas until then.
  auto down = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState s, int x, int y) { FormMouseDown(b, s, x, y); };
  auto move = [this](vcl::TObject*, vcl::TShiftState s, int x, int y) { FormMouseMove(s, x, y); };
  // The form and Im_Disp share one set of handlers, so clicks reach the same routines whichever of
  // them is on top.
  auto up = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState s, int x, int y) { FormMouseUp(b, s, x, y); };
  if (layout_.DisplayImage) {
    Im_Disp = new vcl::TImage(this);
    Im_Disp->SetParent(this);
    Im_Disp->SetBounds(0, 0, layout_.FaceWidth, layout_.FaceHeight);
    Im_Disp->SetVisible(false);
    Im_Disp->OnMouseDown = down;
    Im_Disp->OnMouseMove = move;
    Im_Disp->OnMouseUp = up;
  }
  OnMouseDown = down;
  OnMouseMove = move;
  OnMouseUp = up;

  // A compose size of zero or less falls back to the face size.
  const int cw = layout_.ComposeWidth > 0 ? layout_.ComposeWidth : layout_.FaceWidth;
  const int ch = layout_.ComposeHeight > 0 ? layout_.ComposeHeight : layout_.FaceHeight;
  picture_.SetPixelFormat(vcl::pf32bit);
  picture_.SetSize(cw, ch);
  picture_.Canvas()->Font()->Assign(*Font());

  OnShow = [this](vcl::TObject*) { Paint(); };
  OnPaint = [this](vcl::TObject*) { Paint(); };

  // The timer exists only for modes other than kNone and ticks every 50 ms. TimerTick decides what
  // each tick does.
  if (layout_.Timer != TFaceTimer::kNone) {
    Ti_Paint = new vcl::TTimer(this);
    Ti_Paint->SetInterval(kTimerMs);
    Ti_Paint->OnTimer = [this](vcl::TObject*) { TimerTick(); };
    Ti_Paint->SetEnabled(true);
  }
}

TBitmapFaceEditor::~TBitmapFaceEditor() = default;

const vcl::TBitmap& TBitmapFaceEditor::Face() const { return *Im_Face->Picture()->Bitmap(); }
const vcl::TBitmap& TBitmapFaceEditor::Sheet() const { return *Im_Face2->Picture()->Bitmap(); }

void TBitmapFaceEditor::BeforeShow() { SetClientSize(layout_.FaceWidth, layout_.FaceHeight); }

// ------------------------------------------------------------ the picture

void TBitmapFaceEditor::Paint(bool fromTimer) {
  if (!Visible()) return;
  Compose();
  Show(fromTimer);
}

void TBitmapFaceEditor::Compose() {
  const vcl::TBitmap& face = Face();
  // The whole face is copied fresh on each compose, so anything drawn last time, such as the lamp
  // or the pointers, disappears unless it is drawn again.
  CopyPixels(face, vcl::Rect(0, 0, face.Width(), face.Height()), picture_, 0, 0);
  if (Module().PowerOn()) CopySprite(layout_.LitLamp, layout_.LitLampAt.X, layout_.LitLampAt.Y);
  PaintDisplays(picture_);
  vcl::TCanvas& canvas = *picture_.Canvas();
  // The 30-degree offset matches the one FormMouseMove subtracts from KnobAngle, so a KnobT of 0
  // points at the lower end of the sweep.
  for (const TFaceKnob& knob : layout_.Knobs) DrawPointer(canvas, knob, 30.0 + KnobT(knob.Kind));
}

void TBitmapFaceEditor::Show(bool fromTimer) {
  // A timer paint with TimerFillsDisplay hands the picture to Im_Disp, aligned to fill the client
  // area, instead of drawing on the canvas.
  if (fromTimer && layout_.TimerFillsDisplay && Im_Disp != nullptr) {
    Im_Disp->SetAlign(vcl::alClient);
    Im_Disp->Picture()->Assign(&picture_);
    Im_Disp->SetVisible(true);
    return;
  }
  Canvas()->Draw(0, 0, &picture_);
  // Once Im_Disp covers the client area, what is drawn under it must show too.
  if (Im_Disp != nullptr && Im_Disp->Visible()) Im_Disp->Picture()->Assign(&picture_);
}

void TBitmapFaceEditor::CopySprite(const vcl::TRect& source, int x, int y) {
  CopyPixels(Sheet(), source, picture_, x, y);
}

void TBitmapFaceEditor::DrawPointer(vcl::TCanvas& canvas, const TFaceKnob& knob, double theta) {
  if (knob.R1 == knob.R2) return;  // the library draws this one itself
  vcl::TPen* pen = canvas.Pen();
  pen->SetColor(layout_.PointerColor);
  pen->SetWidth(layout_.PointerWidth);
  pen->SetMode(layout_.PointerMode);
  pen->SetStyle(vcl::psSolid);
  const vcl::TPoint a = KnobPoint(knob.CX, knob.CY, knob.R1, theta);
  const vcl::TPoint b = KnobPoint(knob.CX, knob.CY, knob.R2, theta);
  canvas.MoveTo(a.X, a.Y);
  canvas.LineTo(b.X, b.Y);
}

void TBitmapFaceEditor::TimerTick() {
  switch (layout_.Timer) {
    case TFaceTimer::kRepaint:
      Paint(true);
      break;
    case TFaceTimer::kMeterFlag:
      // Taken down before painting, so a publication that arrives while the
      // picture is drawn raises it again for the next tick.
      if (meters_ != nullptr && meters_->TakeFlag()) Paint(true);
      break;
    case TFaceTimer::kNone:
    case TFaceTimer::kIdle:
      break;
  }
}

// ---------------------------------------------------------- the drag cycle

const TFaceKnob* TBitmapFaceEditor::KnobOf(int kind) const {
  for (const TFaceKnob& knob : layout_.Knobs) {
    if (knob.Kind == kind) return &knob;
  }
  return nullptr;
}

// The loop does not stop at a hit, so when knobs overlap, the last one in table order wins. Zero
// means no knob was hit.
int TBitmapFaceEditor::PressKind(int x, int y) {
  int kind = 0;
  for (const TFaceKnob& knob : layout_.Knobs) {
    if (KnobHit(knob, x, y)) kind = knob.Kind;
  }
  return kind;
}

void TBitmapFaceEditor::FormMouseDown(vcl::TMouseButton button, vcl::TShiftState, int x, int y) {
  // The lamp is tested before the library area, and both before the knobs. A press on the lamp or
  // the library starts no drag.
  if (button != vcl::mbLeft) return;
  if (layout_.Lamp.Contains(x, y)) {
    TogglePower();
    if (layout_.RepaintOnDrag) Paint();
    return;
  }
  if (layout_.Library.Contains(x, y)) {
    OpenLibrary();
    return;
  }
  const int kind = PressKind(x, y);
  if (kind == 0) return;
  dragKind_ = kind;
  // Capturing the mouse keeps move events arriving while the pointer is outside the window, until
  // FormMouseUp releases it.
  SetMouseCapture(true);
  if (layout_.RepaintOnDrag) Paint();
}

void TBitmapFaceEditor::FormMouseMove(vcl::TShiftState, int x, int y) {
  const int kind = dragKind_;
  if (kind == 0) {
    Hover(x, y);
    return;
  }
  if (const TFaceKnob* knob = KnobOf(kind)) {
    // The clamped angle minus 30 gives t in 0..300, the knob's travel measured from its lower
    // stop.
    const double t = KnobAngle(knob->CX, knob->CY, x, y) - 30.0;
    Module().Edit([this, kind, t] { KnobMoved(kind, t); });
  } else {
    // A dragged kind with no knob in the table gets the raw mouse position instead of an angle.
    Module().Edit([this, kind, x, y] { DragMoved(kind, x, y); });
  }
  if (layout_.RepaintOnDrag) Paint();
}

void TBitmapFaceEditor::FormMouseUp(vcl::TMouseButton, vcl::TShiftState, int, int) {
  // Any button release ends the drag, including buttons other than the one that started it.
  dragKind_ = 0;
  SetMouseCapture(false);
}

}  // namespace tw::plug
