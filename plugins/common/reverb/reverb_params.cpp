/*
 * Maps the 22 parameter fields to the block layout and back, and supplies each library's defaults.
 * It also holds decoded values to usable ranges, derives the wet and dry gains, and formats the
 * labels and drag readouts. Value reaches a field by its number through a table of member
 * pointers. Encode, Decode and CheckReverbParams all go through Value, so the table's order is the
 * block's order.
 */
#include "plugins/common/reverb/reverb_params.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "plugins/common/reverb/reverb_blocks.h"

namespace tw::reverb {

namespace {

// Field number i is the Single at block offset 4·i; this order has to match TReverbField and the
// encoded presets.
constexpr float TReverbParams::* kFields[kReverbValueCount] = {
    &TReverbParams::Diffusion, &TReverbParams::Size,     &TReverbParams::Spread,   &TReverbParams::Color,
    &TReverbParams::Density,   &TReverbParams::ERDensity, &TReverbParams::WetGain, &TReverbParams::DryWet,
    &TReverbParams::PreDelay,  &TReverbParams::ERLevel,  &TReverbParams::RevTime,  &TReverbParams::Curb1X,
    &TReverbParams::Curb1Y,    &TReverbParams::Curb2X,   &TReverbParams::Curb2Y,   &TReverbParams::HPF,
    &TReverbParams::LPF,       &TReverbParams::LoFreq,   &TReverbParams::HiFreq,   &TReverbParams::LoRatio,
    &TReverbParams::MidRatio,  &TReverbParams::HiRatio};

// Least significant byte first, whatever the host's byte order.
void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool IsLight(TReverbKind kind) { return kind == TReverbKind::Ambermote || kind == TReverbKind::Vastnook; }
bool IsRoom(TReverbKind kind) { return kind == TReverbKind::Vastroom || kind == TReverbKind::Vastbase; }

// Rounds halves to even through Nearest, so 12.5 shows as 12.
std::string Int(double x) { return std::to_string(Nearest(x)); }

}  // namespace

const char* ReverbName(TReverbKind kind) {
  switch (kind) {
    case TReverbKind::Amberhall: return "Amberhall";
    case TReverbKind::Ambermote: return "Ambermote";
    case TReverbKind::Vastroom: return "Vastroom";
    case TReverbKind::Vastnook: return "Vastnook";
    case TReverbKind::Vastbase: return "Vastbase";
  }
  // A value outside the enumeration gets an empty name.
  return "";
}

// field must lie in 0 … 21, the indices of kFields.
float& TReverbParams::Value(int field) { return this->*kFields[field]; }
float TReverbParams::Value(int field) const { return this->*kFields[field]; }

void TReverbParams::Encode(uint8_t* block) const {
  // bit_cast keeps each float's exact bits, NaN included, so decoding an encoded block gives the
  // same bits back.
  for (int i = 0; i < kReverbValueCount; ++i) PutU32(block + 4 * i, std::bit_cast<uint32_t>(Value(i)));
  block[kReverbPowerOffset] = Power;
  for (int i = 0; i < 3; ++i) block[kReverbPowerOffset + 1 + i] = Padding[i];
}

TReverbParams TReverbParams::Decode(const uint8_t* block) {
  TReverbParams p;
  // Values are taken as stored, NaN or out of range included; holding them to range is the task of
  // CheckReverbParams.
  for (int i = 0; i < kReverbValueCount; ++i) p.Value(i) = std::bit_cast<float>(GetU32(block + 4 * i));
  p.Power = block[kReverbPowerOffset];
  for (int i = 0; i < 3; ++i) p.Padding[i] = block[kReverbPowerOffset + 1 + i];
  return p;
}

// Starts from the struct's initialisers, which are Amberhall's set, and changes only the fields
// the other kinds differ in.
TReverbParams DefaultReverbParams(TReverbKind kind) {
  TReverbParams p;
  if (IsLight(kind)) {
    p.HPF = 0.2f;
    p.LPF = 0.6f;
    p.MidRatio = 1.0f;
    p.HiRatio = 0.6f;
  }
  if (IsRoom(kind)) p.ERDensity = 0.5f;
  return p;
}

bool CheckReverbParams(TReverbParams& p, TReverbKind kind) {
  const TReverbParams def = DefaultReverbParams(kind);
  bool changed = false;
  // A NaN is replaced first and the bounds apply afterwards, so an infinity becomes lo or hi. The
  // bit comparison counts a change only where the stored bits differ; −0.0 passes both bounds and
  // is neither altered nor counted.
  auto hold = [&](float& v, float lo, float hi, float fallback) {
    float w = v;
    if (std::isnan(w)) w = fallback;
    if (w < lo) w = lo;
    if (w > hi) w = hi;
    if (std::bit_cast<uint32_t>(w) != std::bit_cast<uint32_t>(v)) {
      v = w;
      changed = true;
    }
  };
  for (int i = 0; i < kReverbValueCount; ++i) hold(p.Value(i), 0.0f, 1.0f, def.Value(i));
  // These run after the loop, so they narrow values already in 0 … 1; for example, 0.995 in Curb1X
  // becomes 0.99.
  hold(p.Curb1X, 0.0f, 0.99f, def.Curb1X);
  hold(p.Curb1Y, 0.0f, 0.99f, def.Curb1Y);
  hold(p.Curb2X, 0.0f, 0.99f, def.Curb2X);
  return changed;
}

TReverbGains ReverbGains(const TReverbParams& p) {
  TReverbGains g;
  // 2^((WetGain − 0.5)·6) spans 1/8 … 8, about ±18 dB, matching the readout's v·36 − 18; WetGain
  // 0.6 gives 2^0.6/3 ≈ 0.505.
  double wet = std::pow(2.0, (static_cast<double>(p.WetGain) - 0.5) * 6.0) / 3.0;
  // Both branches meet at DryWet 0.5 with dry 1 and full wet. DryWet 0.25 halves the wet gain,
  // 0.75 halves the dry gain, and 1 mutes the dry signal.
  if (p.DryWet < 0.5f) {
    wet *= static_cast<double>(p.DryWet) * 2.0;
    g.dry = 1.0f;
  } else {
    g.dry = static_cast<float>(1.0 - (static_cast<double>(p.DryWet) - 0.5) * 2.0);
  }
  g.wet = static_cast<float>(wet);
  return g;
}

const std::array<TReverbPreset, kReverbPresetCount>& ReverbFactoryPresets() {
  // Built on the first call and shared from then on; each text is one block in hexadecimal,
  // written as two adjacent literals that join into one string.
  static const std::array<TReverbPreset, kReverbPresetCount> presets = {{
      {"00_Default",
       "0000003FCDCCCC3E0000003F3333333FCDCC4C3ECDCC4C3E9A99193F0000803FCDCCCC3D9A99993ECDCCCC3ECDCC4C3ECDCCCC3E"
       "0000003F9A99193ECDCCCC3DCDCCCC3E9A99993E3333333F0000803F6666663F0000003F01000000"},
      {"01_Ambience",
       "8FC2F53D7C142E3E0000803FFFFF7F3ECDCC4C3ECDCC4C3E9A99193F0000803FCDCC8C3DCDCC3C3F831FF83DCDCC4C3ECDCCCC3E"
       "0000003F9A99193EABAA2A3D7877573F9A99993E3333333F0000803F6666563F0000303F01000000"},
      {"02_Long",
       "6666263F8FC2353F1F856B3EE17A543FCDCC4C3ECDCC4C3E9A99193F0000803FCDCCCC3D9A99993E133B113FCDCC4C3E1111013F"
       "0000003FEFEE6E3ECDCCCC3DCDCCCC3E9A99993E3333333F0000803F6666463FABAA6A3E01000000"},
      {"03_Plate",
       "0000803F275C0F3ECECCCC3D703D8A3ECDCC4C3E000000009A99193F0000803FCDCCCC3D000000002676C23EE20D103ECDCCAC3E"
       "1541C33EDEDDDD3D6666663EABAA4A3F9A99993E3333333FABAA5A3FABAA6A3F0000803F01000000"},
  }};
  return presets;
}

std::string ReverbLabel(TReverbKind kind, int field) {
  switch (field) {
    case kDiffusion: return "Diffusion";
    case kSize: return "Size";
    // Vastroom and Vastbase rename Spread and E.R.Density; fields after DryWet have no label here.
    case kSpread: return IsRoom(kind) ? "Shape" : "Spread";
    case kColor: return "Color";
    case kDensity: return "Density";
    case kERDensity: return IsRoom(kind) ? "Center Level" : "E.R.Density";
    case kWetGain: return "Wet Gain";
    case kDryWet: return "Dry-Wet";
    default: return "";
  }
}

std::string ReverbReadout(TReverbKind kind, int field, float value) {
  const double v = value;
  // Frequency readouts follow CutoffHz, v²·span + 100, with span 19900 for Ambermote and Vastnook
  // and 9800 otherwise; HPF 0.2 in a light library reads 0.04·19900 + 100 = 896 Hz.
  const double freqSpan = IsLight(kind) ? 19900.0 : 9800.0;
  switch (field) {
    case kDiffusion: return "Diffusion " + Int(v * 100) + "%";
    // Size 0.4 gives Nearest(32) + 20, shown as "Size 52m".
    case kSize: return "Size " + std::to_string(Nearest(v * 80) + 20) + "m";
    case kSpread: return IsRoom(kind) ? "Shape " + Int(v * 100) : "Spread " + Int(v * 100) + "%";
    case kColor: return "Color " + Int(v * 100);
    // Each kind has its own scale: Density 0.2 reads 10 in the room reverbs, Nearest(5.2)·3 = 15
    // in the light ones, and Nearest(3.6)·9 = 36 in Amberhall.
    case kDensity:
      if (IsRoom(kind)) return "Density " + Int(v * 12 + 8);
      if (IsLight(kind)) return "Density " + std::to_string(Nearest(v * 16 + 2) * 3);
      return "Density " + std::to_string(Nearest(v * 8 + 2) * 9);
    case kERDensity:
      return IsRoom(kind) ? "Center Level " + Int(v * 100) + "%" : "E.R. Density " + Int(v * 4 + 6);
    case kWetGain: return "Wet Gain " + Int(v * 36 - 18) + "db";
    case kDryWet:
      // At 0.5 or above the dry side shrinks, so 0.75 reads "Dry-Wet 50% : 100%"; below 0.5 the
      // wet side shrinks instead.
      return v >= 0.5 ? "Dry-Wet " + Int((1 - v) * 200) + "% : 100%" : "Dry-Wet 100% : " + Int(v * 200) + "%";
    case kPreDelay: return "PreDelay " + Int(v * 199 + 1) + "ms";
    case kERLevel: return "E.R.Level " + Int(v * 100) + "%";
    // RevTime 0.4 gives 4.02 s, which rounds to "Rev.Time 4.0s".
    case kRevTime: {
      // One decimal, halves away from zero.
      const double t = std::round((v * 9.8 + 0.1) * 10.0) / 10.0;
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", t);
      return std::string("Rev.Time ") + text + "s";
    }
    // Each curve point is labelled once through its X field; the Y fields fall to the default and
    // read empty.
    case kCurb1X: return "Curb 1";
    case kCurb2X: return "Curb 2";
    case kHPF: return "HPF " + Int(v * v * freqSpan + 100) + "Hz";
    case kLPF: return "LPF " + Int(v * v * freqSpan + 100) + "Hz";
    case kLoFreq: return "Lo Freq " + Int(v * v * freqSpan + 100) + "Hz";
    case kHiFreq: return "Hi Freq " + Int(v * v * freqSpan + 100) + "Hz";
    case kLoRatio: return "Lo Ratio " + Int(v * 100) + "%";
    case kMidRatio: return "Mid Ratio " + Int(v * 100) + "%";
    case kHiRatio: return "Hi Ratio " + Int(v * 100) + "%";
    default: return "";
  }
}

}  // namespace tw::reverb
