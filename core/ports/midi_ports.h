#pragma once
// The sequencer's MIDI ports: 64 output ports (the sequencer's MidiOutPorts) and
// 64 input ports, each mapped to one device of platform/mm; several ports may
// share a device, which is opened once. Opening the ports opens every mapped
// device and starts input; closing stops and closes them all. Also the input
// side's device tables: per open input device its handle and its ring of
// eight SysEx buffers (TMidiInBufferSet), the switch that tells the input
// callback the devices are going away (MidiInStopping), the clock input port,
// and the window that receives message 963 for every incoming short message.
//
// The program's ports are LiveMidiPorts() (over LiveSequencer()); the
// routines below without an object act on them. Tests make MidiPorts of their
// own over sequencers of their own.
//
// Threads: the maps change and the devices open and close on the
// user-interface thread; closing holds the song's busy counter up and sets
// MidiInStopping, so the clock step does not run and the input callback
// requeues no buffer while devices go away. The input callback reads the
// tables (atomics) on the device's thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "core/ports/midi_out_ports.h"
#include "core/song/song_types.h"
#include "platform/mm/midi_devices.h"

namespace tw {

class Sequencer;
struct SettingsValues;

constexpr int kMidiInBuffers = 8;
constexpr uint32_t kMidiInBufferBytes = 256;

// The SysEx input ring of one open input device: eight headers with their
// 256-byte buffers, queued to the device; Next is the one it fills next. The
// input callback gathers a message across buffers until its F7 (SysEx), so a
// message of any length becomes one recorded event.
struct TMidiInBufferSet {
  std::array<MidiHeader, kMidiInBuffers> Headers{};
  std::array<std::array<uint8_t, kMidiInBufferBytes>, kMidiInBuffers> Data{};
  int Next = 0;
  // Input callback of this device only.
  std::string SysEx;      // the message gathered so far, from its F0
  bool Gathering = false;
};

class MidiPorts {
 public:
  explicit MidiPorts(Sequencer& seq);
  ~MidiPorts();
  MidiPorts(const MidiPorts&) = delete;
  MidiPorts& operator=(const MidiPorts&) = delete;

  Sequencer& seq;
  MidiOutPorts& out;  // seq.ports

  // Start-up: every port and device closed; the input and output devices
  // counted (at most 64 each) and named, port d mapped to device d for each;
  // MidiInStopping off; no clock input; no message window.
  void ReadDevices();

  // OpenMidiPorts: nothing when open already or while the song shuts down.
  // Opens the device of every mapped input port (each once; with its buffer
  // set queued, then started) and output port; a device that fails leaves its
  // ports closed; window receives message 963 from now on. False when
  // nothing was done. (OpenMidiPorts then hands the output tables of the
  // program's ports to the MIDI-mixer scenes.)
  bool Open(uintptr_t window);
  // CloseMidiPorts: nothing unless open, nothing while the song shuts down.
  // Under the song's busy counter with MidiInStopping set: each open input
  // device stopped, reset unless noReset (its queued buffers come back and
  // are not queued again), its buffers unprepared and freed, closed; each
  // open output device reset unless noReset, closed.
  bool Close(bool noReset);
  bool IsOpen() const { return portsOpen_.load(); }

  // ---- port maps (ignored while playing; 0xFFFF and negative mean none;
  // ports outside 0..63 ignored)
  bool SetInDevice(int port, int device);
  int GetInDevice(int port) const;
  // Also marks the music tracks on that port changed for the windows.
  bool SetOutDevice(int port, int device);
  int GetOutDevice(int port) const;

