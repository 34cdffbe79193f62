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
  // The editors of Debian's VSTs keep some of what they allocate once their
  // libraries are gone: the child runs without the leak check (every other
  // check of the sanitizer builds stays; Plexhost's own code is leak-checked
  // by the offscreen tests).
  const auto run = test::RunChild(test::BinDir() + "plexhost_x11_tests", {},
                                  test::X11ChildEnvironment(x, /*checkLeaks=*/false));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ]"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace tw
