/*
 * Implements the analog voice units: an envelope engine of up to eight linear channels, and on it
 * a low-pass filter, an amplifier, two oscillator variants, a ring modulator and a wave-shaping
 * modulator, each rendering one block of a voice's samples in place. A block's run builds one
 * LfoRun per LFO, then for every sample steps the envelopes (Tick), the pitch glides and the 40 ms
 * ramps, and evaluates a TWaveFunc shape. After the block the sine LFOs' phases are moved on by
 * its length. The glide and ramp setters only arm a count and a step or ratio that the render loop
 * uses up one sample at a time. Slopes and increments are derived from the rate that NoteOn sets.
 */
#include "plugins/common/ssynth/ssynth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/dsp/nsp_tone.h"

namespace tw {

namespace {

constexpr double kPi = std::numbers::pi;
// Set as every started channel's T4 at NoteOn, so the release stage cannot end before NoteOff
// gives it a real end time.
constexpr float kNever = 4294967296.0f;  // 2^32 seconds
// 256 floats on the stack per call; ProcessAddFrames walks longer blocks in pieces of this size.
constexpr int32_t kAddPiece = 256;       // frames of the add path's stack copy

// Round(seconds * rate): the sample count of a glide or a 40 ms ramp.
uint32_t RampSamples(double seconds, int32_t rate) {
  // Example: 0.04 s at 48000 Hz gives 1920 samples; a zero, negative or NaN product gives 0, and
  // anything past the uint32 range is capped.
  const double n = std::nearbyint(seconds * rate);
  return n > 0 ? static_cast<uint32_t>(std::min(n, 4294967295.0)) : 0;
}

// Cycles per sample: note 69 at 48000 Hz gives 440/48000, about 0.00917, and every 12 semitones
// doubles it.
float NoteIncrement(float note, float invRate) {
  return static_cast<float>(440.0 * std::exp2((static_cast<double>(note) - 69.0) / 12.0) *
                            invRate);
}

// Sets a pitch at once, or as n equal steps of pitch from a sounding one.
void StartGlide(float target, uint32_t n, float& increment, uint32_t& count, float& ratio) {
  // A glide needs a sounding pitch to start from, since the ratio divides by the present
  // increment; a first note is set at once. Example: 220 Hz to 440 Hz over 1920 samples uses ratio
  // 2^(1/1920), reaching the target after count steps up to float rounding.
  if (n > 0 && increment > 0) {
    count = n;
    ratio = static_cast<float>(std::pow(static_cast<double>(target) / increment, 1.0 / n));
  } else {
    count = 0;
    ratio = 1.0f;
    increment = target;
  }
}

// SetNote (over GlideTime^2 seconds) and SetNoteBend (over 40 ms) of a unit
// with the glide fields.
template <class Unit>
void GlideTo(Unit& u, float note, bool bend) {
  // GlideTime 0.5 gives 0.25 s, 12000 samples at 48000 Hz; GlideTime 0 gives no samples and so an
  // instant change.
  const double seconds = bend ? 0.04 : static_cast<double>(u.GlideTime) * u.GlideTime;
  StartGlide(NoteIncrement(note, u.InvRate), RampSamples(seconds, u.Rate), u.Increment,
             u.GlideCount, u.GlideRatio);
}

// One sample of a running glide.
inline void GlideStep(float& increment, uint32_t& count, float ratio) {
  if (count > 0) {
    increment *= ratio;
    --count;
  }
}

// A 40 ms ramp of value towards x (clamped to 0..1).
void StartRamp(float x, int32_t rate, float& value, uint32_t& count, float& step) {
  // The step is fixed when the ramp starts, so the value lands on x after n samples; when n is 0
  // the value jumps and the zero step keeps it there while any older count runs down.
  x = std::clamp(x, 0.0f, 1.0f);
  const uint32_t n = RampSamples(0.04, rate);
  if (n > 0) {
    count = n;
    step = (x - value) / static_cast<float>(n);
  } else {
    step = 0;
    value = x;
  }
}

inline void RampStep(float& value, uint32_t& count, float step) {
  if (count > 0) {
    value += step;
    --count;
  }
}

// The any-phase accumulators: past 2 the phase goes back by one cycle. An
// increment above one cycle a sample (a note far above the rate) would let
// one cycle a sample fall behind until the phase, and its warp, overflowed
// into a value that is no number; such a phase goes back by whole cycles.
inline bool WrapPhase(float& phase) {
  // Example: 2.05 becomes 1.05 after one subtraction; 5.3 becomes 4.3 and then loses floor(3.3) =
  // 3 to land at 1.3, so a finite phase above 2 always ends in (1, 2].
  if (phase <= 2.0f) return false;
  phase -= 1.0f;
  if (phase > 2.0f) phase -= std::floor(phase - 1.0f);
  return true;
}

// One LFO for the length of a block: a sine LFO plays the tone generator from
// its phase, any other wave is stepped sample by sample (wrapping by one above
// 2, so a noise LFO holds its first value for two cycles).
class LfoRun {
 public:
  // A sine LFO hands its phase, turned into radians, and its magnitude to the tone generator once;
  // the phase field is then left alone until Finish.
  LfoRun(TWaveFunc wave, float phase, float increment, float magnitude)
      : sine_(wave == WaveSine) {
    if (sine_) {
      nspsToneInit(increment, static_cast<float>(2.0 * kPi * TruncFrac(phase)), magnitude,
                   &tone_);
    }
  }
  bool Sine() const { return sine_; }
  // The next sample: the tone (already of its magnitude), or the wave.
  float Next(TWaveFunc wave, float& phase, float& held, float increment, TSynthNoise& noise) {
    // Other shapes advance and wrap the caller's phase here, and the wrapped flag is what lets a
    // noise wave draw a new value.
    if (sine_) return nspsTone(&tone_);
    phase += increment;
    const bool wrapped = WrapPhase(phase);
    return wave(held, wrapped, phase, noise);
  }
  // After the block a sine LFO's phase moves on by the block's length.
  void Finish(float& phase, float increment, int32_t frames) const {
    // Example: phase 0.25, increment 0.001 and 512 frames give 0.25 + 0.512 = 0.762.
    if (sine_) phase = TruncFrac(phase + static_cast<float>(frames) * increment);
  }

