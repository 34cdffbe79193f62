#pragma once
// What the analog synth tests share: a channel message made of its bytes, and
// the descriptions the two libraries are built with.

#include <cstdint>

#include "plugins/common/shell/plug_description.h"

namespace tw::analog {

inline uint32_t Msg(uint32_t status, uint32_t d1, uint32_t d2) { return status | d1 << 8 | d2 << 16; }

inline constexpr plug::TPlugDescription kPelmor = plug::LibraryDescription("Pelmor");
inline constexpr plug::TPlugDescription kQuillet = plug::LibraryDescription("Quillet");

}  // namespace tw::analog
