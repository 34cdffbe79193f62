#pragma once
// Triclamp: the three-band compressor's state block and DSP.
//
// Two one-pole low-passes split each channel into a low band (below the
// first crossover), a mid band and a high band, whose sum is the input
// again. Each band has an envelope, a gain in dB and a gain speed (dB per
// sample): above its threshold the speed is driven down by the excess times
// the slope of the ratio and the attack coefficient, below it up by the
// shortfall times the release coefficient, the response setting giving how
// fast the speed follows. Stereo gains are linked on output only (the states
// keep their own). A band may be compressed, bypassed, muted or soloed.
// Everything lives in TTriclampDsp; nothing here allocates.

#include <cstddef>
#include <cstdint>

namespace tw::triclamp {

enum TMode : int32_t { kCompress = 0, kBypass = 1, kMute = 2, kSolo = 3 };

struct TMultibandCompParams {
  int32_t Crossover[2];  // Hz, 20 .. 20000
  int32_t Threshold[3];  // 0.1 dB, -480 .. 0
  int32_t Ratio[3];      // 0 .. 128: 2^(v/32), 128 infinite
  int32_t Attack;        // ms, 0 .. 10000
  int32_t Release;       // ms, 0 .. 10000
  int32_t Response;      // 1 .. 100
  int32_t Detector;      // 0.1 ms, 0 .. 1000
  int32_t Link;          // %, 0 .. 100
  int32_t Output;        // 0.1 dB, -180 .. 180
  int32_t Mode[3];       // TMode
  uint8_t Power;
  uint8_t Padding[3];
};
static_assert(sizeof(TMultibandCompParams) == 72);
static_assert(offsetof(TMultibandCompParams, Attack) == 32);
static_assert(offsetof(TMultibandCompParams, Mode) == 56);
static_assert(offsetof(TMultibandCompParams, Power) == 68);

constexpr int kBlockSize = 72;
constexpr int kPowerOffset = 68;
constexpr int kBands = 3;
constexpr int kMaxChannels = 2;
// The meter store: for entry n (bands 0 .. 2, then 3 the whole signal)
// [4n] input peak of channel 0, [4n + 1] its output peak, [4n + 2] and
// [4n + 3] the same for channel 1.
constexpr int kMeterCount = 16;

TMultibandCompParams DefaultMultibandCompParams();
// Holds every field to its range (the crossovers are divisors, the modes
// choose what is heard); the power byte is a Boolean.
void CheckMultibandCompParams(TMultibandCompParams& p);

// The ratio the DSP applies, 2^(v/32), and the slope 1 - 1/ratio (1 at 128).
double AppliedRatio(int32_t v);
double RatioSlope(int32_t v);

class TTriclampDsp {
 public:
  // Derives every value from the block; rate 0: only those that need none.
  void Recalculate(const TMultibandCompParams& p, int32_t rate);
  // Interleaved data of 1 or 2 channels (other counts: only the meters,
  // all zero). meters receives kMeterCount peaks.
  void Process(float* data, int channels, int frames, float* meters) noexcept;
  // Zeroes the crossover states, the envelopes and the gains; the gain
  // speeds stay.
  void Clear() noexcept;

  // Tests look at these.
  float Gain(int channel, int band) const { return g_[channel][band]; }
  float Speed(int channel, int band) const { return r_[channel][band]; }
  float Envelope(int channel, int band) const { return e_[channel][band]; }
  float CrossLow(int channel) const { return l_[channel]; }
  float CrossHigh(int channel) const { return h_[channel]; }
  double OutputGain() const { return gain_; }

 private:
  // Derived values.
  float k1_ = 1.0f, k2_ = 1.0f;  // crossover divisors
  float kd_ = 1.0f;              // detector divisor
  float ca_ = 1.0f, cr_ = 1.0f;  // attack and release coefficients
  float u_ = 1.0f;               // response
  float link_ = 1.0f;
  float gain_ = 1.0f;
  float t_[kBands] = {};  // thresholds, dB
  float s_[kBands] = {};  // slopes
  int32_t mode_[kBands] = {};
  // Running state per channel.
  float l_[kMaxChannels] = {}, h_[kMaxChannels] = {};
  float e_[kMaxChannels][kBands] = {};
  float g_[kMaxChannels][kBands] = {};
  float r_[kMaxChannels][kBands] = {};
};

}  // namespace tw::triclamp
