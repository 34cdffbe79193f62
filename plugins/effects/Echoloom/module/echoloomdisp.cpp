/*
 * Drives the tap delay's window over the module's state block, read in place through Params. Knob
 * kinds 40 .. 45 set the global fields, and 46 and 47 set the selected tap's Time and Level,
 * through ValueOf and TOf over a travel of 0 .. 300. selected_ is the tap being edited, -1 for
 * none; the arrows, the marker drag and the five buttons move it, and FollowCount holds it to the
 * tap count before each paint.
 */
#include "plugins/effects/Echoloom/module/echoloomdisp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plugins/common/bitmapface/face_art.h"
#include "plugins/effects/Echoloom/module/echoloom_module.h"

namespace tw::echoloom {

namespace {

using plug::TFaceLabel;
using vcl::Rect;

// The HPF and LPF knobs start at 20 Hz: t = 0 gives e^(ln 20) = 20.
const double kLn20 = std::log(20.0);

struct TKnobPlace {
  int kind, cx, cy, tx, ty;
};
constexpr TKnobPlace kKnobs[] = {{40, 23, 102, 11, 129},  {41, 67, 102, 55, 129},  {42, 111, 102, 99, 129},
                                 {43, 155, 102, 143, 129}, {44, 199, 102, 187, 129}, {45, 243, 102, 231, 129},
                                 {46, 162, 39, 184, 28},   {47, 204, 59, 152, 68}};

// The sprite sheet: the selection marker (4 x 9) and the lit lamp (10 x 5).
const vcl::TRect kMarkerSprite = Rect(0, 0, 4, 9);
const vcl::TRect kLampSprite = Rect(4, 0, 14, 5);

constexpr TPixel kLabel = 0xE0E8F0u;
constexpr TFaceLabel kLabels[] = {
    {9, 148, "Dry", 4, kLabel},       {53, 148, "Wet", 4, kLabel},     {92, 148, "FB Time", 4, kLabel},
    {138, 148, "FB Level", 4, kLabel}, {191, 148, "HPF", 4, kLabel},    {235, 148, "LPF", 4, kLabel},
    {10, 8, "<", 4, kLabel},          {180, 8, ">", 4, kLabel},        {195, 8, "Lib", 4, kLabel},
    {236, 8, "Power", 4, kLabel},     {238, 22, "New", 4, kLabel},     {236, 36, "Copy", 4, kLabel},
    {232, 50, "Delete", 4, kLabel},   {238, 64, "Sort", 4, kLabel},    {234, 78, "Clear", 4, kLabel},
    {152, 53, "Time", 4, kLabel},     {214, 73, "Level", 4, kLabel},
};

vcl::TColor CanvasColor(int r, int g, int b) {
  return static_cast<vcl::TColor>(static_cast<unsigned>(r) | static_cast<unsigned>(g) << 8 |
                                  static_cast<unsigned>(b) << 16);
}

void DrawArt(TGUIDIB& face, TGUIDIB& sheet) {
  plug::FacePanel(face, 0x3C4A58u, 0x1E2630u);
  plug::FaceBox(face, Rect(6, 6, 190, 17), 0x141A20u, 0x607080u, 0x0A0A0Au, true);
  plug::FaceBox(face, Rect(16, 28, 140, 79), 0x0A0E12u, 0x607080u, 0x0A0A0Au, true);
  for (const vcl::TRect& r : {Rect(194, 7, 214, 16), Rect(230, 7, 263, 16), Rect(230, 21, 263, 30), Rect(230, 35, 263, 44),
                              Rect(230, 49, 263, 58), Rect(230, 63, 263, 72), Rect(230, 77, 263, 86)})
    plug::FaceBox(face, r, 0x5A6878u, 0x90A0B0u, 0x202830u, false);
  plug::FaceLamp(face, Rect(218, 9, 228, 14), 0x30FF40u, false);
  for (const TKnobPlace& k : kKnobs) plug::FaceKnob(face, k.cx, k.cy, 12, 0xA0A8B0u);
  for (const TFaceLabel& l : kLabels) plug::FaceText(face, l);

  sheet.MakeOpaque();
  sheet.FillColor(0x000000u);
  plug::FaceBox(sheet, kMarkerSprite, 0xFFD040u, 0xFFF0C0u, 0x806010u, false);
  plug::FaceLamp(sheet, kLampSprite, 0x30FF40u, true);
}

plug::TFaceLayout MakeLayout() {
  plug::TFaceLayout l;
  l.FaceWidth = 270;
  l.FaceHeight = 161;
  l.SheetWidth = 14;
  l.SheetHeight = 9;
  l.Timer = plug::TFaceTimer::kIdle;
  l.DisplayImage = true;
  l.TimerFillsDisplay = false;
  l.RepaintOnDrag = true;
  l.Lamp = {230, 7, 262, 15};
  l.LitLamp = kLampSprite;
  l.LitLampAt = vcl::Point(218, 9);
  l.Library = {194, 7, 213, 15};  // 193 < x <= 213
  for (const TKnobPlace& k : kKnobs) l.Knobs.push_back({k.kind, k.cx, k.cy, 14, true, 10, 7});
  l.PointerColor = vcl::clBlack;
  l.PointerWidth = 3;
  l.PointerMode = vcl::pmCopy;
  l.ArtSeed = 183;
  l.DrawArt = DrawArt;
  return l;
}

int32_t Round(double x) { return static_cast<int32_t>(std::nearbyint(x)); }

}  // namespace

TFo_EcholoomDisp::TFo_EcholoomDisp(TEcholoomModule& module) : TBitmapFaceEditor(module, MakeLayout()) {
  Picture().Canvas()->Font()->SetSize(6);
}

TTapDelayParams& TFo_EcholoomDisp::Params() const { return *reinterpret_cast<TTapDelayParams*>(Module().Block()); }

// FB Time is 3.3 t + 10 (10 .. 1000); HPF and LPF are 20 e^(t / 43.4294), 43.4294 being 300 / ln
// 1000, so t = 300 gives 20000; Time is 218.45333 t (0 .. 65536); the rest are 2 t / 3 - 100 (-100
// .. 100).
int32_t TFo_EcholoomDisp::ValueOf(int kind, double t) {
  switch (kind) {
    case 42: return Round(3.3 * t + 10.0);
    case 44:
    case 45: return Round(std::exp(t / 43.4294 + kLn20));
    case 46: return Round(218.45333 * t);
    default: return Round(2.0 * t / 3.0 - 100.0);  // Dry, Wet, FB Level, Level
  }
}

// The inverse of ValueOf; max(v, 1) keeps the log off zero, and a percent of 0 sits mid-travel at
// 150.
double TFo_EcholoomDisp::TOf(int kind, int32_t v) {
  switch (kind) {
    case 42: return (v - 10) / 3.3;
    case 44:
    case 45: return 43.4294 * (std::log(std::max(v, 1)) - kLn20);
    case 46: return v / 218.45333;
    default: return 150.0 + 1.5 * v;
  }
}

// 12500 Hz gives "12.5k" and 20000 gives "20.0k"; 9999 and below are written whole.
std::string TFo_EcholoomDisp::FrequencyText(int32_t hz) {
  if (hz > 9999) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04.1fk", hz / 1000.0);
    return buf;
  }
  return std::to_string(hz);
}

