#include "platform/os/safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/os/byte_io.h"
#include "platform/os/program_folder.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// The names in a folder (temporary files left behind show here).
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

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

// A folder that refuses the temporary file fails the save; the old file stays
// and nothing is left behind. Root meets such a folder on a read-only file
// system: the failure is made at the creation; without root, a folder
// without write permission is the real thing as well.
TEST(SafeFile, ReadOnlyFolderFailsAndKeepsTheOldFile) {
  test::TempHome home;
  const std::string folder = home.File("ro");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string target = folder + "/song.rwf";
  ASSERT_TRUE(test::WriteFile(target, "old"));
  std::string why;
  {
    SafeFileFault readOnly(SafeFileStep::kCreate, EROFS);
    EXPECT_FALSE(SaveFileAtomic(target, Bytes("new"), &why));
  }
  EXPECT_EQ(why, std::strerror(EROFS));
  EXPECT_EQ(test::ReadFile(target), "old");
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"song.rwf"}) << "no temporary file left";
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    EXPECT_FALSE(SaveFileAtomic(target, Bytes("new"), &why));
    EXPECT_EQ(why, std::strerror(EACCES));
    EXPECT_EQ(test::ReadFile(target), "old");
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"song.rwf"});
  }
}

// A save that fails at any later step (a full disk, an I/O error at the
// sync, a rename refused) also keeps the old file and leaves nothing behind.
TEST(SafeFile, AFailureAtAnyStepKeepsTheOldFile) {
  test::TempHome home;
  const std::string target = home.File("song.rwf");
  ASSERT_TRUE(test::WriteFile(target, "old"));
  const struct {
    SafeFileStep step;
    int error;
  } cases[] = {
      {SafeFileStep::kWrite, ENOSPC}, {SafeFileStep::kSync, EIO}, {SafeFileStep::kRename, EROFS}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    std::string why;
    {
      SafeFileFault fault(c.step, c.error);
      EXPECT_FALSE(SaveFileAtomic(target, Bytes("new"), &why));
    }
    EXPECT_EQ(why, std::strerror(c.error));
    EXPECT_EQ(test::ReadFile(target), "old");
    EXPECT_EQ(FolderNames(home.Path()), std::vector<std::string>{"song.rwf"}) << "no temporary file left";
  }
  ASSERT_TRUE(SaveFileAtomic(target, Bytes("new"))) << "the fault ends with its scope";
  EXPECT_EQ(test::ReadFile(target), "new");
}

