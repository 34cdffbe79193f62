/*
 * The public wave API over a table of devices. Each device has a handle that holds its open state,
 * its callback and instance, and the number of headers it holds. The API functions check the
 * handle, update the header's flags and forward the call to the device. The device hands headers
 * back through HandBack, which marks each header done, lowers the count and passes the message to
 * the user's callback. Opens and closes of one handle are serialized by its mutex; writes take no
 * lock and are reconciled with close through the open flag and the queued count. A close is
 * refused while any header is held.
 */
#include "platform/mm/wave_devices.h"

#include <mutex>
#include <vector>

#include "platform/mm/device_table.h"

namespace tw {

// Defined in virtual_wave.cpp: the virtual devices, listed first.
std::vector<std::unique_ptr<WaveOutDevice>> MakeVirtualWaveOutDevices();
std::vector<std::unique_ptr<WaveInDevice>> MakeVirtualWaveInDevices();

// The state of one device's handle, of either direction.
template <class Device, class Proc>
struct WaveHandleOf {
  int device = -1;
  Device* impl = nullptr;
  std::mutex mutex;  // open and close
  std::atomic<bool> open{false};
  // Atomic because HandBack reads it on the pump thread while a close may be clearing it.
  std::atomic<Proc> proc{nullptr};
  std::atomic<uintptr_t> instance{0};
  // The number of headers given to the device and not yet handed back; a close is refused while it
  // is above zero.
  std::atomic<int> queued{0};
};

struct WaveOutHandle : WaveHandleOf<WaveOutDevice, WaveOutProc> {};
struct WaveInHandle : WaveHandleOf<WaveInDevice, WaveInProc> {};

namespace {

// The virtual devices come first; more are added as backends find them.
struct WaveDeviceLists {
  std::mutex mutex;  // held while a device is added
  DeviceTable<WaveOutDevice, WaveOutHandle> outs;
  DeviceTable<WaveInDevice, WaveInHandle> ins;

