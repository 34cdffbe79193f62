#pragma once
// Bandwell's state block, TEqualizerParams (176 bytes): ten band records,
// a reserved word the program never reads and carries unchanged, the ten
// band-on flags and the power byte.

#include <cstddef>
#include <cstdint>

namespace tw::bandwell {

constexpr int kBandCount = 10;
constexpr int kBlockSize = 176;
constexpr int kPowerOffset = 174;

// The band types as the block stores them (a whole number in a float).
enum TBandType : int { kPeak = 0, kLowPass = 1, kHighPass = 2, kLowShelf = 3, kHighShelf = 4 };

constexpr float kMinFrequency = 20.0f;
constexpr float kMaxFrequency = 20000.0f;
constexpr float kMaxGain = 96.0f;  // dB, either way
constexpr float kMinTaps = 1.0f;
constexpr float kMaxTaps = 4.0f;

#pragma pack(push, 1)
struct TBandRecord {
  float Type;       // 0 peak, 1 low-pass, 2 high-pass, 3 low shelf, 4 high shelf
  float Frequency;  // Hz, corner or centre
  float Gain;       // dB, peak and shelves only
  float Taps;       // 1 .. 4 one-pole sections, fractions blend two orders
};

struct TEqualizerParams {
  TBandRecord Bands[kBandCount];
  uint32_t Reserved;  // carried unchanged
  uint8_t BandOn[kBandCount];
  uint8_t Power;
  uint8_t Padding;
};
#pragma pack(pop)

static_assert(sizeof(TBandRecord) == 16);
static_assert(sizeof(TEqualizerParams) == kBlockSize);
static_assert(offsetof(TEqualizerParams, Reserved) == 160);
static_assert(offsetof(TEqualizerParams, BandOn) == 164);
static_assert(offsetof(TEqualizerParams, Power) == kPowerOffset);

// The defaults: no band on, band records all zero, power on.
TEqualizerParams DefaultEqualizerParams();

// Holds an entering block in range: each band's type rounded into 0 .. 4,
// frequency 20 .. 20000 Hz, gain -96 .. 96 dB, taps 1 .. 4, a NaN taking the
// default (0) first. The flags, the power byte, the reserved word and the
// padding stay as they came.
void CheckEqualizerParams(TEqualizerParams& p);
// The same for one band record.
void CheckBandRecord(TBandRecord& b);

// The band's type as the filters take it (the stored float rounded).
int BandType(const TBandRecord& band);

}  // namespace tw::bandwell
