// The HTTP client against a real server on the loopback interface: the bytes
// of its requests, what it makes of replies (whole, refused, truncated,
// dropped, stalled), its progress, its URL rules and its wrappers.

#include "platform/net/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/loopback_http_server.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

using test::HttpReply;
using test::LoopbackHttpServer;

// Sets or clears an environment variable for its life.
class EnvVar {
 public:
  // Saves any earlier value before changing the variable. A null value unsets the variable instead
  // of setting it.
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Puts back the saved value, or unsets the variable if it was not set before.
  ~EnvVar() {
    if (previous_) {
      setenv(name_, previous_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object. Each name is a string literal.
  const char* name_;
  // Empty when the variable was unset before construction.
  std::optional<std::string> previous_;
};

// The client reaches the server directly, whatever proxy the machine names.
class HttpClient : public ::testing::Test {
 protected:
  // Members are built in the order declared, so the proxy variables are cleared before server_
  // starts. They are put back only after server_ is destroyed.
  EnvVar proxy_{"http_proxy", nullptr};
  EnvVar proxyUpper_{"HTTP_PROXY", nullptr};
  EnvVar allProxy_{"ALL_PROXY", nullptr};
  EnvVar allProxyLower_{"all_proxy", nullptr};
  LoopbackHttpServer server_;
};

// The most a reply may carry in the tests that are not about the cap.
constexpr size_t kCap = 1u << 20;

// Converts text to body bytes and back.
std::vector<uint8_t> BodyBytes(const std::string& s) { return {s.begin(), s.end()}; }
std::string Text(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

// The whole request must match exactly: an HTTP/1.0 request line, Host with the port, the two
// no-cache headers and a blank line, with no other headers.
TEST_F(HttpClient, GetSendsTheRequestByteForByte) {
  server_.Reply("/tonwerk/info.html", HttpReply::Ok("<html>news</html>"));
  std::vector<uint8_t> dest;
  EXPECT_EQ(HttpRequest(server_.Url("/tonwerk/info.html"), nullptr, 0, dest, kCap), 200);
  EXPECT_EQ(Text(dest), "<html>news</html>");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].raw, "GET /tonwerk/info.html HTTP/1.0\r\n"
                             "Host: " + server_.HostAndPort() + "\r\n"
                             "Pragma: no-cache\r\n"
                             "Cache-Control: no-cache\r\n"
                             "\r\n");
}

// The body uses bare CRs as separators and must follow the blank line unchanged. A POST adds
// Content-type and Content-Length. The reply "OK\r\n" yields the one line "OK".
TEST_F(HttpClient, PostSendsTheRequestAndBodyByteForByte) {
  server_.Reply("/netlib/netlib.lbq", HttpReply::Ok("OK\r\n"));
  const std::string body = "user\raccount\rKalvex\rBass\rdeep one\r0123ABCD\r00000002\rFF00";
  std::vector<std::string> lines;
  ASSERT_TRUE(PostToStrings(lines, server_.Url("/netlib/netlib.lbq"), BodyBytes(body).data(), body.size(), kCap));
  EXPECT_EQ(lines, std::vector<std::string>{"OK"});
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].raw, "POST /netlib/netlib.lbq HTTP/1.0\r\n"
                             "Host: " + server_.HostAndPort() + "\r\n"
                             "Pragma: no-cache\r\n"
                             "Cache-Control: no-cache\r\n"
                             "Content-type: application/x-www-form-urlencoded\r\n"
                             "Content-Length: " + std::to_string(body.size()) + "\r\n"
                             "\r\n" + body);
}

// A null body of length 0 is still sent as a POST, with Content-Length 0.
TEST_F(HttpClient, AnEmptyPostBodyIsStillAPost) {
  server_.Reply("/s", HttpReply::Ok("OK"));
  std::vector<std::string> lines;
  ASSERT_TRUE(PostToStrings(lines, server_.Url("/s"), nullptr, 0, kCap));
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].Header("Content-Length"), "0");
}

