/*
 * Renders the voice units of one layer: oscillators and amplitude modulators, a phase-reading
 * waveshaper, the low-pass filter and the pan units. Each unit walks its block in pieces that end
 * where one of its envelopes changes stage, so the per-sample work runs with no stage tests. An
 * oscillator loads its own phase into the shared wave before each piece and stores it back after
 * it. A hard-sync master writes per-sample wrap flags into a shared scratch area, which a slave
 * reads later in the same block. Pan units likewise pass LFO positions from a source unit to a
 * linked one through scratch, so the source must run first.
 */
#include "plugins/common/ssynth2/ssynth2.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tw {

namespace {

// Pieces of an oscillator's ProcessAdd.
constexpr int32_t kUnitPiece = 1024;

}  // namespace

// Rounds with halves to even and holds the result between 0 and 2^32 - 1. The depth setters pass
// it depths in pitch-word units, where 2^24 is one octave.
uint32_t SaturatedRound(double x) {
  const int64_t r = RoundToInt64(x);
  if (r <= 0) return 0;
  if (r >= static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(r);
}

// Example: glideTime 0.1 at 48000 Hz gives Round(0.01 * 48000) = 480 samples, and the step is
// (target - pitch) / 480, truncated toward zero. A pitch of 0 means the unit has had no note yet,
// so it jumps to the target.
void GlidePitchWord(float note, float glideTime, float rate, int32_t& pitch, int32_t& glideLeft, int32_t& glideStep) {
  const int32_t target = PitchWord(note);
  const int64_t samples = RoundToInt64(static_cast<double>(glideTime * glideTime * rate));
  if (samples > 0 && pitch > 0) {
    glideLeft = static_cast<int32_t>(std::min<int64_t>(samples, std::numeric_limits<int32_t>::max()));
    // The difference is taken in 64 bits so that target minus pitch cannot overflow an int32.
    glideStep = static_cast<int32_t>((static_cast<int64_t>(target) - pitch) / glideLeft);
  } else {
    glideLeft = 0;
    glideStep = 0;
    pitch = target;
  }
}

// ---- TSynth2Osc, TSynth2AM ----------------------------------------------------

void Synth2OscBase::Create(TOscWave* wave, float rate, const TPitchTable* pitchTable,
                            const TADSRSettings& levelEnv, const TADSRSettings& pitchEnv,
                            TSynthNoise* noise) {
  Rate = rate;
  InvRate = 1.0f / rate;
  PitchTable = pitchTable;
  Wave = wave;
  Noise = noise;
  Phase = 0;
  Pitch = 0;
  GlideLeft = 0;
  GlideStep = 0;
  Level = 0;
  GlideTime = 0;
  LfoDepth = 0;
  LfoRate = 0;
  PitchEnvDepth = 0;
  LfoShape = LfoSine;
  Lfo = TLfoPhase{};
  Lfo.Value = RandomValue(*noise);
  LfoOn = false;
  PitchEnvOn = false;
  SyncMode = 0;
  SyncFlags = {};
  SyncMaster = nullptr;
  LevelEnv.Create(levelEnv);
  PitchEnv.Create(pitchEnv);
}

void TOscPitch::SetNote(float note) { GlidePitchWord(note, GlideTime, Rate, Pitch, GlideLeft, GlideStep); }

void TOscPitch::SetLfoDepth(float d) {
  // d = 0.5 gives 0.25 * 2^24 = 4194304 pitch-word units, a quarter octave at full LFO swing.
  LfoDepth = SaturatedRound(static_cast<double>(d) * d * 16777216.0);
}

// Stored in cycles per sample, ready for AdvanceLfo in NextPitchWord.
void TOscPitch::SetLfoRate(float x) { LfoRate = LfoIncrement(x, InvRate); }

void TOscPitch::SetPitchEnvDepth(float octaves) {
  // 2 octaves give 33554432 units. ApplyLevels hands this depth to the pitch envelope as its
  // velocity, so an envelope level of 1 moves the pitch word by the full depth.
  PitchEnvDepth = SaturatedRound(static_cast<double>(octaves) * 16777216.0);
}

void Synth2OscBase::ApplyLevels() {
  // wave.Next returns up to 32767 * 65536, about 2^31, so scaling the level envelope by Level /
  // (2^31 - 1) brings the output back to +-Level. Call this after Level and PitchEnvDepth are set,
  // because SetVelocity restarts the attack.
  LevelEnv.SetVelocity(Level / 2147483647.0f);
  PitchEnv.SetVelocity(static_cast<float>(PitchEnvDepth));
}

void Synth2OscBase::Release() {
  LevelEnv.Release();
  PitchEnv.Release();
}

void Synth2OscBase::ProcessAdd(const plug::TWavBuffer& src, plug::TWavBuffer& dst) {
  // Works in stack pieces of at most 1024 samples. The oscillator overwrites a piece and the
  // modulator multiplies it, so src is copied in first and the result is added to dst. done is
  // passed as the offset, which keeps the sync flags indexed from the start of the buffer.
  alignas(64) float piece[kUnitPiece];
  const int32_t count = std::min(src.Count(), dst.Count());
  for (int32_t done = 0; done < count; done += kUnitPiece) {
    const int32_t n = std::min(kUnitPiece, count - done);
    std::copy_n(src.Data() + done, n, piece);
    Render(piece, n, done);
    plug::AddSamples(dst.Data() + done, piece, n);
  }
}

void Synth2OscBase::Render(float* x, int32_t n, int32_t offset) {
  if (modulator_) {
    RenderAs<true>(x, n, offset);
  } else {
    RenderAs<false>(x, n, offset);
  }
}

template <bool kModulator>
void Synth2OscBase::RenderAs(float* x, int32_t n, int32_t offset) {
  if (Wave == nullptr || PitchTable == nullptr || n <= 0) return;
  TOscWave& wave = *Wave;
  // The flags of this block: written by a master, read by a slave; samples
  // past the scratch area have none.
  uint8_t* ownFlags = SyncMode == 1 ? SyncFlags.Data : nullptr;
  const uint8_t* masterFlags = nullptr;
  int32_t flagCount = 0;
  if (SyncMode == 1) {
    // Capacity - offset makes the test k < flagCount below keep offset + k inside the scratch
    // area. For example, capacity 4096 at offset 1024 leaves 3072 samples that can carry a flag.
    flagCount = SyncFlags.Capacity - offset;
  } else if (SyncMode == 2 && SyncMaster != nullptr) {
    masterFlags = SyncMaster->SyncFlags.Data;
    flagCount = SyncMaster->SyncFlags.Capacity - offset;
  }
  if (ownFlags == nullptr && masterFlags == nullptr) flagCount = 0;
  const auto sample = [&](float in) {
    if constexpr (kModulator) {
      return LevelEnv.Next() * (static_cast<float>(wave.Next()) * in);
    } else {
      (void)in;
      return static_cast<float>(wave.Next()) * LevelEnv.Next();
    }
  };
  int32_t pos = 0;
  while (n > 0) {
    // Each pass covers only the samples before either envelope changes stage.
    int32_t c = LevelEnv.SamplesToChange(n);
    if (PitchEnvOn) c = std::min(c, PitchEnv.SamplesToChange(n));
    // Every voice of a layer shares the wave's phase register, so this unit's own phase is loaded
    // before each piece and stored back at its end.
    wave.SetPhase(Phase);
    float* out = x + pos;
    // The increment is recomputed every sample while the pitch moves or sync is on. Otherwise one
    // increment serves the whole piece.
    if (PitchMoves() || SyncMode != 0) {
      for (int32_t i = 0; i < c; ++i) {
        wave.SetIncrement(PitchToIncrement(*PitchTable, NextPitchWord()));
        const int32_t k = pos + i;
        if (SyncMode == 2) {
          // A slave restarts its wave at phase 0 before producing the sample at which the master
          // wrapped, so the master must have rendered this block first.
          if (k < flagCount && masterFlags[offset + k] != 0) wave.ResetPhase();
          out[i] = sample(out[i]);
        } else if (SyncMode == 1) {
          // A master compares the 26-bit fraction before and after the step. A fraction that did
          // not grow means the phase crossed a cycle: 2^26 - 16 plus an increment of 32 ends at
          // 16, so that sample is flagged 1.
          const uint32_t f0 = wave.PhaseFraction();
          out[i] = sample(out[i]);
          if (k < flagCount) ownFlags[offset + k] = f0 >= wave.PhaseFraction() ? 1 : 0;
        } else {
          out[i] = sample(out[i]);
        }
      }
    } else {
      wave.SetIncrement(PitchToIncrement(*PitchTable, Pitch));
      for (int32_t i = 0; i < c; ++i) out[i] = sample(out[i]);
    }
    // GetPhase gives Phase / 2^26 cycles, including the cycle count held in bits 26..31.
    Phase = wave.GetPhase();
    pos += c;
    n -= c;
  }
}

template void Synth2OscBase::RenderAs<true>(float*, int32_t, int32_t);
template void Synth2OscBase::RenderAs<false>(float*, int32_t, int32_t);

// ---- TSynth2FM ----------------------------------------------------------------

void TSynth2FM::Create(TOscWave* wave, const TADSRSettings& env) {
  Wave = wave;
  Depth = 0;
  Offset = 0;
  Level = 0;
  Env.Create(env);
}

void TSynth2FM::ProcessFrames(float* x, int32_t n) {
  if (Wave == nullptr) return;
  TOscWave& wave = *Wave;
  while (n > 0) {
    const int32_t c = Env.SamplesToChange(n);
    for (int32_t i = 0; i < c; ++i) {
      // Each input sample sets the phase anew, in cycles, so the wave's increment never carries
      // over from one sample to the next. An input of 0 reads the wave at Offset.
      wave.SetPhase(x[i] * Depth + Offset);
      x[i] = static_cast<float>(wave.Next()) * Env.Next();
    }
    x += c;
    n -= c;
  }
}

// ---- TSynth2Filter --------------------------------------------------------------

void TSynth2Filter::Create(const TFilterTable* table, float rate, const TADSRSettings& cutoffEnv,
                           const TADSRSettings& resoEnv, TSynthNoise* noise) {
  InvRate = 1.0 / static_cast<double>(rate);
  Table = table;
  Noise = noise;
  Cutoff = Reso = 0;
  X1 = X2 = Y1 = Y2 = 0;
  CutoffTarget = ResoTarget = 0;
  CutoffLfo = TLfoPhase{};
  CutoffLfo.Value = RandomValue(*noise);
  ResoLfo = TLfoPhase{};
  ResoLfo.Value = RandomValue(*noise);
  CutoffLfoShape = ResoLfoShape = LfoSine;
  CutoffLfoDepth = ResoLfoDepth = 0;
  CutoffLfoRate = ResoLfoRate = 0;
  CutoffLfoOn = ResoLfoOn = false;
  CutoffEnv.Create(cutoffEnv);
  ResoEnv.Create(resoEnv);
}

void TSynth2Filter::ProcessFrames(float* x, int32_t n) {
  if (Table == nullptr) return;
  // The LFO increments, in cycles a sample, are worked out once per block from the rate settings.
  // A rate change therefore takes effect at the next block.
  const float i1 = static_cast<float>(static_cast<double>(LfoFrequency(CutoffLfoRate)) * InvRate);
  const float i2 = static_cast<float>(static_cast<double>(LfoFrequency(ResoLfoRate)) * InvRate);
  while (n > 0) {
    const int32_t c = std::min(CutoffEnv.SamplesToChange(n), ResoEnv.SamplesToChange(n));
    for (int32_t i = 0; i < c; ++i) {
      // One-pole smoothing: each sample closes 1% of the gap to the target, so after 100 samples 1
      // - 0.99^100, about 63%, of a step has been covered.
      Cutoff = 0.99f * Cutoff + 0.01f * CutoffTarget;
      float k = CutoffEnv.Next() + Cutoff;
      if (CutoffLfoOn) {
        AdvanceLfo(CutoffLfo, i1);
        k += CutoffLfoShape(CutoffLfo, *Noise) * CutoffLfoDepth;
      }
      // Written as !(k >= 0.01) so that a NaN also becomes 0.01. Held to 0.01..0.99, k * 128
      // rounds to rows 1..127 of the table; for example 0.99 * 128 = 126.72 gives 127.
      if (!(k >= 0.01f)) k = 0.01f;
      if (k > 0.99f) k = 0.99f;
      Reso = 0.99f * Reso + 0.01f * ResoTarget;
      float r = ResoEnv.Next() + Reso;
      if (ResoLfoOn) {
        AdvanceLfo(ResoLfo, i2);
        r += ResoLfoShape(ResoLfo, *Noise) * ResoLfoDepth;
      }
      if (!(r >= 0.0f)) r = 0.0f;
      // 0.9921875 is 127/128, so the resonance index tops out at 127, the last column.
      if (r > 0.9921875f) r = 0.9921875f;
      const TFilterTable::CoefPair& cf = Table->GetCoefs(RoundToInt32(k * 128.0f), RoundToInt32(r * 128.0f));
      const float g = cf.G;
      const float cw = cf.CosW;
      const float in = x[i];
      // This is the cookbook low-pass divided through by a0 = 1 + alpha. Since (g + 1) / 2 equals
      // 1 / (1 + alpha), the first term is b0 = (1 - cos w) / (2 (1 + alpha)) applied to x + 2 x1
      // + x2. (g + 1) cos w is -a1 and g is a2.
      const float y = (g + 1.0f) * 0.25f * (1.0f - cw) * (2.0f * X1 + in + X2) + (g + 1.0f) * cw * Y1 - g * Y2;
      X2 = X1;
      X1 = in;
      Y2 = Y1;
      Y1 = y;
      x[i] = y;
    }
    x += c;
    n -= c;
  }
  // A memory that has died away is let go of, so silence never decays into
  // denormal numbers.
  if (std::fabs(X1) < Threshold && std::fabs(X2) < Threshold && std::fabs(Y1) < Threshold &&
      std::fabs(Y2) < Threshold) {
    X1 = X2 = Y1 = Y2 = 0;
  }
}

// ---- TSynth2Pan -------------------------------------------------------------------

void TSynth2Pan::Create(float rate, UnitScratch<float> positions, TSynthNoise* noise) {
  InvRate = 1.0f / rate;
  EnvCount = 0;
  Lfo = TLfoPhase{};
  LfoShape = LfoSine;
  LfoDepth = 0;
  LfoRate = 0;
  Modulated = false;
  Source = nullptr;
  ExportPositions = false;
  Positions = positions;
  // A Position of 0.5 splits the layer evenly between the two outputs until it is set.
  Position = 0.5f;
  Noise = noise;
}

void TSynth2Pan::AddEnvelope(const TADSRSettings& settings) {
  if (EnvCount >= 2) return;
  Envs[EnvCount].Create(settings);
  ++EnvCount;
}

void TSynth2Pan::SetLfo(LfoShapeFunc shape, float phase, float depth, float rate) {
  LfoShape = shape;
  Lfo = TLfoPhase{};
  Lfo.Phase = phase;
  Lfo.Value = RandomValue(*Noise);
  LfoDepth = depth;
  LfoRate = rate;
  // Setting an LFO moves PanMix off its static path. The LFO starts at the given phase from a
  // random smoothed value.
  Modulated = true;
}

void TSynth2Pan::LinkTo(TSynth2Pan* source) {
  Source = source;
  // Marking the source makes it write its positions into its own scratch during its PanMix. This
  // unit then reads them by sample index.
  source->ExportPositions = true;
  Modulated = true;
}

int32_t TSynth2Pan::NextPiece(int32_t n) {
  if (EnvCount == 0) return n;
  int32_t c = Envs[0].SamplesToChange(n);
  if (EnvCount == 2) c = std::min(c, Envs[1].SamplesToChange(n));
  return c;
}

void TSynth2Pan::ApplyAmp(const float* src, float* dst, int32_t n) {
  if (EnvCount == 0) {
    if (Position > 0) {
      const float p = Position;
      for (int32_t i = 0; i < n; ++i) dst[i] = src[i] * p;
    }
    return;
  }
  while (n > 0) {
    const int32_t c = NextPiece(n);
    // Envs[0] acts as a per-sample gain, and the work is split at its stage changes through
    // NextPiece.
    for (int32_t i = 0; i < c; ++i) dst[i] = Envs[0].Next() * src[i];
    src += c;
    dst += c;
    n -= c;
  }
}

void TSynth2Pan::PanMix(const float* src, float* dstA, float* dstB, int32_t n) {
  // Static path: a Position of 0.25 sends a quarter of each sample to A and three quarters to B.
  if (!Modulated && EnvCount == 0) {
    const float g = Position;
    const float h = 1.0f - g;
    for (int32_t i = 0; i < n; ++i) {
      const float s = src[i];
      dstA[i] = s * g;
      dstB[i] = s * h;
    }
    return;
  }
  // The positions of this block: read from the source unit (mixed first),
  // or made by the LFO and kept for a unit linked to this one.
  const float increment = LfoIncrement(LfoRate, InvRate);
  const float* sourcePositions = Source != nullptr ? Source->Positions.Data : nullptr;
  const int32_t sourceCount = Source != nullptr ? Source->Positions.Capacity : 0;
  float* exported = ExportPositions ? Positions.Data : nullptr;
  const int32_t exportCount = ExportPositions ? Positions.Capacity : 0;
  // k counts samples across pieces, so the scratch positions stay indexed from the start of the
  // block.
  int32_t k = 0;
  while (n > 0) {
    const int32_t c = NextPiece(n);
    for (int32_t i = 0; i < c; ++i, ++k) {
      float m = 0.5f;
      if (Source != nullptr) {
        // Past the end of the source's scratch area, the position stays at the centre, 0.5.
        if (k < sourceCount && sourcePositions != nullptr) m = sourcePositions[k];
      } else if (Modulated) {
        AdvanceLfo(Lfo, increment);
        // At depth 1, a shape in -1..1 sweeps m over 0..1 around 0.5; depth 0.5 keeps it within
        // 0.25..0.75.
        m = LfoShape(Lfo, *Noise) * LfoDepth * 0.5f + 0.5f;
        if (k < exportCount && exported != nullptr) exported[k] = m;
      }
      float g;
      if (Modulated) {
        // When modulated, the first envelope shifts the position around m, where an envelope level
        // of 0.5 means no shift, and the sum is clamped to 0..1. Without modulation, the envelope
        // level is the position itself.
        g = EnvCount == 0 ? m : Clamp01(Envs[0].Next() + m - 0.5f);
      } else {
        g = EnvCount == 0 ? Position : Envs[0].Next();
      }
      // A second envelope scales both outputs alike, acting as the amount.
      const float a = EnvCount == 2 ? Envs[1].Next() : 1.0f;
      const float s = src[i];
      dstA[i] = s * g * a;
      dstB[i] = s * (1.0f - g) * a;
    }
    src += c;
    dstA += c;
    dstB += c;
    n -= c;
  }
}

}  // namespace tw
