#pragma once
// Automation capture. Track parameters (volume, pan, the eight sends,
// surround angle and radius) are automated by points on the track's audio
// event list: word 0x1000000 | parameter << 16 | (value + 256), the word with
// its low 16 bits cleared naming the parameter's lane. Points are made in two
// ways: while playing with a track's automation write on, the mixer windows
// report every touch, move and release of a control, the captures collect in
// runs (TAutoList) and become points when playback stops (CommitAutomation,
// the engine's); and the automation editor draws lines that become points at
// once (DrawAutomationLine).
//
// The mix pass sees an open run only through the track's WriteRunsOpen bits
// (MixTrackShared), which StartWrite sets and StopWrite and FreeAll clear:
// automation playback leaves that parameter of that track alone meanwhile.
//
// Threads: everything here runs on the user-interface thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/audio_events.h"

namespace tw {

class AudioProject;
class MixShared;

// Parameter ids of automation points.
enum : int {
  kAutoVolume = 0,
  kAutoPan = 1,
  kAutoSend0 = 5,  // 5..12 sends 0..7
  kAutoAngle = 16,
  kAutoRadius = 17,
};

// The lane word of a parameter, and a point's word.
constexpr int32_t AutomationLane(int param) { return kAutomationWord | (param << 16); }
constexpr int32_t AutomationPointWord(int param, int value) { return AutomationLane(param) | (value + 256); }

struct TAutoData {
  int32_t Time = 0;  // 0.1 ms
  int32_t Value = 0;
};

// One capture run.
class TAutos {
 public:
  TAutos(int32_t startTime, int32_t startValue, int param, int track)
      : Track(track), Param(param), StartTime(startTime), StartValue(startValue), EndTime(startTime) {}
  void AddData(int32_t time, int32_t value) { data_.push_back({time, value}); }
  void Finish(int32_t time) {
    Finished = 1;
    EndTime = time;
  }
  int Count() const { return static_cast<int>(data_.size()); }
  const TAutoData& GetData(int i) const { return data_[static_cast<size_t>(i)]; }

  int32_t Track;
  int32_t Param;
  uint8_t Finished = 0;
  int32_t StartTime;
  int32_t StartValue;
  int32_t EndTime;

 private:
  std::vector<TAutoData> data_;
};

// The runs of the current playback pass.
class TAutoList {
 public:
  // mix: where the open runs are published to the mix pass (nullptr: nowhere).
  explicit TAutoList(MixShared* mix = nullptr) : mix_(mix) {}

  bool IsWriting(int track, int param) const;
  // Finishes every open run of (track, param) at time, then opens a new one.
  void StartWrite(int32_t time, int track, int32_t value, int param);
  // Finishes every open run of (track, param) at time.
  void StopWrite(int32_t time, int track, int param);
  // Appends to the first open run of (track, param); nothing when none is open.
  void AddPoint(int32_t time, int track, int32_t value, int param);
  int Count() const { return static_cast<int>(runs_.size()); }
  const TAutos& GetAutos(int index) const { return *runs_[static_cast<size_t>(index)]; }
  void FreeAll();

 private:
  void Publish(int track, int param);

  MixShared* mix_;
  std::vector<std::unique_ptr<TAutos>> runs_;
};

// The start of the first point of track and lane after time; -1 when none.
int32_t FindNextAutomation(const AudioProject& p, int32_t time, int track, int32_t lane);

// Rebuilds the live event list: the first count points go in, every point of
// track on lane whose start lies in [start, end) goes out, every other event
// stays with its selection cleared; then the list is linked and the changes
// published. The caller holds playback off.
void MergeAutomation(AudioProject& p, const TAEvent* points, int track, int count, int32_t lane, int32_t end,
                     int32_t start);
// MergeAutomation with playback suspended and the song's edit counter up.
void ReplaceAutomation(AudioProject& p, const TAEvent* points, int track, int count, int32_t lane, int32_t end,
                       int32_t start);
// Turns one run into points and merges them.
void AutosToEvents(AudioProject& p, const TAutos& run);
// The points of a line from valueStart at t1 to valueEnd at t2 (curve 0
// linear, 1 quadratic, 2 square root), replacing the lane's points between
// them; nothing when the values are equal.
void DrawAutomationLine(AudioProject& p, int track, int32_t t1, int32_t t2, int curve, int32_t lane,
                        int32_t valueEnd, int32_t valueStart);
// The points DrawAutomationLine makes, ascending in time (the far end of the
// line last). A straight line gives the same points in both directions.
std::vector<TAEvent> AutomationLinePoints(int track, int32_t t1, int32_t t2, int curve, int32_t lane,
                                          int32_t valueEnd, int32_t valueStart);

}  // namespace tw