// The query is not part of the path the request names.
TEST_F(HttpClient, TheQueryIsNotSent) {
  server_.Reply("/list", HttpReply::Ok("a"));
  std::vector<uint8_t> dest;
  // Both the query and the fragment are dropped from the request line, leaving the target "/list".
  EXPECT_EQ(HttpRequest(server_.Url("/list?user=x#top"), nullptr, 0, dest, kCap), 200);
  EXPECT_EQ(server_.Targets(), std::vector<std::string>{"/list"});
}

TEST_F(HttpClient, AStatusOtherThan200IsReturnedWithNothingRead) {
  test::TempHome home;
  const std::string file = home.File("info.html");
  ASSERT_TRUE(test::WriteFile(file, "last page"));
  struct Case {
    int status;
    const char* reason;
  };
  // The 302 case carries a Location header and is still returned as 302, so the redirect is not
  // followed.
  for (const Case c : {Case{404, "Not Found"}, Case{500, "Server Error"}, Case{302, "Found"}}) {
    SCOPED_TRACE(c.status);
    HttpReply reply = HttpReply::Status(c.status, c.reason);
    reply.body = "an error page";
    reply.headers = {"Location: http://elsewhere.invalid/"};
    server_.Reply("/page", reply);
    // Pre-filled, so the check below shows that a failed status clears the caller's buffer rather
    // than leaving it alone.
    std::vector<uint8_t> dest = BodyBytes("stale");
    EXPECT_EQ(HttpRequest(server_.Url("/page"), nullptr, 0, dest, kCap), c.status);
    EXPECT_TRUE(dest.empty());
    std::vector<std::string> lines{"stale"};
    EXPECT_FALSE(GetToStrings(lines, server_.Url("/page"), kCap));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(PostToStrings(lines, server_.Url("/page"), BodyBytes("x").data(), 1, kCap));
    EXPECT_TRUE(lines.empty());
    // A failed fetch leaves an existing file as it was and creates no new one.
    EXPECT_FALSE(DownloadToFile(file, server_.Url("/page"), kCap));
    EXPECT_EQ(test::ReadFile(file), "last page");
    EXPECT_FALSE(DownloadToFile(home.File("new.html"), server_.Url("/page"), kCap));
    EXPECT_FALSE(std::ifstream(home.File("new.html")).good()) << "no file is made for a failed fetch";
  }
}

// A reply that breaks off short of its Content-Length, or a connection that
// closes without a reply, is a failure: nothing of it reaches the caller.
TEST_F(HttpClient, ATransferThatDoesNotArriveWholeFails) {
  test::TempHome home;
  const std::string file = home.File("lib.prg");
  ASSERT_TRUE(test::WriteFile(file, "kept"));
  // Three ways to come up short: 3000 of a declared 4000 bytes, a connection closed with no reply,
  // and a declared 10 bytes with an empty body.
  HttpReply truncated = HttpReply::Ok(std::string(3000, 'x'));
  truncated.declaredLength = 4000;
  HttpReply dropped;
  dropped.dropWithoutReply = true;
  HttpReply headOnly = HttpReply::Ok("");
  headOnly.declaredLength = 10;
  for (const HttpReply& reply : {truncated, dropped, headOnly}) {
    server_.Reply("/p", reply);
    std::vector<uint8_t> dest;
    // HttpRequest returns 0 rather than a status when the transfer is incomplete.
    EXPECT_EQ(HttpRequest(server_.Url("/p"), nullptr, 0, dest, kCap), 0);
    EXPECT_TRUE(dest.empty());
    std::vector<std::string> lines;
    EXPECT_FALSE(GetToStrings(lines, server_.Url("/p"), kCap));
    EXPECT_FALSE(DownloadToFile(file, server_.Url("/p"), kCap));
    EXPECT_EQ(test::ReadFile(file), "kept");
  }
}

