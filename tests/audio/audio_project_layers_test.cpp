/*
 * Tests AudioProject's undo snapshots, take list and event list, each on MixFixture's project with
 * its fake engine and sequencer. The helpers flatten events into Ev records and dump tracks, the
 * bus flag, events and entries as text, so a whole layer can be compared after undo and redo. The
 * entry tests write small take files into a temporary audio folder. The event tests check start
 * order, the engine's play cursor, per-track event counts, and how placing a region cuts, trims
 * and ends the regions around it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audio_project.h"
#include "audio/samplefiles/take_file.h"
#include "tests/audio/mix_fakes.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

using test::MixFixture;

// One event as the tests compare it: track, start, offset into the take, and the word, which holds
// an entry index, kStopMarker or an automation value.
struct Ev {
  int track, start, offset, word;
  bool operator==(const Ev&) const = default;
};

// Lets gtest print a mismatched event as {track, start, offset, word}.
std::ostream& operator<<(std::ostream& os, const Ev& e) {
  return os << "{" << e.track << ", " << e.start << ", " << e.offset << ", " << e.word << "}";
}

std::vector<Ev> Events(const AudioProject& p) {
  std::vector<Ev> out;
  for (int i = 0; i < p.GetAudioEventCount(); ++i) {
    const TAEvent& e = p.GetAudioEvent(i);
    out.push_back({e.Track, e.Start, e.Offset, e.Word});
  }
  return out;
}

// A list entry with no file written behind it, selected.
TAudioEntry Entry(std::string_view file, int dataBytes) {
  TAudioEntry e;
  e.FileName = file;
  e.DataBytes = dataBytes;
  e.Selected = 1;
  return e;
}

// Everything a snapshot must bring back, as text.
std::string Dump(AudioProject& p) {
  std::ostringstream os;
  for (int t = 0; t < kAudioTrackCount; ++t) {
    // Missing tracks are skipped, so a track that exists only on one side shows up as an extra
    // line.
    const TATrackData* r = p.Live().Track(t);
    if (!r) continue;
    os << "T" << t << " " << r->Volume << " " << r->Pan << " " << r->Name.Str() << " " << int(r->Solo) << " "
       << r->EventCount << " " << r->Slots[0].EffectType << "\n";
  }
  os << "B" << p.Live().BusesExist << "\n";
  for (const Ev& e : Events(p)) os << e << "\n";
  for (int i = 0; i < p.GetAudioEntryCount(); ++i) os << "E" << p.GetAudioEntry(i).FileName.Str() << "\n";
  return os.str();
}

// ------------------------------------------------------------ undo

TEST(AudioUndo, ElevenSnapshotsKeepTenAndTenUndosReachTheOldest) {
  MixFixture f;
  AudioProject& p = f.project;
  // Eleven snapshots of volumes 1 to 11, with op codes 101 to 111; only the last ten are kept, so
  // the one for volume 1 is dropped.
  for (int i = 1; i <= 11; ++i) {
    p.SetATrackVolume(0, i, 0);
    p.SaveAudioUndo(100 + i);
  }
  // Volume 12 is the live state and is never saved with SaveAudioUndo.
  p.SetATrackVolume(0, 12, 0);
  EXPECT_EQ(p.AUndoCount(), 10);
  EXPECT_EQ(p.GetAudioUndoOpCode(), 111);
  EXPECT_EQ(p.GetAudioRedoOpCode(), 0);

  // Each undo steps back one, from 11 down to 2, the oldest snapshot kept; the next redo is then
  // the one saved with op code 102.
  for (int k = 1; k <= 10; ++k) {
    p.AudioUndoRedo(false);
    EXPECT_EQ(p.GetATrackVolume(0), 12 - k) << "undo " << k;
  }
  EXPECT_EQ(p.AUndoCount(), 0);
  EXPECT_EQ(p.ARedoCount(), 10);
  EXPECT_EQ(p.GetAudioRedoOpCode(), 102);
  // With the undo stack empty, the call changes nothing.
  p.AudioUndoRedo(false);
  EXPECT_EQ(p.GetATrackVolume(0), 2) << "nothing left to undo";

  // Redo climbs from 3 back to 12, so the unsaved live state returns; one more redo with nothing
  // left keeps 12.
  for (int k = 1; k <= 10; ++k) {
    p.AudioUndoRedo(true);
    EXPECT_EQ(p.GetATrackVolume(0), 2 + k) << "redo " << k;
  }
  EXPECT_EQ(p.ARedoCount(), 0);
  p.AudioUndoRedo(true);
  EXPECT_EQ(p.GetATrackVolume(0), 12);
}

TEST(AudioUndo, UndoThenRedoRestoresTheWholeLayer) {
  MixFixture f;
  AudioProject& p = f.project;
  p.CreateABuses();
  p.SetATrackName(1, "Gtr");
  p.InsertAudioEvent(1, 100, 0, 1, 0);
  p.Live().Entries.Add(Entry("a.WAF", 80));
  // The snapshot holds the buses, track 1 named Gtr with one event, and entry a.WAF; everything
  // done after it must vanish on undo and come back on redo.
  p.SaveAudioUndo(kAUndoDeleteRange);
  p.SetATrackSolo(1, true);
  p.SetATrackPan(3, 12, 0);
  p.InsertAudioEvent(3, 50, 0, 1, kStopMarker);
  p.Live().Entries.Add(Entry("b.WAF", 80));
  const std::string after = Dump(p);

  p.AudioUndoRedo(false);
  EXPECT_EQ(p.ATrackSoloCount(), 0);
  EXPECT_FALSE(p.ATrackExists(3));
  EXPECT_EQ(p.GetAudioEntryCount(), 1);
  EXPECT_EQ(p.GetATrackName(1), "Gtr");
  p.AudioUndoRedo(true);
  EXPECT_EQ(Dump(p), after);
  EXPECT_EQ(p.ATrackSoloCount(), 1) << "solo counted from the restored tracks";
  // One engine suspend and one resume each for the undo and for the redo.
  EXPECT_EQ(f.seam.Count("Suspend(true)"), 2);
  EXPECT_EQ(f.seam.Count("Resume"), 2);
}

TEST(AudioUndo, ANewSnapshotAfterUndoDropsTheRedo) {
  MixFixture f;
  AudioProject& p = f.project;
  // Two snapshots and one undo put one step on the redo stack, and AUndoneLast reports the undo.
  p.SaveAudioUndo(kAUndoDeleteTracks);
  p.SaveAudioUndo(kAUndoPasteTracks);
  p.AudioUndoRedo(false);
  EXPECT_EQ(p.ARedoCount(), 1);
  EXPECT_TRUE(p.AUndoneLast());
  // A new snapshot drops the redo; the undo stack then holds the first snapshot and this one.
  p.SaveAudioUndo(kAUndoInsertTime);
  EXPECT_EQ(p.ARedoCount(), 0);
  EXPECT_FALSE(p.AUndoneLast());
  EXPECT_EQ(p.AUndoCount(), 2);
  EXPECT_EQ(p.GetAudioUndoOpCode(), kAUndoInsertTime);
}

// ------------------------------------------------------------ entries

class AudioEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = home_.Path() + "audio/";
    std::filesystem::create_directories(folder_);
    f_.project.SetAudioFolder(folder_);
  }
  // A take is a header of two little-endian 32-bit fields, rate then format, followed by dataBytes
  // zero bytes; Take(48000, 24, 600) is 8 + 600 = 608 bytes.
  static std::string Take(int32_t rate, int32_t format, int dataBytes) {
    std::string s;
    for (int32_t v : {rate, format})
      for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
    s.append(static_cast<size_t>(dataBytes), '\0');
    return s;
  }
  void Write(const std::string& path, const std::string& bytes) { ASSERT_TRUE(test::WriteFile(path, bytes)); }

  test::TempHome home_;
  std::string folder_;
  MixFixture f_;
};

TEST_F(AudioEntries, AddingTakes) {
  AudioProject& p = f_.project;
  Write(folder_ + "a.WAF", Take(48000, 24, 600));
  Write(folder_ + "b.WAF", Take(44100, 0, 10));
  // Six bytes, shorter than the 8-byte header.
  Write(folder_ + "short.WAF", std::string(6, '\0'));
  Write(folder_ + "zero.WAF", Take(0, 16, 10));

  EXPECT_FALSE(p.AddAudioEntry("zero.WAF")) << "no rate";
  ASSERT_TRUE(p.AddAudioEntry("a.WAF"));
  EXPECT_EQ(p.GetSampleRate(), 48000) << "the first take sets the project rate";
  const TAudioEntry& e = p.GetAudioEntry(0);
  EXPECT_EQ(e.FileName, "a.WAF");
  EXPECT_EQ(e.Name, "");
  EXPECT_EQ(e.DataBytes, 600);
  EXPECT_EQ(e.Bits, 24);
  EXPECT_EQ(e.Selected, 1);
  EXPECT_FALSE(p.AddAudioEntry("a.WAF")) << "listed already";
  EXPECT_FALSE(p.AddAudioEntry("b.WAF")) << "44.1 kHz into a 48 kHz project";
  EXPECT_FALSE(p.AddAudioEntry("missing.WAF"));
  EXPECT_FALSE(p.AddAudioEntry("short.WAF")) << "no complete header";
  EXPECT_EQ(p.GetAudioEntryCount(), 1);
}

// An entry's width is the one every reader of its take sees.
TEST_F(AudioEntries, AnEntryHasTheWidthItsTakeReadsWith) {
  struct Row {
    int32_t word;
    int32_t bits;
  };
  // Formats 0, 8, 15 and 16 all give 16-bit entries and 24 gives 24-bit. The header reader must
  // agree, with Samples = 12 / 2 = 6 or 12 / 3 = 4.
  for (const Row& row : {Row{0, 16}, Row{8, 16}, Row{15, 16}, Row{16, 16}, Row{24, 24}}) {
    SCOPED_TRACE(row.word);
    const std::string name = "w" + std::to_string(row.word) + ".WAF";
    Write(folder_ + name, Take(44100, row.word, 12));
    ASSERT_TRUE(f_.project.AddAudioEntry(name));
    const TAudioEntry& e = f_.project.GetAudioEntry(f_.project.GetAudioEntryCount() - 1);
    EXPECT_EQ(e.Bits, row.bits);
    SampleFile take;
    TakeHeader header;
    ASSERT_TRUE(take.OpenRead(folder_ + name));
    ASSERT_TRUE(ReadTakeHeader(take, header));
    EXPECT_EQ(header.Format, e.Bits);
    EXPECT_EQ(header.Samples, e.DataBytes / (e.Bits / 8));
  }
}

TEST_F(AudioEntries, The1025thEntryIsRefused) {
  AudioProject& p = f_.project;
  // Filled to kMaxAudioEntries through the list directly, with no files behind the entries.
  for (int i = 0; i < kMaxAudioEntries; ++i)
    ASSERT_TRUE(p.Live().Entries.Add(Entry("e" + std::to_string(i), 0)));
  Write(folder_ + "one.WAF", Take(44100, 16, 4));
  EXPECT_FALSE(p.AddAudioEntry("one.WAF"));
  EXPECT_TRUE(p.AudioEntryListFull());
  EXPECT_EQ(p.GetAudioEntryCount(), kMaxAudioEntries);
  EXPECT_FALSE(p.Live().Entries.Add(TAudioEntry{}));
}

TEST_F(AudioEntries, DeletingAnEntryRenumbersAndEndsItsRegions) {
  AudioProject& p = f_.project;
  for (int i = 0; i < 5; ++i) p.Live().Entries.Add(Entry("e" + std::to_string(i), 0));
  // Entry 2 is deleted. Words 3 and 4 become 2 and 3. Entry 2's region after another region
  // becomes a stop marker at offset 0, and the stop marker that followed it goes. On track 2, the
  // region after silence goes together with its stop marker. The automation point stays.
  const std::vector<Ev> before = {
      {0, 0, 0, 3},   {0, 100, 0, 4},                               // entries after the deleted one
      {1, 0, 0, 1},   {1, 100, 7, 2}, {1, 200, 0, kStopMarker},     // deleted region after a region
      {2, 100, 0, 2}, {2, 200, 0, kStopMarker}, {2, 300, 5, 0},     // deleted region after silence
      {3, 50, 0, kAutomationWord | 0x100},                          // automation point
  };
  for (const Ev& e : before) p.InsertAudioEvent(e.track, e.start, e.offset, 1, e.word);

  ASSERT_TRUE(p.DeleteAudioEntry(2, false));
  const std::vector<Ev> expected = {
      {0, 0, 0, 2},    {1, 0, 0, 1},   {3, 50, 0, kAutomationWord | 0x100},
      {0, 100, 0, 3},  {1, 100, 0, kStopMarker}, {2, 300, 5, 0},
  };
  std::vector<Ev> got = Events(p);
  // Sorted by start only; stable_sort keeps the project's order among equal starts, and the
  // expected list follows that order.
  std::stable_sort(got.begin(), got.end(), [](const Ev& a, const Ev& b) { return a.start < b.start; });
  EXPECT_EQ(got, expected);
  EXPECT_EQ(p.Live().Track(1)->EventCount, 2);
  EXPECT_EQ(p.Live().Track(2)->EventCount, 1);
  EXPECT_EQ(p.GetAudioEntryCount(), 4);
  EXPECT_EQ(p.GetAudioEntry(2).FileName, "e3");
  // Index 4 is past the four entries that remain.
  EXPECT_FALSE(p.DeleteAudioEntry(4, false)) << "beyond the list";
  // The busy counter must be back at zero after both calls.
  EXPECT_EQ(f_.engine.ProjectBusy.Count(), 0);
}

TEST_F(AudioEntries, DeletingFilesOnlyInsideTheAudioFolder) {
  namespace fs = std::filesystem;
  AudioProject& p = f_.project;
  const std::string outside = home_.Path() + "outside/";
  fs::create_directories(outside);
  // A link inside the folder that leads outside; a file reached through it is expected to survive.
  fs::create_directory_symlink(outside, folder_ + "link");
  struct Case {
    const char* what;
    std::string stored;  // the entry's file name
    std::string file;    // where it really is
    bool deleted;
  };
  const Case cases[] = {
      {"a take in the folder", "in.WAF", folder_ + "in.WAF", true},
      {"a take in a subfolder", folder_ + "sub/in2.WAF", folder_ + "sub/in2.WAF", true},
      {"an absolute path elsewhere", outside + "o1.WAF", outside + "o1.WAF", false},
      {"climbing out with ..", folder_ + "../outside/o2.WAF", outside + "o2.WAF", false},
      {"a folder link leading out", folder_ + "link/o3.WAF", outside + "o3.WAF", false},
  };
  fs::create_directories(folder_ + "sub");
  for (const Case& c : cases) {
    Write(c.file, Take(44100, 16, 2));
    // The peak file sits beside the take with .WAF replaced by .wvd, and must go or stay with it.
    const std::string wvd = c.file.substr(0, c.file.size() - 4) + ".wvd";
    Write(wvd, "peaks");
    p.Live().Entries.Add(Entry(c.stored, 2));
    // A snapshot and a paste flag are set first; every case expects both to be cleared, whether or
    // not the file went.
    p.SaveAudioUndo(kAUndoRecording);
    p.SetAudioCanPaste(1, true);
    ASSERT_TRUE(p.DeleteAudioEntry(0, true)) << c.what;
    EXPECT_EQ(p.GetAudioEntryCount(), 0) << c.what << ": the entry goes either way";
    EXPECT_EQ(fs::exists(c.file), !c.deleted) << c.what;
    EXPECT_EQ(fs::exists(wvd), !c.deleted) << c.what;
    EXPECT_EQ(p.AUndoCount(), 0) << c.what;
    EXPECT_FALSE(p.AudioCanPaste(1)) << c.what;
  }

  // No such file on disk: the call fails and the entry stays.
  p.Live().Entries.Add(Entry("gone.WAF", 2));
  EXPECT_FALSE(p.DeleteAudioEntry(0, true)) << "a take that cannot be deleted";
  EXPECT_EQ(p.GetAudioEntryCount(), 1);
  EXPECT_EQ(f_.engine.ProjectBusy.Count(), 0);
}

TEST_F(AudioEntries, PeakFileNames) {
  AudioProject& p = f_.project;
  // A bare name resolves in the audio folder. Backslashes become slashes, only the last extension
  // is replaced, and a name without one gets .wvd added.
  EXPECT_EQ(p.GetWvdFileName("REC3.WAF"), folder_ + "REC3.wvd");
  EXPECT_EQ(p.GetWvdFileName("C:\\takes\\x.y.WAF"), "C:/takes/x.y.wvd");
  EXPECT_EQ(p.GetWvdFileName("noext"), folder_ + "noext.wvd");
  // The folder is normalized the same way and given a trailing slash.
  p.SetAudioFolder("/data\\takes");
  EXPECT_EQ(p.GetAudioFolder(), "/data/takes/");
}

// ------------------------------------------------------------ events

TEST(AudioEvents, InsertKeepsStartOrderAndMovesThePlayCursor) {
  MixFixture f;
  AudioProject& p = f.project;
  p.InsertAudioEvent(0, 10, 0, 1, 0);
  p.InsertAudioEvent(1, 10, 0, 1, 1);
  // A negative start is stored as 0, and equal starts keep insertion order.
  p.InsertAudioEvent(2, -5, 0, 1, 2);
  // The cursor at index 2 points at {1, 10}. The event at start 10 lands at index 3, after it, so
  // the cursor stays. The one at start 5 lands at index 1, before it, so the cursor moves to 3.
  f.engine.AudioEventCursor.store(2);
  p.InsertAudioEvent(3, 10, 0, 1, 3);
  EXPECT_EQ(f.engine.AudioEventCursor.load(), 2) << "landed after the cursor";
  p.InsertAudioEvent(4, 5, 0, 1, 4);
  EXPECT_EQ(f.engine.AudioEventCursor.load(), 3);
  const std::vector<Ev> expected = {{2, 0, 0, 2}, {4, 5, 0, 4}, {0, 10, 0, 0}, {1, 10, 0, 1}, {3, 10, 0, 3}};
  EXPECT_EQ(Events(p), expected);
  EXPECT_EQ(p.Live().Track(4)->EventCount, 1);
  // Removing index 0, before the cursor, moves the cursor back to 2.
  p.DeleteAudioEvent(0);
  EXPECT_EQ(f.engine.AudioEventCursor.load(), 2);
  EXPECT_EQ(p.Live().Track(2)->EventCount, 0);
  EXPECT_EQ(f.song.SequencerBusy.Count(), 0) << "the edit counter is lowered again";
  EXPECT_EQ(f.engine.AEngineBusy[kBusySlot].Count(), 0);
}

TEST(AudioEvents, RegionPlacement) {
  struct Case {
    const char* what;
    std::vector<Ev> before;
    int start, offset, entry, length;
    std::vector<Ev> after;
  };
  const int S = kStopMarker;
  // Each case places one region on track 0, or a stop marker when entry is kStopMarker, and
  // compares the whole list. In the first case the region from 50000 is cut at 100000 for 20000
  // ticks and resumes at 120000 with offset 70000, the part it had already played.
  const Case cases[] = {
      {"stop marker inside a region",
       {{0, 50000, 0, 0}},
       100000, 0, S, 20000,
       {{0, 50000, 0, 0}, {0, 100000, 0, S}, {0, 120000, 70000, 0}}},
      {"silencing part of a region that has its own end",
       {{0, 0, 0, 1}, {0, 100000, 0, S}},
       20000, 0, S, 10000,
       {{0, 0, 0, 1}, {0, 20000, 0, S}, {0, 30000, 30000, 1}, {0, 100000, 0, S}}},
      {"stop marker in silence adds nothing",
       {{0, 0, 0, 1}, {0, 10, 0, S}},
       500, 0, S, 100,
       {{0, 0, 0, 1}, {0, 10, 0, S}}},
      {"region on an empty track ends with a stop marker",
       {},
       1000, 5, 3, 500,
       {{0, 1000, 5, 3}, {0, 1500, 0, S}}},
      {"region up to the next region",
       {{0, 30000, 0, 1}},
       10000, 0, 2, 20000,
       {{0, 10000, 0, 2}, {0, 30000, 0, 1}}},
      {"region over the middle of another",
       {{0, 0, 100, 1}, {1, 500, 0, 4}},
       1000, 0, 2, 1000,
       {{0, 0, 100, 1}, {1, 500, 0, 4}, {0, 1000, 0, 2}, {0, 2000, 2100, 1}}},
      {"placing a region again keeps its end",
       {{0, 1000, 5, 3}, {0, 1500, 0, S}},
       1000, 5, 3, 500,
       {{0, 1000, 5, 3}, {0, 1500, 0, S}}},
      {"region over the tail of another up to its stop marker",
       {{0, 0, 0, 1}, {0, 1000, 0, S}, {0, 3000, 0, 4}},
       500, 0, 2, 500,
       {{0, 0, 0, 1}, {0, 500, 0, 2}, {0, 1000, 0, S}, {0, 3000, 0, 4}}},
      {"stop marker up to an existing stop marker",
       {{0, 0, 0, 1}, {0, 1000, 0, S}},
       500, 0, S, 500,
       {{0, 0, 0, 1}, {0, 500, 0, S}}},
  };
  for (const Case& c : cases) {
    // A fresh fixture per case, so no events carry over from the last case.
    MixFixture f;
    AudioProject& p = f.project;
    for (const Ev& e : c.before) p.InsertAudioEvent(e.track, e.start, e.offset, 1, e.word);
    p.PlaceAudioRegion(0, c.start, c.offset, c.entry, c.length);
    EXPECT_EQ(Events(p), c.after) << c.what;
    int count = 0;
    for (const Ev& e : c.after) count += e.track == 0;
    // Track 0's count is checked only when the track exists after the placement.
    if (p.ATrackExists(0)) {
      EXPECT_EQ(p.Live().Track(0)->EventCount, count) << c.what;
    }
  }
}

}  // namespace
}  // namespace tw
