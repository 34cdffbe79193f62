/*
 * Bandwell's editor window builds its face once and redraws an off-screen graph of the combined
 * response after every change. Paint then composes face, graph, knobs and the lit button into one
 * picture. Presses set the selected band and a drag mode, which are the state the handlers share.
 * Moves during a drag edit the selected band through the module, and each edit redraws the graph.
 * The view range only scales the drawing and never reaches the block.
 */
#include "plugins/effects/Bandwell/library/bandwell_editor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/common/widgets/plugin_widgets.h"
#include "plugins/effects/Bandwell/dsp/bandwell_response.h"
#include "widgets/pixel_math.h"

namespace tw::bandwell {

namespace {

// Frequency axis in natural logs: 20 Hz lies at kLeft and 20000 Hz, kLogSpan further on, at
// kRight.
const double kLogLow = std::log(20.0);
const double kLogSpan = std::log(20000.0) - std::log(20.0);

// The graph's frame and axes.
constexpr int kLeft = 32;
constexpr int kRight = 584;
constexpr int kTop = 16;
constexpr int kBottom = 271;
// The 0 dB row: a level of +range lands on kTop (127 rows up) and -range one row above kBottom.
constexpr int kZeroY = 143;
constexpr int kHitRadius = 10;
constexpr int kButtonRadius = 14;

// Colours on the canvas (0x00BBGGRR).
constexpr vcl::TColor kOutlineColor = 0xC0C0C0;
constexpr vcl::TColor kLabelColor = 0xD0C0B0;
constexpr vcl::TColor kMarkColor = 0xFFFFFF;
constexpr vcl::TColor kMarkEdge = 0x808080;
constexpr vcl::TColor kSelectedColor = 0x4060FF;
constexpr vcl::TColor kSelectedEdge = 0x0000A0;

// The face's colours (0xRRGGBB).
constexpr TPixel kButtonFace = 0xC3C0C0u;
constexpr TPixel kLaneBack = 0xB8B8B8u;
constexpr TPixel kKnobColor = 0xB2B0B2u;

// The round buttons along the strip: caption, centring, centre.
struct TButton {
  const char* Caption;
  int DX;
  int CX;
};
constexpr TButton kButtons[7] = {{"POW", -9, 110}, {"LIB", -6, 140},  {"HPF", -8, 324}, {"LSH", -8, 354},
                                 {"Peak", -9, 384}, {"HSH", -8, 414}, {"LPF", -7, 444}};
constexpr int kButtonY = 312;
// The type each of the five type buttons sets (HPF, LSH, Peak, HSH, LPF).
constexpr int kButtonType[5] = {kHighPass, kLowShelf, kPeak, kHighShelf, kLowPass};
// The button a type lights (k of 310 + 30 k).
int TypeButton(int type) {
  // The inverse of kButtonType gives the index k of the type's button among the five. HPF gives 0,
  // so its lit square starts at 310; any other type, the high shelf included, gives 3.
  switch (type) {
    case kPeak: return 2;
    case kLowPass: return 4;
    case kHighPass: return 0;
    case kLowShelf: return 1;
    default: return 3;
  }
}

// Knob rows and lanes.
constexpr int kKnobY = 306;
constexpr int kKnobSize = 11;
constexpr int kTapsLeft = 192;
constexpr int kRangeLeft = 512;
constexpr int kLaneReach = 110;

// Inclusive disc test on the squared distance in long: with r = 10, dx = 6 and dy = 8 give 100, a
// hit.
bool Within(int x, int y, int cx, int cy, int r) {
  const long dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= static_cast<long>(r) * r;
}

// Copies whole rows of r at 4 bytes a pixel, so both bitmaps must be 32-bit and cover r.
void Copy(const vcl::TBitmap& from, vcl::TBitmap& to, const vcl::TRect& r) {
  for (int y = r.Top; y < r.Bottom; ++y)
    std::memcpy(to.ScanLine(y) + r.Left, from.ScanLine(y) + r.Left, static_cast<size_t>(r.Width()) * 4);
}

std::string DbLabel(int db) { return std::to_string(db) + "db"; }

}  // namespace

TFo_VeskDisp::TFo_VeskDisp(TBandwellModule& module) : TPlugEditor(module), bandwell_(module) {
  graph_.SetPixelFormat(vcl::pf32bit);
  graph_.SetSize(kGraphWidth, kGraphHeight);
  graph_.Canvas()->Font()->SetName("Arial");
  graph_.Canvas()->Font()->SetHeight(-10);
  picture_.SetPixelFormat(vcl::pf32bit);
  picture_.SetSize(kWidth, kHeight);
  OnPaint = [this](vcl::TObject*) { Paint(); };
  OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState, int x, int y) { Pressed(b, x, y); };
  OnMouseMove = [this](vcl::TObject*, vcl::TShiftState, int x, int y) { Moved(x, y); };
  OnMouseUp = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState, int, int) { Released(b); };
  OnDblClick = [this](vcl::TObject*) { DoubleClick(); };
  OnMouseWheel = [this](vcl::TObject*, vcl::TShiftState, int delta, vcl::TPoint, bool& handled) {
    Wheel(delta);
    handled = true;
  };
}

