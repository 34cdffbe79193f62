#pragma once
// Echoloom: the multi-tap delay's state block and DSP.
//
// The input feeds a recirculating loop of the loop time (fed back with the
// feedback level) from which up to 32 taps read, each at its own fraction of
// the loop time and with its own level. The taps' sum, scaled by the wet
// level, goes through a one-pole low-pass and has a one-pole low-pass of
// that taken away (the high-pass), and is mixed with the dry signal.
//
// The loop interleaves the channels (1 .. 16) as the host's data does, so it
// is laid out for one channel count and one rate. Laying it out empties it;
// memory is taken only where the caller allows (Recalculate's mayAllocate),
// so the audio side can lay it out anew within the memory it has.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tw::echoloom {

constexpr int kMaxTaps = 32;
constexpr int kMaxChannels = 16;

struct TTapRecord {
  int32_t Time;   // 0 .. 65536: the tap's delay as a fraction of the loop time
  int32_t Level;  // % -100 .. 100
};

struct TTapDelayParams {
  int32_t Dry;       // % -100 .. 100
  int32_t Wet;       // % -100 .. 100
  int32_t LoopTime;  // ms 10 .. 1000
  int32_t Feedback;  // % -100 .. 100
  int32_t Hpf;       // Hz 20 .. 20000
  int32_t Lpf;       // Hz 20 .. 20000
  int32_t TapCount;  // 0 .. 32
  TTapRecord Taps[kMaxTaps];
  uint8_t Power;
  uint8_t Padding[3];
};
static_assert(sizeof(TTapDelayParams) == 288);
static_assert(offsetof(TTapDelayParams, Taps) == 28);
static_assert(offsetof(TTapDelayParams, Power) == 284);

constexpr int kBlockSize = 288;
constexpr int kPowerOffset = 284;

TTapDelayParams DefaultTapDelayParams();
// Holds every field to its range: the corners are divisors, the loop time a
// length, the tap count an index into the 32 records.
void CheckTapDelayParams(TTapDelayParams& p);
// The loop length in samples: rate * loop time div 1000 (at least 1).
int64_t LoopLength(int32_t rate, int32_t loopTime);

class TEcholoomDsp {
 public:
  // Derives everything from the block for rate and channels and empties the
  // loop (laid out only when both are above 0). False, and nothing laid
  // out, when the loop would need more memory than it has and mayAllocate
  // is false.
  bool Recalculate(const TTapDelayParams& p, int32_t rate, int channels, bool mayAllocate);
  // Interleaved data of the channel count the loop is laid out for (other
  // counts: untouched).
  void Process(float* data, int channels, int frames) noexcept;
  // Frees the loop.
  void Free();

  int Channels() const { return channels_; }
  int64_t Length() const { return length_; }
  int64_t WriteIndex() const { return w_; }
  const float* Loop() const { return loop_.get(); }
  size_t Capacity() const { return capacity_; }
  int TapDelay(int t) const { return delay_[t]; }

 private:
  std::unique_ptr<float[]> loop_;
  size_t capacity_ = 0;
  int channels_ = 0;
  int64_t length_ = 0;
  int64_t w_ = 0;
  float dry_ = 1.0f, wet_ = 1.0f, fb_ = 0.0f;
  float la_ = 0.0f, lb_ = 1.0f;  // low-pass: q := la q + lb (wet s)
  float ha_ = 0.0f, hb_ = 1.0f;  // high-pass state: r := ha r + hb q
  int taps_ = 0;
  float level_[kMaxTaps] = {};
  int delay_[kMaxTaps] = {};
  float q_[kMaxChannels] = {};
  float r_[kMaxChannels] = {};
};

}  // namespace tw::echoloom
