/*
 * Runs the string voice of one layer. Create resets a pooled unit, Excite writes the starting
 * shape, and the Set* calls turn patterns and gains into per-cell tables, with the exp2 work of
 * DecayFactor done there. Start and Release drive the envelopes, and ProcessFrames calls Step once
 * a sample, so Step only multiplies, adds and compares. Cells is the state every stage shares;
 * every stage but the linear decay indexes its table by distance from the read cell, so the tables
 * turn with the read position.
 */
#include "plugins/common/layersynth/string_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "plugins/common/ssynth2/ssynth2.h"

namespace tw {

namespace {

// kCells is 16, a power of two, so & kMask maps any int, negative ones included, into 0..15; for
// example (0 - 1) & 15 is 15.
constexpr int kMask = TStringOsc::kCells - 1;

float Byte(uint8_t b) { return static_cast<float>(b) / 128.0f; }

}  // namespace

// Worked: d = 0.5 at rate 44100 gives exp2(-40 / 44100), about 0.99937 a sample, which reaches 16
// halvings after 17640 samples, or 0.4 s.
float TStringOsc::DecayFactor(float d, float rate) {
  return static_cast<float>(std::exp2(-16.0 * 10.0 * static_cast<double>(d) * d / static_cast<double>(rate)));
}

void TStringOsc::PatternGains(const Pattern& pattern, float g1, float g2, float (&out)[kCells]) {
  for (int i = 0; i <= 8; ++i) out[i] = g1 * Byte(pattern[i]);
  for (int i = 0; i <= 6; ++i) out[9 + i] = g2 * Byte(pattern[1 + i]);
}

// Example: threshold 1 and byte 64 give (1 - 0.5)^2 = 0.25; byte 128 gives 0, so the whole
// displacement decays; threshold 0 gives 1 in every entry.
void TStringOsc::MuteThresholds(const Pattern& pattern, float threshold, float (&out)[kCells]) {
  PatternGains(pattern, threshold, threshold, out);
  for (float& e : out) e = (1.0f - e) * (1.0f - e);
}

void TStringOsc::Create(const TPitchTable* pitchTable, float rate, float velocity, const TADSRSettings& levelEnv,
                        const TADSRSettings& pitchEnv, TSynthNoise* noise) {
  Rate = rate;
  InvRate = 1.0f / rate;
  Pitch = 0;
  Increment = 0;
  Velocity = velocity;
  LevelEnv.Create(levelEnv);
  PitchEnv.Create(pitchEnv);
  // Every table is cleared so that a unit reused from the pool carries nothing of its last note,
  // and a stage whose Set call is skipped stays off.
  for (float* table : {Cells, ReleaseMuteThreshold, LinearDecay, DecayMuteThreshold, AverageCentre, AverageSide,
                       PickupWeights}) {
    std::fill_n(table, kCells, 0.0f);
  }
  ReleaseMuteRate = DecayMuteRate = 0;
  ReleaseMuteOn = LinearDecayOn = DecayMuteOn = AverageOn = PickupOn = Released = false;
  Position = 0;
  LevelScale = 1.0f;
  PitchTable = pitchTable;
  GlideTime = 0;
  GlideLeft = GlideStep = 0;
  LfoDepth = 0;
  LfoRate = 0;
  PitchEnvDepth = 0;
  PitchEnvOn = false;
  Lfo = TLfoPhase{};
  LfoShape = LfoSine;
  LfoOn = false;
  Noise = noise;
}

void TStringOsc::Excite(const Pattern& pattern0, const Pattern& pattern127, float gain0, float gain127,
                        float velocity, bool hit) {
  const auto mix = [&](int i) {
    return (1.0f - velocity) * gain0 * Byte(pattern0[i]) + velocity * gain127 * Byte(pattern127[i]);
  };
  for (int i = 0; i <= 8; ++i) Cells[i] = mix(i);
  for (int i = 1; i <= 7; ++i) {
    if (hit) {
      Cells[8 + i] = -mix(i);  // the shape again, inverted, half a turn on
    } else {
      Cells[16 - i] = -mix(i);  // mirrored about cell 0: cell -k holds -E[k]
    }
  }
}

void TStringOsc::SetMute(const Pattern& pattern, float threshold, float distance, float (&thresholds)[kCells],
                         float& rate, bool& on) const {
  MuteThresholds(pattern, threshold, thresholds);
  rate = DecayFactor(distance, Rate);
  on = distance > 0 && threshold > 0;
}

void TStringOsc::SetReleaseMute(const Pattern& pattern, float threshold, float distance) {
  SetMute(pattern, threshold, distance, ReleaseMuteThreshold, ReleaseMuteRate, ReleaseMuteOn);
}

void TStringOsc::SetLinearDecay(const Pattern& pattern, float gain) {
  PatternGains(pattern, gain, gain, LinearDecay);
  for (float& e : LinearDecay) e = DecayFactor(e, Rate);
  LinearDecayOn = gain > 0;
}

void TStringOsc::SetDecayMute(const Pattern& pattern, float threshold, float distance) {
  SetMute(pattern, threshold, distance, DecayMuteThreshold, DecayMuteRate, DecayMuteOn);
}

void TStringOsc::SetAveraging(const Pattern& pattern, float gain) {
  PatternGains(pattern, gain, gain, AverageCentre);
  for (int i = 0; i < kCells; ++i) {
    AverageCentre[i] = DecayFactor(AverageCentre[i], Rate);
    // Each row sums to 1, since c + 2 · (1 - c) / 2 = 1, so a flat ring stays flat; gain 0 leaves
    // c = 1 and the sides at 0.
    AverageSide[i] = (1.0f - AverageCentre[i]) * 0.5f;
  }
  AverageOn = gain > 0;
}

void TStringOsc::SetPickup(const Pattern& pattern, float gain) {
  int sum = 1;
  // Sums bytes 0..7 only, plus 1 so that the divisor is never 0. Example: with every byte at 64
  // the sum is 513 and g is about 2 · gain, so entries 0..8 weigh about gain and entries 9..15
  // about -gain.
  for (int i = 0; i < 8; ++i) sum += pattern[i];
  const float g = gain * 1024.0f / static_cast<float>(sum);
  PatternGains(pattern, g, -g, PickupWeights);
  PickupOn = g > 0;
}

void TStringOsc::Start() {
  LevelEnv.SetVelocity(LevelScale);
  PitchEnv.SetVelocity(static_cast<float>(PitchEnvDepth));
  Position = 0;
}

void TStringOsc::Release() {
  LevelEnv.Release();
  Released = true;
}

void TStringOsc::Mute(int c0, const float (&threshold)[kCells], float rate) {
  for (int k = 0; k < kCells; ++k) {
    float& x = Cells[(c0 + k) & kMask];
    const float e = threshold[k];
    if (x < -e) {
      // Only the excess beyond ±e is scaled: e = 0.25, rate 0.5 and x = 0.75 give 0.5. Values
      // inside the band are left alone.
      x = (x + e) * rate - e;
    } else if (x > e) {
      x = (x - e) * rate + e;
    }
  }
}

float TStringOsc::Step() {
  // Rounds to the nearest cell: a Position of 15.6 rounds to 16, which the mask turns into cell 0.
  const int c0 = RoundToInt32(Position) & kMask;
  if (LinearDecayOn) {
    for (int i = 0; i < kCells; ++i) Cells[i] *= LinearDecay[i];
  }
  // The stages run in a fixed order, each reading what the stage before left; the release mute
  // acts only once Release has been called.
  if (Released && ReleaseMuteOn) Mute(c0, ReleaseMuteThreshold, ReleaseMuteRate);
  if (DecayMuteOn) Mute(c0, DecayMuteThreshold, DecayMuteRate);
  if (AverageOn) {
    float copy[kCells];
    // The filter reads from the copy, so each new cell uses its neighbours' old values rather than
    // values already rewritten in this loop.
    std::memcpy(copy, Cells, sizeof copy);
    for (int k = 0; k < kCells; ++k) {
      const int c = (c0 + k) & kMask;
      Cells[c] = copy[c] * AverageCentre[k] + copy[(c + 1) & kMask] * AverageSide[k] +
                 copy[(c - 1) & kMask] * AverageSide[k];
    }
  }
  float s = 0;
  if (PickupOn) {
    for (int k = 0; k < kCells; ++k) s += Cells[(c0 + k) & kMask] * PickupWeights[k];
  }
  Position += Increment;
  if (Position >= 16.0f) {
    Position -= 16.0f;
    // A note above a sixteenth of the rate moves more than a turn a sample:
    // the position is kept within the ring all the same.
    if (Position >= 16.0f) Position = std::fmod(Position, 16.0f);
  }
  return s;
}

void TStringOsc::ProcessFrames(float* x, int32_t n) {
  // With no pitch table, or no samples, x is left unwritten and the cells keep their state.
  if (PitchTable == nullptr || n <= 0) return;
  const TPitchTable& table = *PitchTable;
  if (PitchMoves()) {
    while (n > 0) {
      // The block is split into runs of the lengths SamplesToChange returns, taking the shorter of
      // the two envelopes' runs while the pitch envelope is on. Here the increment is recomputed
      // every sample.
      int32_t c = LevelEnv.SamplesToChange(n);
      if (PitchEnvOn) c = std::min(c, PitchEnv.SamplesToChange(n));
      for (int32_t i = 0; i < c; ++i) {
        Increment = static_cast<float>(PitchToIncrement(table, NextPitchWord())) * 0x1p-28f;
        const float level = LevelEnv.Next();
        x[i] = level * Step();
      }
      x += c;
      n -= c;
    }
  } else {
    while (n > 0) {
      const int32_t c = LevelEnv.SamplesToChange(n);
      // The pitch does not move, so the increment is worked out once a run.
      Increment = static_cast<float>(PitchToIncrement(table, Pitch)) * 0x1p-28f;
      for (int32_t i = 0; i < c; ++i) {
        const float level = LevelEnv.Next();
        x[i] = level * Step();
      }
      x += c;
      n -= c;
    }
  }
  // After each block, cells whose magnitude falls below Threshold are set to 0, so a decayed ring
  // settles at exact zero.
  for (float& cell : Cells) {
    if (std::abs(cell) < Threshold) cell = 0;
  }
}

}  // namespace tw
