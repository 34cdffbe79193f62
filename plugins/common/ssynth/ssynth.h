#pragma once
// The analog voice units: the envelope engine TSynthUnit and the five blocks a
// voice of the analog synths chains together (oscillators, ring modulator
// "AM", wave-shaping modulator "FM", amplifier, resonant low-pass filter). The
// synths own the blocks and set their fields directly; the blocks offer only
// the few operations below. Every block works in place on one voice's buffer;
// the sine LFOs come from the tone generator, one tone state per LFO for the
// length of one block.
//
// Envelope time is counted in double: a float clock advanced by 1/rate stops
// moving after about six minutes, and a note held that long would never finish
// its release.

#include <cstdint>

#include "plugins/common/effectlib/effectlib.h"
#include "plugins/common/ssynth/ssynth_waves.h"

namespace tw {

// Every unit is a TEffect: Process runs ProcessFrames on the buffer in
// place, ProcessAdd adds what it makes of src into dst. Their flush threshold
// is 0.
class TSynthUnit : public plug::TEffect {
 public:
  static constexpr int kChannels = 8;

  TSynthUnit();
  // A copy draws from the same outside noise source as the original, or from
  // its own when the original drew from its own.
  TSynthUnit(const TSynthUnit& other);
  TSynthUnit& operator=(const TSynthUnit& other);

  void Process(plug::TWavBuffer& buf) override { ProcessFrames(buf.Data(), buf.Count()); }
  void ProcessAdd(const plug::TWavBuffer& src, plug::TWavBuffer& dst) override;

  // Renders frames samples in place; the base does nothing.
  virtual void ProcessFrames(float* x, int32_t frames);
  // Adds what ProcessFrames would make of src into dst (frames each); the
  // base renders into a copy block by block without allocating.
  virtual void ProcessAddFrames(const float* src, float* dst, int32_t frames);

  // Restarts the envelopes at the given rate; channels below `channels` start
  // their attack (enabled or not). Not virtual.
  void NoteOn(int32_t rate, int32_t channels);
  // One sample of time and of every enabled envelope channel.
  void Tick();
  // Every enabled channel into its release.
  void NoteOff();
  // Channel 0 has ended its release.
  bool Finished() const { return Stage[0] == 4 && Slope[0] == 0.0f; }
  bool FinishedSilent() const { return Finished() && Value[0] == 0.0f; }

  // The source WaveNoise draws from: the synth instance's own, or this unit's.
  void SetNoise(TSynthNoise* noise) { noise_ = noise != nullptr ? noise : &ownNoise_; }
  TSynthNoise& Noise() { return *noise_; }

  double Time = 0;         // seconds since NoteOn
  float InvRate = 0;
  int32_t Rate = 0;
  int32_t ChannelCount = 0;
  float Slope[kChannels] = {};
  int32_t Stage[kChannels] = {};
  float Value[kChannels] = {};
  // L0 (start; -1 or below: from the present value), L1, L2, L3 (release target).
  float Level[kChannels][4] = {};
  // T0, T1, T2 (ends of segments 0..2), T3 (T2 + release), T4 (end of the running release).
  float PointTime[kChannels][5] = {};
  bool Enabled[kChannels] = {};

 protected:
  // Puts channel 0 into the ended state with the given value.
  void EndChannel0(float value);

 private:
  TSynthNoise ownNoise_;
  TSynthNoise* noise_ = &ownNoise_;
};

// One LFO of the filter.
struct TSynthLfo {
  float Phase = 0;
  float Held = 0;
  TWaveFunc Wave = WaveSine;
  float Depth = 0;
  float RateSetting = 0;  // 0..1, mapped to a rate at every block
  bool On = false;
};

class TSynthFilter : public TSynthUnit {
 public:
  TSynthFilter();
  // Channel 0 moves the cutoff, channel 1 the resonance.
  void NoteOn(int32_t rate, int32_t channels) { TSynthUnit::NoteOn(rate, channels); }
  void ProcessFrames(float* x, int32_t frames) override;

