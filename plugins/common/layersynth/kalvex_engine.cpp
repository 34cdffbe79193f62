/*
 * Fills in the layered engine's hooks for Kalvex's four-unit layer chain. RecalculateLayers keeps
 * one wave table per layer and unit, filled again only when its wave or warp byte changes. It also
 * derives the oscillators' pitch offsets, their LFO wheel sensitivities and the unit switches.
 * BuildChainEnvelopes prepares seven envelope settings per layer at note-on. CreateChain points a
 * voice layer's units at those shared tables and settings, and SetupChain sets levels, sync and
 * the FM unit from the live block. RenderChain sums Osc1 and Osc2, and AM and FM then work on that
 * sum in place.
 */
#include "plugins/common/layersynth/kalvex_engine.h"

#include <algorithm>

#include "plugins/common/synthground/relaxed.h"

namespace tw::layer {

namespace {

LayerBlockView KalvexBlock(TLayerSynthPatch& p) {
  LayerBlockView b = BlockViewOf(p);
  // Only this block has a Poly byte, so the common view is given a pointer to it here.
  b.Poly = &p.Poly;
  return b;
}

float OscByte(const uint8_t& live) { return static_cast<float>(LoadRelaxed(live)) / 128.0f; }

}  // namespace

KalvexEngine::KalvexEngine(TLayerSynthPatch& patch, int voices)
    : PooledLayerEngine(KalvexBlock(patch), voices), Patch(patch) {}

bool KalvexEngine::LayerSounds(int layer, int32_t, float) const {
  return LoadRelaxed(Patch.Layers[layer].On) != 0;
}

void KalvexEngine::RecalculateLayers(Side side) {
  for (int l = 0; l < kLayers; ++l) {
    const TSynthLayerParams& p = Patch.Layers[l];
    const TOscParams* oscs[3] = {&p.Osc1, &p.Osc2, &p.AM};
    // A table is filled again only when its wave or warp changed; the FM
    // table is always warped to the 16th root.
    for (int u = 0; u < kKalvexUnits; ++u) {
      // Units 0 to 2 (Osc1, Osc2, AM) take their bytes from their oscillator records, while unit 3
      // takes its wave from FM and keeps a warp of 0.
      const uint8_t wave = LoadRelaxed(u < 3 ? oscs[u]->Wave : p.FM.Wave);
      const uint8_t warp = u < 3 ? LoadRelaxed(oscs[u]->PWM) : 0;
      FilledFrom& filled = filled_[l][u];
      // Done starts false, so every table is filled on the first pass, even for wave 0 and warp 0.
      if (filled.Done && filled.Wave == wave && filled.Warp == warp) continue;
      TOscWave& table = waves_[l][u];
      table.Clear();
      // The warp byte is scaled by 1/128, so warp 64 fills with 0.5.
      table.Fill(kTableWaves[SelectorIndex(wave)], static_cast<float>(warp) / 128.0f, 0, 1, Noise(side));
      filled = {true, wave, warp};
    }
    for (int u = 0; u < 3; ++u) {
      // Byte 64 gives 0 semitones and byte 0 gives -12. Detune adds from -0.5 up to just under
      // +0.5.
      const float transpose = static_cast<float>(RoundToInt32((OscByte(oscs[u]->Transpose) - 0.5f) * 24.0f));
      oscOffset_[u][l] = transpose + (OscByte(oscs[u]->Detune) - 0.5f);
      lfoModSens_[u][l] = OscByte(oscs[u]->PitchLFO.Depth2);
    }
    // Osc1 has no switch; RenderChain always runs it.
    unitOn_[kUnitOsc1][l] = true;
    unitOn_[kUnitOsc2][l] = LoadRelaxed(p.Osc2.On) > 0;
    unitOn_[kUnitAM][l] = LoadRelaxed(p.AM.On) > 0;
    unitOn_[kUnitFM][l] = LoadRelaxed(p.FM.On) > 0;
  }
}

void KalvexEngine::BuildChainEnvelopes(int layer, float velocity) {
  const TSynthLayerParams& p = Patch.Layers[layer];
  const TOscParams* oscs[3] = {&p.Osc1, &p.Osc2, &p.AM};
  const float rate = static_cast<float>(rate_);
  for (int u = 0; u < 3; ++u) {
    // The envelope slots alternate level and pitch per oscillator: Osc1 uses 0 and 1, Osc2 uses 2
    // and 3, AM uses 4 and 5, and FM's level uses kEnvFM, 6.
    EnvLevelsSquared(LoadEnv(oscs[u]->LevelADSR), velocity, rate, noteEnv_[2 * u][layer]);
    const TEnvParams pitch = LoadEnv(oscs[u]->PitchADSR);
    EnvLevelsBipolar(pitch, velocity, rate, noteEnv_[2 * u + 1][layer]);
    pitchEnvActive_[u][layer] = EnvIsActive(pitch);
  }
  EnvLevelsSquared(LoadEnv(p.FM.LevelADSR), velocity, rate, noteEnv_[kEnvFM][layer]);
}

void KalvexEngine::CreateChain(LayerVoiceBase& voice, int layer) {
  TVoiceLayer& c = static_cast<TLayerVoice&>(voice).Layers[layer];
  const float rate = static_cast<float>(rate_);
  Synth2OscBase* oscs[3] = {&c.Osc1, &c.Osc2, &c.AM};
  for (int u = 0; u < 3; ++u) {
    // Each unit is given the engine's own table and envelope settings for this layer, which every
    // voice shares.
    oscs[u]->Create(&waves_[layer][u], rate, &pitchTable_, noteEnv_[2 * u][layer], noteEnv_[2 * u + 1][layer],
                    &audioNoise_);
  }
  c.FM.Create(&waves_[layer][kUnitFM], noteEnv_[kEnvFM][layer]);
}

void KalvexEngine::SetupChain(LayerVoiceBase& voice, int layer) {
  TVoiceLayer& c = static_cast<TLayerVoice&>(voice).Layers[layer];
  const TSynthLayerParams& p = Patch.Layers[layer];
  const TOscParams* params[3] = {&p.Osc1, &p.Osc2, &p.AM};
  Synth2OscBase* oscs[3] = {&c.Osc1, &c.Osc2, &c.AM};
  for (int u = 0; u < 3; ++u) {
    Synth2OscBase& o = *oscs[u];
    // AM's level is four times the byte's value: byte 32 gives 0.25 * 4 = 1.0.
    o.Level = OscByte(params[u]->Level) * (u == kUnitAM ? 4.0f : 1.0f);
    o.LfoShape = LfoShapeFor(LoadRelaxed(params[u]->PitchLFO.Wave));
    o.SetLfoRate(OscByte(params[u]->PitchLFO.Pitch));
    o.GlideTime = OscByte(params[u]->PrtmntTime);
    o.SetPitchEnvOn(pitchEnvActive_[u][layer]);
    o.SetPitchEnvDepth(2);  // the pitch envelope spans +-2 octaves
    o.ApplyLevels();
  }
  // Hard sync: Osc2 and AM follow Osc1's wraps.
  c.Osc1.SyncMode = 0;
  // Osc1 starts each note without sync. Either sync byte makes Osc1 the master (mode 1) and the
  // syncing unit a follower (mode 2) that points at Osc1.
  c.Osc1.SyncFlags = SyncScratch();
  if (LoadRelaxed(p.Osc2.Sync) != 0) {
    c.Osc1.SyncMode = 1;
    c.Osc2.SyncMode = 2;
    c.Osc2.SyncMaster = &c.Osc1;
  }
  if (LoadRelaxed(p.AM.Sync) != 0) {
    c.Osc1.SyncMode = 1;
    c.AM.SyncMode = 2;
    c.AM.SyncMaster = &c.Osc1;
  }
  const float detune = OscByte(p.FM.Detune);
  c.FM.Level = OscByte(p.FM.Level) * 4.0f;
  // FM depth grows with the square of the detune byte: byte 64 gives 0.25 * 4 = 1.0. The level is
  // the byte's value times 4.
  c.FM.Depth = detune * detune * 4.0f;
  c.FM.Offset = OscByte(p.FM.Phase);
  c.FM.ApplyLevel();
}

void KalvexEngine::UpdateVoicePitch(LayerVoiceBase& voice) {
  TLayerVoice& v = static_cast<TLayerVoice&>(voice);
  for (int l = 0; l < kLayers; ++l) {
    TVoiceLayer& c = v.Layers[l];
    if (!c.On) continue;
    Synth2OscBase* oscs[3] = {&c.Osc1, &c.Osc2, &c.AM};
    for (int u = 0; u < 3; ++u) {
      // Each of the three oscillators gets its own offset from RecalculateLayers on top of the
      // voice's key, the bend and the master tune.
      oscs[u]->SetNote(static_cast<float>(v.Note) + bendSemitones_ + oscOffset_[u][l] + masterTune_);
    }
  }
}

void KalvexEngine::UpdateOscLfoDepths(LayerVoiceBase& voice) {
  TLayerVoice& v = static_cast<TLayerVoice&>(voice);
  for (int l = 0; l < kLayers; ++l) {
    TVoiceLayer& c = v.Layers[l];
    if (!c.On) continue;
    const TSynthLayerParams& p = Patch.Layers[l];
    const TOscParams* params[3] = {&p.Osc1, &p.Osc2, &p.AM};
    Synth2OscBase* oscs[3] = {&c.Osc1, &c.Osc2, &c.AM};
    for (int u = 0; u < 3; ++u) {
      Synth2OscBase& o = *oscs[u];
      const TLfoParams lfo = LoadLfo(params[u]->PitchLFO);
      // The same switching rule is applied per oscillator: wheel with sensitivity, or a fixed
      // depth. The phase is set only when the LFO turns on.
      const bool active = (modWheel_ != 0 && lfoModSens_[u][l] != 0) || lfo.Depth1 != 0;
      if (active && !o.LfoOn) o.Lfo.Phase = static_cast<float>(lfo.Phase) / 128.0f;
      o.LfoOn = active;
      if (active) o.SetLfoDepth(modWheel_ * lfoModSens_[u][l] + static_cast<float>(lfo.Depth1) / 128.0f);
    }
  }
}

void KalvexEngine::RenderChain(LayerVoiceBase& voice, int layer, float* x, int32_t n) {
  TVoiceLayer& c = static_cast<TLayerVoice&>(voice).Layers[layer];
  const bool osc2 = unitOn_[kUnitOsc2][layer];
  // AM and FM are not checked: once Osc1, a switched-on Osc2 and the filter are finished, the
  // block is zeroed and every unit is skipped.
  if (c.Osc1.Finished() && (!osc2 || c.Osc2.Finished()) && c.Filter.Finished()) {
    std::fill_n(x, n, 0.0f);
    return;
  }
  c.Osc1.ProcessFrames(x, n);
  if (osc2) {
    // Osc2 renders into the engine's scratch block and is then added, so Osc1's output in x is
    // kept.
    float* y = ChainScratch();
    c.Osc2.ProcessFrames(y, n);
    plug::AddSamples(x, y, n);
  }
  // AM and then FM take the summed oscillators in x and change them in place.
  if (unitOn_[kUnitAM][layer]) c.AM.ProcessFrames(x, n);
  if (unitOn_[kUnitFM][layer]) c.FM.ProcessFrames(x, n);
}

void KalvexEngine::ReleaseChain(LayerVoiceBase& voice, int layer) {
  // The AM unit's envelopes hold their sustain until the layer ends.
  TVoiceLayer& c = static_cast<TLayerVoice&>(voice).Layers[layer];
  c.Osc1.Release();
  c.Osc2.Release();
  c.FM.Release();
}

bool KalvexEngine::ChainFinished(LayerVoiceBase& voice, int layer) {
  TVoiceLayer& c = static_cast<TLayerVoice&>(voice).Layers[layer];
  // A switched-off Osc2 counts as finished, and AM and FM do not hold the layer open.
  return c.Osc1.Finished() && (c.Osc2.Finished() || !unitOn_[kUnitOsc2][layer]);
}

}  // namespace tw::layer
