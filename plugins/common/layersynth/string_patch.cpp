/*
 * Reads, writes, checks and resets Dorine's state block. Reading and writing go through the shared
 * block image routines. The check clamps only the bytes IsSettingByte accepts, so pattern tails
 * and selector rows pass through unchanged. The reset writes every named field with relaxed
 * stores, matching the relaxed loads the writer uses.
 */
#include "plugins/common/layersynth/string_patch.h"

#include <algorithm>

#include "plugins/common/layersynth/block_image.h"
#include "plugins/common/synthground/relaxed.h"

namespace tw::layer {

namespace {

// The bipolar and level envelopes of Dorine's defaults attack at once.
constexpr uint8_t kDorineAttack = 3;

// The bytes of a layer that hold no setting: the Hit switch (read as 0 or
// not), the pattern selector rows and the pattern bytes past the ninth.
constexpr bool IsSettingByte(size_t offset) {
  switch (offset) {
    case offsetof(TStringLayerParams, Hit):
    case offsetof(TStringLayerParams, SelAttack127):
    case offsetof(TStringLayerParams, SelAttack0):
    case offsetof(TStringLayerParams, SelReleaseMute):
    case offsetof(TStringLayerParams, SelLinearDecay):
    case offsetof(TStringLayerParams, SelDecayMute):
    case offsetof(TStringLayerParams, SelAverage):
    case offsetof(TStringLayerParams, SelPickup):
      return false;
    default:
      break;
  }
  const size_t patterns = offsetof(TStringLayerParams, Patterns);
  if (offset >= patterns && offset < patterns + kStringPatterns * kPatternSize) {
    // Example: offset 83 lies in pattern 1 at byte (83 - 58) % 16 = 9, past the nine read bytes,
    // so it is not a setting byte; offset 61, byte 3 of pattern 0, is one.
    return (offset - patterns) % kPatternSize < kPatternUsed;
  }
  return true;
}

void StoreByte(uint8_t& field, uint8_t value) { StoreRelaxed(field, value); }

}  // namespace

bool ReadStringPatch(const void* data, size_t size, TStringSynthPatch& out) {
  return ReadBlockImage(data, size, out);
}

void WriteStringPatch(const TStringSynthPatch& patch, uint8_t out[kStringPatchSize]) { WriteBlockImage(patch, out); }

void CheckStringPatch(TStringSynthPatch& patch) {
  for (TStringLayerParams& layer : patch.Layers) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&layer);
    for (size_t i = 0; i < sizeof layer; ++i) {
      // A byte of 200 becomes 128, and bytes already in 0..128 stay as they are, so checking a
      // block twice changes nothing more.
      if (IsSettingByte(i)) bytes[i] = std::min<uint8_t>(bytes[i], 128);
    }
  }
  for (uint8_t* b : {&patch.MasterLevel, &patch.PBRange, &patch.MasterTune}) *b = std::min<uint8_t>(*b, 128);
  // MixMode is a full int32_t, so negative values can occur and are caught here as well.
  if (patch.MixMode < 0 || patch.MixMode >= kMixModes) patch.MixMode = 1;
}

void WriteDefaultStringPatch(TStringSynthPatch& p) {
  StoreByte(p.On, 0);
  for (uint8_t& b : p.Reserved) StoreByte(b, 0);
  for (int l = 0; l < kLayers; ++l) {
    TStringLayerParams& layer = p.Layers[l];
    // In the default block only layer 0 is switched on.
    StoreByte(layer.On, l == 0 ? 128 : 0);
    StoreByte(layer.Attack127Gain, 128);
    StoreByte(layer.Attack0Gain, 0);
    StoreByte(layer.ReleaseMuteThreshold, 0);
    StoreByte(layer.ReleaseMuteDistance, 0);
    StoreByte(layer.LinearDecayGain, 32);
    StoreByte(layer.DecayMuteThreshold, 0);
    StoreByte(layer.DecayMuteDistance, 0);
    StoreByte(layer.AverageGain, 0);
    StoreByte(layer.PickupGain, 64);
    StoreByte(layer.Detune, 64);
    StoreByte(layer.Transpose, 64);
    StoreByte(layer.Portamento, 0);
    SetEnvelope(layer.LevelADSR, EnvForm::Level, kDorineAttack);
    SetEnvelope(layer.PitchADSR, EnvForm::Bipolar, kDorineAttack);
    SetLfo(layer.PitchLFO);
    for (auto& pattern : layer.Patterns) {
      for (uint8_t& b : pattern) StoreByte(b, 64);
    }
    SetDefaultFilter(layer.Filter, kDorineAttack);
    StoreByte(layer.KeyLo, 0);
    StoreByte(layer.KeyHi, 128);
    StoreByte(layer.VelLo, 0);
    StoreByte(layer.VelHi, 128);
    SetDefaultPan(layer.Pan);
  }
  StoreByte(p.MasterLevel, 64);
  StoreByte(p.PBRange, 21);
  StoreByte(p.MasterTune, 64);
  StoreByte(p.Reserved2, 0);
  SetNoEffect(p.Effect1);
  SetNoEffect(p.Effect2);
  // The int32_t{1} gives StoreRelaxed the field's own type, so the whole four-byte Mix Mode is
  // stored at once.
  StoreRelaxed(p.MixMode, int32_t{1});
}

}  // namespace tw::layer