// Spreads the marker over x 22 .. 170: selected 2 of 5 taps gives 22 + 296 / 4 = 96; fewer than
// two taps or no selection gives 22.
int TFo_EcholoomDisp::MarkerX(int selected, int count) {
  if (count < 2 || selected < 0) return 22;
  return 22 + selected * 148 / (count - 1);
}

std::vector<vcl::TRect> TFo_EcholoomDisp::TextAreas() {
  std::vector<vcl::TRect> areas;
  for (const TFaceLabel& l : kLabels) areas.push_back(plug::LabelBox(l));
  for (const TKnobPlace& k : kKnobs) areas.push_back(plug::CanvasTextBox(k.tx, k.ty, 6));
  areas.push_back(plug::CanvasTextBox(90, 29, 10));
  return areas;
}

// sel is held to 0 .. 31, so a selection of -1 still names a record; KnobMoved, PressKind and
// DrawPointer keep the tap knobs idle with nothing selected.
int32_t& TFo_EcholoomDisp::FieldOf(int kind) const {
  TTapDelayParams& p = Params();
  const int sel = std::clamp(selected_, 0, kMaxTaps - 1);
  switch (kind) {
    case 40: return p.Dry;
    case 41: return p.Wet;
    case 42: return p.LoopTime;
    case 43: return p.Feedback;
    case 44: return p.Hpf;
    case 45: return p.Lpf;
    case 46: return p.Taps[sel].Time;
    default: return p.Taps[sel].Level;
  }
}

double TFo_EcholoomDisp::KnobT(int kind) const { return std::clamp(TOf(kind, FieldOf(kind)), 0.0, 300.0); }

void TFo_EcholoomDisp::KnobMoved(int kind, double t) {
  if ((kind == 46 || kind == 47) && selected_ < 0) return;
  FieldOf(kind) = ValueOf(kind, t);
}

