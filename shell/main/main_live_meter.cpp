// The master level meter at the right edge of the main window: two columns
// per active master output, lit and unlit pictures from the widget kit, a
// clip lamp that stays lit two seconds after a full-scale peak, and a range
// of 24, 48 or 96 dB chosen by clicks on its top strip.

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "platform/mm/mm_time.h"
#include "shell/main/main_window.h"
#include "widgets/guidrawmmx.h"

namespace tw {

namespace {

// Master outputs scanned by RebuildLevelMeter; master m is asked for as bus m - 8, so buses -8 to
// -1.
constexpr int kMasters = 8;
// Milliseconds a clip lamp stays lit; ShowMeterLevels counts it down by the time elapsed between
// its calls.
constexpr int32_t kClipHoldMs = 2000;
// 16 ln 2: the height is linear in decibels over the meter's range.
constexpr double kLnScale = 11.0903548889591;

}  // namespace

// Returns 0 at or below the floor, and also for NaN because the test is negated. Otherwise the
// height is log2(v) * 6 / range * scaleHeight + scaleHeight, clamped to 0..scaleHeight. Example
// with range 48, height 200 and v 0.5: -1 * 6 / 48 * 200 + 200 = 175. Full scale (v 1) gives the
// full height, and anything louder is clamped to it.
int LevelMeterHeight(float v, float floor, int range, int scaleHeight) {
  if (!(v > floor)) return 0;
  const double h =
      std::nearbyint(std::log(static_cast<double>(v)) / (range / 96.0 * kLnScale) * scaleHeight + scaleHeight);
  return static_cast<int>(std::clamp(h, 0.0, static_cast<double>(scaleHeight)));
}

void TMain::ClearLevelMeterState() {
  LevelMeter = LevelMeterState();
}

// Restarts the countdown reference, so the first later countdown measures only from this moment.
void TMain::ClearLevelMeterArrays() {
  LevelMeter.ColumnLevel.fill(0);
  LevelMeter.ColumnPeak.fill(0);
  LevelMeter.ClipTimer.fill(0);
  LevelMeter.LastMeterTime = timeGetTime();
}

void TMain::RebuildLevelMeter() {
  // The menu check follows the visibility before the early return, so hiding the meter also clears
  // the check.
  MV_Level->SetChecked(PB_Level->Visible());
  if (!PB_Level->Visible()) return;
  LevelMeter.MeterMasters.clear();
  for (int m = 0; m < kMasters; ++m) {
    if (Project().GetBusEnabled(m - kMasters)) LevelMeter.MeterMasters.push_back(m);
  }
  // Two columns per enabled master, left and right.
  LevelMeter.MeterColumns = static_cast<int32_t>(LevelMeter.MeterMasters.size()) * 2;
  // LevelResolution / 6 is integer division: 24 gives 0.5^4, 48 gives 0.5^8 and 96 gives 0.5^16.
  // These are exactly the amplitudes at which LevelMeterHeight reaches 0.
  LevelMeter.MeterFloor = static_cast<float>(std::pow(0.5, LevelResolution / 6));
  if (LevelMeter.MeterColumns > 0) {
    LevelMeter.Built = true;
    BuildLevelMeterImages();
  } else {
    PB_Level->SetVisible(false);
    LevelMeter.Built = false;
    MV_Level->SetChecked(false);
  }
}

void TMain::BuildLevelMeterImages() {
  if (!LevelMeter.Built) return;
  const int h = PB_Level->Height();
  // A box 65 pixels high or less is too short for the scale, so the meter is hidden instead.
  if (h <= 65) {
    PB_Level->SetVisible(false);
    MV_Level->SetChecked(false);
    return;
  }
  const int columns = LevelMeter.MeterColumns;
  // Twelve pixels per column plus 20 for the scale, matching the x + 20 + 12k offsets in
  // DrawMeterColumns.
  PB_Level->SetWidth(columns * 12 + 20);
  TLevelBox lit(h, columns, LevelResolution, true);
  LevelMeter.ScaleTop = lit.ScaleTop;
  LevelMeter.ScaleHeight = lit.ScaleHeight;
  Im_LevelON->Picture()->Bitmap()->Assign(&lit);
  TLevelBox unlit(h, columns, LevelResolution, false);
  Im_LevelOFF->Picture()->Bitmap()->Assign(&unlit);
  PB_LevelPaint();
}

void TMain::PB_LevelPaint() {
  // The unlit picture is empty until BuildLevelMeterImages has run once.
  if (!LevelMeter.Built || Im_LevelOFF->Picture()->Bitmap()->Empty()) return;
  vcl::TCanvas* c = PB_Level->Canvas();
  c->Draw(0, 0, Im_LevelOFF->Picture()->Bitmap());
  c->Font()->SetName("Arial");
  c->Font()->SetHeight(-10);
  c->Font()->SetColor(static_cast<vcl::TColor>(0xFFE0C0));
  c->Brush()->SetStyle(vcl::bsClear);
  // The range is written into the top strip that PB_LevelMouseDown reacts to.
  c->TextOut(3, 3, std::to_string(LevelResolution));
  for (size_t k = 0; k < LevelMeter.MeterMasters.size(); ++k) {
    // One label per master at a 24-pixel pitch, the width of its two columns; the master number is
    // shown from 1.
    c->TextOut(24 * static_cast<int>(k) + 23, PB_Level->Height() - 17,
               "M" + std::to_string(LevelMeter.MeterMasters[k] + 1));
  }
  c->Brush()->SetStyle(vcl::bsSolid);
  // A repaint shows the levels as they stand, not an empty meter until the
  // next tick.
  DrawMeterColumns();
}

void TMain::UpdateLevelMeter(int64_t now) {
  if (!PB_Level->Visible() || !LevelMeter.Built) return;
  // Zero-filled, so columns beyond the active masters read as silence.
  std::array<float, kMeterColumnsMax> levels{};
  std::array<float, kMeterColumnsMax> peaks{};
  AudioEngine& engine = Engine();
  for (size_t k = 0; k < LevelMeter.MeterMasters.size(); ++k) {
    for (int c = 0; c < 2; ++c) {
      // Master 0 reads meters -32 and -31; master 7 reads -18 and -17.
      const int meter = 2 * LevelMeter.MeterMasters[k] + c - 32;
      levels[2 * k + static_cast<size_t>(c)] = engine.GetAudioLevel(meter);
      peaks[2 * k + static_cast<size_t>(c)] = engine.GetAudioPeakHold(meter);
    }
  }
  ShowMeterLevels(levels, peaks, now);
}

void TMain::ShowMeterLevels(const std::array<float, kMeterColumnsMax>& levels,
                            const std::array<float, kMeterColumnsMax>& peaks, int64_t now) {
  if (!LevelMeter.Built) return;
  LevelMeterState& m = LevelMeter;
  // Timers count down by the real milliseconds since the last call and stop at 0.
  const int64_t elapsed = now - m.LastMeterTime;
  for (int32_t& timer : m.ClipTimer) {
    if (timer > 0) timer = static_cast<int32_t>(std::max<int64_t>(0, timer - elapsed));
  }
  for (int k = 0; k < m.MeterColumns && k < kMeterColumnsMax; ++k) {
    const size_t i = static_cast<size_t>(k);
    m.ColumnLevel[i] = LevelMeterHeight(levels[i], m.MeterFloor, LevelResolution, m.ScaleHeight);
    m.ColumnPeak[i] = LevelMeterHeight(peaks[i], m.MeterFloor, LevelResolution, m.ScaleHeight);
    // A peak at full scale height restarts the two-second clip hold.
    if (m.ColumnPeak[i] >= m.ScaleHeight) m.ClipTimer[i] = kClipHoldMs;
  }
  DrawMeterColumns();
  m.LastMeterTime = now;
}

// The columns as the state holds them: the clip lamps, the bars and the peak
// marks, copied from the lit and the unlit pictures.
void TMain::DrawMeterColumns() {
  const LevelMeterState& m = LevelMeter;
  vcl::TCanvas* c = PB_Level->Canvas();
  vcl::TCanvas* on = Im_LevelON->Picture()->Bitmap()->Canvas();
  vcl::TCanvas* off = Im_LevelOFF->Picture()->Bitmap()->Canvas();
  const int top = m.ScaleTop;
  const int sh = m.ScaleHeight;
  for (int k = 0; k < m.MeterColumns && k < kMeterColumnsMax; ++k) {
    const size_t i = static_cast<size_t>(k);
    const int x = 12 * k;
    const vcl::TRect lamp = vcl::Rect(x + 20, top - 10, x + 30, top);
    c->CopyRect(lamp, m.ClipTimer[i] >= 1 ? on : off, lamp);
    // Row where the dark part ends and the lit part begins: level 0 puts it at the scale bottom
    // (all dark), full level at the scale top.
    const int split = top + sh - m.ColumnLevel[i];
    const vcl::TRect dark = vcl::Rect(x + 23, top, x + 29, split);
    const vcl::TRect lit = vcl::Rect(x + 23, split, x + 29, top + sh);
    c->CopyRect(dark, off, dark);
    c->CopyRect(lit, on, lit);
    const int peakTop = top + sh - m.ColumnPeak[i];
    // The peak mark is 3 rows tall, cut off at the scale bottom.
    const vcl::TRect peak = vcl::Rect(x + 23, peakTop, x + 29, std::min(peakTop + 3, top + sh));
    if (m.ColumnPeak[i] > 0) c->CopyRect(peak, on, peak);
  }
}

void TMain::PB_LevelMouseDown(int X, int Y) {
  // Only the 18-pixel top strip responds to clicks.
  if (Y >= 18) return;
  // The rightmost 18 pixels close the meter; RebuildLevelMeter then clears the menu check.
  if (X > PB_Level->Width() - 18) {
    PB_Level->SetVisible(false);
  } else {
    // Cycles 24 → 48 → 96 → 24; any other value restarts at 24.
    LevelResolution = LevelResolution == 24 ? 48 : LevelResolution == 48 ? 96 : 24;
  }
  // Rebuilds the floor and both pictures for the new range or the new visibility.
  RebuildLevelMeter();
}

}  // namespace tw
