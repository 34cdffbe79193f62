#pragma once
// A small HTTP server on the loopback interface for the tests of the HTTP
// client and of the windows that use it: it listens on 127.0.0.1 at a port
// the system chooses, answers every request with the reply scripted for its
// path (404 when none is), and records every request byte for byte. It runs
// on a thread of its own from construction to destruction, one connection at
// a time, and closes each connection after its reply (HTTP/1.0).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tw::test {

struct HttpReply {
  int status = 200;
  std::string reason = "OK";
  std::string body;
  // Send a Content-Length header; its value is declaredLength when that is
  // not negative, else the body's size. A declared length above the body's
  // size makes a truncated reply (the connection closes after the body).
  bool sendLength = true;
  int64_t declaredLength = -1;
  std::vector<std::string> headers;  // further header lines, without CR LF
  // The body goes out in pieces of this many bytes (0: at once), with a pause
  // of pauseMs before each piece.
  size_t piece = 0;
  int pauseMs = 0;
  // Before anything is sent: a pause, or the connection closed without a reply.
  int stallMs = 0;
  bool dropWithoutReply = false;

  static HttpReply Ok(std::string body) {
    HttpReply r;
    r.body = std::move(body);
    return r;
  }
  static HttpReply Status(int status, std::string reason) {
    HttpReply r;
    r.status = status;
    r.reason = std::move(reason);
    return r;
  }
};

// One request as it arrived.
struct HttpRecord {
  std::string raw;     // every byte, head and body
  std::string head;    // up to and including the blank line
  std::string method;  // "GET", "POST"
  std::string target;  // as on the request line ("/netlib/x.list")
  std::string version;
  std::string body;
  // The value of the first header of that name (any case), "" when none.
  std::string Header(const std::string& name) const;
};

class LoopbackHttpServer {
 public:
  LoopbackHttpServer();  // listening once constructed
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int Port() const { return port_; }
  // "127.0.0.1:<port>".
  std::string HostAndPort() const;
  // "http://127.0.0.1:<port>" + target.
  std::string Url(const std::string& target) const;

  // The reply for a request target (the path with its query, as sent);
  // replaces an earlier one.
  void Reply(const std::string& target, HttpReply reply);
  // Asked for a request no scripted reply fits; 404 without it.
  void SetHandler(std::function<HttpReply(const HttpRecord&)> handler);
  // Every request so far, oldest first.
  std::vector<HttpRecord> Requests() const;
  size_t RequestCount() const;
  // The targets of every request so far.
  std::vector<std::string> Targets() const;
  void ClearRequests();

 private:
  void Run();
  void Serve(int fd);
  HttpReply ReplyFor(const HttpRecord& record);
  // Sleeps ms or until the server stops; false when it stopped.
  bool Pause(int ms);

  int listenFd_ = -1;
  int wakeFd_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::map<std::string, HttpReply> replies_;
  std::function<HttpReply(const HttpRecord&)> handler_;
  std::vector<HttpRecord> requests_;
  std::thread thread_;
};

}  // namespace tw::test