TEST_F(HttpClient, AWholeDownloadReplacesTheFile) {
  test::TempHome home;
  const std::string file = home.File("info.html");
  ASSERT_TRUE(test::WriteFile(file, "old page, longer than the new one"));
  server_.Reply("/i", HttpReply::Ok("new page"));
  EXPECT_TRUE(DownloadToFile(file, server_.Url("/i"), kCap));
  EXPECT_EQ(test::ReadFile(file), "new page");
  server_.Reply("/e", HttpReply::Ok(""));
  // An empty body that arrived whole still replaces the file, leaving it empty.
  EXPECT_TRUE(DownloadToFile(file, server_.Url("/e"), kCap));
  EXPECT_EQ(test::ReadFile(file), "") << "an empty page that arrived whole is a page";
}

TEST_F(HttpClient, WithoutContentLengthEveryBlockShowsAHundredPercent) {
  HttpReply reply = HttpReply::Ok(std::string(5000, 'a'));
  // With no length, the total is unknown, so every progress call reports 100. The 5000 bytes come
  // as 700-byte pieces 5 ms apart.
  reply.sendLength = false;
  reply.piece = 700;
  reply.pauseMs = 5;
  server_.Reply("/n", reply);
  std::vector<int> shown;
  std::vector<uint8_t> dest;
  EXPECT_EQ(HttpRequest(server_.Url("/n"), nullptr, 0, dest, kCap, [&](int p) { shown.push_back(p); }), 200);
  EXPECT_EQ(dest.size(), 5000u);
  ASSERT_GE(shown.size(), 5u) << "blocks of at most 1024 bytes";
  for (int p : shown) EXPECT_EQ(p, 100);
}

TEST_F(HttpClient, WithContentLengthProgressRisesToAHundred) {
  HttpReply reply = HttpReply::Ok(std::string(10000, 'b'));
  // With a length of 10000 in 1000-byte pieces, the first report is about 10 and the reports never
  // go down, ending at 100.
  reply.piece = 1000;
  reply.pauseMs = 5;
  server_.Reply("/c", reply);
  std::vector<int> shown;
  std::vector<uint8_t> dest;
  EXPECT_EQ(HttpRequest(server_.Url("/c"), nullptr, 0, dest, kCap, [&](int p) { shown.push_back(p); }), 200);
  ASSERT_GE(shown.size(), 10u);
  EXPECT_LT(shown.front(), 11);
  EXPECT_EQ(shown.back(), 100);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
}

// A reply longer than the request's cap fails as a truncated one does, by
// its Content-Length or, without one, once the body passes the cap; one of
// exactly the cap arrives.
TEST_F(HttpClient, AReplyLongerThanTheCapFailsAndKeepsTheFile) {
  // A cap of 64 KiB. The over-the-cap row without a length sends three times the cap, so the
  // client must stop partway through the body.
  constexpr size_t cap = 64 * 1024;
  struct Case {
    const char* name;
    size_t size;
    bool sendLength;
    bool arrives;
  };
  const Case cases[] = {
      {"over, with its length", cap + 1, true, false},
      {"over, without a length", 3 * cap, false, false},
      {"at the cap, with its length", cap, true, true},
      {"at the cap, without a length", cap, false, true},
  };
  test::TempHome home;
  const std::string file = home.File("info.html");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(test::WriteFile(file, "kept"));
    HttpReply reply = HttpReply::Ok(std::string(c.size, 'x'));
    reply.sendLength = c.sendLength;
    reply.piece = 8192;
    server_.Reply("/big", reply);
    std::vector<uint8_t> dest;
    EXPECT_EQ(HttpRequest(server_.Url("/big"), nullptr, 0, dest, cap), c.arrives ? 200 : 0);
    EXPECT_EQ(dest.size(), c.arrives ? c.size : 0u);
    std::vector<std::string> lines;
    EXPECT_EQ(GetToStrings(lines, server_.Url("/big"), cap), c.arrives);
    EXPECT_EQ(DownloadToFile(file, server_.Url("/big"), cap), c.arrives);
    // On failure the file keeps its four bytes, "kept".
    EXPECT_EQ(test::ReadFile(file).size(), c.arrives ? c.size : 4u);
  }
}

