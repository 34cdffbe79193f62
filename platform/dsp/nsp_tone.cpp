/*
 * Runs a sinusoid by a two-term recurrence: init seeds the first two samples and the coupling;
 * each call returns one sample and steps once.
 */
#include "platform/dsp/nsp_tone.h"

#include <cmath>
#include <numbers>

namespace tw {

void nspsToneInit(float rfreq, float phase, float mag, NspsToneState* state) {
  const double w = 2.0 * std::numbers::pi * static_cast<double>(rfreq);
  const double p = static_cast<double>(phase);
  const double m = static_cast<double>(mag);
  state->Current = m * std::cos(p);
  state->Next = m * std::cos(p + w);
  state->Coupling = 2.0 * std::cos(w);
}

float nspsTone(NspsToneState* state) {
  const double out = state->Current;
  // E.g. rfreq 0.25, phase 0, mag 1: coupling 0, output 1, 0, -1, 0 repeating.
  const double after = state->Coupling * state->Next - state->Current;
  state->Current = state->Next;
  state->Next = after;
  return static_cast<float>(out);
}

}  // namespace tw
