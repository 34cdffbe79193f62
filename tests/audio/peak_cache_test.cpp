/*
 * Tests the peak cache, which turns a take file into an overview file of per-group maximum and
 * minimum samples plus a peak and the take's modification time. The fixture points the cache at a
 * fake project (audio folder plus entry list) and gives the live sequencer a wait window that
 * records what the cache shows. Tests write takes with Take(), then check built files through
 * ReadOverview and ParseOverview, check when a file is outdated, and check what UpdateOverviews
 * builds for the project's entries.
 */
#include "audio/peak_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/sequencer.h"
#include "core/services.h"
#include "core/texts/wait_message.h"
#include "platform/os/byte_io.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

// Stands in for the project: the folder takes are found in, and the entries UpdateOverviews walks.
// An entry may be a bare name or an absolute path.
class FakeProject : public PeakCacheProject {
 public:
  std::string AudioFolder() const override { return folder; }
  int AudioEntryCount() const override { return static_cast<int>(entries.size()); }
  std::string AudioEntryFileName(int index) const override { return entries.at(index); }

  std::string folder;
  std::vector<std::string> entries;
};

// The shell's wait window: records what the peak cache shows; on every
// progress step it runs a probe.
class RecordingWaitWindow : public SequencerShell {
 public:
  // Records whether the cache already reports itself as updating at the moment it opens the
  // window.
  void ShowWaitWindow(const std::string& text, bool withProgress) override {
    shown.push_back(text);
    up = true;
    progressBar = withProgress;
    updatingWhileShown = OverviewsUpdating();
  }
  void SetWaitProgress(int percent) override {
    progress.push_back(percent);
    // The probe runs during a build, between progress steps, so a test can inspect files while the
    // build is not yet complete.
    if (probe) probe();
  }
  void CloseWaitWindow() override {
    ++closes;
    up = false;
  }
  bool WaitWindowUp() const override { return up; }

  std::vector<std::string> shown;
  std::vector<int> progress;
  std::function<void()> probe;
  int closes = 0;
  bool up = false;
  bool progressBar = false;
  bool updatingWhileShown = false;
};

class PeakCacheTest : public ::testing::Test {
 protected:
  // The cache and the sequencer hold pointers to fixture members, so TearDown resets both before
  // project_ and window_ are destroyed.
  void SetUp() override {
    project_.folder = home_.Path() + "audio/";
    std::filesystem::create_directories(project_.folder);
    SetPeakCacheProject(&project_);
    LiveSequencer().SetServices({.shell = &window_});
  }
  void TearDown() override {
    SetPeakCacheProject(nullptr);
    LiveSequencer().SetServices({});
  }

  // A take of 16-bit samples (format word 0, as the recorder writes) or of
  // 24-bit samples given as 32-bit values whose top three bytes are kept.
  std::string Take(const std::string& name, const std::vector<int32_t>& samples, int word = 0) {
    // The header is the sample rate and the format word, each as a 32-bit value, followed by the
    // samples. For word 24, the three top bytes are written low first, so 0x12345600 gives 0x56,
    // 0x34, 0x12.
    ByteWriter w;
    w.I32(44100);
    w.I32(word);
    for (int32_t s : samples) {
      if (word == 24) {
        w.U8(static_cast<uint8_t>(s >> 8));
        w.U8(static_cast<uint8_t>(s >> 16));
        w.U8(static_cast<uint8_t>(s >> 24));
      } else {
        w.I16(static_cast<int16_t>(s));
      }
    }
    const std::string path = project_.folder + name;
    EXPECT_TRUE(test::WriteFile(path, std::string(w.Data().begin(), w.Data().end())));
    return path;
  }

