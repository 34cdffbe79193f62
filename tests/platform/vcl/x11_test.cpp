// The window layer's X11 side: offscreen it has none; on an X server of the
// test's own (Xvfb) a panel holds another client's window and the grab read
// from the server shows it (tests/platform/vcl/x11, run in a process of its
// own), and the layer starts on X11 whenever DISPLAY is set. Idle handlers.

#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/vcl/vcl_fixture.h"
#include "tests/support/build_paths.h"
#include "tests/support/xvfb_server.h"

namespace tw::vcl::test {
namespace {

using tw::test::EnvChange;
using tw::test::RunChild;
using tw::test::XvfbServer;

class VclX11 : public VclTest {};

TEST_F(VclX11, OffscreenThereIsNoX11WindowAndTheScreenGrabIsTheLayersOwn) {
  ASSERT_EQ(Application->WindowSystem(), "offscreen");
  TForm* form = NewForm(120, 80);
  auto* panel = new TPanel(form);
  panel->SetBounds(10, 10, 50, 30);
  panel->SetColor(RGB(10, 200, 30));
  EXPECT_EQ(panel->X11Window(), 0u);
  EXPECT_TRUE(testkit::X11Children(panel).empty());
  TBitmap screen, own;
  ASSERT_TRUE(testkit::GrabScreen(panel, screen));
  ASSERT_TRUE(testkit::Grab(panel, own));
  ASSERT_EQ(screen.Width(), own.Width());
  for (int y = 0; y < own.Height(); ++y) {
    for (int x = 0; x < own.Width(); ++x) ASSERT_EQ(screen.ScanLine(y)[x], own.ScanLine(y)[x]);
  }
}

TEST_F(VclX11, OnAnXServerAPanelHoldsAnotherClientsWindow) {
  XvfbServer x;
  ASSERT_TRUE(x.Running()) << x.Error();
  const auto run = RunChild(tw::test::BinDir() + "vcl_x11_tests", {}, tw::test::X11ChildEnvironment(x));
  EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST_F(VclX11, TheProgramStartsOnX11WheneverThereIsADisplay) {
  XvfbServer x;
  ASSERT_TRUE(x.Running()) << x.Error();
  const std::string gallery = tw::test::BinDir() + "vcl_gallery";
  const struct {
    const char* what;
    std::vector<EnvChange> env;
    const char* system;
  } cases[] = {
      {"a Wayland desktop with XWayland",
       {{"DISPLAY", x.Display()}, {"WAYLAND_DISPLAY", "wayland-77"}, {"XDG_SESSION_TYPE", "wayland"},
        {"QT_QPA_PLATFORM", std::nullopt}},
       "xcb"},
      {"an X11 desktop", {{"DISPLAY", x.Display()}, {"QT_QPA_PLATFORM", std::nullopt}}, "xcb"},
      {"a platform asked for", {{"DISPLAY", x.Display()}, {"QT_QPA_PLATFORM", "offscreen"}}, "offscreen"},
      {"no display", {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}},
       "offscreen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<EnvChange> env = tw::test::X11ChildEnvironment(x);
    env.erase(env.begin(), env.begin() + 2);  // DISPLAY and the platform as the case has them
    env.insert(env.end(), c.env.begin(), c.env.end());
    const auto run = RunChild(gallery, {"--window-system"}, env, 60000);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(std::string(c.system) + "\n"), std::string::npos) << run.output;
  }
}

TEST_F(VclX11, IdleHandlersRunEachTimeTheLoopRunsDry) {
  int a = 0, b = 0;
  const int first = Application->AddIdleHandler([&] { ++a; });
  int second = 0;
  second = Application->AddIdleHandler([&] {
    // A handler may remove itself.
    if (++b == 3) Application->RemoveIdleHandler(second);
  });
  ASSERT_TRUE(testkit::RunUntil([&] { return a >= 5; }));
  EXPECT_EQ(b, 3);
  Application->RemoveIdleHandler(first);
  const int seen = a;
  testkit::RunUntil([] { return false; }, 30);
  EXPECT_EQ(a, seen);
  Application->RemoveIdleHandler(12345);  // not there: nothing
}

}  // namespace
}  // namespace tw::vcl::test