 private:
  bool sine_;
  NspsToneState tone_;
};

// p := phase^(8^pw): the pulse-width warp.
inline float Warp(float phase, float pw) {
  // pw 0 leaves the phase as it is (exponent 1); pw 1 raises it to the eighth power, so 0.5
  // becomes about 0.0039; pw -1 takes the eighth root.
  return std::pow(phase, std::exp2(3.0f * pw));
}

}  // namespace

// --- TSynthUnit -----------------------------------------------------------

TSynthUnit::TSynthUnit() {
  Threshold = 0;
  // With zero channels NoteOn starts no envelope; it only sets the time and a rate, so InvRate is
  // usable before the first real note.
  NoteOn(48000, 0);
}

// The base is default-constructed and every copied field comes from operator=, so both paths share
// its noise-pointer rule.
TSynthUnit::TSynthUnit(const TSynthUnit& other) : plug::TEffect() { *this = other; }

void TSynthUnit::ProcessAdd(const plug::TWavBuffer& src, plug::TWavBuffer& dst) {
  // Only the shorter of the two buffers' lengths is processed.
  ProcessAddFrames(src.Data(), dst.Data(), std::min(src.Count(), dst.Count()));
}

TSynthUnit& TSynthUnit::operator=(const TSynthUnit& other) {
  if (this == &other) return *this;
  Threshold = other.Threshold;
  Time = other.Time;
  InvRate = other.InvRate;
  Rate = other.Rate;
  ChannelCount = other.ChannelCount;
  std::copy_n(other.Slope, kChannels, Slope);
  std::copy_n(other.Stage, kChannels, Stage);
  std::copy_n(other.Value, kChannels, Value);
  // The two tables are copied as flat runs of 8 x 4 levels and 8 x 5 point times.
  std::copy_n(&other.Level[0][0], kChannels * 4, &Level[0][0]);
  std::copy_n(&other.PointTime[0][0], kChannels * 5, &PointTime[0][0]);
  std::copy_n(other.Enabled, kChannels, Enabled);
  ownNoise_ = other.ownNoise_;
  // A unit that drew from its own source now draws from its own copy rather than pointing into the
  // original; an outside source stays shared.
  noise_ = other.noise_ == &other.ownNoise_ ? &ownNoise_ : other.noise_;
  return *this;
}

void TSynthUnit::ProcessFrames(float*, int32_t) {}

void TSynthUnit::ProcessAddFrames(const float* src, float* dst, int32_t frames) {
  // Working on a copy leaves src untouched even though ProcessFrames overwrites its buffer.
  // Example: 600 frames run as pieces of 256, 256 and 88.
  float piece[kAddPiece];
  for (int32_t done = 0; done < frames; done += kAddPiece) {
    const int32_t n = std::min(kAddPiece, frames - done);
    std::copy(src + done, src + done + n, piece);
    ProcessFrames(piece, n);
    for (int32_t i = 0; i < n; ++i) dst[done + i] += piece[i];
  }
}

void TSynthUnit::NoteOn(int32_t rate, int32_t channels) {
  Time = 0;
  Rate = rate;
  InvRate = 1.0f / static_cast<float>(rate);
  // Channels at or above ChannelCount are neither started here nor ticked later.
  ChannelCount = std::clamp(channels, 0, kChannels);
  for (int i = 0; i < ChannelCount; ++i) {
    Stage[i] = 0;
    const float t0 = PointTime[i][0];
    // The attack ramps linearly so as to reach L1 at time T0: 0 to 1 over 0.01 s at 48000 Hz is
    // 1/480 a sample. An L0 of -1 or below starts from the present Value instead.
    if (t0 > 0) {
      if (Level[i][0] > -1.0f) Value[i] = Level[i][0];
      Slope[i] = (Level[i][1] - Value[i]) * InvRate / t0;
    } else {
      // No attack time: the value starts on L1 at once.
      Value[i] = Level[i][1];
      Slope[i] = 0;
    }
    PointTime[i][4] = kNever;
  }
}

void TSynthUnit::Tick() {
  Time += InvRate;
  for (int i = 0; i < ChannelCount; ++i) {
    if (!Enabled[i]) continue;
    Value[i] += Slope[i];
    int stage = Stage[i];
    // Point times are absolute seconds since NoteOn. Passing one snaps the value to the segment's
    // target, removing the drift of summed float slopes; stages 0 and 1 then aim at the next level
    // so as to arrive at the next point time, while stage 2 and the release only hold Level[3].
    if (Time > PointTime[i][stage]) {
      Value[i] = stage == 4 ? Level[i][3] : Level[i][stage + 1];
      Slope[i] = 0;
      if (stage < 2) {
        const double left = PointTime[i][stage + 1] - Time;
        // If the next point is already behind, the stage does not advance, so the following ticks
        // keep snapping to the same target.
        if (left > 0) {
          Stage[i] = ++stage;
          Slope[i] = static_cast<float>((Level[i][stage + 1] - Value[i]) * InvRate / left);
        }
      }
    }
  }
}

void TSynthUnit::NoteOff() {
  for (int i = 0; i < ChannelCount; ++i) {
    if (!Enabled[i]) continue;
    Stage[i] = 4;
    // The release lasts T3 - T2 seconds from now, whatever stage the channel is in, and T4 marks
    // its end for Tick. Example: T2 0.3 and T3 0.5 give 0.2 s, 9600 samples at 48000 Hz.
    const float d = PointTime[i][3] - PointTime[i][2];
    if (d > 0) {
      Slope[i] = (Level[i][3] - Value[i]) * InvRate / d;
      PointTime[i][4] = static_cast<float>(Time + d);
    } else {
      // A zero-length release ends at once; for channel 0 Finished() is then true.
      Value[i] = Level[i][3];
      Slope[i] = 0;
    }
  }
}

void TSynthUnit::EndChannel0(float value) {
  // Stage 4 with slope 0 is exactly what Finished() tests, until a NoteOn with at least one
  // channel restarts channel 0.
  Stage[0] = 4;
  Slope[0] = 0;
  Value[0] = value;
}

// --- TSynthFilter ----------------------------------------------------------

TSynthFilter::TSynthFilter() { EndChannel0(0.5f); }

void TSynthFilter::ProcessFrames(float* x, int32_t frames) {
  // LFO rates are read from their 0..1 settings once per block and turned into cycles per sample.
  const float cutoffInc = LfoFrequency(CutoffLfo.RateSetting) * InvRate;
  const float resoInc = LfoFrequency(ResonanceLfo.RateSetting) * InvRate;
  LfoRun cutoffLfo(CutoffLfo.Wave, CutoffLfo.Phase, cutoffInc, CutoffLfo.Depth);
  LfoRun resoLfo(ResonanceLfo.Wave, ResonanceLfo.Phase, resoInc, ResonanceLfo.Depth);
  // A sine run already carries the depth as its tone magnitude, so only the other shapes are
  // scaled here.
  const auto lfoValue = [this](LfoRun& run, TSynthLfo& lfo, float inc) {
    const float v = run.Next(lfo.Wave, lfo.Phase, lfo.Held, inc, Noise());
    return run.Sine() ? v : lfo.Depth * v;
  };
  // The biquad state is kept in double for the block and written back once at its end.
  double x1 = X1, x2 = X2, y1 = Y1, y2 = Y2;
  for (int32_t i = 0; i < frames; ++i) {
    Tick();
    // Each sample closes 1% of the gap to the target: after about 100 samples the gap has shrunk
    // by a factor of e.
    Cutoff = 0.99f * Cutoff + 0.01f * CutoffTarget;
    float c = Cutoff;
    // The envelope is centred on 0.5, so the 0.5 the constructor leaves in channel 0 adds nothing.
    if (Enabled[0]) c += Value[0] - 0.5f;
    if (CutoffLfo.On) c += lfoValue(cutoffLfo, CutoffLfo, cutoffInc);
    if (c < 0.01f) c = 0.01f;
    if (c > 0.99f) c = 0.99f;
    Resonance = 0.99f * Resonance + 0.01f * ResonanceTarget;
    float r = Resonance;
    if (Enabled[1]) r += Value[1] - 0.5f;
    if (ResonanceLfo.On) r += lfoValue(resoLfo, ResonanceLfo, resoInc);
    // ResonanceTarget may be negative, but the sum is clamped to 0..1 before use.
    if (r < 0.0f) r = 0.0f;
    if (r > 1.0f) r = 1.0f;

    // w is the cutoff in radians per sample (c = 0.5 at 48000 Hz is 12 kHz), and q runs from 1 at
    // r = 0 to 16 at r = 1.
    const double w = kPi * c;
    const double q = std::exp2(4.0 * r);  // 16^r
    const double alpha = std::sin(w) / (2.0 * q);
    // Since (1 + a)/2 equals 1/(1 + alpha), the update below is the second-order low-pass y = ((1
    // - cos w)/2 (x + 2x1 + x2) + 2 cos w y1 - (1 - alpha) y2) / (1 + alpha).
    const double a = (1.0 - alpha) / (1.0 + alpha);
    const double cw = std::cos(w);
    const double in = x[i];
    const double y = (1.0 + a) / 4.0 * (1.0 - cw) * (in + 2.0 * x1 + x2) + (1.0 + a) * cw * y1 - a * y2;
    x2 = x1;
    x1 = in;
    y2 = y1;
    // Rounding the fed-back output to float makes the recursion use the same values that Y1 and Y2
    // keep between blocks.
    y1 = static_cast<float>(y);
    x[i] = static_cast<float>(y);
  }
  // Finish is called whether or not the LFO is on, so a sine LFO's phase moves on by the block
  // length either way.
  cutoffLfo.Finish(CutoffLfo.Phase, cutoffInc, frames);
  resoLfo.Finish(ResonanceLfo.Phase, resoInc, frames);
  // At the threshold of 0 set by the constructor every number passes, so only a NaN state is reset
  // to 0.
  const auto keep = [this](double v) {
    return std::abs(v) >= Threshold ? static_cast<float>(v) : 0.0f;  // NaN fails the test
  };
  X1 = keep(x1);
  X2 = keep(x2);
  Y1 = keep(y1);
  Y2 = keep(y2);
}

// --- TSynthAmp -------------------------------------------------------------

TSynthAmp::TSynthAmp() { EndChannel0(0.0f); }

void TSynthAmp::ProcessFrames(float* x, int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) {
    Tick();
    // Channel 0's envelope is the gain; the constructor's ended value 0 keeps the amp silent until
    // NoteOn restarts that channel.
    x[i] *= Value[0];
  }
}

