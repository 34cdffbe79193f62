// Copying a file over another (the private copies of plug-in libraries, the
// backups and work copies of takes): bytes and mode arrive whole, a link of
// the target's temporary name is replaced rather than written through, and a
// copy that fails keeps the target and says why.

#include "platform/os/dynlib.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/file_size_limit.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

TEST(CopyFileReplacing, CopiesBytesAndModeOverTheTarget) {
  test::TempHome home;
  const std::string from = home.File("lib.tfx"), to = home.File("copy.tfx");
  std::string bytes;
  for (int i = 0; i < 700000; ++i) bytes += static_cast<char>(i * 7);  // several blocks
  ASSERT_TRUE(test::WriteFile(from, bytes));
  ASSERT_EQ(::chmod(from.c_str(), 0751), 0);
  ASSERT_TRUE(test::WriteFile(to, "old"));
  // A link left under the temporary name leads nowhere the copy goes.
  fs::create_directory(home.File("outside"));
  ASSERT_TRUE(test::WriteFile(home.File("outside/victim"), "keep"));
  fs::create_symlink(home.File("outside/victim"), home.File("~copy.tfx"));
  std::string why = "unchanged";
  ASSERT_TRUE(CopyFileReplacing(from, to, &why));
  EXPECT_EQ(why, "unchanged");
  EXPECT_EQ(test::ReadFile(to), bytes);
  struct stat st {};
  ASSERT_EQ(::stat(to.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  EXPECT_EQ(test::ReadFile(home.File("outside/victim")), "keep");
  EXPECT_FALSE(fs::exists(home.File("~copy.tfx")));
}

TEST(CopyFileReplacing, AFailedCopyKeepsTheTargetAndSaysWhy) {
  test::TempHome home;
  const std::string from = home.File("take.WAF"), to = home.File("Backup0.WAF");
  ASSERT_TRUE(test::WriteFile(from, std::string(5000, 'x')));
  ASSERT_TRUE(test::WriteFile(to, "old"));
  struct Case {
    const char* name;
    std::string from;
    std::string reason;
  };
  const Case cases[] = {
      {"full disk", from, std::strerror(EFBIG)},
      {"missing source", home.File("none.WAF"), std::strerror(ENOENT)},
      {"a folder", home.Path(), "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    {
      // A file size limit binds root too: the copy's writes stop at 1000 bytes.
      test::FileSizeLimit full(1000);
      EXPECT_FALSE(CopyFileReplacing(c.from, to, &why));
    }
    EXPECT_EQ(why, c.reason);
    EXPECT_EQ(test::ReadFile(to), "old");
    EXPECT_FALSE(fs::exists(home.File("~Backup0.WAF")));
  }
}

}  // namespace
}  // namespace tw
