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
//
// Input reaches the program in one of two forms: a handler that gets each
// short message and each whole SysEx message (midiInOpen with a handler), or
// a function callback in the manner of the sequencer's input (midiInOpen with
// a MidiInCallback): short messages as MIM_DATA, SysEx bytes in buffers the
// program hands to the device (midiInAddBuffer) and gets back one by one as
// MIM_LONGDATA, each when it is full or when the device's message ends there.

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
  // between Start and Stop, one at a time. Stop and Close return only when no
  // call of the handler is in flight (unless called from the handler itself).
  virtual bool Open(MidiInHandler handler) = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual void Close() = 0;
  // Waits, at most boundMs, until everything that has arrived so far has been
  // handed to the handler; false at the bound. A device that hands messages
  // on as they arrive has nothing to wait for.
  virtual bool WaitHandedOn(int /*boundMs*/) { return true; }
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
// Stops the device, forgets the buffers it holds (without returning them)
// and closes it; its handle stays valid and delivers nothing more.
void midiInClose(MidiInHandle* handle);
bool midiInIsOpen(const MidiInHandle* handle);
// Waits, at most boundMs, until what the device has received so far has
// reached the program; false at the bound.
bool midiInWaitHandedOn(MidiInHandle* handle, int boundMs);
int midiInDevice(const MidiInHandle* handle);

// ---- input through a function callback and SysEx buffers

// Messages of the callback.
constexpr uint32_t MIM_DATA = 0x3C3;      // param1 the short message, param2 the time in ms
constexpr uint32_t MIM_LONGDATA = 0x3C4;  // param1 the MidiHeader handed back, param2 the time

// Result codes.
constexpr int MMSYSERR_NOERROR = 0;
constexpr int MMSYSERR_INVALHANDLE = 5;
constexpr int MMSYSERR_INVALPARAM = 11;
constexpr int MIDIERR_UNPREPARED = 64;
constexpr int MIDIERR_STILLPLAYING = 65;

// Header flags.
constexpr uint32_t MHDR_DONE = 1;      // handed back by the device
constexpr uint32_t MHDR_PREPARED = 2;
constexpr uint32_t MHDR_INQUEUE = 4;   // held by the device

// A buffer for SysEx bytes: the program owns the header and its data; the
// device fills bufferLength bytes at most and sets bytesRecorded.
struct MidiHeader {
  uint8_t* data = nullptr;
  uint32_t bufferLength = 0;
  uint32_t bytesRecorded = 0;
  uintptr_t user = 0;
  uint32_t flags = 0;
};

using MidiInCallback = void (*)(MidiInHandle* handle, uint32_t message, uintptr_t instance, uintptr_t param1,
                            uintptr_t param2);

// Opens the device with a function callback (called on the device's thread,
// or on the caller's thread by midiInReset); nullptr when it fails or the
// device is open already.
MidiInHandle* midiInOpen(int device, MidiInCallback proc, uintptr_t instance);
int midiInPrepareHeader(MidiInHandle* handle, MidiHeader* header);
// Safe with a header still queued: it is taken out of the device's queue
// first, so the program may free its memory afterwards.
int midiInUnprepareHeader(MidiInHandle* handle, MidiHeader* header);
// Queues a prepared header; SysEx bytes fill the queued headers in order.
// Bytes that find no queued header are dropped.
int midiInAddBuffer(MidiInHandle* handle, MidiHeader* header);
// Stops the input and hands every queued header back (MIM_LONGDATA, flags
// MHDR_DONE, nothing recorded), on the calling thread.
int midiInReset(MidiInHandle* handle);

}  // namespace tw
