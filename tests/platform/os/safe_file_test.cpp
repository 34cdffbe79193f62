#include "platform/os/safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/os/byte_io.h"
#include "platform/os/program_folder.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(SafeFile, ReplacesTargetOnlyOnCommit) {
  test::TempHome home;
  const std::string target = home.File("song.rwf");
  ASSERT_TRUE(test::WriteFile(target, "old"));

  {
    SafeFileWriter w;
    ASSERT_TRUE(w.Open(target));
    ASSERT_TRUE(w.Write(Bytes("new content")));
    EXPECT_EQ(test::ReadFile(target), "old") << "nothing changes before the commit";
    // Leaving without Commit abandons the save.
  }
  EXPECT_EQ(test::ReadFile(target), "old");

  ASSERT_TRUE(SaveFileAtomic(target, Bytes("new content")));
  EXPECT_EQ(test::ReadFile(target), "new content");
  // No temporary files are left behind.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(home.Path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST(SafeFile, ReadOnlyFolderFailsAndKeepsTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  test::TempHome home;
  const std::string folder = home.File("ro");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string target = folder + "/song.rwf";
  ASSERT_TRUE(test::WriteFile(target, "old"));
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  EXPECT_FALSE(SaveFileAtomic(target, Bytes("new")));
  EXPECT_EQ(test::ReadFile(target), "old");
}

TEST(SafeFile, FolderRemovedDuringSaveFailsAtCommit) {
  test::TempHome home;
  const std::string folder = home.File("gone");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  SafeFileWriter w;
  ASSERT_TRUE(w.Open(folder + "/x.bin"));
  ASSERT_TRUE(w.Write(Bytes("abc")));
  std::filesystem::remove_all(folder);
  EXPECT_FALSE(w.Commit());
}

TEST(ProgramFolder, FollowsTonwerkHome) {
  test::TempHome home;
  EXPECT_EQ(ProgramFolder(), home.Path());
  EXPECT_EQ(ProgramFolder().back(), '/');
}

TEST(ProgramFolder, PathHelpers) {
  EXPECT_EQ(JoinPath("/a/b", "c\\d.wav"), "/a/b/c/d.wav");
  EXPECT_EQ(JoinPath("/a/b/", "c"), "/a/b/c");
  EXPECT_EQ(ExtractFilePath("/x/y/z.mid"), "/x/y/");
  EXPECT_EQ(ExtractFileName("/x/y/z.mid"), "z.mid");
  EXPECT_EQ(ExtractFileExt("/x.d/y/z.tar.MID"), ".MID");
  EXPECT_EQ(ExtractFileExt("/x.d/y/z"), "");
}

}  // namespace
}  // namespace tw
