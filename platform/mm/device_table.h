#pragma once
// The devices of one kind and direction (MIDI out, MIDI in, wave out, wave
// in) with the handle the program opens each through, numbered in the order
// they were added. Devices and handles live until the process ends: threads
// may hold a handle while the program shuts down. The tables are reserved
// once, so a reader that looks a handle up never sees them move; adding is
// serialised by the caller, looking up needs no lock.

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace tw {

template <class Device, class Handle>
class DeviceTable {
 public:
  static constexpr size_t kMaxDevices = 256;

  DeviceTable() {
    devices_.reserve(kMaxDevices);
    handles_.reserve(kMaxDevices);
  }
  DeviceTable(const DeviceTable&) = delete;
  DeviceTable& operator=(const DeviceTable&) = delete;

  // Appends d under the next number; a null device or a full table adds nothing.
  void Add(std::unique_ptr<Device> d) {
    if (!d || devices_.size() >= kMaxDevices) return;
    auto h = std::make_unique<Handle>();
    h->device = static_cast<int>(devices_.size());
    h->impl = d.get();
    devices_.push_back(std::move(d));
    handles_.push_back(std::move(h));
    count_.store(static_cast<int>(devices_.size()));
  }

  int Count() const { return count_.load(); }

  // The handle of device number device; nullptr outside 0..Count()-1.
  Handle* HandleOf(int device) const {
    if (device < 0 || device >= count_.load()) return nullptr;
    return handles_[static_cast<size_t>(device)].get();
  }

 private:
  std::vector<std::unique_ptr<Device>> devices_;
  std::vector<std::unique_ptr<Handle>> handles_;
  std::atomic<int> count_{0};
};

}  // namespace tw
