// The entry operations of the audio entry window: names, renaming a take
// file (never over another file, never out of the audio folder), selection.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "audio/takes/take_entries.h"
#include "tests/audio/mix_fakes.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::MixFixture;
using test::ReadFile;
using test::TempHome;
using test::WriteFile;

// Each test gets a fresh takes folder holding REC0.WAF to REC2.WAF, added as entries 0 to 2 in
// that order, and a peak file only for REC0. Track 4 has an event on entry 0 and track 6 an event
// on entry 2, so the tests can check which tracks an entry change marks.
struct TakeEntries : ::testing::Test {
  TempHome home;
  MixFixture f;
  AudioProject& p = f.project;

  TakeEntries() {
    test::UseTakesFolder(p, home);
    for (const char* name : {"REC0.WAF", "REC1.WAF", "REC2.WAF"}) {
      // The explicit length of 13 keeps the embedded zero bytes. Each file is those eight leading
      // bytes and then "take " plus its name, which is why the tests compare from byte 8 on.
      EXPECT_TRUE(WriteFile(Path(name), std::string("\x80\xBB\0\0\0\0\0\0take ", 13) + name));
      TAudioEntry e;
      e.FileName = name;
      p.Live().Entries.Add(e);
    }
    EXPECT_TRUE(WriteFile(Path("REC0.wvd"), "peaks of REC0"));
    // The last argument picks the entry: track 4 plays entry 0 and track 6 plays entry 2.
    p.InsertAudioEvent(4, 0, 0, 0, 0);
    p.InsertAudioEvent(6, 0, 0, 0, 2);
    // Clearing the recorded seam calls makes the Suspend and Resume counts in each test start at
    // zero.
    f.seam.calls.clear();
  }
  std::string Path(const std::string& name) const { return home.Path() + "takes/" + name; }
};

TEST_F(TakeEntries, ANameIsStoredCutToTheFieldAndTheTracksUsingTheEntryAreMarked) {
  const int32_t before4 = p.Live().TrackGen[4], before6 = p.Live().TrackGen[6];
  const int32_t count = p.GetATrackChangeCount();
  // A 300-character name comes back as 255 characters, and only track 4 (entry 0's user) gets a
  // new generation.
  SetAudioEntryName(p, 0, std::string(300, 'x'));
  EXPECT_EQ(p.GetAudioEntry(0).Name.Str(), std::string(255, 'x'));
  EXPECT_GT(p.Live().TrackGen[4], before4);
  EXPECT_EQ(p.Live().TrackGen[6], before6);
  EXPECT_GT(p.GetATrackChangeCount(), count);
  // Index 7 is past the three entries; the call must simply return without effect or failure.
  SetAudioEntryName(p, 7, "nothing");  // no such entry
}

TEST_F(TakeEntries, ARenameMovesTheTakeAndItsPeakFileInsideTheAudioFolder) {
  const int32_t before = p.Live().TrackGen[4];
  EXPECT_EQ(RenameAudioEntryFile(p, 0, "Vocals.WAF"), TakeRenameResult::kRenamed);
  EXPECT_EQ(p.GetAudioEntry(0).FileName.Str(), "Vocals.WAF");
  EXPECT_EQ(ReadFile(Path("Vocals.WAF")).substr(8), "take REC0.WAF");
  EXPECT_EQ(ReadFile(Path("Vocals.wvd")), "peaks of REC0");
  EXPECT_FALSE(fs::exists(Path("REC0.WAF")));
  EXPECT_FALSE(fs::exists(Path("REC0.wvd")));
  EXPECT_GT(p.Live().TrackGen[4], before);
  // The rename holds the engine off exactly once around the file moves.
  EXPECT_EQ(f.seam.Count("Suspend(true)"), 1);
  EXPECT_EQ(f.seam.Count("Resume"), 1);
  // A take without a peak file renames alone.
  EXPECT_EQ(RenameAudioEntryFile(p, 1, "Bass.WAF"), TakeRenameResult::kRenamed);
  // REC1 has no peak file, so none appears under the new name.
  EXPECT_FALSE(fs::exists(Path("Bass.wvd")));
}

