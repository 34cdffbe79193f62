// Plexhost's window with VST editors embedded under X11: the tests of
// tests/plugins/plexhost_x11 run in a process of their own, on an Xvfb this
// test starts, since this process stays on the offscreen platform.

#include <gtest/gtest.h>

#include "tests/support/build_paths.h"
#include "tests/support/xvfb_server.h"

namespace tw {
namespace {

TEST(PlexhostEditorX11, EditorsEmbedInTheWindowOnAnXServer) {
  test::XvfbServer x;
  ASSERT_TRUE(x.Running()) << x.Error();
  const auto run = test::RunChild(test::BinDir() + "plexhost_x11_tests", {},
                                  {{"DISPLAY", x.Display()}, {"QT_QPA_PLATFORM", "xcb"}});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ]"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace tw