// A fault in the middle of a sequence: the calls before it run, the ones it
// covers fail with its error, and the ones after run again.
TEST(SafeFile, AFaultCanSkipCallsAndCoverSome) {
  test::TempHome home;
  ASSERT_TRUE(test::WriteFile(home.File("a"), "x"));
  SafeFileFault fault(SafeFileStep::kRename, EIO, 1, 2);
  EXPECT_TRUE(RenameFile(home.File("a"), home.File("b")));
  errno = 0;
  EXPECT_FALSE(RenameFile(home.File("b"), home.File("c")));
  EXPECT_EQ(errno, EIO);
  EXPECT_FALSE(RenameFile(home.File("b"), home.File("c")));
  EXPECT_TRUE(RenameFile(home.File("b"), home.File("c")));
  EXPECT_EQ(test::ReadFile(home.File("c")), "x");
  EXPECT_EQ(SafeFileFault::At(SafeFileStep::kWrite), 0) << "other steps run";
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

// A file whose mode has no write bit (a read-only file) is refused before
// anything is written, also for root; so is anything but a regular file.
TEST(SafeFile, ReadOnlyFilesAndSpecialFilesAreRefusedAndKeptAsTheyWere) {
  test::TempHome home;
  enum Kind { kFile, kPipe, kFolder };
  struct Case {
    const char* name;
    Kind kind;
    mode_t mode;
    const char* why;
  };
  const Case cases[] = {
      {"r--r--r--", kFile, 0444, "the file is read-only"},
      {"r--------", kFile, 0400, "the file is read-only"},
      {"---------", kFile, 0000, "the file is read-only"},
      {"a named pipe", kPipe, 0666, "not a regular file"},
      {"a folder", kFolder, 0755, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = home.File("target");
    std::filesystem::remove_all(target);
    if (c.kind == kPipe) {
      ASSERT_EQ(mkfifo(target.c_str(), c.mode), 0);
    } else if (c.kind == kFolder) {
      ASSERT_EQ(mkdir(target.c_str(), c.mode), 0);
    } else {
      ASSERT_TRUE(test::WriteFile(target, "old"));
      ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
    }
    const struct stat before = StatOf(target);
    std::string why;
    EXPECT_FALSE(SaveFileAtomic(target, Bytes("new"), &why));
    EXPECT_EQ(why, c.why);
    const struct stat after = StatOf(target);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (c.kind == kFile) {
      chmod(target.c_str(), 0600);
      EXPECT_EQ(test::ReadFile(target), "old");
    }
    EXPECT_EQ(FolderNames(home.Path()), std::vector<std::string>{"target"}) << "no temporary file left";
  }
}

// The new file keeps the old one's mode, owner and group; a new file gets
// the usual permissions.
TEST(SafeFile, TheNewFileKeepsTheModeAndOwnerOfTheOld) {
  test::TempHome home;
  // Root can hand the file to someone else, and must give it back.
  const bool root = geteuid() == 0;
  const uid_t owner = root ? 1234 : geteuid();
  const gid_t group = root ? 1235 : getegid();
  for (const mode_t mode : {0600, 0640, 0664, 0755, 0620, 02640}) {
    SCOPED_TRACE(mode);
    const std::string target = home.File("song.rwf");
    ASSERT_TRUE(test::WriteFile(target, "old"));
    ASSERT_EQ(chown(target.c_str(), owner, group), 0);
    ASSERT_EQ(chmod(target.c_str(), mode), 0);
    const ino_t oldInode = StatOf(target).st_ino;
    ASSERT_TRUE(SaveFileAtomic(target, Bytes("new")));
    const struct stat st = StatOf(target);
    EXPECT_NE(st.st_ino, oldInode) << "replaced, not written over";
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(test::ReadFile(target), "new");
    std::filesystem::remove(target);
  }
  const mode_t mask = umask(022);
  const std::string fresh = home.File("fresh.rwf");
  ASSERT_TRUE(SaveFileAtomic(fresh, Bytes("x")));
  umask(mask);
  EXPECT_EQ(StatOf(fresh).st_mode & 07777, 0644u);
}

// Saving through a symbolic link replaces the file it leads to, in that
// file's folder, and the link stays a link.
TEST(SafeFile, ASymbolicLinkIsFollowedAndStaysALink) {
  test::TempHome home;
  const std::string songs = home.File("songs");
  const std::string links = home.File("links");
  ASSERT_EQ(mkdir(songs.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(links.c_str(), 0755), 0);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it holds
    std::string file;  // where the content lands
  };
  const Case cases[] = {
      {"absolute", {{"links/a.rwf", songs + "/a.rwf"}}, "songs/a.rwf"},
      {"relative", {{"links/b.rwf", "../songs/b.rwf"}}, "songs/b.rwf"},
      {"a chain", {{"links/c.rwf", "c2.rwf"}, {"links/c2.rwf", "../songs/c.rwf"}}, "songs/c.rwf"},
      {"to a file not there yet", {{"links/d.rwf", "../songs/new.rwf"}}, "songs/new.rwf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = home.File(c.file);
    if (std::string(c.name) != "to a file not there yet") {
      ASSERT_TRUE(test::WriteFile(file, "old"));
      ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    }
    for (const auto& [link, to] : c.links) ASSERT_EQ(symlink(to.c_str(), home.File(link).c_str()), 0);
    const std::string first = home.File(c.links.front().first);
    std::string why;
    ASSERT_TRUE(SaveFileAtomic(first, Bytes("new"), &why)) << why;
    EXPECT_EQ(test::ReadFile(file), "new");
    for (const auto& [link, to] : c.links) {
      struct stat st {};
      ASSERT_EQ(lstat(home.File(link).c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << " stays a link";
      EXPECT_EQ(std::filesystem::read_symlink(home.File(link)).string(), to);
    }
    if (std::string(c.name) != "to a file not there yet") {
      EXPECT_EQ(StatOf(file).st_mode & 07777, 0600u);
    }
  }
  for (const std::string& folder : {songs, links}) {
    for (const std::string& name : FolderNames(folder)) EXPECT_NE(name[0], '.') << "temporary file " << name;
  }
  // A loop of links is refused.
  ASSERT_EQ(symlink("loop2", home.File("links/loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", home.File("links/loop2").c_str()), 0);
  std::string why;
  EXPECT_FALSE(SaveFileAtomic(home.File("links/loop1"), Bytes("x"), &why));
  EXPECT_EQ(why, std::strerror(ELOOP));
}

// A failed save says why, in the system's words; the old file stays.
TEST(SafeFile, AFailedSaveSaysWhy) {
  test::TempHome home;
  const std::string target = home.File("song.rwf");
  ASSERT_TRUE(test::WriteFile(target, "old"));
  std::string why;
  {
    test::FileSizeLimit limit(1000);
    EXPECT_FALSE(SaveFileAtomic(target, std::vector<uint8_t>(4096, 7), &why));
  }
  EXPECT_EQ(why, std::strerror(EFBIG));
  EXPECT_EQ(test::ReadFile(target), "old");
  EXPECT_EQ(FolderNames(home.Path()), std::vector<std::string>{"song.rwf"}) << "no temporary file left";
  EXPECT_FALSE(SaveFileAtomic(home.File("none/song.rwf"), Bytes("x"), &why));
  EXPECT_EQ(why, std::strerror(ENOENT));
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
  EXPECT_EQ(UpperFileExtension("/x.d/y/z.tar.Mid"), ".MID");
  EXPECT_EQ(UpperFileExtension("/x.d/y/z"), "");
  EXPECT_EQ(UpperFileExtension("/x/.mid"), "") << "a leading dot starts a name, not an extension";
  EXPECT_EQ(UpperFileExtension("song.twf~"), ".TWF~");
}

}  // namespace
}  // namespace tw
