#pragma once
// Runs a helper program in a short-lived child process with a bound on its
// time, for work that may crash or hang (looking into a library runs its
// code). The child is started with posix_spawn, never by forking this
// process, so it is safe from a program with many threads. It runs in its own
// process group, which is killed at the bound.

#include <string>
#include <vector>

namespace tw {

// The descriptor on which the child writes its answer (its standard output
// and error stay the parent's, so whatever a library prints cannot be
// mistaken for the answer).
constexpr int kChildAnswerFd = 3;
// The answer is cut at this many bytes.
constexpr size_t kChildAnswerLimit = 64 * 1024;

struct ChildResult {
  enum class End { Exited, Signaled, TimedOut, NotStarted };
  End end = End::NotStarted;
  int code = 0;        // exit status, signal number, or errno when not started
  std::string answer;  // what the child wrote on kChildAnswerFd
};

// Runs program (a full path) with the arguments (argv[0] is the program
// itself) and waits at most timeoutMs for it to end.
ChildResult RunBoundedChild(const std::string& program, const std::vector<std::string>& args,
                            int timeoutMs);

}  // namespace tw
