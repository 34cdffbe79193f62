/*
 * Runs a one-connection-at-a-time HTTP/1.0 server for tests on a worker thread. The constructor
 * binds a loopback socket, reads back its port, opens a wake pipe and starts Run. Run waits on the
 * listening socket and the pipe, accepts a connection and hands it to Serve. Serve reads the
 * request, appends it to requests_, gets a reply from ReplyFor and writes it out as that
 * HttpReply's fields shape it. Test threads reach replies_, handler_ and requests_ only under
 * mutex_, and the destructor stops the worker through stop_, stopped_ and the pipe before closing
 * any descriptor.
 */
#include "tests/support/loopback_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace tw::test {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The value of a header in a request head, "" when none.
std::string HeaderOf(const std::string& head, const std::string& name) {
  // Header names are compared in lower case, so "content-length" finds "Content-Length". For "GET
  // / HTTP/1.0\r\nHost: a\r\n\r\n" and "Host", at starts at 14, past the request line, and the
  // line from 16 to 23, "Host: a", yields "a".
  const std::string want = Lower(name);
  size_t at = head.find("\r\n");
  while (at != std::string::npos && at + 2 < head.size()) {
    const size_t start = at + 2;
    const size_t end = head.find("\r\n", start);
    // The empty line ending the head (end == start) stops the search, so body bytes are never
    // taken for headers.
    if (end == std::string::npos || end == start) break;
    const std::string line = head.substr(start, end - start);
    const size_t colon = line.find(':');
    if (colon != std::string::npos && Lower(line.substr(0, colon)) == want) {
      // Only spaces after the colon are skipped; tabs and trailing spaces stay in the value.
      size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      return line.substr(v);
    }
    at = end;
  }
  return "";
}

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a peer that has closed into an error return instead of SIGPIPE; a partial
    // send loops on the rest.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string HttpRecord::Header(const std::string& name) const { return HeaderOf(head, name); }

LoopbackHttpServer::LoopbackHttpServer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("loopback server: no socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname then reads the chosen one into addr.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::pipe2(wakeFd_, O_CLOEXEC) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("loopback server: cannot listen");
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // stop_ is set under mutex_ so that Pause's predicate sees it and wakes at once.
    stop_ = true;
  }
  stopped_.notify_all();
  const char byte = 1;
  (void)!::write(wakeFd_[1], &byte, 1);
  if (thread_.joinable()) thread_.join();
  ::close(listenFd_);
  ::close(wakeFd_[0]);
  ::close(wakeFd_[1]);
}

std::string LoopbackHttpServer::HostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }

std::string LoopbackHttpServer::Url(const std::string& target) const { return "http://" + HostAndPort() + target; }

void LoopbackHttpServer::Reply(const std::string& target, HttpReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_[target] = std::move(reply);
}

void LoopbackHttpServer::SetHandler(std::function<HttpReply(const HttpRecord&)> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<HttpRecord> LoopbackHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t LoopbackHttpServer::RequestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

std::vector<std::string> LoopbackHttpServer::Targets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const HttpRecord& r : requests_) out.push_back(r.target);
  return out;
}

void LoopbackHttpServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

bool LoopbackHttpServer::Pause(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !stopped_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
}

void LoopbackHttpServer::Run() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // The wake pipe is checked first, so stopping wins over a connection that is still waiting.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Serve(fd);
    ::close(fd);
  }
}

HttpReply LoopbackHttpServer::ReplyFor(const HttpRecord& record) {
  std::function<HttpReply(const HttpRecord&)> handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = replies_.find(record.target);
    // A scripted reply for the exact target comes before the handler; the handler is copied so it
    // runs without mutex_ held.
    if (it != replies_.end()) return it->second;
    handler = handler_;
  }
  if (handler) return handler(record);
  HttpReply r = HttpReply::Status(404, "Not Found");
  r.body = "not found";
  return r;
}

void LoopbackHttpServer::Serve(int fd) {
  // The request: the head up to the blank line, then Content-Length bytes.
  HttpRecord record;
  std::string& raw = record.raw;
  size_t headEnd = std::string::npos;
  size_t want = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    // The request is complete once the head is in and Content-Length more bytes follow: headEnd 40
    // and want 5 end the loop at 45 bytes. Without that header, atoll("") gives 0.
    if (headEnd != std::string::npos && raw.size() >= headEnd + want) break;
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
    // The 100 ms poll timeout lets the 20 s deadline be checked even when the client sends
    // nothing.
    if (::poll(fds, 2, 100) < 0) return;
    if (fds[1].revents != 0) return;
    if (std::chrono::steady_clock::now() > deadline) return;
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // On close or error the loop ends with what arrived; without a full head nothing is recorded.
    if (n <= 0) break;
    raw.append(buf, static_cast<size_t>(n));
    if (headEnd == std::string::npos) {
      const size_t end = raw.find("\r\n\r\n");
      if (end != std::string::npos) {
        headEnd = end + 4;
        want = static_cast<size_t>(std::atoll(HeaderOf(raw.substr(0, headEnd), "Content-Length").c_str()));
      }
    }
  }
  if (headEnd == std::string::npos) return;
  record.head = raw.substr(0, headEnd);
  record.body = raw.substr(headEnd);
  const size_t lineEnd = record.head.find("\r\n");
  const std::string line = record.head.substr(0, lineEnd);
  const size_t s1 = line.find(' ');
  // The request line is split at its first two spaces; with fewer, method, target and version stay
  // empty.
  const size_t s2 = line.find(' ', s1 == std::string::npos ? 0 : s1 + 1);
  if (s1 != std::string::npos && s2 != std::string::npos) {
    record.method = line.substr(0, s1);
    record.target = line.substr(s1 + 1, s2 - s1 - 1);
    record.version = line.substr(s2 + 1);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(record);
  }

  const HttpReply reply = ReplyFor(record);
  // Pause returns false when the server stops, and the connection then closes unanswered.
  if (reply.stallMs > 0 && !Pause(reply.stallMs)) return;
  if (reply.dropWithoutReply) return;
  std::string head = "HTTP/1.0 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
  if (reply.sendLength) {
    const int64_t length = reply.declaredLength >= 0 ? reply.declaredLength : static_cast<int64_t>(reply.body.size());
    head += "Content-Length: " + std::to_string(length) + "\r\n";
  }
  for (const std::string& h : reply.headers) head += h + "\r\n";
  head += "\r\n";
  if (!SendAll(fd, head.data(), head.size())) return;
  // A piece of 0 sends the body in one step. With piece 3 and a 7-byte body, the loop sends 3, 3
  // and 1 bytes, each after pauseMs.
  const size_t piece = reply.piece > 0 ? reply.piece : std::max<size_t>(reply.body.size(), 1);
  for (size_t at = 0; at < reply.body.size(); at += piece) {
    if (reply.pauseMs > 0 && !Pause(reply.pauseMs)) return;
    if (!SendAll(fd, reply.body.data() + at, std::min(piece, reply.body.size() - at))) return;
  }
  ::shutdown(fd, SHUT_WR);
  // Let the client read everything before the connection closes.
  char sink[256];
  pollfd pfd{fd, POLLIN, 0};
  // After SHUT_WR the client's data is read and dropped until it closes or sends nothing for a
  // second.
  while (::poll(&pfd, 1, 1000) > 0 && ::recv(fd, sink, sizeof sink, 0) > 0) {
  }
}

}  // namespace tw::test
