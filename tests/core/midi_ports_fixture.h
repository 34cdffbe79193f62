#pragma once
// The sequencer's MIDI ports over a player of the test's own (see
// playback_fixture.h), on the virtual devices and on a few devices of the
// tests' own kind, listed once per process: one that counts its opens and
// keeps what it is sent, one that never opens (out and in), and one with a
// long name. Every port map starts empty; a test maps what it uses.

#include <mutex>
#include <string>
#include <vector>

#include "core/ports/midi_ports.h"
#include "tests/core/playback_fixture.h"

namespace tw::test {

// An output device that counts its opens and keeps what it is sent.
class CountingMidiOut : public MidiOutDevice {
 public:
  explicit CountingMidiOut(std::string name) : name_(std::move(name)) {}
  std::string Name() const override { return name_; }
  bool Open() override {
    std::lock_guard lock(mutex_);
    ++opens;
    return true;
  }
  void Close() override {}
  void Send(std::span<const uint8_t> bytes) override {
    std::lock_guard lock(mutex_);
    sent.emplace_back(bytes.begin(), bytes.end());
  }
  int Opens() {
    std::lock_guard lock(mutex_);
    return opens;
  }
  std::vector<std::vector<uint8_t>> Sent() {
    std::lock_guard lock(mutex_);
    return sent;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    sent.clear();
    opens = 0;
  }

 private:
  std::string name_;
  std::mutex mutex_;
  int opens = 0;
  std::vector<std::vector<uint8_t>> sent;
};

// The devices of the tests' own kind and their numbers.
struct TestMidiDevices {
  CountingMidiOut* counting = nullptr;
  int countingOut = -1;
  int failingOut = -1;
  int failingIn = -1;
  int longNameOut = -1;
};
const TestMidiDevices& AddTestMidiDevices();

class MidiPortsFixture : public PlaybackFixture {
 protected:
  MidiPortsFixture();
  ~MidiPortsFixture() override;
  // Every port of both maps to no device.
  void UnmapAll();

  const TestMidiDevices& devices = AddTestMidiDevices();
  ShellCalls shell;
  MidiPorts midi{player};
};

}  // namespace tw::test