  static void SetModified(const std::string& path, time_t seconds) {
    // Sets both the access time and the modification time to the given second.
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  test::TempHome home_;
  FakeProject project_;
  RecordingWaitWindow window_;
};

TEST_F(PeakCacheTest, PathsOfTakesAndPeakFiles) {
  struct Case {
    std::string in, take, wvd;
  };
  const std::string f = project_.folder;
  // A bare name is completed with the audio folder, and backslashes become slashes. The peak-file
  // name replaces only an extension in the last path part: "dir.v2/take" gets ".wvd" appended, and
  // "a.b.c" becomes "a.b.wvd".
  const Case cases[] = {
      {"REC1.WAF", f + "REC1.WAF", f + "REC1.wvd"},
      {"sub\\x.WAF", "sub/x.WAF", "sub/x.wvd"},
      {"/abs/dir.v2/take", "/abs/dir.v2/take", "/abs/dir.v2/take.wvd"},
      {"a.b.c", f + "a.b.c", f + "a.b.wvd"},
  };
  for (const Case& c : cases) {
    std::string p = c.in;
    EXPECT_EQ(TakePathOf(p), c.take);
    EXPECT_EQ(p, c.take) << "the path itself is completed";
    p = c.in;
    EXPECT_EQ(OverviewPathOf(p), c.wvd);
  }
  Take("here.WAF", {1});
  EXPECT_TRUE(TakeExists("here.WAF"));
  EXPECT_FALSE(TakeExists("there.WAF"));
  EXPECT_FALSE(OverviewExists("here.WAF"));
}

TEST_F(PeakCacheTest, ThousandSamplesGiveFourGroups) {
  std::vector<int32_t> samples(1000);
  // Groups hold 256 samples, so 1000 samples give 3 full groups and one of 232. Each group ramps
  // by 10 from -1000 times its group number, for example group 3 runs from -3000 to -3000 + 2310.
  // Sample 700, in group 2, is the lowest and sets the peak of 32768.
  for (int i = 0; i < 1000; ++i) samples[i] = (i % 256) * 10 - (i / 256) * 1000;
  samples[700] = -32768;
  const std::string take = Take("t.WAF", samples);
  const std::string wvd = project_.folder + "t.wvd";
  ASSERT_TRUE(BuildOverview(take, wvd));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(wvd, bytes));
  // An 8-byte header plus one 16-bit maximum and one 16-bit minimum per group.
  EXPECT_EQ(bytes.size(), 8u + 4 * 4);
  Overview o;
  ASSERT_TRUE(ReadOverview(wvd, o));
  EXPECT_EQ(o.Version, 100);
  EXPECT_EQ(o.Peak, 32768);
  ASSERT_EQ(o.Groups(), 4u);
  EXPECT_EQ(o.MaxMin, (std::vector<int16_t>{2550, 0, 1550, -1000, 550, -32768, -3000 + 2310, -3000}));
  struct stat st;
  ASSERT_EQ(stat(take.c_str(), &st), 0);
  EXPECT_EQ(o.TakeTime, static_cast<uint32_t>(st.st_mtim.tv_sec));
  EXPECT_EQ(window_.shown, std::vector<std::string>{take});
  EXPECT_TRUE(window_.progressBar);
  EXPECT_EQ(window_.progress.back(), 100);
}

TEST_F(PeakCacheTest, TwentyFourBitTakesGiveTheirTopSixteenBits) {
  // Only the top 16 bits are kept: 0x7FFFFF00 gives 0x7FFF, and -0x7FFFFF00 (0x80000100) gives
  // 0x8000, whose magnitude is the peak of 32768.
  std::vector<int32_t> samples = {0x12345600, -0x7FFFFF00, 0x00FF0000, 0x7FFFFF00};
  const std::string take = Take("t24.WAF", samples, 24);
  ASSERT_TRUE(BuildOverview(take, project_.folder + "t24.wvd"));
  Overview o;
  ASSERT_TRUE(ReadOverview(project_.folder + "t24.wvd", o));
  EXPECT_EQ(o.MaxMin, (std::vector<int16_t>{0x7FFF, -0x8000}));
  EXPECT_EQ(o.Peak, 32768);
}

// A format word below 16 means 16-bit samples, as it does for every reader
// of takes.
TEST_F(PeakCacheTest, FormatWordsBelowSixteenAreSixteenBitTakes) {
  for (int word : {0, 8, 15, 16}) {
    SCOPED_TRACE(word);
    const std::string take = Take("w.WAF", {0x1234, -0x0F00, 300}, word);
    ASSERT_TRUE(BuildOverview(take, project_.folder + "w.wvd"));
    Overview o;
    ASSERT_TRUE(ReadOverview(project_.folder + "w.wvd", o));
    EXPECT_EQ(o.MaxMin, (std::vector<int16_t>{0x1234, -0x0F00}));
    EXPECT_EQ(o.Peak, 0x1234);
  }
}

TEST_F(PeakCacheTest, SilenceAndEmptyTakes) {
  // 300 silent samples make two groups (256 + 44) of zeros.
  ASSERT_TRUE(BuildOverview(Take("s.WAF", std::vector<int32_t>(300, 0)), project_.folder + "s.wvd"));
  Overview o;
  ASSERT_TRUE(ReadOverview(project_.folder + "s.wvd", o));
  EXPECT_EQ(o.Peak, 0);
  EXPECT_EQ(o.MaxMin, (std::vector<int16_t>{0, 0, 0, 0}));

  // An empty take still produces a file with no groups, while a missing take produces no file at
  // all.
  ASSERT_TRUE(BuildOverview(Take("e.WAF", {}), project_.folder + "e.wvd"));
  ASSERT_TRUE(ReadOverview(project_.folder + "e.wvd", o));
  EXPECT_EQ(o.Groups(), 0u);
  EXPECT_FALSE(BuildOverview(project_.folder + "missing.WAF", project_.folder + "missing.wvd"));
  EXPECT_FALSE(std::filesystem::exists(project_.folder + "missing.wvd"));
}