  WaveDeviceLists() {
    // Built when the lists are first used. AddWaveOutDevice and AddWaveInDevice also go through
    // WaveLists, so the virtual devices are always added first.
    for (auto& d : MakeVirtualWaveOutDevices()) outs.Add(std::move(d));
    for (auto& d : MakeVirtualWaveInDevices()) ins.Add(std::move(d));
  }
};

WaveDeviceLists& WaveLists() {
  // The lists are never freed, so the devices outlive static destruction and the pump's raw
  // pointers to them remain valid.
  static WaveDeviceLists* lists = new WaveDeviceLists;
  return *lists;
}

WaveOutHandle* WaveOutHandleOf(int device) { return WaveLists().outs.HandleOf(device); }
WaveInHandle* WaveInHandleOf(int device) { return WaveLists().ins.HandleOf(device); }

// The device's thread: a header comes back.
template <class Handle, uint32_t Message>
void HandBack(void* context, WaveHeader* header) {
  auto* h = static_cast<Handle*>(context);
  // INQUEUE is cleared and DONE set before the user's callback runs, so the callback may unprepare
  // the header or queue it again.
  header->flags.store((header->flags.load() & ~WHDR_INQUEUE) | WHDR_DONE);
  h->queued.fetch_sub(1);
  // The context the device passes back is the handle itself, because OpenWaveDevice gives h as the
  // context to the device's Open.
  if (auto p = h->proc.load()) p(h, Message, h->instance.load(), reinterpret_cast<uintptr_t>(header), 0);
}
constexpr WaveDoneProc WaveOutDone = HandBack<WaveOutHandle, WOM_DONE>;
constexpr WaveDoneProc WaveInDone = HandBack<WaveInHandle, WIM_DATA>;

template <class Handle>
int PrepareHeaderOf(Handle* handle, WaveHeader* header) {
  if (handle == nullptr) return WAVE_INVALHANDLE;
  if (header == nullptr || header->data == nullptr) return WAVE_INVALPARAM;
  // Preparing only sets a flag, so preparing the same header twice is harmless. A header without
  // data is refused.
  header->flags.fetch_or(WHDR_PREPARED);
  return WAVE_NOERROR;
}

template <class Handle>
int UnprepareHeaderOf(Handle* handle, WaveHeader* header) {
  if (handle == nullptr) return WAVE_INVALHANDLE;
  if (header == nullptr) return WAVE_INVALPARAM;
  // A header the device still holds cannot be unprepared.
  if (header->flags.load() & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->flags.fetch_and(~WHDR_PREPARED);
  return WAVE_NOERROR;
}

// Marks a header queued before the device sees it; false when it cannot go.
// The header is counted first and the device's open state read after it; a
// close marks the handle closed first and reads the count after it (both in
// one total order). So either the close sees the header counted and refuses,
// or the write sees the handle closed and takes its count back: a write that
// races a close is never left with a device that has been closed.
template <class Handle>
int QueueHeader(Handle* handle, WaveHeader* header) {
  if (handle == nullptr || !handle->open.load()) return WAVE_INVALHANDLE;
  if (header == nullptr) return WAVE_INVALPARAM;
  const uint32_t f = header->flags.load();
  if (!(f & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (f & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  handle->queued.fetch_add(1);
  if (!handle->open.load()) {
    handle->queued.fetch_sub(1);
    return WAVE_INVALHANDLE;
  }
  // Clears DONE and sets INQUEUE. This happens only after the count has been taken, so a refused
  // header keeps its old flags.
  header->flags.store((f & ~WHDR_DONE) | WHDR_INQUEUE);
  return WAVE_NOERROR;
}

template <class Handle>
void Unqueue(Handle* handle, WaveHeader* header) {
  // Undoes QueueHeader when the device refuses the header, for example because its ring is full.
  header->flags.fetch_and(~WHDR_INQUEUE);
  handle->queued.fetch_sub(1);
}

// Opens a device of either direction; the open message reaches the callback.
template <class Handle>
int OpenWaveDevice(Handle* h, Handle** handle, const WaveFormat& format, decltype(h->proc.load()) proc,
                   uintptr_t instance, WaveDoneProc done, uint32_t openMessage) {
  if (h == nullptr) return WAVE_BADDEVICEID;
  {
    std::lock_guard lock(h->mutex);
    // A second open of the same device is refused without touching the first open's callback.
    if (h->open.load()) return WAVE_ALLOCATED;
    h->proc.store(proc);
    h->instance.store(instance);
    const int r = h->impl->Open(format, done, h);
    if (r != WAVE_NOERROR) {
      // A failed open leaves no callback behind, so the handle looks as it did before the call.
      h->proc.store(nullptr);
      return r;
    }
    h->open.store(true);
  }
  if (handle) *handle = h;
  // The open message is sent after the lock is released, with both parameters 0.
  if (proc) proc(h, openMessage, instance, 0, 0);
  return WAVE_NOERROR;
}

// Closes a device that holds no header; the close message reaches the callback.
// The handle is marked closed before the count is read (QueueHeader): a
// header still held, or one a racing write has just counted, keeps it open.
template <class Handle>
int CloseWaveDevice(Handle* handle, uint32_t closeMessage) {
  if (handle == nullptr) return WAVE_INVALHANDLE;
  decltype(handle->proc.load()) proc = nullptr;
  uintptr_t instance = 0;
  {
    std::lock_guard lock(handle->mutex);
    // Marking the handle closed before reading the count is the half of the ordering that
    // QueueHeader relies on.
    if (!handle->open.exchange(false)) return WAVE_INVALHANDLE;
    if (handle->queued.load() > 0) {
      // The handle is reopened and the caller must get its buffers back, for example by a reset,
      // before it can close.
      handle->open.store(true);
      return WAVERR_STILLPLAYING;
    }
    handle->impl->Close();
    proc = handle->proc.exchange(nullptr);
    instance = handle->instance.load();
  }
  // The close message goes to the callback that was saved under the lock and is sent after the
  // lock is released.
  if (proc) proc(handle, closeMessage, instance, 0, 0);
  return WAVE_NOERROR;
}

template <class Handle>
int GetWavePosition(Handle* handle, int64_t& frames) {
  if (handle == nullptr || !handle->open.load()) return WAVE_INVALHANDLE;
  return handle->impl->Position(frames) ? WAVE_NOERROR : WAVE_ERROR;
}

}  // namespace

WaveFormat MakeWaveFormat(int rate, int bits, int channels) {
  WaveFormat f;
  f.formatTag = WAVE_FORMAT_PCM;
  f.channels = static_cast<uint16_t>(channels);
  f.samplesPerSec = static_cast<uint32_t>(rate);
  f.bitsPerSample = static_cast<uint16_t>(bits);
  // Example: 16-bit stereo gives a block of 4 bytes, which at 48000 Hz is 192000 bytes per second.
  f.blockAlign = static_cast<uint16_t>(bits / 8 * channels);
  f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
  f.extraSize = 0;
  return f;
}

bool IsPlayableWaveFormat(const WaveFormat& f) {
  // The function admits only 16- and 24-bit PCM, in mono or stereo, at 8 to 192 kHz, with a
  // consistent block size. An 8-bit format made by MakeWaveFormat is therefore refused at open
  // with WAVERR_BADFORMAT.
  return f.formatTag == WAVE_FORMAT_PCM && (f.channels == 1 || f.channels == 2) &&
         (f.bitsPerSample == 16 || f.bitsPerSample == 24) && f.samplesPerSec >= 8000 &&
         f.samplesPerSec <= 192000 && f.blockAlign == f.bitsPerSample / 8 * f.channels;
}

void AddWaveOutDevice(std::unique_ptr<WaveOutDevice> device) {
  WaveDeviceLists& l = WaveLists();
  std::lock_guard lock(l.mutex);
  l.outs.Add(std::move(device));
}

void AddWaveInDevice(std::unique_ptr<WaveInDevice> device) {
  WaveDeviceLists& l = WaveLists();
  std::lock_guard lock(l.mutex);
  l.ins.Add(std::move(device));
}

// The first call builds the lists, which also registers the virtual devices with the pump.
int waveOutGetNumDevs() { return WaveLists().outs.Count(); }
int waveInGetNumDevs() { return WaveLists().ins.Count(); }

std::string waveOutGetDevName(int device) {
  WaveOutHandle* h = WaveOutHandleOf(device);
  // An unknown device number gives an empty name.
  return h ? h->impl->Name() : std::string();
}

std::string waveInGetDevName(int device) {
  WaveInHandle* h = WaveInHandleOf(device);
  return h ? h->impl->Name() : std::string();
}

// ---------------------------------------------------------------- output

int waveOutOpen(WaveOutHandle** handle, int device, const WaveFormat& format, WaveOutProc proc,
                uintptr_t instance) {
  // The output handle is cleared first, so any failed open leaves it null.
  if (handle) *handle = nullptr;
  return OpenWaveDevice(WaveOutHandleOf(device), handle, format, proc, instance, WaveOutDone, WOM_OPEN);
}

int waveOutPrepareHeader(WaveOutHandle* handle, WaveHeader* header) { return PrepareHeaderOf(handle, header); }
int waveOutUnprepareHeader(WaveOutHandle* handle, WaveHeader* header) { return UnprepareHeaderOf(handle, header); }

int waveOutWrite(WaveOutHandle* handle, WaveHeader* header) {
  const int r = QueueHeader(handle, header);
  if (r != WAVE_NOERROR) return r;
  // A device that refuses the header, for example because 256 headers are already queued, leaves
  // the header's flags and the count as they were before the call.
  if (handle->impl->Write(header) != WAVE_NOERROR) {
    Unqueue(handle, header);
    return WAVE_ERROR;
  }
  return WAVE_NOERROR;
}

int waveOutReset(WaveOutHandle* handle) {
  if (handle == nullptr || !handle->open.load()) return WAVE_INVALHANDLE;
  // Headers handed back by the reset come through HandBack as WOM_DONE on the calling thread.
  handle->impl->Reset();
  return WAVE_NOERROR;
}

int waveOutGetPosition(WaveOutHandle* handle, int64_t& frames) { return GetWavePosition(handle, frames); }

int waveOutClose(WaveOutHandle* handle) { return CloseWaveDevice(handle, WOM_CLOSE); }

bool waveOutIsOpen(const WaveOutHandle* handle) { return handle != nullptr && handle->open.load(); }
int waveOutDevice(const WaveOutHandle* handle) { return handle ? handle->device : -1; }
int waveOutQueued(const WaveOutHandle* handle) { return handle ? handle->queued.load() : 0; }

// ---------------------------------------------------------------- input

int waveInOpen(WaveInHandle** handle, int device, const WaveFormat& format, WaveInProc proc, uintptr_t instance) {
  if (handle) *handle = nullptr;
  return OpenWaveDevice(WaveInHandleOf(device), handle, format, proc, instance, WaveInDone, WIM_OPEN);
}

int waveInPrepareHeader(WaveInHandle* handle, WaveHeader* header) { return PrepareHeaderOf(handle, header); }
int waveInUnprepareHeader(WaveInHandle* handle, WaveHeader* header) { return UnprepareHeaderOf(handle, header); }

int waveInAddBuffer(WaveInHandle* handle, WaveHeader* header) {
  const int r = QueueHeader(handle, header);
  if (r != WAVE_NOERROR) return r;
  // The previous recording's results are cleared before the device can see the header.
  header->bytesRecorded.store(0);
  header->framesLost.store(0);
  if (handle->impl->AddBuffer(header) != WAVE_NOERROR) {
    Unqueue(handle, header);
    return WAVE_ERROR;
  }
  return WAVE_NOERROR;
}

int waveInStart(WaveInHandle* handle) {
  if (handle == nullptr || !handle->open.load()) return WAVE_INVALHANDLE;
  handle->impl->Start();
  return WAVE_NOERROR;
}

int waveInStop(WaveInHandle* handle) {
  if (handle == nullptr || !handle->open.load()) return WAVE_INVALHANDLE;
  handle->impl->Stop();
  return WAVE_NOERROR;
}

int waveInReset(WaveInHandle* handle) {
  if (handle == nullptr || !handle->open.load()) return WAVE_INVALHANDLE;
  handle->impl->Reset();
  return WAVE_NOERROR;
}

int waveInGetPosition(WaveInHandle* handle, int64_t& frames) { return GetWavePosition(handle, frames); }

int waveInClose(WaveInHandle* handle) { return CloseWaveDevice(handle, WIM_CLOSE); }

bool waveInIsOpen(const WaveInHandle* handle) { return handle != nullptr && handle->open.load(); }
int waveInDevice(const WaveInHandle* handle) { return handle ? handle->device : -1; }
int waveInQueued(const WaveInHandle* handle) { return handle ? handle->queued.load() : 0; }

}  // namespace tw
