#pragma once
// Unit ssynth2: the blocks of one layer of a layered synth voice. A layer
// chains two wavetable oscillators (summed), an amplitude modulator, a
// wave-shaping phase modulator, a resonant low-pass filter and six pan units
// that spread the layer over the output channels. Every block is a TEffect
// working in place on one layer's block of samples; its work is split at the
// samples where one of its envelopes changes stage.
//
// A voice's units live in the synth's voice pool: Create makes a unit new for
// a note without allocating. The tables (waves, pitch, filter) and the noise
// source are the synth's; so are the scratch areas that hold a block's sync
// flags and pan positions, which the units of one layer pass on to each other
// while the layer renders (the synth renders one layer after the other).

#include <cstdint>

#include "plugins/common/effectlib/effectlib.h"
#include "plugins/common/ssynth2/adsr_man.h"
#include "plugins/common/ssynth2/ssynth2_tables.h"

namespace tw {

// A scratch area of a block's per-sample values, shared by the units of the
// layer that renders.
template <class T>
struct UnitScratch {
  T* Data = nullptr;
  int32_t Capacity = 0;
};

// x rounded and held to 0 .. 2^32 - 1 (depths in pitch-word units).
uint32_t SaturatedRound(double x);

// The pitch word's move to a note: a glide of Round(glideTime^2 * rate)
// samples from the current pitch, or a jump when that is 0 or the pitch is
// still 0 (a unit's first note).
void GlidePitchWord(float note, float glideTime, float rate, int32_t& pitch, int32_t& glideLeft, int32_t& glideStep);

// The pitch side of an oscillator: portamento, the pitch envelope and the
// pitch LFO, which move its pitch word a sample at a time.
struct TOscPitch {
  // Portamento to a note (GlideTime^2 seconds; a unit's first note never glides).
  void SetNote(float note);
  // d^2 octaves at full LFO swing.
  void SetLfoDepth(float d);
  // The LFO's rate setting 0..1 (0.01 Hz .. 100 Hz).
  void SetLfoRate(float x);
  void SetPitchEnvOn(bool on) { PitchEnvOn = on; }
  void SetPitchEnvDepth(float octaves);
  // Whether the pitch word moves within a block.
  bool PitchMoves() const { return GlideLeft > 0 || LfoOn || PitchEnvOn; }
  // One sample's pitch word: the glide moved on a step, the pitch envelope
  // and the LFO added.
  int32_t NextPitchWord() {
    if (GlideLeft > 0) {
      Pitch += GlideStep;
      --GlideLeft;
    }
    int64_t p = static_cast<int64_t>(Pitch) + RoundToInt32(PitchEnv.Next());
    if (LfoOn) {
      AdvanceLfo(Lfo, LfoRate);
      p += RoundToInt32(LfoShape(Lfo, *Noise) * static_cast<float>(LfoDepth));
    }
    return static_cast<int32_t>(p);
  }

  TADSRMan PitchEnv;
  const TPitchTable* PitchTable = nullptr;
  float Rate = 0;
  float InvRate = 0;
  int32_t Pitch = 0;        // pitch word
  int32_t GlideLeft = 0;    // portamento samples to run
  int32_t GlideStep = 0;    // pitch-word step a sample
  uint32_t LfoDepth = 0;    // pitch-word units at full swing
  float LfoRate = 0;        // cycles a sample
  uint32_t PitchEnvDepth = 0;
  bool PitchEnvOn = false;
  float GlideTime = 0;
  TLfoPhase Lfo;
  LfoShapeFunc LfoShape = LfoSine;
  bool LfoOn = false;
  TSynthNoise* Noise = nullptr;
};

// The wavetable oscillator and, with the same fields, the amplitude
// modulator. The oscillator writes its wave over the buffer; the modulator
// multiplies the buffer by its wave.
class Synth2OscBase : public plug::TEffect, public TOscPitch {
 public:
  // The unit for one note: every setting 0, the pitch LFO a sine starting at
  // phase 0 from a random value, no sync.
  void Create(TOscWave* wave, float rate, const TPitchTable* pitchTable,
              const TADSRSettings& levelEnv, const TADSRSettings& pitchEnv, TSynthNoise* noise);
  // Scales the level envelope by Level and the pitch envelope by its depth.
  void ApplyLevels();
  void Release();
  bool Finished() const { return LevelEnv.Finished(); }

  // The whole buffer at once (sync flags are indexed from its start).
  void Process(plug::TWavBuffer& buf) override { ProcessFrames(buf.Data(), buf.Count()); }
  void ProcessAdd(const plug::TWavBuffer& src, plug::TWavBuffer& dst) override;
  void ProcessFrames(float* x, int32_t n) { Render(x, n, 0); }

