#pragma once
// Unit stringmodel: TStringOsc, the sound source of one layer of a Dorine
// voice. A string is a ring of 16 displacement cells. The note-on writes an
// excitation shape into the ring; every sample the loss stages reshape it (a
// per-cell linear decay, a release mute and a decay mute that pull what lies
// beyond a threshold back towards it, a three-point averaging filter) and a
// pickup reads a weighted sum. A read position runs round the ring once per
// period of the note, and every stage but the linear decay acts relative to
// it, so the output repeats at the note's frequency in sixteen steps.
//
// Pitch (pitch word, portamento, pitch envelope, pitch LFO) and the amplitude
// envelope work as in the wavetable oscillator. Each shape comes from a
// 16-byte pattern of the layer's block, of which bytes 0..8 are read; gains
// are setting bytes / 128.
//
// A voice's unit lives in the synth's voice pool: Create makes it new for a
// note without allocating; every weight table, power function included, is
// worked out at note-on, so a sample is multiplications, additions and
// comparisons over the 16 cells.

#include <array>
#include <cstdint>

#include "plugins/common/effectlib/effectlib.h"
#include "plugins/common/ssynth2/adsr_man.h"
#include "plugins/common/ssynth2/ssynth2.h"
#include "plugins/common/ssynth2/ssynth2_tables.h"

namespace tw {

class TStringOsc final : public plug::TEffect, public TOscPitch {
 public:
  static constexpr int kCells = 16;
  static constexpr int kPatternBytes = 16;
  using Pattern = std::array<uint8_t, kPatternBytes>;

  // The unit for one note: the ring silent, every stage off, the pitch 0 (so
  // the first note does not glide), the envelopes copies of the settings.
  // noise: the synth's random source, for the noise shape of the pitch LFO.
  void Create(const TPitchTable* pitchTable, float rate, float velocity, const TADSRSettings& levelEnv,
              const TADSRSettings& pitchEnv, TSynthNoise* noise);

  // The excitation: velocity (0..1) mixes the shape at velocity 0 with the
  // shape at velocity 127 into cells 0..8; the other half of the ring holds
  // bytes 1..7 inverted, mirrored about cell 0 or (hit) repeated after half
  // a turn.
  void Excite(const Pattern& pattern0, const Pattern& pattern127, float gain0, float gain127, float velocity,
              bool hit);
  // The loss stages. Thresholds and distances are 0..1; a threshold scale or
  // a distance of 0 leaves a mute off, a gain of 0 the other stages.
  void SetReleaseMute(const Pattern& pattern, float threshold, float distance);
  void SetLinearDecay(const Pattern& pattern, float gain);
  void SetDecayMute(const Pattern& pattern, float threshold, float distance);
  void SetAveraging(const Pattern& pattern, float gain);
  // The pickup's weights; without a gain above 0 the unit is silent.
  void SetPickup(const Pattern& pattern, float gain);

  // Gives the envelopes their scales and puts the read position at cell 0.
  void Start();
  // Only the amplitude envelope enters its release; the release mute acts
  // from now on.
  void Release();
  bool Finished() const { return LevelEnv.Finished(); }

  // Writes n samples over x (what x held is not read).
  void Process(plug::TWavBuffer& buf) override { ProcessFrames(buf.Data(), buf.Count()); }
  void ProcessFrames(float* x, int32_t n);
  // One sample of the string, the read position moved on.
  float Step();

  // A decay rate d (0..1) as a factor a sample: the displacement falls by
  // 2^-16 (96 dB) in 1 / (10 d^2) seconds; d = 0 never decays.
  static float DecayFactor(float d, float rate);
  // The rule that fills a weight table from a pattern: entry i := g1 *
  // pattern[i] / 128 for i = 0..8, entry 9 + i := g2 * pattern[1 + i] / 128
  // for i = 0..6.
  static void PatternGains(const Pattern& pattern, float g1, float g2, float (&out)[kCells]);

  float Increment = 0;   // cells a sample
  float Velocity = 0;    // of the note-on, 0..1
  TADSRMan LevelEnv;
  float Cells[kCells] = {};
  float ReleaseMuteThreshold[kCells] = {};
  float LinearDecay[kCells] = {};
  float DecayMuteThreshold[kCells] = {};
  float AverageCentre[kCells] = {};
  float AverageSide[kCells] = {};
  float PickupWeights[kCells] = {};
  float ReleaseMuteRate = 0;
  float DecayMuteRate = 0;
  bool ReleaseMuteOn = false;
  bool LinearDecayOn = false;
  bool DecayMuteOn = false;
  bool AverageOn = false;
  bool PickupOn = false;
  bool Released = false;
  float Position = 0;    // read position in cells, 0 <= Position < 16
  float LevelScale = 1;  // the level envelope's scale

 private:
  // One mute stage over the ring, relative to the read cell c0: only the
  // part of a displacement beyond +-threshold decays.
  void Mute(int c0, const float (&threshold)[kCells], float rate);
  // The mute tables: thresholds (1 - e)^2 of the pattern's entries.
  static void MuteThresholds(const Pattern& pattern, float threshold, float (&out)[kCells]);
  // Sets up one mute stage: its thresholds, its rate a sample, and whether it acts.
  void SetMute(const Pattern& pattern, float threshold, float distance, float (&thresholds)[kCells], float& rate,
               bool& on) const;
};

}  // namespace tw
