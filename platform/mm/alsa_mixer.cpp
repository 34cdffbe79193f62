/*
 * Presents each ALSA card as a MixerDevice. Attach opens the card's hw mixer, keeps its active
 * simple elements and hooks ElementChanged to each; Detach closes it and forgets them. Open keeps
 * the mixer attached and starts Watch, which polls the mixer, lets ALSA dispatch events to
 * ElementChanged under the lock, and passes the queued ids to the program's callback after
 * releasing it. Lines, Get and Set share the same mutex; Lines attaches for its call alone when
 * the device is closed, while Get and Set find nothing until Open has attached.
 */
#include "platform/mm/alsa_mixer.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/mm/mixer_devices.h"

namespace tw {

namespace {

// Installed as ALSA's error handler so that library errors print nothing.
void QuietAlsaMixer(const char*, int, const char*, int, const char*, ...) {}

// FNV-1a: ids that depend on names only.
uint32_t NameHash(const std::string& s) {
  // FNV-1a over the bytes; a hash of 0 becomes 1, so NameHash never returns 0.
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h == 0 ? 1 : h;
}
// Folds the hash to 16 bits by XOR of its halves, e.g. 0x12345678 gives 0x1234 ^ 0x5678 = 0x444C.
uint16_t NameHash16(const std::string& s) {
  const uint32_t h = NameHash(s);
  return static_cast<uint16_t>(h ^ (h >> 16));
}

// What a control of ours is on an element.
enum class Side { kPlaybackVolume, kPlaybackMute, kCaptureVolume, kCaptureSwitch };

class AlsaMixer final : public MixerDevice {
 public:
  // Manufacturer and product ids depend only on the driver and card names, not on the card number.
  AlsaMixer(int card, std::string name, std::string driver)
      : card_(card), name_(std::move(name)), manufacturer_(NameHash16(driver)), product_(NameHash16(name_)) {}
  ~AlsaMixer() override { Close(); }

  std::string Name() const override { return name_; }
  uint16_t ManufacturerId() const override { return manufacturer_; }
  uint16_t ProductId() const override { return product_; }

  // A second Open while attached succeeds without replacing the callback or starting another
  // thread. stop_ is cleared before the thread starts, since an earlier Close left it set.
  bool Open(void (*changed)(void*, uint32_t), void* context) override {
    std::lock_guard lock(mutex_);
    if (mixer_ != nullptr) return true;
    if (!Attach()) return false;
    changed_ = changed;
    context_ = context;
    stop_.store(false);
    thread_ = std::thread([this] { Watch(); });
    return true;
  }

  // stop_ is set before the join; Watch checks it at least once per 100 ms poll timeout. Detach
  // runs only after the thread has ended.
  void Close() override {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    Detach();
  }

  std::vector<MixerLineInfo> Lines() override {
    std::lock_guard lock(mutex_);
    // When closed, the mixer is attached just for this listing and detached at the end, so
    // controls can be listed without opening the device.
    const bool temporary = mixer_ == nullptr;
    if (temporary && !Attach()) return {};
    MixerLineInfo playback{"Playback", {}, {}};
    MixerLineInfo capture{"Capture", {}, {}};
    for (const Element& e : elements_) {
      long lo = 0, hi = 0;
      // An element with both sides appears once under each destination, with a different id for
      // each side.
      if (snd_mixer_selem_has_playback_volume(e.elem) || snd_mixer_selem_has_playback_switch(e.elem)) {
        MixerLineInfo line{e.name, {}, {}};
        if (snd_mixer_selem_has_playback_volume(e.elem)) {
          snd_mixer_selem_get_playback_volume_range(e.elem, &lo, &hi);
          line.controls.push_back({e.name + " Volume", Id(e, Side::kPlaybackVolume), MixerControlType::kVolume, lo, hi});
        }
        if (snd_mixer_selem_has_playback_switch(e.elem)) {
          line.controls.push_back({e.name + " Mute", Id(e, Side::kPlaybackMute), MixerControlType::kMute, 0, 1});
        }
        playback.sources.push_back(std::move(line));
      }
      if (snd_mixer_selem_has_capture_volume(e.elem) || snd_mixer_selem_has_capture_switch(e.elem)) {
        MixerLineInfo line{e.name, {}, {}};
        if (snd_mixer_selem_has_capture_volume(e.elem)) {
          snd_mixer_selem_get_capture_volume_range(e.elem, &lo, &hi);
          line.controls.push_back({e.name + " Volume", Id(e, Side::kCaptureVolume), MixerControlType::kVolume, lo, hi});
        }
        if (snd_mixer_selem_has_capture_switch(e.elem)) {
          line.controls.push_back(
              {e.name + " Capture", Id(e, Side::kCaptureSwitch), MixerControlType::kOnOff, 0, 1});
        }
        capture.sources.push_back(std::move(line));
      }
    }
    if (temporary) Detach();
    return {playback, capture};
  }

