/*
 * Implements the midiOut and midiIn calls over device objects held in two process-wide tables
 * indexed by device number. Each device has one handle, returned by every open; its open flag
 * changes only under the handle's mutex, and output messages go out one at a time under it. Input
 * goes either to a handler the device calls directly or, with the callback form of midiInOpen,
 * through Deliver, which splits SysEx over headers the program prepared and queued. midiInReset
 * and midiInClose take those headers back.
 */
#include "platform/mm/midi_devices.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/mm/device_table.h"
#include "platform/mm/virtual_midi.h"

namespace tw {

// Defined in virtual_midi.cpp: the virtual devices, listed first.
std::vector<std::unique_ptr<MidiOutDevice>> MakeVirtualMidiOutDevices();
std::vector<std::unique_ptr<MidiInDevice>> MakeVirtualMidiInDevices();

struct MidiOutHandle {
  int device = -1;
  MidiOutDevice* impl = nullptr;
  std::mutex mutex;  // one message at a time per device
  std::atomic<bool> open{false};
};

struct MidiInHandle {
  int device = -1;
  MidiInDevice* impl = nullptr;
  std::mutex mutex;  // open, start, stop and close of one device
  std::atomic<bool> open{false};

  // The function callback of midiInOpen(device, proc, instance).
  std::atomic<MidiInCallback> proc{nullptr};
  // Read on the device thread for every event; stored before the device opens.
  std::atomic<uintptr_t> instance{0};
  // The SysEx buffers the program has queued, in the order it queued them.
  std::mutex queueMutex;
  // Guarded by queueMutex alone, so Deliver on the device thread never waits on mutex.
  std::deque<MidiHeader*> queue;

  // Device thread: one event to the callback.
  void Deliver(const MidiInEvent& ev);
  // Takes the oldest queued header out; nullptr when none is queued.
  MidiHeader* PopHeader();
  // Forgets every queued header (marked neither queued nor done).
  void DropQueue();
};

namespace {

// The virtual devices come first; more are added as backends find them.
struct DeviceLists {
  // Adds from backends are serialised here; counts and lookups read the tables without it.
  std::mutex mutex;  // held while a device is added
  DeviceTable<MidiOutDevice, MidiOutHandle> outs;
  DeviceTable<MidiInDevice, MidiInHandle> ins;

