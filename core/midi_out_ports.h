#pragma once
// The 64 MIDI output ports of the sequencer and the output devices behind
// them: each port maps to one device of platform/mm (several ports may share
// one device, which is then opened once). Only the binding and the sending;
// the device choices of the settings are made elsewhere.
//
// Threads: the map changes and the devices open and close on the
// user-interface thread while the clock is held off; the sending calls run on
// any thread (a handle never dangles, see platform/mm/midi_devices.h).

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

#include "core/song_types.h"

namespace tw {

struct MidiOutHandle;

class MidiOutPorts {
 public:
  MidiOutPorts();
  MidiOutPorts(const MidiOutPorts&) = delete;
  MidiOutPorts& operator=(const MidiOutPorts&) = delete;

  // Port map: device of each port, -1 none. Starts as port d -> device d for
  // every existing device.
  void SetPortDevice(int port, int device);
  int PortDevice(int port) const;
  void MapPortsToDevices();

  // Opens the device of every mapped port (each device once); a device that
  // fails to open leaves its ports closed.
  void Open();
  // Closes every device and port.
  void Close();

  bool IsPortOpen(int port) const;
  // The one-to-three-byte message to the port's device; dropped when the
  // port is closed.
  void ShortMsg(int port, uint32_t msg);
  // A whole SysEx message (F0 ... F7) to the port's device.
  void LongMsg(int port, std::span<const uint8_t> bytes);
  // Calls send(handle) once for every open device.
  void ForEachOpenDevice(const std::function<void(MidiOutHandle*)>& send);

 private:
  std::array<std::atomic<int32_t>, kMidiPortCount> portDevice_;
  std::array<std::atomic<MidiOutHandle*>, kMidiPortCount> portHandle_{};
};

// The program's ports.
MidiOutPorts& LiveMidiOutPorts();

}  // namespace tw
