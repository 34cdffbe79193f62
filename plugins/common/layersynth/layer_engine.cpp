/*
 * Turns MIDI into voices from the synth's pool, derives the voices' values from the live block in
 * Recalculate, and renders each call in scratch-sized pieces. In each piece every sounding layer
 * of every voice runs its chain, then its filter if that is on, then its pan spread, and is added
 * into the outputs at the master gain; the effect stage then runs over the piece. Nothing in MIDI
 * or rendering runs until Recalculate has stored a positive rate. A rate change or a Mix Mode
 * change raises both effect slots. Voices whose layers have all finished are removed at the end of
 * each call.
 */
#include "plugins/common/layersynth/layer_engine.h"

#include <algorithm>

#include "plugins/common/synthground/relaxed.h"

namespace tw::layer {

namespace {

// The tables are made for this rate at start-up, before the host gives one.
constexpr float kStartRate = 44100.0f;

// A block byte scaled by 1/128, so 64 gives 0.5 and 128 gives 1.0.
float ByteValue(const uint8_t& live) { return static_cast<float>(LoadRelaxed(live)) / 128.0f; }

}  // namespace

LayerEngine::LayerEngine(const LayerBlockView& block)
    : block_(block), syncFlags_(new uint8_t[TBlockScratch::kFrames]()) {
  // The tables are usable before any rate is known; Recalculate resets them when the first real
  // rate arrives, since rate_ starts at 0.
  pitchTable_.SetRate(kStartRate);
  filterTable_.SetRate(kStartRate);
}

int32_t LayerEngine::ReadMixMode() const {
  const int32_t m = LoadRelaxed(*block_.MixMode);
  // Any stored value outside 0 .. kMixModes - 1 falls back to Mix Mode 1, the two-output mode.
  return m >= 0 && m < kMixModes ? m : 1;
}

// ---- recalculation and defaults ------------------------------------------------

void LayerEngine::Recalculate(int32_t rate, Side side) {
  // A non-positive rate changes nothing; while rate_ is still 0 this keeps Midi and Render idle.
  if (rate <= 0) return;
  if (rate != rate_) {
    pitchTable_.SetRate(static_cast<float>(rate));
    filterTable_.SetRate(static_cast<float>(rate));
    rate_ = rate;
    // The effects' states were made for the rate gone by.
    effects_.RateChanged();
  }
  RecalculateLayers(side);
  // Cached so that rendering and EndVoices need not read the block for each layer.
  for (int l = 0; l < kLayers; ++l) filterOn_[l] = LoadRelaxed(block_.Filters[l]->On) > 0;
  const uint8_t master = LoadRelaxed(*block_.MasterLevel);
  // On follows the master level: a level of 0 stores 0, and Render then skips the voices and the
  // effects.
  StoreRelaxed(*block_.On, static_cast<uint8_t>(master > 0 ? 1 : 0));
  // A level of 128 gives 0.25; 100 gives 100 / 128 * 0.25, about 0.195.
  masterGain_ = static_cast<float>(master) / 128.0f * 0.25f;
  // Rounded to whole semitones: a PBRange of 64 gives 0.5 * 12 = 6, and 255 gives 23.9, which
  // rounds to 24.
  bendRange_ = static_cast<float>(RoundToInt32(ByteValue(*block_.PBRange) * 12.0f));
  // Centred on 64: 64 gives 0, 0 gives -0.5.
  masterTune_ = ByteValue(*block_.MasterTune) - 0.5f;
  // Voices that are already sounding take up the new pitch and LFO depths at once.
  for (int i = 0; i < VoiceCount(); ++i) {
    LayerVoiceBase& v = VoiceAt(i);
    UpdateVoicePitch(v);
    UpdateOscLfoDepths(v);
    UpdateFilterLfoDepths(v);
  }
  const int32_t mix = ReadMixMode();
  // Raised only on a change, so a recalculation that leaves the mode alone keeps the effects'
  // states. Voices already sounding keep the mode they were set up with; only new notes take this
  // one.
  if (mix != activeMixMode_.load(std::memory_order_relaxed)) {
    activeMixMode_.store(mix, std::memory_order_relaxed);
    effects_.RaiseBoth();
  }
}

void LayerEngine::InitDefaults() {
  WriteDefaults();
  modWheel_ = 0;
  // A breath of 1 gives Depth2 its full weight in the filter LFO depths; a lastNote_ of -1 leaves
  // the next note nothing to glide from.
  breath_ = 1;
  bendSemitones_ = 0;
  lastNote_ = -1;
  glideFromNote_ = -1;
  // The defaults rewrite the effect records, so both slots must be set up again.
  effects_.RaiseBoth();
}

// ---- MIDI ---------------------------------------------------------------------------

void LayerEngine::Midi(uint32_t msg) {
  if (rate_ <= 0) return;
  // Only the status nibble is tested, so every channel is answered. The message is packed with
  // status in the low byte, data 1 in bits 8-15 and data 2 in bits 16-23.
  const uint32_t status = msg & 0xF0;
  const uint32_t d1 = (msg >> 8) & 0xFF;
  const uint32_t d2 = (msg >> 16) & 0xFF;
  switch (status) {
    case 0x80:
      NoteOff(static_cast<int32_t>(d1));
      return;
    case 0x90:
      // A note-on with velocity 0 is treated as a note-off.
      if (d2 == 0) {
        NoteOff(static_cast<int32_t>(d1));
      } else {
        // Velocity is scaled to 0..1, so 127 gives 1.0.
        NoteOn(static_cast<int32_t>(d1), static_cast<float>(d2) / 127.0f);
      }
      return;
    case 0xB0:
      switch (d1) {
        case 1:
          modWheel_ = static_cast<float>(d2) / 127.0f;
          for (int i = 0; i < VoiceCount(); ++i) UpdateOscLfoDepths(VoiceAt(i));
          return;
        case 2:
          breath_ = static_cast<float>(d2) / 127.0f;
          for (int i = 0; i < VoiceCount(); ++i) UpdateFilterLfoDepths(VoiceAt(i));
          return;
        case 7:
          // Controller 7 writes the master level into the block; the recalculation then rederives
          // the gain and the On byte from it.
          StoreRelaxed(*block_.MasterLevel, static_cast<uint8_t>(d2));
          Recalculate(rate_, Side::Audio);
          return;
        // These controllers change nothing here; the recalculation re-reads the block, which may
        // have changed.
        case 71:
        case 72:
        case 73:
        case 74:
          Recalculate(rate_, Side::Audio);
          return;
        // All voices stop at once, with no release.
        case 120:
        case 123:
          FreeAllVoices();
          return;
        case 121:
          // InitDefaults leaves the recalculation to its caller, so it follows here.
          InitDefaults();
          Recalculate(rate_, Side::Audio);
          return;
        default:
          return;
      }
    case 0xE0:
      // The 14-bit bend value is d1 + d2 * 128, centred on 8192: 8192 gives 0, 16383 gives about
      // +bendRange_, and 0 gives -bendRange_.
      bendSemitones_ = (static_cast<float>(d1 + d2 * 128) - 8192.0f) / 8192.0f * bendRange_;
      for (int i = 0; i < VoiceCount(); ++i) UpdateVoicePitch(VoiceAt(i));
      return;
    default:
      return;
  }
}

void LayerEngine::NoteOn(int32_t key, float velocity) {
  // A block without a Poly byte plays every note-on as a new voice.
  const bool poly = block_.Poly == nullptr || LoadRelaxed(*block_.Poly) != 0;
  // With Poly off, a new voice is made only when none is sounding; otherwise the last voice is
  // retuned below.
  if (poly || VoiceCount() == 0) {
    LayerVoiceBase* v = NewVoice(key, velocity);
    if (v == nullptr) {  // every voice sounds: the note is dropped whole
      lastNote_ = key;
      return;
    }
    // The first pitch update sees the note that NewVoice set, which is the glide start; the key
    // itself is set after this.
    SetupVoice(*v);
    UpdateFilterLfoDepths(*v);
    UpdateOscLfoDepths(*v);
    UpdateVoicePitch(*v);
  }
  lastNote_ = key;
  // The latest voice sounds the key: a new voice glides to it from the last
  // note; with Poly off a sounding voice is retuned (legato).
  LayerVoiceBase& last = VoiceAt(VoiceCount() - 1);
  last.Note = key;
  UpdateVoicePitch(last);
}

// Matching is on Note, not Key, so a voice retuned legato is released by the latest key. The voice
// is removed later, by EndVoices, once its layers have finished.
void LayerEngine::NoteOff(int32_t key) {
  for (int i = 0; i < VoiceCount(); ++i) {
    LayerVoiceBase& v = VoiceAt(i);
    if (v.Note != key) continue;
    for (int l = 0; l < kLayers; ++l) {
      LayerPart& part = Part(v, l);
      if (!part.On) continue;
      ReleaseChain(v, l);
      part.Filter.Release();
    }
  }
}

// ---- voices ------------------------------------------------------------------------

LayerVoiceBase* LayerEngine::NewVoice(int32_t key, float velocity) {
  // Null when the pool is full.
  LayerVoiceBase* v = AddVoice();
  if (v == nullptr) return nullptr;
  v->Key = key;
  // glideFromNote_ is copied from lastNote_ only at the end of each Render, so a note glides only
  // from notes of earlier calls. A value of -1 makes it start on its own key.
  v->Note = glideFromNote_ != -1 ? glideFromNote_ : key;
  v->Velocity = velocity;
  // The voice keeps the Mix Mode of its note-on for its whole life.
  v->MixMode = ActiveMixMode();
  const float rate = static_cast<float>(rate_);
  for (int l = 0; l < kLayers; ++l) {
    LayerPart& part = Part(*v, l);
    // A layer that does not take part stays off and is never rendered, released or checked.
    part.On = LayerSounds(l, key, velocity);
    if (!part.On) continue;
    // The note's envelopes, for its velocity.
    BuildChainEnvelopes(l, velocity);
    const TFilterParams& f = *block_.Filters[l];
    // The cutoff and resonance envelopes are rebuilt for each note in members shared by every
    // layer slot, immediately before the filter is created from them.
    EnvLevelsBipolar(LoadEnv(f.CutoffADSR), velocity, rate, cutoffEnv_[l]);
    EnvLevelsBipolar(LoadEnv(f.ResoADSR), velocity, rate, resoEnv_[l]);
    CreateChain(*v, l);
    part.Filter.Create(&filterTable_, rate, cutoffEnv_[l], resoEnv_[l], &audioNoise_);
    // Every pan unit of the layer is given the same position scratch.
    for (TSynth2Pan& pan : part.Pans) pan.Create(rate, PositionScratch(), &audioNoise_);
  }
  return v;
}

void LayerEngine::SetupVoice(LayerVoiceBase& v) {
  v.MixMode = ActiveMixMode();
  for (int l = 0; l < kLayers; ++l) {
    LayerPart& part = Part(v, l);
    if (!part.On) continue;
    SetupChain(v, l);
    SetupFilter(part, l);
    SetupPans(part, l, v.MixMode, v.Key);
  }
}

void LayerEngine::SetupFilter(LayerPart& part, int layer) {
  const TFilterParams& f = *block_.Filters[layer];
  TSynth2Filter& filter = part.Filter;
  filter.CutoffTarget = ByteValue(f.Cutoff);
  filter.ResoTarget = ByteValue(f.Reso);
  const TLfoParams cutoffLfo = LoadLfo(f.CutoffLFO);
  const TLfoParams resoLfo = LoadLfo(f.ResoLFO);
  filter.CutoffLfoShape = LfoShapeFor(cutoffLfo.Wave);
  filter.CutoffLfoRate = static_cast<float>(cutoffLfo.Pitch) / 128.0f;
  filter.ResoLfoShape = LfoShapeFor(resoLfo.Wave);
  filter.ResoLfoRate = static_cast<float>(resoLfo.Pitch) / 128.0f;
  filter.SnapSmoothing();
}

void LayerEngine::SetupPans(LayerPart& part, int layer, int32_t mixMode, int32_t key) {
  const TPanParams& p = *block_.Pans[layer];
  TSynth2Pan* pans = part.Pans;
  const float rate = static_cast<float>(rate_);
  // The key, scaled to 0..1, takes the velocity's place in the pan envelopes; key 64 gives about
  // 0.504.
  const float w = static_cast<float>(key) / 127.0f;
  // The LFOs; with a rear pair the rear left-right follows the front.
  const TLfoParams lrLfo = LoadLfo(p.LRLfo);
  // An LFO is set up only when one of its depths is non-zero.
  if (HasLfoDepth(lrLfo)) {
    pans[kPanLR].SetLfo(LfoShapeFor(lrLfo.Wave), static_cast<float>(lrLfo.Phase) / 128.0f,
                        static_cast<float>(lrLfo.Depth1) / 128.0f, static_cast<float>(lrLfo.Pitch) / 128.0f);
    // Modes 3 to 5 have a rear pair, and its left-right unit follows the front one.
    if (mixMode > 2) pans[kPanRearLR].LinkTo(&pans[kPanLR]);
  }
  const TLfoParams frLfo = LoadLfo(p.FRLfo);
  if (HasLfoDepth(frLfo)) {
    pans[kPanFR].SetLfo(LfoShapeFor(frLfo.Wave), static_cast<float>(frLfo.Phase) / 128.0f,
                        static_cast<float>(frLfo.Depth1) / 128.0f, static_cast<float>(frLfo.Pitch) / 128.0f);
  }
  // The envelopes, over the key.
  TADSRSettings env;
  const auto addIfActive = [&](TSynth2Pan& pan, const TEnvParams& live, float start) {
    if (EnvLevels01(LoadEnv(live), start, w, rate, env)) pan.AddEnvelope(env);
  };
  // Mode 0 is mono: it has no pan positions and no envelopes.
  if (mixMode == 0) return;
  if (mixMode == 1) {
    pans[kPanLR].Position = 0.5f;
    addIfActive(pans[kPanLR], p.LR, 0.5f);
    return;
  }
  // Only 5.1 and 6.1 have a sub unit; its envelope starts at 0.
  if (mixMode == 4 || mixMode == 5) {
    pans[kPanSW].Position = 0;
    addIfActive(pans[kPanSW], p.SW, 0);
  }
  // Every mode from 2 up places front-rear at 1, with its envelope starting there.
  pans[kPanFR].Position = 1;
  addIfActive(pans[kPanFR], p.FR, 1);
  TADSRSettings lr;
  // The left-right envelope is built once and shared by the front and rear units.
  const bool lrMoves = EnvLevels01(LoadEnv(p.LR), 0.5f, w, rate, lr);
  // A centre amount takes its share from the pair it sits between: that
  // pair's amount is the inverted centre envelope.
  const auto centre = [&](TSynth2Pan& amount, TSynth2Pan& pair, const TEnvParams& live) {
    amount.Position = 0;
    TADSRSettings c;
    if (EnvLevels01(LoadEnv(live), 0, w, rate, c)) {
      amount.AddEnvelope(c);
      // The pair gets the left-right envelope and then the inverted centre envelope; a centre
      // level of 0.3 leaves the pair 0.7.
      pair.AddEnvelope(lr);
      InvertEnvLevels(c);
      pair.AddEnvelope(c);
    } else if (lrMoves) {
      pair.AddEnvelope(lr);
    }
  };
  pans[kPanLR].Position = 0.5f;
  // Quad has no centre unit, so the front left-right takes only its own envelope.
  if (mixMode == 3) {
    if (lrMoves) pans[kPanLR].AddEnvelope(lr);
  } else {
    centre(pans[kPanC], pans[kPanLR], p.C);
  }
  pans[kPanRearLR].Position = 0.5f;
  // Only 6.1 has a rear centre. Quad and 5.1 give the rear pair the left-right envelope, and mode
  // 2 gives the rear pair nothing.
  if (mixMode == 5) {
    centre(pans[kPanSC], pans[kPanRearLR], p.SC);
  } else if (mixMode == 3 || mixMode == 4) {
    if (lrMoves) pans[kPanRearLR].AddEnvelope(lr);
  }
}

void LayerEngine::UpdateFilterLfoDepths(LayerVoiceBase& v) {
  for (int l = 0; l < kLayers; ++l) {
    LayerPart& part = Part(v, l);
    if (!part.On) continue;
    TSynth2Filter& f = part.Filter;
    const TFilterParams& params = *block_.Filters[l];
    const auto update = [&](const TLfoParams& live, TLfoPhase& lfo, bool& on, float& depth) {
      const TLfoParams rec = LoadLfo(live);
      // The LFO runs if Depth1 is set, or if Depth2 is set while breath is non-zero. The depth is
      // Depth2 * breath / 128 + Depth1 / 128: with Depth2 64, breath 0.5 and Depth1 32 that is
      // 0.25 + 0.25 = 0.5.
      const bool active = (breath_ != 0 && rec.Depth2 != 0) || rec.Depth1 != 0;
      // The phase is taken from the record only when the LFO turns on, so a running LFO keeps its
      // phase through later updates.
      if (active && !on) lfo.Phase = static_cast<float>(rec.Phase) / 128.0f;
      on = active;
      if (active) {
        depth = static_cast<float>(rec.Depth2) * breath_ / 128.0f + static_cast<float>(rec.Depth1) / 128.0f;
      }
    };
    update(params.CutoffLFO, f.CutoffLfo, f.CutoffLfoOn, f.CutoffLfoDepth);
    update(params.ResoLFO, f.ResoLfo, f.ResoLfoOn, f.ResoLfoDepth);
  }
}

// ---- rendering -----------------------------------------------------------------------

void LayerEngine::Render(float* const* chans, int channels, int32_t frames) {
  // The exchange clears the flag, so each SetData frees the voices once.
  if (VoicesReset.exchange(false, std::memory_order_acq_rel)) FreeAllVoices();
  if (rate_ > 0 && LoadRelaxed(*block_.On) != 0 && frames > 0 && channels > 0) {
    // The effects take up new states only in calls that render; with On at 0 they are neither
    // picked up nor run.
    effects_.Pickup(rate_);
    // At most eight channels receive anything.
    const int used = std::min(channels, kMaxOutputChannels);
    TBlockScratch::InPieces(frames, [&](int32_t at, int32_t n) {
      for (int i = 0; i < VoiceCount(); ++i) RenderVoice(VoiceAt(i), chans, used, at, n);
      // The effects run on each piece after every voice has been added into it.
      effects_.Process(chans, used, at, n);
    });
    // Finished voices are removed once per call, after all its pieces.
    EndVoices();
  }
  // Updated even when nothing was rendered, so the next call's notes glide from the last key
  // played.
  glideFromNote_ = lastNote_;
}

void LayerEngine::RenderVoice(LayerVoiceBase& v, float* const* chans, int used, int32_t at, int32_t n) {
  const int32_t mixMode = std::clamp(v.MixMode, 0, kMixModes - 1);
  // Outputs beyond the host's channels are dropped: 5.1 (six outputs) on a stereo host adds only
  // to two.
  const int outputs = std::min(kMixOutputs[mixMode], used);
  float* x = scratch_.Buffer(kLayerBuffer);
  float* out[7];
  for (int k = 0; k < 7; ++k) out[k] = scratch_.Buffer(kOutputBuffers + k);
  // In mono the layer buffer is output 0 itself, so Spread leaves it as it is.
  if (mixMode == 0) out[0] = x;
  for (int l = 0; l < kLayers; ++l) {
    LayerPart& part = Part(v, l);
    if (!part.On) continue;
    RenderChain(v, l, x, n);
    if (filterOn_[l]) part.Filter.ProcessFrames(x, n);
    Spread(part, mixMode, x, out, n);
    // Each layer is added as soon as it is spread, because the layer and output buffers are reused
    // by the next layer.
    for (int k = 0; k < outputs; ++k) plug::AddScaledSamples(chans[k] + at, out[k], masterGain_, n);
  }
}

void LayerEngine::Spread(LayerPart& part, int32_t mixMode, float* x, float* const* out, int32_t n) {
  TSynth2Pan* pans = part.Pans;
  // An amount unit without envelope at position 0 gives its output nothing.
  const auto amp = [n](TSynth2Pan& pan, const float* src, float* dst) {
    if (pan.EnvCount == 0 && !(pan.Position > 0)) std::fill_n(dst, n, 0.0f);
    pan.ApplyAmp(src, dst, n);
  };
  switch (mixMode) {
    case 0:  // out0 is x
      return;
    case 1:
      pans[kPanLR].PanMix(x, out[1], out[0], n);
      return;
    case 2:
      // Front-rear runs first and writes x back in place, so the centre and left-right units work
      // on what it leaves in x.
      pans[kPanFR].PanMix(x, x, out[3], n);
      amp(pans[kPanC], x, out[2]);
      pans[kPanLR].PanMix(x, out[1], out[0], n);
      return;
    case 3:
      pans[kPanFR].PanMix(x, x, out[2], n);
      pans[kPanLR].PanMix(x, out[1], out[0], n);
      // The rear signal that front-rear put in out[2] is split by the rear left-right unit into
      // out[3] and out[2].
      pans[kPanRearLR].PanMix(out[2], out[3], out[2], n);
      return;
    default:  // 5.1 and 6.1
      // The sub amount is taken from x before front-rear splits it. In 6.1 the rear centre is
      // taken from out[4] before the rear left-right unit splits out[4].
      amp(pans[kPanSW], x, out[3]);
      pans[kPanFR].PanMix(x, x, out[4], n);
      amp(pans[kPanC], x, out[2]);
      pans[kPanLR].PanMix(x, out[1], out[0], n);
      if (mixMode == 5) amp(pans[kPanSC], out[4], out[6]);
      pans[kPanRearLR].PanMix(out[4], out[5], out[4], n);
      return;
  }
}

void LayerEngine::EndVoices() {
  // VoiceCount is re-read on each round, and i stays where it is after a removal, so index i is
  // checked again.
  for (int i = 0; i < VoiceCount();) {
    LayerVoiceBase& v = VoiceAt(i);
    bool sounding = false;
    for (int l = 0; l < kLayers; ++l) {
      LayerPart& part = Part(v, l);
      if (!part.On) continue;
      // A layer ends when its chain has finished and its filter has finished or is off; a voice
      // with no layer still sounding is removed.
      if (ChainFinished(v, l) && (part.Filter.Finished() || !filterOn_[l])) {
        part.On = false;
      } else {
        sounding = true;
      }
    }
    if (sounding) {
      ++i;
    } else {
      RemoveVoiceAt(i);
    }
  }
}

}  // namespace tw::layer