  DeviceLists() {
    for (auto& d : MakeVirtualMidiOutDevices()) outs.Add(std::move(d));
    for (auto& d : MakeVirtualMidiInDevices()) ins.Add(std::move(d));
  }
};

DeviceLists& Lists() {
  // Allocated once and never deleted, so the tables outlive static destruction.
  static DeviceLists* lists = new DeviceLists;
  return *lists;
}

MidiOutHandle* OutHandle(int device) { return Lists().outs.HandleOf(device); }
MidiInHandle* InHandle(int device) { return Lists().ins.HandleOf(device); }

}  // namespace

void MidiInHandle::Deliver(const MidiInEvent& ev) {
  // Loaded once per event: clearing proc stops later deliveries, not one already running.
  const MidiInCallback p = proc.load();
  if (p == nullptr) return;
  const uintptr_t user = instance.load();
  const auto time = static_cast<uintptr_t>(ev.timeMs);
  if (!ev.isLong) {
    p(this, MIM_DATA, user, ev.msg, time);
    return;
  }
  // SysEx bytes fill the queued headers in order; a header goes back when it
  // is full or when the device's message ends in it.
  size_t at = 0;
  // E.g. 300 bytes into queued headers of 256 and 128 bytes: the first returns with 256 recorded,
  // the second with 44, each marked done and handed over as MIM_LONGDATA.
  while (at < ev.bytes.size()) {
    MidiHeader* h = PopHeader();
    if (h == nullptr) return;  // no buffer: the rest is lost, as on a real device
    const size_t n = std::min<size_t>(h->bufferLength, ev.bytes.size() - at);
    std::copy_n(ev.bytes.begin() + static_cast<std::ptrdiff_t>(at), n, h->data);
    at += n;
    h->bytesRecorded = static_cast<uint32_t>(n);
    h->flags = (h->flags & ~MHDR_INQUEUE) | MHDR_DONE;
    p(this, MIM_LONGDATA, user, reinterpret_cast<uintptr_t>(h), time);
  }
}

// Headers with bufferLength 0 are marked done and dropped without a callback, and the search goes
// on.
MidiHeader* MidiInHandle::PopHeader() {
  std::lock_guard lock(queueMutex);
  while (!queue.empty()) {
    MidiHeader* h = queue.front();
    queue.pop_front();
    if (h->bufferLength > 0) return h;
    h->flags = (h->flags & ~MHDR_INQUEUE) | MHDR_DONE;  // a buffer without room holds nothing
  }
  return nullptr;
}

// The headers stay prepared and are not marked done.
void MidiInHandle::DropQueue() {
  std::lock_guard lock(queueMutex);
  for (MidiHeader* h : queue) h->flags &= ~MHDR_INQUEUE;
  queue.clear();
}

// Bytes a short message carries with its status, per MIDI: channel messages 3, but 2 for program
// change and channel pressure; 0xF1 and 0xF3 2, 0xF2 3, other system messages 1. Data bytes and
// SysEx start or end give 0, which callers take as not a short message.
int MidiShortMessageLength(uint8_t status) {
  if (status < 0x80) return 0;
  if (status < 0xF0) {
    const int kind = status >> 4;
    return (kind == 0xC || kind == 0xD) ? 2 : 3;
  }
  switch (status) {
    case 0xF0:
    case 0xF7:
      return 0;
    case 0xF1:
    case 0xF3:
      return 2;
    case 0xF2:
      return 3;
    default:
      return 1;
  }
}

void AddMidiOutDevice(std::unique_ptr<MidiOutDevice> device) {
  DeviceLists& l = Lists();
  std::lock_guard lock(l.mutex);
  l.outs.Add(std::move(device));
}

void AddMidiInDevice(std::unique_ptr<MidiInDevice> device) {
  DeviceLists& l = Lists();
  std::lock_guard lock(l.mutex);
  l.ins.Add(std::move(device));
}

int midiOutGetNumDevs() { return Lists().outs.Count(); }
int midiInGetNumDevs() { return Lists().ins.Count(); }

std::string midiOutGetDevName(int device) {
  MidiOutHandle* h = OutHandle(device);
  return h ? h->impl->Name() : std::string();
}

std::string midiInGetDevName(int device) {
  MidiInHandle* h = InHandle(device);
  return h ? h->impl->Name() : std::string();
}

// The first open opens the device; later opens return the same handle without reopening. A failed
// open returns nullptr and leaves it closed.
MidiOutHandle* midiOutOpen(int device) {
  MidiOutHandle* h = OutHandle(device);
  if (h == nullptr) return nullptr;
  std::lock_guard lock(h->mutex);
  if (!h->open.load()) {
    if (!h->impl->Open()) return nullptr;
    h->open.store(true);
  }
  return h;
}

// Closing a null or closed handle does nothing.
void midiOutClose(MidiOutHandle* handle) {
  if (handle == nullptr) return;
  std::lock_guard lock(handle->mutex);
  if (!handle->open.load()) return;
  handle->open.store(false);
  handle->impl->Close();
}

bool midiOutIsOpen(const MidiOutHandle* handle) { return handle != nullptr && handle->open.load(); }

int midiOutDevice(const MidiOutHandle* handle) { return handle ? handle->device : -1; }

// The status is the low byte, then the data bytes: 0x00403C90 gives 90 3C 40, a note-on of length
// 3. Only length bytes are sent, so a 0xC0 program change sends two.
bool midiOutShortMsg(MidiOutHandle* handle, uint32_t msg) {
  if (handle == nullptr) return false;
  const uint8_t bytes[3] = {static_cast<uint8_t>(msg), static_cast<uint8_t>(msg >> 8),
                            static_cast<uint8_t>(msg >> 16)};
  const int length = MidiShortMessageLength(bytes[0]);
  if (length == 0) return false;
  std::lock_guard lock(handle->mutex);
  if (!handle->open.load()) return false;
  handle->impl->Send(std::span<const uint8_t>(bytes, static_cast<size_t>(length)));
  return true;
}

bool midiOutLongMsg(MidiOutHandle* handle, std::span<const uint8_t> bytes) {
  if (handle == nullptr || bytes.empty()) return false;
  std::lock_guard lock(handle->mutex);
  if (!handle->open.load()) return false;
  handle->impl->Send(bytes);
  return true;
}

// For each of the 16 channels: a note-off for all 128 keys, then controllers 123 (all notes off)
// and 64 (sustain) with value 0. Each is a separate locked send, failing quietly on a null or
// closed handle.
void midiOutReset(MidiOutHandle* handle) {
  for (uint32_t ch = 0; ch < 16; ++ch) {
    for (uint32_t key = 0; key < 128; ++key) midiOutShortMsg(handle, 0x80 | ch | key << 8);
    midiOutShortMsg(handle, 0xB0 | ch | 123 << 8);
    midiOutShortMsg(handle, 0xB0 | ch | 64 << 8);
  }
}

// On a device already open the existing handle is returned and the new handler is not installed.
MidiInHandle* midiInOpen(int device, MidiInHandler handler) {
  MidiInHandle* h = InHandle(device);
  if (h == nullptr) return nullptr;
  std::lock_guard lock(h->mutex);
  if (!h->open.load()) {
    if (!h->impl->Open(std::move(handler))) return nullptr;
    h->open.store(true);
  }
  return h;
}

void midiInStart(MidiInHandle* handle) {
  if (handle == nullptr) return;
  std::lock_guard lock(handle->mutex);
  if (handle->open.load()) handle->impl->Start();
}

void midiInStop(MidiInHandle* handle) {
  if (handle == nullptr) return;
  std::lock_guard lock(handle->mutex);
  if (handle->open.load()) handle->impl->Stop();
}

void midiInClose(MidiInHandle* handle) {
  if (handle == nullptr) return;
  std::lock_guard lock(handle->mutex);
  if (!handle->open.load()) return;
  handle->impl->Stop();
  handle->impl->Close();
  handle->open.store(false);
  handle->proc.store(nullptr);
  handle->DropQueue();
}

bool midiInIsOpen(const MidiInHandle* handle) { return handle != nullptr && handle->open.load(); }

// A null handle counts as handed on.
bool midiInWaitHandedOn(MidiInHandle* handle, int boundMs) {
  return handle == nullptr || handle->impl->WaitHandedOn(boundMs);
}

int midiInDevice(const MidiInHandle* handle) { return handle ? handle->device : -1; }

// Unlike the handler form, this refuses a device already open. The queue is emptied and proc and
// instance are stored before the device opens, so its first event finds them and no header left
// from an earlier open is filled.
MidiInHandle* midiInOpen(int device, MidiInCallback proc, uintptr_t instance) {
  MidiInHandle* h = InHandle(device);
  if (h == nullptr || proc == nullptr) return nullptr;
  std::lock_guard lock(h->mutex);
  if (h->open.load()) return nullptr;
  h->DropQueue();
  h->instance.store(instance);
  h->proc.store(proc);
  if (!h->impl->Open([h](const MidiInEvent& ev) { h->Deliver(ev); })) {
    h->proc.store(nullptr);
    return nullptr;
  }
  h->open.store(true);
  return h;
}

// Only marks the header; a zero-length header may have null data.
int midiInPrepareHeader(MidiInHandle* handle, MidiHeader* header) {
  if (handle == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || (header->data == nullptr && header->bufferLength > 0)) return MMSYSERR_INVALPARAM;
  header->flags |= MHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

// A still-queued header is removed under queueMutex, so Deliver cannot take it meanwhile; this
// works on a closed handle too.
int midiInUnprepareHeader(MidiInHandle* handle, MidiHeader* header) {
  if (handle == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr) return MMSYSERR_INVALPARAM;
  {
    std::lock_guard lock(handle->queueMutex);
    if (header->flags & MHDR_INQUEUE) {
      std::erase(handle->queue, header);
      header->flags &= ~MHDR_INQUEUE;
    }
  }
  header->flags &= ~MHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

// Clears done and bytesRecorded before queueing; a header already queued is refused with
// MIDIERR_STILLPLAYING, so it never appears twice.
int midiInAddBuffer(MidiInHandle* handle, MidiHeader* header) {
  if (handle == nullptr || !handle->open.load()) return MMSYSERR_INVALHANDLE;
  if (header == nullptr) return MMSYSERR_INVALPARAM;
  if (!(header->flags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
  std::lock_guard lock(handle->queueMutex);
  if (header->flags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  header->bytesRecorded = 0;
  header->flags = (header->flags & ~MHDR_DONE) | MHDR_INQUEUE;
  handle->queue.push_back(header);
  return MMSYSERR_NOERROR;
}

// Stops input under mutex, then takes the whole queue under queueMutex and returns each header
// empty and done through the callback, with time 0 and no lock held. The device stays open but
// stopped.
int midiInReset(MidiInHandle* handle) {
  if (handle == nullptr) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard lock(handle->mutex);
    if (!handle->open.load()) return MMSYSERR_INVALHANDLE;
    handle->impl->Stop();
  }
  const MidiInCallback p = handle->proc.load();
  std::deque<MidiHeader*> returned;
  {
    std::lock_guard lock(handle->queueMutex);
    returned.swap(handle->queue);
  }
  for (MidiHeader* h : returned) {
    h->bytesRecorded = 0;
    h->flags = (h->flags & ~MHDR_INQUEUE) | MHDR_DONE;
    if (p) p(handle, MIM_LONGDATA, handle->instance.load(), reinterpret_cast<uintptr_t>(h), 0);
  }
  return MMSYSERR_NOERROR;
}

}  // namespace tw
