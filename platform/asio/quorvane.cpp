// libquorvane.so over JACK (see quorvane.h).

#include "platform/asio/quorvane.h"

#include <dirent.h>
#include <jack/jack.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#define QUORVANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// What the library holds between InitializeASIO and DestroyASIO. Written by
// the thread that calls the entries while the client is not active; the
// server's thread reads it between jack_activate and jack_deactivate, which
// order the two.
struct Bridge {
  jack_client_t* client = nullptr;
  std::string server;
  QuorvaneStopQuery stop = nullptr;
  QuorvaneBufferProc output = nullptr;
  QuorvaneBufferProc input = nullptr;
  // Physical ports (full names) and our ports facing them, in the server's order.
  std::vector<std::string> captureNames;
  std::vector<std::string> playbackNames;
  std::vector<jack_port_t*> inPorts;
  std::vector<jack_port_t*> outPorts;
  // The cycle's buffers and their types, sized once.
  std::vector<void*> inBuffers;
  std::vector<void*> outBuffers;
  std::vector<int32_t> inTypes;
  std::vector<int32_t> outTypes;
  std::atomic<bool> serverGone{false};
  std::atomic<bool> running{false};
  // The sample position of the current cycle: the server's frame time since
  // the driver's first cycle (0 there), widened to 64 bits (the server counts
  // in 32), and where the last cycle's 32 bits stood.
  std::atomic<uint64_t> position{0};
  std::atomic<uint64_t> stampNs{0};   // when the current cycle began
  std::atomic<double> rate{0};        // the server's
  uint32_t lastFrame = 0;
  bool sawFrame = false;
};

Bridge& State() {
  static Bridge bridge;
  return bridge;
}

void Silent(const char*) {}

