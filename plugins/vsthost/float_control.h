#pragma once
// The floating-point state Plexhost hands a VST library: every exception
// masked, round to nearest, and (x87) 64-bit precision, the control word
// 0x133F. Set when the library is attached and again on every audio block,
// on the calling thread, before any call into the VST.

#include <cstdint>

namespace tw {

constexpr uint16_t kPlexhostX87ControlWord = 0x133F;
// MXCSR: the six exception mask bits.
constexpr uint32_t kMxcsrExceptionMasks = 0x1F80;

void SetPlexhostFloatControl();

// The thread's current x87 control word and MXCSR (0 on other processors).
uint16_t CurrentX87ControlWord();
uint32_t CurrentMxcsr();

}  // namespace tw
