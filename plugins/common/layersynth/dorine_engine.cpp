/*
 * Fills in the layered engine's hooks for the string voice. RecalculateLayers turns each layer's
 * bytes into a pitch offset and a wheel sensitivity for the pitch LFO. At note-on,
 * BuildChainEnvelopes prepares each layer's level and pitch envelope settings. CreateChain and
 * SetupChain then bind and configure the voice layer's TStringOsc from those settings and from
 * patterns copied out of the live block. The pitch and LFO updates only touch layers whose part is
 * on, and every read of the live block goes through a relaxed load.
 */
#include "plugins/common/layersynth/dorine_engine.h"

#include <algorithm>
#include <array>

#include "plugins/common/synthground/relaxed.h"

namespace tw::layer {

namespace {

uint8_t LiveByte(const uint8_t& b) { return LoadRelaxed(b); }
// Maps a byte to 0 .. 127/128, so byte 64 gives exactly 0.5, the centre that transpose and detune
// subtract.
float StringByte(const uint8_t& live) { return static_cast<float>(LoadRelaxed(live)) / 128.0f; }

// A relaxed copy of a live pattern.
void LoadPattern(const uint8_t (&live)[kPatternSize], TStringOsc::Pattern& out) {
  // Element by element, so the oscillator works from a local copy and not from the live bytes.
  for (int i = 0; i < kPatternSize; ++i) out[i] = LoadRelaxed(live[i]);
}

}  // namespace

// The block has no Poly byte: Dorine is always polyphonic.
DorineEngine::DorineEngine(TStringSynthPatch& patch, int voices)
    : PooledLayerEngine(BlockViewOf(patch), voices), Patch(patch) {}

bool DorineEngine::LayerSounds(int layer, int32_t key, float velocity) const {
  const TStringLayerParams& p = Patch.Layers[layer];
  if (LiveByte(p.On) == 0) return false;
  // The zone on the raw bytes; the velocity is the note-on's byte again.
  const int32_t v = RoundToInt32(velocity * 127.0f);
  // KeyLo and VelLo are exclusive while KeyHi and VelHi are inclusive: with VelLo 0 and VelHi 127,
  // a velocity of 100/127 rounds back to 100 and passes.
  return LiveByte(p.KeyLo) < key && key <= LiveByte(p.KeyHi) && LiveByte(p.VelLo) < v && v <= LiveByte(p.VelHi);
}

void DorineEngine::RecalculateLayers(Side) {
  for (int l = 0; l < kLayers; ++l) {
    const TStringLayerParams& p = Patch.Layers[l];
    // Byte 64 gives 0 semitones and byte 0 gives -12; byte 127 gives 0.4921875 * 24 = 11.8125,
    // which rounds to 12. Detune then adds from -0.5 up to just under +0.5.
    const float transpose = static_cast<float>(RoundToInt32((StringByte(p.Transpose) - 0.5f) * 24.0f));
    layerOffset_[l] = transpose + (StringByte(p.Detune) - 0.5f);
    lfoModSens_[l] = StringByte(p.PitchLFO.Depth2);
  }
}

void DorineEngine::BuildChainEnvelopes(int layer, float velocity) {
  const TStringLayerParams& p = Patch.Layers[layer];
  const float rate = static_cast<float>(rate_);
  EnvLevelsSquared(LoadEnv(p.LevelADSR), velocity, rate, noteEnv_[kEnvLevel][layer]);
  const TEnvParams pitch = LoadEnv(p.PitchADSR);
  EnvLevelsBipolar(pitch, velocity, rate, noteEnv_[kEnvPitch][layer]);
  // Kept per layer for SetupChain, which hands it to SetPitchEnvOn.
  pitchEnvActive_[layer] = EnvIsActive(pitch);
}

void DorineEngine::CreateChain(LayerVoiceBase& voice, int layer) {
  TStringVoiceLayer& c = static_cast<TStringVoice&>(voice).Layers[layer];
  c.Osc.Create(&pitchTable_, static_cast<float>(rate_), voice.Velocity, noteEnv_[kEnvLevel][layer],
               noteEnv_[kEnvPitch][layer], &audioNoise_);
}

void DorineEngine::SetupChain(LayerVoiceBase& voice, int layer) {
  TStringOsc& o = static_cast<TStringVoice&>(voice).Layers[layer].Osc;
  const TStringLayerParams& p = Patch.Layers[layer];
  TStringOsc::Pattern pat[kStringPatterns];
  for (int k = 0; k < kStringPatterns; ++k) LoadPattern(p.Patterns[k], pat[k]);
  o.GlideTime = StringByte(p.Portamento);
  o.Excite(pat[kPatAttack0], pat[kPatAttack127], StringByte(p.Attack0Gain), StringByte(p.Attack127Gain),
           voice.Velocity, LiveByte(p.Hit) != 0);
  o.SetReleaseMute(pat[kPatReleaseMute], StringByte(p.ReleaseMuteThreshold), StringByte(p.ReleaseMuteDistance));
  o.SetLinearDecay(pat[kPatLinearDecay], StringByte(p.LinearDecayGain));
  o.SetDecayMute(pat[kPatDecayMute], StringByte(p.DecayMuteThreshold), StringByte(p.DecayMuteDistance));
  o.SetAveraging(pat[kPatAverage], StringByte(p.AverageGain));
  const float pickup = StringByte(p.PickupGain);
  // The pickup gain is squared and then multiplied by 4: byte 64 gives 0.5, so 1.0, and byte 127
  // gives about 3.94.
  o.SetPickup(pat[kPatPickup], 4.0f * pickup * pickup);
  o.LfoShape = LfoShapeFor(LiveByte(p.PitchLFO.Wave));
  o.SetLfoRate(StringByte(p.PitchLFO.Pitch));
  o.SetPitchEnvOn(pitchEnvActive_[layer]);
  o.SetPitchEnvDepth(2);  // the pitch envelope spans +-2 octaves
  o.Start();
}

void DorineEngine::UpdateVoicePitch(LayerVoiceBase& voice) {
  TStringVoice& v = static_cast<TStringVoice&>(voice);
  for (int l = 0; l < kLayers; ++l) {
    TStringVoiceLayer& c = v.Layers[l];
    if (!c.On) continue;
    // The voice's key plus the bend, the layer's transpose and detune from RecalculateLayers, and
    // the master tune, all in semitones.
    c.Osc.SetNote(static_cast<float>(v.Note) + bendSemitones_ + layerOffset_[l] + masterTune_);
  }
}

void DorineEngine::UpdateOscLfoDepths(LayerVoiceBase& voice) {
  TStringVoice& v = static_cast<TStringVoice&>(voice);
  for (int l = 0; l < kLayers; ++l) {
    TStringVoiceLayer& c = v.Layers[l];
    if (!c.On) continue;
    TStringOsc& o = c.Osc;
    const TLfoParams lfo = LoadLfo(Patch.Layers[l].PitchLFO);
    // The LFO runs when the wheel can reach it or when its fixed depth is nonzero.
    const bool active = (modWheel_ != 0 && lfoModSens_[l] != 0) || lfo.Depth1 != 0;
    // The phase is taken from the patch only when the LFO switches on, so a running LFO keeps its
    // phase across updates.
    if (active && !o.LfoOn) o.Lfo.Phase = static_cast<float>(lfo.Phase) / 128.0f;
    o.LfoOn = active;
    // Wheel times sensitivity plus the fixed depth: a wheel of 0.5, a sensitivity of 0.5 and
    // Depth1 32 give 0.25 + 0.25 = 0.5.
    if (active) o.SetLfoDepth(modWheel_ * lfoModSens_[l] + static_cast<float>(lfo.Depth1) / 128.0f);
  }
}

void DorineEngine::RenderChain(LayerVoiceBase& voice, int layer, float* x, int32_t n) {
  TStringVoiceLayer& c = static_cast<TStringVoice&>(voice).Layers[layer];
  // Once both the oscillator and the filter are finished, the block is zeroed instead of rendered.
  if (c.Osc.Finished() && c.Filter.Finished()) {
    std::fill_n(x, n, 0.0f);
    return;
  }
  c.Osc.ProcessFrames(x, n);
}

void DorineEngine::ReleaseChain(LayerVoiceBase& voice, int layer) {
  static_cast<TStringVoice&>(voice).Layers[layer].Osc.Release();
}

bool DorineEngine::ChainFinished(LayerVoiceBase& voice, int layer) {
  // Only the oscillator decides when the layer has ended.
  return static_cast<TStringVoice&>(voice).Layers[layer].Osc.Finished();
}

}  // namespace tw::layer
