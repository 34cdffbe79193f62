#pragma once
// Timebase: every position is a tick (960 per quarter note), every song time a
// count of 0.1 ms, every audio position a sample index. One tick lasts
// 625 / tempo time units. The conductor maps hold the tempo and meter changes
// of the song; the conversions between ticks, time and measure/beat/tick run
// over them in 64-bit arithmetic, in O(log n) per call.

#include <cstdint>
#include <vector>

#include "core/song/song_types.h"

namespace tw {

// Meter values are numerator << 8 | denominator. A meter event keeps whatever
// bytes it was given (files round-trip); every conversion uses a numerator of
// at least 1 and a denominator that is a power of two up to 64, else 4.
constexpr bool IsValidMeterDenominator(int den) {
  return den >= 1 && den <= 64 && (den & (den - 1)) == 0;
}
constexpr int MeterNumeratorOf(int32_t meter) {
  const int32_t n = meter >> 8;
  return n < 1 ? 1 : n;
}
constexpr int MeterDenominatorOf(int32_t meter) {
  const int d = meter & 0xFF;
  return IsValidMeterDenominator(d) ? d : 4;
}
constexpr int BeatTicks(int32_t meter) { return kWholeNoteTicks / MeterDenominatorOf(meter); }
constexpr int64_t MeasureTicks(int32_t meter) {
  return static_cast<int64_t>(MeterNumeratorOf(meter)) * BeatTicks(meter);
}
constexpr int32_t MakeMeter(int numerator, int denominator) { return numerator << 8 | denominator; }
constexpr int ClampTempo(int64_t bpm) {
  return bpm < kMinTempo ? kMinTempo : (bpm > kMaxTempo ? kMaxTempo : static_cast<int>(bpm));
}
constexpr int32_t SaturateToInt32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

// Tempo changes (tick, BPM), ticks ascending, at most 16383; with the time at
// every change precomputed. Before the first change the tempo is 120. The
// remainder of the tick-to-time division carries on across a change, exactly
// as a walk over the map in whole ticks would carry it.
class TempoMap {
 public:
  static constexpr int kCapacity = 16383;

  void Clear();
  // Appends a change; false (left out) when the map is full. tick must not be
  // below the previous change's; bpm must be 5..500.
  bool Add(int32_t tick, int32_t bpm);

  int Count() const { return static_cast<int>(TempoMapTicks.size()); }
  int32_t Tick(int i) const { return TempoMapTicks[i]; }
  int32_t Value(int i) const { return TempoMapValues[i]; }

  // Time (0.1 ms) of tick; a negative tick converts at the first tempo,
  // truncating toward zero.
  int64_t TickToTime(int64_t tick) const;
  // The tick of time: the tick at the end of the walk's last step (steps of
  // one second, and one ending at each change) less the overshoot, rounded
  // half to even.
  int32_t TimeToTick(double time) const;

  // The same at one constant tempo (the manual tempo).
  static int64_t TickToTimeAt(int64_t tick, int tempo);
  static int32_t TimeToTickAt(double time, int tempo);

 private:
  // State of the walk where a stretch of constant tempo starts: scaled is the
  // elapsed time times tempo plus the carried remainder; endTotal the whole
  // time units reached at the change that ends the previous stretch.
  struct Stretch {
    int64_t tick;
    int64_t scaled;
    int64_t endTotal;
    int32_t tempo;
  };
  const Stretch& StretchAt(int i) const;

  std::vector<int32_t> TempoMapTicks;
  std::vector<int32_t> TempoMapValues;
  std::vector<Stretch> stretches_;  // one per change: the stretch it starts
};

// Meter changes (tick, meter value), each at a measure start of the map
// before it, at most 512. Before the first change the meter is 4/4.
class MeterMap {
 public:
  static constexpr int kCapacity = 512;

  void Clear();
  // Appends a change at a measure start; false (left out) when the map is full.
  bool Add(int32_t tick, int32_t meter);

  int Count() const { return static_cast<int>(MeterMapTicks.size()); }
  int32_t Tick(int i) const { return MeterMapTicks[i]; }
  int32_t Value(int i) const { return MeterMapValues[i]; }

  // Absolute tick of measure (1-based), beat (1-based) and tick within the
  // beat; a change at tick 0 applies even to measures before the first.
  int32_t MBTToTick(int64_t measure, int64_t beat, int64_t tick) const;
  // Inverse: measure and beat 1-based. A negative tick counts back from tick 0
  // (division truncating toward zero).
  void TickToMBT(int64_t tick, int& measure, int& beat, int& tickInBeat) const;

  // The same at one constant meter (the manual meter).
  static int32_t MBTToTickAt(int64_t measure, int64_t beat, int64_t tick, int32_t meter);
  static void TickToMBTAt(int64_t tick, int32_t meter, int& measure, int& beat, int& tickInBeat);

 private:
  std::vector<int32_t> MeterMapTicks;
  std::vector<int32_t> MeterMapValues;
  std::vector<int64_t> measureIndex_;  // 0-based measure at which each change applies
};

// rint(sampleRate × time / 10000), rounding half to even.
int64_t TimeToSamples(double time, int sampleRate);

// Parts of a song time t in 0.1 ms.
constexpr int64_t TimeHours(int64_t t) { return t / 36000000; }
constexpr int64_t TimeMinutes(int64_t t) { return t / 600000 % 60; }
constexpr int64_t TimeSeconds(int64_t t) { return t / 10000 % 60; }
// Frames at 24, 25, 30, 30 frames per second for MTC frame types 0..3 (any
// other type counts as 3).
int64_t TimeFrames(int64_t t, int mtcFrameType);

}  // namespace tw
