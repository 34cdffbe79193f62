#include "platform/mm/rtmidi_devices.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <semaphore>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/mm/midi_devices.h"
#include "platform/mm/mm_time.h"
#include "platform/rt/spsc_ring.h"

namespace tw {

namespace {

constexpr char kOwnOutName[] = "Tonwerk out";
constexpr char kOwnInName[] = "Tonwerk in";
// Messages RtMidi's input keeps while no callback takes them (none here: the
// callback is set before the port opens).
constexpr unsigned kInputQueue = 1024;

// RtMidi reports through this instead of printing or throwing: an error
// (not a warning) sets the flag user points at.
void QuietRtMidiError(RtMidiError::Type type, const std::string& /*text*/, void* user) {
  if (user != nullptr && type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING) {
    static_cast<std::atomic<bool>*>(user)->store(true);
  }
}
void QuietJack(const char* /*message*/) {}

const char* ApiLabel(RtMidi::Api api) { return api == RtMidi::UNIX_JACK ? "JACK: " : "ALSA: "; }

bool AlsaSequencerAvailable() { return access("/dev/snd/seq", R_OK | W_OK) == 0; }

// A port of another program, or (port empty) a port of our own.
struct PortRef {
  RtMidi::Api api;
  std::string port;
  std::string ownName;
};

// Opens `m` (an RtMidiIn or RtMidiOut, its errors reported to `failed`) on
// the port by name, or a port of our own; false when the port is gone or the
// backend refuses.
template <class M>
bool OpenByName(M& m, const PortRef& ref, const char* ourPortName, std::atomic<bool>& failed) {
  failed.store(false);
  m.setErrorCallback(&QuietRtMidiError, &failed);
  if (ref.port.empty()) {
    m.openVirtualPort(ourPortName);
    return !failed.load();
  }
  const unsigned count = m.getPortCount();
  for (unsigned i = 0; i < count; ++i) {
    if (m.getPortName(i) != ref.port) continue;
    m.openPort(i, ourPortName);
    return !failed.load() && m.isPortOpen();
  }
  return false;
}

class RtMidiOutDevice : public MidiOutDevice {
 public:
  explicit RtMidiOutDevice(PortRef ref) : ref_(std::move(ref)) {}
  std::string Name() const override { return ApiLabel(ref_.api) + (ref_.port.empty() ? ref_.ownName : ref_.port); }

  bool Open() override {
    try {
      auto out = std::make_unique<RtMidiOut>(ref_.api, kMidiClientName);
      if (!OpenByName(*out, ref_, "out", failed_)) return false;
      out_ = std::move(out);
      return true;
    } catch (const RtMidiError&) {
      return false;
    }
  }

  void Close() override {
    if (!out_) return;
    try {
      out_->closePort();
    } catch (const RtMidiError&) {
    }
    out_.reset();
  }

  // The device layer calls one Send at a time.
  void Send(std::span<const uint8_t> bytes) override {
    if (!out_ || bytes.empty()) return;
    try {
      out_->sendMessage(bytes.data(), bytes.size());
    } catch (const RtMidiError&) {
    }
  }

 private:
  PortRef ref_;
  std::atomic<bool> failed_{false};
  std::unique_ptr<RtMidiOut> out_;
};

// JACK calls an input port's callback on its process thread, which must never
// wait, while the program's input handling may wait for the song. So the
// callback only stamps each message and copies it into a ring, and a thread
// of the device's own hands the messages to the handler in order.
class RtMidiInDevice : public MidiInDevice {
 public:
  explicit RtMidiInDevice(PortRef ref) : ref_(std::move(ref)) {}
  ~RtMidiInDevice() override {
    Close();
    if (delivery_.joinable()) {
      quit_.store(true);
      pending_.release();
      delivery_.join();
    }
  }
  std::string Name() const override { return ApiLabel(ref_.api) + (ref_.port.empty() ? ref_.ownName : ref_.port); }

  bool Open(MidiInHandler handler) override {
    {
      std::lock_guard lock(mutex_);
      handler_ = std::move(handler);
      started_ = false;
      inSysEx_ = false;
      ring_.Clear();  // the port is closed: nothing writes
      handed_.store(pushed_.load());
    }
    if (!delivery_.joinable()) delivery_ = std::thread([this] { Deliver(); });
    try {
      auto in = std::make_unique<RtMidiIn>(ref_.api, kMidiClientName, kInputQueue);
      in->ignoreTypes(false, false, true);  // SysEx and clock in, active sensing out
      in->setCallback(&RtMidiInDevice::OnMessage, this);
      if (!OpenByName(*in, ref_, "in", failed_)) return Fail();
      in_ = std::move(in);
      return true;
    } catch (const RtMidiError&) {
      return Fail();
    }
  }

  void Start() override {
    std::lock_guard lock(mutex_);
    started_ = true;
    accepting_.store(true);
  }

  // Waits for a message being handled: the delivery holds the mutex.
  void Stop() override {
    std::lock_guard lock(mutex_);
    started_ = false;
    accepting_.store(false);
  }

