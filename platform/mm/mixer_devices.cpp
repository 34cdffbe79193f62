/*
 * Keeps the process-wide list of mixer devices and the handles opened on them, and turns each
 * mixer call into calls on a device. mixerOpen opens a device only for its first handle and counts
 * handles per device in opens; mixerClose closes the device when that count falls back to zero.
 * Handles are never freed, only marked closed, so a closed handle is answered with
 * MIXER_INVALHANDLE. A device reports a changed control through AnnounceMixerChange, whose context
 * is the device number, and that posts MM_MIXM_CONTROL_CHANGE to each open handle's window. Line
 * and control queries copy the device's current Lines() and index into that copy.
 */
#include "platform/mm/mixer_devices.h"

#include <atomic>
#include <mutex>

namespace tw {

// Defined in virtual_mixer.cpp: the virtual mixer, listed first.
std::unique_ptr<MixerDevice> MakeVirtualMixer();

// The device number it was opened on, the window for change messages (0 for none), and open, which
// mixerClose clears; the object stays in MixerLists::handles.
struct MixerHandle {
  int device = -1;
  uintptr_t window = 0;
  bool open = false;
};

namespace {

// Devices and handles live until the process ends (a device's thread may
// announce a change while the program closes its mixers).
struct MixerLists {
  std::mutex mutex;
  std::vector<std::unique_ptr<MixerDevice>> devices;
  // Indexed like devices; Add pushes to both, so the two vectors always have the same length.
  std::vector<int> opens;  // open handles per device
  std::vector<std::unique_ptr<MixerHandle>> handles;
  // Atomic so AnnounceMixerChange can read it without the mutex while SetMixerMessagePoster stores
  // it.
  std::atomic<MixerMessagePoster> poster{nullptr};

