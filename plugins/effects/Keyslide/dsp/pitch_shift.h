#pragma once
// TPitchShift: the granular pitch shifter of one channel. It keeps the recent
// input in a ring, cuts the most recent GrainLen = Nearest(Window / Ratio)
// samples into a grain (fading its start in over LastFade / Ratio and its end
// out over Fade / Ratio source samples), resamples the grain to Window
// samples (linear interpolation at b / Ratio), and lays it into the output
// ring: its first LastFade samples added to the previous grain's fade-out,
// the rest replacing what the ring held. A new grain is cut every
// Window - Fade samples, so consecutive grains overlap by Fade samples with
// complementary linear ramps. The output is the output ring read one sample
// behind the input; at Ratio 1 it is the input delayed by Window samples.
//
// Memory: Reserve(maxRate) makes the rings and the grain stores once, for
// the longest settings at rates up to maxRate; SetLength, Clear, the
// settings and the processing never allocate while the rate stays within
// that, so a rate change on the audio side and every grain run without the
// allocator. Clear empties the grain rather than freeing it. The stores are
// not zero-filled when made: the rings are zeroed over Len when they come
// into use (and a zeroing is skipped while they are known silent there), and
// every grain is written before it is read.

#include <cstdint>
#include <memory>

#include "plugins/common/effectlib/effectlib.h"

namespace tw::keyslide {

using plug::TEffect;
using plug::TWavBuffer;

class TPitchShift : public TEffect {
 public:
  TPitchShift() = default;

  // ---- memory (allocates; not on the audio side)
  // Makes the stores for sample rates up to maxRate: rings of maxRate div 2
  // samples, a grain store for the longest grain and a resampling store for
  // the longest window at maxRate. Empties the shifter (Len 0).
  void Reserve(int maxRate);
  // Whether the stores take rate (SetLength(rate div 2) and every setting of
  // that rate) without allocating.
  bool Fits(int rate) const;
  // Frees the stores; Len 0.
  void FreeBuffers();

  // ---- the shifter (never allocate)
  // Rings of n zeroed samples (n held to the reserve), Pos, Countdown and
  // LastFade 0, the grain empty.
  void SetLength(int n);
  // The grain emptied; GrainLen 0.
  void FreeGrain() { grainLen_ = 0; }
  // When Len is not 0: both rings zeroed, Pos, Countdown and LastFade 0, the
  // grain emptied. The settings stay.
  void Clear() override;
  // The recalculation's settings: the ratio, the window and the crossfade
  // (held to the stores and to a quarter of the window); when the window or
  // the crossfade changed the shifter is cleared. True when it was.
  bool Configure(float ratio, int window, int fade);

  // Per sample x: InRing[Pos] := x, y := OutRing[Pos], Pos advances; when the
  // countdown has run out a grain is cut, resampled and laid in; then the
  // countdown falls by one. Nothing happens while Len is 0.
  void Process(TWavBuffer& buf) override;                          // y into buf
  void ProcessTo(const TWavBuffer& src, TWavBuffer& dst) override;  // y into dst
  void ProcessAdd(const TWavBuffer& src, TWavBuffer& dst) override; // y added to dst
  // The same on a pointer: n samples in place.
  void ProcessSamples(float* x, int n);

  // The grain steps (run by the processing; public for the tests).
  virtual void CutGrain();
  virtual void Resample();
  void OverlapAdd();

  // ---- the state
  int Len() const { return len_; }
  int GrainLen() const { return grainLen_; }
  int Pos() const { return pos_; }
  int Countdown() const { return countdown_; }
  int LastFade() const { return lastFade_; }
  int Window() const { return window_; }
  float Ratio() const { return ratio_; }
  int Fade() const { return fade_; }
  // The current grain: GrainLen + 1 samples after CutGrain, Window after
  // Resample (the stores are reused, so it lasts until the next grain).
  const float* GrainData() const { return grain_; }
  const float* InRing() const { return inRing_.get(); }
  const float* OutRing() const { return outRing_.get(); }
  // The reserve: ring and grain store capacities.
  int RingCapacity() const { return ringCapacity_; }
  int GrainCapacity() const { return grainCapacity_; }
  int WindowCapacity() const { return windowCapacity_; }

 private:
  float Step(float x) {
    inRing_[static_cast<size_t>(pos_)] = x;
    const float y = outRing_[static_cast<size_t>(pos_)];
    if (++pos_ == len_) pos_ = 0;
    if (countdown_ <= 0) {
      CutGrain();
      Resample();
      OverlapAdd();
    }
    --countdown_;
    return y;
  }

  // The rings have been written since they were last zeroed.
  void Touch() { silent_ = 0; }

  int len_ = 0;
  int grainLen_ = 0;
  std::unique_ptr<float[]> inRing_;
  std::unique_ptr<float[]> outRing_;
  std::unique_ptr<float[]> cut_;        // the grain as cut (GrainLen + 1 samples)
  std::unique_ptr<float[]> resampled_;  // the grain after resampling (Window samples)
  int ringCapacity_ = 0;
  int grainCapacity_ = 0;
  int windowCapacity_ = 0;
  int silent_ = 0;  // both rings hold zeros over their first silent_ samples
  float* grain_ = nullptr;        // whichever of the two holds the grain now
  int pos_ = 0;
  int countdown_ = 0;
  int lastFade_ = 0;
  int window_ = 0;
  float ratio_ = 1.0f;
  int fade_ = 0;
};

}  // namespace tw::keyslide
