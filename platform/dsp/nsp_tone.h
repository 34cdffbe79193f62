#pragma once
// The signal-processing library's tone generator, as the analog synths use it
// for their sine LFOs: nspsToneInit prepares a sinusoid of a relative frequency
// (cycles per sample), a start phase in radians and a magnitude; each nspsTone
// call returns its next sample, mag * cos(2*pi*rfreq*n + phase) for the n-th
// call. The state lives wherever the caller keeps it (on its stack for one
// block). The generator is linked into the plug-ins, so a plug-in can never be
// without it.

namespace tw {

struct NspsToneState {
  // The two latest samples of the recurrence y[n+1] = 2 cos(w) y[n] - y[n-1],
  // kept in double so that a block of several thousand samples stays on the
  // sinusoid.
  double Current = 0;
  double Next = 0;
  double Coupling = 0;  // 2 cos(w)
};

void nspsToneInit(float rfreq, float phase, float mag, NspsToneState* state);
float nspsTone(NspsToneState* state);

}  // namespace tw
