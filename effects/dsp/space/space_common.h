#pragma once
// What the space family's units share: the family's registration routines
// (one per chapter of types), the damping one-pole of the room and delay
// types, the denormal floor, line lengths and indexes, and the row
// constructors of their editor tables.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "effects/dsp/effect_shapes.h"
#include "effects/dsp/effect_types.h"

namespace tw {

class EffectTypeTable;

namespace space {

// The chapters of the family, each entering its types into the table.
void AddRoomTypes(EffectTypeTable& t);        // reverb and early echoes (0x10xx, 0x11xx, 0x15xx)
void AddDelayTypes(EffectTypeTable& t);       // delays (0x18xx .. 0x1Dxx)
void AddSweepTypes(EffectTypeTable& t);       // chorus, flanger and phaser (0x20xx .. 0x24xx)
void AddModulationTypes(EffectTypeTable& t);  // pitch shift, ring and frequency modulation (0x28xx, 0x2Exx)

// Every value written back into a line, and the damping memory after each
// block, becomes exactly 0 below this magnitude, so that a decaying line
// never runs on denormal numbers.
inline constexpr float kFloor = 0x1p-48f;
inline float Floored(float v) { return std::fabs(v) < kFloor ? 0.0f : v; }

// The fixed corner of the damping one-pole, in Hz.
inline constexpr float kDampCorner = 9771.0f;

// The damping one-pole: lp := ((W - 1) x lp + v) x (1 / W), then
// v := (v - lp) x high + lp, so "High" is the share above the corner that
// survives each pass (with high 1 every value passes within rounding). The
// memory lives in a cell; the processing arms keep it in a local over a
// block. It is floored sample by sample, not once a block, so that where a
// block ends never changes a sample.
struct Damper {
  float Wm1;   // W - 1
  float InvW;  // 1 / W
  float High;
  float Run(float v, float& lp) const {
    lp = Floored((Wm1 * lp + v) * InvW);
    return (v - lp) * High + lp;
  }
};
inline Damper MakeDamper(float w, float invW, float high) { return Damper{w - 1.0f, invW, high}; }

// The damping cells of a type: W and 1/W.
inline void SetDampCells(EffectCells& s, const EffectContext& cx, int wCell, int invCell) {
  const float w = WarpRatio(kDampCorner, cx.SampleRate);
  s.SetCoefF(wCell, w);
  s.SetCoefF(invCell, static_cast<float>(1.0 / static_cast<double>(w)));
}

// A line length in samples from a 64-bit product: at least one sample (a
// very short time at a low rate, or a corner above the rate, would give
// none), at most what an int32 holds.
inline int32_t LineLength(int64_t samples) {
  return static_cast<int32_t>(std::clamp<int64_t>(samples, 1, std::numeric_limits<int32_t>::max()));
}
// The line of a time in ms: SR x ms div 1000, at least one sample.
inline int32_t MsLine(const EffectContext& cx, int64_t ms) { return LineLength(int64_t{cx.SampleRate} * ms / 1000); }
// The byte count a cell keeps of a line of `floats` floats.
inline int32_t LineBytes(int64_t floats) {
  return static_cast<int32_t>(std::min<int64_t>(4 * floats, std::numeric_limits<int32_t>::max()));
}

// A position kept in a cell, brought into 0..length-1 (a cell that another
// hand left out of range starts the line over).
inline int32_t Position(int32_t at, int32_t length) { return at >= 0 && at < length ? at : 0; }

// i modulo length in 0..length-1, for an i that may lie on either side.
inline int64_t Wrapped(int64_t i, int32_t length) {
  if (i >= 0 && i < length) return i;
  if (i >= length && i < 2 * int64_t{length}) return i - length;
  if (i < 0 && i >= -int64_t{length}) return i + length;
  const int64_t r = i % length;
  return r < 0 ? r + length : r;
}

// A percentage parameter as a factor.
inline float Percent(int32_t p) { return static_cast<float>(static_cast<double>(p) / 100.0); }

// The feedback and cross feedback of a cross-coupled loop as factors. Each
// channel's line takes back its own read times the feedback and the other
// channel's times the cross feedback, so the loop gains |fb| +- |cfb|: at or
// past 1 it grows without end. Past 0.99 (|fb| + |cfb| in percent above 99)
// both are scaled by 0.99 / (|fb| + |cfb|), signs kept; every setting within
// that stays exactly as it was. The stored parameters are not touched.
struct CrossGains {
  float Feedback;
  float Cross;
};
inline CrossGains CrossFeedback(int32_t feedback, int32_t cross) {
  const int64_t sum = std::abs(int64_t{feedback}) + std::abs(int64_t{cross});
  if (sum <= 99) return {Percent(feedback), Percent(cross)};
  const double scale = 0.99 / static_cast<double>(sum);
  return {static_cast<float>(static_cast<double>(feedback) * scale),
          static_cast<float>(static_cast<double>(cross) * scale)};
}

// An editor row of parameter `param`.
constexpr EffectRow Row(int32_t param, int32_t label, const char* unit, int32_t min, int32_t max, int32_t scale = 0,
                        bool guarded = false) {
  return EffectRow{.Param = param, .LabelId = label, .Unit = unit, .Min = min, .Max = max, .Scale = scale,
                   .Guarded = guarded};
}
// The same, marked guarded: clamped into min..max before set-up.
constexpr EffectRow GuardedRow(int32_t param, int32_t label, const char* unit, int32_t min, int32_t max,
                               int32_t scale = 0) {
  return Row(param, label, unit, min, max, scale, true);
}

// The label texts the family's rows share.
namespace label {
inline constexpr int32_t kRatio = 0x40180F07;
inline constexpr int32_t kFrequency = 0x40180F0A;
inline constexpr int32_t kLevel = 0x40180F0F;
inline constexpr int32_t kDepth = 0x40180F12;
inline constexpr int32_t kAspect = 0x40180F13;
inline constexpr int32_t kPredelay = 0x40180F14;
inline constexpr int32_t kTime = 0x40180F15;
inline constexpr int32_t kSize = 0x40180F16;
inline constexpr int32_t kFineness = 0x40180F17;
inline constexpr int32_t kHigh = 0x40180F18;
inline constexpr int32_t kResonance = 0x40180F22;
inline constexpr int32_t kCenterfreq = 0x40180F23;
inline constexpr int32_t kFeedback = 0x40180F35;
inline constexpr int32_t kDelay = 0x40180F37;
inline constexpr int32_t kAspectL = 0x40180F39;
inline constexpr int32_t kAspectR = 0x40180F3A;
inline constexpr int32_t kCrossFb = 0x40180F3D;
inline constexpr int32_t kCrossLevel = 0x40180F3E;
inline constexpr int32_t kTimeL = 0x40180F3F;
inline constexpr int32_t kTimeR = 0x40180F40;
inline constexpr int32_t kTimeC = 0x40180F41;
}  // namespace label

// Rows that stand alike in many tables.
// A row a stored value past whose range would make a loop or a filter grow
// without end (a damaged file or state block): clamped before set-up.
constexpr EffectRow Held(EffectRow row) {
  row.Held = true;
  return row;
}
constexpr EffectRow HighRow(int32_t param) { return Held(Row(param, label::kHigh, "%", 0, 100)); }
constexpr EffectRow LevelRow(int32_t param) { return Row(param, label::kLevel, "%", -100, 100); }
constexpr EffectRow DryRow(int32_t param) { return Row(param, kDrylevelText, "%", -100, 100); }
constexpr EffectRow FeedbackRow(int32_t param, int32_t label) { return Held(Row(param, label, "%", -99, 99)); }

// The drylevel default of a system table: ApplyDefaults writes 100 on a
// master and 0 on a bus over it.
inline constexpr int32_t kDry = 100;

}  // namespace space
}  // namespace tw
