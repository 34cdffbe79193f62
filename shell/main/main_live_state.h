#pragma once
// The main window's live state: what its check timer last showed, the state
// of the control-bar panels and of the master level meter, and the writer
// through which the timer and the panels change the window's controls.
//
// The timer compares every value with what it last showed (or with the
// control's own state) and writes only what changed, so that an idle tick
// repaints nothing and rebuilds no menu. Every such write goes through
// LiveWriter, which counts them.
//
// User-interface thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/vcl.h"

namespace tw {

// What the check timer last showed. ResetCheckCaches gives the start values:
// -1 (so that the first tick writes), 0 for the key, the shuttle and the
// counters.
struct CheckCaches {
  int32_t LastSongLoadCount = 0;
  int32_t LastTimeMapCount = 0;
  int32_t LastEditTarget = -1;  // -1: the Edit menu is captioned again
  int32_t LastMaxMeasure = -1;
  int32_t LastTempo = -1;
  int32_t LastMeterNum = -1;
  int32_t LastMeterDen = -1;
  int32_t LastKey = 0;
  int32_t LastTempoScale = -1;
  int32_t LastPosition = -1;
  int32_t LastMeasure = -1;
  int32_t LastBeat = -1;
  int32_t LastBeatTick = -1;  // -1: "000" is shown
  int64_t LastSongTime = -1;
  int32_t LastHours = -1;
  int32_t LastMinutes = -1;
  int32_t LastSeconds = -1;
  int32_t LastFrames = -1;    // -1: "00" is shown
  int32_t LastShuttle = 0;
  int32_t LastOffset = -1;
  int32_t LastLoopStart = -1;
  int32_t LastLoopEnd = -1;
  int32_t LastAudioUndoCode = 0;
  // The audio recordings reported so far (the engine's finished-recording
  // number of the last one); ShowRecordingProblems reports the later ones.
  int64_t RecordingsReported = 0;
  // The audio devices that did not open, as last reported (one text).
  std::string DeviceFailuresReported;
  int32_t LastAudioRedoCode = 0;
  int32_t LastAEventCount = 0;
  // The metronome lamp as last shown: its colour, or clNone while invisible.
  vcl::TColor LampColor = vcl::clNone;
  // The caption last given to the window (the timer compares with this, not
  // with the caption, which others may extend).
  std::string Caption;
};

// The lamps and the spectrum of the control bar.
constexpr int kPanelLamps = 24;    // 16 MIDI channels, then 8 outputs
constexpr int kPanelSpectrumBars = 24;   // bands 4..27 of the MIDI spectrum
constexpr int kMidiSpectrumBands = 32;

struct PanelState {
  // Note-count graph: the count last shown and the 100 ms step last drawn.
  int32_t NoteCountShown = 0;
  int64_t NoteStep = 0;
  // MIDI spectrum: the 50 ms step last decayed, the level each bar was last
  // drawn at (255: not drawn).
  int64_t SpectrumStep = 0;
  std::array<uint8_t, kPanelSpectrumBars> SpectrumShown{};
  // Signal lamps: their timers (a lamp is lit while its timer is 1 or more),
  // the state each was last drawn in, the time of the last update (ms).
  std::array<int32_t, kPanelLamps> LampTimer{};
  std::array<uint8_t, kPanelLamps> LampShown{};
  int64_t SignalTime = 0;
  // Load bars "CPU:", "HDD:", "Buf:": percentage and colour class (0 normal,
  // 1 alarm, 2 warning); the second last updated.
  std::array<int32_t, 3> BarValue{};
  std::array<int32_t, 3> BarClass{};
  int64_t LoadSecond = -1;
};

// The master level meter.
constexpr int kMeterColumnsMax = 16;  // two per master

struct LevelMeterState {
  bool Built = false;
  std::vector<int> MeterMasters;  // the masters shown, 0..7
  int32_t MeterColumns = 0;
  int32_t ScaleTop = 0;
  int32_t ScaleHeight = 0;
  // Heights last computed, in pixels, and the clip lamps' timers (ms).
  std::array<int32_t, kMeterColumnsMax> ColumnLevel{};
  std::array<int32_t, kMeterColumnsMax> ColumnPeak{};
  std::array<int32_t, kMeterColumnsMax> ClipTimer{};
  int64_t LastMeterTime = 0;
  float MeterFloor = 0;  // the linear amplitude of -LevelResolution dB
};

// The name of a key signature, (sharps + 7) << 8 | minor: "C", "F#m", "B-".
std::string KeyName(int key);

// The audio entry window as the check timer asks it: how many entries are
// selected (the window implements it; the timer finds it among the children).
class EntrySelection {
 public:
  virtual int SelectedCount() const = 0;

 protected:
  ~EntrySelection() = default;
};

// The audio entry window's import and export as the File menu's WAV commands
// reach it (the window opens first, then runs its own dialog).
class AudioEntryFiles {
 public:
  virtual void ImportWave() = 0;
  virtual void ExportWave() = 0;

 protected:
  ~AudioEntryFiles() = default;
};

// The step-recording window as the MIDI input message reaches it: the
// messages taken while it holds the bend input.
class StepRecordInput {
 public:
  virtual void MessageIn(uint32_t message) = 0;

 protected:
  ~StepRecordInput() = default;
};

// Plays a WAV file as the one sound of the one-shot player; false (and
// silence) when it is missing or cannot be read.
bool PlaySoundFile(const std::string& path);
// A song's media command: "play <file>", "stop" or "close"; anything else is
// ignored (false).
bool RunMediaCommand(const std::string& command);

// The colour class of the read-ahead bar for a fill in percent: 1 (alarm)
// below 10, 2 (warning) below 50, else 0; a closed engine (fill -1) keeps
// the class it had.
int BufferFillClass(int fill, int previous);

// The height in pixels of a meter column for the linear level v: linear in
// decibels over range dB, 0 at or below floor, at most scaleHeight.
int LevelMeterHeight(float v, float floor, int range, int scaleHeight);

// Writes a control's or a menu item's state only when it differs, counting
// the writes.
class LiveWriter {
 public:
  void Caption(vcl::TMenuItem* item, const std::string& text);
  void Caption(vcl::TControl* control, const std::string& text);
  void Enabled(vcl::TMenuItem* item, bool on);
  void Enabled(vcl::TControl* control, bool on);
  // A menu item and its tool button together.
  void Enabled(vcl::TMenuItem* item, vcl::TSpeedButton* button, bool on) {
    Enabled(item, on);
    Enabled(static_cast<vcl::TControl*>(button), on);
  }
  void Checked(vcl::TMenuItem* item, bool on);
  void Checked(vcl::TCheckBox* box, bool on);
  void Visible(vcl::TMenuItem* item, bool on);
  void Visible(vcl::TControl* control, bool on);
  void Down(vcl::TSpeedButton* button, bool down);
  void Text(vcl::TStatusPanel* panel, const std::string& text);
  void Position(vcl::TScrollBar* bar, int position);
  void ItemIndex(vcl::TComboBox* box, int index);
  void Interval(vcl::TTimer* timer, unsigned ms);
  // A write the caller compared itself (the window's caption, the lamp).
  void Count() { ++count_; }

  int64_t Writes() const { return count_; }

 private:
  // Calls set() and counts the write when the value shown is not the one wanted.
  template <class Shown, class Wanted, class Set>
  void Put(const Shown& shown, const Wanted& wanted, Set set) {
    if (shown == wanted) return;
    set();
    ++count_;
  }

  int64_t count_ = 0;
};

}  // namespace tw
