#pragma once
// Dorine's engine: the layered synth engine with Dorine's layer chain (one
// string voice TStringOsc before the filter) on the block TStringSynthPatch.
// Each layer has a key and velocity zone that decides whether it takes part
// in a note; every note-on makes a voice (Dorine is always polyphonic). There
// are no wave tables: the voice reads its patterns at note-on.

#include <cstdint>

#include "plugins/common/layersynth/layer_engine.h"
#include "plugins/common/layersynth/string_model.h"
#include "plugins/common/layersynth/string_patch.h"
#include "plugins/common/synthground/voice_pool.h"

namespace tw::layer {

struct TStringVoiceLayer : LayerPart {
  TStringOsc Osc;
};

struct TStringVoice : LayerVoiceBase {
  TStringVoiceLayer Layers[kLayers];
};

class DorineEngine final : public PooledLayerEngine<TStringVoice> {
 public:
  using BlockType = TStringSynthPatch;
  static constexpr int32_t kBlockSize = kStringPatchSize;

  // patch: the live state block, which the library owns.
  explicit DorineEngine(TStringSynthPatch& patch, int voices = TVoicePool<TStringVoice>::kDefaultVoices);

  TStringSynthPatch& Patch;


  // The derived values of a layer: its pitch offset in semitones (transpose
  // and detune) and its pitch LFO's depth per unit of the wheel.
  float LayerOffset(int layer) const { return layerOffset_[layer]; }
  float LfoModSens(int layer) const { return lfoModSens_[layer]; }

  // The block's own routines, for the library glue.
  static bool ReadBlock(const void* data, size_t size, TStringSynthPatch& out) {
    return ReadStringPatch(data, size, out);
  }
  static void WriteBlock(const TStringSynthPatch& patch, uint8_t* out) { WriteStringPatch(patch, out); }
  static void CheckBlock(TStringSynthPatch& patch) { CheckStringPatch(patch); }

 protected:
  bool LayerSounds(int layer, int32_t key, float velocity) const override;
  void BuildChainEnvelopes(int layer, float velocity) override;
  void CreateChain(LayerVoiceBase& voice, int layer) override;
  void SetupChain(LayerVoiceBase& voice, int layer) override;
  void UpdateVoicePitch(LayerVoiceBase& voice) override;
  void UpdateOscLfoDepths(LayerVoiceBase& voice) override;
  void RenderChain(LayerVoiceBase& voice, int layer, float* x, int32_t frames) override;
  void ReleaseChain(LayerVoiceBase& voice, int layer) override;
  bool ChainFinished(LayerVoiceBase& voice, int layer) override;
  void RecalculateLayers(Side side) override;
  void WriteDefaults() override { WriteDefaultStringPatch(Patch); }

 private:
  enum : int { kEnvLevel, kEnvPitch, kChainEnvelopes };

  float layerOffset_[kLayers] = {};
  float lfoModSens_[kLayers] = {};
  bool pitchEnvActive_[kLayers] = {};
  TADSRSettings noteEnv_[kChainEnvelopes][kLayers];
};

}  // namespace tw::layer
