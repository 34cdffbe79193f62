// Region editing: ordering and links, range copy, delete, cut and paste,
// insert and delete time, whole tracks, the pruning of stop markers, entries
// copied to the clipboard; each edit undone and redone to equal layers.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "audio/regions/audio_regions.h"
#include "core/edit/track_operations.h"
#include "tests/audio/mix_fakes.h"

namespace tw {
namespace {

using test::MixFixture;

// Short alias so the expected event lists stay readable; the printer below shows this word as
// stop.
constexpr int32_t kStop = kStopMarker;

// A snapshot of one event's track, start, offset and word, so a whole list can be checked with one
// EXPECT_EQ; the defaulted == compares all four fields.
struct Ev {
  int track, start, offset, word;
  bool operator==(const Ev&) const = default;
};

// Lets gtest print Ev values in failure messages, showing the stop marker word as "stop" instead
// of its number.
std::ostream& operator<<(std::ostream& os, const Ev& e) {
  return os << "{" << e.track << ", " << e.start << ", " << e.offset << ", "
            << (e.word == kStop ? std::string("stop") : std::to_string(e.word)) << "}";
}

// Copies the layer's events in list order without their link fields, so a test sees exactly the
// order the sort or edit left.
std::vector<Ev> Events(const AudioLayer& L) {
  std::vector<Ev> out;
  for (int i = 0; i < L.Events.Count(); ++i) {
    const TAEvent& e = *L.Events.GetItem(i);
    out.push_back({e.Track, e.Start, e.Offset, e.Word});
  }
  return out;
}

// Everything an undo step must bring back, as text.
std::string Dump(AudioProject& p) {
  std::ostringstream os;
  // Tracks without a record are skipped, so creating or removing a track changes the text; each
  // present track adds its flags, volume, pan, event count and first slot's effect type.
  for (int t = 0; t < kAudioTrackCount; ++t) {
    const TATrackData* r = p.Live().Track(t);
    if (!r) continue;
    os << "T" << t << " f" << int(r->Flags) << " v" << r->Volume << " p" << r->Pan << " n" << r->EventCount << " s"
       << r->Slots[0].EffectType << "\n";
  }
  for (const Ev& e : Events(p.Live())) os << e << "\n";
  const TAEventList& L = p.Live().Events;
  // The links set by the sort are part of the text too, so an undo that brings back events but not
  // their links still shows a difference.
  for (int i = 0; i < L.Count(); ++i) os << L.GetItem(i)->NextStart << " " << L.GetItem(i)->NextWord << ";";
  // The entry count ends the text, so an undo must bring back the entry list as well.
  os << "\nE" << p.GetAudioEntryCount();
  return os.str();
}

// p and r are references into f.project, so they stay valid for as long as the fixture lives.
struct RegionTest : ::testing::Test {
  MixFixture f;
  AudioProject& p = f.project;
  AudioRegions& r = f.project.Regions();

