// The HTML view: a local page shown with its text and the pictures inline in
// it; what the page names elsewhere, in a local file or on another machine,
// is never read or requested.

#include "platform/vcl/htmlview.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/platform/vcl/vcl_fixture.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/temp_home.h"

namespace tw::vcl::test {
namespace {

using HtmlView = VclTest;

// The picture below as the base64 text of a "data:" URL.
std::string Base64Png();

// A 1 x 1 picture in the PNG format.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
    0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF,
    0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Encodes kPng three bytes at a time into four digits of six bits each; a last group of one byte
// gives two digits and two '=', one of two bytes three digits and one '='.
std::string Base64Png() {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < sizeof kPng; i += 3) {
    // Bytes missing from the last group stay zero in v.
    uint32_t v = static_cast<uint32_t>(kPng[i]) << 16;
    if (i + 1 < sizeof kPng) v |= static_cast<uint32_t>(kPng[i + 1]) << 8;
    if (i + 2 < sizeof kPng) v |= kPng[i + 2];
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < sizeof kPng ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < sizeof kPng ? kDigits[v & 63] : '=';
  }
  return out;
}

TEST_F(HtmlView, ShowsALocalPageAndRequestsNothingFromTheNetwork) {
  tw::test::TempHome home;
  tw::test::LoopbackHttpServer server;
  server.SetHandler([](const tw::test::HttpRecord&) { return tw::test::HttpReply::Ok("x"); });
  // The same picture on disk, which the page names in three ways: relative, absolute and as a file
  // URL.
  ASSERT_TRUE(tw::test::WriteFile(home.File("local.png"), std::string(reinterpret_cast<const char*>(kPng), sizeof kPng)));
  // The page refers to the loopback server for a stylesheet, a script, a picture, a frame and a
  // link, to the local picture in its three forms and to one picture inline as a data URL; the
  // inline script would write scripted.
  const std::string page =
      "<html><head><title>News</title>"
      "<link rel=\"stylesheet\" href=\"" + server.Url("/style.css") + "\">"
      "<script src=\"" + server.Url("/run.js") + "\"></script>"
      "<script>document.write('scripted');</script></head>"
      "<body><h1>Tonwerk news</h1><p>Version 2 is out.</p>"
      "<img src=\"" + server.Url("/remote.png") + "\"><img src=\"local.png\">"
      "<img src=\"" + home.File("local.png") + "\"><img src=\"file://" + home.File("local.png") + "\">"
      "<img src=\"data:image/png;base64," + Base64Png() + "\">"
      "<iframe src=\"" + server.Url("/frame.html") + "\"></iframe>"
      "<a href=\"" + server.Url("/link.html") + "\">more</a></body></html>";
  ASSERT_TRUE(tw::test::WriteFile(home.File("info.html"), page));

  TForm* form = NewForm(400, 300);
  auto* view = new THtmlView(form);
  view->SetAlign(alClient);
  ASSERT_TRUE(view->Navigate(home.File("info.html")));
  testkit::ProcessEvents();
  // The click comes before the checks, so any request it could start is counted by the server as
  // well.
  testkit::Click(view, 20, 20);
  testkit::ProcessEvents();

  const std::string text = view->PlainText();
  EXPECT_NE(text.find("Tonwerk news"), std::string::npos) << text;
  EXPECT_NE(text.find("Version 2 is out."), std::string::npos) << text;
  EXPECT_EQ(text.find("scripted"), std::string::npos) << "no script runs";
  EXPECT_EQ(view->FileName(), home.File("info.html"));
  // Refused lists the references the view did not load: the remote picture must be among them,
  // each local form of local.png too, and never a data URL.
  const std::vector<std::string> refused = view->Refused();
  EXPECT_NE(std::find(refused.begin(), refused.end(), server.Url("/remote.png")), refused.end());
  int local = 0;
  for (const std::string& r : refused) {
    local += r.find("local.png") != std::string::npos ? 1 : 0;
    EXPECT_NE(r.rfind("data:", 0), 0u) << "a picture inline in the page shows";
  }
  EXPECT_EQ(local, 3) << "a local file the page names is never read, by any of its names";
  EXPECT_EQ(server.RequestCount(), 0u) << "nothing the page names on the network is requested";
}

TEST_F(HtmlView, OnlyARegularFileOfAtMost256KilobytesIsAPage) {
  tw::test::TempHome home;
  constexpr size_t kMost = 256 * 1024;
  ASSERT_TRUE(tw::test::WriteFile(home.File("a.html"), "<p>first</p>"));
  // A named pipe, whose reading can block until a writer appears; the view must refuse it rather
  // than wait.
  ASSERT_EQ(mkfifo(home.File("pipe.html").c_str(), 0600), 0);
  // One byte over the limit, written sparse so the test stores little.
  ASSERT_TRUE(tw::test::WriteSparseFile(home.File("huge.html"), kMost + 1, "<p>huge</p>"));
  std::string full = "<p>full</p>\n";
  while (full.size() + 32 <= kMost) full += "<p>a paragraph of the news</p>\n";
  full.resize(kMost, ' ');
  ASSERT_TRUE(tw::test::WriteFile(home.File("full.html"), full));
  TForm* form = NewForm();
  auto* view = new THtmlView(form);
  for (const char* refused : {"pipe.html", "huge.html"}) {
    SCOPED_TRACE(refused);
    // A good page is loaded first, so a refused file must also clear it.
    ASSERT_TRUE(view->Navigate(home.File("a.html")));
    EXPECT_FALSE(view->Navigate(home.File(refused))) << "the view neither waits on it nor grows with it";
    EXPECT_EQ(view->PlainText(), "");
  }
  EXPECT_TRUE(view->Navigate(home.File("full.html")));
  EXPECT_EQ(view->PlainText().rfind("full", 0), 0u);
}

TEST_F(HtmlView, AFileThatCannotBeReadClearsTheView) {
  tw::test::TempHome home;
  ASSERT_TRUE(tw::test::WriteFile(home.File("a.html"), "<p>first</p>"));
  TForm* form = NewForm();
  auto* view = new THtmlView(form);
  ASSERT_TRUE(view->Navigate(home.File("a.html")));
  EXPECT_NE(view->PlainText().find("first"), std::string::npos);
  // A failed Navigate clears both the text and the file name, while an empty name is accepted.
  EXPECT_FALSE(view->Navigate(home.File("missing.html")));
  EXPECT_EQ(view->PlainText(), "");
  EXPECT_EQ(view->FileName(), "");
  EXPECT_TRUE(view->Navigate(""));
}

}  // namespace
}  // namespace tw::vcl::test
