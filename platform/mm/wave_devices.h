#pragma once
// Wave devices of the multimedia layer: one list of output devices and one of
// input devices, each device an object of a backend behind the small
// interfaces below. The virtual devices (virtual_wave.h) are always listed
// first, so the program has audio devices on a machine without sound
// hardware; backends for real devices add theirs after them at start-up.
//
// The calls carry the names the audio engine uses (waveOutOpen, waveOutWrite,
// waveOutGetPosition, waveInOpen ...); the types are our own. The program owns
// its buffers and their headers; a device holds a header from the write (or
// the add) until it hands it back through the program's callback (WOM_DONE,
// WIM_DATA), in the order they were queued.
//
// A handle stays valid for the whole run: closing a device only marks its
// handle closed, so a thread that still holds a handle while the engine closes
// never touches freed memory.
//
// Threads. Open, close, reset and the header calls are the program's
// user-interface thread's or its audio thread's, never two at once for one
// device (the engine's own passes keep them apart). waveOutWrite,
// waveInAddBuffer and the position calls never wait and never lock, so an
// audio thread may call them. The callback runs on the device's own thread
// (WOM_DONE, WIM_DATA) or on the caller's (the open and close messages).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tw {

// Messages of the callbacks.
constexpr uint32_t WOM_OPEN = 0x3BB;
constexpr uint32_t WOM_CLOSE = 0x3BC;
constexpr uint32_t WOM_DONE = 0x3BD;   // param1 the WaveHeader handed back
constexpr uint32_t WIM_OPEN = 0x3BE;
constexpr uint32_t WIM_CLOSE = 0x3BF;
constexpr uint32_t WIM_DATA = 0x3C0;   // param1 the WaveHeader filled

// Result codes (MMSYSERR_NOERROR, MMSYSERR_INVALHANDLE and MMSYSERR_INVALPARAM
// are the MIDI calls' too, midi_devices.h).
constexpr int WAVE_NOERROR = 0;
constexpr int WAVE_ERROR = 1;          // the device failed
constexpr int WAVE_BADDEVICEID = 2;
constexpr int WAVE_ALLOCATED = 4;      // the device is open already
constexpr int WAVE_INVALHANDLE = 5;
constexpr int WAVE_INVALPARAM = 11;
constexpr int WAVERR_BADFORMAT = 32;
constexpr int WAVERR_STILLPLAYING = 33;  // buffers still queued
constexpr int WAVERR_UNPREPARED = 34;

// Header flags.
constexpr uint32_t WHDR_DONE = 1;       // handed back by the device
constexpr uint32_t WHDR_PREPARED = 2;
constexpr uint32_t WHDR_INQUEUE = 0x10;  // held by the device

constexpr uint16_t WAVE_FORMAT_PCM = 1;

// The format of an open device: interleaved integer PCM, little-endian.
struct WaveFormat {
  uint16_t formatTag = WAVE_FORMAT_PCM;
  uint16_t channels = 2;
  uint32_t samplesPerSec = 44100;
  uint32_t avgBytesPerSec = 44100 * 4;
  uint16_t blockAlign = 4;     // bytes of one frame
  uint16_t bitsPerSample = 16;
  uint16_t extraSize = 0;
};

// The PCM format of channels x bits at rate.
WaveFormat MakeWaveFormat(int rate, int bits, int channels = 2);
// Whether a device can take the format: PCM, 1 or 2 channels, 16 or 24 bits,
// a rate of 8000..192000 and a block align that fits them.
bool IsPlayableWaveFormat(const WaveFormat& format);

// A buffer of the program. The device writes bytesRecorded (input) and the
// flags; the program the rest, only while the device does not hold it.
struct WaveHeader {
  uint8_t* data = nullptr;
  uint32_t bufferLength = 0;  // bytes
  std::atomic<uint32_t> bytesRecorded{0};
  // Input: frames the device captured just before this buffer's first one
  // while no buffer was queued to take them; they are lost, and the program
  // learns how many when the buffer comes back.
  std::atomic<uint32_t> framesLost{0};
  uintptr_t user = 0;
  std::atomic<uint32_t> flags{0};
};

// ---- backends

// Hands a header back to the program: played (output) or filled (input).
// Called on the device's own thread, once per queued header, in queue order.
using WaveDoneProc = void (*)(void* context, WaveHeader* header);