  bool WaitHandedOn(int boundMs) override {
    const uint64_t target = pushed_.load();
    for (int waited = 0; handed_.load() < target; ++waited) {
      if (waited >= boundMs * 10) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
  }

  void Close() override {
    {
      std::lock_guard lock(mutex_);
      started_ = false;
      accepting_.store(false);
      handler_ = nullptr;
    }
    if (!in_) return;
    try {
      in_->closePort();
      in_->cancelCallback();
    } catch (const RtMidiError&) {
    }
    in_.reset();  // closes the client: its thread has ended when this returns
  }

 private:
  bool Fail() {
    std::lock_guard lock(mutex_);
    handler_ = nullptr;
    return false;
  }

  // On RtMidi's thread (JACK's process thread): no lock, no wait.
  static void OnMessage(double /*delta*/, std::vector<unsigned char>* message, void* user) {
    auto* self = static_cast<RtMidiInDevice*>(user);
    if (message == nullptr || message->empty() || !self->accepting_.load()) return;
    const int64_t timeMs = timeGetTime();
    if (self->ring_.Push(BytesOf(timeMs), {message->data(), message->size()})) {
      self->pushed_.fetch_add(1);
      self->pending_.release();
    }
  }

  void Deliver() {
    std::vector<uint8_t> record;  // the arrival time, then the message
    for (;;) {
      pending_.acquire();
      if (quit_.load()) return;
      std::lock_guard lock(mutex_);
      while (ring_.Pop(record)) {
        int64_t timeMs = 0;
        if (record.size() >= sizeof timeMs) {
          std::memcpy(&timeMs, record.data(), sizeof timeMs);
          Handle(timeMs, std::span<const uint8_t>(record).subspan(sizeof timeMs));
        }
        handed_.fetch_add(1);
      }
    }
  }

  // With the mutex held.
  void Handle(int64_t timeMs, std::span<const uint8_t> m) {
    if (!started_ || !handler_ || m.empty()) return;
    MidiInEvent ev;
    ev.timeMs = timeMs;
    const uint8_t first = m.front();
    // A SysEx message, or the rest of one that came in pieces (a system
    // real-time byte may come between the pieces).
    if (first == 0xF0 || (first < 0x80 && inSysEx_) || (first == 0xF7 && inSysEx_)) {
      ev.isLong = true;
      ev.bytes = m;
      inSysEx_ = m.back() != 0xF7;
    } else if (first < 0x80) {
      return;  // data bytes without a status
    } else {
      for (size_t i = 0; i < m.size() && i < 3; ++i) ev.msg |= static_cast<uint32_t>(m[i]) << (8 * i);
    }
    handler_(ev);
  }

  PortRef ref_;
  std::atomic<bool> failed_{false};
  std::unique_ptr<RtMidiIn> in_;
  // Held while a message is handled; Stop and Close take it.
  std::recursive_mutex mutex_;
  MidiInHandler handler_;
  bool started_ = false;
  bool inSysEx_ = false;
  std::atomic<bool> accepting_{false};
  // Messages between the callback, which must not wait, and the delivery.
  SpscRing ring_{size_t{1} << 16};
  std::counting_semaphore<> pending_{0};
  std::atomic<bool> quit_{false};
  std::thread delivery_;
  // Messages put into the ring, and taken out of it and handled (or dropped).
  std::atomic<uint64_t> pushed_{0};
  std::atomic<uint64_t> handed_{0};
};

// The ports listed so far, so that each is listed once.
struct Listed {
  std::mutex mutex;
  std::set<std::pair<int, std::string>> outs, ins;
};

Listed& ListedPorts() {
  static Listed* listed = new Listed;
  return *listed;
}

bool OwnPort(const std::string& name) { return name.rfind(kMidiClientName, 0) == 0; }

template <class Probe>
std::vector<std::string> PortNames(RtMidi::Api api) {
  std::vector<std::string> names;
  try {
    Probe probe(api, kMidiClientName);
    probe.setErrorCallback(&QuietRtMidiError, nullptr);
    const unsigned count = probe.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
      std::string name = probe.getPortName(i);
      if (!name.empty() && !OwnPort(name)) names.push_back(std::move(name));
    }
  } catch (const RtMidiError&) {
  }
  return names;
}

}  // namespace

bool JackServerRunning() {
  void (*savedError)(const char*) = jack_error_callback;
  void (*savedInfo)(const char*) = jack_info_callback;
  jack_set_error_function(&QuietJack);
  jack_set_info_function(&QuietJack);
  jack_status_t status{};
  jack_client_t* probe = jack_client_open("Tonwerk probe", JackNoStartServer, &status);
  if (probe != nullptr) jack_client_close(probe);
  jack_set_error_function(savedError);
  jack_set_info_function(savedInfo);
  return probe != nullptr;
}

int AddSystemMidiDevices() {
  std::vector<RtMidi::Api> apis;
  if (AlsaSequencerAvailable()) apis.push_back(RtMidi::LINUX_ALSA);
  if (JackServerRunning()) apis.push_back(RtMidi::UNIX_JACK);
  Listed& listed = ListedPorts();
  std::lock_guard lock(listed.mutex);
  int added = 0;
  for (RtMidi::Api api : apis) {
    std::vector<std::string> outs = PortNames<RtMidiOut>(api);
    std::vector<std::string> ins = PortNames<RtMidiIn>(api);
    if (api == RtMidi::UNIX_JACK) {
      outs.emplace_back();  // our own port
      ins.emplace_back();
    }
    for (const std::string& port : outs) {
      if (!listed.outs.emplace(api, port).second) continue;
      AddMidiOutDevice(std::make_unique<RtMidiOutDevice>(PortRef{api, port, kOwnOutName}));
      ++added;
    }
    for (const std::string& port : ins) {
      if (!listed.ins.emplace(api, port).second) continue;
      AddMidiInDevice(std::make_unique<RtMidiInDevice>(PortRef{api, port, kOwnInName}));
      ++added;
    }
  }
  return added;
}

}  // namespace tw
