// The news page of start-up against a news server on the loopback interface:
// a page is shown once per change of its size, a failed fetch shows nothing
// and keeps the last page, no request is made without a server, CheckNew or a
// network, and the window shows the page without requesting what it names.

#include "shell/net/news_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/settings/settings_file.h"
#include "platform/net/http_client.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

using test::HttpReply;

class NewsPage : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::testkit::EnsureApplication();
    ini.WriteString(kMainSection, "NewsHost", server.HostAndPort());
  }
  void TearDown() override {
    for (size_t i = 0; i < shown.size(); ++i) {
      if (vcl::IsWindow(handles[i])) shown[i]->Close();
    }
    vcl::testkit::ProcessEvents();
  }
  // The check as start-up runs it; the window it shows is closed at the end.
  TFo_Information* Check(bool checkNew = true) {
    TFo_Information* w = CheckNewsPage(vcl::Application, ini, checkNew);
    if (w != nullptr) {
      shown.push_back(w);
      handles.push_back(w->Handle());
    }
    return w;
  }
  void Serve(const std::string& page) { server.Reply(kNewsPath, HttpReply::Ok(page)); }
  std::string PageFile() const { return home.File(kNewsFileName); }

  test::TempHome home;
  test::TempConfig config{home};
  TIniFileB ini{SettingsFileName()};
  test::LoopbackHttpServer server;
  OnlineOverride online{true};
  std::vector<TFo_Information*> shown;
  std::vector<vcl::HWND> handles;
};

TEST_F(NewsPage, AnUnchangedPageIsShownOnce) {
  const std::string page = "<html><body><p>Tonwerk 2 is out.</p></body></html>";
  Serve(page);
  TFo_Information* first = Check();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->Visible());
  EXPECT_EQ(first->Caption(), "Information");
  EXPECT_EQ(first->FormStyle(), vcl::fsMDIChild);
  EXPECT_EQ(first->BorderStyle(), vcl::bsSingle);
  EXPECT_EQ(first->WB_Web->Align(), vcl::alClient);
  EXPECT_EQ(test::ReadFile(PageFile()), page);
  EXPECT_EQ(ReadInfoSize(ini), static_cast<int32_t>(page.size()));

  EXPECT_EQ(Check(), nullptr) << "the same page again";
  EXPECT_EQ(server.Targets(), (std::vector<std::string>{kNewsPath, kNewsPath}));

  const std::string next = "<html><body><p>Tonwerk 2.1 is out now.</p></body></html>";
  Serve(next);
  TFo_Information* second = Check();
  ASSERT_NE(second, nullptr) << "a page of another size";
  EXPECT_EQ(ReadInfoSize(ini), static_cast<int32_t>(next.size()));
  EXPECT_NE(second->WB_Web->PlainText().find("Tonwerk 2.1 is out now."), std::string::npos);
}

TEST_F(NewsPage, AFailedFetchShowsNothingAndKeepsThePageAndItsSize) {
  ASSERT_TRUE(test::WriteFile(PageFile(), "<p>last page</p>"));
  WriteInfoSize(ini, 99);
  HttpReply truncated = HttpReply::Ok("<p>new page, cut off</p>");
  truncated.declaredLength = 4000;
  HttpReply dropped;
  dropped.dropWithoutReply = true;
  // A page longer than the news page's cap, with its length and without.
  HttpReply huge = HttpReply::Ok(std::string(kNewsPageMaxBytes + 1, ' '));
  huge.piece = 64 * 1024;
  HttpReply endless = huge;
  endless.sendLength = false;
  for (const HttpReply& reply : {HttpReply::Status(404, "Not Found"), HttpReply::Status(500, "Error"), truncated,
                                 dropped, huge, endless}) {
    server.Reply(kNewsPath, reply);
    EXPECT_EQ(Check(), nullptr);
    EXPECT_EQ(test::ReadFile(PageFile()), "<p>last page</p>");
    EXPECT_EQ(ReadInfoSize(ini), 99);
  }
  EXPECT_EQ(server.RequestCount(), 6u);
}

TEST_F(NewsPage, NoRequestWithoutServerCheckOrNetwork) {
  Serve("<p>news</p>");
  EXPECT_EQ(Check(false), nullptr) << "CheckNew off";
  {
    OnlineOverride offline(false);
    EXPECT_EQ(Check(), nullptr) << "offline";
  }
  ini.WriteString(kMainSection, "NewsHost", "");
  EXPECT_EQ(Check(), nullptr) << "no news server";
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_FALSE(std::ifstream(PageFile()).good());
  EXPECT_EQ(ReadInfoSize(ini), 0);
}

TEST_F(NewsPage, TheWindowShowsThePageAndReadsNothingItNames) {
  // A small local file the page names, as anyone on the network's path could
  // make it name any file of the machine: the view never reads it.
  const std::string local = home.File("local.png");
  ASSERT_TRUE(test::WriteFile(local, "not read"));
  Serve("<html><head><script src=\"" + server.Url("/tonwerk/news.js") + "\"></script></head><body>"
        "<h2>Spring release</h2><img src=\"" + server.Url("/tonwerk/banner.png") + "\">"
        "<img src=\"" + local + "\"><p>Play lists and a chain player.</p></body></html>");
  TFo_Information* w = Check();
  ASSERT_NE(w, nullptr);
  vcl::testkit::ProcessEvents();
  const std::string text = w->WB_Web->PlainText();
  EXPECT_NE(text.find("Spring release"), std::string::npos) << text;
  EXPECT_NE(text.find("Play lists and a chain player."), std::string::npos) << text;
  EXPECT_EQ(w->WB_Web->FileName(), PageFile());
  EXPECT_EQ(server.Targets(), std::vector<std::string>{kNewsPath}) << "only the page itself";
  const std::vector<std::string>& refused = w->WB_Web->Refused();
  EXPECT_NE(std::find(refused.begin(), refused.end(), local), refused.end()) << "the local file is left out";
  EXPECT_EQ(w->WB_Web->Width(), w->ClientWidth());
  EXPECT_EQ(w->WB_Web->Height(), w->ClientHeight());
}

}  // namespace
}  // namespace tw
