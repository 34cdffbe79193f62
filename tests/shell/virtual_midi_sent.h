#pragma once
// What a virtual MIDI output received, as short messages (status in the low
// byte, then the data bytes).

#include <cstdint>
#include <vector>

#include "platform/mm/virtual_midi.h"

namespace tw::test {

// The short messages virtual output index received since the last call,
// without active sensing: the MIDI clock sends it on a clock-out port every
// 250 ms whatever the test does, so on a slow run it can fall between any two
// messages the test expects.
inline std::vector<uint32_t> TakeShortMessages(int index) {
  std::vector<uint32_t> out;
  for (const RecordedMidi& m : TakeVirtualMidiOut(index)) {
    if (m.bytes.size() == 1 && m.bytes[0] == 0xFE) continue;
    uint32_t v = 0;
    for (size_t i = 0; i < m.bytes.size() && i < 3; ++i) v |= static_cast<uint32_t>(m.bytes[i]) << (8 * i);
    out.push_back(v);
  }
  return out;
}

}  // namespace tw::test
