#pragma once
// The sound engines of Pelmor (polyphonic) and Quillet (monophonic), apart from
// the plug-in glue: the live patch, the values derived from it, the voices and
// their routines, the MIDI tables and the rendering. An engine does not know
// about threads: every routine except the patch field accessors runs with the
// engine to itself (on the audio side inside its pass, or on the user-
// interface side while the audio side is held off). Patch fields are read and
// written with relaxed atomic accesses, since the window edits single values
// while the audio side plays.

#include <atomic>
#include <cstdint>

#include "plugins/common/analogsynth/analog_patch.h"
#include "plugins/common/ssynth/ssynth.h"
#include "plugins/common/synthground/block_scratch.h"
#include "plugins/common/synthground/voice_pool.h"

namespace tw::analog {

// One voice: six units and the note it plays.
template <class Osc>
struct TAnalogVoice {
  Osc Osc1, Osc2;
  TSynthAmp Amp;
  TSynthFilter Filter;
  TSynthRingMod RingMod;
  TSynthFreqMod FreqMod;
  float Velocity = 0;  // 0..1
  int32_t Key = 0;

  void UseNoise(TSynthNoise* noise);
  // The amplifier has ended silent and the filter is off or has ended.
  bool Ended(bool filterOn) const;
};

// What the recalculation derives from the patch.
struct TAnalogDerived {
  struct Unit {
    float PitchOffset = 0;  // Detune - 0.5 + (Trnspse - 0.5) * 24
    float PulseBase = 0, PulseAfterSense = 0, PulseVelSense = 0;
    float PitchLfoDepth = 0;
    float PwmLfoDepth = 0;
  };
  Unit Units[3];  // osc 1, osc 2, AM
  bool Osc2On = false, AmOn = false, FmOn = false, FilterOn = false;
  float Pair[5][2] = {};        // attack level, sustain level, attack, decay, release time: value, sense
  float FilterPair[6][2] = {};  // attack, sustain, release cutoff; the same of the resonance
  float MasterGain = 0, BendRange = 0, MasterTune = 0;
};

class TAnalogEngine {
 public:
  // patch: the live state block, which the library owns.
  TAnalogEngine(TAnalogKind kind, TAnalogSynthPatch& patch);
  virtual ~TAnalogEngine() = default;
  TAnalogEngine(const TAnalogEngine&) = delete;
  TAnalogEngine& operator=(const TAnalogEngine&) = delete;

  TAnalogKind Kind() const { return kind_; }

  // The live patch (GetData hands out its address).
  TAnalogSynthPatch& Patch;
  float Get(int index) const;
  void Set(int index, float value);

  // The sample rate of the last PostWave; 0 until the first.
  std::atomic<int32_t> PlugRate{0};
  // Raised whenever the audio side changed a value the window shows; the
  // window redraws the controls whose values moved.
  std::atomic<uint32_t> RedrawRequests{0};

  // Writes the default or the Clear column and resets the controller values
  // (the caller then recalculates).
  virtual void SetDefaultPatch();
  virtual void SetInitPatch();
  // The recalculation's body, for a known rate: the voices reconfigured and
  // the derived values computed; the caller holds the audio side off (or is
  // it) and raises the change counter.
  virtual void ApplyPatch() = 0;
  // What a MIDI message asks of the caller beyond the engine.
  enum MidiResult : int { kNothing = 0, kRecalculate = 1, kRedraw = 2 };
  // One short MIDI message (channel ignored). The result says whether the
  // caller recalculates (a controller changed a patch value, or 121 wrote the
  // Clear patch) and whether the window redraws.
  virtual int Midi(uint32_t msg) = 0;
  // The low byte of value 100: the synth renders.
  bool Renders() const;
  // Adds frames samples into each of channels buffers (frames up to
  // TBlockScratch::kFrames).
  virtual void Render(float** chans, int32_t channels, int32_t frames) = 0;
  // After a whole call: frees what has ended (Pelmor).
  virtual void EndCall() {}
  // The voices that sound (Pelmor's list; Quillet's one voice until it ends).
  virtual int SoundingVoices() const = 0;
  // Destroy: every voice freed.
  virtual void FreeVoices() {}

