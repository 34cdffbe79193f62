// The HTML view: a local page shown with its text and local pictures; what
// the page names on other machines is never requested.

#include "platform/vcl/htmlview.h"

#include <gtest/gtest.h>

#include "tests/platform/vcl/vcl_fixture.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/temp_home.h"

namespace tw::vcl::test {
namespace {

using HtmlView = VclTest;

// A 1 x 1 picture in the PNG format.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
    0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF,
    0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

TEST_F(HtmlView, ShowsALocalPageAndRequestsNothingFromTheNetwork) {
  tw::test::TempHome home;
  tw::test::LoopbackHttpServer server;
  server.SetHandler([](const tw::test::HttpRecord&) { return tw::test::HttpReply::Ok("x"); });
  ASSERT_TRUE(tw::test::WriteFile(home.File("local.png"), std::string(reinterpret_cast<const char*>(kPng), sizeof kPng)));
  const std::string page =
      "<html><head><title>News</title>"
      "<link rel=\"stylesheet\" href=\"" + server.Url("/style.css") + "\">"
      "<script src=\"" + server.Url("/run.js") + "\"></script>"
      "<script>document.write('scripted');</script></head>"
      "<body><h1>Tonwerk news</h1><p>Version 2 is out.</p>"
      "<img src=\"" + server.Url("/remote.png") + "\"><img src=\"local.png\">"
      "<iframe src=\"" + server.Url("/frame.html") + "\"></iframe>"
      "<a href=\"" + server.Url("/link.html") + "\">more</a></body></html>";
  ASSERT_TRUE(tw::test::WriteFile(home.File("info.html"), page));

  TForm* form = NewForm(400, 300);
  auto* view = new THtmlView(form);
  view->SetAlign(alClient);
  ASSERT_TRUE(view->Navigate(home.File("info.html")));
  testkit::ProcessEvents();
  testkit::Click(view, 20, 20);
  testkit::ProcessEvents();

  const std::string text = view->PlainText();
  EXPECT_NE(text.find("Tonwerk news"), std::string::npos) << text;
  EXPECT_NE(text.find("Version 2 is out."), std::string::npos) << text;
  EXPECT_EQ(text.find("scripted"), std::string::npos) << "no script runs";
  EXPECT_EQ(view->FileName(), home.File("info.html"));
  const std::vector<std::string> refused = view->Refused();
  EXPECT_NE(std::find(refused.begin(), refused.end(), server.Url("/remote.png")), refused.end());
  for (const std::string& r : refused) EXPECT_EQ(r.find("local.png"), std::string::npos) << r;
  EXPECT_EQ(server.RequestCount(), 0u) << "nothing the page names on the network is requested";
}

TEST_F(HtmlView, AFileThatCannotBeReadClearsTheView) {
  tw::test::TempHome home;
  ASSERT_TRUE(tw::test::WriteFile(home.File("a.html"), "<p>first</p>"));
  TForm* form = NewForm();
  auto* view = new THtmlView(form);
  ASSERT_TRUE(view->Navigate(home.File("a.html")));
  EXPECT_NE(view->PlainText().find("first"), std::string::npos);
  EXPECT_FALSE(view->Navigate(home.File("missing.html")));
  EXPECT_EQ(view->PlainText(), "");
  EXPECT_EQ(view->FileName(), "");
  EXPECT_TRUE(view->Navigate(""));
}

}  // namespace
}  // namespace tw::vcl::test
