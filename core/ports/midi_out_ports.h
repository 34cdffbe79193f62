#pragma once
// The 64 MIDI output ports of the sequencer and the output devices behind
// them. Each port maps to one device of platform/mm (-1 none); several ports
// may share a device, which is then opened once. The devices are counted (at
// most 64) and named when the map is set up at start-up; a port whose device
// is beyond that count, or whose device failed to open, stays closed and
// every message for it is dropped.
//
// Threads: the map changes and the devices open and close on the
// user-interface thread while the clock is held off; the sending calls run on
// any thread. A port's handle stays valid for the whole run (see
// platform/mm/midi_devices.h), and the device layer serialises what several
// threads send to one device.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "core/song/song_types.h"

namespace tw {

struct MidiOutHandle;

// Devices the port maps can name (the device lists may hold more).
constexpr int kMidiDeviceSlots = 64;

class MidiOutPorts {
 public:
  // Counts and names the devices and maps port d to device d.
  MidiOutPorts();
  MidiOutPorts(const MidiOutPorts&) = delete;
  MidiOutPorts& operator=(const MidiOutPorts&) = delete;

  // Start-up: every port and device closed, the devices counted (at most 64)
  // and named, port d mapped to device d for every device, the rest -1.
  void MapPortsToDevices();
  // Port map: device of each port, -1 none (any negative value).
  void SetPortDevice(int port, int device);
  int PortDevice(int port) const;

  int DeviceCount() const { return deviceCount_.load(); }
  // The device's name as counted at start-up, "" beyond the count.
  std::string DeviceName(int device) const;
  bool IsDeviceOpen(int device) const;
  MidiOutHandle* DeviceHandle(int device) const;

  // Opens the device of every mapped port (each device once); a device that
  // fails to open leaves its ports closed. Ports mapped beyond the device
  // count are left closed.
  void Open();
  // Closes every device (resetting each first when reset is set: note-offs,
  // all notes off, hold off) and every port.
  void Close(bool reset = false);

  bool IsPortOpen(int port) const;
  // The handle of the port's device while the port is open, else nullptr.
  MidiOutHandle* PortHandle(int port) const;
  // The name of the port's device while the port is open, else "----".
  std::string PortName(int port) const;
  // The handle of every port (0 while closed) and the port map.
  void Tables(std::array<uintptr_t, kMidiPortCount>& handles, std::array<int32_t, kMidiPortCount>& devices) const;
  // The one-to-three-byte message to the port's device; dropped when the
  // port is closed.
  void ShortMsg(int port, uint32_t msg);
  // A whole SysEx message (F0 ... F7) to the port's device.
  void LongMsg(int port, std::span<const uint8_t> bytes);
  // Calls send(handle) once for every open device.
  void ForEachOpenDevice(const std::function<void(MidiOutHandle*)>& send);

 private:
  std::array<std::atomic<int32_t>, kMidiPortCount> portDevice_;
  // Set while the port is open; the handle of its device.
  std::array<std::atomic<MidiOutHandle*>, kMidiPortCount> portHandle_{};
  std::array<std::atomic<MidiOutHandle*>, kMidiDeviceSlots> deviceHandle_{};
  std::atomic<int32_t> deviceCount_{0};
  std::array<std::string, kMidiDeviceSlots> deviceNames_;  // user-interface thread
};

// The program's ports.
MidiOutPorts& LiveMidiOutPorts();

// A device name as the device lists show it: at most 32 bytes, cut where no
// character is split.
std::string MidiDeviceName(const std::string& name);

}  // namespace tw
