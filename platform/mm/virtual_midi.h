#pragma once
// The virtual MIDI devices, always present at the head of the device lists:
// kVirtualMidiOutCount outputs that record every message they are sent with
// its time stamp (timeGetTime), and kVirtualMidiInCount inputs into which a
// test or a diagnosis tool feeds bytes as if a device had sent them.
//
// An output keeps the last kVirtualMidiKeep messages, so a program left
// running on a virtual port does not grow without bound.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tw {

constexpr int kVirtualMidiOutCount = 2;
constexpr int kVirtualMidiInCount = 2;
constexpr size_t kVirtualMidiKeep = 65536;

// Device names: "Virtual MIDI Out 1", "Virtual MIDI In 1" ...

struct RecordedMidi {
  int64_t timeMs = 0;
  std::vector<uint8_t> bytes;
};

// Output index (0-based among the virtual outputs; also the device number,
// since they are listed first): what it was sent since the last take, which
// clears it.
std::vector<RecordedMidi> TakeVirtualMidiOut(int index);
// The same without clearing.
std::vector<RecordedMidi> PeekVirtualMidiOut(int index);
void ClearVirtualMidiOut(int index);

// Delivers bytes to virtual input index as if a device had sent them: each
// short message (running status is taken) and each SysEx message (F0 ... F7)
// reaches the open handler as one event; a real-time byte (F8 and up) inside a
// SysEx message reaches it as a message of its own, before the SysEx. False when the input is not open
// and started.
bool FeedVirtualMidiIn(int index, std::span<const uint8_t> bytes);

}  // namespace tw
