#pragma once
// TLayerSynthPatch, Kalvex's 2532-byte state block: four layers of synth
// parameter bytes (0..128, 64 the centre of a bipolar or sensitivity
// setting), the master section, two system-effect records and the Mix Mode.
// The same bytes are the block the host stores, the program files and the
// memory the window edits in place. The record types below are laid out
// byte for byte as the block (checked when compiled); files and blocks are
// still read and written field by field.
//
// The live block is shared by both sides of the library: whole-block
// replacements run while the audio side is held off; every other access to
// a field is a relaxed atomic access (relaxed.h).

#include <cstddef>
#include <cstdint>

#include "platform/rt/relaxed_fields.h"

namespace tw {
class ByteReader;
class ByteWriter;
}  // namespace tw

namespace tw::layer {

constexpr int kLayers = 4;
constexpr int32_t kLayerPatchSize = 2532;
constexpr int32_t kMixModes = 6;

// An envelope: levels L1..L4, their velocity sensitivities, times T1
// (attack), T2 (decay), T3 (second decay), TR (release), their sensitivities.
struct TEnvParams {
  uint8_t L[4];
  uint8_t LevelSens[4];
  uint8_t T[4];
  uint8_t TimeSens[4];
};

// An LFO: shape, start phase, fixed depth, depth per controller unit, rate.
struct TLfoParams {
  uint8_t Wave, Phase, Depth1, Depth2, Pitch;
};

struct TOscParams {
  uint8_t On, Wave, Level, PWM, Sync, Detune, Transpose, PrtmntTime;
  TEnvParams LevelADSR;
  TEnvParams PitchADSR;
  TLfoParams PitchLFO;
};

struct TFMParams {
  uint8_t On, Wave, Level, Detune, Phase;
  TEnvParams LevelADSR;
};

struct TFilterParams {
  uint8_t On, Cutoff, Reso;
  TEnvParams CutoffADSR;
  TLfoParams CutoffLFO;
  TEnvParams ResoADSR;
  TLfoParams ResoLFO;
};

struct TPanParams {
  TEnvParams LR;
  TLfoParams LRLfo;
  TEnvParams FR;
  TLfoParams FRLfo;
  TEnvParams C, SC, SW;
};

struct TSynthLayerParams {
  uint8_t On;
  TOscParams Osc1, Osc2, AM;
  TFMParams FM;
  TFilterParams Filter;
  TPanParams Pan;
};

// A system-effect record: the head the synth reads, then bytes that pass
// through unchanged.
constexpr int kEffectHeadSize = 72;
constexpr int kEffectTailSize = 604;
struct EffectRecord {
  uint8_t On;
  uint8_t Pad[3];
  int32_t EffectType;
  int32_t P[16];
  uint8_t Tail[kEffectTailSize];
};

struct TLayerSynthPatch {
  uint8_t On;  // Master Level > 0, set by every recalculation with a rate
  uint8_t Reserved[3];
  TSynthLayerParams Layers[kLayers];
  uint8_t MasterLevel, Poly, PBRange, MasterTune;
  EffectRecord Effect1, Effect2;  // system effects of slots 0 and 1
  int32_t MixMode;                 // 0 Mono, 1 Stereo, 2 3+1, 3 Quad, 4 5.1, 5 6.1
};

inline EffectRecord& EffectRecordOf(TLayerSynthPatch& p, int slot) { return slot == 0 ? p.Effect1 : p.Effect2; }
inline const EffectRecord& EffectRecordOf(const TLayerSynthPatch& p, int slot) {
  return slot == 0 ? p.Effect1 : p.Effect2;
}

static_assert(sizeof(TEnvParams) == 16 && sizeof(TLfoParams) == 5 && sizeof(TOscParams) == 45);
static_assert(sizeof(TFMParams) == 21 && sizeof(TFilterParams) == 45 && sizeof(TPanParams) == 90);
static_assert(sizeof(TSynthLayerParams) == 292 && alignof(TSynthLayerParams) == 1);
static_assert(offsetof(TSynthLayerParams, Osc2) == 46 && offsetof(TSynthLayerParams, AM) == 91);
static_assert(offsetof(TSynthLayerParams, FM) == 136 && offsetof(TSynthLayerParams, Filter) == 157);
static_assert(offsetof(TSynthLayerParams, Pan) == 202);
static_assert(sizeof(EffectRecord) == 676 && offsetof(EffectRecord, EffectType) == 4);
static_assert(offsetof(EffectRecord, P) == 8 && offsetof(EffectRecord, Tail) == kEffectHeadSize);
static_assert(offsetof(TLayerSynthPatch, Layers) == 4 && offsetof(TLayerSynthPatch, MasterLevel) == 1172);
static_assert(offsetof(TLayerSynthPatch, Effect1) == 1176 && offsetof(TLayerSynthPatch, Effect2) == 1852);
static_assert(offsetof(TLayerSynthPatch, MixMode) == 2528);
static_assert(sizeof(TLayerSynthPatch) == kLayerPatchSize);
// The copies of the live block that do not know its layout (the host's, the
// program Library's) read it in naturally aligned words, which take each
// field of several bytes whole only while it stays naturally aligned: the
// audio side writes EffectType and the Mix Mode (controller 121), the effect
// editor the parameters.
static_assert(ReadWholeInWords<TLayerSynthPatch>(offsetof(TLayerSynthPatch, Effect1) + offsetof(EffectRecord, EffectType), 4));
static_assert(ReadWholeInWords<TLayerSynthPatch>(offsetof(TLayerSynthPatch, Effect2) + offsetof(EffectRecord, EffectType), 4));
static_assert(ReadWholeInWords<TLayerSynthPatch>(offsetof(TLayerSynthPatch, Effect1) + offsetof(EffectRecord, P), 4));
static_assert(ReadWholeInWords<TLayerSynthPatch>(offsetof(TLayerSynthPatch, Effect2) + offsetof(EffectRecord, P), 4));
static_assert(ReadWholeInWords<TLayerSynthPatch>(offsetof(TLayerSynthPatch, MixMode), 4));

// The block from bytes, field by field; false (out untouched) for any size
// but kLayerPatchSize.
bool ReadLayerPatch(const void* data, size_t size, TLayerSynthPatch& out);
// The live block into bytes, field by field with relaxed loads.
void WriteLayerPatch(const TLayerSynthPatch& patch, uint8_t out[kLayerPatchSize]);

// The library's check of a block that comes from outside: the layer and
// master bytes held to 0..128, a Mix Mode outside 0..5 read as Stereo (1);
// byte 0, the reserved bytes and the effect records kept.
void CheckLayerPatch(TLayerSynthPatch& patch);

// The default block (byte 0 is 0 until the first recalculation with a rate),
// written field by field with relaxed stores into the live block. The effect
// records are switched off with no type; their parameters and tails stay.
void WriteDefaultLayerPatch(TLayerSynthPatch& patch);

// The envelope forms of the defaults. The bipolar and level forms start
// with an attack byte T1 of kKalvexAttack in Kalvex's block.
enum class EnvForm { Bipolar, Level, LR, FR, Zero };
constexpr uint8_t kKalvexAttack = 24;
TEnvParams DefaultEnvelope(EnvForm form, uint8_t attack = kKalvexAttack);

// The pieces of the layered synths' blocks that Kalvex's and Dorine's share.
// The records field by field:
void ReadEffectRecord(ByteReader& r, EffectRecord& e);
void WriteEffectRecord(ByteWriter& w, const EffectRecord& e);
// Defaults written with relaxed stores into a live block:
void SetEnvelope(TEnvParams& e, EnvForm form, uint8_t attack = kKalvexAttack);
void SetLfo(TLfoParams& l);  // all 0
// Off, cutoff 128, resonance 0, both envelopes bipolar, both LFOs 0.
void SetDefaultFilter(TFilterParams& f, uint8_t attack);
// Left-right centred, front, no centre, side centre or subwoofer amounts.
void SetDefaultPan(TPanParams& pan);
// Off with no type; the parameters and the tail stay.
void SetNoEffect(EffectRecord& e);

}  // namespace tw::layer
