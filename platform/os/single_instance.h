#pragma once
// One running program per program folder. The first instance holds an
// exclusive lock (flock) on the file "TWX" in the folder for as long as it
// runs; the system drops the lock when the process ends, however it ends. It
// also answers on a local socket named after the folder: a second instance
// that finds the lock taken connects there and asks the first to bring its
// main window up, then leaves. Two folders (two TONWERK_HOMEs) never meet.
//
// The socket lies in the abstract namespace of the machine's local sockets,
// named by the user and a hash of the folder's canonical path, so it needs no
// file, leaves nothing behind and has no length limit of its own.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tw {

enum class InstanceRole {
  First,      // this process holds the lock
  Second,     // another process of the same folder holds it
  Unguarded,  // the lock file could not be made: the program runs unguarded
};

class SingleInstance {
 public:
  // Takes the lock of folder ("" or a path with or without a final "/").
  explicit SingleInstance(const std::string& folder);
  // Stops answering and closes the lock (the program keeps it to its end).
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  InstanceRole Role() const { return role_; }

  // First instance: answers every second instance from now on. onActivate
  // runs on the answering thread, once per request, before the answer goes
  // back; it must only hand the request on (post a window message). False
  // when this is not the first instance or the socket could not be made.
  bool Listen(std::function<void()> onActivate);

  // Second instance: asks the instance holding the lock to activate its
  // window and waits at most boundMs for its answer. False when nobody
  // answered (the first is still starting or already ending).
  bool AskToActivate(int boundMs) const;

  // The name of the folder's socket (tests).
  const std::string& SocketName() const { return socketName_; }

 private:
  void Answer();

  InstanceRole role_ = InstanceRole::Unguarded;
  std::string socketName_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  int wakeFd_ = -1;  // eventfd that stops the answering thread
  std::function<void()> onActivate_;
  std::thread answering_;
};

}  // namespace tw
