/*
 * Turns automation captures and drawn lines into automation points on the live layer's event list.
 * TAutoList holds capture runs per (track, parameter) and mirrors whether one is open into the
 * track's WriteRunsOpen bits for the mix pass. AutosToEvents converts a finished run into points
 * and AutomationLinePoints computes a line's points. Both feed MergeAutomation, which rebuilds the
 * live list with the lane's points in [start, end) swapped out, recounts each track's events and
 * publishes the changes. ReplaceAutomation wraps that merge with playback suspended and the
 * sequencer locked.
 */
#include "audio/engine/automation_capture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "audio/audio_project.h"
#include "audio/mix_shared.h"
#include "audio/regions/audio_regions.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"

namespace tw {

namespace {

// The lane is the word with its low 16 bits cleared, so every value of one parameter shares it:
// 0x1000000 | 1 << 16 | 300 gives 0x1010000.
int32_t LaneOf(const TAEvent& e) { return e.Word & static_cast<int32_t>(0xFFFF0000u); }
int32_t Nearest(double x) { return static_cast<int32_t>(std::nearbyint(x)); }

TAEvent MakePoint(int track, int32_t time, int32_t word) { return MakeAudioEvent(track, time, 0, word, 1); }

}  // namespace

// ---------------------------------------------------------------- runs

bool TAutoList::IsWriting(int track, int param) const {
  return std::any_of(runs_.begin(), runs_.end(),
                     [&](const auto& r) { return r->Track == track && r->Param == param && !r->Finished; });
}

void TAutoList::Publish(int track, int param) {
  // A parameter outside 0..31 has no bit in the 32-bit mask; with no mix the state is published
  // nowhere.
  if (mix_ == nullptr || !IsValidTrack(track) || param < 0 || param >= 32) return;
  const uint32_t bit = 1u << param;
  // The bit is recomputed from every run rather than toggled, so it stays set while any run of the
  // pair is still open.
  if (IsWriting(track, param))
    mix_->Track(track).WriteRunsOpen.fetch_or(bit);
  else
    mix_->Track(track).WriteRunsOpen.fetch_and(~bit);
}

void TAutoList::StartWrite(int32_t time, int track, int32_t value, int param) {
  // Closing earlier open runs first leaves at most one open run per pair, which AddPoint relies on
  // when it takes the first match.
  for (auto& r : runs_)
    if (r->Track == track && r->Param == param && !r->Finished) r->Finish(time);
  runs_.push_back(std::make_unique<TAutos>(time, value, param, track));
  Publish(track, param);
}

void TAutoList::StopWrite(int32_t time, int track, int param) {
  for (auto& r : runs_)
    if (r->Track == track && r->Param == param && !r->Finished) r->Finish(time);
  Publish(track, param);
}

// A value for a pair with no open run is dropped.
void TAutoList::AddPoint(int32_t time, int track, int32_t value, int param) {
  for (auto& r : runs_) {
    if (r->Track == track && r->Param == param && !r->Finished) {
      r->AddData(time, value);
      return;
    }
  }
}

void TAutoList::FreeAll() {
  // The open pairs are noted before clearing; afterwards IsWriting is false for each, so Publish
  // clears their bits.
  std::vector<std::pair<int, int>> open;
  for (auto& r : runs_)
    if (!r->Finished) open.emplace_back(r->Track, r->Param);
  runs_.clear();
  for (auto [track, param] : open) Publish(track, param);
}

// ---------------------------------------------------------------- points

int32_t FindNextAutomation(const AudioProject& p, int32_t time, int track, int32_t lane) {
  const TAEventList& events = p.Layer(kLiveLayer).Events;
  for (int i = 0; i < events.Count(); ++i) {
    const TAEvent& e = *events.GetItem(i);
    if (e.Start > time && e.Track == track && IsAutomationEvent(e) && LaneOf(e) == lane) return e.Start;
  }
  return -1;
}

void MergeAutomation(AudioProject& p, const TAEvent* points, int track, int count, int32_t lane, int32_t end,
                     int32_t start) {
  AudioLayer& live = p.Live();
  TAEventList merged;
  const TAEventList& old = live.Events;
  int i = 0, k = 0;
  // A negative count is taken as zero points.
  const int n = std::max(count, 0);
  auto keep = [&](const TAEvent& e) {
    return !(e.Track == track && IsAutomationEvent(e) && LaneOf(e) == lane && e.Start >= start && e.Start < end);
  };
  // InsertPosition keeps equal starts in the order they arrive, which is the
  // walk's order.
  while (i < old.Count() || k < n) {
    // Both inputs must ascend by Start. A new point goes first only when strictly earlier, so on
    // equal starts the old event is inserted first.
    if (k < n && (i >= old.Count() || points[k].Start < old.GetItem(i)->Start)) {
      merged.Insert(points[k++]);
      continue;
    }
    TAEvent e = *old.GetItem(i++);
    if (!keep(e)) continue;
    e.Selected = 0;
    merged.Insert(e);
  }
  EngineShared& engine = p.Engine();
  {
    AudioEventsHold hold(engine, "Timeout at MergeAutomation()");
    live.Events = std::move(merged);
    // Per-track counts are rebuilt from scratch because events of any track may have been dropped.
    for (int t = 0; t < kAudioTrackCount; ++t)
      if (TATrackData* rec = live.Track(t)) rec->EventCount = 0;
    for (int j = 0; j < live.Events.Count(); ++j)
      if (TATrackData* rec = live.Track(live.Events.GetItem(j)->Track)) ++rec->EventCount;
    // The cursor is clamped so the engine never indexes past a list that became shorter.
    if (p.EngineLayerIndex() == kLiveLayer)
      engine.AudioEventCursor.store(std::min(engine.AudioEventCursor.load(), live.Events.Count()));
  }
  p.Regions().SortAudioEvents(kLiveLayer);
  p.MarkATrackChanged(track);
  p.MarkATrackEventsChanged(track);
  p.PublishATrackChanges();
  p.PublishAudioEventChanges();
}

void ReplaceAutomation(AudioProject& p, const TAEvent* points, int track, int count, int32_t lane, int32_t end,
                       int32_t start) {
  SequencerEngine& engine = p.AudioEngine();
  // Suspend, lock, merge, unlock, resume: the merge runs only while neither playback nor the
  // sequencer touches the list.
  engine.SuspendPlaying(true);
  Sequencer* seq = p.Seq();
  if (seq) seq->song.LockSequencer(true);
  MergeAutomation(p, points, track, count, lane, end, start);
  if (seq) seq->song.LockSequencer(false);
  engine.ResumePlaying();
}

void AutosToEvents(AudioProject& p, const TAutos& run) {
  const int32_t lane = AutomationLane(run.Param);
  std::vector<TAEvent> points;
  // Values are kept with the same +256 offset as the point word.
  int32_t held = run.StartValue + 256;
  int32_t lastTime = -1;
  int32_t lastValue = held;
  for (int i = 0; i < run.Count(); ++i) {
    const TAutoData& d = run.GetData(i);
    int32_t e;
    // A gap of more than 1000 time units adds a point holding the old value 1000 after the last
    // point. From last point 5000 at 300 to data at 8000, a point goes in at 6000 at 300.
    if (lastTime != -1 && d.Time > lastTime + 1000) {
      points.push_back(MakePoint(run.Track, lastTime + 1000, lane | held));
      e = held;
    } else if (lastTime == -1) {
      e = held;
    } else {
      // Otherwise the new point starts part way toward the held value. With lastValue 300, held
      // 340 and dt 500: 300 + nearbyint(41 × 0.5) = 320.
      e = lastValue + Nearest(static_cast<double>(held + 1 - lastValue) * (d.Time - lastTime) / 1000.0);
    }
    // Data that repeats the held value makes no point.
    if (d.Value + 256 != held) {
      points.push_back(MakePoint(run.Track, d.Time, lane | e));
      lastTime = d.Time;
      held = d.Value + 256;
      lastValue = e;
    }
  }
  int32_t te = run.EndTime;
  if (!points.empty()) {
    // The closing point is measured from the run's last capture, not its last point, and holds the
    // final value.
    const int32_t closing = run.GetData(run.Count() - 1).Time + 1000;
    points.push_back(MakePoint(run.Track, closing, lane | held));
    te = std::max(te, closing + 1);
    const int32_t next = FindNextAutomation(p, te, run.Track, lane);
    // When a later point exists, the held value is carried to its time and te is moved past it, so
    // that old point is replaced.
    if (next >= 0 && closing < next) {
      points.push_back(MakePoint(run.Track, next, lane | held));
      te = std::max(te, next + 1);
    }
  }
  MergeAutomation(p, points.data(), run.Track, static_cast<int>(points.size()), lane, te, run.StartTime);
}

// ---------------------------------------------------------------- lines

std::vector<TAEvent> AutomationLinePoints(int track, int32_t t1, int32_t t2, int curve, int32_t lane,
                                          int32_t valueEnd, int32_t valueStart) {
  std::vector<TAEvent> points;
  if (valueEnd == valueStart) return points;
  // A straight line drawn right to left is the same line as drawn left to
  // right: built from its left end, its times do not depend on the
  // direction (a truncating division of the negative span would put every
  // point that falls between two time units one unit later).
  if (curve == 0 && t2 < t1) return AutomationLinePoints(track, t2, t1, curve, lane, valueStart, valueEnd);
  // o walks the offset values from the start value to the end value one step at a time, giving one
  // candidate point per value.
  const int32_t h = valueStart + 256;
  const int32_t l = valueEnd + 256;
  const int64_t d = int64_t{valueEnd} - valueStart;
  const int64_t span = int64_t{t2} - t1;
  const int32_t step = l > h ? 1 : -1;
  bool first = true;
  int64_t previous = 0;
  for (int32_t o = h;; o += step) {
    const int64_t k = int64_t{o} - h;
    int64_t time = t1;
    // With d = 10, span 1000 and k = 5, the quadratic curve puts the point at t1 + 250, and the
    // square-root curve at about t1 + 707.
    if (curve == 1) {
      time += static_cast<int64_t>(std::nearbyint(static_cast<double>(span) * static_cast<double>(k * k) /
                                                  static_cast<double>(d * d)));
    } else if (curve == 2) {
      time += static_cast<int64_t>(std::nearbyint(std::sqrt(static_cast<double>(std::llabs(k))) *
                                                  static_cast<double>(span) /
                                                  std::sqrt(static_cast<double>(std::llabs(d)))));
    } else {
      // The division truncates toward zero.
      time += k * span / d;  // 64 bits: a long line does not overflow
    }
    // Values that land on the same time as the previous point are dropped; the first point is
    // always kept.
    if (first || time != previous) points.push_back(MakePoint(track, static_cast<int32_t>(time), lane | o));
    first = false;
    previous = time;
    if (o == l) break;
  }
  // Curves 1 and 2 drawn right to left produce descending times, so they are reversed to ascending
  // order.
  if (t2 < t1) std::reverse(points.begin(), points.end());
  return points;
}

void DrawAutomationLine(AudioProject& p, int track, int32_t t1, int32_t t2, int curve, int32_t lane,
                        int32_t valueEnd, int32_t valueStart) {
  if (!IsValidTrack(track) || valueEnd == valueStart) return;
  const std::vector<TAEvent> points = AutomationLinePoints(track, t1, t2, curve, lane, valueEnd, valueStart);
  // A missing track is created, and the line is abandoned if it still does not exist.
  if (!p.ATrackExists(track)) p.CreateATrack(track);
  if (!p.ATrackExists(track)) return;
  // The count is one less than the number of points, so the line's last point is not merged.
  ReplaceAutomation(p, points.data(), track, static_cast<int>(points.size()) - 1, lane, std::max(t1, t2),
                    std::min(t1, t2));
  if (Sequencer* seq = p.Seq()) seq->song.PublishTrackChanges();
}

}  // namespace tw