TEST_F(TakeEntries, ARenameNeverReplacesAnotherFileNorLeavesTheFolder) {
  ASSERT_TRUE(WriteFile(Path("Other.wvd"), "peaks of another take"));
  ASSERT_TRUE(WriteFile(home.File("outside.WAF"), "outside"));
  TAudioEntry elsewhere;
  elsewhere.FileName = home.File("outside.WAF");
  p.Live().Entries.Add(elsewhere);
  struct Case {
    int index;
    std::string name;
    TakeRenameResult result;
  };
  // "Other.WAV" is refused because the peak file it would bring along, Other.wvd, already exists.
  // Index 3 is the entry added above whose file lies outside the folder, and index 9 is past every
  // entry.
  const std::vector<Case> cases = {
      {0, "REC1.WAF", TakeRenameResult::kNameTaken},    // another take
      {0, "Other.WAV", TakeRenameResult::kNameTaken},   // another take's peak file
      {0, "REC2.wvd", TakeRenameResult::kNameTaken},    // a peak file itself
      {0, "../escape.WAF", TakeRenameResult::kBadName},
      {0, "sub/x.WAF", TakeRenameResult::kBadName},
      {0, "a\\b.WAF", TakeRenameResult::kBadName},
      {0, "", TakeRenameResult::kBadName},
      {0, "..", TakeRenameResult::kBadName},
      {0, std::string(256, 'n'), TakeRenameResult::kBadName},
      {3, "Inside.WAF", TakeRenameResult::kOutsideFolder},
      {9, "Any.WAF", TakeRenameResult::kNoEntry},
  };
  // REC2.wvd is written before the loop so that renaming a take to that name meets an existing
  // file.
  ASSERT_TRUE(WriteFile(Path("REC2.wvd"), "peaks of REC2"));
  for (const Case& c : cases) {
    EXPECT_EQ(RenameAudioEntryFile(p, c.index, c.name), c.result) << c.name;
  }
  EXPECT_EQ(ReadFile(Path("REC1.WAF")).substr(8), "take REC1.WAF");
  EXPECT_EQ(ReadFile(Path("REC0.WAF")).substr(8), "take REC0.WAF");
  EXPECT_EQ(ReadFile(Path("REC0.wvd")), "peaks of REC0");
  EXPECT_EQ(ReadFile(Path("Other.wvd")), "peaks of another take");
  EXPECT_EQ(ReadFile(home.File("outside.WAF")), "outside");
  EXPECT_EQ(p.GetAudioEntry(0).FileName.Str(), "REC0.WAF");
  // No refused case got as far as suspending the engine.
  EXPECT_EQ(f.seam.Count("Suspend(true)"), 0);
}

TEST_F(TakeEntries, WhenTheTakeCannotBeRenamedTheEntryAndThePeakFileStay) {
  // With the take file gone, the move fails and the peak file must not be renamed on its own.
  fs::remove(Path("REC0.WAF"));  // gone behind the project's back
  EXPECT_EQ(RenameAudioEntryFile(p, 0, "New.WAF"), TakeRenameResult::kFailed);
  EXPECT_EQ(p.GetAudioEntry(0).FileName.Str(), "REC0.WAF");
  EXPECT_EQ(ReadFile(Path("REC0.wvd")), "peaks of REC0");
  EXPECT_FALSE(fs::exists(Path("New.wvd")));
  // Whether or not the engine was suspended, every Suspend is matched by a Resume.
  EXPECT_EQ(f.seam.Count("Suspend(true)"), f.seam.Count("Resume"));
}

TEST_F(TakeEntries, TheSelectionOfEntries) {
  SetAudioEntrySelected(p, 1, true);
  EXPECT_TRUE(IsAudioEntrySelected(p, 1));
  EXPECT_FALSE(IsAudioEntrySelected(p, 0));
  EXPECT_FALSE(IsAudioEntrySelected(p, 5));
  SetAudioEntrySelected(p, 5, true);  // ignored
  ClearAudioEntrySelection(p);
  EXPECT_FALSE(IsAudioEntrySelected(p, 1));
  const int32_t count = p.GetAudioEventChangeCount();
  // Only entry 1 is unused, so it alone ends up selected, and the event change count grows.
  SelectUnusedAudioEntries(p);  // regions use entries 0 and 2
  EXPECT_FALSE(IsAudioEntrySelected(p, 0));
  EXPECT_TRUE(IsAudioEntrySelected(p, 1));
  EXPECT_FALSE(IsAudioEntrySelected(p, 2));
  EXPECT_GT(p.GetAudioEventChangeCount(), count);
}

}  // namespace
}  // namespace tw
