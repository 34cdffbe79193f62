/*
 * Virtual MIDI devices that need no hardware: each output records what it is sent, with its time,
 * in a bounded log, and each input turns bytes fed to it into events for its handler. The Make
 * functions create the devices, hand them to the caller and keep plain pointers in gOuts and gIns.
 * The index-based functions call EnsureDevices first, so that those pointers are set before they
 * are used.
 */
#include "platform/mm/virtual_midi.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/mm/midi_devices.h"
#include "platform/mm/mm_time.h"

namespace tw {

namespace {

class VirtualMidiOut : public MidiOutDevice {
 public:
  explicit VirtualMidiOut(int index) : name_("Virtual MIDI Out " + std::to_string(index + 1)) {}
  std::string Name() const override { return name_; }
  bool Open() override { return true; }
  void Close() override {}
  void Send(std::span<const uint8_t> bytes) override {
    RecordedMidi m{timeGetTime(), std::vector<uint8_t>(bytes.begin(), bytes.end())};
    std::lock_guard lock(mutex_);
    // When the log is full the oldest message is dropped, so it holds at most the kVirtualMidiKeep
    // newest ones.
    if (log_.size() >= kVirtualMidiKeep) log_.pop_front();
    log_.push_back(std::move(m));
  }

  std::vector<RecordedMidi> Take(bool clear) {
    std::lock_guard lock(mutex_);
    // The copy is made under the lock. With clear false the log stays as it is, which is what Peek
    // relies on.
    std::vector<RecordedMidi> out(log_.begin(), log_.end());
    if (clear) log_.clear();
    return out;
  }

 private:
  std::string name_;
  std::mutex mutex_;
  std::deque<RecordedMidi> log_;
};

class VirtualMidiIn : public MidiInDevice {
 public:
  explicit VirtualMidiIn(int index) : name_("Virtual MIDI In " + std::to_string(index + 1)) {}
  std::string Name() const override { return name_; }
  bool Open(MidiInHandler handler) override {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
    return true;
  }
  void Start() override {
    std::lock_guard lock(mutex_);
    started_ = true;
  }
  void Stop() override {
    std::lock_guard lock(mutex_);
    started_ = false;
  }
  void Close() override {
    std::lock_guard lock(mutex_);
    started_ = false;
    handler_ = nullptr;
  }

  // Runs the handler on the feeding thread, one event at a time.
  bool Feed(std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (!started_ || !handler_) return false;
    // The copy is still callable after Close sets handler_ to null. Events left in bytes still go
    // to it, and Feed still returns true.
    const MidiInHandler handler = handler_;  // the handler may close the device
    uint8_t running = 0;
    size_t i = 0;
    while (i < bytes.size()) {
      const uint8_t b = bytes[i];
      MidiInEvent ev;
      ev.timeMs = timeGetTime();
      if (b == 0xF0) {
        // Up to its F7. A real-time byte inside is a message of its own, as
        // on a cable.
        std::vector<uint8_t> sysex;
        // end walks from the F0 itself. A SysEx with no F7 takes the rest of bytes and is handed
        // on without its end byte.
        size_t end = i;
        while (end < bytes.size()) {
          const uint8_t c = bytes[end++];
          if (c >= 0xF8) {
            MidiInEvent rt;
            rt.timeMs = timeGetTime();
            rt.msg = c;
            handler(rt);
            continue;
          }
          sysex.push_back(c);
          if (c == 0xF7) break;
        }
        ev.isLong = true;
        ev.bytes = sysex;
        handler(ev);
        i = end;
        continue;
      }
      uint8_t status = b;
      size_t dataAt = i + 1;
      // A data byte reuses the last channel status. For 90 3C 64 3E 64, the 3E starts a second 90
      // message with dataAt at the 3E. Data bytes before any status are skipped one at a time.
      if (b < 0x80) {  // running status
        if (running == 0) {
          ++i;
          continue;
        }
        status = running;
        dataAt = i;
      }
      const int length = MidiShortMessageLength(status);
      if (length == 0) {  // a stray F7
        i = dataAt;
        continue;
      }
      // Only channel statuses (below F0) set running status.
      if (status < 0xF0) running = status;
      uint32_t msg = status;
      size_t k = dataAt;
      // The status goes in the low byte and data byte d at bits 8·d, so 90 3C 64 gives 0x643C90.
      // The loop stops early at a status byte or at the end of bytes, and the next message starts
      // there.
      for (int d = 1; d < length && k < bytes.size() && bytes[k] < 0x80; ++d, ++k) {
        msg |= static_cast<uint32_t>(bytes[k]) << (8 * d);
      }
      ev.msg = msg;
      handler(ev);
      i = k;
    }
    return true;
  }

 private:
  std::string name_;
  // Recursive: a handler may stop or close its own device.
  std::recursive_mutex mutex_;
  MidiInHandler handler_;
  bool started_ = false;
};

// The virtual devices are owned by the device lists; these point at them.
VirtualMidiOut* gOuts[kVirtualMidiOutCount] = {};
VirtualMidiIn* gIns[kVirtualMidiInCount] = {};

// Makes sure the device lists (and with them the virtual devices) exist.
void EnsureDevices() { (void)midiOutGetNumDevs(); }

}  // namespace

std::vector<std::unique_ptr<MidiOutDevice>> MakeVirtualMidiOutDevices() {
  std::vector<std::unique_ptr<MidiOutDevice>> out;
  // Each call points gOuts at the devices of the latest call.
  for (int i = 0; i < kVirtualMidiOutCount; ++i) {
    auto d = std::make_unique<VirtualMidiOut>(i);
    gOuts[i] = d.get();
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<std::unique_ptr<MidiInDevice>> MakeVirtualMidiInDevices() {
  std::vector<std::unique_ptr<MidiInDevice>> in;
  for (int i = 0; i < kVirtualMidiInCount; ++i) {
    auto d = std::make_unique<VirtualMidiIn>(i);
    gIns[i] = d.get();
    in.push_back(std::move(d));
  }
  return in;
}

std::vector<RecordedMidi> TakeVirtualMidiOut(int index) {
  EnsureDevices();
  // An index out of range gives an empty list.
  if (index < 0 || index >= kVirtualMidiOutCount) return {};
  return gOuts[index]->Take(true);
}

std::vector<RecordedMidi> PeekVirtualMidiOut(int index) {
  EnsureDevices();
  if (index < 0 || index >= kVirtualMidiOutCount) return {};
  return gOuts[index]->Take(false);
}

void ClearVirtualMidiOut(int index) { (void)TakeVirtualMidiOut(index); }

bool FeedVirtualMidiIn(int index, std::span<const uint8_t> bytes) {
  EnsureDevices();
  if (index < 0 || index >= kVirtualMidiInCount) return false;
  return gIns[index]->Feed(bytes);
}

}  // namespace tw
