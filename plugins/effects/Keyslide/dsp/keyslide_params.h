#pragma once
// Keyslide's state block, TPitchShiftParams (20 bytes): four knob positions
// 0 .. 1 and the power byte, and the settings the shifters take from them.
//
//   Key      semitones Nearest(24 v - 12), -12 .. +12
//   Fine     cents Nearest(100 v - 50), -50 .. +50
//   Quality  the grain window, 190 v + 10 ms (10 .. 200 ms)
//   XFade    the crossfade between grains, 50 v ms, at most a quarter window

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tw::keyslide {

constexpr int kBlockSize = 20;
constexpr int kPowerOffset = 16;
// The widest shift either way, in cents.
constexpr int kMaxShiftCents = 1250;

#pragma pack(push, 1)
struct TPitchShiftParams {
  float Key;
  float Fine;
  float Quality;
  float XFade;
  uint8_t Power;
  uint8_t Padding[3];
};
#pragma pack(pop)

static_assert(sizeof(TPitchShiftParams) == kBlockSize);
static_assert(offsetof(TPitchShiftParams, Power) == kPowerOffset);

// Key 0.5, Fine 0.5, Quality 0.6, XFade 0.05, power on.
TPitchShiftParams DefaultPitchShiftParams();
// Holds an entering block: each value to 0 .. 1, a value that is not a
// number taking its default. The power byte and the padding stay as they came.
void CheckPitchShiftParams(TPitchShiftParams& p);

// Round to the nearest whole number, halves to even.
inline int Nearest(double v) { return static_cast<int>(std::nearbyint(v)); }

// The readouts and the shift.
int KeySemitones(float key);  // Nearest(24 key - 12)
int FineCents(float fine);    // Nearest(100 fine - 50)
int ShiftCents(const TPitchShiftParams& p);
// Output samples per source sample: 1 / 2^(cents / 1200); below 1 shifts up.
float ShiftRatio(int cents);
// The window in samples: Nearest((190 quality + 10) rate / 1000).
int WindowSamples(float quality, int rate);
// The crossfade in samples: Nearest(50 xfade rate / 1000), at most window div 4.
int FadeSamples(float xfade, int window, int rate);
// The longest window and the longest grain (Nearest(window / ratio)) the
// settings can ask for at a rate.
int MaxWindowSamples(int rate);
int MaxGrainSamples(int rate);
// The grain length of a window at a ratio: Nearest(window / ratio).
int GrainSamples(int window, float ratio);

// The dials' readouts: Quality Nearest(190 v + 10), XFade 50 v as "0.0".
std::string QualityReadout(float quality);
std::string XFadeReadout(float xfade);
// The largest XFade a Quality allows (the fade never exceeds a quarter of the
// window): XFade 50 <= (Quality 190 + 10) / 4.
float MaxXFade(float quality);

}  // namespace tw::keyslide
