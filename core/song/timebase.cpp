/*
 * Converts between ticks, song time in 0.1 ms units, samples and measure/beat/tick, and moves the
 * song's cursor. BuildConductorMaps gathers the tempo and meter events, and
 * BuildMapsFromConductorEvents replays them into the MeterMap, keeping only changes on a measure
 * start, and into the TempoMap, whose per-change walk state lets each conversion start from one
 * binary search. The Song conversions use those maps, or the constant value when TempoManual or
 * MeterManual is set. ChasePosition rewinds and replays conductor events through AdvancePosition,
 * which moves SongTime, SongPosition and the 0-based measure, beat and tick counters together.
 */
#include "core/song/timebase.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/playback/engine_state.h"
#include "core/song/song_model.h"

namespace tw {

namespace {

// Rounds half to even (the default rounding mode) and saturates.
int64_t RoundToInt64(double v) {
  // NaN and infinities give 0; anything at or beyond ±9.2e18 saturates, so the cast stays inside
  // int64_t's range.
  if (!std::isfinite(v)) return 0;
  const double r = std::nearbyint(v);
  if (r >= 9.2e18) return INT64_MAX;
  if (r <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(r);
}

// Where a stretch of constant meter starts: its tick, its 0-based measure and
// its meter.
struct MeterBase {
  int64_t tick;
  int64_t measure;
  int32_t meter;
};

// With 960-tick beats (4/4) from tick 0, measure 3, beat 2, tick 10 gives m = 2 and 10 + 960 × (1
// + 2 × 4) = 8650; the sum saturates to int32.
int32_t MBTFrom(const MeterBase& b, int64_t measure, int64_t beat, int64_t tick) {
  const int64_t m = measure - 1 - b.measure;
  const int64_t result =
      tick + b.tick + BeatTicks(b.meter) * ((beat - 1) + m * MeterNumeratorOf(b.meter));
  return SaturateToInt32(result);
}

// In 4/4 with 960-tick beats, tick 5000 gives measure 2, beat 2 (1160 / 960 + 1) and tick 200. A
// tick before b.tick keeps the base's measure and beat 1 with a negative tickInBeat, because / and
// % truncate toward zero.
void MBTOf(const MeterBase& b, int64_t tick, int& measure, int& beat, int& tickInBeat) {
  const int64_t a = tick - b.tick;
  const int64_t len = MeasureTicks(b.meter);
  const int64_t beatLen = BeatTicks(b.meter);
  measure = SaturateToInt32(1 + b.measure + a / len);
  beat = static_cast<int>((a % len) / beatLen + 1);
  tickInBeat = static_cast<int>((a % len) % beatLen);
}

}  // namespace

// ---------------------------------------------------------------- tempo map

void TempoMap::Clear() {
  TempoMapTicks.clear();
  TempoMapValues.clear();
  stretches_.clear();
}

const TempoMap::Stretch& TempoMap::StretchAt(int i) const {
  // Index 0 is the stretch before any change: tick 0, no time elapsed, at the new-song tempo.
  static const Stretch kFirst{0, 0, 0, kNewSongTempo};
  return i == 0 ? kFirst : stretches_[i - 1];
}

bool TempoMap::Add(int32_t tick, int32_t bpm) {
  if (Count() >= kCapacity) return false;
  const Stretch& prev = StretchAt(Count());
  // A tick below the previous change is moved up to it, which keeps the ticks ascending for the
  // binary searches.
  const int64_t at = std::max<int64_t>(tick, prev.tick);
  // The step that ends at the change, at the tempo being left.
  const int64_t x = prev.scaled + (at - prev.tick) * 625;
  // At 120 with no earlier change, a change at tick 1000 gives x = 625000, total 5208 and rem 40.
  // At a new tempo of 60 the stretch starts at scaled = 5208 × 60 + 40 = 312520, so the remainder
  // carries on unscaled.
  const int64_t total = x / prev.tempo;
  const int64_t rem = x % prev.tempo;
  const int32_t tempo = ClampTempo(bpm);
  TempoMapTicks.push_back(static_cast<int32_t>(at));
  TempoMapValues.push_back(bpm);
  stretches_.push_back(Stretch{at, total * tempo + rem, total, tempo});
  return true;
}

int64_t TempoMap::TickToTime(int64_t tick) const {
  // Changes at or after tick do not apply to it.
  const int applied = static_cast<int>(
      std::lower_bound(TempoMapTicks.begin(), TempoMapTicks.end(), tick) - TempoMapTicks.begin());
  // applied counts the changes strictly before tick, and is also the index of the stretch holding
  // it; a negative tick lands in the first stretch.
  const Stretch& s = StretchAt(applied);
  return (s.scaled + (tick - s.tick) * 625) / s.tempo;
}

int32_t TempoMap::TimeToTick(double time) const {
  if (!std::isfinite(time)) return 0;
  // The walk goes through each stretch in steps of one second (16 x tempo
  // ticks), the last one ending at the change, and stops at the end of the
  // first step whose whole time units reach time; it then takes the overshoot
  // back from there, in ticks, rounded half to even. First the stretch the
  // walk stops in.
  const int next = static_cast<int>(std::partition_point(stretches_.begin(), stretches_.end(),
                                                         [time](const Stretch& s) { return s.endTotal < time; }) -
                                    stretches_.begin());
  // next counts the changes whose whole time units stay below time, so StretchAt(next) is where
  // the walk stops; a change reached exactly at time leaves the walk in the stretch before it.
  const Stretch& s = StretchAt(next);
  const int64_t b = s.tempo;
  const double fromStart = (static_cast<double>(b) * time - static_cast<double>(s.scaled)) / 625.0;
  // Far outside the ticks a song can hold: the step does not matter.
  if (!(std::abs(fromStart) < 4e9)) return SaturateToInt32(s.tick + RoundToInt64(fromStart));
  // Then the step: the whole time units at the end of step j are those at the
  // stretch start plus 10000 j.
  const int64_t wholeAtStart = s.scaled / b;
  // The ceiling guesses the step index j (at least 1), and the two loops settle j on the first
  // step whose end reaches time, undoing any floating-point error in the guess.
  int64_t j = std::max<int64_t>(1, static_cast<int64_t>(std::ceil((time - static_cast<double>(wholeAtStart)) / 10000.0)));
  while (j > 1 && static_cast<double>(wholeAtStart + 10000 * (j - 1)) >= time) --j;
  while (static_cast<double>(wholeAtStart + 10000 * j) < time) ++j;
  // Each step spans 16 × tempo ticks, that is 10000 time units; a step that would pass the next
  // change is cut short at it.
  int64_t end = s.tick + 16 * b * j;
  if (next < Count()) end = std::min<int64_t>(end, stretches_[next].tick);
  const double over = (static_cast<double>(s.scaled + (end - s.tick) * 625) - static_cast<double>(b) * time) / 625.0;
  // At 120 from tick 0, time 5000 gives j = 1, end 1920 and over (1200000 − 600000) / 625 = 960,
  // so the result is tick 960.
  return SaturateToInt32(end - RoundToInt64(over));
}

int64_t TempoMap::TickToTimeAt(int64_t tick, int tempo) {
  return tick * 625 / ClampTempo(tempo);
}

int32_t TempoMap::TimeToTickAt(double time, int tempo) {
  if (!std::isfinite(time)) return 0;
  return SaturateToInt32(RoundToInt64(static_cast<double>(ClampTempo(tempo)) * time / 625.0));
}

// ---------------------------------------------------------------- meter map

void MeterMap::Clear() {
  MeterMapTicks.clear();
  MeterMapValues.clear();
  measureIndex_.clear();
}

bool MeterMap::Add(int32_t tick, int32_t meter) {
  if (Count() >= kCapacity) return false;
  int64_t prevTick = 0;
  int64_t prevMeasure = 0;
  int32_t prevMeter = kNewSongMeter;
  if (Count() > 0) {
    prevTick = MeterMapTicks.back();
    prevMeasure = measureIndex_.back();
    prevMeter = MeterMapValues.back();
  }
  const int64_t at = std::max<int64_t>(tick, prevTick);
  MeterMapTicks.push_back(static_cast<int32_t>(at));
  MeterMapValues.push_back(meter);
  // The division is exact only at a measure start of the meter before: in 4/4 (3840-tick measures)
  // a first change at tick 7680 gets index 2, the third measure.
  measureIndex_.push_back(prevMeasure + (at - prevTick) / MeasureTicks(prevMeter));
  return true;
}

int32_t MeterMap::MBTToTick(int64_t measure, int64_t beat, int64_t tick) const {
  // Measures at or before the first clamp to index 0, so a change at tick 0 covers them;
  // upper_bound − 1 picks the last change at or before the measure, and −1 means the default 4/4
  // from tick 0.
  const int64_t key = std::max<int64_t>(measure - 1, 0);
  const int k = static_cast<int>(std::upper_bound(measureIndex_.begin(), measureIndex_.end(), key) -
                                 measureIndex_.begin()) - 1;
  const MeterBase b = k < 0 ? MeterBase{0, 0, kNewSongMeter}
                            : MeterBase{MeterMapTicks[k], measureIndex_[k], MeterMapValues[k]};
  return MBTFrom(b, measure, beat, tick);
}

void MeterMap::TickToMBT(int64_t tick, int& measure, int& beat, int& tickInBeat) const {
  const int64_t key = std::max<int64_t>(tick, 0);
  const int k = static_cast<int>(std::upper_bound(MeterMapTicks.begin(), MeterMapTicks.end(), key) -
                                 MeterMapTicks.begin()) - 1;
  const MeterBase b = k < 0 ? MeterBase{0, 0, kNewSongMeter}
                            : MeterBase{MeterMapTicks[k], measureIndex_[k], MeterMapValues[k]};
  MBTOf(b, tick, measure, beat, tickInBeat);
}

int32_t MeterMap::MBTToTickAt(int64_t measure, int64_t beat, int64_t tick, int32_t meter) {
  return MBTFrom(MeterBase{0, 0, meter}, measure, beat, tick);
}

void MeterMap::TickToMBTAt(int64_t tick, int32_t meter, int& measure, int& beat, int& tickInBeat) {
  MBTOf(MeterBase{0, 0, meter}, tick, measure, beat, tickInBeat);
}

// ---------------------------------------------------------------- time parts

int64_t TimeToSamples(double time, int sampleRate) {
  return RoundToInt64(static_cast<double>(sampleRate) * time / 10000.0);
}

int64_t TimeFrames(int64_t t, int mtcFrameType) {
  static constexpr int kFps[4] = {24, 25, 30, 30};
  const int fps = (mtcFrameType >= 0 && mtcFrameType < 4) ? kFps[mtcFrameType] : 30;
  // Only the part below one second counts: type 1 at t = 12500 gives 25 × 2500 / 10000 = 6.
  return fps * (t % 10000) / 10000;
}

// ---------------------------------------------------------------- the song's conductor

int32_t Song::ManualMeter() const { return MakeMeter(MeterNumerator.load(), MeterDenominator.load()); }

void Song::SetMeterInForce(int32_t meter) {
  // Both parts pass through MeterNumeratorOf and MeterDenominatorOf, so a bad meter value puts 1
  // or 4 in force instead.
  MeterNumerator.store(MeterNumeratorOf(meter));
  MeterDenominator.store(MeterDenominatorOf(meter));
}

void Song::ApplyMeterEvent(int32_t gate) { SetMeterInForce(gate); }

int64_t Song::TickToTime(int64_t tick) const {
  if (IsShuttingDown()) return 0;
  return TempoManual() ? TempoMap::TickToTimeAt(tick, Tempo.load()) : tempoMap_.TickToTime(tick);
}

int32_t Song::TimeToTick(double time) const {
  if (IsShuttingDown()) return 0;
  return TempoManual() ? TempoMap::TimeToTickAt(time, Tempo.load()) : tempoMap_.TimeToTick(time);
}

int64_t Song::TimeToSamples(double time) const {
  return tw::TimeToSamples(time, LiveEngineShared().ASampleRate.load());
}

int32_t Song::MBTToTick(int64_t measure, int64_t beat, int64_t tick) const {
  return MeterManual() ? MeterMap::MBTToTickAt(measure, beat, tick, ManualMeter())
                       : meterMap_.MBTToTick(measure, beat, tick);
}

void Song::TickToMBT(int64_t tick, int& measure, int& beat, int& tickInBeat) const {
  if (MeterManual()) {
    MeterMap::TickToMBTAt(tick, ManualMeter(), measure, beat, tickInBeat);
  } else {
    meterMap_.TickToMBT(tick, measure, beat, tickInBeat);
  }
}

std::vector<Song::ConductorEvent> Song::CollectConductorEvents() const {
  std::vector<ConductorEvent> events;
  for (const EventPack& e : SongEvents()) {
    const ConductorKind kind = ConductorKindOf(e.Message);
    if (kind != ConductorKind::None) [[unlikely]] events.push_back({e.Tick, e.Gate, kind});
  }
  return events;
}

bool Song::SameConductorEvents(const std::vector<ConductorEvent>& a, const std::vector<ConductorEvent>& b,
                               ConductorKind kind) {
  auto ia = a.begin(), ib = b.begin();
  for (;;) {
    while (ia != a.end() && ia->kind != kind) ++ia;
    while (ib != b.end() && ib->kind != kind) ++ib;
    // Equal only when both lists run out of that kind together with every pair matching in tick
    // and gate; events of other kinds are skipped, so where they sit does not matter.
    if (ia == a.end() || ib == b.end()) return ia == a.end() && ib == b.end();
    if (ia->tick != ib->tick || ia->gate != ib->gate) return false;
    ++ia;
    ++ib;
  }
}

void Song::BuildConductorMaps() {
  EditGuard guard(SequencerBusy);
  conductorEvents_ = CollectConductorEvents();
  BuildMapsFromConductorEvents();
}

void Song::BuildMapsFromConductorEvents() {
  EditGuard guard(SequencerBusy);
  meterMap_.Clear();
  tempoMap_.Clear();
  // The maps depend on the tempo and meter events alone (the measures run on
  // from one meter change to the next whatever lies between), which the
  // conductor rule picked out of the song in order (CollectConductorEvents):
  // the walks below go over those few.
  const std::vector<ConductorEvent>& list = conductorEvents_;
  const size_t n = list.size();

  // Meter changes count only at a measure start: walk the events and the
  // measures together from tick 0 in 4/4.
  if (!MeterManual()) {
    int32_t meter = kNewSongMeter;
    int64_t start = 0;
    size_t i = 0;
    // start is always the tick of the measure the walk stands at. Each pass either consumes an
    // event or moves start forward.
    while (i < n && meterMap_.Count() < MeterMap::kCapacity) {
      const int64_t t = list[i].tick;
      if (t < start) {  // inside the measure before
        ++i;
        continue;
      }
      const int64_t len = MeasureTicks(meter);
      if (t > start) {
        // Jump to the last measure start at or before t. In 4/4 an event at 5000 moves start to
        // 3840, and because 5000 is still past it, start goes on to 7680, so that event is skipped
        // next pass.
        start += (t - start) / len * len;
        if (t > start) {  // inside a measure: its events are skipped
          start += len;
          continue;
        }
      }
      // Every meter event exactly at start is added at that same measure, and the last one sets
      // the meter that the following measure runs in.
      for (; i < n && list[i].tick == start; ++i) {
        if (list[i].kind != ConductorKind::Meter) continue;
        if (!meterMap_.Add(static_cast<int32_t>(start), list[i].gate)) break;
        meter = list[i].gate;
      }
      start += MeasureTicks(meter);
    }
  }

  if (!TempoManual()) {
    for (const ConductorEvent& e : list) {
      if (e.kind == ConductorKind::Tempo && !tempoMap_.Add(e.tick, e.gate)) break;
    }
  }
}

void Song::AdvanceStep(int64_t delta) {
  SongTime.store(SongTime.load() + static_cast<double>(delta) * 625.0 / Tempo.load());
  SongPosition.store(SaturateToInt32(SongPosition.load() + delta));
  const int64_t beatLen = kWholeNoteTicks / MeterDenominator.load();
  const int64_t numerator = MeterNumerator.load();
  // Division rounding toward negative infinity, so a backward move borrows from the beat and the
  // measure: floorDiv(-10, 960) is -1.
  auto floorDiv = [](int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
  int64_t tickInBeat = BeatTickCounter() + delta;
  const int64_t beats = floorDiv(tickInBeat, beatLen);
  // In 4/4 with 960-tick beats, tick-in-beat 900 plus delta 100 gives one beat and 40 ticks; beat
  // 3 plus 1 then wraps to beat 0 of the next measure.
  tickInBeat -= beats * beatLen;
  int64_t beat = BeatCounter() + beats;
  const int64_t measures = floorDiv(beat, numerator);
  beat -= measures * numerator;
  beatTickCounter_.store(static_cast<int32_t>(tickInBeat));
  beatCounter_.store(static_cast<int32_t>(beat));
  measureCounter_.store(SaturateToInt32(MeasureCounter() + measures));
}

void Song::AdvancePosition(int64_t delta) {
  // Long moves go in steps of at most 0x100000 ticks either way; the last call takes what is left,
  // which may be zero.
  constexpr int64_t kStep = 0x100000;
  while (delta > kStep) {
    AdvanceStep(kStep);
    delta -= kStep;
  }
  while (delta < -kStep) {
    AdvanceStep(-kStep);
    delta += kStep;
  }
  AdvanceStep(delta);
}

void Song::ChasePosition(int tick) {
  EditGuard guard(SequencerBusy);
  const bool tempoManual = TempoManual();
  const bool meterManual = MeterManual();
  // Tempo and meter restart from the new-song values unless they are manual; the cursor is cleared
  // but the shuttle speed is kept.
  if (!tempoManual) Tempo.store(kNewSongTempo);
  if (!meterManual) SetMeterInForce(kNewSongMeter);
  ClearCursorBlock(true);

  const TEventList& list = SongEvents();
  // Only events that playback has already passed are replayed, with PlayEventIndex clamped to
  // 0..list size.
  const size_t played = std::min<size_t>(std::max(0, PlayEventIndex.load()), list.size());
  // Conductor events are told by the conductor rule (ConductorKindOf), as the
  // player and the maps tell them: a controller that an edit put on the tempo
  // track sets no tempo, a tempo event on a music track does.
  for (size_t i = 0; i < played && list[i].Tick < tick; ++i) {
    const EventPack& e = list[i];
    const ConductorKind kind = ConductorKindOf(e.Message);
    if (kind == ConductorKind::None) continue;
    AdvancePosition(int64_t{e.Tick} - SongPosition.load());
    // Meter and key events count only when they land on a measure start, while tempo events count
    // anywhere. Advancing to an event uses the tempo in force before it.
    const bool measureStart = BeatCounter() == 0 && BeatTickCounter() == 0;
    if (kind == ConductorKind::Tempo) {
      if (!tempoManual) ApplyTempoEvent(e.Gate);
    } else if (kind == ConductorKind::Meter) {
      if (measureStart && !meterManual) ApplyMeterEvent(e.Gate);
    } else if (measureStart) {
      ApplyKeyEvent(e.Gate);
    }
  }
  AdvancePosition(int64_t{tick} - SongPosition.load());

  int measure = 0, beat = 0, tickInBeat = 0;
  TickToMBT(SongEnd.load(), measure, beat, tickInBeat);
  // SongMeasures is the 0-based measure holding SongEnd; outside 4..9999 it is reset through
  // SetEndMeasure to the nearest bound.
  SongMeasures.store(measure - 1);
  if (measure - 1 > 9999) {
    SetEndMeasure(9999);
  } else if (measure - 1 < 4) {
    SetEndMeasure(4);
  }
}

void Song::SetEndMeasure(int measure) {
  SongMeasures.store(measure);
  // The end is the start of the measure after the given one, so in 4/4 SetEndMeasure(4) puts
  // SongEnd at tick 15360.
  SongEnd.store(MBTToTick(int64_t{measure} + 1, 1, 0));
}

void Song::ExtendSongEnd(int64_t tick) {
  if (tick <= SongEnd.load()) return;
  int measure = 0, beat = 0, tickInBeat = 0;
  // The end then closes the measure holding tick: in 4/4, tick 5000 is in measure 2, so SongEnd
  // becomes 7680. The end never moves back.
  TickToMBT(std::min<int64_t>(tick, INT32_MAX), measure, beat, tickInBeat);
  SetEndMeasure(measure);
}

void Song::SetTempo(int bpm) {
  if (!TempoManual()) return;
  Tempo.store(ClampTempo(bpm));
  MarkTrackDataChanged(kTempoTrack);
  CommitSongChanges();
}

void Song::SetMeter(int numerator, int denominator) {
  if (!MeterManual()) return;
  MeterNumerator.store(std::clamp(numerator, 1, 99));
  MeterDenominator.store(IsValidMeterDenominator(denominator) ? denominator : 4);
  MarkTrackDataChanged(kMeterTrack);
  CommitSongChanges();
}

int64_t Song::GetSongTime() const { return RoundToInt64(SongTime.load()); }

int Song::GetCurrentBeat() const {
  const int n = MeterNumerator.load();
  // Adding 100 measures' worth keeps a counter down to −100 × n non-negative before %, giving
  // 1..n: in 4/4 a counter of −1 reads beat 4.
  return (n * 100 + BeatCounter()) % n + 1;
}

int Song::GetCurrentBeatTick() const {
  const int len = kWholeNoteTicks / MeterDenominator.load();
  return (len * 100 + BeatTickCounter()) % len;
}

std::string Song::GetMeasureLabel(int countInTicks) const {
  if (countInTicks > 0) {
    const int64_t bar = int64_t{MeterNumerator.load()} * kWholeNoteTicks / MeterDenominator.load();
    // During a count-in the label counts down in negative measures: 3840 ticks in 4/4 reads "-2",
    // and less than one bar reads "-1".
    return std::to_string(-(countInTicks / bar + 1));
  }
  const std::string text = "000" + std::to_string(MeasureCounter() + 1);
  // The label is zero-padded and keeps only its last four characters: a measure counter of 6 reads
  // "0007".
  return text.substr(text.size() - 4);
}

void Song::ClearCursorBlock(bool keepShuttle) {
  SongPosition.store(0);
  positionFraction_.store(0);
  clockRemainder_.store(0);
  SongTime.store(0.0);
  measureCounter_.store(0);
  beatCounter_.store(0);
  beatTickCounter_.store(0);
  if (!keepShuttle) ShuttleSpeed.store(0);
}

}  // namespace tw
