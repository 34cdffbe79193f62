#pragma once
// The HTTP client: one blocking request routine and four thin wrappers, used
// by the news page and the online program library. It speaks HTTP/1.0, plain
// HTTP only, asks for a fresh copy (no cache), takes its proxy from the
// environment as the system's other programs do (http_proxy, no_proxy), and
// gives up after 10 s without data. Redirects are not followed: a reply other
// than 200 is a failure the caller sees.
//
// A transfer counts only when it arrived whole: a body shorter than its
// Content-Length, or a transfer that ended in an error, fails like a refused
// request, and the caller gets nothing of it. Each request names the most
// bytes its reply may carry (maxBytes): a longer reply (by its Content-Length
// or by what arrives) is broken off and fails the same way, so a peer cannot
// grow the program without end.
//
// Requests block the calling thread (the program calls them on the
// user-interface thread behind the wait window, which the progress callback
// feeds).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tw {

// What a URL names: its scheme, host and port, and its path with escape
// sequences decoded and without the query ("?" and what follows).
struct TUrlInfo {
  std::string Scheme;
  std::string Host;
  int Port = 80;  // the URL's own, 80 when it names none
  std::string Path;
};

// URLs longer than this are refused before any request is made.
constexpr size_t kMaxUrlLength = 2055;

// Splits a URL. False for a URL longer than kMaxUrlLength characters, one
// that cannot be split, or one whose scheme (32), host (256) or path (2048
// characters) is longer than a URL part may be.
bool CrackUrl(const std::string& url, TUrlInfo& info);

// True while the machine has a network interface up and running besides the
// loopback one (or as an OnlineOverride says).
bool IsOnline();

// For tests: while one lives, IsOnline answers `online` on every thread.
class OnlineOverride {
 public:
  explicit OnlineOverride(bool online);
  ~OnlineOverride();
  OnlineOverride(const OnlineOverride&) = delete;
  OnlineOverride& operator=(const OnlineOverride&) = delete;

 private:
  int previous_;
};

// Called after each block of the body with the percentage received:
// received x 100 div expected, where expected is the Content-Length (0 when
// the reply has none) raised to what arrived whenever that is more.
using HttpProgress = std::function<void(int percent)>;

// One request: GET, or POST of body (bodyLength bytes, the header
// "Content-type: application/x-www-form-urlencoded") when body is not
// nullptr. Returns the HTTP status, or 0 when no status was obtained (the URL
// refused or not http, no connection, a time-out) or when a 200 reply did not
// arrive whole. Only for 200 is the body read: dest then holds all of it;
// otherwise dest is left empty.
int HttpRequest(const std::string& url, const uint8_t* body, size_t bodyLength, std::vector<uint8_t>& dest,
                size_t maxBytes, const HttpProgress& progress = {});

// GET url into the file: true when the reply was 200 and arrived whole and
// the file was written; only then is the file replaced (through a safe save),
// so a failed fetch leaves the file as it was.
bool DownloadToFile(const std::string& fileName, const std::string& url, size_t maxBytes,
                    const HttpProgress& progress = {});

// GET url: true for a whole 200 reply; list then holds the body's lines
// (split at CR, LF or CR LF; a final line break makes no empty line).
// False and list empty otherwise.
bool GetToStrings(std::vector<std::string>& list, const std::string& url, size_t maxBytes,
                  const HttpProgress& progress = {});

// POST body to url: true for a whole 200 reply; list then holds the reply's
// lines. False and list empty otherwise.
bool PostToStrings(std::vector<std::string>& list, const std::string& url, const uint8_t* body,
                   size_t bodyLength, size_t maxBytes, const HttpProgress& progress = {});

// The lines of a text: split at CR, LF or CR LF; no empty line after a final
// line break.
std::vector<std::string> SplitLines(const uint8_t* data, size_t size);

}  // namespace tw
