/*
 * Hold queues a message in the ring while there is room. Once the ring is full, only note-offs and
 * the kept controllers are recorded, as per-key counts and per-channel flags that Drain replays
 * after the ring.
 */
#include "plugins/common/synthground/midi_gate.h"

namespace tw {

TMidiGate::TMidiGate() : ring_(new uint32_t[kRingSize]) {}

void TMidiGate::Hold(uint32_t msg) {
  if (count_ < kRingSize) {
    // This is the slot after the newest message, wrapping around: head 1020 with 10 waiting writes
    // slot 6.
    ring_[static_cast<size_t>((head_ + count_) % kRingSize)] = msg;
    ++count_;
    return;
  }
  const uint32_t channel = msg & 0x0F;
  if (IsNoteOff(msg)) {
    uint16_t& n = noteOffs_[channel * 128 + ((msg >> 8) & 0x7F)];
    if (n < UINT16_MAX) ++n;
    overflow_ = true;
    return;
  }
  if ((msg & 0xF0) != 0xB0) return;  // a note-on or anything else is dropped
  const uint32_t controller = (msg >> 8) & 0x7F;
  const uint32_t value = (msg >> 16) & 0x7F;
  for (int k = 0; k < 4; ++k) {
    if (controller != kKeptControllers[k]) continue;
    if (controller == 64 && value >= 64) return;  // only a release is kept
    controls_[channel] = static_cast<uint8_t>(controls_[channel] | 1u << k);
    overflow_ = true;
  }
}

void TMidiGate::Clear() {
  head_ = 0;
  count_ = 0;
  overflow_ = false;
  noteOffs_.fill(0);
  controls_.fill(0);
}

}  // namespace tw
