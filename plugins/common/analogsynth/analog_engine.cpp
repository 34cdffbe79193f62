/*
 * Turns MIDI messages and a shared patch array into mono audio summed into every output channel,
 * for a polyphonic engine (Pelmor, a pool of voices) and a monophonic one (Quillet, one voice with
 * a held-key stack). A recalculation (ApplyPatch) first pushes patch values into each voice's
 * units with ConfigureVoice, then Derive caches the values that per-note and per-controller
 * routines read from derived_. Note, aftertouch, wheel and bend events then reapply pitch, pulse
 * width, LFO and envelope settings from those cached values. Render runs each voice's units in a
 * fixed chain and scales the result by the master gain.
 */
#include "plugins/common/analogsynth/analog_engine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "plugins/common/synthground/relaxed.h"

namespace tw::analog {

namespace {

constexpr float kHalfPi = static_cast<float>(std::numbers::pi / 2);

// The wave of a selector value among n + 1 choices; a value past them leaves
// the wave as it is.
void PickWave(TWaveFunc& wave, float v, const TWaveFunc* table, int n) {
  // Example with n = 5: v = 0.62 gives 3.1, which rounds to entry 3; a negative v gives a negative
  // index and the wave is left unchanged.
  const double index = std::nearbyint(static_cast<double>(n) * v);
  if (index >= 0 && index <= n) wave = table[static_cast<int>(index)];
}

// Six choices (n = 5), used for every LFO and for the AM and FM waves.
void PickAnyWave(TWaveFunc& wave, float v) { PickWave(wave, v, kAnyPhaseWaves, 5); }

// The oscillator's own wave: five [0, 1) shapes in Pelmor, six in Quillet.
void PickOscWave(TSynthOscillator3& osc, float v) { PickWave(osc.Wave, v, kUnitPhaseWaves, 4); }
void PickOscWave(TSynthOscillator& osc, float v) { PickAnyWave(osc.Wave, v); }

// Maps a 0..1 setting to -1..1 around its centre: 0 gives -1, 0.5 gives 0, 1 gives 1.
float Sense(float v) { return (v - 0.5f) * 2.0f; }

// An envelope time: raised to 0.01 when below it, then squared (seconds).
float EnvelopeTime(float velocity, const float pair[2]) {
  // Example: velocity 1 with pair {0.3, 0.4} gives 0.5 * 0.4 + 0.3 = 0.5, so 0.25 s; the floor
  // means the shortest time is 0.0001 s.
  const float t = std::max((velocity - 0.5f) * pair[1] + pair[0], 0.01f);
  return t * t;
}

// Unlike EnvelopeTime there is no floor, so the result can fall below zero or rise above one.
float VelocityLevel(float velocity, const float pair[2]) { return (velocity - 0.5f) * pair[1] + pair[0]; }

// Writes one channel's four envelope points; times are cumulative from note start, and points 1
// and 2 share td, so the sustain level is reached at the same time as the decay ends.
void SetPoints(TSynthUnit& u, int channel, float l0, float l1, float l2, float l3, float ta,
               float td, float tr) {
  u.Level[channel][0] = l0;
  u.Level[channel][1] = l1;
  u.Level[channel][2] = l2;
  u.Level[channel][3] = l3;
  u.PointTime[channel][0] = ta;
  u.PointTime[channel][1] = td;
  u.PointTime[channel][2] = td;
  u.PointTime[channel][3] = tr;
  u.Enabled[channel] = true;
}

}  // namespace

// --- TAnalogVoice ------------------------------------------------------------

template <class Osc>
void TAnalogVoice<Osc>::UseNoise(TSynthNoise* noise) {
  // All six units of a voice draw from the one noise source the engine passes in.
  TSynthUnit* units[6] = {&Osc1, &Osc2, &Amp, &Filter, &RingMod, &FreqMod};
  for (TSynthUnit* u : units) u->SetNoise(noise);
}

template <class Osc>
bool TAnalogVoice<Osc>::Ended(bool filterOn) const {
  return Amp.FinishedSilent() && (!filterOn || Filter.Finished());
}

// Explicit instantiations let other files use both voice types without seeing these member
// definitions.
template struct TAnalogVoice<TSynthOscillator3>;
template struct TAnalogVoice<TSynthOscillator>;

// --- TAnalogEngine -----------------------------------------------------------

TAnalogEngine::TAnalogEngine(TAnalogKind kind, TAnalogSynthPatch& patch) : Patch(patch), kind_(kind) {}

// Relaxed atomic access, so the window can change a single value while audio runs; there is no
// ordering between different values.
float TAnalogEngine::Get(int index) const { return LoadRelaxed(Patch.Values[index]); }

void TAnalogEngine::Set(int index, float value) { StoreRelaxed(Patch.Values[index], value); }

// Only the low byte of Active counts; Derive writes that byte from the master-on setting.
bool TAnalogEngine::Renders() const { return (LoadRelaxed(Patch.Active) & 0xFF) != 0; }

// Called from both engine constructors as well as after a patch is written.
void TAnalogEngine::SetControllerDefaults() {
  PitchBend = 0;
  ModWheel = 0;
  Aftertouch = 0;
  // Pelmor's PWM LFOs always run; Quillet's wait for controller 2.
  PwmLfoAmount = kind_ == TAnalogKind::Pelmor ? 1.0f : 0.0f;
}

void TAnalogEngine::SetDefaultPatch() {
  const float* v = DefaultSettings(kind_);
  for (int i = 0; i < kSettingCount; ++i) {
    // A negative entry in the column leaves that setting as it is.
    if (v[i] >= 0) Set(i, v[i]);
  }
  SetControllerDefaults();
}

void TAnalogEngine::SetInitPatch() {
  const float* v = ClearSettings(kind_);
  for (int i = 0; i < kSettingCount; ++i) {
    if (v[i] >= 0) Set(i, v[i]);
  }
  SetControllerDefaults();
}

bool TAnalogEngine::SharedController(uint32_t controller, uint32_t value) {
  int index;
  switch (controller) {
    case 7: index = kMasterLevel; break;
    case 71: index = kResonance; break;
    case 72: index = kReleaseTime; break;
    case 73: index = kAttackTime; break;
    case 74: index = kCutoff; break;
    default: return false;
  }
  // Maps 0..127 to 0..1; 127 gives exactly 1.
  Set(index, static_cast<float>(value) / 127.0f);
  return true;
}

void TAnalogEngine::Derive() {
  TAnalogDerived& d = derived_;
  const int bases[3] = {kOsc1, kOsc2, kAm};
  for (int u = 0; u < 3; ++u) {
    const int b = bases[u];
    TAnalogDerived::Unit& unit = d.Units[u];
    // Example: detune 0.6 and transpose 0.75 give 0.1 + 0.25 * 24 = 6.1 semitones.
    unit.PitchOffset = Get(b + kDetune) - 0.5f + (Get(b + kTranspose) - 0.5f) * 24.0f;
    unit.PulseBase = Get(b + kPulseWidth);
    unit.PulseAfterSense = Sense(Get(b + kPulseAfterSense));
    unit.PulseVelSense = Sense(Get(b + kPulseVelSense));
    unit.PitchLfoDepth = Get(b + kPitchLfo + 1);
    // Only the two oscillators read a PWM LFO depth; the AM unit keeps 0.
    unit.PwmLfoDepth = u < 2 ? Get(b + kPwmLfo + 1) : 0.0f;
  }
  d.Osc2On = Get(kOsc2On) > 0;
  d.AmOn = Get(kAmOn) > 0;
  d.FmOn = Get(kFmOn) > 0;
  d.FilterOn = Get(kFilterOn) > 0;
  // Five value/sense pairs at a stride of two from kAttackLevel, in the order the header gives for
  // Pair.
  for (int k = 0; k < 5; ++k) {
    d.Pair[k][0] = Get(kAttackLevel + 2 * k);
    d.Pair[k][1] = Sense(Get(kAttackLevel + 2 * k + 1));
  }
  for (int k = 0; k < 6; ++k) {
    // Filter levels are mapped from 0..1 to -1..1; the first three pairs belong to cutoff and the
    // last three to resonance.
    d.FilterPair[k][0] = 2.0f * Get(kAttackCutoff + 2 * k) - 1.0f;
    d.FilterPair[k][1] = Sense(Get(kAttackCutoff + 2 * k + 1));
  }
  // A full master level gives gain 0.5; BendRange runs 0..12 semitones and MasterTune ±0.5.
  d.MasterGain = Get(kMasterLevel) * 0.5f;
  d.BendRange = Get(kBendRange) * 12.0f;
  d.MasterTune = Get(kMasterTune) - 0.5f;
  const int32_t active = LoadRelaxed(Patch.Active);
  // Only the low byte is replaced; the other bits of Active keep their value.
  StoreRelaxed(Patch.Active, (active & ~0xFF) | (Get(kMasterOn) > 0 ? 1 : 0));
}

template <class Osc>
void TAnalogEngine::ConfigureVoice(TAnalogVoice<Osc>& v) {
  // Reads the patch directly rather than derived_, which is why ApplyPatch may call it before
  // Derive.
  Osc* oscs[2] = {&v.Osc1, &v.Osc2};
  const int bases[2] = {kOsc1, kOsc2};
  for (int k = 0; k < 2; ++k) {
    Osc& o = *oscs[k];
    const int b = bases[k];
    PickOscWave(o, Get(b + kWave));
    PickAnyWave(o.PitchLfoWave, Get(b + kPitchLfo));
    PickAnyWave(o.PwmLfoWave, Get(b + kPwmLfo));
    // Levels and mixes in 0..1 become 0..π/2.
    o.Level = Get(b + kLevel) * kHalfPi;
    o.SetPitchLfoRate(Get(b + kPitchLfo + 2));
    o.SetPwmLfoRate(Get(b + kPwmLfo + 2));
    o.GlideTime = Get(kGlide);
  }
  TSynthRingMod& am = v.RingMod;
  PickAnyWave(am.Wave, Get(kAm + kWave));
  PickAnyWave(am.LfoWave, Get(kAm + kPitchLfo));
  am.Gain = 1;
  am.Mix = Get(kAm + kLevel) * kHalfPi;
  am.SetLfoRate(Get(kAm + kPitchLfo + 2));
  am.GlideTime = Get(kGlide);
  TSynthFreqMod& fm = v.FreqMod;
  PickAnyWave(fm.Wave, Get(kFmWave));
  fm.Gain = 1;
  fm.Mix = Get(kFmLevel) * kHalfPi;
  const float detune = Get(kFmDetune);
  // Detune 0.5 gives a scale of 1.0, detune 1 gives 4.
  fm.Scale = 4.0f * detune * detune;
  fm.Offset = Get(kFmPhase);
  TSynthFilter& f = v.Filter;
  f.CutoffTarget = Get(kCutoff);
  f.ResonanceTarget = 2.0f * Get(kResonance) - 1.0f;
  TSynthLfo* lfos[2] = {&f.CutoffLfo, &f.ResonanceLfo};
  const int lfoBases[2] = {kCutoffLfo, kResonanceLfo};
  for (int k = 0; k < 2; ++k) {
    PickAnyWave(lfos[k]->Wave, Get(lfoBases[k]));
    lfos[k]->Depth = Get(lfoBases[k] + 1);
    // A filter LFO runs only when its depth is above zero.
    lfos[k]->On = lfos[k]->Depth > 0;
    lfos[k]->RateSetting = Get(lfoBases[k] + 2);
  }
}

template <class Osc>
void TAnalogEngine::SetVoiceEnvelopes(TAnalogVoice<Osc>& v, float velocity, bool legatoStart) {
  const TAnalogDerived& d = derived_;
  // Decay and release times add onto the attack time, because the envelope points are measured
  // from note start.
  const float ta = EnvelopeTime(velocity, d.Pair[2]);
  const float td = ta + EnvelopeTime(velocity, d.Pair[3]);
  const float tr = td + EnvelopeTime(velocity, d.Pair[4]);
  const float attack = VelocityLevel(velocity, d.Pair[0]);
  // Without legato the amplifier starts from 0; the end level is always 0.
  SetPoints(v.Amp, 0, legatoStart ? -1.0f : 0.0f, attack, VelocityLevel(velocity, d.Pair[1]), 0,
            ta, td, tr);
  for (int channel = 0; channel < 2; ++channel) {
    // Channel 0 takes FilterPair 0..2 (cutoff) and channel 1 takes 3..5 (resonance).
    const float(*pairs)[2] = d.FilterPair + 3 * channel;
    const float a = VelocityLevel(velocity, pairs[0]);
    // Without legato the filter starts at its attack level, so that stage holds a flat level.
    SetPoints(v.Filter, channel, legatoStart ? -1.0f : a, a, VelocityLevel(velocity, pairs[1]),
              VelocityLevel(velocity, pairs[2]), ta, td, tr);
  }
}

template <class Osc>
void TAnalogEngine::SetVoicePwm(TAnalogVoice<Osc>& v, float velocity) {
  const auto width = [&](const TAnalogDerived::Unit& u) {
    // Example: base 0.5, no aftertouch, velocity 1 and velocity sense 0.2 give a width of 0.7.
    return Aftertouch * u.PulseAfterSense + u.PulseBase + velocity * u.PulseVelSense;
  };
  Osc* oscs[2] = {&v.Osc1, &v.Osc2};
  for (int k = 0; k < 2; ++k) {
    const float pw = width(derived_.Units[k]);
    oscs[k]->SetPulseWidth(pw);
    // PWM counts as active only when the width differs from exactly 0.5.
    oscs[k]->PwmActive = pw != 0.5f;
  }
  const float w = width(derived_.Units[2]);
  v.RingMod.SetWarp(w);
  v.RingMod.WarpActive = w != 0.5f;
}

template <class Osc>
void TAnalogEngine::SetVoicePwmLfo(TAnalogVoice<Osc>& v) {
  Osc* oscs[2] = {&v.Osc1, &v.Osc2};
  for (int k = 0; k < 2; ++k) {
    Osc& o = *oscs[k];
    // The phase resets only when the LFO switches from off to on, so a running LFO keeps its phase
    // when the amount changes; the depth is left alone while the LFO is off.
    if (!o.PwmLfoOn && PwmLfoAmount != 0) o.PwmLfoPhase = 0;
    o.PwmLfoOn = PwmLfoAmount != 0;
    if (o.PwmLfoOn) o.SetPwmLfoDepth(PwmLfoAmount * derived_.Units[k].PwmLfoDepth);
  }
}

template <class Osc>
void TAnalogEngine::SetVoiceModWheel(TAnalogVoice<Osc>& v) {
  Osc* oscs[2] = {&v.Osc1, &v.Osc2};
  for (int k = 0; k < 2; ++k) {
    Osc& o = *oscs[k];
    // Same off-to-on phase reset as the PWM LFO; the wheel scales the depth, so a wheel of 0 stops
    // the pitch LFOs of both oscillators and the AM unit.
    if (!o.PitchLfoOn && ModWheel != 0) o.PitchLfoPhase = 0;
    o.PitchLfoOn = ModWheel != 0;
    if (o.PitchLfoOn) o.PitchLfoDepth = ModWheel * derived_.Units[k].PitchLfoDepth;
  }
  TSynthRingMod& am = v.RingMod;
  if (!am.LfoOn && ModWheel != 0) am.LfoPhase = 0;
  am.LfoOn = ModWheel != 0;
  if (am.LfoOn) am.LfoDepth = ModWheel * derived_.Units[2].PitchLfoDepth;
}

template <class Osc>
void TAnalogEngine::SetVoicePitch(TAnalogVoice<Osc>& v, float note, bool bend) {
  const auto pitch = [&](int unit, TWaveFunc wave) {
    // Sum in semitones of the note, the current bend, the unit's detune and transpose, and the
    // master tune.
    float n = note + PitchBend + derived_.Units[unit].PitchOffset + derived_.MasterTune;
    if (wave == WaveNoise) n += 12;  // sample and hold an octave up
    return n;
  };
  Osc* oscs[2] = {&v.Osc1, &v.Osc2};
  for (int k = 0; k < 2; ++k) {
    const float n = pitch(k, oscs[k]->Wave);
    if (bend) {
      oscs[k]->SetNoteBend(n);
    } else {
      oscs[k]->SetNote(n);
    }
  }
  const float n = pitch(2, v.RingMod.Wave);
  if (bend) {
    v.RingMod.SetNoteBend(n);
  } else {
    v.RingMod.SetNote(n);
  }
}

template <class Osc>
void TAnalogEngine::RenderVoice(TAnalogVoice<Osc>& v, float* buf, int32_t frames) {
  v.Osc1.ProcessFrames(buf, frames);
  // Osc1 writes the buffer and Osc2 adds into it; AM and FM then rework the mix in place, and the
  // amplifier is always applied last.
  if (derived_.Osc2On) v.Osc2.ProcessAddFrames(buf, buf, frames);
  if (derived_.AmOn) v.RingMod.ProcessFrames(buf, frames);
  if (derived_.FmOn) v.FreqMod.ProcessFrames(buf, frames);
  v.Amp.ProcessFrames(buf, frames);
}

void TAnalogEngine::AddToChannels(const float* buf, float** chans, int32_t channels,
                                  int32_t frames) const {
  const float gain = derived_.MasterGain;
  // A zero master gain adds nothing, and a gain of exactly 1 skips the multiply; the same mono
  // buffer goes into every channel.
  if (gain == 0) return;
  for (int32_t c = 0; c < channels; ++c) {
    float* out = chans[c];
    if (gain == 1) {
      for (int32_t i = 0; i < frames; ++i) out[i] += buf[i];
    } else {
      for (int32_t i = 0; i < frames; ++i) out[i] += gain * buf[i];
    }
  }
}

// --- Pelmor ------------------------------------------------------------------

TPelmorEngine::TPelmorEngine(TAnalogSynthPatch& patch, int voices)
    : TAnalogEngine(TAnalogKind::Pelmor, patch), voices_(voices) {
  // Sets PwmLfoAmount to 1, so Pelmor's PWM LFOs run from the start.
  SetControllerDefaults();
}

void TPelmorEngine::ApplyPatch() {
  // Units are configured first, then Derive refreshes derived_ before the per-voice routines read
  // it.
  for (int i = 0; i < voices_.Count(); ++i) ConfigureVoice(voices_[i]);
  Derive();
  for (int i = 0; i < voices_.Count(); ++i) {
    Voice& v = voices_[i];
    SetVoicePitch(v, static_cast<float>(v.Key), false);
    SetVoicePwm(v, v.Velocity);
    SetVoiceModWheel(v);
    SetVoicePwmLfo(v);
  }
}

void TPelmorEngine::NoteOn(int32_t key, float velocity) {
  // When Add returns null the note is dropped and no other voice is touched.
  Voice* v = voices_.Add();
  if (v == nullptr) return;  // every voice sounds: the note is dropped whole
  *v = Voice();
  // The assignment replaces every unit, so the shared noise source is attached again afterwards.
  v->UseNoise(&noise_);
  v->Key = key;
  v->Velocity = velocity;
  ConfigureVoice(*v);
  SetVoiceEnvelopes(*v, velocity, false);
  SetVoicePwm(*v, velocity);
  SetVoicePwmLfo(*v);
  const int32_t rate = PlugRate.load(std::memory_order_relaxed);
  // The envelopes are set before the amplifier and filter are started.
  v->Amp.NoteOn(rate, 1);
  v->Filter.NoteOn(rate, 2);
  v->Osc1.NoteOn(rate, 0);
  v->Osc2.NoteOn(rate, 0);
  v->RingMod.NoteOn(rate, 0);
  v->FreqMod.NoteOn(rate, 0);
  SetVoicePitch(*v, static_cast<float>(key), false);
  SetVoiceModWheel(*v);
}

void TPelmorEngine::ReleaseKey(int32_t key) {
  for (int i = 0; i < voices_.Count(); ++i) {
    Voice& v = voices_[i];
    if (v.Key != key) continue;
    // Every voice on this key is released, since repeated note-ons on one key each take a voice of
    // their own.
    TSynthUnit* units[6] = {&v.Osc1, &v.Osc2, &v.Amp, &v.Filter, &v.RingMod, &v.FreqMod};
    for (TSynthUnit* u : units) u->NoteOff();
  }
}

int TPelmorEngine::Midi(uint32_t msg) {
  // Status sits in the low byte and the two data bytes in the next two; masking with 0xF0 drops
  // the channel.
  const uint32_t status = msg & 0xF0;
  const uint32_t d1 = (msg >> 8) & 0xFF;
  const uint32_t d2 = (msg >> 16) & 0xFF;
  switch (status) {
    case 0x80:
      ReleaseKey(static_cast<int32_t>(d1));
      return kNothing;
    case 0x90:
      // A note-on with velocity 0 counts as a release, as MIDI allows.
      if (d2 > 0) {
        NoteOn(static_cast<int32_t>(d1), static_cast<float>(d2) / 127.0f);
      } else {
        ReleaseKey(static_cast<int32_t>(d1));
      }
      return kNothing;
    case 0xB0:
      // Controller 1 (the mod wheel) is handled here and does not reach SharedController.
      if (d1 == 1) {
        ModWheel = static_cast<float>(d2) / 127.0f;
        for (int i = 0; i < voices_.Count(); ++i) SetVoiceModWheel(voices_[i]);
        return kNothing;
      }
      if (SharedController(d1, d2)) return kRecalculate | kRedraw;
      if (d1 == 120 || d1 == 123) {
        FreeAll();
        return kNothing;
      }
      if (d1 == 121) {
        SetInitPatch();
        return kRecalculate;
      }
      return kNothing;
    case 0xD0:
      // Channel pressure carries its value in the first data byte.
      Aftertouch = static_cast<float>(d1) / 127.0f;
      for (int i = 0; i < voices_.Count(); ++i) SetVoicePwm(voices_[i], voices_[i].Velocity);
      return kNothing;
    case 0xE0:
      // Example: d1 = 0 and d2 = 64 give 8192, so no bend; 127/127 gives 16383, just under
      // +BendRange.
      PitchBend = (static_cast<float>(d1 + d2 * 128) - 8192.0f) / 8192.0f * derived_.BendRange;
      for (int i = 0; i < voices_.Count(); ++i) {
        SetVoicePitch(voices_[i], static_cast<float>(voices_[i].Key), true);
      }
      return kNothing;
    default:
      return kNothing;
  }
}

void TPelmorEngine::Render(float** chans, int32_t channels, int32_t frames) {
  float* buf = scratch_.Buffer(0);
  for (int i = 0; i < voices_.Count(); ++i) {
    Voice& v = voices_[i];
    // A voice whose amplifier has ended feeds silence, so the filter can still ring out.
    if (v.Amp.FinishedSilent()) {
      std::fill_n(buf, frames, 0.0f);
    } else {
      RenderVoice(v, buf, frames);
    }
    // Each voice is filtered and added on its own, so filter state never mixes between voices.
    if (derived_.FilterOn) v.Filter.ProcessFrames(buf, frames);
    AddToChannels(buf, chans, channels, frames);
  }
}

void TPelmorEngine::EndCall() {
  // The index advances only when the voice is kept, and Ended is passed FilterOn so a voice whose
  // filter is still sounding is kept.
  for (int i = 0; i < voices_.Count();) {
    if (voices_[i].Ended(derived_.FilterOn)) {
      voices_.RemoveAt(i);
    } else {
      ++i;
    }
  }
}

// --- Quillet -----------------------------------------------------------------

TQuilletEngine::TQuilletEngine(TAnalogSynthPatch& patch)
    : TAnalogEngine(TAnalogKind::Quillet, patch) {
  // Quillet's one voice is attached to the noise source once, for the life of the engine.
  voice_.UseNoise(&noise_);
  SetControllerDefaults();
}

// Reports 1 until the amplifier, and the filter when it is on, have finished.
int TQuilletEngine::SoundingVoices() const { return voice_.Ended(derived_.FilterOn) ? 0 : 1; }

void TQuilletEngine::SetDefaultPatch() {
  TAnalogEngine::SetDefaultPatch();
  Velocity = 0;
}

void TQuilletEngine::SetInitPatch() {
  TAnalogEngine::SetInitPatch();
  Velocity = 0;
}

void TQuilletEngine::Update(bool envelopes) {
  // No pitch before the first note: that note starts at its own pitch rather
  // than gliding up from key 0.
  if (played_) SetVoicePitch(voice_, CurrentNote, false);
  SetVoicePwm(voice_, Velocity);
  SetVoiceModWheel(voice_);
  SetVoicePwmLfo(voice_);
  if (envelopes) SetVoiceEnvelopes(voice_, Velocity, true);
}

void TQuilletEngine::ApplyPatch() {
  ConfigureVoice(voice_);
  Derive();
  Update(true);
}

void TQuilletEngine::NoteOn(int32_t key, float velocity) {
  Velocity = velocity;
  SetVoiceEnvelopes(voice_, Velocity, true);
  const int32_t rate = PlugRate.load(std::memory_order_relaxed);
  // The amplifier and filter restart only when no key was held, so later keys change the pitch
  // legato without retriggering.
  if (heldCount_ == 0) {
    voice_.Amp.NoteOn(rate, 1);
    voice_.Filter.NoteOn(rate, 2);
  }
  // Example: with 256 keys held, entries 1..255 move down one place and the new key goes in at
  // 255.
  if (heldCount_ == kHeldKeys) {  // full: the oldest key goes
    std::copy(held_ + 1, held_ + kHeldKeys, held_);
    --heldCount_;
  }
  // The newest key is always on top of the stack, and its pitch is the one that sounds.
  held_[heldCount_++] = key;
  CurrentNote = static_cast<float>(key);
  played_ = true;
  // Unlike Pelmor, the oscillators start after the held stack is updated and before the pitch is
  // set.
  voice_.Osc1.NoteOn(rate, 5);
  voice_.Osc2.NoteOn(rate, 5);
  voice_.RingMod.NoteOn(rate, 0);
  voice_.FreqMod.NoteOn(rate, 0);
  SetVoicePitch(voice_, CurrentNote, false);
  SetVoicePwm(voice_, Velocity);
}

void TQuilletEngine::NoteOff(int32_t key) {
  // std::remove drops every copy of the key; a key that is not held leaves the count as it was.
  heldCount_ = static_cast<int>(std::remove(held_, held_ + heldCount_, key) - held_);
  if (heldCount_ == 0) {
    TSynthUnit* units[6] = {&voice_.Osc1, &voice_.Osc2, &voice_.Amp, &voice_.Filter,
                            &voice_.RingMod, &voice_.FreqMod};
    for (TSynthUnit* u : units) u->NoteOff();
    return;
  }
  // Falls back to the most recently pressed key still held, with no envelope restart.
  CurrentNote = static_cast<float>(held_[heldCount_ - 1]);
  SetVoicePitch(voice_, CurrentNote, false);
}

int TQuilletEngine::Midi(uint32_t msg) {
  const uint32_t status = msg & 0xF0;
  const uint32_t d1 = (msg >> 8) & 0xFF;
  const uint32_t d2 = (msg >> 16) & 0xFF;
  switch (status) {
    case 0x80:
      NoteOff(static_cast<int32_t>(d1));
      return kNothing;
    case 0x90:
      if (d2 > 0) {
        NoteOn(static_cast<int32_t>(d1), static_cast<float>(d2) / 127.0f);
      } else {
        NoteOff(static_cast<int32_t>(d1));
      }
      return kNothing;
    case 0xB0:
      switch (d1) {
        case 1:
          ModWheel = static_cast<float>(d2) / 127.0f;
          SetVoiceModWheel(voice_);
          return kNothing;
        case 2:
          PwmLfoAmount = static_cast<float>(d2) / 127.0f;
          SetVoicePwmLfo(voice_);
          return kNothing;
        case 5:
          // Glide is written into the patch because ConfigureVoice reads it, hence the recalculate
          // request.
          Set(kGlide, static_cast<float>(d2) / 127.0f);
          return kRecalculate | kRedraw;
        case 120:
        case 123:
          // Emptying the stack first makes NoteOff release every unit, whatever key is passed.
          heldCount_ = 0;
          NoteOff(-1);  // releases: the stack is empty
          return kNothing;
        case 121:
          SetInitPatch();
          return kRecalculate;
        default:
          // Any other controller is tried against the shared table; unknown ones do nothing.
          return SharedController(d1, d2) ? kRecalculate | kRedraw : kNothing;
      }
    case 0xD0:
      Aftertouch = static_cast<float>(d1) / 127.0f;
      SetVoicePwm(voice_, Velocity);
      return kNothing;
    case 0xE0:
      PitchBend = (static_cast<float>(d1 + d2 * 128) - 8192.0f) / 8192.0f * derived_.BendRange;
      SetVoicePitch(voice_, CurrentNote, true);
      return kNothing;
    default:
      return kNothing;
  }
}

void TQuilletEngine::Render(float** chans, int32_t channels, int32_t frames) {
  float* buf = scratch_.Buffer(0);
  // The buffer is filled only while the amplifier sounds; otherwise it may hold the previous
  // block's samples.
  const bool sounding = !voice_.Amp.FinishedSilent();
  if (sounding) RenderVoice(voice_, buf, frames);
  bool made = sounding;
  // The filter keeps running after the amplifier ends until the filter itself finishes, and the
  // buffer is zeroed first so it processes silence.
  if (derived_.FilterOn && (!voice_.Filter.Finished() || sounding)) {
    if (!made) std::fill_n(buf, frames, 0.0f);
    voice_.Filter.ProcessFrames(buf, frames);
    made = true;
  }
  // Nothing is added once both the amplifier and the filter (if on) have finished.
  if (made) AddToChannels(buf, chans, channels, frames);
}

}  // namespace tw::analog
