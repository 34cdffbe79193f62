/*
 * Parses URLs with libcurl's URL API and runs one blocking HTTP/1.0 transfer per request on a curl
 * easy handle. HttpRequest checks the URL with CrackUrl, sets up a Transfer record and hands it to
 * two callbacks: OnBody takes the body and OnTick watches for a stalled connection. Both callbacks
 * share Transfer's clock of last movement. The wrappers call HttpRequest and use the bytes only
 * when it returns 200. IsOnline answers from the interface list unless an OnlineOverride holds a
 * value in the shared atomic.
 */
#include "platform/net/http_client.h"

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <span>

#include "platform/os/safe_file.h"

namespace tw {

namespace {

constexpr size_t kMaxScheme = 32;
constexpr size_t kMaxHost = 256;
constexpr size_t kMaxPath = 2048;
// The body is read (and progress reported) in blocks of at most this size.
constexpr size_t kReadBlock = 1024;
// A request gives up after this long without data.
constexpr auto kReceiveTimeout = std::chrono::seconds(10);
constexpr long kConnectTimeoutSeconds = 10;

// -1: no override; 0, 1: IsOnline's answer.
std::atomic<int> onlineOverride{-1};

// curl_global_init must run once, before any other curl call and not on two threads at once;
// call_once gives this to every path that parses or requests.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// One part of a parsed URL ("" when it has none).
bool UrlPart(CURLU* u, CURLUPart part, unsigned flags, std::string& out) {
  char* text = nullptr;
  const CURLUcode rc = curl_url_get(u, part, &text, flags);
  if (rc != CURLUE_OK) {
    out.clear();
    return false;
  }
  out = text;
  curl_free(text);
  return true;
}

// The parsed URL without its query and fragment, nullptr when it cannot be
// split.
UrlHandle ParseUrl(const std::string& url) {
  InitCurlOnce();
  UrlHandle u(curl_url());
  if (!u) return nullptr;
  // CURLU_NON_SUPPORT_SCHEME lets a URL of any scheme parse, so CrackUrl can return its parts and
  // HttpRequest can then refuse it as not http.
  if (curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return nullptr;
  // With the query and fragment cleared, CrackUrl's path has neither, and the request that
  // HttpRequest builds from this handle goes out without the query.
  curl_url_set(u.get(), CURLUPART_QUERY, nullptr, 0);
  curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0);
  return u;
}

// What one transfer gathers.
struct Transfer {
  CURL* curl = nullptr;
  std::vector<uint8_t>* dest = nullptr;
  const HttpProgress* progress = nullptr;
  size_t maxBytes = 0;
  long status = 0;
  bool refused = false;  // the write callback stopped a reply that is not 200
  int64_t expected = 0;
  bool expectedKnown = false;
  int64_t received = 0;
  // When data last moved, and how many bytes had moved then.
  std::chrono::steady_clock::time_point lastData;
  // Starts at -1 so the first tick, whatever the byte count, counts as movement.
  curl_off_t lastSeen = -1;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  // The status is read once, on the first block, and kept for the rest of the body.
  if (t->status == 0) curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->status);
  if (t->status != 200) {
    // Only a 200 reply's body is read.
    t->refused = true;
    // A write callback that returns less than it was given makes curl end the transfer with a
    // write error; refused tells HttpRequest that this error still carries a usable status.
    return 0;
  }
  if (!t->expectedKnown) {
    curl_off_t length = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    t->expected = length > 0 ? static_cast<int64_t>(length) : 0;
    t->expectedKnown = true;
  }
  // A reply longer than the request's cap stops here: nothing of it counts.
  const uint64_t after = static_cast<uint64_t>(t->received) + bytes;
  // For example, with maxBytes 1000, 900 received and a 200-byte block, after is 1100, so the
  // transfer stops and HttpRequest clears what arrived.
  if (static_cast<uint64_t>(t->expected) > t->maxBytes || after > t->maxBytes) return 0;
  t->lastData = std::chrono::steady_clock::now();
  for (size_t at = 0; at < bytes; at += kReadBlock) {
    const size_t n = std::min(kReadBlock, bytes - at);
    const auto* p = reinterpret_cast<const uint8_t*>(data) + at;
    t->dest->insert(t->dest->end(), p, p + n);
    t->received += static_cast<int64_t>(n);
    if (t->received > t->expected) t->expected = t->received;
    // expected is at least received here, and received is above 0, so the division is safe. With a
    // Content-Length of 4096, the first 1024-byte block reports 25; with no length, expected
    // equals received and each block reports 100.
    if (*t->progress) (*t->progress)(static_cast<int>(t->received * 100 / t->expected));
  }
  return bytes;
}

// Ends the transfer after kReceiveTimeout without data (curl calls it at
// least once a second while it waits).
int OnTick(void* user, curl_off_t /*dltotal*/, curl_off_t dlnow, curl_off_t /*ultotal*/, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = std::chrono::steady_clock::now();
  // Upload bytes count too, so a slow POST body does not time out while it is still moving.
  const curl_off_t seen = dlnow + ulnow;
  if (seen != t->lastSeen) {
    t->lastSeen = seen;
    t->lastData = now;
  }
  // A nonzero return makes curl end the transfer with an abort error, so HttpRequest returns 0.
  return now - t->lastData > kReceiveTimeout ? 1 : 0;
}

}  // namespace

