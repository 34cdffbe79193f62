#pragma once
// An audio client for tests, on the server JACK_DEFAULT_SERVER names (see
// jack_server.h): input ports "in_1".. whose samples it records from the
// moment a capture starts, each with the server's frame time of its first
// frame, and output ports "out_1".. that play what the test gave them (then
// silence). The storage is allocated up front; the process callback never
// allocates or locks.

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace tw::test {

class JackAudioClient {
 public:
  JackAudioClient(const std::string& name, int inputs, int outputs, size_t captureFrames);
  ~JackAudioClient();
  JackAudioClient(const JackAudioClient&) = delete;
  JackAudioClient& operator=(const JackAudioClient&) = delete;

  bool Ok() const { return client_ != nullptr; }
  std::string InPort(int i) const;   // full name, "name:in_<i+1>"
  std::string OutPort(int i) const;
  bool Activate();
  bool Connect(const std::string& from, const std::string& to);
  // Asks the server for another period (frames); 0 on success.
  int SetBufferSize(uint32_t frames);

  // Set before Activate (or while nothing plays): what output i plays from
  // its first cycle on.
  void SetPlay(int output, std::vector<float> samples);
  // Records from the next cycle on, until the storage is full.
  void StartCapture();
  size_t CapturedFrames() const { return captured_.load(); }
  // The frame time of the first captured frame.
  uint64_t CaptureStart() const { return captureStart_.load(); }
  // What input i captured (read once CapturedFrames() has reached what the
  // test waits for).
  std::vector<float> Captured(int input) const;
  uint64_t Cycles() const { return cycles_.load(); }

 private:
  static int Process(jack_nframes_t frames, void* self);

  jack_client_t* client_ = nullptr;
  std::vector<jack_port_t*> in_;
  std::vector<jack_port_t*> out_;
  size_t captureFrames_;
  std::vector<std::vector<float>> capture_;
  std::vector<std::vector<float>> play_;
  std::vector<size_t> playPos_;
  std::atomic<bool> capturing_{false};
  std::atomic<size_t> captured_{0};
  std::atomic<uint64_t> captureStart_{0};
  std::atomic<uint64_t> cycles_{0};
};

// The full name of the first audio port on the server whose name matches the
// regular expression pattern (such as "^Tonwerk.*:outport 0$"); "" when none
// does or the server cannot be reached.
std::string FirstJackAudioPort(const char* pattern);

}  // namespace tw::test
