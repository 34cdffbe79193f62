/*
 * Registers the tests' own MIDI devices once per process and prepares each test's ports. Each
 * device number is the device count read just before that device is added. The constructor sets
 * the shell service, rereads the devices, unmaps every port and clears the counting device; the
 * destructor closes the ports, then drops the services.
 */
#include "tests/core/midi_ports_fixture.h"

#include <memory>

namespace tw::test {

namespace {

class FailingMidiOut : public MidiOutDevice {
 public:
  std::string Name() const override { return "Test Failing Out"; }
  bool Open() override { return false; }
  void Close() override {}
  // A call here fails the test, since nothing should be sent to a device whose Open returned
  // false.
  void Send(std::span<const uint8_t>) override { ADD_FAILURE() << "sent to a device that never opened"; }
};

class FailingMidiIn : public MidiInDevice {
 public:
  std::string Name() const override { return "Test Failing In"; }
  bool Open(MidiInHandler) override { return false; }
  void Start() override {}
  void Stop() override {}
  void Close() override {}
};

}  // namespace

const TestMidiDevices& AddTestMidiDevices() {
  // A function-local static is set up once, so later fixtures reuse these numbers instead of
  // adding the devices again.
  static const TestMidiDevices devices = [] {
    TestMidiDevices d;
    auto counting = std::make_unique<CountingMidiOut>("Test Counting Out");
    d.counting = counting.get();
    d.countingOut = midiOutGetNumDevs();
    AddMidiOutDevice(std::move(counting));
    d.failingOut = midiOutGetNumDevs();
    AddMidiOutDevice(std::make_unique<FailingMidiOut>());
    d.longNameOut = midiOutGetNumDevs();
    // 30 ASCII bytes, then a three-byte character across the 32-byte limit.
    std::string longName(30, 'x');
    longName.append("\xE9\x9F\xB3").append("tail");
    AddMidiOutDevice(std::make_unique<CountingMidiOut>(longName));
    d.failingIn = midiInGetNumDevs();
    AddMidiInDevice(std::make_unique<FailingMidiIn>());
    return d;
  }();
  return devices;
}

MidiPortsFixture::MidiPortsFixture() {
  player.SetServices({.shell = &shell});
  midi.ReadDevices();
  UnmapAll();
  // The counting device lives for the whole process, so opens and bytes left by an earlier test
  // are cleared here.
  devices.counting->Clear();
}

MidiPortsFixture::~MidiPortsFixture() {
  midi.Close(true);
  player.SetServices({});
}

void MidiPortsFixture::UnmapAll() {
  for (int p = 0; p < kMidiPortCount; ++p) {
    midi.SetInDevice(p, -1);
    midi.SetOutDevice(p, -1);
  }
}

}  // namespace tw::test