  float Cutoff = 0, Resonance = 0;
  float CutoffTarget = 0;     // 0..1 of half the rate
  float ResonanceTarget = 0;  // -1..1
  TSynthLfo CutoffLfo;
  TSynthLfo ResonanceLfo;
  float X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
};

class TSynthAmp : public TSynthUnit {
 public:
  TSynthAmp();
  void ProcessFrames(float* x, int32_t frames) override;
};

// The fields both oscillators share (Pelmor's TSynthOscillator3 and Quillet's
// TSynthOscillator) and their operations.
class TSynthOscillatorBase : public TSynthUnit {
 public:
  // Pitch in semitones (69 = 440 Hz): at once, or gliding over GlideTime^2
  // seconds in equal steps of pitch when the unit already sounds.
  void SetNote(float note);
  // The same with a fixed 40 ms glide (pitch bend).
  void SetNoteBend(float note);
  void SetPulseWidth(float x);
  void SetPwmLfoDepth(float x);
  void SetPwmLfoRate(float x);
  void SetPitchLfoRate(float x);

  TWaveFunc Wave;
  float Phase = 0;
  float Held = 0;  // the main wave's noise value (Quillet's oscillator)
  float Increment = 0;
  float Level = 0;  // output gain
  float GlideTime = 0;
  uint32_t GlideCount = 0;
  float GlideRatio = 0;
  float PulseWidth = 0;  // 0..1, 0.5 = no warp
  bool PwmActive = false;
  uint32_t PwCount = 0;
  float PwStep = 0;
  float PwmLfoPhase = 0, PwmLfoHeld = 0;
  TWaveFunc PwmLfoWave = WaveSine;
  float PwmLfoDepth = 0;
  float PwmLfoIncrement = 0;
  bool PwmLfoOn = false;
  uint32_t PwmDepthCount = 0;
  float PwmDepthStep = 0;
  float PitchLfoPhase = 0, PitchLfoHeld = 0;
  TWaveFunc PitchLfoWave = WaveSine;
  float PitchLfoDepth = 0;  // the pitch swings by +-depth^2 octaves
  float PitchLfoIncrement = 0;
  bool PitchLfoOn = false;

 protected:
  explicit TSynthOscillatorBase(TWaveFunc wave) : Wave(wave) {}
  // wrapPhase: Pelmor's oscillator keeps its phase in [0, 1); Quillet's lets
  // it run to 2 and wraps by one, sampling any-phase shapes.
  template <bool kUnitPhase, bool kAdd>
  void Render(float* x, int32_t frames);
};

class TSynthOscillator3 : public TSynthOscillatorBase {
 public:
  TSynthOscillator3() : TSynthOscillatorBase(WaveSine01) {}
  void ProcessFrames(float* x, int32_t frames) override;
  void ProcessAddFrames(const float* src, float* dst, int32_t frames) override;
};

class TSynthOscillator : public TSynthOscillatorBase {
 public:
  TSynthOscillator() : TSynthOscillatorBase(WaveSine) {}
  void ProcessFrames(float* x, int32_t frames) override;
  void ProcessAddFrames(const float* src, float* dst, int32_t frames) override;
};

// "AM": x := (m*x*Mix + (1 - Mix)*x) * Gain with m the unit's own wave.
class TSynthRingMod : public TSynthUnit {
 public:
  void ProcessFrames(float* x, int32_t frames) override;
  void SetNote(float note);
  void SetNoteBend(float note);
  void SetWarp(float x);
  void SetLfoRate(float x);

  TWaveFunc Wave = WaveSine;
  float Phase = 0;
  float Held = 0;
  float Increment = 0;
  float Gain = 0;
  float Mix = 0;
  float GlideTime = 0;
  uint32_t GlideCount = 0;
  float GlideRatio = 0;
  float Warp = 0;  // 0..1, 0.5 = none
  bool WarpActive = false;
  uint32_t WarpCount = 0;
  float WarpStep = 0;
  float LfoPhase = 0, LfoHeld = 0;
  TWaveFunc LfoWave = WaveSine;
  float LfoDepth = 0;
  float LfoIncrement = 0;
  bool LfoOn = false;
};

// "FM": the input sample becomes the phase of the unit's wave.
class TSynthFreqMod : public TSynthUnit {
 public:
  void ProcessFrames(float* x, int32_t frames) override;

  float Held = 0;
  TWaveFunc Wave = WaveSine;
  float Scale = 0;
  float Offset = 0;
  float Gain = 0;
  float Mix = 0;
};

}  // namespace tw
