/*
 * Keeps the map from output ports to output devices, opens each mapped device once and shares its
 * handle among every port mapped to it, and passes messages to the platform layer.
 * MapPortsToDevices closes everything, then rebuilds the names, the count and an identity map.
 * Open fills device handles, then port handles; Close empties port handles before closing devices.
 * The tables are atomics, so sending threads read them without a lock.
 */
#include "core/ports/midi_out_ports.h"

#include <algorithm>
#include <vector>

#include "platform/mm/midi_devices.h"

namespace tw {

namespace {

bool ValidPort(int port) { return port >= 0 && port < kMidiPortCount; }
bool ValidDevice(int device) { return device >= 0 && device < kMidiDeviceSlots; }

}  // namespace

// Names of at most 32 bytes come back whole. A longer name is cut at index 32, stepping back over
// UTF-8 continuation bytes (10xxxxxx). Example: a two-byte character at indices 31 and 32 makes
// cut 31, keeping 31 bytes.
std::string MidiDeviceName(const std::string& name) {
  constexpr size_t kMax = 32;
  if (name.size() <= kMax) return name;
  size_t cut = kMax;
  // Back to the first byte of a UTF-8 character.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

MidiOutPorts::MidiOutPorts() {
  // The class gives the port map no initializer, so every entry is set to -1 here before the first
  // mapping.
  for (auto& d : portDevice_) d.store(-1);
  MapPortsToDevices();
}

void MidiOutPorts::MapPortsToDevices() {
  // Closes without a reset.
  Close(false);
  // The count is capped at the slot count. Example: 3 devices map ports 0 to 2 to devices 0 to 2
  // and leave every other port at -1.
  const int count = std::min(midiOutGetNumDevs(), kMidiDeviceSlots);
  for (int d = 0; d < kMidiDeviceSlots; ++d) deviceNames_[d] = d < count ? MidiDeviceName(midiOutGetDevName(d)) : "";
  deviceCount_.store(count);
  for (int p = 0; p < kMidiPortCount; ++p) portDevice_[p].store(p < count ? p : -1);
}

void MidiOutPorts::SetPortDevice(int port, int device) {
  // Any negative device is stored as -1. A device at or beyond the count is stored as given; Open
  // skips it and the port stays closed.
  if (ValidPort(port)) portDevice_[port].store(device < 0 ? -1 : device);
}

int MidiOutPorts::PortDevice(int port) const { return ValidPort(port) ? portDevice_[port].load() : -1; }

std::string MidiOutPorts::DeviceName(int device) const {
  return (device >= 0 && device < DeviceCount()) ? deviceNames_[device] : std::string();
}

std::string MidiOutPorts::PortName(int port) const {
  // "----" stands both for a closed port and for an open port whose device lies outside the count.
  if (!IsPortOpen(port)) return "----";
  const int device = PortDevice(port);
  return device >= 0 && device < DeviceCount() ? DeviceName(device) : "----";
}

void MidiOutPorts::Tables(std::array<uintptr_t, kMidiPortCount>& handles,
                          std::array<int32_t, kMidiPortCount>& devices) const {
  for (int p = 0; p < kMidiPortCount; ++p) {
    // A closed port gives 0, because PortHandle returns nullptr for it.
    handles[p] = reinterpret_cast<uintptr_t>(PortHandle(p));
    devices[p] = PortDevice(p);
  }
}

bool MidiOutPorts::IsDeviceOpen(int device) const { return DeviceHandle(device) != nullptr; }

MidiOutHandle* MidiOutPorts::DeviceHandle(int device) const {
  return ValidDevice(device) ? deviceHandle_[device].load() : nullptr;
}

// A device shared by several ports is opened at the first of them, and its handle is reused for
// the rest. If the open fails, deviceHandle_ stays null, so the open is tried again at the next
// port mapped to that device.
void MidiOutPorts::Open() {
  const int count = DeviceCount();
  for (int p = 0; p < kMidiPortCount; ++p) {
    const int d = portDevice_[p].load();
    if (d < 0 || d >= count) continue;
    MidiOutHandle* h = deviceHandle_[d].load();
    if (h == nullptr) {
      h = midiOutOpen(d);
      if (h == nullptr) continue;  // failed: its ports stay closed
      deviceHandle_[d].store(h);
    }
    portHandle_[p].store(h);
  }
}

void MidiOutPorts::Close(bool reset) {
  // Port handles are cleared before any device closes, so a sender loads a null port handle rather
  // than a closing device's.
  for (auto& h : portHandle_) h.store(nullptr);
  for (auto& d : deviceHandle_) {
    // exchange takes each handle only once, so a second Close closes nothing.
    MidiOutHandle* h = d.exchange(nullptr);
    if (h == nullptr) continue;
    if (reset) midiOutReset(h);
    midiOutClose(h);
  }
}

bool MidiOutPorts::IsPortOpen(int port) const { return PortHandle(port) != nullptr; }

MidiOutHandle* MidiOutPorts::PortHandle(int port) const {
  if (!ValidPort(port)) return nullptr;
  MidiOutHandle* h = portHandle_[port].load();
  // The device layer is also asked whether the handle is still open.
  return midiOutIsOpen(h) ? h : nullptr;
}

void MidiOutPorts::ShortMsg(int port, uint32_t msg) {
  // The stored handle goes to the device layer as it is; it is null for a closed port.
  if (ValidPort(port)) midiOutShortMsg(portHandle_[port].load(), msg);
}

void MidiOutPorts::LongMsg(int port, std::span<const uint8_t> bytes) {
  if (ValidPort(port)) midiOutLongMsg(portHandle_[port].load(), bytes);
}

// Goes over device slots, not ports, so a device that several ports share gets send once.
void MidiOutPorts::ForEachOpenDevice(const std::function<void(MidiOutHandle*)>& send) {
  for (auto& d : deviceHandle_) {
    MidiOutHandle* h = d.load();
    if (midiOutIsOpen(h)) send(h);
  }
}

MidiOutPorts& LiveMidiOutPorts() {
  static MidiOutPorts* ports = new MidiOutPorts;  // threads may send until the process ends
  return *ports;
}

}  // namespace tw