// With no taps the selection is -1; a first tap selects 0; selected 7 with 3 taps becomes 2.
void TFo_EcholoomDisp::FollowCount() {
  const int count = Params().TapCount;
  if (count <= 0) {
    selected_ = -1;
  } else if (selected_ < 0) {
    selected_ = 0;
  } else if (selected_ >= count) {
    selected_ = count - 1;
  }
}

// Appends Time 0, Level 100 and selects it; with all 32 records used nothing changes.
void TFo_EcholoomDisp::NewTap() {
  Module().Edit([this] {
    TTapDelayParams& p = Params();
    if (p.TapCount >= kMaxTaps) return;
    p.Taps[p.TapCount] = {0, 100};
    selected_ = p.TapCount++;
  });
}

void TFo_EcholoomDisp::CopyTap() {
  Module().Edit([this] {
    TTapDelayParams& p = Params();
    if (p.TapCount >= kMaxTaps || selected_ < 0 || selected_ >= p.TapCount) return;
    p.Taps[p.TapCount] = p.Taps[selected_];
    selected_ = p.TapCount++;
  });
}

void TFo_EcholoomDisp::DeleteTap() {
  Module().Edit([this] {
    TTapDelayParams& p = Params();
    if (selected_ < 0 || selected_ >= p.TapCount) return;
    // Later records shift down one; deleting the last tap selects the new last, or -1 when none is
    // left.
    for (int t = selected_; t + 1 < p.TapCount; ++t) p.Taps[t] = p.Taps[t + 1];
    --p.TapCount;
    if (selected_ >= p.TapCount) selected_ = p.TapCount - 1;
  });
}

void TFo_EcholoomDisp::SortTaps() {
  // Insertion sort, a recalculation after each pass; the selection follows
  // its tap.
  const int count = Params().TapCount;
  // count is read once; pass i sinks record i into the sorted front, and equal Times keep their
  // order because the compare is strict.
  for (int i = 1; i < count; ++i) {
    Module().Edit([this, i] {
      TTapDelayParams& p = Params();
      for (int j = i; j > 0 && p.Taps[j - 1].Time > p.Taps[j].Time; --j) {
        std::swap(p.Taps[j - 1], p.Taps[j]);
        // The selection follows the swap: a selected tap moving from j to j - 1 stays selected,
        // and so does the one pushed up to j.
        if (selected_ == j) {
          selected_ = j - 1;
        } else if (selected_ == j - 1) {
          selected_ = j;
        }
      }
    });
  }
}

void TFo_EcholoomDisp::ClearTaps() {
  Module().Edit([this] {
    Params().TapCount = 0;
    selected_ = -1;
  });
}

int TFo_EcholoomDisp::PressKind(int x, int y) {
  TTapDelayParams& p = Params();
  // The top row, y 7 .. 15, holds the < arrow at x 8 .. 18, the > arrow at x 178 .. 188 and the
  // marker between them; the arrows stop at the first and last tap.
  const bool row = y >= 7 && y <= 15;
  if (row && x > 7 && x <= 18) {
    if (selected_ > 0) --selected_;
    Paint();
    return 0;
  }
  if (row && x > 177 && x <= 188) {
    if (selected_ >= 0 && selected_ < p.TapCount - 1) ++selected_;
    Paint();
    return 0;
  }
  if (row && p.TapCount > 1) {
    const int m = MarkerX(selected_, p.TapCount);
    // The marker is 4 pixels wide, x m .. m + 3, and can only be hit with two taps or more.
    if (x >= m && x <= m + 3) return kMarkerKind;
  }
  if (x >= 230 && x <= 262) {
    struct TButton {
      int top;
      void (TFo_EcholoomDisp::*action)();
    };
    static constexpr TButton kButtons[] = {{21, &TFo_EcholoomDisp::NewTap},    {35, &TFo_EcholoomDisp::CopyTap},
                                           {49, &TFo_EcholoomDisp::DeleteTap}, {63, &TFo_EcholoomDisp::SortTaps},
                                           {77, &TFo_EcholoomDisp::ClearTaps}};
    for (const TButton& b : kButtons) {
      // Each button spans 9 rows from its top: New 21 .. 29, Copy 35 .. 43, and so on down to
      // Clear 77 .. 85.
      if (y < b.top || y > b.top + 8) continue;
      (this->*b.action)();
      Paint();
      return 0;
    }
  }
  const int kind = TBitmapFaceEditor::PressKind(x, y);
  // With nothing selected, a press on the Time or Level knob starts nothing.
  if ((kind == 46 || kind == 47) && selected_ < 0) return 0;
  return kind;
}

