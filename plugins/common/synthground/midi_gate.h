#pragma once
// The MIDI gate of a synth library. The host's audio side calls PostWave and
// PostMIDIMessage one after the other; a message that arrives while the user-
// interface side holds the synth for a recalculation cannot be applied then.
// It waits here, in a ring of 1024 messages made with the gate, and is applied
// in order at the start of the next audio-side call that gets in. With the
// ring full a note-on is dropped, but whatever ends sound is kept: note-offs
// are counted per channel and key (each one releases what one note-off
// releases), and controllers 120, 121, 123 and a sustain release (64 below 64)
// are remembered per channel; they follow the ring, note-offs first, so no
// note is left sounding. Only the audio side touches the gate, so it needs no
// atomics; it never allocates after construction.

#include <array>
#include <cstdint>
#include <memory>

namespace tw {

class TMidiGate {
 public:
  static constexpr int kRingSize = 1024;

  TMidiGate();

  // Keeps a message that cannot be applied now.
  void Hold(uint32_t msg);
  // True when messages wait.
  bool Pending() const { return count_ > 0 || overflow_; }
  // Applies every waiting message in order through apply(msg), then the kept
  // ones; the gate is empty afterwards.
  template <class Apply>
  void Drain(Apply&& apply) {
    while (count_ > 0) {
      const uint32_t msg = ring_[static_cast<size_t>(head_)];
      head_ = (head_ + 1) % kRingSize;
      --count_;
      apply(msg);
    }
    if (!overflow_) return;
    overflow_ = false;
    for (uint32_t channel = 0; channel < 16; ++channel) {
      for (uint32_t key = 0; key < 128; ++key) {
        uint16_t& n = noteOffs_[channel * 128 + key];
        for (; n > 0; --n) apply(0x80u | channel | key << 8);
      }
    }
    for (uint32_t channel = 0; channel < 16; ++channel) {
      uint8_t& flags = controls_[channel];
      for (int k = 0; k < 4; ++k) {
        if (flags & (1u << k)) apply(0xB0u | channel | kKeptControllers[k] << 8);
      }
      flags = 0;
    }
  }
  // Forgets everything that waits.
  void Clear();

  // A note-off: status 0x80, or 0x90 with velocity 0.
  static bool IsNoteOff(uint32_t msg) {
    const uint32_t status = msg & 0xF0;
    return status == 0x80 || (status == 0x90 && ((msg >> 16) & 0x7F) == 0);
  }

 private:
  // Controllers that end sound, in the order they are applied after the ring.
  static constexpr uint32_t kKeptControllers[4] = {120, 121, 123, 64};

  std::unique_ptr<uint32_t[]> ring_;
  int head_ = 0;
  int count_ = 0;
  bool overflow_ = false;
  std::array<uint16_t, 16 * 128> noteOffs_{};
  std::array<uint8_t, 16> controls_{};
};

}  // namespace tw