TFo_VeskDisp::~TFo_VeskDisp() = default;

// ------------------------------------------------------------ the rules

double TFo_VeskDisp::FrequencyX(double hz) { return kLeft + 552.0 * (std::log(hz) - kLogLow) / kLogSpan; }

// At range 18, 6 dB sits at 143 - 127 * 6/18, about 100.7, drawn at row 101.
double TFo_VeskDisp::LevelY(double db) const { return kZeroY - 127.0 * db / range_; }

double TFo_VeskDisp::XFrequency(int x) {
  // Inverse of FrequencyX, clamped: x = 32 gives 20 Hz, x = 584 gives 20000 Hz, and anything
  // further out gives the nearer limit.
  return std::clamp(std::exp(kLogLow + kLogSpan * (x - kLeft) / 552.0), 20.0, 20000.0);
}

// Inverse of LevelY: y = 16 at range 18 gives 18 dB; rows further out clamp to plus or minus
// range.
double TFo_VeskDisp::YGain(int y) const { return std::clamp(-(y - kZeroY) / 127.0 * range_, -range_, range_); }

// The step doubles from 6 dB until step/range of the graph height reaches 64 rows. Range 18 keeps
// 6 (about 96 rows), while range 96 goes 6, 12, 24 (about 72 rows).
int TFo_VeskDisp::LevelStep(double range) {
  int step = 6;
  while (kGraphHeight * step / range < 64.0) step *= 2;
  return step;
}

void TFo_VeskDisp::SetRange(double range) { range_ = std::clamp(range, 6.0, 96.0); }

// Each band that is on is tested and a later hit overwrites an earlier one, so overlapping discs
// pick the highest band index.
int TFo_VeskDisp::BandAt(int x, int y) const {
  int hit = -1;
  for (int i = 0; i < kBandCount; ++i) {
    if (bandwell_.State.BandOn[i] == 0) continue;
    const TBandRecord& b = bandwell_.State.Bands[i];
    if (Within(x, y, kit::RoundI(FrequencyX(b.Frequency)), kit::RoundI(LevelY(b.Gain)), kHitRadius)) hit = i;
  }
  return hit;
}

// A right press can leave selected_ on a band just turned off, so the flag is tested as well as
// the index.
bool TFo_VeskDisp::SelectedOn() const { return selected_ >= 0 && bandwell_.State.BandOn[selected_] != 0; }

// ------------------------------------------------------------ the face

void TFo_VeskDisp::BeforeShow() {
  // Im_Face doubles as the built-once flag: the face and first graph are made only on the first
  // show, while the client size is set on every show.
  if (Im_Face == nullptr) {
    MakeFace();
    DrawGraph();
  }
  SetClientSize(kWidth, kHeight);
}

void TFo_VeskDisp::MakeFace() {
  auto face = std::make_unique<TGUIDIB>(kWidth, kHeight);
  face->MakeOpaque();
  TKitRandom rng(20240611);
  face->MetalGradient(0, 0, kWidth, kHeight, 0xD8D8D8u, 0xB0B0B0u, 0x101010u, 0x101010u, rng);
  face->BevelFrame(0xFFFFFFu, 0x404040u);
  for (const int x : {194, 514}) {
    const TSlider lane(106, 6, false, 0x000000u, kLaneBack);
    lane.DrawTo(face.get(), x, 308);
  }
  {
    TGUIDIB strip(kWidth, 48);
    strip.Canvas()->Font()->SetName("Arial");
    strip.AlphaText(8, 4, "Osmerk", 13, 4, 1);
    strip.AlphaText(8, 21, "Bandwell", 16, 4, 1);
    strip.AlphaText(160, 8, "Taps", 10, 4, 1);
    strip.AlphaText(472, 8, "Range", 10, 4, 1);
    strip.AlphaText(160, 30,
                    "Left button : New , Drag : Move , Right button : Erase , Double click : Type , "
                    "Mouse wheel : Taps",
                    8, 4, 1);
    strip.FillColor(0x000000u);
    strip.DrawTo(face.get(), 0, 296);
  }
  auto lit = std::make_unique<TGUIDIB>(kWidth, kHeight);
  // The lit face copies the face before any button is drawn, so the two differ only at the
  // buttons: black captions on one, red on the other.
  for (int y = 0; y < kHeight; ++y) std::memcpy(lit->ScanLine(y), face->ScanLine(y), kWidth * sizeof(TPixel));
  for (const TButton& b : kButtons) {
    const TGUIButtonC up(28, 28, kButtonFace, 0x000000u, false, b.Caption, 7, b.DX, 1);
    up.DrawTo(face.get(), b.CX - 14, 298);
    const TGUIButtonC red(28, 28, kButtonFace, 0xFF0000u, false, b.Caption, 7, b.DX, 1);
    red.DrawTo(lit.get(), b.CX - 14, 298);
  }
  Im_Face3 = std::make_unique<TSliderT>(kKnobColor);
  Im_Face = std::move(face);
  Im_Face4 = std::move(lit);
}