TEST_F(PeakCacheTest, OutdatedByTimeVersionAndDamage) {
  const std::string take = Take("o.WAF", {1, 2, 3});
  SetModified(take, 1700000000);
  const std::string wvd = project_.folder + "o.wvd";
  EXPECT_TRUE(OverviewOutdated(take, wvd)) << "missing";
  ASSERT_TRUE(BuildOverview(take, wvd));
  EXPECT_FALSE(OverviewOutdated(take, wvd));

  SetModified(take, 1700000001);  // the take changed one second later
  EXPECT_TRUE(OverviewOutdated(take, wvd));
  ASSERT_TRUE(BuildOverview(take, wvd));
  EXPECT_FALSE(OverviewOutdated(take, wvd));

  std::string bytes = test::ReadFile(wvd);
  // The first byte is the low byte of the version, so writing 101 there makes the version 101.
  bytes[0] = 101;
  ASSERT_TRUE(test::WriteFile(wvd, bytes));
  EXPECT_TRUE(OverviewOutdated(take, wvd)) << "version 101";
  ASSERT_TRUE(test::WriteFile(wvd, bytes.substr(0, 5)));
  EXPECT_TRUE(OverviewOutdated(take, wvd)) << "shorter than its header";
  Overview o;
  EXPECT_FALSE(ReadOverview(wvd, o));
}

TEST_F(PeakCacheTest, APeakFileAppearsOnlyWhenComplete) {
  // The probe runs once per progress step, 4 times for 3 * 8192 + 5 samples, and the old content
  // must survive every step. Afterwards the folder holds only the take and its peak file, so no
  // temporary file is left.
  const std::string take = Take("long.WAF", std::vector<int32_t>(3 * 8192 + 5, 1000));
  const std::string wvd = project_.folder + "long.wvd";
  ASSERT_TRUE(test::WriteFile(wvd, "old"));
  int probes = 0;
  window_.probe = [&] {
    ++probes;
    EXPECT_EQ(test::ReadFile(wvd), "old") << "the old file stays until the new one is complete";
  };
  ASSERT_TRUE(BuildOverview(take, wvd));
  EXPECT_EQ(probes, 4);
  EXPECT_FALSE(OverviewOutdated(take, wvd));
  // Nothing but the take and its peak file is left in the folder.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(project_.folder)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 2);
}

TEST_F(PeakCacheTest, UpdateBuildsWhatIsMissingOrStale) {
  const std::string a = Take("a.WAF", {5, -5});
  std::filesystem::create_directories(home_.Path() + "elsewhere");
  const std::string bPath = home_.Path() + "elsewhere/b.WAF";
  // An 8-byte header of zeros, then two 16-bit samples. As an absolute entry outside the audio
  // folder, its peak file is written next to it.
  ASSERT_TRUE(test::WriteFile(bPath, std::string(8, '\0') + std::string(4, '\x10')));
  project_.entries = {"a.WAF", "missing.WAF", bPath};

  EXPECT_FALSE(OverviewsUpdating());
  // Returns true because something was built. The missing take is skipped without failing the
  // update.
  EXPECT_TRUE(UpdateOverviews());
  EXPECT_TRUE(window_.updatingWhileShown);
  EXPECT_FALSE(OverviewsUpdating());
  EXPECT_EQ(window_.closes, 1);
  EXPECT_TRUE(OverviewExists("a.WAF"));
  EXPECT_TRUE(std::filesystem::exists(home_.Path() + "elsewhere/b.wvd"));
  EXPECT_FALSE(OverviewExists("missing.WAF"));

  window_.shown.clear();
  // The update still opens and closes the window once when nothing was stale, but shows no take.
  EXPECT_FALSE(UpdateOverviews()) << "everything is up to date";
  EXPECT_TRUE(window_.shown.empty());
  EXPECT_EQ(window_.closes, 2);

  // Only the take whose time changed is rebuilt.
  SetModified(a, 1600000000);
  EXPECT_TRUE(UpdateOverviews());
  EXPECT_EQ(window_.shown, std::vector<std::string>{a});
}

TEST(PeakFiles, ParseChecksVersionAndSize) {
  ByteWriter w;
  // The layout is version (16 bits), peak (16 bits) and take time (32 bits), followed by pairs of
  // 16-bit maximum and minimum values.
  w.U16(100);
  w.U16(7);
  w.U32(42);
  w.I16(7);
  w.I16(-3);
  w.U8(1);  // a partial group is ignored
  Overview o;
  ASSERT_TRUE(ParseOverview(w.Data().data(), w.Size(), o));
  EXPECT_EQ(o.Peak, 7);
  EXPECT_EQ(o.TakeTime, 42u);
  EXPECT_EQ(o.MaxMin, (std::vector<int16_t>{7, -3}));
  // Seven bytes are shorter than the 8-byte header, and version 99 is refused even at full size.
  EXPECT_FALSE(ParseOverview(w.Data().data(), 7, o));
  w.Data()[0] = 99;
  EXPECT_FALSE(ParseOverview(w.Data().data(), w.Size(), o));
}

}  // namespace
}  // namespace tw