  // Reads only the front-left channel. Mute reports the inverse of the playback switch: switch 1
  // gives 0, switch 0 gives 1. Returns false for an id that matches no attached element, which is
  // every id while the mixer is detached.
  bool Get(uint32_t id, int64_t& value) override {
    std::lock_guard lock(mutex_);
    Side side{};
    const Element* e = Find(id, side);
    if (e == nullptr) return false;
    long v = 0;
    int sw = 0;
    switch (side) {
      case Side::kPlaybackVolume: snd_mixer_selem_get_playback_volume(e->elem, SND_MIXER_SCHN_FRONT_LEFT, &v); break;
      case Side::kPlaybackMute:
        snd_mixer_selem_get_playback_switch(e->elem, SND_MIXER_SCHN_FRONT_LEFT, &sw);
        v = sw ? 0 : 1;
        break;
      case Side::kCaptureVolume: snd_mixer_selem_get_capture_volume(e->elem, SND_MIXER_SCHN_FRONT_LEFT, &v); break;
      case Side::kCaptureSwitch:
        snd_mixer_selem_get_capture_switch(e->elem, SND_MIXER_SCHN_FRONT_LEFT, &sw);
        v = sw;
        break;
    }
    value = v;
    return true;
  }

  // Volumes are clamped to the element's range and written to all channels, e.g. range 0..87 with
  // value 100 writes 87. Mute writes the inverse switch, matching Get. True only when ALSA accepts
  // the write.
  bool Set(uint32_t id, int64_t value) override {
    std::lock_guard lock(mutex_);
    Side side{};
    const Element* e = Find(id, side);
    if (e == nullptr) return false;
    long lo = 0, hi = 0;
    switch (side) {
      case Side::kPlaybackVolume:
        snd_mixer_selem_get_playback_volume_range(e->elem, &lo, &hi);
        return snd_mixer_selem_set_playback_volume_all(e->elem, static_cast<long>(std::clamp<int64_t>(value, lo, hi))) == 0;
      case Side::kPlaybackMute: return snd_mixer_selem_set_playback_switch_all(e->elem, value ? 0 : 1) == 0;
      case Side::kCaptureVolume:
        snd_mixer_selem_get_capture_volume_range(e->elem, &lo, &hi);
        return snd_mixer_selem_set_capture_volume_all(e->elem, static_cast<long>(std::clamp<int64_t>(value, lo, hi))) == 0;
      case Side::kCaptureSwitch: return snd_mixer_selem_set_capture_switch_all(e->elem, value ? 1 : 0) == 0;
    }
    return false;
  }

 private:
  struct Element {
    snd_mixer_elem_t* elem;
    std::string name;  // "<name>" or "<name> <index>" for an index above 0
    std::string key;   // name and index, for the ids
  };

  // The key plus the side's enum number, e.g. "Master,0/1" for the playback mute of Master index
  // 0, hashed; the same element and side always give the same id.
  static uint32_t Id(const Element& e, Side side) {
    return NameHash(e.key + "/" + std::to_string(static_cast<int>(side)));
  }

  // Linear search over every element and all four sides; if two ids collide, the first match in
  // list order wins.
  const Element* Find(uint32_t id, Side& side) const {
    for (const Element& e : elements_) {
      for (Side s : {Side::kPlaybackVolume, Side::kPlaybackMute, Side::kCaptureVolume, Side::kCaptureSwitch}) {
        if (Id(e, s) == id) {
          side = s;
          return &e;
        }
      }
    }
    return nullptr;
  }

  // Opens the card's mixer and lists its elements (under the lock).
  bool Attach() {
    const std::string hw = "hw:" + std::to_string(card_);
    // On any failure mixer_ is left null, which the other methods read as not attached.
    if (snd_mixer_open(&mixer_, 0) < 0) {
      mixer_ = nullptr;
      return false;
    }
    if (snd_mixer_attach(mixer_, hw.c_str()) < 0 || snd_mixer_selem_register(mixer_, nullptr, nullptr) < 0 ||
        snd_mixer_load(mixer_) < 0) {
      snd_mixer_close(mixer_);
      mixer_ = nullptr;
      return false;
    }
    // The list is rebuilt on every attach; its element pointers belong to this mixer and are
    // dropped with it in Detach.
    elements_.clear();
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer_); e != nullptr; e = snd_mixer_elem_next(e)) {
      // Inactive elements are skipped, so they get no lines and their ids find nothing.
      if (!snd_mixer_selem_is_active(e)) continue;
      const std::string name = snd_mixer_selem_get_name(e);
      const unsigned index = snd_mixer_selem_get_index(e);
      // For "Mic" index 1 the display name is "Mic 1" and the key "Mic,1"; index 0 keeps the bare
      // name.
      elements_.push_back({e, index > 0 ? name + " " + std::to_string(index) : name, name + "," + std::to_string(index)});
      // The callback finds this object through the element's private pointer.
      snd_mixer_elem_set_callback(e, &ElementChanged);
      snd_mixer_elem_set_callback_private(e, this);
    }
    return true;
  }

