/*
 * Binds each of the sequencer's output ports to a device number and holds each port's open handle,
 * both in atomics so the sending calls can read them from any thread. Open turns the map into
 * handles and Close takes them back.
 */
#include "core/midi_out_ports.h"

#include <vector>

#include "platform/mm/midi_devices.h"

namespace tw {

MidiOutPorts::MidiOutPorts() {
  for (auto& d : portDevice_) d.store(-1);
  MapPortsToDevices();
}

void MidiOutPorts::SetPortDevice(int port, int device) {
  if (port < 0 || port >= kMidiPortCount) return;
  portDevice_[port].store(device < 0 ? -1 : device);
}

int MidiOutPorts::PortDevice(int port) const {
  return (port >= 0 && port < kMidiPortCount) ? portDevice_[port].load() : -1;
}

void MidiOutPorts::MapPortsToDevices() {
  const int count = midiOutGetNumDevs();
  // With three devices, ports 0..2 map to devices 0..2 and every other port to -1.
  for (int p = 0; p < kMidiPortCount; ++p) portDevice_[p].store(p < count ? p : -1);
}

void MidiOutPorts::Open() {
  const int count = midiOutGetNumDevs();
  for (int p = 0; p < kMidiPortCount; ++p) {
    const int d = portDevice_[p].load();
    // A device number at or above the current count is skipped, leaving that port's handle as it
    // was.
    if (d < 0 || d >= count) continue;
    portHandle_[p].store(midiOutOpen(d));  // an open device answers its handle again
  }
}

void MidiOutPorts::Close() {
  std::vector<MidiOutHandle*> closing;
  for (auto& h : portHandle_) {
    // Each handle is swapped out before any close, so senders load null for that port from then
    // on.
    if (MidiOutHandle* handle = h.exchange(nullptr)) closing.push_back(handle);
  }
  for (MidiOutHandle* handle : closing) midiOutClose(handle);  // a second close does nothing
}

bool MidiOutPorts::IsPortOpen(int port) const {
  if (port < 0 || port >= kMidiPortCount) return false;
  return midiOutIsOpen(portHandle_[port].load());
}

void MidiOutPorts::ShortMsg(int port, uint32_t msg) {
  if (port < 0 || port >= kMidiPortCount) return;
  midiOutShortMsg(portHandle_[port].load(), msg);
}

void MidiOutPorts::LongMsg(int port, std::span<const uint8_t> bytes) {
  if (port < 0 || port >= kMidiPortCount) return;
  midiOutLongMsg(portHandle_[port].load(), bytes);
}

void MidiOutPorts::ForEachOpenDevice(const std::function<void(MidiOutHandle*)>& send) {
  std::vector<MidiOutHandle*> seen;
  for (auto& h : portHandle_) {
    MidiOutHandle* handle = h.load();
    if (!midiOutIsOpen(handle)) continue;
    bool done = false;
    // A device shared by several ports is found by a linear scan of the handles already sent to.
    for (MidiOutHandle* s : seen) done = done || s == handle;
    if (done) continue;
    seen.push_back(handle);
    send(handle);
  }
}

MidiOutPorts& LiveMidiOutPorts() {
  // Allocated once and never deleted.
  static MidiOutPorts* ports = new MidiOutPorts;  // threads may send until the process ends
  return *ports;
}

}  // namespace tw
