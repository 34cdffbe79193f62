#pragma once
// MIDI devices of the multimedia layer: one list of output devices and one of
// input devices, each device an object of a backend behind the small
// interfaces below. The virtual devices (virtual_midi.h) are always listed
// first, so the program has MIDI ports on a machine without MIDI hardware;
// backends for real ports add their devices after them at start-up.
//
// The calls carry the names the sequencer uses (midiOutOpen, midiOutShortMsg
// ...); the types are our own. A handle stays valid for the whole run: closing
// a device only marks its handle closed, and a message sent on a closed handle
// is dropped, so a thread that still holds a handle while the ports close
// never touches freed memory. Output to one device is serialised here: messages
// sent from several threads never interleave inside a message.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace tw {

// Bytes of a short message with this status byte (1..3); 0 for a data byte
// or the SysEx bytes F0 and F7.
int MidiShortMessageLength(uint8_t status);

class MidiOutDevice {
 public:
  virtual ~MidiOutDevice() = default;
  virtual std::string Name() const = 0;
  virtual bool Open() = 0;
  virtual void Close() = 0;
  // A complete message: 1..3 bytes of a short message, or a whole SysEx
  // message from F0 to F7.
  virtual void Send(std::span<const uint8_t> bytes) = 0;
};

// What an input device delivers: one short message (msg = status | data1 << 8
// | data2 << 16) or one SysEx message (bytes from F0 on), with the time in ms
// (timeGetTime) it arrived.
struct MidiInEvent {
  bool isLong = false;
  uint32_t msg = 0;
  std::span<const uint8_t> bytes;
  int64_t timeMs = 0;
};
using MidiInHandler = std::function<void(const MidiInEvent&)>;

class MidiInDevice {
 public:
  virtual ~MidiInDevice() = default;
  virtual std::string Name() const = 0;
  // Opens the device; events reach the handler from the device's own thread
  // between Start and Stop.
  virtual bool Open(MidiInHandler handler) = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual void Close() = 0;
};

// Backends add their devices at start-up, before any port opens.
void AddMidiOutDevice(std::unique_ptr<MidiOutDevice> device);
void AddMidiInDevice(std::unique_ptr<MidiInDevice> device);

// ---- the calls of the sequencer

struct MidiOutHandle;
struct MidiInHandle;

int midiOutGetNumDevs();
int midiInGetNumDevs();
// The device's name; "" for an unknown device.
std::string midiOutGetDevName(int device);
std::string midiInGetDevName(int device);

// Opens the device; its handle, nullptr when it is unknown or fails to open.
// Opening an open device again answers its handle.
MidiOutHandle* midiOutOpen(int device);
void midiOutClose(MidiOutHandle* handle);
bool midiOutIsOpen(const MidiOutHandle* handle);
int midiOutDevice(const MidiOutHandle* handle);
// A short message (its length from the status byte); false when not sent.
bool midiOutShortMsg(MidiOutHandle* handle, uint32_t msg);
// A whole SysEx message; the bytes are copied before the call returns.
bool midiOutLongMsg(MidiOutHandle* handle, std::span<const uint8_t> bytes);
// Note-off for every key and channel, then "all notes off" and hold off.
void midiOutReset(MidiOutHandle* handle);

MidiInHandle* midiInOpen(int device, MidiInHandler handler);
void midiInStart(MidiInHandle* handle);
void midiInStop(MidiInHandle* handle);
void midiInClose(MidiInHandle* handle);
bool midiInIsOpen(const MidiInHandle* handle);

}  // namespace tw