  // ---- devices (names as counted at start-up; "----" beyond the count)
  int InDeviceCount() const { return inCount_.load(); }
  int OutDeviceCount() const { return out.DeviceCount(); }
  std::string InDeviceName(int device) const;
  std::string OutDeviceName(int device) const;
  bool IsInDeviceOpen(int device) const;
  bool IsOutDeviceOpen(int device) const { return out.IsDeviceOpen(device); }
  bool IsInPortOpen(int port) const;
  // The name of the port's device while the port is open, else "----".
  std::string OutPortName(int port) const;
  MidiInHandle* InDeviceHandle(int device) const;
  // The output handle of every port (0 while closed) and the output map.
  void OutputTables(std::array<uintptr_t, kMidiPortCount>& handles,
                    std::array<int32_t, kMidiPortCount>& devices) const;
  // The last device 0..63 whose input handle this is; -1 when none.
  int InDeviceOfHandle(const MidiInHandle* handle) const;
  TMidiInBufferSet* InBuffers(int device) const;

  // ---- input state
  // Input is being closed: SysEx buffers that come back are not queued again.
  std::atomic<bool> MidiInStopping{false};
  // The input port whose device supplies external clock (-1 none): when it
  // is open its device's handle becomes ClockInHandle, else none.
  void SetClockInPort(int port);
  int GetClockInPort() const { return clockInPort_.load(); }
  MidiInHandle* GetClockInHandle() const { return clockInHandle_.load(); }
  // The window that receives message 963 (0 none).
  uintptr_t MidiMsgWindow() const { return msgWindow_.load(); }

 private:
  bool ValidPort(int port) const { return port >= 0 && port < kMidiPortCount; }
  void OpenInputs();
  void CloseInputs(bool noReset);

  std::atomic<bool> portsOpen_{false};
  std::array<std::atomic<int32_t>, kMidiPortCount> inPortDevice_;
  std::array<std::atomic<bool>, kMidiPortCount> inPortOpen_{};
  std::array<std::atomic<MidiInHandle*>, kMidiDeviceSlots> inHandle_{};
  std::array<std::atomic<TMidiInBufferSet*>, kMidiDeviceSlots> inBuffers_{};
  std::atomic<int32_t> inCount_{0};
  std::array<std::string, kMidiDeviceSlots> inNames_;  // user-interface thread
  std::atomic<int32_t> clockInPort_{-1};
  std::atomic<MidiInHandle*> clockInHandle_{nullptr};
  std::atomic<uintptr_t> msgWindow_{0};
};

// The program's ports, over LiveSequencer().
MidiPorts& LiveMidiPorts();

// ---- the program's ports (LiveMidiPorts)
constexpr int MidiPortCount() { return kMidiPortCount; }
// Also hands the output handles, the mixer slots' controllers and the output
// map to the MIDI-mixer scenes (TDVDGroups::SetPortTables).
bool OpenMidiPorts(uintptr_t window);
bool CloseMidiPorts(bool noReset);
// The device's name (at most 32 bytes), "----" when device is not counted.
std::string MIDIInDeviceName(int device);
std::string MIDIOutDeviceName(int device);
bool IsMidiInDeviceOpen(int device);
bool IsMidiOutDeviceOpen(int device);
int GetInDevice(int port);
bool SetInDevice(int port, int device);
int GetOutDevice(int port);
bool SetOutDevice(int port, int device);
std::string GetMidiOutPortName(int port);
void SetClockInPort(int port);
int GetClockInPort();
MidiInHandle* GetClockInHandle();

// Hands the device keys of the settings file to the live ports: the port
// maps (InDevice<n>, OutDevice<n>), the clock outputs (ClockOutDev<n>), the
// clock type and, after the ports are open, the clock input (ClockInDev).
// Call it before OpenMidiPorts; call SetClockInPort(v.ClockInDev) after.
void ApplyMidiDeviceSettings(const SettingsValues& v);

// The sound-card mixer presets (TSCMixers) for the window, with the setting
// UseAudioCardMixer, and their release: the audio engine's
// (SequencerEngine), nothing without one.
void CreateSoundCardMixers(uintptr_t window);
void FreeSoundCardMixers();

}  // namespace tw
