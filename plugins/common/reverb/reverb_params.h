#pragma once
// The state block shared by the five reverb libraries: 22 Singles, each
// normalised to 0 … 1, the power byte at offset 88 and three bytes of padding,
// 92 bytes little-endian, read and written field by field.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tw::reverb {

inline constexpr int kReverbBlockSize = 92;
inline constexpr int kReverbPowerOffset = 88;
inline constexpr int kReverbValueCount = 22;

// The five libraries; the order is the one of their first state-byte in the
// fuzz target and of the tables below.
enum class TReverbKind : int { Amberhall = 0, Ambermote = 1, Vastroom = 2, Vastnook = 3, Vastbase = 4 };
inline constexpr int kReverbKindCount = 5;
const char* ReverbName(TReverbKind kind);

// Field numbers, in block order (offset 4·number).
enum TReverbField : int {
  kDiffusion, kSize, kSpread, kColor, kDensity, kERDensity, kWetGain, kDryWet, kPreDelay, kERLevel,
  kRevTime, kCurb1X, kCurb1Y, kCurb2X, kCurb2Y, kHPF, kLPF, kLoFreq, kHiFreq, kLoRatio, kMidRatio,
  kHiRatio
};

struct TReverbParams {
  float Diffusion = 0.5f;
  float Size = 0.4f;
  float Spread = 0.5f;
  float Color = 0.7f;
  float Density = 0.2f;
  float ERDensity = 0.2f;
  float WetGain = 0.6f;
  float DryWet = 1.0f;
  float PreDelay = 0.1f;
  float ERLevel = 0.3f;
  float RevTime = 0.4f;
  float Curb1X = 0.2f;
  float Curb1Y = 0.4f;
  float Curb2X = 0.5f;
  float Curb2Y = 0.15f;
  float HPF = 0.1f;
  float LPF = 0.4f;
  float LoFreq = 0.3f;
  float HiFreq = 0.7f;
  float LoRatio = 1.0f;
  float MidRatio = 0.9f;
  float HiRatio = 0.5f;
  uint8_t Power = 1;
  std::array<uint8_t, 3> Padding{};

  float& Value(int field);
  float Value(int field) const;

  // Field by field, little-endian, 92 bytes.
  void Encode(uint8_t* block) const;
  static TReverbParams Decode(const uint8_t* block);
};

// The library's defaults (Amberhall's table; Ambermote and Vastnook differ in
// HPF, LPF, MidRatio and HiRatio; Vastroom and Vastbase in ERDensity).
TReverbParams DefaultReverbParams(TReverbKind kind);

// Holds a block's values where every library can use them: each of the 22 to
// 0 … 1, a NaN taking the library's default; then Curb1X, Curb1Y and Curb2X to
// at most 0.99, since the cores divide by 1 − each of them. Answers whether
// anything changed.
bool CheckReverbParams(TReverbParams& p, TReverbKind kind);

// The gains the recalculation derives.
struct TReverbGains {
  float wet = 0.0f;   // 2^((WetGain − 0.5)·6)/3, times DryWet·2 below a DryWet of 0.5
  float dry = 1.0f;   // 1 below a DryWet of 0.5, else 1 − (DryWet − 0.5)·2
};
TReverbGains ReverbGains(const TReverbParams& p);

// The four factory presets every reverb writes on the first show of its
// editor: name and registry text (the block in upper-case hexadecimal).
struct TReverbPreset {
  const char* name;
  const char* text;
};
inline constexpr int kReverbPresetCount = 4;
const std::array<TReverbPreset, kReverbPresetCount>& ReverbFactoryPresets();

// The readout shown while a value is dragged ("Size 52m"); the label of the
// slider or curve point, as each library names it.
std::string ReverbReadout(TReverbKind kind, int field, float v);
std::string ReverbLabel(TReverbKind kind, int field);

}  // namespace tw::reverb
