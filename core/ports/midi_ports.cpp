/*
 * Owns the input side of the port map and the MIDI input devices, and drives the output side
 * through a MidiOutPorts, for one sequencer. ReadDevices rebuilds both maps. Open opens each
 * mapped input device once, with its queued buffers and MidiInProc as callback, then the outputs.
 * Close takes everything down while holding the song's busy counter as an edit does, with
 * MidiInStopping set so that input callbacks stop waiting. Map changes are refused while the
 * transport plays. The free functions at the end forward to the live ports.
 */
#include "core/ports/midi_ports.h"

#include <algorithm>

#include "platform/rt/busy_gate.h"
#include "core/edit/edit_operations.h"
#include "core/playback/engine_state.h"
#include "core/ports/midi_input.h"
#include "core/ports/midi_scenes.h"
#include "core/settings/settings_file.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"

namespace tw {

namespace {

constexpr char kNoDevice[] = "----";
// A device setting of 0xFFFF means none, as a negative value does.
constexpr int kNoDeviceSetting = 0xFFFF;

// Example: 0xFFFF and -5 both give -1; 3 stays 3.
int32_t DeviceOrNone(int device) { return (device < 0 || device == kNoDeviceSetting) ? -1 : device; }

}  // namespace

MidiPorts::MidiPorts(Sequencer& p) : seq(p), out(p.ports) {
  // Every input port starts unmapped until ReadDevices builds the map.
  for (auto& d : inPortDevice_) d.store(-1);
}

MidiPorts::~MidiPorts() {
  // Whatever is still open goes, without the checks of Close (a test's ports
  // may outlive the song's start-up state).
  MidiInStopping.store(true);
  // noReset true: the devices are stopped and closed without midiInReset.
  CloseInputs(true);
  out.Close(false);
  portsOpen_.store(false);
}

void MidiPorts::ReadDevices() {
  // MidiInStopping is set around CloseInputs so that a callback still waiting for the song gives
  // up, then cleared so that freshly opened devices deliver input again.
  MidiInStopping.store(true);
  CloseInputs(true);
  MidiInStopping.store(false);
  portsOpen_.store(false);
  // Example: 2 input devices map ports 0 and 1 to devices 0 and 1 and every other port to -1;
  // every input port reads as closed until Open.
  const int count = std::min(midiInGetNumDevs(), kMidiDeviceSlots);
  for (int d = 0; d < kMidiDeviceSlots; ++d) inNames_[d] = d < count ? MidiDeviceName(midiInGetDevName(d)) : "";
  inCount_.store(count);
  for (int p = 0; p < kMidiPortCount; ++p) {
    inPortDevice_[p].store(p < count ? p : -1);
    inPortOpen_[p].store(false);
  }
  out.MapPortsToDevices();
  // The clock-in handle belonged to a device just closed, so it is dropped together with its port.
  clockInPort_.store(-1);
  clockInHandle_.store(nullptr);
  msgWindow_.store(0);
}

// ---------------------------------------------------------------- open, close

bool MidiPorts::Open(uintptr_t window) {
  // Refuses a second Open, and any Open while the song shuts down.
  if (portsOpen_.load() || seq.song.IsShuttingDown()) return false;
  portsOpen_.store(true);
  OpenInputs();
  out.Open();
  msgWindow_.store(window);
  return true;
}

void MidiPorts::OpenInputs() {
  const int count = InDeviceCount();
  for (int p = 0; p < kMidiPortCount; ++p) {
    const int d = inPortDevice_[p].load();
    if (d < 0 || d >= count) continue;
    // The device is opened at its first mapped port; later ports of the same device only mark
    // themselves open.
    if (inHandle_[d].load() == nullptr) {
      MidiInHandle* h = midiInOpen(d, &MidiInProc, reinterpret_cast<uintptr_t>(this));
      if (h == nullptr) continue;  // its ports stay closed
      // Each buffer is prepared and queued before midiInStart, so a SysEx message arriving at once
      // has a buffer to land in; CloseInputs frees the set.
      auto* set = new TMidiInBufferSet;
      for (int i = 0; i < kMidiInBuffers; ++i) {
        MidiHeader& hd = set->Headers[i];
        hd.data = set->Data[i].data();
        hd.bufferLength = kMidiInBufferBytes;
        midiInPrepareHeader(h, &hd);
        midiInAddBuffer(h, &hd);
      }
      // The callback finds the device by its handle from the start on.
      inBuffers_[d].store(set);
      inHandle_[d].store(h);
      midiInStart(h);
    }
    // Ports of a device that failed to open stay closed, and the open is retried at the next port
    // mapped to it.
    inPortOpen_[p].store(true);
  }
}

bool MidiPorts::Close(bool noReset) {
  // Does nothing and returns false when the ports are not open or the song shuts down.
  if (!portsOpen_.load() || seq.song.IsShuttingDown()) return false;
  portsOpen_.store(false);
  // The input callback gives up waiting for the song once this is set.
  MidiInStopping.store(true);
  {
    // While the guard holds the counter, input passes retry instead of reading the song.
    EditGuard guard(seq.song.SequencerBusy);
    CloseInputs(noReset);
    // noReset is inverted for the outputs: Close(false) resets inputs and outputs, Close(true)
    // resets neither.
    out.Close(!noReset);
  }
  MidiInStopping.store(false);
  return true;
}

void MidiPorts::CloseInputs(bool noReset) {
  for (auto& open : inPortOpen_) open.store(false);
  for (int d = 0; d < kMidiDeviceSlots; ++d) {
    MidiInHandle* h = inHandle_[d].load();
    if (h == nullptr) continue;
    midiInStop(h);  // no callback runs after this, but those of the reset below
    // The reset hands queued buffers back through the callback, which only unprepares them while
    // MidiInStopping is set.
    if (!noReset) midiInReset(h);
    TMidiInBufferSet* set = inBuffers_[d].load();
    if (set != nullptr) {
      for (MidiHeader& hd : set->Headers) midiInUnprepareHeader(h, &hd);
    }
    midiInClose(h);
    // The tables are cleared before the set is deleted, so nothing reaches a freed set through
    // inBuffers_.
    inHandle_[d].store(nullptr);
    inBuffers_[d].store(nullptr);
    delete set;
  }
}

// ---------------------------------------------------------------- port maps

bool MidiPorts::SetInDevice(int port, int device) {
  // Only the map changes here; open devices are left alone, so the new device is used from the
  // next Open.
  if (!ValidPort(port) || seq.transport.GetPlaying()) return false;
  inPortDevice_[port].store(DeviceOrNone(device));
  return true;
}

int MidiPorts::GetInDevice(int port) const { return ValidPort(port) ? inPortDevice_[port].load() : -1; }

bool MidiPorts::SetOutDevice(int port, int device) {
  if (!ValidPort(port) || seq.transport.GetPlaying()) return false;
  out.SetPortDevice(port, DeviceOrNone(device));
  // The sequencer also marks the MIDI tracks routed to this port.
  seq.MarkMidiTracksOnPort(port);
  return true;
}

int MidiPorts::GetOutDevice(int port) const { return out.PortDevice(port); }

// ---------------------------------------------------------------- devices

std::string MidiPorts::InDeviceName(int device) const {
  return (device >= 0 && device < InDeviceCount()) ? inNames_[device] : kNoDevice;
}

std::string MidiPorts::OutDeviceName(int device) const {
  return (device >= 0 && device < OutDeviceCount()) ? out.DeviceName(device) : kNoDevice;
}

bool MidiPorts::IsInDeviceOpen(int device) const { return InDeviceHandle(device) != nullptr; }

bool MidiPorts::IsInPortOpen(int port) const { return ValidPort(port) && inPortOpen_[port].load(); }

std::string MidiPorts::OutPortName(int port) const { return out.PortName(port); }

MidiInHandle* MidiPorts::InDeviceHandle(int device) const {
  return (device >= 0 && device < kMidiDeviceSlots) ? inHandle_[device].load() : nullptr;
}

int MidiPorts::InDeviceOfHandle(const MidiInHandle* handle) const {
  if (handle == nullptr) return -1;
  // Searches from the highest slot down and returns the first match.
  for (int d = kMidiDeviceSlots - 1; d >= 0; --d) {
    if (inHandle_[d].load() == handle) return d;
  }
  return -1;
}

void MidiPorts::OutputTables(std::array<uintptr_t, kMidiPortCount>& handles,
                             std::array<int32_t, kMidiPortCount>& devices) const {
  out.Tables(handles, devices);
}

TMidiInBufferSet* MidiPorts::InBuffers(int device) const {
  return (device >= 0 && device < kMidiDeviceSlots) ? inBuffers_[device].load() : nullptr;
}

void MidiPorts::SetClockInPort(int port) {
  // A port outside -1 to the last port becomes -1.
  if (port < -1 || port >= kMidiPortCount) port = -1;
  clockInPort_.store(port);
  MidiInHandle* h = nullptr;
  // The handle is taken now: a port that is not open yet gives nullptr and keeps it after a later
  // Open, so set the clock-in port after Open.
  if (port >= 0 && IsInPortOpen(port)) h = InDeviceHandle(inPortDevice_[port].load());
  clockInHandle_.store(h);
}

// ---------------------------------------------------------------- the program's ports

MidiPorts& LiveMidiPorts() {
  static MidiPorts* ports = new MidiPorts(LiveSequencer());  // input may arrive until the process ends
  return *ports;
}

bool OpenMidiPorts(uintptr_t window) {
  MidiPorts& ports = LiveMidiPorts();
  if (!ports.Open(window)) return false;
  // Nothing is copied when Open refuses.
  std::array<uintptr_t, kMidiPortCount> handles{};
  std::array<int32_t, kMidiPortCount> devices{};
  ports.OutputTables(handles, devices);
  std::array<uint8_t, kMixerSlots> controllers{};
  // Each mixer slot's assigned controller is narrowed to one byte for the DVD groups' table.
  for (int s = 0; s < kMixerSlots; ++s) controllers[s] = static_cast<uint8_t>(GetAssignedController(s));
  DVDGroups().SetPortTables(handles, controllers, devices);
  return true;
}

bool CloseMidiPorts(bool noReset) { return LiveMidiPorts().Close(noReset); }
std::string MIDIInDeviceName(int device) { return LiveMidiPorts().InDeviceName(device); }
std::string MIDIOutDeviceName(int device) { return LiveMidiPorts().OutDeviceName(device); }
bool IsMidiInDeviceOpen(int device) { return LiveMidiPorts().IsInDeviceOpen(device); }
bool IsMidiOutDeviceOpen(int device) { return LiveMidiPorts().IsOutDeviceOpen(device); }
int GetInDevice(int port) { return LiveMidiPorts().GetInDevice(port); }
bool SetInDevice(int port, int device) { return LiveMidiPorts().SetInDevice(port, device); }
int GetOutDevice(int port) { return LiveMidiPorts().GetOutDevice(port); }
bool SetOutDevice(int port, int device) { return LiveMidiPorts().SetOutDevice(port, device); }
std::string GetMidiOutPortName(int port) { return LiveMidiPorts().OutPortName(port); }
void SetClockInPort(int port) { LiveMidiPorts().SetClockInPort(port); }
int GetClockInPort() { return LiveMidiPorts().GetClockInPort(); }
MidiInHandle* GetClockInHandle() { return LiveMidiPorts().GetClockInHandle(); }

void ApplyMidiDeviceSettings(const SettingsValues& v) {
  MidiPorts& ports = LiveMidiPorts();
  for (int p = 0; p < kMidiPortCount; ++p) {
    // While the transport plays, SetInDevice and SetOutDevice refuse, so only the clock-out ports
    // and the clock type take effect.
    ports.SetInDevice(p, v.InDevice[p]);
    ports.SetOutDevice(p, v.OutDevice[p]);
    ports.seq.output.SetClockOutPort(p, v.ClockOutDev[p]);
  }
  SetClockType(v.ClockType);
}

// ---------------------------------------------------------------- sound-card mixers

void CreateSoundCardMixers(uintptr_t window) { LiveSequencer().Engine().CreateSoundCardMixers(window); }

void FreeSoundCardMixers() { LiveSequencer().Engine().FreeSoundCardMixers(); }

}  // namespace tw
