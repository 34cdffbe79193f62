#pragma once
// The layered synth engine: how MIDI starts, retunes and releases voices,
// how a voice renders its four layers, how each layer is spread over the
// outputs by the Mix Mode, the master level, the two system effects over the
// result, and the recalculation that derives the voices' values from the
// state block. Kalvex's layers run two oscillators, a ring modulator and a
// wave shaper into the filter (KalvexEngine); Dorine brings a chain of its
// own and a block of its own. Everything that follows the chain (the filter,
// the six pan units, the outputs, the effects) is this engine's.
//
// The engine knows no threads: every routine but the field accessors of the
// live block runs with the engine to itself, on the audio side inside its
// pass (MIDI, rendering, a controller's recalculation) or on the user-
// interface side while the audio side is held off. The live block's fields
// are read and written with relaxed atomic accesses, since the window edits
// them while the audio side plays. Voices come from a pool made at start-up;
// the sync flags, pan positions, layer and output buffers are scratch made
// at start-up too: nothing on the audio side allocates.

#include <atomic>
#include <cstdint>

#include "plugins/common/layersynth/layer_effects.h"
#include "plugins/common/layersynth/layer_envelopes.h"
#include "plugins/common/layersynth/layer_patch.h"
#include "plugins/common/ssynth2/ssynth2.h"
#include "plugins/common/synthground/block_scratch.h"
#include "plugins/common/synthground/voice_pool.h"

namespace tw::layer {

// Which side's random source a recalculation draws from.
enum class Side { User, Audio };

// The six pan units of a layer.
enum PanUnit : int { kPanLR, kPanRearLR, kPanFR, kPanC, kPanSC, kPanSW, kPanUnits };

// The outputs each Mix Mode uses; the channel table holds eight.
inline constexpr int kMixOutputs[kMixModes] = {1, 2, 4, 4, 6, 7};
constexpr int kMaxOutputChannels = 8;

// What every layer of a voice holds besides its sound chain.
struct LayerPart {
  bool On = false;  // the layer was on at note-on and has not ended
  TSynth2Filter Filter;
  TSynth2Pan Pans[kPanUnits];
};

struct LayerVoiceBase {
  float Velocity = 0;  // note-on velocity / 127
  int32_t Note = 0;    // the note it sounds now; a note-off matches it
  int32_t Key = 0;     // the key of the note-on that made it
  int32_t MixMode = 1;
};

// Where a block keeps what this engine reads.
struct LayerBlockView {
  uint8_t* On = nullptr;
  uint8_t* MasterLevel = nullptr;
  uint8_t* Poly = nullptr;  // null: every note-on makes a voice
  uint8_t* PBRange = nullptr;
  uint8_t* MasterTune = nullptr;
  EffectRecord* Effects[2] = {};
  int32_t* MixMode = nullptr;
  TFilterParams* Filters[kLayers] = {};
  TPanParams* Pans[kLayers] = {};
};

// The view of a block laid out as the layered synths' blocks are; without a
// Poly byte (the synth sets it when its block has one).
template <class TBlock>
LayerBlockView BlockViewOf(TBlock& p) {
  LayerBlockView b;
  b.On = &p.On;
  b.MasterLevel = &p.MasterLevel;
  b.PBRange = &p.PBRange;
  b.MasterTune = &p.MasterTune;
  b.Effects[0] = &p.Effect1;
  b.Effects[1] = &p.Effect2;
  b.MixMode = &p.MixMode;
  for (int l = 0; l < kLayers; ++l) {
    b.Filters[l] = &p.Layers[l].Filter;
    b.Pans[l] = &p.Layers[l].Pan;
  }
  return b;
}

class LayerEngine {
 public:
  explicit LayerEngine(const LayerBlockView& block);
  virtual ~LayerEngine() = default;
  LayerEngine(const LayerEngine&) = delete;
  LayerEngine& operator=(const LayerEngine&) = delete;

  // The recalculation for a known rate: the tables follow the rate, the
  // layers' derived values, the master values, the sounding voices' pitch and
  // LFO depths, and the Mix Mode (a change sets up both effects again).
  void Recalculate(int32_t rate, Side side);
  // The default block, and the controller values reset; both effects set up
  // again. The caller recalculates.
  void InitDefaults();
  // One short MIDI message (any channel). Before the first rate: nothing.
  void Midi(uint32_t msg);
  // One call: adds every voice into chans[0 .. channels) (at most eight get
  // anything), runs the effects over them and ends what has finished.
  void Render(float* const* chans, int channels, int32_t frames);
  // Every voice freed at once, without a release.
  void FreeAllVoices() { ClearVoices(); }

  // SetData was called: every voice is freed at the start of the next call.
  std::atomic<bool> VoicesReset{false};

  int32_t Rate() const { return rate_; }
  int32_t ActiveMixMode() const { return activeMixMode_.load(std::memory_order_relaxed); }
  LayerEffectStage& Effects() { return effects_; }
  const LayerBlockView& Block() const { return block_; }
  const TPitchTable& PitchTable() const { return pitchTable_; }
  const TFilterTable& FilterTable() const { return filterTable_; }

  virtual int VoiceCount() const = 0;
  virtual LayerVoiceBase& VoiceAt(int index) = 0;
  virtual LayerPart& Part(LayerVoiceBase& voice, int layer) = 0;

