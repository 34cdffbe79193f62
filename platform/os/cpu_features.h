#pragma once
// What the processor offers beyond the instruction set the build assumes
// (x86-64 with SSE2). Code compiled for more ([[gnu::target(...)]]) runs only
// where these say so. They ask the processor each time: a caller keeps the
// answer in a constant made at load, so that no audio pass asks.

namespace tw {

#if defined(__x86_64__) || defined(__i386__)
inline bool CpuHasSsse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}
inline bool CpuHasAvx() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
}
inline bool CpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#else
inline bool CpuHasSsse3() { return false; }
inline bool CpuHasAvx() { return false; }
inline bool CpuHasAvx2() { return false; }
#endif

}  // namespace tw