  RegionTest() {
    // Four entries of 48000 × 2 × 20 = 1,920,000 bytes each are added at a fixed 48000 rate.
    f.engine.ASampleRate.store(48000);
    for (int i = 0; i < 4; ++i) {
      TAudioEntry e;
      e.FileName = "T" + std::to_string(i) + ".WAF";
      e.DataBytes = 48000 * 2 * 20;  // 20 s of 16-bit samples
      p.Live().Entries.Add(e);
    }
  }
  // Inserts into the live layer only; the events are not linked until SortAudioEvents runs, which
  // is why tests sort after adding.
  void Add(int t, int32_t start, int32_t offset, int32_t word) { p.InsertAudioEvent(t, start, offset, 0, word); }
  // Every track is deselected first, so only the listed tracks end up selected, then the time
  // range is set.
  void Select(std::initializer_list<int> tracks, int32_t from, int32_t to) {
    for (int t = 0; t < kAudioTrackCount; ++t) p.SetATrackSelected(t, false);
    for (int t : tracks) p.SetATrackSelected(t, true);
    p.SetAudioSelection(from, to);
  }
  // Undo gives the state before, redo the state after, each exactly.
  void ExpectUndoRedo(const std::string& before, int32_t code) {
    // Taken before undoing, so the redo can be compared with what the edit itself produced; call
    // this right after the edit so its undo code is on top.
    const std::string after = Dump(p);
    EXPECT_EQ(p.GetAudioUndoOpCode(), code);
    p.AudioUndoRedo(false);
    EXPECT_EQ(Dump(p), before);
    p.AudioUndoRedo(true);
    EXPECT_EQ(Dump(p), after);
  }
  // One region of entry 0 from 0 to 10 s on track t.
  void TenSeconds(int t) {
    // Start 0 with offset 0, stopped at 100000; times count 10000 per second, so this is 10 s.
    Add(t, 0, 0, 0);
    Add(t, 100000, 0, kStop);
    r.SortAudioEvents(kLiveLayer);
  }
};

TEST_F(RegionTest, SortingIsStableByStartAndLinksEveryTrackAndLane) {
  Add(1, 500, 0, 2);
  Add(0, 100, 7, 1);
  // The bits from 16 up pick the lane: the points at 200 and 400 share lane 0, and the point at
  // 300 is alone on lane 1, which the expected links below rely on.
  Add(0, 200, 0, kAutomationWord | 0 << 16 | 300);
  Add(0, 300, 0, kAutomationWord | 1 << 16 | 256);
  Add(0, 400, 0, kAutomationWord | 0 << 16 | 200);
  Add(0, 600, 9, kStop);
  // Out of order behind the list's back: the sort puts it first.
  p.Live().Events.GetItem(0)->Start = 50;
  r.SortAudioEvents(kLiveLayer);
  const TAEventList& L = p.Live().Events;
  ASSERT_EQ(L.Count(), 6);
  EXPECT_EQ(L.GetItem(0)->Start, 50);
  // Reads the three link fields the sort gave event i: the start, offset and word of the next
  // event on the same track and lane.
  auto next = [&](int i) { return std::vector<int32_t>{L.GetItem(i)->NextStart, L.GetItem(i)->NextOffset, L.GetItem(i)->NextWord}; };
  EXPECT_EQ(next(0), (std::vector<int32_t>{600, 9, kStop}));           // region -> stop marker
  EXPECT_EQ(next(1), (std::vector<int32_t>{400, 0, kAutomationWord | 200}));  // volume lane
  // The lone lane-1 point has no successor, so it gets kNoNextStart, offset 0 and its own word as
  // the next word.
  EXPECT_EQ(next(2), (std::vector<int32_t>{kNoNextStart, 0, kAutomationWord | 1 << 16 | 256}));
  // Index 4 is the track-1 region at 500; links are kept per track, so the track-0 stop at 600 is
  // not its next event.
  EXPECT_EQ(L.GetItem(4)->Track, 1);
  EXPECT_EQ(next(4), (std::vector<int32_t>{kNoNextStart, 0, 2}));  // its own when none follows
}

TEST_F(RegionTest, SortingTwoHundredThousandHoldPointsKeepsTheOrderTheyWereAppendedIn) {
  // A file's thousands of appended points, each block of equal starts in
  // the order it was appended.
  auto& L = p.Live().Events;
  std::vector<std::unique_ptr<TAEvent>> many;
  for (int i = 0; i < 200000; ++i) {
    auto e = std::make_unique<TAEvent>();
    e->Track = static_cast<int16_t>(i % 7);
    // Because 7919 and 5000 share no factor, the starts cover 0 to 4999 evenly: each start is hit
    // by 200000 / 5000 = 40 events that were appended far apart.
    e->Start = (i * 7919) % 5000;
    e->Word = kAutomationWord | (i % 3) << 16 | 256;
    e->Offset = i;  // the order of appending
    many.push_back(std::move(e));
  }
  // All events are handed over at once, so only the sort decides the order; within each block of
  // equal starts, Offset must keep rising.
  L.Adopt(std::move(many));
  r.SortAudioEvents(kLiveLayer);
  for (int i = 1; i < L.Count(); ++i) {
    const TAEvent& a = *L.GetItem(i - 1);
    const TAEvent& b = *L.GetItem(i);
    ASSERT_LE(a.Start, b.Start);
    if (a.Start == b.Start) {
      ASSERT_LT(a.Offset, b.Offset);  // appended order kept
    }
  }
}

TEST_F(RegionTest, DeletingARangeSilencesItAndKeepsTheAudioAfterItInPlace) {
  TenSeconds(0);
  Add(0, 25000, 0, kAutomationWord | 300);
  Add(0, 35000, 0, kAutomationWord | 310);
  r.SortAudioEvents(kLiveLayer);
  const std::string before = Dump(p);
  Select({0}, 20000, 30000);
  r.DeleteAudioRange();
  // The region is stopped at 20000, the point at 25000 inside the range is dropped, and a new
  // region at 30000 with offset 30000 resumes the entry where it would have been; the point at
  // 35000 and the stop at 10 s stay.
  EXPECT_EQ(Events(p.Live()), (std::vector<Ev>{{0, 0, 0, 0},
                                               {0, 20000, 0, kStop},
                                               {0, 30000, 30000, 0},
                                               {0, 35000, 0, kAutomationWord | 310},
                                               {0, 100000, 0, kStop}}));
  // The track record's event count follows the edit, five events after the delete.
  EXPECT_EQ(p.Live().Track(0)->EventCount, 5);
  // The delete wraps its changes in exactly one Suspend(true) and one Resume on the seam.
  EXPECT_EQ(f.seam.Count("Suspend(true)"), 1);
  EXPECT_EQ(f.seam.Count("Resume"), 1);
  ExpectUndoRedo(before, kAUndoDeleteRange);
}

TEST_F(RegionTest, ACopiedRangePastedLaterPlaysThereAndTheRegionUnderItResumes) {
  TenSeconds(0);
  // A track-1 region with no stop, so the check below shows that the paste leaves other tracks
  // alone.
  Add(1, 0, 0, 1);
  r.SortAudioEvents(kLiveLayer);
  Select({0}, 20000, 30000);
  r.CopyAudioRange();
  EXPECT_EQ(r.ClipKind(), kAudioClipRange);
  // The clip opens with a continuation at 20000 whose offset of 20000 is how far the region had
  // played since it began at 0, and it closes with a stop at the range end.
  EXPECT_EQ(Events(p.Layer(kClipboardLayer)), (std::vector<Ev>{{0, 20000, 20000, 0}, {0, 30000, 0, kStop}}));
  EXPECT_FALSE(p.Layer(kClipboardLayer).Track(0)->Flags & ATF_ENABLED);
  EXPECT_TRUE(p.AudioCanPaste(kAudioTargetTracks));
  EXPECT_TRUE(p.AudioCanPaste(kAudioTargetTime));
  EXPECT_TRUE(p.AudioCanInsert(kAudioTargetTime));

  const std::string before = Dump(p);
  // An empty selection at 50000 marks where the paste goes.
  Select({0}, 50000, 50000);
  // The 10000-long clip plays from 50000 with offset 20000; at 60000 the region under it resumes
  // with offset 60000, the offset it has by then after starting at 0 with offset 0.
  r.PasteAudioRange();
  // The stop marker at 6 s goes: the region under the paste resumes there.
  EXPECT_EQ(Events(p.Live()), (std::vector<Ev>{{0, 0, 0, 0},
                                               {1, 0, 0, 1},
                                               {0, 50000, 20000, 0},
                                               {0, 60000, 60000, 0},
                                               {0, 100000, 0, kStop}}));
  int32_t s, e;
  p.GetAudioSelection(s, e);  // repeat paste: the next paste follows
  // 60000 = paste point 50000 + the clip length of 10000.
  EXPECT_EQ(s, 60000);
  EXPECT_EQ(e, 60000);
  ExpectUndoRedo(before, kAUndoPasteRange);

  // Onto a silent track the stop marker stays.
  Select({1}, 0, 0);
  r.CopyAudioRange();  // an empty range copies nothing
  // The clip still ends at 30000, so the empty copy left the earlier clip in place.
  EXPECT_EQ(r.ClipEnd(), 30000);
  Select({2}, 70000, 70000);
  // Track 2 has no events, so no region resumes after the paste and the clip's own stop at 80000
  // is kept.
  r.PasteAudioRange();
  const std::vector<Ev> all = Events(p.Live());
  std::vector<Ev> onTwo;
  for (const Ev& x : all) {
    if (x.track == 2) onTwo.push_back(x);
  }
  EXPECT_EQ(onTwo, (std::vector<Ev>{{2, 70000, 20000, 0}, {2, 80000, 0, kStop}}));
  EXPECT_EQ(p.Live().Track(2)->EventCount, 2);
  EXPECT_FALSE(p.Live().Track(2)->Flags & ATF_ENABLED);  // made from the clipboard's record
}

TEST_F(RegionTest, APasteMakesAMidiOnlyPlayModePlayAudioBeforeTheEditBegins) {
  TenSeconds(0);
  Select({0}, 20000, 30000);
  r.CopyAudioRange();
  // Play mode 0 before the paste; the paste must switch it to 1 before it edits anything.
  f.engine.PlayModeValue.store(0);
  // Cleared after the copy, so only the calls made during the paste are compared.
  f.seam.calls.clear();
  Select({0}, 50000, 50000);
  r.PasteAudioRange();
  EXPECT_EQ(p.GetPlayMode(), 1);
  // The mode's own suspend and resume, then the paste's.
  EXPECT_EQ(f.seam.calls, (std::vector<std::string>{"Suspend(true)", "Resume", "Suspend(true)", "Resume"}));
  // Reset to 0 to check that deleting time switches the mode in the same way.
  f.engine.PlayModeValue.store(0);
  Select({0}, 0, 10000);
  r.ShiftAudioTime(kShiftDeleteTime);
  EXPECT_EQ(p.GetPlayMode(), 1);
}

TEST_F(RegionTest, WithoutRepeatPasteTheSelectionStays) {
  // With repeat paste off, the selection does not move to the end of what was pasted.
  SetRepeatPaste(f.song, false);
  TenSeconds(0);
  Select({0}, 20000, 30000);
  r.CopyAudioRange();
  Select({0}, 50000, 50000);
  r.PasteAudioRange();
  int32_t s, e;
  p.GetAudioSelection(s, e);
  EXPECT_EQ(s, 50000);
}

TEST_F(RegionTest, CopyTakesContinuationsAutomationAndStopsAtTheEnd) {
  // Playing from offset 100 but stopped at 20000, so track 0 gets no continuation at the range
  // start.
  Add(0, 0, 100, 0);
  Add(0, 20000, 0, kStop);  // a stop marker exactly at the start is not copied
  // A region that begins inside the range is copied as it is, keeping its own offset of 50.
  Add(0, 24000, 50, 1);
  Add(0, 26000, 0, kAutomationWord | 5 << 16 | 300);
  // Copied as a continuation at 20000 with offset 20000 - 10000 = 10000.
  Add(1, 10000, 0, 2);  // sounding through the whole range, no event in it
  Add(2, 5000, 0, 3);
  Add(2, 15000, 0, kStop);  // silent in the range
  Add(3, 22000, 0, 1);      // not selected
  r.SortAudioEvents(kLiveLayer);
  // Track 9 is selected but has no record, and track 3 is deselected right after, so neither of
  // them adds to the clip.
  Select({0, 1, 2, 3, 9}, 20000, 30000);
  p.SetATrackSelected(3, false);
  r.CopyAudioRange();
  // Sorted by start: track 1's continuation at 20000 comes first; tracks 0 and 1 still sound at
  // 30000 and get stops there, while track 2 gets none.
  EXPECT_EQ(Events(p.Layer(kClipboardLayer)), (std::vector<Ev>{{1, 20000, 10000, 2},
                                                                {0, 24000, 50, 1},
                                                                {0, 26000, 0, kAutomationWord | 5 << 16 | 300},
                                                                {0, 30000, 0, kStop},
                                                                {1, 30000, 0, kStop}}));
  EXPECT_EQ(r.ClipTrackCount(), 3);  // tracks 0, 1 and 2; 9 does not exist
  // Track 2 is in the clip with no events, because it was silent through the whole range.
  EXPECT_EQ(p.Layer(kClipboardLayer).Track(2)->EventCount, 0);
}

TEST_F(RegionTest, InsertTimeMovesEverythingFromTheStartOnAndDeleteTimeBringsItBack) {
  TenSeconds(0);
  Add(0, 45000, 0, kAutomationWord | 400);
  r.SortAudioEvents(kLiveLayer);
  const std::string before = Dump(p);
  Select({0}, 20000, 30000);
  // Inserting 10000 at 20000 stops the region at 20000 and resumes it at 30000 with offset 20000;
  // everything later moves by 10000: 45000 becomes 55000 and 100000 becomes 110000.
  r.ShiftAudioTime(kShiftInsertTime);
  EXPECT_EQ(Events(p.Live()), (std::vector<Ev>{{0, 0, 0, 0},
                                               {0, 20000, 0, kStop},
                                               {0, 30000, 20000, 0},
                                               {0, 55000, 0, kAutomationWord | 400},
                                               {0, 110000, 0, kStop}}));
  ExpectUndoRedo(before, kAUndoInsertTime);
  int32_t s, e;
  p.GetAudioSelection(s, e);
  EXPECT_EQ(s, 20000);  // the selection stays
  EXPECT_EQ(e, 30000);

  // Undoes the insert, so the delete below works on the original events.
  p.AudioUndoRedo(false);
  const std::string again = Dump(p);
  r.ShiftAudioTime(kShiftDeleteTime);
  // Deleting 20000 to 30000 resumes the region at 20000 with offset 30000, skipping 10000;
  // everything later moves back: 45000 becomes 35000 and 100000 becomes 90000.
  EXPECT_EQ(Events(p.Live()), (std::vector<Ev>{{0, 0, 0, 0},
                                               {0, 20000, 30000, 0},
                                               {0, 35000, 0, kAutomationWord | 400},
                                               {0, 90000, 0, kStop}}));
  ExpectUndoRedo(again, kAUndoDeleteTime);
}

TEST_F(RegionTest, InsertPasteOpensAGapOfTheClipboardsLengthAndFillsIt) {
  TenSeconds(0);
  Select({0}, 20000, 25000);
  r.CopyAudioRange();  // half a second from 2 s
  const std::string before = Dump(p);
  Select({0}, 60000, 60000);
  // A gap of the clip's 5000 opens at 60000: the clip plays from 60000 with offset 20000, the
  // region resumes at 65000 with offset 60000, and the stop moves from 100000 to 105000.
  r.ShiftAudioTime(kShiftInsertPaste);
  EXPECT_EQ(Events(p.Live()), (std::vector<Ev>{{0, 0, 0, 0},
                                               {0, 60000, 20000, 0},
                                               {0, 65000, 60000, 0},
                                               {0, 105000, 0, kStop}}));
  EXPECT_EQ(r.ClipStart(), 20000);  // the clipboard is the user's again
  // The same two events that the copy put there, unchanged by the insert paste.
  EXPECT_EQ(Events(p.Layer(kClipboardLayer)), (std::vector<Ev>{{0, 20000, 20000, 0}, {0, 25000, 0, kStop}}));
  ExpectUndoRedo(before, kAUndoInsertPaste);
}

TEST_F(RegionTest, AStopMarkerAtTheStartOfTheNextRegionVanishesOnPaste) {
  Add(0, 0, 0, 0);
  Add(0, 30000, 0, kStop);
  Add(0, 30000, 0, 1);
  Add(0, 50000, 0, kStop);
  Add(0, 50000, 0, kAutomationWord | 300);
  r.SortAudioEvents(kLiveLayer);
  // The stop at 30000 goes because another region starts on the same track at that time; the stop
  // at 50000 stays, since only an automation point follows it.
  r.PruneAudioEvents();
  EXPECT_EQ(Events(p.Live()), (std::vector<Ev>{{0, 0, 0, 0}, {0, 30000, 0, 1}, {0, 50000, 0, kStop},
                                               {0, 50000, 0, kAutomationWord | 300}}));
  EXPECT_EQ(p.Live().Track(0)->EventCount, 4);
}

TEST_F(RegionTest, ThreeClipboardTracksOntoTwoSelectedTracksUseTheFirstTwo) {
  for (int t : {0, 1, 2}) {
    // Track t plays word t, so the expected list shows which clip track landed where.
    Add(t, 0, 0, t);
    Add(t, 10000, 0, kStop);
  }
  r.SortAudioEvents(kLiveLayer);
  Select({0, 1, 2}, 0, 10000);
  r.CopyAudioRange();
  EXPECT_EQ(r.ClipTrackCount(), 3);
  const std::string before = Dump(p);
  // With tracks 5 and 7 selected, clip tracks 0 and 1 go there and clip track 2 is dropped.
  Select({5, 7}, 40000, 40000);
  r.PasteAudioRange();
  std::vector<Ev> pasted;
  for (const Ev& e : Events(p.Live())) {
    if (e.track >= 5) pasted.push_back(e);
  }
  // Both starts at 40000 and both stops at 40000 + 10000 = 50000.
  EXPECT_EQ(pasted, (std::vector<Ev>{{5, 40000, 0, 0}, {7, 40000, 0, 1}, {5, 50000, 0, kStop}, {7, 50000, 0, kStop}}));
  EXPECT_FALSE(p.ATrackExists(6));
  ExpectUndoRedo(before, kAUndoPasteRange);
}

TEST_F(RegionTest, WholeTracksCopyCutDeleteAndPaste) {
  TenSeconds(0);
  Add(2, 5000, 0, 1);
  r.SortAudioEvents(kLiveLayer);
  // The volume and solo are part of the copied record, so they travel with the paste.
  p.SetATrackVolume(0, 100, 0);
  p.SetATrackSolo(0, true);
  Select({0}, 0, 0);
  r.CopyAudioTracks();
  EXPECT_EQ(r.ClipKind(), kAudioClipTracks);
  EXPECT_TRUE(p.AudioCanPaste(kAudioTargetTracks));
  EXPECT_FALSE(p.AudioCanPaste(kAudioTargetTime));

  // Onto an existing track: its record gives way, its events too.
  std::string before = Dump(p);
  Select({2}, 0, 0);
  // Track 2's record and its event at 5000 give way to track 0's: volume 100, solo on, two events.
  r.PasteAudioTracks();
  EXPECT_EQ(p.GetATrackVolume(2), 100);
  // Tracks 0 and 2 are both soloed now.
  EXPECT_EQ(p.ATrackSoloCount(), 2);
  EXPECT_EQ(p.Live().Track(2)->EventCount, 2);
  std::vector<Ev> two;
  for (const Ev& e : Events(p.Live())) {
    if (e.track == 2) two.push_back(e);
  }
  EXPECT_EQ(two, (std::vector<Ev>{{2, 0, 0, 0}, {2, 100000, 0, kStop}}));
  ExpectUndoRedo(before, kAUndoPasteTracks);

  before = Dump(p);
  Select({0}, 0, 0);
  r.CutAudioTracks();
  EXPECT_FALSE(p.ATrackExists(0));
  EXPECT_EQ(p.ATrackSoloCount(), 1);
  // Only track 2's two events remain after the cut.
  EXPECT_EQ(Events(p.Live()).size(), 2u);
  ExpectUndoRedo(before, kAUndoCutTracks);

  before = Dump(p);
  Select({2}, 0, 0);
  r.DeleteAudioTracks();
  EXPECT_FALSE(p.ATrackExists(2));
  EXPECT_EQ(p.ATrackSoloCount(), 0);
  EXPECT_TRUE(Events(p.Live()).empty());
  ExpectUndoRedo(before, kAUndoDeleteTracks);
}

TEST_F(RegionTest, CutARangeCopiesThenDeletesUnderItsOwnLabel) {
  TenSeconds(0);
  const std::string before = Dump(p);
  Select({0}, 20000, 30000);
  r.CutAudioRange();
  EXPECT_EQ(Events(p.Layer(kClipboardLayer)), (std::vector<Ev>{{0, 20000, 20000, 0}, {0, 30000, 0, kStop}}));
  // The live layer is left with the four events that a range delete leaves.
  EXPECT_EQ(Events(p.Live()).size(), 4u);
  ExpectUndoRedo(before, kAUndoCutRange);
}

TEST_F(RegionTest, EntriesCopiedToTheClipboardStopWhereTheyEndOrAtTheEndOfTheChoice) {
  // Lengths 1 s (16-bit), 2 s (24-bit), 0.5 s (16-bit): length = data bytes
  // over the bytes of a sample.
  auto set = [&](int i, int32_t bytes, int bits) {
    p.Live().Entries.Get(i).DataBytes = bytes;
    p.Live().Entries.Get(i).Bits = bits;
  };
  set(0, 96000, 16);
  set(1, 288000, 24);
  set(2, 48000, 16);
  // The choice runs from 1000 to 15000, moved to start at 0: each track plays from offset 1000 and
  // stops at its entry's end less 1000 (entry 2 at 5000 - 1000 = 4000, entry 0 at 10000 - 1000 =
  // 9000), or at the choice end 15000 - 1000 = 14000 for the 2 s entry 1.
  EXPECT_TRUE(r.CopyAudioEntriesToClipboard({0, 1, 2}, 15000, 1000));
  EXPECT_EQ(Events(p.Layer(kClipboardLayer)), (std::vector<Ev>{{0, 0, 1000, 0},
                                                                {1, 0, 1000, 1},
                                                                {2, 0, 1000, 2},
                                                                {2, 4000, 0, kStop},
                                                                {0, 9000, 0, kStop},
                                                                {1, 14000, 0, kStop}}));
  // The clip ends at its latest stop.
  EXPECT_EQ(r.ClipEnd(), 14000);
  // With three entries, the first two tracks get pans of -256 and 256; the single-entry copy below
  // gets 0.
  EXPECT_EQ(p.Layer(kClipboardLayer).Track(0)->Pan, -256);
  EXPECT_EQ(p.Layer(kClipboardLayer).Track(1)->Pan, 256);
  EXPECT_TRUE(p.AudioCanInsert(kAudioTargetTime));

  // A choice past every end: the longest ends by itself.
  EXPECT_TRUE(r.CopyAudioEntriesToClipboard({1}, 30000, 0));
  EXPECT_EQ(Events(p.Layer(kClipboardLayer)), (std::vector<Ev>{{0, 0, 0, 1}}));
  EXPECT_EQ(p.Layer(kClipboardLayer).Track(0)->Pan, 0);
  EXPECT_EQ(r.ClipEnd(), 20000);
  // 17 is not an entry, so the copy fails.
  EXPECT_FALSE(r.CopyAudioEntriesToClipboard({17}, 30000, 0));
}

}  // namespace
}  // namespace tw
