#pragma once
// A JACK client for tests, on the server JACK_DEFAULT_SERVER names (see
// jack_server.h): one MIDI input port "in" and one MIDI output port "out".
// Every cycle its process callback
//   1. keeps every event that arrived on "in" with its frame (the cycle's
//      first frame plus the event's offset);
//   2. calls the test's cycle function, which may run code of the program
//      (a MIDI clock step) and write events to "out" for this cycle.
// Frames are the server's frame time, which in freewheel mode runs as fast as
// the clients process, every client finishing each cycle before the next: a
// test that counts frames, not milliseconds, is the same on a loaded machine.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace tw::test {

struct CapturedMidi {
  uint64_t frame = 0;
  std::vector<uint8_t> bytes;
};

class JackTestClient {
 public:
  // One cycle as the test's function sees it.
  class Cycle {
   public:
    uint64_t frame = 0;  // the cycle's first frame
    uint32_t frames = 0;
    // Writes one message to "out" at offset (0..frames-1) of this cycle;
    // false when the port's buffer has no room.
    bool Send(uint32_t offset, std::span<const uint8_t> bytes);

   private:
    friend class JackTestClient;
    void* outBuffer = nullptr;
  };
  using CycleFunction = std::function<void(Cycle&)>;

  explicit JackTestClient(const std::string& name);
  ~JackTestClient();
  JackTestClient(const JackTestClient&) = delete;
  JackTestClient& operator=(const JackTestClient&) = delete;

  bool Ok() const { return client_ != nullptr; }
  // Full port names ("name:in", "name:out").
  std::string InPort() const;
  std::string OutPort() const;

  // Set before Activate.
  void OnCycle(CycleFunction f) { onCycle_ = std::move(f); }
  bool Activate();
  bool Connect(const std::string& from, const std::string& to);
  // Freewheel: the server runs cycles as fast as its clients allow.
  bool SetFreewheel(bool on);

  // Cycles the callback has run.
  uint64_t Cycles() const { return cycles_.load(); }
  // What arrived on "in" so far, in order.
  std::vector<CapturedMidi> Captured() const;
  void ClearCaptured();

  // Waits until the port "in" (inPort) or "out" has a connection and two more
  // cycles have run: the server takes a new connection into the running graph
  // at a later cycle, and what is sent before that reaches nobody. Bounded as
  // WaitFor; false when no connection came.
  bool WaitUntilConnected(bool inPort, int boundMs = 20000) const;

  // Waits until done() holds, checking every millisecond, at most boundMs
  // (a safety net for a broken run, never a timing check).
  static bool WaitFor(const std::function<bool()>& done, int boundMs = 20000);

 private:
  static int Process(jack_nframes_t nframes, void* self);

  jack_client_t* client_ = nullptr;
  jack_port_t* in_ = nullptr;
  jack_port_t* out_ = nullptr;
  CycleFunction onCycle_;
  std::atomic<uint64_t> cycles_{0};
  mutable std::mutex mutex_;
  std::vector<CapturedMidi> captured_;
};

}  // namespace tw::test
