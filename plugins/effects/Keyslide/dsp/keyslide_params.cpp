/*
 * Gives Keyslide's state block its defaults and holds entering values with Held. It turns the four
 * 0 .. 1 knob positions into the shift in cents, its resampling ratio, and the window and
 * crossfade lengths in samples. It also makes the dials' readout text and the XFade limit that the
 * editor applies when Quality changes.
 */
#include "plugins/effects/Keyslide/dsp/keyslide_params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tw::keyslide {

namespace {

// A NaN takes the fallback; anything else, infinities included, is clamped to 0 .. 1.
float Held(float v, float fallback) {
  if (std::isnan(v)) return fallback;
  return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

TPitchShiftParams DefaultPitchShiftParams() {
  TPitchShiftParams p{};
  p.Key = 0.5f;
  p.Fine = 0.5f;
  p.Quality = 0.6f;
  p.XFade = 0.05f;
  p.Power = 1;
  return p;
}

void CheckPitchShiftParams(TPitchShiftParams& p) {
  const TPitchShiftParams d = DefaultPitchShiftParams();
  p.Key = Held(p.Key, d.Key);
  p.Fine = Held(p.Fine, d.Fine);
  p.Quality = Held(p.Quality, d.Quality);
  p.XFade = Held(p.XFade, d.XFade);
}

// Key 0.75 gives 24 * 0.75 - 12 = 6 semitones, and Key 0.5 gives 0.
int KeySemitones(float key) { return Nearest(24.0 * key - 12.0); }

int FineCents(float fine) { return Nearest(100.0 * fine - 50.0); }

// Key 1 and Fine 1 give 1200 + 50 = 1250 cents, which is kMaxShiftCents.
int ShiftCents(const TPitchShiftParams& p) { return 100 * KeySemitones(p.Key) + FineCents(p.Fine); }

// 1200 cents gives 1 / 2 = 0.5, and -1200 gives 2.
float ShiftRatio(int cents) { return static_cast<float>(1.0 / std::exp2(cents / 1200.0)); }

int WindowSamples(float quality, int rate) {
  // Quality 0.6 gives 124 ms, which at 48000 Hz is 124 * 48 = 5952 samples.
  return Nearest((static_cast<double>(quality) * 190.0 + 10.0) * rate / 1000.0);
}

int FadeSamples(float xfade, int window, int rate) {
  // XFade 0.05 gives 2.5 ms, which is 120 samples at 48000 Hz, unless a quarter of the window is
  // smaller.
  return std::min(Nearest(static_cast<double>(xfade) * 50.0 * rate / 1000.0), window / 4);
}

int MaxWindowSamples(int rate) { return WindowSamples(1.0f, rate); }

int GrainSamples(int window, float ratio) { return Nearest(window / static_cast<double>(ratio)); }

// The longest grain is the longest window at the widest upward shift: ratio 1 / 2^(1250/1200),
// about 0.49, so the grain is about twice the window.
int MaxGrainSamples(int rate) { return GrainSamples(MaxWindowSamples(rate), ShiftRatio(kMaxShiftCents)); }

std::string QualityReadout(float quality) { return std::to_string(Nearest(quality * 190.0 + 10.0)); }

std::string XFadeReadout(float xfade) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(xfade) * 50.0);
  return text;
}

// Quality 0.6 allows at most 124 / 4 / 50 = 0.62.
float MaxXFade(float quality) { return (quality * 190.0f + 10.0f) / 4.0f / 50.0f; }

}  // namespace tw::keyslide
