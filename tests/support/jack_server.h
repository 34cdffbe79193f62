#pragma once
// A JACK server of its own for a test: jackd with the dummy backend at 48000
// frames per second and periods of 256 frames, not real-time, synchronous (each
// cycle waits for every client). Its name ("tonwerk-tests", or one of its own
// when a server of that name is left running) goes into JACK_DEFAULT_SERVER of
// this process, so our MIDI ports and the test clients reach this server. The
// constructor starts it and waits until a client can connect; the destructor
// stops it. Both are bounded in time and act on the server's process id only.
//
// jackd runs as root and without a D-Bus session with
// JACK_NO_AUDIO_RESERVATION=1 (no device reservation through D-Bus) and
// JACK_NO_START_SERVER=1 (no client starts a default server of its own).
//
// One such server runs at a time on the machine: the JACK library's shared
// registry lets a client fail to connect now and then while clients connect
// to other servers at the same moment, so a test process holds a lock file
// ("/tmp/tonwerk-jack-tests.lock", flock) from before its server starts until
// it has stopped. Test processes running side by side take turns there, in
// turn: a process whose test just had one lets those waiting go first.
// Under ctest the tests that start one also hold the resource lock
// jack_server, so a job never waits here; TW_JACK_TURN=none (every other
// test under ctest) makes the constructor fail at once with a clear error.

#include <sys/types.h>

#include <string>

namespace tw::test {

// The dummy backend's physical ports (its default is 2 of each).
struct JackServerPorts {
  int capture = 2;
  int playback = 2;
};

class JackServer {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kPeriod = 256;

  explicit JackServer(JackServerPorts ports = {});
  ~JackServer();
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  // False when jackd is missing or did not come up; Error() says why.
  bool Running() const { return running_; }
  const std::string& Error() const { return error_; }
  const std::string& Name() const { return name_; }
  // What jackd printed so far.
  std::string Log() const;

 private:
  // Starts jackd under that server name and waits until it answers.
  bool Launch(const std::string& jackd, const std::string& name);
  void Stop();

  JackServerPorts ports_;
  std::string name_;
  std::string logPath_;
  std::string error_;
  std::string savedServer_;
  bool hadServer_ = false;
  pid_t pid_ = -1;
  int lockFd_ = -1;
  bool running_ = false;
};

}  // namespace tw::test