// A Content-Length that understates the body: curl stops at the length it
// was told, which arrived whole.
TEST_F(HttpClient, ALengthBelowTheBodyTakesThatLength) {
  HttpReply reply = HttpReply::Ok("0123456789");
  // Only 4 of the 10 bytes are announced, so the reply counts as whole at "0123" and returns 200.
  reply.declaredLength = 4;
  server_.Reply("/s", reply);
  std::vector<uint8_t> dest;
  EXPECT_EQ(HttpRequest(server_.Url("/s"), nullptr, 0, dest, kCap), 200);
  EXPECT_EQ(Text(dest), "0123");
}

TEST_F(HttpClient, AUrlTooLongIsRefusedBeforeAnyRequest) {
  server_.SetHandler([](const test::HttpRecord&) { return HttpReply::Ok("x"); });
  const std::string base = server_.Url("/");
  // fits is exactly kMaxUrlLength characters long, and over is one more. The assertion below pins
  // kMaxUrlLength at 2055.
  const std::string fits = base + std::string(kMaxUrlLength - base.size(), 'a');
  const std::string over = fits + "a";
  ASSERT_EQ(over.size(), 2056u);
  std::vector<uint8_t> dest;
  EXPECT_EQ(HttpRequest(over, nullptr, 0, dest, kCap), 0);
  std::vector<std::string> lines;
  EXPECT_FALSE(GetToStrings(lines, over, kCap));
  EXPECT_FALSE(PostToStrings(lines, over, BodyBytes("x").data(), 1, kCap));
  // The refused URLs never reach the server. The URL of exactly the limit is served.
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_EQ(HttpRequest(fits, nullptr, 0, dest, kCap), 200);
  EXPECT_EQ(server_.RequestCount(), 1u);
}

TEST_F(HttpClient, OnlyHttpIsSpoken) {
  test::TempHome home;
  ASSERT_TRUE(test::WriteFile(home.File("secret"), "local"));
  std::vector<uint8_t> dest;
  // file, https, ftp, a URL with no scheme and an empty string all return 0 without a connection;
  // the server counts none. The local file is not read into dest.
  for (const std::string& url : {"file://" + home.File("secret"), "https://" + server_.HostAndPort() + "/x",
                                "ftp://" + server_.HostAndPort() + "/x", std::string("no scheme/x"),
                                std::string("")}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(HttpRequest(url, nullptr, 0, dest, kCap), 0);
    EXPECT_TRUE(dest.empty());
  }
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(HttpClient, NoServerGivesNoStatus) {
  int port = 0;
  {
    // The server is destroyed at the end of this block, so the test's server no longer listens on
    // that port.
    LoopbackHttpServer gone;
    port = gone.Port();
  }
  std::vector<uint8_t> dest;
  EXPECT_EQ(HttpRequest("http://127.0.0.1:" + std::to_string(port) + "/x", nullptr, 0, dest, kCap), 0);
}

// The proxy of the environment carries the request, as for the system's
// other programs.
TEST_F(HttpClient, TheEnvironmentsProxyIsUsed) {
  // Points http_proxy at the server and clears both forms of no_proxy, so no exclusion can skip
  // the proxy. The server answers the absolute URL, which is the target a proxied request names.
  EnvVar proxy("http_proxy", server_.Url("").c_str());
  EnvVar noProxy("no_proxy", nullptr);
  EnvVar noProxyUpper("NO_PROXY", nullptr);
  server_.Reply("http://news.example.invalid/tonwerk/info.html", HttpReply::Ok("via proxy"));
  std::vector<uint8_t> dest;
  EXPECT_EQ(HttpRequest("http://news.example.invalid/tonwerk/info.html", nullptr, 0, dest, kCap), 200);
  EXPECT_EQ(Text(dest), "via proxy");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The Host header names the original host, not the proxy.
  EXPECT_EQ(requests[0].Header("Host"), "news.example.invalid");
}

// Ten seconds without data end the request (the test waits that long).
TEST_F(HttpClient, TenSecondsWithoutDataEndTheRequest) {
  HttpReply reply = HttpReply::Ok(std::string(2000, 'z'));
  reply.piece = 1000;
  // 1000 bytes, then a 14 s pause before the rest. The client gives up after about 10 s without
  // data, returning 0 and an empty buffer; the bounds allow 9 s to 14 s.
  reply.pauseMs = 14000;
  server_.Reply("/slow", reply);
  const auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> dest;
  EXPECT_EQ(HttpRequest(server_.Url("/slow"), nullptr, 0, dest, kCap), 0);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::seconds(9));
  EXPECT_LT(took, std::chrono::seconds(14));
  EXPECT_TRUE(dest.empty());
}

