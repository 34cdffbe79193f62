#pragma once
// Kalvex's engine: the layered synth engine with Kalvex's layer chain (two
// wavetable oscillators summed, the ring modulator "AM" and the wave shaper
// "FM", before the filter) on the block TLayerSynthPatch. It owns the sixteen
// wave tables (Osc1, Osc2, AM and FM of each layer), shared by all voices and
// filled again only when a wave's bytes change.

#include <cstdint>

#include "plugins/common/layersynth/layer_engine.h"
#include "plugins/common/synthground/voice_pool.h"

namespace tw::layer {

// The units of an oscillator block, in block order.
enum KalvexUnit : int { kUnitOsc1, kUnitOsc2, kUnitAM, kUnitFM, kKalvexUnits };

struct TVoiceLayer : LayerPart {
  TSynth2Osc Osc1, Osc2;
  TSynth2AM AM;
  TSynth2FM FM;
};

struct TLayerVoice : LayerVoiceBase {
  TVoiceLayer Layers[kLayers];
};

class KalvexEngine final : public PooledLayerEngine<TLayerVoice> {
 public:
  using BlockType = TLayerSynthPatch;
  static constexpr int32_t kBlockSize = kLayerPatchSize;

  // patch: the live state block, which the library owns.
  explicit KalvexEngine(TLayerSynthPatch& patch, int voices = TVoicePool<TLayerVoice>::kDefaultVoices);

  TLayerSynthPatch& Patch;


  const TOscWave& WaveTable(int layer, int unit) const { return waves_[layer][unit]; }
  // The derived values of a layer; osc is Osc1, Osc2 or AM.
  float OscOffset(int osc, int layer) const { return oscOffset_[osc][layer]; }
  float LfoModSens(int osc, int layer) const { return lfoModSens_[osc][layer]; }
  bool UnitOn(int unit, int layer) const { return unitOn_[unit][layer]; }

  // The block's own routines, for the library glue.
  static bool ReadBlock(const void* data, size_t size, TLayerSynthPatch& out) {
    return ReadLayerPatch(data, size, out);
  }
  static void WriteBlock(const TLayerSynthPatch& patch, uint8_t* out) { WriteLayerPatch(patch, out); }
  static void CheckBlock(TLayerSynthPatch& patch) { CheckLayerPatch(patch); }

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
  void WriteDefaults() override { WriteDefaultLayerPatch(Patch); }

 private:
  // The note envelopes of a layer: level and pitch of Osc1, Osc2, AM, then FM's level.
  enum : int { kEnvFM = 6, kChainEnvelopes = 7 };
  // What a wave table was last filled from.
  struct FilledFrom {
    bool Done = false;
    uint8_t Wave = 0, Warp = 0;
  };

  TOscWave waves_[kLayers][kKalvexUnits];
  FilledFrom filled_[kLayers][kKalvexUnits];
  float oscOffset_[3][kLayers] = {};
  float lfoModSens_[3][kLayers] = {};
  bool unitOn_[kKalvexUnits][kLayers] = {};  // Osc2, AM and FM switches (Osc1 always)
  bool pitchEnvActive_[3][kLayers] = {};
  TADSRSettings noteEnv_[kChainEnvelopes][kLayers];
};

}  // namespace tw::layer
