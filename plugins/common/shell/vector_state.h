#pragma once
// The audio entries of every library (and a synth's every audio-side call)
// start with the upper halves of the vector registers cleared. Code that ran
// before on the same thread (a window library's start-up, another maker's
// plug-in) may leave them in use; every call of the maths library's AVX
// routines from our SSE code then pays a transition of the register state,
// which made a voice an order of magnitude slower. On a processor without AVX
// there is nothing to clear.

#include "platform/os/cpu_features.h"

namespace tw {

#if defined(__x86_64__)
// Known when the library is loaded, so the audio side only reads it.
inline const bool kCpuHasAvx = CpuHasAvx();
#endif

inline void ClearUpperVectorState() {
#if defined(__x86_64__)
  if (kCpuHasAvx) asm volatile("vzeroupper" ::: "memory");
#endif
}

}  // namespace tw