  float MasterGain() const { return masterGain_; }
  float BendRange() const { return bendRange_; }
  float MasterTune() const { return masterTune_; }
  float BendSemitones() const { return bendSemitones_; }
  float ModWheel() const { return modWheel_; }
  float Breath() const { return breath_; }
  int32_t LastNote() const { return lastNote_; }
  int32_t GlideFromNote() const { return glideFromNote_; }
  bool FilterOn(int layer) const { return filterOn_[layer]; }

 protected:
  // ---- the layer chain, filled in by the synth ----------------------------------
  // A new voice from the pool (as it was left), or null when all are in use.
  virtual LayerVoiceBase* AddVoice() = 0;
  virtual void RemoveVoiceAt(int index) = 0;
  virtual void ClearVoices() = 0;
  // The layer takes part in a note of this key and velocity (0..1).
  virtual bool LayerSounds(int layer, int32_t key, float velocity) const = 0;
  // The chain's note envelopes of a sounding layer for a velocity.
  virtual void BuildChainEnvelopes(int layer, float velocity) = 0;
  // Makes the chain's units of a sounding layer for a new note.
  virtual void CreateChain(LayerVoiceBase& voice, int layer) = 0;
  // Gives the chain's units their settings from the block.
  virtual void SetupChain(LayerVoiceBase& voice, int layer) = 0;
  virtual void UpdateVoicePitch(LayerVoiceBase& voice) = 0;
  virtual void UpdateOscLfoDepths(LayerVoiceBase& voice) = 0;
  // The chain's block into x (zeros when it has nothing to give).
  virtual void RenderChain(LayerVoiceBase& voice, int layer, float* x, int32_t frames) = 0;
  virtual void ReleaseChain(LayerVoiceBase& voice, int layer) = 0;
  virtual bool ChainFinished(LayerVoiceBase& voice, int layer) = 0;
  // The chain's derived values of every layer (wave tables, offsets, switches).
  virtual void RecalculateLayers(Side side) = 0;
  // The default block.
  virtual void WriteDefaults() = 0;

  TSynthNoise& Noise(Side side) { return side == Side::Audio ? audioNoise_ : userNoise_; }
  // The scratch areas a layer's units share while it renders.
  UnitScratch<uint8_t> SyncScratch() { return {syncFlags_.get(), TBlockScratch::kFrames}; }
  UnitScratch<float> PositionScratch() { return {scratch_.Buffer(kPositionsBuffer), TBlockScratch::kFrames}; }
  float* ChainScratch() { return scratch_.Buffer(kChainBuffer); }

  TPitchTable pitchTable_;
  TFilterTable filterTable_;
  TSynthNoise audioNoise_{0x9E3779B97F4A7C15ull};
  int32_t rate_ = 0;
  float bendSemitones_ = 0;
  float modWheel_ = 0;
  float breath_ = 1;
  float masterTune_ = 0;

 private:
  // Scratch buffers: the layer, the seven outputs, the chain's own, the pan positions.
  enum : int { kLayerBuffer = 0, kOutputBuffers = 1, kChainBuffer = 8, kPositionsBuffer = 9, kBuffers = 10 };

  LayerVoiceBase* NewVoice(int32_t key, float velocity);
  void SetupVoice(LayerVoiceBase& voice);
  void SetupFilter(LayerPart& part, int layer);
  void SetupPans(LayerPart& part, int layer, int32_t mixMode, int32_t key);
  void UpdateFilterLfoDepths(LayerVoiceBase& voice);
  void NoteOn(int32_t key, float velocity);
  void NoteOff(int32_t key);
  void RenderVoice(LayerVoiceBase& voice, float* const* chans, int used, int32_t at, int32_t frames);
  void Spread(LayerPart& part, int32_t mixMode, float* x, float* const* out, int32_t frames);
  void EndVoices();
  int32_t ReadMixMode() const;

  LayerBlockView block_;
  LayerEffectStage effects_;
  TSynthNoise userNoise_{0xD1B54A32D192ED03ull};
  TBlockScratch scratch_{kBuffers};
  std::unique_ptr<uint8_t[]> syncFlags_;
  std::atomic<int32_t> activeMixMode_{1};
  bool filterOn_[kLayers] = {};
  TADSRSettings cutoffEnv_[kLayers], resoEnv_[kLayers];
  float masterGain_ = 0;
  float bendRange_ = 0;
  int32_t lastNote_ = -1;
  int32_t glideFromNote_ = -1;
};

// A layer engine whose voices are all of one kind, in a pool made when the
// engine is: the voice bookkeeping both synths share.
template <class TVoice>
class PooledLayerEngine : public LayerEngine {
 public:
  int VoiceCount() const override { return voices_.Count(); }
  LayerVoiceBase& VoiceAt(int index) override { return voices_[index]; }
  LayerPart& Part(LayerVoiceBase& voice, int layer) override { return static_cast<TVoice&>(voice).Layers[layer]; }
  TVoice& Voice(int index) { return voices_[index]; }
  int VoiceCapacity() const { return voices_.Capacity(); }

 protected:
  PooledLayerEngine(const LayerBlockView& block, int voices) : LayerEngine(block), voices_(voices) {}
  LayerVoiceBase* AddVoice() override { return voices_.Add(); }
  void RemoveVoiceAt(int index) override { voices_.RemoveAt(index); }
  void ClearVoices() override { voices_.Clear(); }

  TVoicePool<TVoice> voices_;
};

}  // namespace tw::layer
