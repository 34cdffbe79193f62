#pragma once
// Wobbet's state block, TTremoloVibratoParams (32 bytes): the positions 0 .. 1
// of its seven knobs, then the power byte.
//
//   0 "Tremolo Depth"  d_t
//   1 "Chorus Size"    the chorus line: Round(10^(2v + 1) rate / 100000) + 1
//                      samples, 0.1 ms at 0 to 10 ms at 1
//   2 "Chorus Depth"   d_c
//   3 "Wow Freq."      the wow filter's base coefficient b_w
//   4 "Wow Depth"      d_w
//   5 "Dry-Wet"        the mix m: 0 all dry, 1 all wet
//   6 "Gain"           the output gain 2^(4v - 2): 0.25 at 0, 1 at 0.5, 4 at 1

#include <cstddef>
#include <cstdint>

namespace tw::wobbet {

constexpr int kBlockSize = 32;
constexpr int kPowerOffset = 28;
constexpr int kKnobCount = 7;

// Every field lies at its natural alignment, so the record has the block's
// layout as it stands.
struct TTremoloVibratoParams {
  float TremoloDepth;
  float ChorusSize;
  float ChorusDepth;
  float WowFreq;
  float WowDepth;
  float DryWet;
  float Gain;
  uint8_t Power;
  uint8_t Padding[3];

  // The knobs in face order (index = field), i in 0 .. 6.
  float& Knob(int i);
  float Knob(int i) const;
};

static_assert(sizeof(TTremoloVibratoParams) == kBlockSize);
static_assert(offsetof(TTremoloVibratoParams, Gain) == 24);
static_assert(offsetof(TTremoloVibratoParams, Power) == kPowerOffset);

inline constexpr float TTremoloVibratoParams::*kKnobFields[kKnobCount] = {
    &TTremoloVibratoParams::TremoloDepth, &TTremoloVibratoParams::ChorusSize, &TTremoloVibratoParams::ChorusDepth,
    &TTremoloVibratoParams::WowFreq,      &TTremoloVibratoParams::WowDepth,   &TTremoloVibratoParams::DryWet,
    &TTremoloVibratoParams::Gain};
inline float& TTremoloVibratoParams::Knob(int i) { return this->*kKnobFields[i]; }
inline float TTremoloVibratoParams::Knob(int i) const { return this->*kKnobFields[i]; }

// The knobs' labels, in order.
extern const char* const kKnobLabels[kKnobCount];

// 0.7, 0.6, 0.7, 1.0, 0.7, 0.7, 0.6, power on.
TTremoloVibratoParams DefaultTremoloVibratoParams();
// Holds an entering block: each of the seven values to 0 .. 1, one that is
// not a number taking its default. The power byte and the padding stay.
void CheckTremoloVibratoParams(TTremoloVibratoParams& p);

// The chorus line in samples for "Chorus Size" v at a rate.
int ChorusLength(float size, int rate);
// The longest chorus line at a rate (10 ms).
int MaxChorusLength(int rate);
// The output gain for "Gain" v.
float OutputGain(float gain);

}  // namespace tw::wobbet
