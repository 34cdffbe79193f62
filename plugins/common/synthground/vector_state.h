#pragma once
// A synth's audio side starts each call with the upper halves of the vector
// registers cleared. Code that ran before on the same thread (a window
// library's start-up, another maker's plug-in) may leave them in use; every
// call of the maths library's AVX routines from our SSE code then pays a
// transition of the register state, which made a voice an order of magnitude
// slower. On a processor without AVX there is nothing to clear.

namespace tw {

inline void ClearUpperVectorState() {
#if defined(__x86_64__)
  static const bool hasAvx = __builtin_cpu_supports("avx");
  if (hasAvx) asm volatile("vzeroupper" ::: "memory");
#endif
}

}  // namespace tw