void CopyName(const std::string& from, char* to) {
  if (to == nullptr) return;
  const size_t n = std::min<size_t>(from.size(), kQuorvaneNameBytes - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

int Process(jack_nframes_t frames, void* arg) {
  Bridge& b = *static_cast<Bridge*>(arg);
  const uint32_t frame = jack_last_frame_time(b.client);
  uint64_t position = b.position.load(std::memory_order_relaxed);
  if (!b.sawFrame) {
    position = 0;
  } else {
    position += static_cast<uint32_t>(frame - b.lastFrame);  // modulo 2^32
  }
  b.sawFrame = true;
  b.lastFrame = frame;
  b.position.store(position);
  b.stampNs.store(static_cast<uint64_t>(jack_frames_to_time(b.client, frame)) * 1000u);
  for (size_t i = 0; i < b.inPorts.size(); ++i) b.inBuffers[i] = jack_port_get_buffer(b.inPorts[i], frames);
  for (size_t i = 0; i < b.outPorts.size(); ++i) b.outBuffers[i] = jack_port_get_buffer(b.outPorts[i], frames);
  const int32_t n = static_cast<int32_t>(frames);
  if (b.input) b.input(static_cast<int32_t>(b.inPorts.size()), n, b.inBuffers.data(), b.inTypes.data());
  if (b.output) b.output(static_cast<int32_t>(b.outPorts.size()), n, b.outBuffers.data(), b.outTypes.data());
  return 0;
}

void ServerShutdown(void* arg) { static_cast<Bridge*>(arg)->serverGone.store(true); }

int RateChanged(jack_nframes_t rate, void* arg) {
  static_cast<Bridge*>(arg)->rate.store(static_cast<double>(rate));
  return 0;
}

std::vector<std::string> PhysicalPorts(jack_client_t* client, unsigned long flags) {
  std::vector<std::string> names;
  const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | flags);
  if (ports == nullptr) return names;
  for (const char** p = ports; *p != nullptr; ++p) names.emplace_back(*p);
  jack_free(ports);
  return names;
}

void CloseClient(Bridge& b) {
  b.rate.store(0);
  if (b.client != nullptr) jack_client_close(b.client);
  b.client = nullptr;
  b.inPorts.clear();
  b.outPorts.clear();
  b.captureNames.clear();
  b.playbackNames.clear();
  b.inBuffers.clear();
  b.outBuffers.clear();
  b.inTypes.clear();
  b.outTypes.clear();
  b.stop = nullptr;
  b.output = nullptr;
  b.input = nullptr;
}

jack_client_t* OpenOn(const std::string& server, const char* clientName) {
  jack_status_t status{};
  return jack_client_open(clientName, static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                          server.c_str());
}

// Whether a server listens on its request socket: a connection is taken (and
// dropped at once); the socket of a server that is gone refuses it. No JACK
// client is opened, so a listing never waits on a server's cycle.
bool Listens(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    close(fd);
    return false;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// The servers whose request sockets are in JACK's folder and listen, sorted.
std::vector<std::string> RunningServers() {
  std::vector<std::string> names;
  const std::string suffix = "_" + std::to_string(getuid()) + "_0";
  DIR* dir = opendir("/dev/shm");
  if (dir == nullptr) return names;
  while (dirent* e = readdir(dir)) {
    const std::string file = e->d_name;
    if (file.size() <= 5 + suffix.size() || file.compare(0, 5, "jack_") != 0) continue;
    if (file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    const std::string path = "/dev/shm/" + file;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || !Listens(path)) continue;
    names.push_back(file.substr(5, file.size() - 5 - suffix.size()));
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

QUORVANE_EXPORT int32_t InitializeASIO(const char* driver, QuorvaneStopQuery stop, QuorvaneBufferProc output,
                                       QuorvaneBufferProc input) {
  Bridge& b = State();
  if (b.running.load()) return 0;
  CloseClient(b);
  if (driver == nullptr || *driver == '\0') return 0;
  jack_set_error_function(&Silent);
  jack_set_info_function(&Silent);
  b.server = driver;
  b.serverGone.store(false);
  b.sawFrame = false;
  b.position.store(0);
  b.client = OpenOn(b.server, "tonwerk-asio");
  if (b.client == nullptr) return 0;
  b.captureNames = PhysicalPorts(b.client, JackPortIsOutput);
  b.playbackNames = PhysicalPorts(b.client, JackPortIsInput);
  for (size_t i = 0; i < b.captureNames.size(); ++i) {
    const std::string name = "in_" + std::to_string(i + 1);
    jack_port_t* p = jack_port_register(b.client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (p == nullptr) break;
    b.inPorts.push_back(p);
  }
  for (size_t i = 0; i < b.playbackNames.size(); ++i) {
    const std::string name = "out_" + std::to_string(i + 1);
    jack_port_t* p = jack_port_register(b.client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (p == nullptr) break;
    b.outPorts.push_back(p);
  }
  b.captureNames.resize(b.inPorts.size());
  b.playbackNames.resize(b.outPorts.size());
  b.inBuffers.assign(b.inPorts.size(), nullptr);
  b.outBuffers.assign(b.outPorts.size(), nullptr);
  b.inTypes.assign(b.inPorts.size(), kAsioFloat32Lsb);
  b.outTypes.assign(b.outPorts.size(), kAsioFloat32Lsb);
  b.stop = stop;
  b.output = output;
  b.input = input;
  if (jack_set_process_callback(b.client, &Process, &b) != 0) {
    CloseClient(b);
    return 0;
  }
  jack_on_shutdown(b.client, &ServerShutdown, &b);
  b.rate.store(static_cast<double>(jack_get_sample_rate(b.client)));
  jack_set_sample_rate_callback(b.client, &RateChanged, &b);
  return 1;
}

QUORVANE_EXPORT void testapi(const char* /*driver*/, QuorvaneStopQuery stop, QuorvaneBufferProc output,
                             QuorvaneBufferProc input) {
  Bridge& b = State();
  if (b.client == nullptr || b.running.exchange(true)) return;
  if (stop) b.stop = stop;
  if (output) b.output = output;
  if (input) b.input = input;
  if (jack_activate(b.client) == 0) {
    for (size_t i = 0; i < b.inPorts.size(); ++i)
      jack_connect(b.client, b.captureNames[i].c_str(), jack_port_name(b.inPorts[i]));
    for (size_t i = 0; i < b.outPorts.size(); ++i)
      jack_connect(b.client, jack_port_name(b.outPorts[i]), b.playbackNames[i].c_str());
    while (!b.serverGone.load() && !(b.stop && b.stop() != 0)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!b.serverGone.load()) jack_deactivate(b.client);
  }
  b.running.store(false);
}

QUORVANE_EXPORT void DestroyASIO() {
  Bridge& b = State();
  if (b.running.load()) return;
  CloseClient(b);
}

// The control panel of this driver shows nothing.
QUORVANE_EXPORT int32_t ASIOControlPanel() { return 0; }

QUORVANE_EXPORT void GetInputName(int32_t index, char* name) {
  const Bridge& b = State();
  CopyName(index >= 0 && static_cast<size_t>(index) < b.captureNames.size() ? b.captureNames[index] : "", name);
}

QUORVANE_EXPORT void GetOutputName(int32_t index, char* name) {
  const Bridge& b = State();
  CopyName(index >= 0 && static_cast<size_t>(index) < b.playbackNames.size() ? b.playbackNames[index] : "", name);
}

QUORVANE_EXPORT void GetDriverNum(int32_t* count) {
  if (count) *count = static_cast<int32_t>(RunningServers().size());
}

QUORVANE_EXPORT void GetDriverNames(char (*names)[kQuorvaneNameBytes], int32_t count) {
  if (names == nullptr) return;
  const std::vector<std::string> servers = RunningServers();
  for (int32_t i = 0; i < count; ++i) CopyName(static_cast<size_t>(i) < servers.size() ? servers[i] : "", names[i]);
}

// The entries below may be called from any thread while the driver is open:
// they read only what the library keeps, never the client.

QUORVANE_EXPORT int32_t ASIOGetSampleRate(double* rate) {
  const Bridge& b = State();
  const double own = b.rate.load();
  if (own <= 0 || rate == nullptr) return -1;
  *rate = own;
  return 0;
}

// Only the server's own rate: 0 when rate is it.
QUORVANE_EXPORT int32_t ASIOCanSampleRate(double rate) {
  double own = 0;
  if (ASIOGetSampleRate(&own) != 0) return -1;
  return rate == own ? 0 : -1;
}

QUORVANE_EXPORT int32_t ASIOSetSampleRate(double rate) { return ASIOCanSampleRate(rate); }

// The frame time of the server's current cycle and the instant it began (ns).
QUORVANE_EXPORT int32_t ASIOGetSamplePosition(QuorvaneWide* samples, QuorvaneWide* stampNs) {
  const Bridge& b = State();
  if (b.rate.load() <= 0) return -1;
  const uint64_t frame = b.position.load();
  const uint64_t ns = b.stampNs.load();
  if (samples) *samples = {static_cast<uint32_t>(frame >> 32), static_cast<uint32_t>(frame)};
  if (stampNs) *stampNs = {static_cast<uint32_t>(ns >> 32), static_cast<uint32_t>(ns)};
  return 0;
}

QUORVANE_EXPORT int32_t GetTestInt() { return 0; }