// ------------------------------------------------------------ the graph

void TFo_VeskDisp::DrawGraph() {
  vcl::TCanvas& c = *graph_.Canvas();
  c.Brush()->SetStyle(vcl::bsSolid);
  c.Brush()->SetColor(kBackColor);
  c.Pen()->SetStyle(vcl::psSolid);
  c.Pen()->SetWidth(1);
  c.Pen()->SetColor(kOutlineColor);
  c.Rectangle(0, 0, kGraphWidth, kGraphHeight);
  c.Brush()->SetStyle(vcl::bsClear);
  c.Font()->SetColor(kLabelColor);
  auto hline = [&](int y, vcl::TColor color) {
    c.Pen()->SetColor(color);
    c.MoveTo(kLeft, y);
    c.LineTo(kRight + 1, y);
  };
  auto label = [&](int y, const std::string& text) {
    const int h = c.TextHeight(text);
    // Each label is centred on its line's row, right-aligned one pixel left of kLeft and again
    // starting three pixels right of kRight.
    c.TextOut(kLeft - 1 - c.TextWidth(text), y - h / 2, text);
    c.TextOut(kRight + 3, y - h / 2, text);
  };

  // Level lines.
  const int step = LevelStep(range_);
  // At range 18 and step 6 this draws lines at plus and minus 6, 12 and 18 dB, the last at rows 16
  // and 270.
  for (int db = step; db <= range_; db += step) {
    for (const int sign : {1, -1}) {
      const int y = kit::RoundI(LevelY(sign * db));
      hline(y, kGridColor);
      label(y, DbLabel(sign * db));
    }
  }
  hline(kZeroY, kZeroColor);
  label(kZeroY, "0db");

  // Frequency lines.
  c.Pen()->SetColor(kGridColor);
  for (int decade = 10; decade <= 10000; decade *= 10) {
    // Decade 10 starts at 20 Hz and decade 10000 stops at 10 kHz, keeping every line within 20 ..
    // 20000 Hz; only k = 1 is labelled, giving 100, 1k and 10k.
    for (int k = decade == 10 ? 2 : 1; k <= (decade == 10000 ? 1 : 9); ++k) {
      const int x = kit::RoundI(FrequencyX(static_cast<double>(k) * decade));
      c.MoveTo(x, kTop);
      c.LineTo(x, kBottom + 1);
      if (k == 1) {
        const std::string text = decade == 100 ? "100" : decade == 1000 ? "1k" : "10k";
        const int w = c.TextWidth(text);
        c.TextOut(x - w / 2, 3, text);
        c.TextOut(x - w / 2, kBottom, text);
      }
    }
  }
  c.Pen()->SetColor(kOutlineColor);
  c.Brush()->SetStyle(vcl::bsClear);
  c.Rectangle(kLeft, kTop, kRight + 1, kBottom + 1);

  // The response: the bins of one column averaged, the columns joined.
  if (bandwell_.PowerOn()) {
    const double rate = bandwell_.PlugRate() > 0 ? bandwell_.PlugRate() : 44100.0;
    const std::vector<double> levels = BandwellResponse(bandwell_.State, static_cast<float>(rate));
    c.Pen()->SetColor(kCurveColor);
    bool started = false;
    int column = 0;
    double sum = 0.0;
    int count = 0;
    // Draws the averaged row of the current column, joined to the previous one; the first column's
    // line starts at kLeft.
    auto flush = [&] {
      const int y = kit::RoundI(sum / count);
      if (!started) {
        c.MoveTo(kLeft, y);
        started = true;
      }
      c.LineTo(column, y);
      c.SetPixels(column, y, kCurveColor);  // the line leaves its end point out
    };
    // At 44100 Hz a bin is about 5.4 Hz wide. At low frequencies one bin can jump several columns,
    // and the line bridges the gap. Near 10 kHz some twenty bins fall in one column and are
    // averaged.
    for (int j = 0; j < kResponseBins; ++j) {
      const int x = kit::RoundI(FrequencyX((j + 1) * rate / kResponsePoints));
      if (x < kLeft) continue;
      if (count > 0 && x != column) {
        flush();
        // Once a column at or past kRight is drawn the curve ends, and count is zeroed so the
        // flush after the loop is not repeated.
        if (column > kRight - 1) {
          count = 0;
          break;
        }
        count = 0;
        sum = 0.0;
      }
      column = x;
      sum += LevelY(levels[j]);
      ++count;
    }
    if (count > 0) flush();
  }

  // The bands' discs, the selected one in its own colours.
  for (int i = 0; i < kBandCount; ++i) {
    if (bandwell_.State.BandOn[i] == 0) continue;
    const TBandRecord& b = bandwell_.State.Bands[i];
    const int x = kit::RoundI(FrequencyX(b.Frequency)), y = kit::RoundI(LevelY(b.Gain));
    const bool selected = i == selected_;
    c.Pen()->SetColor(selected ? kSelectedEdge : kMarkEdge);
    c.Brush()->SetStyle(vcl::bsSolid);
    c.Brush()->SetColor(selected ? kSelectedColor : kMarkColor);
    c.Ellipse(x - 3, y - 3, x + 4, y + 4);
  }
  c.Brush()->SetStyle(vcl::bsClear);
}

