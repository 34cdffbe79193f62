#pragma once
// An X server of its own for a test: Xvfb on a free display number
// ("Xvfb :N -screen 0 1280x1024x24 -nolisten tcp"), started by the test and
// stopped by its process id; it ends with the test process, also when that
// one crashes. Tests that need X11 run in a process of their own (RunChild)
// pointed at it, so the test process itself stays on the offscreen platform.

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tw::test {

class XvfbServer {
 public:
  // Starts the server and waits (bounded) until it takes connections.
  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // False when Xvfb is missing or did not come up; Error() says why.
  bool Running() const { return pid_ > 0; }
  const std::string& Error() const { return error_; }
  // ":N", for DISPLAY.
  const std::string& Display() const { return display_; }

 private:
  bool Launch(int number);
  void Stop();

  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

// What a child process gave.
struct ChildResult {
  int exitCode = -1;  // -1: it did not end by itself (a signal, a time-out)
  std::string output;  // its standard output and error, interleaved
};

// Runs an executable with arguments in an environment of this process's
// variables changed by env (a value sets the variable, nullopt removes it),
// waits for it at most boundMs (then kills it) and gives its exit code and
// output.
using EnvChange = std::pair<std::string, std::optional<std::string>>;
ChildResult RunChild(const std::string& executable, const std::vector<std::string>& args,
                     const std::vector<EnvChange>& env, int boundMs = 240000);

// The environment of a child that runs on the X server: DISPLAY, the xcb
// platform, and for the sanitizer builds the leaks of the system's X11
// libraries left out (tests/support/x11_leaks.supp). checkLeaks false: no
// leak check at all, for a child that loads and unloads libraries of other
// makers whose editors keep what they allocated.
std::vector<EnvChange> X11ChildEnvironment(const XvfbServer& server, bool checkLeaks = true);

}  // namespace tw::test
