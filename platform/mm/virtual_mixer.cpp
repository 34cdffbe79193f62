/*
 * An in-process mixer card whose controls hold values that only this object keeps. The constructor
 * builds two destination lines with their sources, then flattens every control of every line into
 * one list of values. Each value starts at its maximum if it is a volume and at its minimum
 * otherwise. Get and Set look a control up by id in that list under one mutex. Set clamps to the
 * control's range and then calls the change callback registered by Open. Close only clears the
 * callback, so values persist from one open to the next.
 */
#include "platform/mm/virtual_mixer.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace tw {

namespace {

class VirtualMixer final : public MixerDevice {
 public:
  VirtualMixer() {
    using T = MixerControlType;
    // Builds one control description from its name, id, type and range, which keeps the table of
    // lines below compact.
    auto c = [](const char* name, uint32_t id, T type, int64_t lo, int64_t hi) {
      return MixerControlInfo{name, id, type, lo, hi};
    };
    MixerLineInfo master{"Master",
                         {c("Master Volume", kVmMasterVolume, T::kVolume, 0, 65535),
                          c("Master Mute", kVmMasterMute, T::kMute, 0, 1),
                          c("Master Pan", kVmMasterPan, T::kPan, -32768, 32767),
                          c("Bass Boost", kVmBassBoost, T::kBassBoost, 0, 1)},
                         {}};
    master.sources.push_back({"Wave",
                              {c("Wave Volume", kVmWaveVolume, T::kVolume, 0, 65535),
                               c("Wave Mute", kVmWaveMute, T::kMute, 0, 1),
                               c("Wave Trim", kVmWaveTrim, T::kSigned, -32768, 32767)},
                              {}});
    master.sources.push_back({"Line In",
                              {c("Line In Volume", kVmLineVolume, T::kVolume, 0, 65535),
                               c("Line In Mute", kVmLineMute, T::kMute, 0, 1)},
                              {}});
    MixerLineInfo recording{"Recording",
                            {c("Recording Source", kVmRecordSource, T::kMux, 0, 1),
                             c("Recording Volume", kVmRecordVolume, T::kVolume, 0, 65535)},
                            {}};
    recording.sources.push_back({"Microphone",
                                 {c("Microphone Volume", kVmMicVolume, T::kVolume, 0, 65535),
                                  c("Microphone Boost", kVmMicBoost, T::kOnOff, 0, 1)},
                                 {}});
    // Collect walks each destination before its sources, so values_ holds the thirteen controls in
    // the order Master, Wave, Line In, Recording, Microphone.
    lines_ = {master, recording};
    for (const MixerLineInfo& d : lines_) {
      Collect(d);
      for (const MixerLineInfo& s : d.sources) Collect(s);
    }
  }

  std::string Name() const override { return "Virtual Mixer"; }
  uint16_t ManufacturerId() const override { return 0x7477; }
  uint16_t ProductId() const override { return 1; }

  bool Open(void (*changed)(void*, uint32_t), void* context) override {
    std::lock_guard lock(mutex_);
    changed_ = changed;
    context_ = context;
    return true;
  }
  void Close() override {
    std::lock_guard lock(mutex_);
    changed_ = nullptr;
  }
  // Returns a copy of the layout built by the constructor; it takes no lock because lines_ is
  // never changed after construction.
  std::vector<MixerLineInfo> Lines() override { return lines_; }

  bool Get(uint32_t id, int64_t& value) override {
    std::lock_guard lock(mutex_);
    const Value* v = Find(id);
    if (v == nullptr) return false;
    value = v->value;
    return true;
  }

  bool Set(uint32_t id, int64_t value) override {
    // The callback and its context are copied under the lock and called after it is released, so a
    // callback that calls Get or Set on this mixer does not block on mutex_.
    void (*changed)(void*, uint32_t) = nullptr;
    void* context = nullptr;
    {
      std::lock_guard lock(mutex_);
      Value* v = Find(id);
      if (v == nullptr) return false;
      // Out-of-range values are clamped rather than refused: Master Pan set to 40000 is stored as
      // 32767, and a Mute set to 5 becomes 1. The callback runs even when the stored value did not
      // change.
      v->value = std::clamp(value, v->info.minimum, v->info.maximum);
      changed = changed_;
      context = context_;
    }
    if (changed) changed(context, id);
    return true;
  }

 private:
  struct Value {
    MixerControlInfo info;
    int64_t value = 0;
  };
  void Collect(const MixerLineInfo& line) {
    for (const MixerControlInfo& c : line.controls) {
      // Example: Master Volume (0..65535) starts at 65535, Master Pan (-32768..32767) at -32768,
      // and every switch at 0.
      values_.push_back({c, c.type == MixerControlType::kVolume ? c.maximum : c.minimum});
    }
  }
  // A linear search over the flattened controls; an unknown id yields null, so Get and Set return
  // false.
  Value* Find(uint32_t id) {
    for (Value& v : values_) {
      if (v.info.id == id) return &v;
    }
    return nullptr;
  }

  std::vector<MixerLineInfo> lines_;
  std::mutex mutex_;
  std::vector<Value> values_;
  void (*changed_)(void*, uint32_t) = nullptr;
  void* context_ = nullptr;
};

}  // namespace

// Each call makes an independent card with its own values and callback.
std::unique_ptr<MixerDevice> MakeVirtualMixerCard() { return std::make_unique<VirtualMixer>(); }

// The first entry of the mixer list (mixer_devices.cpp).
std::unique_ptr<MixerDevice> MakeVirtualMixer() { return MakeVirtualMixerCard(); }

}  // namespace tw