class WaveOutDevice {
 public:
  virtual ~WaveOutDevice() = default;
  virtual std::string Name() const = 0;
  // Opens for the format; played headers go back through done(context, h).
  // WAVE_NOERROR, WAVE_ALLOCATED, WAVERR_BADFORMAT or WAVE_ERROR.
  virtual int Open(const WaveFormat& format, WaveDoneProc done, void* context) = 0;
  // Queues a header to be played after those queued before. Never waits
  // and never locks. WAVE_NOERROR, or WAVE_ERROR when the device cannot
  // take it (then it is not handed back).
  virtual int Write(WaveHeader* header) = 0;
  // Stops playing and hands every queued header back.
  virtual void Reset() = 0;
  // Frames played since the device was opened; false when unknown. Never
  // waits and never locks.
  virtual bool Position(int64_t& frames) = 0;
  // Closes the device; nothing is queued (the program resets first).
  virtual void Close() = 0;
};

class WaveInDevice {
 public:
  virtual ~WaveInDevice() = default;
  virtual std::string Name() const = 0;
  // Opens for the format; filled headers go back through done(context, h).
  virtual int Open(const WaveFormat& format, WaveDoneProc done, void* context) = 0;
  // Queues an empty header to be filled after those queued before. Never
  // waits and never locks.
  virtual int AddBuffer(WaveHeader* header) = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  // Stops and hands every queued header back (with what it holds so far).
  virtual void Reset() = 0;
  // Frames captured since the device started; false when unknown.
  virtual bool Position(int64_t& frames) = 0;
  virtual void Close() = 0;
};

// Backends add their devices at start-up, before any device opens.
void AddWaveOutDevice(std::unique_ptr<WaveOutDevice> device);
void AddWaveInDevice(std::unique_ptr<WaveInDevice> device);

// ---- the calls of the audio engine

struct WaveOutHandle;
struct WaveInHandle;

using WaveOutProc = void (*)(WaveOutHandle* handle, uint32_t message, uintptr_t instance, uintptr_t param1,
                             uintptr_t param2);
using WaveInProc = void (*)(WaveInHandle* handle, uint32_t message, uintptr_t instance, uintptr_t param1,
                            uintptr_t param2);

int waveOutGetNumDevs();
int waveInGetNumDevs();
// The device's name; "" for an unknown device.
std::string waveOutGetDevName(int device);
std::string waveInGetDevName(int device);

// Opens the device with a function callback (proc may be nullptr); *handle
// receives its handle (nullptr on failure). WOM_OPEN reaches the callback
// before the call returns.
int waveOutOpen(WaveOutHandle** handle, int device, const WaveFormat& format, WaveOutProc proc,
                uintptr_t instance);
int waveOutPrepareHeader(WaveOutHandle* handle, WaveHeader* header);
// WAVERR_STILLPLAYING while the device holds the header.
int waveOutUnprepareHeader(WaveOutHandle* handle, WaveHeader* header);
// Queues a prepared header (WAVERR_UNPREPARED otherwise); never waits.
int waveOutWrite(WaveOutHandle* handle, WaveHeader* header);
// Stops playing; every queued header comes back (WOM_DONE).
int waveOutReset(WaveOutHandle* handle);
// Frames played since the device opened.
int waveOutGetPosition(WaveOutHandle* handle, int64_t& frames);
// WAVERR_STILLPLAYING while headers are queued; else closed, WOM_CLOSE sent.
int waveOutClose(WaveOutHandle* handle);
bool waveOutIsOpen(const WaveOutHandle* handle);
int waveOutDevice(const WaveOutHandle* handle);
// Headers the device holds.
int waveOutQueued(const WaveOutHandle* handle);

int waveInOpen(WaveInHandle** handle, int device, const WaveFormat& format, WaveInProc proc, uintptr_t instance);
int waveInPrepareHeader(WaveInHandle* handle, WaveHeader* header);
int waveInUnprepareHeader(WaveInHandle* handle, WaveHeader* header);
// Queues a prepared header to be filled; never waits.
int waveInAddBuffer(WaveInHandle* handle, WaveHeader* header);
int waveInStart(WaveInHandle* handle);
int waveInStop(WaveInHandle* handle);
// Stops; every queued header comes back (WIM_DATA) with what it holds.
int waveInReset(WaveInHandle* handle);
int waveInGetPosition(WaveInHandle* handle, int64_t& frames);
int waveInClose(WaveInHandle* handle);
bool waveInIsOpen(const WaveInHandle* handle);
int waveInDevice(const WaveInHandle* handle);
int waveInQueued(const WaveInHandle* handle);

}  // namespace tw