// --- Oscillators -----------------------------------------------------------

void TSynthOscillatorBase::SetNote(float note) { GlideTo(*this, note, false); }
void TSynthOscillatorBase::SetNoteBend(float note) { GlideTo(*this, note, true); }

void TSynthOscillatorBase::SetPulseWidth(float x) { StartRamp(x, Rate, PulseWidth, PwCount, PwStep); }

void TSynthOscillatorBase::SetPwmLfoDepth(float x) {
  StartRamp(x, Rate, PwmLfoDepth, PwmDepthCount, PwmDepthStep);
}

void TSynthOscillatorBase::SetPwmLfoRate(float x) { PwmLfoIncrement = LfoFrequency(x) * InvRate; }

void TSynthOscillatorBase::SetPitchLfoRate(float x) {
  PitchLfoIncrement = LfoFrequency(x) * InvRate;
}

template <bool kUnitPhase, bool kAdd>
void TSynthOscillatorBase::Render(float* x, int32_t frames) {
  // Magnitude 1: the depths are applied below, as depth^2 octaves for pitch and as PwmLfoDepth for
  // the pulse width.
  LfoRun pitchLfo(PitchLfoWave, PitchLfoPhase, PitchLfoIncrement, 1.0f);
  LfoRun pwmLfo(PwmLfoWave, PwmLfoPhase, PwmLfoIncrement, 1.0f);
  TSynthNoise& noise = Noise();
  for (int32_t i = 0; i < frames; ++i) {
    // The glide steps before the increment is read, so its last step is heard on the sample it
    // ends.
    GlideStep(Increment, GlideCount, GlideRatio);
    float f = Increment;
    if (PitchLfoOn) {
      const float v = pitchLfo.Next(PitchLfoWave, PitchLfoPhase, PitchLfoHeld, PitchLfoIncrement, noise);
      // Example: depth 0.5 and an LFO value of 1 give a factor of 2^0.25, a quarter of an octave
      // up.
      f *= std::exp2(PitchLfoDepth * PitchLfoDepth * v);
    }
    // The unit-phase variant keeps the phase in [0, 1) for the 01 shapes; the other lets it run
    // and wraps it only after p has been taken.
    Phase = kUnitPhase ? TruncFrac(Phase + f) : Phase + f;
    float p = Phase;
    if (PwmActive) {
      RampStep(PulseWidth, PwCount, PwStep);
      // PulseWidth 0.5 maps to pw 0; envelope channel 0 adds 2 Value - 1 and the LFO its depth
      // times its value, and the sum is clamped before warping.
      float pw = 2.0f * PulseWidth - 1.0f;
      if (Enabled[0]) pw += 2.0f * Value[0] - 1.0f;
      if (PwmLfoOn) {
        RampStep(PwmLfoDepth, PwmDepthCount, PwmDepthStep);
        pw += PwmLfoDepth * pwmLfo.Next(PwmLfoWave, PwmLfoPhase, PwmLfoHeld, PwmLfoIncrement, noise);
      }
      pw = std::clamp(pw, -1.0f, 1.0f);
      p = Warp(Phase, pw);
    }
    bool wrapped = false;
    // Only the any-phase variant reports a wrap, so only it lets a noise shape draw; p may reach
    // up to 2 plus one increment, which the any-phase shapes fold by their fraction.
    if (!kUnitPhase) wrapped = WrapPhase(Phase);
    const float out = Wave(Held, wrapped, p, noise) * Level;
    if (kAdd) {
      x[i] += out;
    } else {
      x[i] = out;
    }
  }
  pitchLfo.Finish(PitchLfoPhase, PitchLfoIncrement, frames);
  pwmLfo.Finish(PwmLfoPhase, PwmLfoIncrement, frames);
}

