/*
 * TPitchShift's stores and its grain cycle live here. Reserve sizes the stores once, and SetLength
 * and Clear zero the rings over Len. Configure takes the settings, and each Process method runs
 * Step per sample. When Step's countdown runs out it calls CutGrain, Resample and OverlapAdd in
 * that order, each reading what the one before left behind grain_. After CutGrain, grain_ points
 * into cut_; after Resample it points into resampled_. The silent_ count lets a Clear skip zeroing
 * rings that nothing has touched since the last one.
 */
#include "plugins/effects/Keyslide/dsp/pitch_shift.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "plugins/effects/Keyslide/dsp/keyslide_params.h"

namespace tw::keyslide {

namespace {

// i into 0 .. len - 1 (len > 0), for any i.
int Wrap(int i, int len) {
  // C++ % keeps the sign of i, so a negative remainder is lifted by len: Wrap(-3, 10) is -3 + 10 =
  // 7.
  i %= len;
  return i < 0 ? i + len : i;
}

}  // namespace

// ---- memory ---------------------------------------------------------------------

void TPitchShift::Reserve(int maxRate) {
  maxRate = std::max(maxRate, 0);
  // Made without zeroing (see the header): a store for a high rate is large,
  // and only the part a rate uses is ever touched.
  auto make = [](int n) { return std::unique_ptr<float[]>(new float[static_cast<size_t>(n)]); };
  // At a maxRate of 96000, each ring holds 48000 samples.
  ringCapacity_ = maxRate / 2;
  // The cut grain holds GrainLen + 1 samples because of its closing zero. Configure asks for
  // GrainSamples + 2 to fit, so the +2 here lets the longest grain through unchanged.
  grainCapacity_ = MaxGrainSamples(maxRate) + 2;
  // Configure clamps the window to WindowCapacity - 1, so the +1 keeps the longest window
  // reachable.
  windowCapacity_ = MaxWindowSamples(maxRate) + 1;
  inRing_ = make(ringCapacity_);
  outRing_ = make(ringCapacity_);
  cut_ = make(grainCapacity_);
  resampled_ = make(windowCapacity_);
  silent_ = 0;
  grain_ = cut_.get();
  len_ = 0;
  pos_ = 0;
  countdown_ = 0;
  lastFade_ = 0;
  grainLen_ = 0;
  // Keeps a window set under a larger reserve inside the new resampling store.
  window_ = std::min(window_, WindowCapacity());
}

bool TPitchShift::Fits(int rate) const {
  return rate / 2 <= RingCapacity() && MaxGrainSamples(rate) + 2 <= GrainCapacity() &&
         MaxWindowSamples(rate) + 1 <= WindowCapacity();
}

void TPitchShift::FreeBuffers() {
  inRing_.reset();
  outRing_.reset();
  cut_.reset();
  resampled_.reset();
  ringCapacity_ = grainCapacity_ = windowCapacity_ = 0;
  silent_ = 0;
  grain_ = nullptr;
  len_ = 0;
  pos_ = 0;
  // FreeGrain only sets GrainLen to 0, and grain_ is already null here.
  FreeGrain();
}

// ---- the shifter -------------------------------------------------------------------

void TPitchShift::SetLength(int n) {
  // A length past the reserve is held to RingCapacity, and Clear then zeroes that span.
  len_ = std::clamp(n, 0, RingCapacity());
  Clear();
}

void TPitchShift::Clear() {
  if (len_ == 0) return;
  // Rings that nothing has written since they were zeroed are zeroed still.
  if (silent_ < len_) {
    // Both rings are zeroed only when something has written them since the last zeroing, or when
    // Len has grown past the span last zeroed.
    std::memset(inRing_.get(), 0, sizeof(float) * static_cast<size_t>(len_));
    std::memset(outRing_.get(), 0, sizeof(float) * static_cast<size_t>(len_));
    silent_ = len_;
  }
  pos_ = 0;
  countdown_ = 0;
  lastFade_ = 0;
  FreeGrain();
}

bool TPitchShift::Configure(float ratio, int window, int fade) {
  // A NaN fails ratio > 0, so NaN, zero, negative and infinite ratios all become 1.
  if (!(ratio > 0.0f) || !std::isfinite(ratio)) ratio = 1.0f;
  window = std::clamp(window, 0, WindowCapacity() > 0 ? WindowCapacity() - 1 : 0);
  fade = std::clamp(fade, 0, window / 4);
  // A ratio whose grains would not fit the grain store is held to the
  // widest shift the store was made for.
  if (ratio < 1.0f && GrainSamples(window, ratio) + 2 > GrainCapacity()) ratio = ShiftRatio(kMaxShiftCents);
  // A change of ratio alone does not clear, so moving Key or Fine keeps the rings and the grain
  // cycle running.
  const bool changed = window != window_ || fade != fade_;
  ratio_ = ratio;
  window_ = window;
  fade_ = fade;
  if (changed) Clear();
  return changed;
}

void TPitchShift::ProcessSamples(float* x, int n) {
  if (len_ == 0) return;
  // Marks the rings as written before Step writes them, so the next Clear zeroes them again.
  if (n > 0) Touch();
  for (int i = 0; i < n; ++i) x[i] = Step(x[i]);
}

void TPitchShift::Process(TWavBuffer& buf) { ProcessSamples(buf.Data(), buf.Count()); }

void TPitchShift::ProcessTo(const TWavBuffer& src, TWavBuffer& dst) {
  if (len_ == 0) return;
  // The output buffer takes the input's length before it is written.
  dst.SetLength(src.Count());
  if (src.Count() > 0) Touch();
  const float* s = src.Data();
  float* d = dst.Data();
  for (int i = 0; i < src.Count(); ++i) d[i] = Step(s[i]);
}

void TPitchShift::ProcessAdd(const TWavBuffer& src, TWavBuffer& dst) {
  if (len_ == 0) return;
  const float* s = src.Data();
  float* d = dst.Data();
  const int n = src.Count(), m = dst.Count();
  if (n > 0) Touch();
  for (int i = 0; i < n; ++i) {
    const float y = Step(s[i]);
    // Samples past dst's end are still stepped, so the shifter advances by all n input samples
    // either way.
    if (i < m) d[i] += y;
  }
}

// ---- one grain -------------------------------------------------------------------------

void TPitchShift::CutGrain() {
  FreeGrain();
  grain_ = cut_.get();
  const int len = GrainSamples(window_, ratio_);
  // Held to GrainCapacity - 1 so the closing zero at g[grainLen_] still fits the store.
  grainLen_ = std::clamp(len, 0, GrainCapacity() - 1);
  // The GrainLen most recent inputs, wherever they lie in the ring.
  int e = Wrap(pos_ - grainLen_, len_);
  // The fades are measured in source samples. LastFade 120 at ratio 0.5 covers 240 source samples,
  // which resample back to 120 output samples. fout gets only what is left after fin.
  const int fin = std::min(Nearest(lastFade_ / static_cast<double>(ratio_)), grainLen_);
  const int fout = std::min(Nearest(fade_ / static_cast<double>(ratio_)), grainLen_ - fin);
  float* g = grain_;
  const float* in = inRing_.get();
  int k = 0;
  auto next = [&]() {
    const float x = in[e];
    if (++e == len_) e = 0;
    return x;
  };
  // The fade-in ramp i / fin reaches 1 on its last sample. The fade-out ramp (fout - i - 1) / fout
  // ends at 0.
  for (int i = 1; i <= fin; ++i) g[k++] = next() * static_cast<float>(i) / static_cast<float>(fin);
  for (int i = grainLen_ - fin - fout; i > 0; --i) g[k++] = next();
  for (int i = 0; i < fout; ++i) g[k++] = next() * static_cast<float>(fout - i - 1) / static_cast<float>(fout);
  // Resample's at() may read g[last], so this extra sample must be written.
  g[grainLen_] = 0.0f;
}

void TPitchShift::Resample() {
  // step is the number of source samples per output sample.
  const float step = 1.0f / ratio_;
  const float* g = grain_;
  const int last = grainLen_;
  float* out = resampled_.get();
  // Indices outside the grain read 0.
  auto at = [&](int j) { return j >= 0 && j <= last ? g[j] : 0.0f; };
  for (int b = 0; b < window_; ++b) {
    const float c = step * static_cast<float>(b);
    // c = 2.3 gives j = 3 and f = 0.3, so out = 0.7 g[2] + 0.3 g[3]. At c = 2.0, 2.5 rounds to
    // even 2 and f = 1, which gives exactly g[2]. At c = 3.0, 3.5 rounds to 4 and f = 0, which
    // gives g[3]. Both rounding directions therefore land on the same sample.
    const int j = static_cast<int>(std::nearbyint(c + 0.5f));  // halves to even
    const float f = c - static_cast<float>(j - 1);
    out[b] = (1.0f - f) * at(j - 1) + f * at(j);
  }
  // From here on, OverlapAdd and GrainData see the resampled window rather than the cut grain.
  grain_ = out;
  grainLen_ = window_;
}

void TPitchShift::OverlapAdd() {
  const float* g = grain_;
  float* out = outRing_.get();
  // The previous grain's fade-out is still in the ring over the first LastFade samples, so the new
  // grain is added there and overwrites the rest.
  const int fadeIn = std::min(lastFade_, window_);
  int p = pos_;
  for (int k = 0; k < window_; ++k) {
    if (k < fadeIn) {
      out[p] += g[k];
    } else {
      out[p] = g[k];
    }
    if (++p == len_) p = 0;
  }
  // This grain's fade-out length becomes the next grain's fade-in and overlap.
  lastFade_ = fade_;
  // Step subtracts one right after this, so the next cut comes exactly Window - Fade samples
  // later. With window 5952 and fade 120, that is every 5832 samples.
  countdown_ = window_ - fade_;
}

}  // namespace tw::keyslide
