#pragma once
// TStringSynthPatch, Dorine's 2600-byte state block: four layers of string
// voice parameter bytes (0..128, 64 the centre of a bipolar setting), the
// master section, two system-effect records and the Mix Mode. There is no
// Poly byte: Dorine is always polyphonic. Like Kalvex's block, the same
// bytes are what the host stores, the program files (".dorine") and the
// memory the window edits in place; the record types are laid out byte for
// byte as the block (checked when compiled), and files and blocks are still
// read and written field by field. The envelope, LFO, filter, pan and effect
// records are Kalvex's.

#include <cstddef>
#include <cstdint>

#include "plugins/common/layersynth/layer_patch.h"

namespace tw::layer {

constexpr int32_t kStringPatchSize = 2600;

// The seven patterns of a layer, in block order.
enum StringPattern : int {
  kPatAttack127,
  kPatAttack0,
  kPatReleaseMute,
  kPatLinearDecay,
  kPatDecayMute,
  kPatAverage,
  kPatPickup,
  kStringPatterns
};
constexpr int kPatternSize = 16;
// Of each pattern the voice reads bytes 0..8; the rest are kept as they come.
constexpr int kPatternUsed = 9;

struct TStringLayerParams {
  uint8_t On;
  uint8_t Hit;  // 0 or 128: the excitation's second half repeats inverted instead of mirrored
  // The bytes named Sel* hold no value: their rows select a pattern to edit.
  uint8_t SelAttack127, Attack127Gain;
  uint8_t SelAttack0, Attack0Gain;
  uint8_t SelReleaseMute, ReleaseMuteThreshold, ReleaseMuteDistance;
  uint8_t SelLinearDecay, LinearDecayGain;
  uint8_t SelDecayMute, DecayMuteThreshold, DecayMuteDistance;
  uint8_t SelAverage, AverageGain;
  uint8_t SelPickup, PickupGain;
  uint8_t Detune, Transpose, Portamento;
  TEnvParams LevelADSR;
  TEnvParams PitchADSR;  // +-2 octaves
  TLfoParams PitchLFO;
  uint8_t Patterns[kStringPatterns][kPatternSize];
  TFilterParams Filter;
  // The zone: keys k with KeyLo < k <= KeyHi, velocities v with VelLo < v <= VelHi.
  uint8_t KeyLo, KeyHi, VelLo, VelHi;
  TPanParams Pan;
};

struct TStringSynthPatch {
  uint8_t On;  // Master Level > 0, set by every recalculation with a rate
  uint8_t Reserved[3];
  TStringLayerParams Layers[kLayers];
  uint8_t MasterLevel, PBRange, MasterTune;
  uint8_t Reserved2;
  EffectRecord Effect1, Effect2;  // system effects of slots 0 and 1
  int32_t MixMode;                 // 0 Mono, 1 Stereo, 2 3+1, 3 Quad, 4 5.1, 5 6.1
};

static_assert(sizeof(TStringLayerParams) == 309 && alignof(TStringLayerParams) == 1);
static_assert(offsetof(TStringLayerParams, PickupGain) == 17 && offsetof(TStringLayerParams, Portamento) == 20);
static_assert(offsetof(TStringLayerParams, LevelADSR) == 21 && offsetof(TStringLayerParams, PitchADSR) == 37);
static_assert(offsetof(TStringLayerParams, PitchLFO) == 53 && offsetof(TStringLayerParams, Patterns) == 58);
static_assert(offsetof(TStringLayerParams, Filter) == 170 && offsetof(TStringLayerParams, KeyLo) == 215);
static_assert(offsetof(TStringLayerParams, Pan) == 219);
static_assert(offsetof(TStringSynthPatch, Layers) == 4 && offsetof(TStringSynthPatch, MasterLevel) == 1240);
static_assert(offsetof(TStringSynthPatch, Effect1) == 1244 && offsetof(TStringSynthPatch, Effect2) == 1920);
static_assert(offsetof(TStringSynthPatch, MixMode) == 2596);
static_assert(sizeof(TStringSynthPatch) == kStringPatchSize);
// Read whole by the copies that do not know the layout, as Kalvex's.
static_assert(ReadWholeInWords<TStringSynthPatch>(offsetof(TStringSynthPatch, Effect1) + offsetof(EffectRecord, EffectType), 4));
static_assert(ReadWholeInWords<TStringSynthPatch>(offsetof(TStringSynthPatch, Effect2) + offsetof(EffectRecord, EffectType), 4));
static_assert(ReadWholeInWords<TStringSynthPatch>(offsetof(TStringSynthPatch, Effect1) + offsetof(EffectRecord, P), 4));
static_assert(ReadWholeInWords<TStringSynthPatch>(offsetof(TStringSynthPatch, Effect2) + offsetof(EffectRecord, P), 4));
static_assert(ReadWholeInWords<TStringSynthPatch>(offsetof(TStringSynthPatch, MixMode), 4));

// The block from bytes, field by field; false (out untouched) for any size
// but kStringPatchSize.
bool ReadStringPatch(const void* data, size_t size, TStringSynthPatch& out);
// The live block into bytes, field by field with relaxed loads.
void WriteStringPatch(const TStringSynthPatch& patch, uint8_t out[kStringPatchSize]);

// The library's check of a block that comes from outside: the setting bytes
// the voices read held to 0..128, a Mix Mode outside 0..5 read as Stereo (1);
// byte 0, the reserved bytes, the Hit and selector bytes, the unread pattern
// bytes and the effect records kept.
void CheckStringPatch(TStringSynthPatch& patch);

// The default block, written field by field with relaxed stores into the live
// block; the Hit and selector bytes stay as they are, and the effect records
// are switched off with no type, their parameters and tails kept.
void WriteDefaultStringPatch(TStringSynthPatch& patch);

}  // namespace tw::layer