  float PitchBend = 0;  // semitones
  float ModWheel = 0;
  float Aftertouch = 0;
  float PwmLfoAmount = 0;
  const TAnalogDerived& Derived() const { return derived_; }

 protected:
  // Controllers 7, 71, 72, 73, 74 set values the window shows; true when
  // the controller was one of them.
  bool SharedController(uint32_t controller, uint32_t value);
  void Derive();
  void SetControllerDefaults();

  template <class Osc>
  void ConfigureVoice(TAnalogVoice<Osc>& v);
  // legatoStart: every start level -1 (Quillet).
  template <class Osc>
  void SetVoiceEnvelopes(TAnalogVoice<Osc>& v, float velocity, bool legatoStart);
  template <class Osc>
  void SetVoicePwm(TAnalogVoice<Osc>& v, float velocity);
  template <class Osc>
  void SetVoicePwmLfo(TAnalogVoice<Osc>& v);
  template <class Osc>
  void SetVoiceModWheel(TAnalogVoice<Osc>& v);
  // bend: the fixed 40 ms glide of a pitch-bend change.
  template <class Osc>
  void SetVoicePitch(TAnalogVoice<Osc>& v, float note, bool bend);
  // Oscillators, AM, FM and amplifier of one voice into buf.
  template <class Osc>
  void RenderVoice(TAnalogVoice<Osc>& v, float* buf, int32_t frames);
  void AddToChannels(const float* buf, float** chans, int32_t channels, int32_t frames) const;

  TAnalogKind kind_;
  TAnalogDerived derived_;
  TSynthNoise noise_;
  TBlockScratch scratch_{1};
};

class TPelmorEngine final : public TAnalogEngine {
 public:
  using Voice = TAnalogVoice<TSynthOscillator3>;
  explicit TPelmorEngine(TAnalogSynthPatch& patch, int voices = TVoicePool<Voice>::kDefaultVoices);

  void ApplyPatch() override;
  int Midi(uint32_t msg) override;
  void Render(float** chans, int32_t channels, int32_t frames) override;
  void EndCall() override;
  int SoundingVoices() const override { return voices_.Count(); }
  TVoicePool<Voice>& Voices() { return voices_; }
  // Frees every voice (controllers 120 and 123, Destroy).
  void FreeAll() { voices_.Clear(); }
  void FreeVoices() override { FreeAll(); }

 private:
  void NoteOn(int32_t key, float velocity);
  void ReleaseKey(int32_t key);

  TVoicePool<Voice> voices_;
};

class TQuilletEngine final : public TAnalogEngine {
 public:
  using Voice = TAnalogVoice<TSynthOscillator>;
  static constexpr int kHeldKeys = 256;

  explicit TQuilletEngine(TAnalogSynthPatch& patch);

  void ApplyPatch() override;
  int Midi(uint32_t msg) override;
  void Render(float** chans, int32_t channels, int32_t frames) override;
  int SoundingVoices() const override;
  // Both also set Velocity to 0.
  void SetDefaultPatch() override;
  void SetInitPatch() override;
  Voice& OneVoice() { return voice_; }
  int HeldCount() const { return heldCount_; }
  float CurrentNote = 0;
  float Velocity = 0;

 private:
  void NoteOn(int32_t key, float velocity);
  void NoteOff(int32_t key);
  void Update(bool envelopes);

  Voice voice_;
  // The keys held, in the order pressed; a push onto a full stack drops the
  // oldest entry.
  int32_t held_[kHeldKeys] = {};
  int heldCount_ = 0;
  bool played_ = false;  // a note has been played since the library was loaded
};

}  // namespace tw::analog
