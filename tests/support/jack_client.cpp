/*
 * Implements the MIDI test client: one MIDI input port and one MIDI output port on a running
 * server, with Process called by the server each period. Process appends every incoming event,
 * stamped with its absolute frame, to a list guarded by a mutex that Captured and ClearCaptured
 * also take. It then clears the output buffer and hands the test's per-cycle callback a Cycle
 * through which that callback may send events. The waiting helpers poll in one-millisecond steps
 * up to a bound.
 */
#include "tests/support/jack_client.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace tw::test {

bool JackTestClient::Cycle::Send(uint32_t offset, std::span<const uint8_t> bytes) {
  // The offset counts frames within the current period. An offset of frames or more, or a cycle
  // without an output buffer, sends nothing.
  if (outBuffer == nullptr || offset >= frames) return false;
  return jack_midi_event_write(outBuffer, offset, bytes.data(), bytes.size()) == 0;
}

JackTestClient::JackTestClient(const std::string& name) {
  jack_status_t status{};
  client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
  if (client_ == nullptr) return;
  in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  jack_set_process_callback(client_, &JackTestClient::Process, this);
  // If either port failed, the client is closed and client_ set to null, so the methods that check
  // it return failure.
  if (in_ == nullptr || out_ == nullptr) {
    jack_client_close(client_);
    client_ = nullptr;
  }
  // The first 4096 captured events fit without reallocating inside Process.
  captured_.reserve(4096);
}

JackTestClient::~JackTestClient() {
  if (client_ != nullptr) {
    jack_deactivate(client_);
    jack_client_close(client_);
  }
}

std::string JackTestClient::InPort() const { return in_ ? jack_port_name(in_) : ""; }
std::string JackTestClient::OutPort() const { return out_ ? jack_port_name(out_) : ""; }

bool JackTestClient::Activate() { return client_ != nullptr && jack_activate(client_) == 0; }

bool JackTestClient::Connect(const std::string& from, const std::string& to) {
  return client_ != nullptr && jack_connect(client_, from.c_str(), to.c_str()) == 0;
}

bool JackTestClient::SetFreewheel(bool on) { return client_ != nullptr && jack_set_freewheel(client_, on ? 1 : 0) == 0; }

std::vector<CapturedMidi> JackTestClient::Captured() const {
  std::lock_guard lock(mutex_);
  return captured_;
}

void JackTestClient::ClearCaptured() {
  std::lock_guard lock(mutex_);
  captured_.clear();
}

bool JackTestClient::WaitFor(const std::function<bool()>& done, int boundMs) {
  // Polls once per millisecond, so boundMs is roughly a timeout in milliseconds; the final call
  // reports the state at the end.
  for (int i = 0; i < boundMs && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

bool JackTestClient::WaitUntilConnected(bool inPort, int boundMs) const {
  jack_port_t* port = inPort ? in_ : out_;
  if (port == nullptr || !WaitFor([port] { return jack_port_connected(port) > 0; }, boundMs)) return false;
  const uint64_t seen = Cycles();
  // Seeing the connection is not enough: two more cycles must pass, so that at least one full
  // cycle ran with the connection in place.
  return WaitFor([this, seen] { return Cycles() >= seen + 2; }, boundMs);
}

int JackTestClient::Process(jack_nframes_t nframes, void* arg) {
  auto* self = static_cast<JackTestClient*>(arg);
  Cycle cycle;
  cycle.frame = jack_last_frame_time(self->client_);
  cycle.frames = nframes;
  void* in = jack_port_get_buffer(self->in_, nframes);
  const uint32_t count = jack_midi_get_event_count(in);
  if (count > 0) {
    std::lock_guard lock(self->mutex_);
    for (uint32_t i = 0; i < count; ++i) {
      jack_midi_event_t ev;
      if (jack_midi_event_get(&ev, in, i) != 0) continue;
      // ev.time is the offset within the period, so adding the cycle's first frame gives an
      // absolute frame time.
      self->captured_.push_back({cycle.frame + ev.time, std::vector<uint8_t>(ev.buffer, ev.buffer + ev.size)});
    }
  }
  cycle.outBuffer = jack_port_get_buffer(self->out_, nframes);
  // The output buffer is cleared every cycle before the callback, so nothing sent in one period
  // repeats in the next.
  jack_midi_clear_buffer(cycle.outBuffer);
  if (self->onCycle_) self->onCycle_(cycle);
  self->cycles_.fetch_add(1);
  return 0;
}

}  // namespace tw::test