// The oscillators overwrite their input, so adding their output needs no copy.
void TSynthOscillator3::ProcessFrames(float* x, int32_t frames) { Render<true, false>(x, frames); }
void TSynthOscillator3::ProcessAddFrames(const float*, float* dst, int32_t frames) {
  Render<true, true>(dst, frames);
}
void TSynthOscillator::ProcessFrames(float* x, int32_t frames) { Render<false, false>(x, frames); }
void TSynthOscillator::ProcessAddFrames(const float*, float* dst, int32_t frames) {
  Render<false, true>(dst, frames);
}

// --- TSynthRingMod ---------------------------------------------------------

void TSynthRingMod::SetNote(float note) { GlideTo(*this, note, false); }
void TSynthRingMod::SetNoteBend(float note) { GlideTo(*this, note, true); }

void TSynthRingMod::SetWarp(float x) { StartRamp(x, Rate, Warp, WarpCount, WarpStep); }

void TSynthRingMod::SetLfoRate(float x) { LfoIncrement = LfoFrequency(x) * InvRate; }

void TSynthRingMod::ProcessFrames(float* x, int32_t frames) {
  LfoRun lfo(LfoWave, LfoPhase, LfoIncrement, 1.0f);
  TSynthNoise& noise = Noise();
  for (int32_t i = 0; i < frames; ++i) {
    GlideStep(Increment, GlideCount, GlideRatio);
    float f = Increment;
    if (LfoOn) {
      const float v = lfo.Next(LfoWave, LfoPhase, LfoHeld, LfoIncrement, noise);
      f *= std::exp2(LfoDepth * LfoDepth * v);
    }
    Phase += f;
    float p = Phase;
    if (WarpActive) {
      RampStep(Warp, WarpCount, WarpStep);
      // The member Warp hides the free function, hence the qualified call; Warp 0.5 gives exponent
      // 1 and no change.
      p = tw::Warp(Phase, 2.0f * Warp - 1.0f);
    }
    const bool wrapped = WrapPhase(Phase);
    const float m = Wave(Held, wrapped, p, noise);
    // Example: Mix 0.25 and m = -1 give (-0.25 x + 0.75 x) Gain = 0.5 x Gain.
    x[i] = (m * x[i] * Mix + (1.0f - Mix) * x[i]) * Gain;
  }
  // Only a running sine LFO moves on.
  if (LfoOn) lfo.Finish(LfoPhase, LfoIncrement, frames);
}

// --- TSynthFreqMod ---------------------------------------------------------

void TSynthFreqMod::ProcessFrames(float* x, int32_t frames) {
  TSynthNoise& noise = Noise();
  for (int32_t i = 0; i < frames; ++i) {
    // With wrapped false a noise shape only returns its held value. The added 100 is an even
    // number of whole cycles, so the periodic shapes see the same fraction up to float rounding.
    const float v = Wave(Held, false, x[i] * Scale + Offset + 100.0f, noise);
    x[i] = (v * Mix + (1.0f - Mix) * x[i]) * Gain;
  }
}

}  // namespace tw