  MixerLists() { Add(MakeVirtualMixer()); }
  void Add(std::unique_ptr<MixerDevice> d) {
    if (!d) return;
    devices.push_back(std::move(d));
    opens.push_back(0);
  }
};

MixerLists& MixerListsOf() {
  // Allocated and never deleted, so the lists outlive static destruction.
  static MixerLists* lists = new MixerLists;
  return *lists;
}

// Announces a changed control to every open handle of the device.
void AnnounceMixerChange(void* context, uint32_t id) {
  MixerLists& l = MixerListsOf();
  // The context is the device number mixerOpen handed to the device's Open.
  const int device = static_cast<int>(reinterpret_cast<intptr_t>(context));
  std::vector<std::pair<uintptr_t, MixerHandle*>> targets;
  {
    // Targets are gathered under the lock and posted after it is released, so a poster that calls
    // back into these functions does not block on the same std::mutex.
    std::lock_guard lock(l.mutex);
    for (auto& h : l.handles) {
      if (h->open && h->device == device && h->window != 0) targets.emplace_back(h->window, h.get());
    }
  }
  const MixerMessagePoster post = l.poster.load();
  if (post == nullptr) return;
  for (const auto& [window, handle] : targets) {
    // wParam is the handle and lParam the control id, as the header documents.
    post(window, MM_MIXM_CONTROL_CHANGE, reinterpret_cast<uintptr_t>(handle), static_cast<intptr_t>(id));
  }
}

// The device of an open handle; nullptr otherwise.
MixerDevice* MixerDeviceOf(MixerHandle* handle) {
  MixerLists& l = MixerListsOf();
  std::lock_guard lock(l.mutex);
  if (handle == nullptr || !handle->open) return nullptr;
  // The index was range-checked in mixerOpen, and devices are never removed, so it stays valid.
  return l.devices[static_cast<size_t>(handle->device)].get();
}

// The line of a device: destination d, or its source s.
const MixerLineInfo* MixerLineOf(const std::vector<MixerLineInfo>& lines, int destination, int source) {
  // A negative source selects the destination itself: (1, -1) gives lines[1], and (1, 2) gives
  // lines[1].sources[2]. Any index out of range gives nullptr.
  if (destination < 0 || static_cast<size_t>(destination) >= lines.size()) return nullptr;
  const MixerLineInfo& d = lines[static_cast<size_t>(destination)];
  if (source < 0) return &d;
  if (static_cast<size_t>(source) >= d.sources.size()) return nullptr;
  return &d.sources[static_cast<size_t>(source)];
}

}  // namespace

void AddMixerDevice(std::unique_ptr<MixerDevice> device) {
  MixerLists& l = MixerListsOf();
  std::lock_guard lock(l.mutex);
  l.Add(std::move(device));
}

void SetMixerMessagePoster(MixerMessagePoster poster) { MixerListsOf().poster.store(poster); }

int mixerGetNumDevs() {
  MixerLists& l = MixerListsOf();
  std::lock_guard lock(l.mutex);
  return static_cast<int>(l.devices.size());
}

int mixerGetDevCaps(int device, MixerCaps& caps) {
  MixerDevice* d = nullptr;
  {
    MixerLists& l = MixerListsOf();
    std::lock_guard lock(l.mutex);
    // The device is fetched under the lock and queried outside it. That is fine because devices
    // are never removed.
    if (device < 0 || static_cast<size_t>(device) >= l.devices.size()) return MIXER_BADDEVICEID;
    d = l.devices[static_cast<size_t>(device)].get();
  }
  caps.productName = d->Name();
  caps.manufacturerId = d->ManufacturerId();
  caps.productId = d->ProductId();
  caps.destinations = static_cast<int>(d->Lines().size());
  return MIXER_NOERROR;
}

int mixerOpen(MixerHandle** handle, int device, uintptr_t window) {
  if (handle == nullptr) return MIXER_ERROR;
  *handle = nullptr;
  MixerLists& l = MixerListsOf();
  std::lock_guard lock(l.mutex);
  if (device < 0 || static_cast<size_t>(device) >= l.devices.size()) return MIXER_BADDEVICEID;
  const size_t i = static_cast<size_t>(device);
  // Only the first handle opens the device. If that fails, the count stays unchanged, no handle is
  // created, and *handle stays nullptr.
  if (l.opens[i] == 0 &&
      !l.devices[i]->Open(&AnnounceMixerChange, reinterpret_cast<void*>(static_cast<intptr_t>(device)))) {
    return MIXER_ERROR;
  }
  ++l.opens[i];
  auto h = std::make_unique<MixerHandle>();
  h->device = device;
  h->window = window;
  h->open = true;
  *handle = h.get();
  l.handles.push_back(std::move(h));
  return MIXER_NOERROR;
}

int mixerClose(MixerHandle* handle) {
  MixerLists& l = MixerListsOf();
  MixerDevice* last = nullptr;
  {
    std::lock_guard lock(l.mutex);
    if (handle == nullptr || !handle->open) return MIXER_INVALHANDLE;
    handle->open = false;
    const size_t i = static_cast<size_t>(handle->device);
    // Only the last handle to close takes the device with it.
    if (--l.opens[i] == 0) last = l.devices[i].get();
  }
  // Outside the lock: a device's thread that is announcing a change waits
  // for it, and the device's close waits for that thread.
  if (last) last->Close();
  return MIXER_NOERROR;
}

int mixerDevice(const MixerHandle* handle) { return handle ? handle->device : -1; }

int mixerGetLineInfo(MixerHandle* handle, int destination, int source, MixerLine& line) {
  MixerDevice* d = MixerDeviceOf(handle);
  if (d == nullptr) return MIXER_INVALHANDLE;
  // A local copy keeps the pointer that MixerLineOf returns valid while it is read.
  const std::vector<MixerLineInfo> lines = d->Lines();
  const MixerLineInfo* l = MixerLineOf(lines, destination, source);
  if (l == nullptr) return MIXER_INVALLINE;
  line.name = l->name;
  line.connections = static_cast<int>(l->sources.size());
  line.controls = static_cast<int>(l->controls.size());
  return MIXER_NOERROR;
}

int mixerGetLineControls(MixerHandle* handle, int destination, int source,
                         std::vector<MixerControlInfo>& controls) {
  MixerDevice* d = MixerDeviceOf(handle);
  if (d == nullptr) return MIXER_INVALHANDLE;
  const std::vector<MixerLineInfo> lines = d->Lines();
  const MixerLineInfo* l = MixerLineOf(lines, destination, source);
  if (l == nullptr) return MIXER_INVALLINE;
  controls = l->controls;
  return MIXER_NOERROR;
}

int mixerGetControlDetails(MixerHandle* handle, uint32_t controlId, int64_t& value) {
  MixerDevice* d = MixerDeviceOf(handle);
  if (d == nullptr) return MIXER_INVALHANDLE;
  // A control the device does not know, or cannot read, becomes MIXER_INVALCONTROL.
  return d->Get(controlId, value) ? MIXER_NOERROR : MIXER_INVALCONTROL;
}

int mixerSetControlDetails(MixerHandle* handle, uint32_t controlId, int64_t value) {
  MixerDevice* d = MixerDeviceOf(handle);
  if (d == nullptr) return MIXER_INVALHANDLE;
  return d->Set(controlId, value) ? MIXER_NOERROR : MIXER_INVALCONTROL;
}

}  // namespace tw