  TADSRMan LevelEnv;
  TOscWave* Wave = nullptr;
  float Phase = 0;          // this unit's phase in cycles between pieces
  float Level = 0;          // 0..1 (the modulator 0..4)
  int32_t SyncMode = 0;     // 0 free, 1 hard-sync master, 2 hard-sync slave
  UnitScratch<uint8_t> SyncFlags;  // master: where its wraps of the block go
  const Synth2OscBase* SyncMaster = nullptr;

 protected:
  explicit Synth2OscBase(bool modulator) : modulator_(modulator) {}
  // n samples; offset: the position of x within the block (sync flags).
  void Render(float* x, int32_t n, int32_t offset);

 private:
  template <bool kModulator>
  void RenderAs(float* x, int32_t n, int32_t offset);
  bool modulator_;
};

class TSynth2Osc final : public Synth2OscBase {
 public:
  TSynth2Osc() : Synth2OscBase(false) {}
};

class TSynth2AM final : public Synth2OscBase {
 public:
  TSynth2AM() : Synth2OscBase(true) {}
};

// Each input sample picks the point of the wave that is played:
// x := wave(x * Depth + Offset) * envelope.
class TSynth2FM final : public plug::TEffect {
 public:
  void Create(TOscWave* wave, const TADSRSettings& env);
  void ApplyLevel() { Env.SetVelocity(Level / 2147483647.0f); }
  void Release() { Env.Release(); }
  void Process(plug::TWavBuffer& buf) override { ProcessFrames(buf.Data(), buf.Count()); }
  void ProcessFrames(float* x, int32_t n);

  TADSRMan Env;
  TOscWave* Wave = nullptr;
  float Depth = 0;
  float Offset = 0;
  float Level = 0;
};

// The second-order low-pass of the audio-EQ cookbook, its corner and
// resonance smoothed, moved by two envelopes and two LFOs, its coefficients
// looked up in the filter table.
class TSynth2Filter final : public plug::TEffect {
 public:
  void Create(const TFilterTable* table, float rate, const TADSRSettings& cutoffEnv,
              const TADSRSettings& resoEnv, TSynthNoise* noise);
  void SnapSmoothing() {
    Cutoff = CutoffTarget;
    Reso = ResoTarget;
  }
  void Release() {
    CutoffEnv.Release();
    ResoEnv.Release();
  }
  bool Finished() const { return CutoffEnv.Finished(); }
  void Process(plug::TWavBuffer& buf) override { ProcessFrames(buf.Data(), buf.Count()); }
  void ProcessFrames(float* x, int32_t n);

  double InvRate = 0;
  TADSRMan CutoffEnv;
  TADSRMan ResoEnv;
  const TFilterTable* Table = nullptr;
  float Cutoff = 0, Reso = 0;  // smoothed settings
  float X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
  float CutoffTarget = 0, ResoTarget = 0;  // 0..1
  TLfoPhase CutoffLfo;
  LfoShapeFunc CutoffLfoShape = LfoSine;
  float CutoffLfoDepth = 0;
  float CutoffLfoRate = 0;  // rate setting 0..1
  bool CutoffLfoOn = false;
  TLfoPhase ResoLfo;
  LfoShapeFunc ResoLfoShape = LfoSine;
  float ResoLfoDepth = 0;
  float ResoLfoRate = 0;
  bool ResoLfoOn = false;
  TSynthNoise* Noise = nullptr;
};

// Splits a layer between two outputs by a position g (0..1) and an amount a:
// A := s * g * a, B := s * (1 - g) * a. The position is static, an envelope,
// an LFO or the positions of another pan unit; a second envelope gives a.
class TSynth2Pan final : public plug::TEffect {
 public:
  // positions: where a unit that exports its positions keeps them.
  void Create(float rate, UnitScratch<float> positions, TSynthNoise* noise);
  // At most two; a third is ignored.
  void AddEnvelope(const TADSRSettings& settings);
  void SetLfo(LfoShapeFunc shape, float phase, float depth, float rate);
  void LinkTo(TSynth2Pan* source);
  // dst := src * Position (left alone when Position is not above 0), or
  // dst := Envs[0] * src with one envelope.
  void ApplyAmp(const float* src, float* dst, int32_t n);
  // A and B may be src itself.
  void PanMix(const float* src, float* dstA, float* dstB, int32_t n);

  float InvRate = 0;
  TADSRMan Envs[2];
  int32_t EnvCount = 0;
  TLfoPhase Lfo;
  LfoShapeFunc LfoShape = LfoSine;
  float LfoDepth = 0;
  float LfoRate = 0;  // rate setting 0..1
  bool Modulated = false;
  const TSynth2Pan* Source = nullptr;
  bool ExportPositions = false;
  UnitScratch<float> Positions;
  float Position = 0.5f;
  TSynthNoise* Noise = nullptr;

 private:
  // The samples before the next stage change of the envelopes in use.
  int32_t NextPiece(int32_t n);
};

// x limited to [0, 1].
inline float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

}  // namespace tw
