#include "plugins/vsthost/float_control.h"

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#include <xmmintrin.h>
#endif

namespace tw {

void SetPlexhostFloatControl() {
#if defined(__x86_64__) || defined(__i386__)
  fpu_control_t word = kPlexhostX87ControlWord;
  _FPU_SETCW(word);
  // All exceptions masked, rounding to nearest (bits 13-14 clear); the
  // flush-to-zero and denormals-are-zero bits stay as the caller set them.
  _mm_setcsr((_mm_getcsr() & ~0x6000u) | kMxcsrExceptionMasks);
#endif
}

uint16_t CurrentX87ControlWord() {
#if defined(__x86_64__) || defined(__i386__)
  fpu_control_t word = 0;
  _FPU_GETCW(word);
  return static_cast<uint16_t>(word);
#else
  return 0;
#endif
}

uint32_t CurrentMxcsr() {
#if defined(__x86_64__) || defined(__i386__)
  return _mm_getcsr();
#else
  return 0;
#endif
}

}  // namespace tw