bool CrackUrl(const std::string& url, TUrlInfo& info) {
  // info is reset first and filled only at the end, so on any failure the caller sees an empty
  // TUrlInfo.
  info = TUrlInfo{};
  if (url.size() > kMaxUrlLength) return false;
  UrlHandle u = ParseUrl(url);
  if (!u) return false;
  TUrlInfo out;
  if (!UrlPart(u.get(), CURLUPART_SCHEME, 0, out.Scheme)) return false;
  if (!UrlPart(u.get(), CURLUPART_HOST, CURLU_URLDECODE, out.Host)) return false;
  if (!UrlPart(u.get(), CURLUPART_PATH, CURLU_URLDECODE, out.Path)) return false;
  std::string port;
  // CURLU_DEFAULT_PORT gives the scheme's default port when the URL names none. If the part cannot
  // be read, Port keeps TUrlInfo's 80.
  if (UrlPart(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT, port)) {
    out.Port = std::atoi(port.c_str());
  }
  if (out.Scheme.size() > kMaxScheme || out.Host.size() > kMaxHost || out.Path.size() > kMaxPath) return false;
  info = std::move(out);
  return true;
}

bool IsOnline() {
  const int forced = onlineOverride.load();
  if (forced >= 0) return forced != 0;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool online = false;
  // The loop stops at the first IPv4 or IPv6 entry that is up, running and not loopback. Entries
  // without an address, or of other families, are skipped.
  for (const ifaddrs* a = list; a != nullptr && !online; a = a->ifa_next) {
    if (a->ifa_addr == nullptr) continue;
    const int family = a->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    const unsigned flags = a->ifa_flags;
    online = (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0;
  }
  freeifaddrs(list);
  return online;
}

// exchange stores the new answer and keeps the old one, so nested overrides restore in reverse
// order.
OnlineOverride::OnlineOverride(bool online) : previous_(onlineOverride.exchange(online ? 1 : 0)) {}

OnlineOverride::~OnlineOverride() { onlineOverride.store(previous_); }

int HttpRequest(const std::string& url, const uint8_t* body, size_t bodyLength, std::vector<uint8_t>& dest,
                size_t maxBytes, const HttpProgress& progress) {
  dest.clear();
  TUrlInfo info;
  if (!CrackUrl(url, info) || info.Scheme != "http") return 0;
  UrlHandle u = ParseUrl(url);
  EasyHandle curl(u ? curl_easy_init() : nullptr);
  if (!curl) return 0;

  Transfer t;
  t.curl = curl.get();
  t.dest = &dest;
  t.progress = &progress;
  t.maxBytes = maxBytes;
  t.lastData = std::chrono::steady_clock::now();

  // No accept types, no agent, a fresh copy; a POST says what it carries.
  HeaderList headers;
  // curl_slist_append returns the head of the list, and that head stays the same after the first
  // append. release keeps reset from freeing the list that next still points to, and a failed
  // append leaves the list as it was.
  auto add = [&headers](const char* line) {
    curl_slist* next = curl_slist_append(headers.get(), line);
    if (next != nullptr) {
      (void)headers.release();
      headers.reset(next);
    }
  };
  // A header with an empty value removes the one curl would add; "Expect:" likewise stops curl
  // from waiting for a 100-continue before sending a POST body.
  add("Accept:");
  add("Pragma: no-cache");
  add("Cache-Control: no-cache");
  if (body != nullptr) {
    add("Content-type: application/x-www-form-urlencoded");
    add("Expect:");
  }

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_CURLU, u.get());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // Keeps curl's timeouts from using signals, which is needed when a request runs on a thread
  // other than the main one.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kReadBlock));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnTick);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  if (body != nullptr) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyLength));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(body));
  }

  const CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status == 200 && rc == CURLE_OK) return 200;
  dest.clear();
  // A reply other than 200 counts by its status, also when its body was
  // refused; a 200 that did not arrive whole does not count.
  if (status != 200 && status > 0 && (rc == CURLE_OK || t.refused)) return static_cast<int>(status);
  return 0;
}

bool DownloadToFile(const std::string& fileName, const std::string& url, size_t maxBytes,
                    const HttpProgress& progress) {
  std::vector<uint8_t> bytes;
  if (HttpRequest(url, nullptr, 0, bytes, maxBytes, progress) != 200) return false;
  return SaveFileAtomic(fileName, std::span<const uint8_t>(bytes.data(), bytes.size()));
}

std::vector<std::string> SplitLines(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < size) {
    if (data[i] == '\r' || data[i] == '\n') {
      lines.emplace_back(reinterpret_cast<const char*>(data) + start, i - start);
      // A CR directly followed by LF is one break. "a\r\nb\n" gives "a" and "b", while "a\n\nb"
      // gives "a", "" and "b".
      if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < size) lines.emplace_back(reinterpret_cast<const char*>(data) + start, size - start);
  return lines;
}

bool GetToStrings(std::vector<std::string>& list, const std::string& url, size_t maxBytes,
                  const HttpProgress& progress) {
  list.clear();
  std::vector<uint8_t> bytes;
  if (HttpRequest(url, nullptr, 0, bytes, maxBytes, progress) != 200) return false;
  list = SplitLines(bytes.data(), bytes.size());
  return true;
}

bool PostToStrings(std::vector<std::string>& list, const std::string& url, const uint8_t* body, size_t bodyLength,
                   size_t maxBytes, const HttpProgress& progress) {
  list.clear();
  std::vector<uint8_t> bytes;
  // A null body is swapped for a pointer to this byte with length 0, so HttpRequest still sends a
  // POST, with an empty body, instead of a GET.
  static const uint8_t kEmpty = 0;
  if (HttpRequest(url, body != nullptr ? body : &kEmpty, body != nullptr ? bodyLength : 0, bytes, maxBytes,
                  progress) != 200) {
    return false;
  }
  list = SplitLines(bytes.data(), bytes.size());
  return true;
}

}  // namespace tw