void TFo_VeskDisp::DrawResponse() {
  if (Im_Face == nullptr) return;  // drawn with the face on the first show
  DrawGraph();
  Paint();
}

void TFo_VeskDisp::BlockChanged() { DrawResponse(); }

void TFo_VeskDisp::Paint() {
  // Nothing is drawn while hidden or before the face exists, which also keeps Im_Face3 and
  // Im_Face4 from being used before MakeFace sets them.
  if (!Visible() || Im_Face == nullptr) return;
  Copy(*Im_Face, picture_, vcl::Rect(0, 0, kWidth, kHeight));
  // The picture is composed off-screen (face, then the graph's rows at kGraphLeft, kGraphTop, then
  // knobs and lit button) and drawn to the canvas in one call.
  for (int y = 0; y < kGraphHeight; ++y)
    std::memcpy(picture_.ScanLine(kGraphTop + y) + kGraphLeft, graph_.ScanLine(y), kGraphWidth * 4);
  if (SelectedOn()) {
    const TBandRecord& b = bandwell_.State.Bands[selected_];
    Im_Face3->DrawTo(&picture_, kTapsLeft + kit::RoundI((b.Taps - 1.0) / 3.0 * 100.0), kKnobY);
    const int k = TypeButton(BandType(b));
    // Only the selected band's type button is lit, by copying its square from the lit face.
    Copy(*Im_Face4, picture_, vcl::Rect(310 + 30 * k, 298, 338 + 30 * k, 326));
  }
  Im_Face3->DrawTo(&picture_, kRangeLeft + kit::RoundI((range_ - 6.0) / 90.0 * 100.0), kKnobY);
  Canvas()->Draw(0, 0, &picture_);
}

// ------------------------------------------------------------ the hand

void TFo_VeskDisp::EditSelected(const std::function<void(TBandRecord&)>& change) {
  // Only a selected band that is on is changed. The change and the range check run together inside
  // the module's Edit, so the stored record always ends within the block's ranges.
  if (!SelectedOn()) return;
  const int band = selected_;
  bandwell_.Edit([&] {
    change(bandwell_.State.Bands[band]);
    CheckBandRecord(bandwell_.State.Bands[band]);
  });
  DrawResponse();
}