TEST(HttpUrl, CrackUrlSplitsAUrl) {
  struct Case {
    std::string url;
    bool ok;
    std::string scheme, host;
    int port;
    std::string path;
  };
  // The port defaults to 80, or 443 for https. The path is percent-decoded with the query and
  // fragment dropped, and an empty path becomes "/". The scheme is lowercased but the host keeps
  // its case. Failure rows: no scheme, no host, a port above 65535 and a 257-character host.
  const Case cases[] = {
      {"http://news.example.org/tonwerk/info.html", true, "http", "news.example.org", 80, "/tonwerk/info.html"},
      {"http://127.0.0.1:8080/netlib/Kalvex.list", true, "http", "127.0.0.1", 8080, "/netlib/Kalvex.list"},
      {"http://h/netlib/Kalvex/deep%20one%2C%20two.prg?x=1#f", true, "http", "h", 80, "/netlib/Kalvex/deep one, two.prg"},
      {"http://h", true, "http", "h", 80, "/"},
      {"HTTP://H:81/a", true, "http", "H", 81, "/a"},
      {"https://h/a", true, "https", "h", 443, "/a"},
      {"no scheme", false, "", "", 80, ""},
      {"http://", false, "", "", 80, ""},
      {"http://h:99999/", false, "", "", 80, ""},
      {"http://" + std::string(257, 'h') + "/", false, "", "", 80, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Each row gets a fresh TUrlInfo, so the failure rows check that a failed split leaves empty
    // strings and port 80.
    TUrlInfo info;
    ASSERT_EQ(CrackUrl(c.url, info), c.ok);
    EXPECT_EQ(info.Scheme, c.scheme);
    EXPECT_EQ(info.Host, c.host);
    EXPECT_EQ(info.Port, c.port);
    EXPECT_EQ(info.Path, c.path);
  }
  TUrlInfo info;
  const std::string base = "http://h/";
  // The length limit applies to the whole URL: exactly kMaxUrlLength passes, and one more fails.
  EXPECT_TRUE(CrackUrl(base + std::string(kMaxUrlLength - base.size(), 'p'), info));
  EXPECT_FALSE(CrackUrl(base + std::string(kMaxUrlLength + 1 - base.size(), 'p'), info));
}

TEST(HttpUrl, LinesSplitAtCrLfOrCrLf) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // CRLF counts as a single break, and a lone CR or LF is a break of its own. So "\n\r" is two
  // breaks with an empty line between them. A trailing break adds no empty last line, which is why
  // "\n\n" gives two lines, not three. Spaces and commas are kept.
  const Case cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\r\n", {"one"}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\n\n", {"", ""}},
      {"Bass,u,a, b,c\r\n", {"Bass,u,a, b,c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitLines(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()), c.lines);
  }
}

TEST(HttpUrl, IsOnlineCanBeSetByATest) {
  {
    // The overrides nest: leaving the inner scope brings back the outer override's answer.
    OnlineOverride offline(false);
    EXPECT_FALSE(IsOnline());
    {
      OnlineOverride online(true);
      EXPECT_TRUE(IsOnline());
    }
    EXPECT_FALSE(IsOnline());
  }
  (void)IsOnline();  // the machine's own answer, whatever it is
}

}  // namespace
}  // namespace tw