void TFo_EcholoomDisp::DragMoved(int kind, int x, int y) {
  (void)y;
  if (kind != kMarkerKind) return;
  const int count = Params().TapCount;
  if (count < 2) return;
  // The spacing MarkerX uses, at least 1: with 5 taps step = 37, and x = 100 gives (100 - 24) / 37
  // = 2.
  const int step = std::max(1, 148 / (count - 1));
  selected_ = std::clamp((x - 24) / step, 0, count - 1);
}

void TFo_EcholoomDisp::DrawPointer(vcl::TCanvas& canvas, const plug::TFaceKnob& knob, double theta) {
  if ((knob.Kind == 46 || knob.Kind == 47) && selected_ < 0) return;
  TBitmapFaceEditor::DrawPointer(canvas, knob, theta);
}

void TFo_EcholoomDisp::PaintDisplays(vcl::TBitmap& picture) {
  // Runs first so selected_ indexes a live tap before the marker and the texts use it.
  FollowCount();
  const TTapDelayParams& p = Params();
  CopySprite(kMarkerSprite, MarkerX(selected_, p.TapCount), 7);

  vcl::TCanvas& canvas = *picture.Canvas();
  canvas.Pen()->SetMode(vcl::pmCopy);
  canvas.Pen()->SetWidth(1);
  const int loop = std::max(p.LoopTime, 1);
  // 0 .. 1000 ms spans x 18 .. 138, 120 pixels a second; a bar rises from y 77, 48 pixels at 100
  // %, in the down colour when negative.
  auto xOf = [](int ms) { return 18 + 120 * ms / 1000; };
  auto bar = [&](int ms, int percent, vcl::TColor up, vcl::TColor down) {
    const int h = 48 * std::abs(percent) / 100;
    canvas.Pen()->SetColor(percent < 0 ? down : up);
    canvas.MoveTo(xOf(ms), 77);
    canvas.LineTo(xOf(ms), 77 - h);
  };
  // The grid at every loop time, full height.
  canvas.Pen()->SetColor(CanvasColor(0x30, 0x40, 0x50));
  // A loop time of 300 ms draws grid lines at 300, 600 and 900 ms.
  for (int ms = loop; ms < 1000; ms += loop) {
    canvas.MoveTo(xOf(ms), 77);
    canvas.LineTo(xOf(ms), 29);
  }
  bar(0, p.Dry, CanvasColor(0xF0, 0xF0, 0xF0), CanvasColor(0x80, 0x80, 0xFF));
  for (int t = 0; t < p.TapCount; ++t) {
    const bool sel = t == selected_;
    // A tap sounds first at Time / 65536 of the loop time, then again every loop time, each bar
    // its height times Feedback / 100 in integers until it reaches 0: Level 100, Wet 100 and
    // Feedback 30 give 100, 30, 9, 2.
    const int start = static_cast<int>(static_cast<int64_t>(p.Taps[t].Time) * p.LoopTime / 65536);
    int h = p.Taps[t].Level * p.Wet / 100;
    for (int ms = start; ms < 1000 && h != 0; ms += loop) {
      bar(ms, h, sel ? CanvasColor(0xFF, 0xD0, 0x40) : CanvasColor(0x40, 0xE0, 0x80),
          sel ? CanvasColor(0xFF, 0x60, 0x40) : CanvasColor(0x40, 0x80, 0xFF));
      h = h * p.Feedback / 100;
    }
  }

  // Texts.
  canvas.Brush()->SetStyle(vcl::bsClear);
  canvas.Font()->SetColor(CanvasColor(0xFF, 0xFF, 0x00));
  canvas.TextOut(11, 129, std::to_string(p.Dry));
  canvas.TextOut(55, 129, std::to_string(p.Wet));
  canvas.TextOut(99, 129, std::to_string(p.LoopTime));
  canvas.TextOut(143, 129, std::to_string(p.Feedback));
  canvas.TextOut(187, 129, FrequencyText(p.Hpf));
  canvas.TextOut(231, 129, FrequencyText(p.Lpf));
  if (selected_ >= 0) {
    const TTapRecord& tap = p.Taps[selected_];
    canvas.TextOut(90, 29, "Delay : " + std::to_string(selected_ + 1));
    // The selected tap's delay in ms, truncated the same way as its first bar's start.
    canvas.TextOut(184, 28, std::to_string(static_cast<int64_t>(tap.Time) * p.LoopTime / 65536));
    canvas.TextOut(152, 68, std::to_string(tap.Level));
  }
}

}  // namespace tw::echoloom
