#pragma once
// TAnalogSynthPatch, the 404-byte state block of the analog synths Pelmor and
// Quillet: 101 values of 32 bits, little-endian. Values 0 to 78 are settings
// from 0 to 1, numbered like the controls of the synth window; 79 to 99 are
// reserved; the low byte of value 100 says whether the synth renders.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rt/relaxed_fields.h"

namespace tw::analog {

constexpr int kValueCount = 100;   // the Single values 0..99
constexpr int kSettingCount = 79;  // values 0..78 are settings of 0..1
constexpr int kPatchSize = 404;

struct TAnalogSynthPatch {
  float Values[kValueCount];
  int32_t Active;  // value 100: low byte 1 = the synth renders
};
static_assert(sizeof(TAnalogSynthPatch) == kPatchSize);
// The copies of the live block that do not know its layout (the host's) read
// it in naturally aligned words, which take each value whole only while it
// stays naturally aligned: the audio side writes values (controllers 5, 7,
// 71..74, 121) and Active.
static_assert(ReadWholeInWords<TAnalogSynthPatch>(offsetof(TAnalogSynthPatch, Values), sizeof(float)));
static_assert(ReadWholeInWords<TAnalogSynthPatch>(offsetof(TAnalogSynthPatch, Active), sizeof(int32_t)));

// The values, in window order. An oscillator block (osc 1 at kOsc1, osc 2 at
// kOsc2) and the AM unit (kAm) share the first ten offsets.
enum : int {
  kOsc1 = 0,
  kOsc2On = 13,
  kOsc2 = 14,
  kAmOn = 27,
  kAm = 28,
  kFmOn = 38,
  kFmWave = 39,
  kFmLevel = 40,
  kFmDetune = 41,
  kFmPhase = 42,
  kAttackLevel = 43,  // each followed by its velocity sense
  kSustainLevel = 45,
  kAttackTime = 47,
  kDecayTime = 49,
  kReleaseTime = 51,
  kFilterOn = 53,
  kCutoff = 54,
  kResonance = 55,
  kAttackCutoff = 56,  // six pairs of level and sense
  kSustainCutoff = 58,
  kReleaseCutoff = 60,
  kAttackResonance = 62,
  kSustainResonance = 64,
  kReleaseResonance = 66,
  kCutoffLfo = 68,     // wave, depth, rate
  kResonanceLfo = 71,  // wave, depth, rate
  kMasterOn = 74,
  kMasterLevel = 75,
  kGlide = 76,  // Pelmor: no control; Quillet: "Portamento Time"
  kBendRange = 77,
  kMasterTune = 78,
  // Offsets within an oscillator or AM block.
  kWave = 0,
  kLevel = 1,
  kDetune = 2,
  kTranspose = 3,
  kPulseWidth = 4,  // "PWM" / "Warp"
  kPulseAfterSense = 5,
  kPulseVelSense = 6,
  kPitchLfo = 7,  // wave, depth, rate
  kPwmLfo = 10,   // wave, depth, rate (oscillators only)
};

enum class TAnalogKind { Pelmor, Quillet };

// The block as bytes, field by field, little-endian. ReadPatch takes exactly
// kPatchSize bytes; it reads into out and answers false for any other size.
bool ReadPatch(const void* data, size_t size, TAnalogSynthPatch& out);
// Reads each field of the live patch with a relaxed atomic load.
void WritePatch(const TAnalogSynthPatch& patch, uint8_t out[kPatchSize]);

// The library's check of a block that arrives from outside: values 0 to 78
// held to 0..1, a value that is not finite taken as 0; values 79 to 100 kept.
void CheckPatch(TAnalogSynthPatch& patch);

// The settings of the default and of the Clear patch (values 0..78); a
// negative entry marks a value the routine leaves as it is.
const float* DefaultSettings(TAnalogKind kind);
const float* ClearSettings(TAnalogKind kind);

// The factory presets, in writing order.
struct TFactoryPreset {
  const char* Name;
  TAnalogSynthPatch Patch;
};
int FactoryPresetCount(TAnalogKind kind);
const TFactoryPreset& FactoryPreset(TAnalogKind kind, int index);
// The registry section: "Pelmor" or "Quillet".
const char* SectionName(TAnalogKind kind);

// Two upper-case hexadecimal digits per byte.
std::string HexText(const uint8_t* data, size_t size);

}  // namespace tw::analog