void TFo_VeskDisp::Pressed(vcl::TMouseButton button, int x, int y) {
  if (drag_ != TDrag::kNone) return;
  const int gx = x - kGraphLeft, gy = y - kGraphTop;
  const bool inGraph = gx >= 0 && gx < kGraphWidth && gy >= 0 && gy < kGraphHeight;
  // The right button selects the band under the mouse, or none, and turns it off. The selection
  // stays on the now-off band, so no taps knob or lit button shows for it.
  if (inGraph && button == vcl::mbRight) {
    const int band = BandAt(gx, gy);
    selected_ = band;
    if (band >= 0) bandwell_.Edit([&] { bandwell_.State.BandOn[band] = 0; });
    DrawResponse();
    return;
  }
  if (button != vcl::mbLeft) return;
  if (inGraph) {
    int band = BandAt(gx, gy);
    if (band < 0) {
      // When no disc is hit, the first band that is off takes a new peak at the press; gx = 32, gy
      // = 143 gives 20 Hz, 0 dB.
      for (int i = 0; i < kBandCount && band < 0; ++i)
        if (bandwell_.State.BandOn[i] == 0) band = i;
      if (band >= 0) {
        const float hz = static_cast<float>(XFrequency(gx)), db = static_cast<float>(YGain(gy));
        bandwell_.Edit([&] {
          bandwell_.State.Bands[band] = {static_cast<float>(kPeak), hz, db, 1.0f};
          bandwell_.State.BandOn[band] = 1;
        });
      }
    }
    // With all ten bands on, band stays -1: the selection is cleared and no drag starts.
    selected_ = band;
    if (band >= 0) {
      drag_ = TDrag::kBand;
      SetMouseCapture(true);
    }
    DrawResponse();
    return;
  }
  if (Within(x, y, kButtons[0].CX, kButtonY, kButtonRadius)) {
    selected_ = -1;
    TogglePower();
    DrawResponse();
    return;
  }
  if (Within(x, y, kButtons[1].CX, kButtonY, kButtonRadius)) {
    selected_ = -1;
    // LIB only arms a drag without capturing the mouse; the library opens in Released, at the next
    // left release the window receives.
    drag_ = TDrag::kLibrary;
    DrawResponse();
    return;
  }
  for (int i = 0; i < 5; ++i) {
    if (selected_ >= 0 && Within(x, y, kButtons[2 + i].CX, kButtonY, kButtonRadius)) {
      const int type = kButtonType[i];
      EditSelected([type](TBandRecord& b) { b.Type = static_cast<float>(type); });
      return;
    }
  }
  if (y >= kKnobY && y < kKnobY + kKnobSize) {
    if (selected_ >= 0 && x >= kTapsLeft && x <= kTapsLeft + kLaneReach) {
      drag_ = TDrag::kTaps;
      SetMouseCapture(true);
    } else if (x >= kRangeLeft && x <= kRangeLeft + kLaneReach) {
      selected_ = -1;
      drag_ = TDrag::kRange;
      SetMouseCapture(true);
      DrawResponse();
    }
  }
}

void TFo_VeskDisp::Moved(int x, int y) {
  switch (drag_) {
    case TDrag::kBand: {
      const float hz = static_cast<float>(XFrequency(x - kGraphLeft));
      const float db = static_cast<float>(YGain(y - kGraphTop));
      EditSelected([hz, db](TBandRecord& b) {
        b.Frequency = hz;
        b.Gain = db;
      });
      break;
    }
    case TDrag::kTaps: {
      // x = 197 gives 1 tap and x = 297 gives 4. Since Paint puts the knob at 192 + 100 (taps -
      // 1)/3, its left edge stays 5 pixels left of the pointer: x = 247 gives 2.5 taps and a knob
      // at 242.
      const float taps = std::clamp(1.0f + 3.0f * static_cast<float>(x - 197) / 100.0f, 1.0f, 4.0f);
      EditSelected([taps](TBandRecord& b) { b.Taps = taps; });
      break;
    }
    case TDrag::kRange:
      // x = 517 gives 6 dB and 617 gives 96 dB, again 5 pixels right of the knob's left edge;
      // SetRange clamps the rest.
      SetRange(6.0 + 90.0 * (x - 517) / 100.0);
      DrawResponse();
      break;
    default: break;
  }
}

void TFo_VeskDisp::Released(vcl::TMouseButton button) {
  if (button != vcl::mbLeft || drag_ == TDrag::kNone) return;
  const TDrag drag = drag_;
  drag_ = TDrag::kNone;
  SetMouseCapture(false);
  if (drag == TDrag::kLibrary) OpenLibrary();
}

void TFo_VeskDisp::DoubleClick() {
  // peak -> high shelf -> low-pass -> high-pass -> low shelf -> peak
  static constexpr int kNext[5] = {kHighShelf, kHighPass, kLowShelf, kPeak, kLowPass};
  // BandType always yields 0 .. 4, so kNext is never indexed out of range.
  EditSelected([](TBandRecord& b) { b.Type = static_cast<float>(kNext[BandType(b)]); });
}

void TFo_VeskDisp::Wheel(int delta) {
  // A delta of 120 lowers taps by 0.09 and a negative delta raises them, held to 1 .. 4.
  EditSelected([delta](TBandRecord& b) { b.Taps = std::clamp(b.Taps - 0.03f * delta / 40.0f, 1.0f, 4.0f); });
}

}  // namespace tw::bandwell