  void Detach() {
    if (mixer_ != nullptr) snd_mixer_close(mixer_);
    mixer_ = nullptr;
    elements_.clear();
  }

  // Runs inside snd_mixer_handle_events, which Watch calls with mutex_ held. Only value changes
  // count, and all four side ids of the element are queued, including sides it lacks.
  static int ElementChanged(snd_mixer_elem_t* elem, unsigned int mask) {
    auto* self = static_cast<AlsaMixer*>(snd_mixer_elem_get_callback_private(elem));
    if (self == nullptr || (mask & SND_CTL_EVENT_MASK_VALUE) == 0) return 0;
    for (const Element& e : self->elements_) {
      if (e.elem != elem) continue;
      for (Side s : {Side::kPlaybackVolume, Side::kPlaybackMute, Side::kCaptureVolume, Side::kCaptureSwitch}) {
        self->pending_.push_back(Id(e, s));
      }
    }
    return 0;
  }

  // The watching thread: waits on the mixer's descriptors, handles its
  // events and announces the changed controls.
  void Watch() {
    std::vector<pollfd> fds;
    while (!stop_.load()) {
      {
        std::lock_guard lock(mutex_);
        if (mixer_ == nullptr) return;
        // Descriptors are fetched afresh each round under the lock, then polled without it so the
        // program's calls are not held up; the 100 ms timeout lets the loop see stop_.
        const int n = snd_mixer_poll_descriptors_count(mixer_);
        fds.assign(static_cast<size_t>(std::max(n, 0)), pollfd{});
        if (n > 0) snd_mixer_poll_descriptors(mixer_, fds.data(), static_cast<unsigned>(n));
      }
      if (fds.empty() || poll(fds.data(), fds.size(), 100) <= 0) continue;
      std::vector<uint32_t> changed;
      {
        std::lock_guard lock(mutex_);
        if (mixer_ == nullptr) return;
        snd_mixer_handle_events(mixer_);
        // pending_ is swapped out under the lock and the callback runs after release, so a
        // callback can call Get or Set without deadlocking on the non-recursive mutex.
        changed.swap(pending_);
      }
      for (uint32_t id : changed) {
        if (changed_) changed_(context_, id);
      }
    }
  }

  int card_;
  std::string name_;
  uint16_t manufacturer_;
  uint16_t product_;
  std::mutex mutex_;  // the ALSA mixer, between the program's calls and the watching thread
  snd_mixer_t* mixer_ = nullptr;
  std::vector<Element> elements_;
  // Ids queued by ElementChanged and drained by Watch; touched only under mutex_.
  std::vector<uint32_t> pending_;
  // Set by Open; called on the watching thread with context_ and one control id.
  void (*changed_)(void*, uint32_t) = nullptr;
  void* context_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

// Adds each card ALSA lists that this process has not added yet; listed is static, so a repeated
// call adds only cards that have appeared since.
int AddAlsaMixerDevices() {
  static std::mutex mutex;
  static std::vector<int> listed;
  std::lock_guard lock(mutex);
  snd_lib_error_set_handler(&QuietAlsaMixer);
  int added = 0;
  int card = -1;
  // snd_card_next starts from -1 and sets card to -1 after the last card.
  while (snd_card_next(&card) == 0 && card >= 0) {
    if (std::find(listed.begin(), listed.end(), card) != listed.end()) continue;
    snd_ctl_t* ctl = nullptr;
    const std::string hw = "hw:" + std::to_string(card);
    // A card whose control interface fails to open is skipped and not remembered, so a later call
    // tries it again.
    if (snd_ctl_open(&ctl, hw.c_str(), 0) < 0) continue;
    snd_ctl_card_info_t* info = nullptr;
    snd_ctl_card_info_alloca(&info);
    // The name falls back to "hw:N" when card info is unavailable, and the driver then stays
    // empty.
    std::string name = hw;
    std::string driver;
    if (snd_ctl_card_info(ctl, info) == 0) {
      name = snd_ctl_card_info_get_name(info);
      driver = snd_ctl_card_info_get_driver(info);
    }
    snd_ctl_close(ctl);
    AddMixerDevice(std::make_unique<AlsaMixer>(card, name, driver));
    listed.push_back(card);
    ++added;
  }
  return added;
}

}  // namespace tw
