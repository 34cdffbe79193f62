/*
 * Implements the test audio client. The constructor opens a client on a running server, registers
 * the requested ports, sizes all play and capture storage and hooks Process as the per-cycle
 * callback. After Activate the server calls Process once per period on its own thread. Process
 * writes each output's queued samples and then silence; once StartCapture has raised the flag, it
 * also copies the inputs into the preallocated buffers until they are full. The test thread
 * follows progress through the atomic counters and takes the samples with Captured.
 */
#include "tests/support/jack_audio_client.h"

#include <algorithm>
#include <cstring>

namespace tw::test {

JackAudioClient::JackAudioClient(const std::string& name, int inputs, int outputs, size_t captureFrames)
    : captureFrames_(captureFrames) {
  jack_status_t status{};
  // JackNoStartServer makes the open fail rather than start a server; JackUseExactName fails
  // instead of renaming when the name is taken.
  client_ = jack_client_open(name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
  // On failure the object is left with no ports and Ok() reports false; the methods that check
  // client_ return their failure values.
  if (client_ == nullptr) return;
  for (int i = 0; i < inputs; ++i) {
    in_.push_back(jack_port_register(client_, ("in_" + std::to_string(i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                     JackPortIsInput, 0));
    // Each input's buffer is allocated here at full size, so Process only copies into it.
    capture_.emplace_back(captureFrames, 0.0f);
  }
  for (int i = 0; i < outputs; ++i) {
    out_.push_back(jack_port_register(client_, ("out_" + std::to_string(i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                      JackPortIsOutput, 0));
  }
  play_.resize(outputs);
  playPos_.assign(outputs, 0);
  jack_set_process_callback(client_, &Process, this);
}

JackAudioClient::~JackAudioClient() {
  if (client_ != nullptr) {
    jack_deactivate(client_);
    jack_client_close(client_);
  }
}

std::string JackAudioClient::InPort(int i) const {
  return client_ ? std::string(jack_get_client_name(client_)) + ":in_" + std::to_string(i + 1) : "";
}

std::string JackAudioClient::OutPort(int i) const {
  return client_ ? std::string(jack_get_client_name(client_)) + ":out_" + std::to_string(i + 1) : "";
}

bool JackAudioClient::Activate() { return client_ && jack_activate(client_) == 0; }

bool JackAudioClient::Connect(const std::string& from, const std::string& to) {
  if (!client_) return false;
  const int r = jack_connect(client_, from.c_str(), to.c_str());
  // A connection that already exists counts as success.
  return r == 0 || r == EEXIST;
}

int JackAudioClient::SetBufferSize(uint32_t frames) { return client_ ? jack_set_buffer_size(client_, frames) : -1; }

void JackAudioClient::SetPlay(int output, std::vector<float> samples) {
  play_[output] = std::move(samples);
  playPos_[output] = 0;
}

void JackAudioClient::StartCapture() {
  // The count is reset before the flag is raised, so the first cycle that sees the flag writes
  // from frame 0 and stamps captureStart_.
  captured_.store(0);
  capturing_.store(true);
}

std::vector<float> JackAudioClient::Captured(int input) const {
  // Copies only the frames counted so far.
  return std::vector<float>(capture_[input].begin(), capture_[input].begin() + captured_.load());
}

int JackAudioClient::Process(jack_nframes_t frames, void* self) {
  JackAudioClient& c = *static_cast<JackAudioClient*>(self);
  for (size_t o = 0; o < c.out_.size(); ++o) {
    float* out = static_cast<float*>(jack_port_get_buffer(c.out_[o], frames));
    const std::vector<float>& p = c.play_[o];
    size_t& pos = c.playPos_[o];
    for (jack_nframes_t i = 0; i < frames; ++i) out[i] = pos < p.size() ? p[pos++] : 0.0f;
  }
  if (c.capturing_.load()) {
    const size_t have = c.captured_.load();
    // Stamped only on the cycle that writes the first frame, with the frame time at the start of
    // that cycle.
    if (have == 0) c.captureStart_.store(jack_last_frame_time(c.client_));
    // Clamps to the room left. With 1000 frames of storage, 900 already captured and a 256-frame
    // period, this cycle copies 100 and later cycles copy 0.
    const size_t n = std::min<size_t>(frames, c.captureFrames_ - have);
    for (size_t i = 0; i < c.in_.size(); ++i) {
      const float* in = static_cast<const float*>(jack_port_get_buffer(c.in_[i], frames));
      std::memcpy(c.capture_[i].data() + have, in, n * sizeof(float));
    }
    c.captured_.store(have + n);
  }
  c.cycles_.fetch_add(1);
  return 0;
}

std::string FirstJackAudioPort(const char* pattern) {
  jack_status_t st{};
  // A short-lived client used only to list ports.
  jack_client_t* c = jack_client_open("twfind", JackNoStartServer, &st);
  if (!c) return "";
  std::string name;
  // jack_get_ports returns null when no port matches; otherwise it returns an array that is freed
  // with jack_free, and only its first name is kept.
  if (const char** ports = jack_get_ports(c, pattern, JACK_DEFAULT_AUDIO_TYPE, 0)) {
    name = ports[0];
    jack_free(ports);
  }
  jack_client_close(c);
  return name;
}

}  // namespace tw::test
