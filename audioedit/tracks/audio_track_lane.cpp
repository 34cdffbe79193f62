// The audio-track window's time lane: the ruler in measures or clock time,
// the regions of each track as bevelled boxes with their waveform (from the
// peak file when a pixel spans many samples, else from the take), the time
// selection, the play and cursor lines as XOR overlays, placing takes, and
// scrolling and following the play position.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/regions/audio_regions.h"
#include "audio/samplefiles/take_file.h"
#include "audioedit/audio_window_common.h"
#include "audioedit/tracks/audio_track_window.h"
#include "core/edit/common_helpers.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/settings/sequencer_options.h"
#include "core/song/song_model.h"
#include "core/texts/ui_text.h"
#include "platform/os/cp932.h"

namespace tw {

namespace {

constexpr int32_t kLaneTitle = 0x40090000;
constexpr int32_t kLaneFileMissing = 0x40090F00;
// The time bar's range. LeftTime maps linearly from 0..SongEndTime onto 0..16384, so with
// SongEndTime 1,000,000 a LeftTime of 500,000 puts the thumb at 8192.
constexpr int kLaneTimeBarMax = 16384;
// How near, in pixels, a press must land to a selection end to grab it. It is also how far a
// placing drag must move before it starts setting the length.
constexpr int kLaneSnapPixels = 4;
// A pixel column spans enough samples to draw from the peak file.
constexpr double kLanePeakRate = 1378.125;

// Resolves system colour constants to plain RGB and drops the top byte, so LaneMid can average the
// channels.
vcl::TColor LaneRgb(vcl::TColor c) { return vcl::ColorToRGB(c) & 0xFFFFFF; }

// Averages each channel, so (0,0,0) and (128,128,128) give (64,64,64). RebuildLane uses it for the
// strong grid lines, between the two shadow colours.
vcl::TColor LaneMid(vcl::TColor a, vcl::TColor b) {
  const vcl::TColor x = LaneRgb(a);
  const vcl::TColor y = LaneRgb(b);
  return vcl::RGB((vcl::GetRValue(x) + vcl::GetRValue(y)) / 2, (vcl::GetGValue(x) + vcl::GetGValue(y)) / 2,
                  (vcl::GetBValue(x) + vcl::GetBValue(y)) / 2);
}

// The last two decimal digits, zero-padded: 7 gives "07" and 125 gives "25".
std::string LaneTwoDigits(int64_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(v % 100));
  return text;
}

// round to nearest, halves to even.
int64_t LaneRoundEven(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

// How long an entry's take plays at the project's rate (0.1 ms).
int32_t LaneEntryTime(const TAudioEntry& e, int rate) {
  // Bytes per sample, at least 1 so the division below never divides by zero. With 16-bit data,
  // 88,200 bytes at 44,100 Hz is 44,100 samples, which gives 10,000, or one second. The result is
  // clamped to the int32 range.
  const int bytes = std::max(1, e.Bits / 8);
  const double t = static_cast<double>(e.DataBytes) / bytes * 10000.0 / std::max(1, rate);
  return static_cast<int32_t>(std::min<int64_t>(LaneRoundEven(t), std::numeric_limits<int32_t>::max()));
}

// The error_code overload reports a missing or unreadable file as -1 instead of throwing.
int64_t LaneFileSize(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

// The first eight bytes of a peak file. Version and peak are 16-bit little-endian words from bytes
// 0..1 and 2..3.
struct LanePeakHeader {
  bool ok = false;
  int version = 0;
  int peak = 0;
};

LanePeakHeader LaneReadPeakHeader(const std::string& path) {
  LanePeakHeader h;
  // ok stays false when fewer than eight bytes could be read, and callers then draw nothing from
  // the file.
  const std::vector<uint8_t> head = ReadFileItems<uint8_t>(path, 0, 8);
  if (head.size() < 8) return h;
  h.ok = true;
  h.version = head[0] | head[1] << 8;
  h.peak = head[2] | head[3] << 8;
  return h;
}

}  // namespace

// t is in 0.1 ms: 36,000,000 per hour, 600,000 per minute and 10,000 per second, with the hours
// also taken modulo 60. For example, 37,210,005 prints as "01:02:01.0005".
std::string FormatLaneClock(int64_t t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%04d", static_cast<int>((t / 36000000) % 60),
                static_cast<int>((t / 600000) % 60), static_cast<int>((t / 10000) % 60),
                static_cast<int>(t % 10000));
  return text;
}

// Each zoom step halves the rate compared with the threshold. At 44,100 Hz, zoom 5 gives 44100/32
// = 1378.125 and draws from peaks; zoom 6 gives 689 and reads the take.
bool LaneDrawsFromPeaks(int rate, int zoomIndex) { return rate / std::pow(2.0, zoomIndex) >= kLanePeakRate; }

// The hours appear only from one hour on, and hundredths only at zoom 7 and above. So 754,300
// prints "01:15.43" at zoom 7 or more and "01:15" below that.
std::string RulerClockLabel(int64_t t, int zoomIndex) {
  const std::string hours = t >= 36000000 ? LaneTwoDigits((t / 36000000) % 60) + ":" : "";
  const std::string fraction = zoomIndex >= 7 ? "." + LaneTwoDigits((t / 100) % 100) : "";
  return hours + LaneTwoDigits((t / 600000) % 60) + ":" + LaneTwoDigits((t / 10000) % 60) + fraction;
}

// ------------------------------------------------------------ geometry

int32_t TFo_ATrack::RightTime() const {
  // The time of the last pixel column: width-1 steps of kZoomTable[ZoomIndex] past LeftTime. With
  // width 801, a step of 100 and LeftTime 0, this is 80,000.
  return LeftTime + (LaneBitmap->Width() - 1) * kZoomTable[ZoomIndex];
}

void TFo_ATrack::RecomputeSongEnd() {
  const Song& song = SongOf();
  // The end is the time at the start of the measure after the song's end measure. LeftTime is then
  // pulled back inside 0..SongEndTime; max(0, …) keeps the range valid when the end is not
  // positive.
  SongEndTime = static_cast<int32_t>(song.TickToTime(song.MBTToTick(song.GetEndMeasure() + 1, 0, 0)));
  LeftTime = std::clamp(LeftTime, 0, std::max(0, SongEndTime));
}

int TFo_ATrack::Sc_TimeCheckPosition() const {
  // Returns 0 for a song with no length, which avoids a division by zero. Otherwise the value is
  // the proportional, rounded thumb position.
  if (SongEndTime <= 0) return 0;
  return static_cast<int>(std::nearbyint(static_cast<double>(LeftTime) * kLaneTimeBarMax / SongEndTime));
}

void TFo_ATrack::SetTimeBar() {
  // Sets the position only when it differs from the one computed from LeftTime.
  if (Sc_Time->Position() != Sc_TimeCheckPosition()) Sc_Time->SetPosition(Sc_TimeCheckPosition());
}

std::string TFo_ATrack::SelectionText(int32_t t) const {
  // Clock time when the HMS button is down; otherwise the song's tempo map converts the time to a
  // tick position.
  if (Bu_HMS->Down()) return FormatLaneClock(t);
  const Song& song = SongOf();
  return FormatTickPosition(song.TimeToTick(t), song);
}

void TFo_ATrack::La_Sel_Print() {
  // The left label always shows the earlier end, whichever way the selection was dragged.
  La_SelL->SetCaption(SelectionText(std::min(SelStart, SelEnd)));
  La_SelR->SetCaption(SelectionText(std::max(SelStart, SelEnd)));
}

// ------------------------------------------------------------- drawing

void TFo_ATrack::DrawWave(vcl::TCanvas& c, int x1, int x2, int y0, int32_t s, int entry, int32_t offset) {
  // The region spans columns x1..x2. time(x) below is the position inside the take under column x:
  // the lane time, plus the take offset at the region's start, minus the region's start time s.
  if (entry < 0 || entry >= project_.GetAudioEntryCount() || x2 <= x1) return;
  const TAudioEntry& e = project_.GetAudioEntry(entry);
  const double rate = project_.GetSampleRate();
  const int32_t z = kZoomTable[ZoomIndex];
  auto time = [&](int x) { return static_cast<double>(x) * z + LeftTime + offset - s; };
  // Normalising scales columns against the take's peak, taken from the peak file header, instead
  // of full scale (32768).
  const bool normalize = AppSetting != nullptr && AppSetting->GetNormalizeWave();
  const std::string take = project_.TakePath(e.FileName.View());
  const std::string wvd = project_.GetWvdFileName(e.FileName.View());
  // Columns are centred h pixels below y0+1, and a value of norm reaches the top. With h 20, hi
  // 16384 and norm 32768, the top end lands at y0+11.
  const int h = RowHeight / 2;
  c.Pen()->SetMode(vcl::pmCopy);
  c.Pen()->SetColor(AppSetting != nullptr ? AppSetting->GetWaveColor() : vcl::clBlack);
  auto column = [&](int x, int hi, int lo, int norm) {
    c.MoveTo(x + 1, y0 + 1 + h - h * hi / norm);
    c.LineTo(x + 1, y0 + 1 + h - h * lo / norm);
  };
  if (LaneDrawsFromPeaks(static_cast<int>(rate), ZoomIndex)) {
    const LanePeakHeader head = LaneReadPeakHeader(wvd);
    // Only peak files with header version 100 are read; any other version draws nothing.
    if (!head.ok || head.version != 100) return;
    const int norm = normalize && head.peak != 0 ? head.peak : 32768;
    // rate*time/10000 is a sample number. Dividing further by 256 (2,560,000 in all) gives the
    // peak entry, so each entry covers 256 samples.
    auto index = [&](int x) { return LaneRoundEven(rate * time(x) / 2560000); };
    const int64_t d = std::max<int64_t>(0, index(x1));
    // A peak file holds 4-byte entries, a high and a low int16, after its 8-byte header. A missing
    // file gives size -1, e2 goes negative, and the check below returns.
    const int64_t e2 = std::min(index(x2), (LaneFileSize(wvd) - 8) / 4);
    if (d >= e2) return;
    // Only entries d..e2 are read, so items index 0 is entry d.
    const std::vector<int16_t> items = ReadFileItems<int16_t>(wvd, 8 + 4 * d, 2 * (e2 - d));
    const int64_t n = static_cast<int64_t>(items.size()) / 2;
    for (int x = x1; x < x2; ++x) {
      // j..k are the entries from this column's start up to and including the next column's start.
      // Past the data, j clamps to n and k to n-1, so the loop is empty and a flat dot is drawn at
      // the centre, because hi and lo start at 0.
      const int64_t j = std::clamp<int64_t>(index(x) - d, 0, n);
      const int64_t k = std::clamp<int64_t>(index(x + 1) - d, -1, n - 1);
      int hi = 0;
      int lo = 0;
      for (int64_t i = j; i <= k; ++i) {
        hi = std::max<int>(hi, items[static_cast<size_t>(2 * i)]);
        lo = std::min<int>(lo, items[static_cast<size_t>(2 * i + 1)]);
      }
      column(x, hi, lo, norm);
    }
    return;
  }
  const int64_t size = LaneFileSize(take);
  // Fewer than eight bytes means the take has no complete header.
  if (size < 8) return;
  int norm = 32768;
  if (normalize) {
    const LanePeakHeader head = LaneReadPeakHeader(wvd);
    if (head.ok && head.version == 100 && head.peak != 0) norm = head.peak;
  }
  const std::vector<int32_t> header = ReadFileItems<int32_t>(take, 0, 2);
  // The second header word names the sample format. Only 24- and 16-bit are mapped to a byte
  // width.
  const int32_t format = TakeFormatFromWord(header.size() == 2 ? header[1] : 0);
  const int w = format == 24 ? 3 : format == 16 ? 2 : 0;
  if (w == 0) return;  // only 16- and 24-bit takes are drawn this close
  // Sample number at column x: at 48,000 Hz, time 5000 (0.5 s) is sample 24,000.
  auto index = [&](int x) { return LaneRoundEven(rate * time(x) / 10000); };
  const int64_t d = std::max<int64_t>(0, index(x1));
  // Caps the range at the samples present after the 8-byte header.
  const int64_t e2 = std::min(index(x2), (size - 8) / w);
  if (d >= e2) return;
  const std::vector<uint8_t> bytes = ReadFileItems<uint8_t>(take, 8 + w * d, w * (e2 - d));
  const int64_t n = static_cast<int64_t>(bytes.size()) / w;
  for (int x = x1; x < x2; ++x) {
    const int64_t j = std::clamp<int64_t>(index(x) - d, 0, n);
    const int64_t k = std::clamp<int64_t>(index(x + 1) - d, -1, n - 1);
    // The starting extremes let the first sample set both values.
    int hi = -32768;
    int lo = 32767;
    for (int64_t i = j; i <= k; ++i) {
      // Reads the top two bytes of each little-endian sample. A 24-bit sample loses its low byte,
      // so both formats are compared on the 16-bit scale.
      const uint8_t* p = bytes.data() + i * w + (w - 2);
      const int v = static_cast<int16_t>(p[0] | p[1] << 8);
      hi = std::max(hi, v);
      lo = std::min(lo, v);
    }
    // A column with no sample of its own is skipped rather than drawn.
    if (j > k) continue;
    column(x, hi, lo, norm);
  }
}

void TFo_ATrack::DrawRegion(vcl::TCanvas& c, int track, int32_t s, int32_t u, int entry, int32_t offset) {
  const int32_t z = kZoomTable[ZoomIndex];
  // Rows are RowHeight+1 pixels tall below the header, counted from the first visible track.
  const int y0 = (track - ScrollTop()) * (RowHeight + 1) + kHeaderHeight;
  int x1 = (s - LeftTime) / z;
  int x2 = (u - LeftTime) / z;
  bool clipLeft = false;
  bool clipRight = false;
  // A region starting left of the view is pinned to column -1, so its left edge falls off the
  // bitmap. clipLeft also suppresses the left bevel and the label.
  if (x1 < -1) {
    x1 = -1;
    clipLeft = true;
  }
  const int width = LaneBitmap->Width();
  // A region running past the right edge stops two columns short of it, and its right edge line is
  // omitted.
  if (x2 > width - 2) {
    x2 = width - 2;
    clipRight = true;
  }
  // A selected region is filled in the inverted track colour.
  const bool selected = entry >= 0 && entry < project_.GetAudioEntryCount() && project_.GetAudioEntry(entry).Selected;
  c.Pen()->SetStyle(vcl::psClear);
  c.Pen()->SetMode(selected ? vcl::pmNotCopy : vcl::pmCopy);
  c.Brush()->SetStyle(vcl::bsSolid);
  c.Brush()->SetColor(static_cast<vcl::TColor>(TrackColorLight(track + 3) & 0xFFFFFF));
  if (selected) {
    // The fill in the inverted colour.
    c.Brush()->SetColor(static_cast<vcl::TColor>(~TrackColorLight(track + 3) & 0xFFFFFF));
  }
  // The fill reaches one pixel past each edge line.
  c.FillRect(vcl::Rect(x1 - 1, y0, x2 + 2, y0 + RowHeight + 2));
  c.Pen()->SetStyle(vcl::psSolid);
  c.Pen()->SetMode(vcl::pmCopy);
  // White top and left edges, then track-colour bottom and right edges, give the box its bevel.
  c.Pen()->SetColor(vcl::clWhite);
  c.MoveTo(x2, y0 + 1);
  c.LineTo(x1, y0 + 1);
  if (!clipLeft) c.LineTo(x1, y0 + RowHeight);
  c.Pen()->SetColor(static_cast<vcl::TColor>(TrackColor(track + 3) & 0xFFFFFF));
  c.MoveTo(x1, y0 + RowHeight);
  if (clipRight) {
    c.LineTo(x2 + 1, y0 + RowHeight);
  } else {
    c.LineTo(x2, y0 + RowHeight);
    c.LineTo(x2, y0 + 1);
  }
  // The wave starts at column 0 at the earliest, so the pinned -1 column gets none.
  DrawWave(c, std::max(x1, 0), x2, y0, s, entry, offset);
  // Only a region whose start is visible gets a label.
  if (clipLeft || entry < 0 || entry >= project_.GetAudioEntryCount()) return;
  const TAudioEntry& e = project_.GetAudioEntry(entry);
  std::string label;
  // Label type 0 uses the entry's name, 1 its file name, and 2 its one-based entry number; any
  // other value gives no label. Names are stored as CP932 and converted to UTF-8.
  switch (engine_.GetAudioLabelType()) {
    case 0: label = Cp932ToUtf8(e.Name.View()); break;
    case 1: label = Cp932ToUtf8(e.FileName.View()); break;
    case 2: label = std::to_string(entry + 1); break;
    default: return;
  }
  c.Brush()->SetStyle(vcl::bsClear);
  c.Font()->SetColor(vcl::clBlack);
  // A black copy one pixel down and right, under the white text, gives it a shadow.
  c.TextOut(x1 + 5, y0 + 5, label);
  c.Font()->SetColor(vcl::clWhite);
  c.TextOut(x1 + 4, y0 + 4, label);
}

void TFo_ATrack::RebuildLane() {
  // Paints the background, grid, ruler and regions into LaneBitmap. ShowLane then copies the
  // bitmap to the window with the overlays.
  vcl::TCanvas& c = *LaneBitmap->Canvas();
  const int width = LaneBitmap->Width();
  const int height = LaneBitmap->Height();
  const int32_t z = kZoomTable[ZoomIndex];
  c.Pen()->SetMode(vcl::pmCopy);
  c.Pen()->SetStyle(vcl::psSolid);
  c.Brush()->SetStyle(vcl::bsSolid);
  if (AppSetting != nullptr && AppSetting->GetTTWall() && Im_Wall->Picture()->Width() > 0) {
    vcl::TBitmap* tile = Im_Wall->Picture()->Bitmap();
    const int tw = tile->Width();
    const int th = tile->Height();
    // The tile offsets follow the scrolled rows and time, so the wallpaper moves with the lane.
    // The header strip is then repainted over it.
    const int dy = (ScrollTop() + 16) * (RowHeight + 1) % th;
    const int dx = (LeftTime / z) % tw;
    for (int y = kHeaderHeight - dy; y < height; y += th) {
      for (int x = -dx; x < width; x += tw) c.Draw(x, y, tile);
    }
    c.Brush()->SetColor(vcl::clBtnFace);
    c.FillRect(vcl::Rect(0, 0, width, kHeaderHeight));
  } else {
    c.Brush()->SetColor(vcl::clBtnFace);
    c.FillRect(vcl::Rect(0, 0, width, height));
  }
  c.Pen()->SetColor(vcl::clBtnShadow);
  c.MoveTo(1, 0);
  c.LineTo(width - 2, 0);
  c.Pen()->SetColor(vcl::cl3DDkShadow);
  // One separator line per row that fits in the bitmap.
  for (int n = 0; n <= (height - 19) / (RowHeight + 1); ++n) {
    const int y = n * (RowHeight + 1) + kHeaderHeight;
    c.MoveTo(1, y);
    c.LineTo(width - 2, y);
  }
  c.Pen()->SetColor(vcl::clBtnShadow);
  c.MoveTo(0, 0);
  c.LineTo(0, height);

  // Aligns LeftTime down to a whole zoom step, so each column is exactly one step. With a step of
  // 100, 12,345 becomes 12,300.
  LeftTime -= LeftTime % z;
  const int32_t right = RightTime();
  const int32_t m = kMinorStepTable[ZoomIndex];
  const int32_t major = kMajorStepTable[ZoomIndex];
  // The first minor grid time at or after LeftTime: with m 10,000 and LeftTime 12,300, g0 is
  // 20,000 and cOff is 7,700.
  const int32_t g0 = (LeftTime + m - 1) / m * m;
  const int32_t cOff = g0 - LeftTime;
  const vcl::TColor strong = LaneMid(vcl::cl3DDkShadow, vcl::clBtnShadow);
  c.Brush()->SetStyle(vcl::bsClear);
  c.Font()->SetColor(vcl::clBlack);
  const Song& song = SongOf();
  if (Bu_MBT->Down()) {
    int k = 0;
    int beat = 0;
    int tick = 0;
    song.TickToMBT(song.TimeToTick(LeftTime), k, beat, tick);
    const int step = kMeasureStepTable[ZoomIndex];
    // When zoomed out (below 4), the first measure is rounded down to 1 plus a multiple of step.
    // With step 4, measure 7 becomes 5, so the ruler shows 5, 9, 13 and so on.
    if (ZoomIndex < 4) k = (k - 1) / step * step + 1;
    // (A measure that does not lie later than the one before - no tempo
    // map while the song is being replaced - ends the ruler.)
    for (int32_t previous = -1;;) {
      const int32_t t = static_cast<int32_t>(song.TickToTime(song.MBTToTick(k, 1, 0)));
      if (t >= right || t <= previous) break;
      previous = t;
      const int x = (t - LeftTime) / z;
      c.TextOut(x + 4, 3, std::to_string(k));
      c.Pen()->SetColor(strong);
      c.MoveTo(x, 1);
      c.LineTo(x, height - 2);
      // Beat lines, from beat 2 until the next measure's tick, appear only above zoom 3. They
      // start below the ruler, at y 19.
      if (ZoomIndex > 3) {
        const int32_t next = song.MBTToTick(k + 1, 1, 0);
        c.Pen()->SetColor(vcl::clBtnShadow);
        for (int b = 2;; ++b) {
          const int32_t bt = song.MBTToTick(k, b, 0);
          if (bt >= next) break;
          const int32_t time = static_cast<int32_t>(song.TickToTime(bt));
          if (time >= right) break;
          const int bx = (time - LeftTime) / z;
          c.MoveTo(bx, 19);
          c.LineTo(bx, height - 2);
        }
      }
      k += step;
    }
  } else if (Bu_HMS->Down() && m / z > 0) {
    for (int i = 0; i <= (width - cOff / z - 3) / (m / z); ++i) {
      const int32_t t = g0 + i * m;
      const int x = (cOff + i * m) / z;
      // Minor lines start below the ruler. Multiples of major get a full-height line and a clock
      // label.
      if (t % major != 0) {
        c.Pen()->SetColor(vcl::clBtnShadow);
        c.MoveTo(x, 19);
        c.LineTo(x, height - 2);
        continue;
      }
      c.Pen()->SetColor(strong);
      c.MoveTo(x, 1);
      c.LineTo(x, height - 2);
      c.TextOut(x + 4, 3, RulerClockLabel(t, ZoomIndex));
    }
  }

  // The region currently open on one track, with start -1 when none is open.
  struct Open {
    int32_t start = -1;
    int entry = 0;
    int32_t offset = 0;
  };
  std::vector<Open> open(256);
  const int first = ScrollTop();
  // Rows visible, as the track bar's page size; tracks outside them are skipped.
  const int rows = Sc_Track->LargeChange();
  for (int i = 0; i < project_.GetAudioEventCount(); ++i) {
    const TAEvent& ev = project_.GetAudioEvent(i);
    const int t = ev.Track;
    if (t < 0 || t > 255 || t - first < 0 || t - first > rows || IsAutomationEvent(ev)) continue;
    Open& o = open[static_cast<size_t>(t)];
    // Events come in start order. A region runs from its event to the track's next non-automation
    // event, and is drawn when it starts before the right edge and ends after LeftTime.
    if (o.start >= 0 && o.start < right && ev.Start > LeftTime) {
      DrawRegion(c, t, o.start, ev.Start, o.entry, o.offset);
      std::this_thread::yield();
    }
    // A stop marker closes the track's region. Any other event opens one with its entry (Word) and
    // its take offset.
    if (IsStopMarker(ev)) {
      o.start = -1;
    } else {
      o = Open{ev.Start, ev.Word, ev.Offset};
    }
  }
  // A track's last region has no event after it: it plays to the end of
  // its take, and is drawn so.
  const int rate = project_.GetSampleRate();
  for (int t = 0; t < 256; ++t) {
    const Open& o = open[static_cast<size_t>(t)];
    if (o.start < 0 || o.start >= right || o.entry < 0 || o.entry >= project_.GetAudioEntryCount()) continue;
    // The remainder of the take after its offset: start 10,000, take 20,000 and offset 5,000 end
    // at 25,000.
    const int64_t end = int64_t{o.start} + LaneEntryTime(project_.GetAudioEntry(o.entry), rate) - o.offset;
    if (end <= LeftTime) continue;
    DrawRegion(c, t, o.start, static_cast<int32_t>(std::min<int64_t>(end, std::numeric_limits<int32_t>::max())),
               o.entry, o.offset);
  }
  // The rebuilt bitmap holds no cursor line, so MoveCursorLine must not XOR one away.
  CursorTime = -1;
}

void TFo_ATrack::XorSelection(vcl::TCanvas& c) {
  const int32_t z = kZoomTable[ZoomIndex];
  const int32_t right = RightTime();
  const int32_t s = std::min(SelStart, SelEnd);
  const int32_t e = std::max(SelStart, SelEnd);
  // The selection is shown when either end lies in view or it spans the whole view.
  const bool inside = (s >= LeftTime && s < right) || (e >= LeftTime && e < right) || (s < LeftTime && e >= right);
  if (!inside) return;
  c.Pen()->SetStyle(vcl::psClear);
  c.Brush()->SetStyle(vcl::bsSolid);
  c.Brush()->SetColor(vcl::clWhite);
  const int x1 = std::max<int32_t>(0, s - LeftTime) / z;
  // The +2 keeps an empty selection visible as a two-pixel strip.
  const int x2 = (std::min(e, right) - LeftTime) / z + 2;
  // An XOR fill: the rectangle's pixels inverted bit by bit with white.
  c.SetCopyMode(vcl::cmDstInvert);
  c.CopyRect(vcl::Rect(x1, kHeaderHeight, x2, LaneBitmap->Height()), &c,
             vcl::Rect(x1, kHeaderHeight, x2, LaneBitmap->Height()));
  c.SetCopyMode(vcl::cmSrcCopy);
  c.Pen()->SetStyle(vcl::psSolid);
}

void TFo_ATrack::XorPlayLine(int x) {
  vcl::TCanvas* c = Canvas();
  c->Pen()->SetMode(vcl::pmXor);
  c->Pen()->SetColor(vcl::clWhite);
  c->MoveTo(LaneLeft + x, LaneTop + 19);
  c->LineTo(LaneLeft + x, LaneTop + LaneHeight - 2);
  c->Pen()->SetMode(vcl::pmCopy);
}

// Inverting the selection, copying the bitmap to the window and inverting it back leaves
// LaneBitmap free of the selection.
void TFo_ATrack::ShowLane() {
  vcl::TCanvas& c = *LaneBitmap->Canvas();
  XorSelection(c);
  Canvas()->CopyRect(vcl::Rect(LaneLeft, LaneTop, LaneLeft + LaneBitmap->Width(), LaneTop + LaneBitmap->Height()), &c,
                     vcl::Rect(0, 0, LaneBitmap->Width(), LaneBitmap->Height()));
  XorSelection(c);
  const int32_t z = kZoomTable[ZoomIndex];
  // -1 records that the play line is not on screen. The line is XOR-drawn on the window only, so a
  // second XOR at PlayLineX erases it.
  PlayLineX = -1;
  if (PlayTime >= LeftTime && PlayTime < LeftTime + (LaneWidth - 1) * z) {
    PlayLineX = (PlayTime - LeftTime) / z;
    XorPlayLine(PlayLineX);
  }
  La_Sel_Print();
}

void TFo_ATrack::Pa_TimeRedraw(vcl::TObject* /*Sender*/, int Mode) {
  // Mode 0 ends a press in progress, rebuilds if dirty and shows the lane. Mode 1 shows without
  // rebuilding. Mode 2 rebuilds without showing.
  if (Closing || LaneBitmap == nullptr || LaneWidth <= 0 || LaneHeight <= 0) return;
  if (LaneDragging && Mode == 0) Pa_TimeMouseUp(vcl::mbLeft);
  const bool rebuilt = LaneDirty && Mode != 1;
  if (rebuilt) {
    RebuildLane();
    LaneDirty = false;
  }
  if (Mode == 2) return;
  const int32_t cursor = CursorTime;
  ShowLane();
  // A copy without a rebuild paints over the cursor line, so it is redrawn at its old time.
  // CursorTime is reset first so that nothing is XORed away.
  if (!rebuilt && cursor >= 0) {
    CursorTime = -1;
    MoveCursorLine(cursor);
  }
}

void TFo_ATrack::Pa_TimeRefreshEvent(vcl::TObject* Sender, int Track) {
  // Redraws only when the track's row is on screen.
  if (Track - ScrollTop() >= 0 && Track - ScrollTop() <= Sc_Track->LargeChange()) Pa_TimeRedraw(Sender, 0);
}

void TFo_ATrack::MoveCursorLine(int32_t Time) {
  // The same time returns at once, since XORing the line twice would erase it.
  if (Time == CursorTime) return;
  const int32_t z = kZoomTable[ZoomIndex];
  vcl::TCanvas* c = Canvas();
  c->Pen()->SetMode(vcl::pmXor);
  c->Pen()->SetColor(vcl::clWhite);
  auto line = [&](int32_t t) {
    const int x = (t - LeftTime) / z;
    if (t < LeftTime || x < 0 || x > LaneWidth - 1) return;
    c->MoveTo(LaneLeft + x, Pa_Track->Height());
    c->LineTo(LaneLeft + x, ClientHeight() - Sc_Time->Height());
  };
  // Erases the old line by XORing it again, then draws the new one from below the track panel to
  // the time bar.
  if (CursorTime >= 0) line(CursorTime);
  line(Time);
  c->Pen()->SetMode(vcl::pmCopy);
  CursorTime = Time;
}

// --------------------------------------------------------------- mouse

void TFo_ATrack::Pa_TimeMouseDown(vcl::TMouseButton Button, int Y, int X, vcl::TShiftState /*Shift*/) {
  // Note the parameter order: Y comes before X. The right button does nothing beyond clearing the
  // input boxes.
  EraseInputBoxes();
  if (Button == vcl::mbRight) return;
  SetEditTarget(1);
  if (X < 0 || X > LaneWidth - 2) return;
  const int32_t z = kZoomTable[ZoomIndex];
  const int32_t p = SnapTime(X * z + LeftTime);
  if (AppStatus != nullptr) {
    for (std::string& f : AppStatus->WaveEditFiles) f.clear();
  }
  // The track row under the pointer, or -1 in the header.
  const int t = Y > kHeaderHeight - 1 ? (Y - kHeaderHeight) / (RowHeight + 1) + ScrollTop() : -1;
  const int entry = Co_Write->ItemIndex();
  // With Write down, a press places the take chosen in Co_Write on that row.
  if (t >= 0 && t <= 255 && Bu_Write->Down() && entry >= 0 && entry < project_.GetAudioEntryCount()) {
    const TAudioEntry& e = project_.GetAudioEntry(entry);
    WriteTrackCount = 1;
    // If the next track is linked and the next entry has the same data size and bit depth, the
    // pair is placed on both tracks.
    if (t < 255 && project_.IsATrackLinked(t + 1) && entry + 1 < project_.GetAudioEntryCount()) {
      const TAudioEntry& next = project_.GetAudioEntry(entry + 1);
      if (next.DataBytes == e.DataBytes && next.Bits == e.Bits) WriteTrackCount = 2;
    }
    WriteTrack = t;
    WriteEntry = entry;
    WriteStart = p;
    WriteLength = LaneEntryTime(e, project_.GetSampleRate());
    Writing = true;
    LaneDragging = true;
    SetMouseCapture(true);
    // The whole take is shown; the pointer sets a shorter length only once
    // it is dragged away from the press (a hand never holds still to the
    // pixel, and its first move would otherwise cut the take to nothing).
    WriteDragged = true;
    // Moves to the take's end column so the preview starts at about the full take length, subject
    // to snapping and whole-pixel rounding.
    Pa_TimeMouseMove(0, Y, (WriteStart + WriteLength - LeftTime) / z);
    WriteDragged = false;
    // The press column, against which the move handler measures the drag threshold.
    WritePressX = X;
    return;
  }
  if (t >= 0 && t <= 255 && AppStatus != nullptr) {
    // The takes under the pointer, on the track and its linked partner.
    const bool pair = t < 255 && project_.ATrackExists(t + 1) && project_.IsATrackLinked(t + 1);
    int found[2] = {-1, -1};
    for (int i = 0; i < project_.GetAudioEventCount(); ++i) {
      const TAEvent& ev = project_.GetAudioEvent(i);
      // Events are in start order. The last take starting at or before the press wins on each
      // track.
      if (ev.Start > p) break;
      if (IsAutomationEvent(ev)) continue;
      if (ev.Track == t) found[0] = ev.Word;
      if (pair && ev.Track == t + 1) found[1] = ev.Word;
    }
    for (int k = 0; k < 2; ++k) {
      const int w = found[k];
      // A take missing on the first track ends the search, so the partner's file is kept only
      // after the first is found.
      if (w < 0 || w == kStopMarker || w >= project_.GetAudioEntryCount()) break;
      AppStatus->WaveEditFiles[static_cast<size_t>(k)] = project_.TakePath(project_.GetAudioEntry(w).FileName.View());
    }
  }
  // With a step of 100, a press within 400 units of SelStart swaps the ends so that the drag moves
  // the start. A press near SelEnd keeps extending it. Anywhere else starts an empty selection.
  if (std::abs(p - SelStart) < kLaneSnapPixels * z) {
    std::swap(SelStart, SelEnd);
    Pa_TimeRedraw(this, 0);
  } else if (std::abs(p - SelEnd) >= kLaneSnapPixels * z) {
    SelStart = SelEnd = p;
    Pa_TimeRedraw(this, 0);
  }
  LastDragEnd = SelEnd;
  LaneDragging = true;
  La_Sel_Print();
}

void TFo_ATrack::Pa_TimeMouseMove(vcl::TShiftState /*Shift*/, int /*Y*/, int X) {
  if (!LaneDragging) return;
  if (Writing && !WriteDragged) {
    // Until the pointer moves four pixels from the press, the placed length stays at the full
    // take.
    if (std::abs(X - WritePressX) < kLaneSnapPixels) return;
    WriteDragged = true;
  }
  const int32_t z = kZoomTable[ZoomIndex];
  SelEnd = SnapTime(X * z + LeftTime);
  if (Writing) {
    // Dragging left of the start keeps the last length.
    if (SelEnd >= WriteStart) WriteLength = SelEnd - WriteStart;
    vcl::TCanvas& c = *LaneBitmap->Canvas();
    const int top = (WriteTrack - ScrollTop()) * (RowHeight + 1) + kHeaderHeight;
    // The preview box covers WriteTrackCount rows. It is inverted in the bitmap, copied to the
    // window and inverted back, so the bitmap stays unchanged.
    const vcl::TRect r = vcl::Rect((WriteStart - LeftTime) / z, top, (WriteStart + WriteLength - LeftTime) / z + 2,
                                   (WriteTrack - ScrollTop() + WriteTrackCount) * (RowHeight + 1) + 20);
    c.SetCopyMode(vcl::cmDstInvert);
    c.CopyRect(r, &c, r);
    Canvas()->CopyRect(vcl::Rect(LaneLeft, LaneTop, LaneLeft + LaneBitmap->Width(), LaneTop + LaneBitmap->Height()),
                       &c, vcl::Rect(0, 0, LaneBitmap->Width(), LaneBitmap->Height()));
    c.CopyRect(r, &c, r);
    c.SetCopyMode(vcl::cmSrcCopy);
    return;
  }
  if (SelEnd == LastDragEnd) return;
  int pos = 0;
  // Dragging past an edge scrolls one line. Tag 1 makes the scroll only rebuild (mode 2), the end
  // is pinned to the view edge, and following during playback is switched off.
  if (X < 0) {
    if (Playing()) Ch_AutoScroll->SetChecked(false);
    Sc_Time->SetTag(1);
    Sc_TimeScroll(Sc_Time, vcl::scLineUp, pos);
    Sc_Time->SetTag(0);
    SelEnd = LeftTime;
  } else if (X > LaneWidth - 2) {
    if (Playing()) Ch_AutoScroll->SetChecked(false);
    Sc_Time->SetTag(1);
    Sc_TimeScroll(Sc_Time, vcl::scLineDown, pos);
    Sc_Time->SetTag(0);
    SelEnd = RightTime();
  }
  Pa_TimeRedraw(this, 1);
  LastDragEnd = SelEnd;
  La_Sel_Print();
}

void TFo_ATrack::Pa_TimeMouseUp(vcl::TMouseButton Button) {
  if (Button == vcl::mbRight || !LaneDragging) return;
  LaneDragging = false;
  // A length of zero or less places nothing and collapses the selection at the start.
  if (Writing && WriteLength <= 0) {
    // Dragged back to the start: nothing to place.
    Writing = false;
    SelStart = SelEnd = WriteStart;
    Pa_TimeRedraw(this, 0);
  } else if (Writing) {
    // Saves every track's selection state. Each target track is selected alone while its entry is
    // copied at WriteLength and pasted at WriteStart, and the saved selection is restored
    // afterwards.
    std::array<bool, 256> selected{};
    for (int t = 0; t < 256; ++t) selected[static_cast<size_t>(t)] = project_.IsATrackSelected(t);
    for (int k = 0; k < WriteTrackCount; ++k) {
      const int t = WriteTrack + k;
      for (int u = 0; u < 256; ++u) project_.SetATrackSelected(u, u == t);
      if (project_.Regions().CopyAudioEntriesToClipboard({WriteEntry + k}, WriteLength, 0)) {
        project_.SetAudioSelection(WriteStart, WriteStart);
        project_.Regions().PasteAudioRange();
        project_.SetAudioSelection(WriteStart, WriteStart);
      }
      project_.SetATrackSelected(t, false);
    }
    for (int t = 0; t < 256; ++t) project_.SetATrackSelected(t, selected[static_cast<size_t>(t)]);
    SelStart = SelEnd = WriteStart;
    LaneDirty = true;
    Bi_TrackPaint(this, true);
    Pa_TimeRedraw(this, 0);
    La_Sel_Print();
    Writing = false;
  } else {
    // Orders the ends before handing the selection to the project.
    if (SelEnd < SelStart) std::swap(SelStart, SelEnd);
    project_.SetAudioSelection(SelStart, SelEnd);
    if (AppSetting != nullptr && AppSetting->GetLoopSelect()) {
      Transport& transport = seq_.transport;
      // With loop select on, locators 11 and 12 take the selection's ticks, or 0 for an empty
      // selection. When the loop end index is 12, the transport moves to locator 11.
      if (SelStart == SelEnd) {
        transport.SetLocator(11, 0);
        transport.SetLocator(12, 0);
      } else {
        transport.SetLocator(11, SongOf().TimeToTick(SelStart));
        transport.SetLocator(12, SongOf().TimeToTick(SelEnd));
        if (transport.GetLoopEndIndex() == 12) transport.Locate(transport.GetLocator(11), false);
      }
    }
  }
  // A double click only sets a flag; it is acted on here, after the release.
  if (!LaneDblClickPending) return;
  LaneDblClickPending = false;
  vcl::Application->ProcessMessages();
  // Shows a message for each take file that does not exist. Only when all exist is the wave editor
  // flagged to open; with no take under the press, the transport moves to the selection start
  // instead.
  if (AppStatus != nullptr && !AppStatus->WaveEditFiles[0].empty()) {
    bool missing = false;
    for (const std::string& path : AppStatus->WaveEditFiles) {
      if (path.empty() || std::filesystem::exists(path)) continue;
      missing = true;
      vcl::Application->MessageBox(GetUITextArg(kLaneFileMissing, path), GetUIText(kLaneTitle), vcl::MB_OK);
    }
    if (!missing) OpenWaveEditPending = true;
  } else {
    Locate(SelStart);
  }
}

void TFo_ATrack::Locate(int32_t time) { seq_.transport.Locate(SongOf().TimeToTick(time), false); }

void TFo_ATrack::Pa_TimeClick(vcl::TObject* /*Sender*/) {
  SetEditTarget(1);
  if (Bu_Enter->CanFocus()) Bu_Enter->SetFocus();
}

void TFo_ATrack::Pa_TimeDblClick(vcl::TObject* /*Sender*/) { LaneDblClickPending = true; }

// ------------------------------------------------------------ scrolling

void TFo_ATrack::Sc_TimeScroll(vcl::TObject* /*Sender*/, vcl::TScrollCode ScrollCode, int& ScrollPos) {
  // Scrolling by hand during playback turns off following.
  if (Playing() && Ch_AutoScroll->Checked()) Ch_AutoScroll->SetChecked(false);
  const int32_t z = kZoomTable[ZoomIndex];
  const int32_t line = kMinorStepTable[ZoomIndex];
  const int32_t page = (LaneWidth - 1) * z;
  bool step = true;
  switch (ScrollCode) {
    case vcl::scLineUp:
      // At either end, a step scroll returns without redrawing.
      if (LeftTime == 0) return;
      LeftTime -= line;
      break;
    case vcl::scLineDown:
      if (LeftTime == SongEndTime) return;
      LeftTime += line;
      break;
    case vcl::scPageUp:
      if (LeftTime == 0) return;
      LeftTime -= page;
      break;
    case vcl::scPageDown:
      if (LeftTime == SongEndTime) return;
      LeftTime += page;
      break;
    case vcl::scTrack:
    case vcl::scPosition:
      step = false;
      // The quotient and remainder split keeps ScrollPos × SongEndTime from overflowing int32. For
      // an end of 100,000,000, position 8192 gives 8192×6103 + 8192×8448/16384 = 50,000,000.
      LeftTime = ScrollPos * (SongEndTime / kLaneTimeBarMax) + ScrollPos * (SongEndTime % kLaneTimeBarMax) / kLaneTimeBarMax;
      break;
    default: return;
  }
  LeftTime = std::clamp(LeftTime, 0, std::max(0, SongEndTime));
  LaneDirty = true;
  // Tag 1 (a drag past the lane edge) only rebuilds. Step scrolls then move the thumb to match,
  // while thumb drags keep the user's position.
  Pa_TimeRedraw(this, Sc_Time->Tag() == 1 ? 2 : 0);
  if (step) {
    ScrollPos = Sc_TimeCheckPosition();
    SetTimeBar();
  }
}

void TFo_ATrack::CheckScroll() {
  const int32_t z = kZoomTable[ZoomIndex];
  const int32_t before = LeftTime;
  const int32_t p = PlayTime;
  if (GetScrollType() == 1) {
    // Page following moves by LaneWidth-2 columns. With a step of 80,000 and play at 170,000,
    // LeftTime goes from 0 to 160,000.
    const int32_t step = std::max(1, LaneWidth - 2) * z;
    if (p < LeftTime) {
      while (LeftTime > p) LeftTime -= step;
    } else {
      while (LeftTime + step < p) LeftTime += step;
    }
  } else {
    const Song& song = SongOf();
    int pm = 0, lm = 0, b = 0, t = 0;
    song.TickToMBT(song.TimeToTick(p), pm, b, t);
    song.TickToMBT(song.TimeToTick(LeftTime), lm, b, t);
    // Otherwise LeftTime jumps to the start of the play position's measure whenever that measure
    // differs from the one at LeftTime.
    if (pm != lm) LeftTime = static_cast<int32_t>(song.TickToTime(song.MBTToTick(pm, 1, 0)));
  }
  // When nothing moved, there is no redraw.
  if (LeftTime == before) return;
  LeftTime = std::max(0, LeftTime);
  LaneDirty = true;
  Pa_TimeRedraw(this, 0);
  SetTimeBar();
}

}  // namespace tw
