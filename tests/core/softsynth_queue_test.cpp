// Soft-synth queues: the table's take-out order, the scheduler's due samples,
// live messages, the inbox's room for note-offs, the hand-over to the
// plug-ins, and a chord larger than a queue leaving no note hanging.

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <thread>

#include "playback_fixture.h"

namespace tw::test {
namespace {

// Records each call a test synth receives: which slot, the message, and the offset, with -1
// marking a call through the entry that takes no offset.
struct Posted {
  int slot;
  uint32_t msg;
  int offset;  // -1: through PostMIDIMessage
  bool operator==(const Posted&) const = default;
};
// Global because the plug-in entries are plain function pointers with no context. The fixture
// clears it before each test.
std::vector<Posted> gPosted;
int gShown = 0;

// One instantiation per slot, so each function pointer records its own slot number.
template <int Slot>
void TW_STDCALL Post(uint32_t msg) {
  gPosted.push_back({Slot, msg, -1});
}
template <int Slot>
void TW_STDCALL Post2(uint32_t msg, int32_t offset) {
  gPosted.push_back({Slot, msg, offset});
}
// GetSoftSynthName returns the part after '|', as NameAndEditorOfTheFirstSynth checks, so this
// synth shows as "Test Synth".
const char* TW_STDCALL Name() { return "TSyn|Test Synth"; }
void TW_STDCALL Show() { ++gShown; }
// A synth that lets exceptions out of its entries.
void TW_STDCALL ThrowingPost(uint32_t) { throw std::runtime_error("synth failed"); }
void TW_STDCALL ThrowingPost2(uint32_t, int32_t) { throw std::runtime_error("synth failed"); }
const char* TW_STDCALL ThrowingName() { throw std::runtime_error("synth failed"); }
void TW_STDCALL ThrowingShow() { throw std::runtime_error("synth failed"); }

// Audio tracks 0 and 1 are in use; track 0 has a synth exporting
// PostMIDIMessage2 in slot 0 and one exporting only PostMIDIMessage in slot 1.
class Synths : public TPlaybackAudioSeam {
 public:
  Synths() {
    for (TPlugRec* p : {&first, &second}) {
      p->IsSSynth = 2;
      p->Loaded = 1;
      p->GetPlugName = &Name;
      p->Show = &Show;
    }
    first.PostMIDIMessage = &Post<0>;
    first.PostMIDIMessage2 = &Post2<0>;
    second.PostMIDIMessage = &Post<1>;
  }
  bool AudioTrackInUse(int track) override { return track == 0 || track == 1; }
  // Only audio track 0 has synths. Slot 0 gives the player the offset-taking entry, slot 1 only
  // the plain one, and any other slot is empty.
  const TPlugRec* SynthSlotPlugin(int track, int slot) override {
    if (track != 0) return nullptr;
    return slot == 0 ? &first : slot == 1 ? &second : nullptr;
  }
  TPlugRec first;
  TPlugRec second;
};

// Filling all kCapacity (128) places makes the next Add fail and leaves the table unchanged. Due
// is a double, so 3e9 and 2.5e9, past 2^31 samples, still order correctly. On equal Due, Earliest
// returns the lower index (0 before 3).
TEST(TSSEvents, TableOrderAndLimits) {
  TSSEvents q;
  for (int i = 0; i < TSSEvents::kCapacity; ++i) ASSERT_TRUE(q.Add({3, 1000.0 + i, 0x90}));
  EXPECT_FALSE(q.Add({3, 0, 0x80})) << "the 129th entry";
  EXPECT_EQ(q.Count(), 128);
  EXPECT_EQ(q.Entry(q.Earliest()).Due, 1000.0) << "unchanged by the refused entry";

  TSSEvents r;
  r.Add({3, 50, 1});
  r.Add({3, 3e9, 2});    // beyond 2^31 samples
  r.Add({3, 2.5e9, 3});
  r.Add({3, 50, 4});     // ties with index 0
  EXPECT_EQ(r.Earliest(), 0);
  r.Remove(0);
  EXPECT_EQ(r.Earliest(), 3);
  r.Remove(3);
  EXPECT_EQ(r.Top(), 2);
  // Of the two entries left, 2.5e9 is due earlier than 3e9, so message 3 comes next.
  EXPECT_EQ(r.Entry(r.Earliest()).Msg, 3u);
  r.Remove(2);
  r.Remove(1);
  EXPECT_EQ(r.Earliest(), -1);
  EXPECT_EQ(r.Top(), 0);
}

// Post fills an inbox whose last kNoteOffReserve places take only note-offs. Collect moves inbox
// entries into free table places in posting order, up to the table's 128, and returns how many it
// moved.
TEST(TSSEvents, TheInboxKeepsRoomForNoteOffsAndHandsEntriesOverInOrder) {
  TSSEvents q;
  const int others = TSSEvents::kInboxCapacity - TSSEvents::kNoteOffReserve;
  for (int i = 0; i < others; ++i) ASSERT_TRUE(q.Post({3, 0, 0xB0u | static_cast<uint32_t>(i) << 16}));
  EXPECT_FALSE(q.Post({3, 0, 0x7F3C90})) << "a note-on finds only the note-off reserve";
  for (int i = 0; i < TSSEvents::kNoteOffReserve; ++i) ASSERT_TRUE(q.Post({3, 0, 0x3C80}));
  EXPECT_EQ(q.Pending(), TSSEvents::kInboxCapacity);

  EXPECT_EQ(q.Collect(), TSSEvents::kCapacity);
  EXPECT_EQ(q.Entry(0).Msg, 0xB0u);
  EXPECT_EQ(q.Entry(127).Msg, 0xB0u | 127u << 16);
  q.Remove(q.Earliest());
  // Removing one entry frees one place, so the next Collect moves one entry, number 128. It lands
  // at index 0 because the earliest entry, the first posted, was the one removed.
  EXPECT_EQ(q.Collect(), 1) << "one place, one entry";
  EXPECT_EQ(q.Entry(0).Msg, 0xB0u | 128u << 16);
}

class SoftSynthTest : public PlaybackFixture {
 protected:
  // The engine runs at 44100 Hz in buffers of 512 frames with four buffers in the ring. That gives
  // the sample numbers below.
  SoftSynthTest() {
    gPosted.clear();
    gShown = 0;
    engine.ASampleRate.store(44100);
    engine.EngineBufSamples.store(1024);  // 512 frames
    engine.EngineBufCount.store(4);
    player.SetAudioSeam(&synths);
    player.synths.ResetSoftSynthQueues();
    MakeTrack(3, 0, 64);
  }
  // Detaches the seam before the synths member is destroyed, so the player never holds a pointer
  // to it.
  ~SoftSynthTest() override { player.SetAudioSeam(nullptr); }
  // Drains a queue into a vector: it collects the inbox first, then repeatedly takes and removes
  // the earliest entry, so the result comes out sorted by Due.
  std::vector<SSEventPack> Queued(int audioTrack) {
    std::vector<SSEventPack> out;
    TSSEvents* q = player.synths.Queue(audioTrack);
    q->Collect();
    for (int i = q->Earliest(); i >= 0; i = q->Earliest()) {
      out.push_back(q->Entry(i));
      q->Remove(i);
    }
    return out;
  }
  Synths synths;
};

TEST_F(SoftSynthTest, QueuesExistForTheAudioTracksInUse) {
  EXPECT_NE(player.synths.Queue(0), nullptr);
  EXPECT_NE(player.synths.Queue(1), nullptr);
  EXPECT_EQ(player.synths.Queue(2), nullptr);
}

// The scheduler's horizon and positions use units of 0.1 ms, so 10000 is one second. 960 ticks
// last 5000 units, and the note-off is placed one unit early at 4999, giving 22046 samples.
TEST_F(SoftSynthTest, ANoteOf960TicksIsDueAtSample0WithItsNoteOffAt22046) {
  Note(3, 0, 60, 100, 960);
  player.synths.ScheduleSoftSynthEvents(10000);
  const std::vector<SSEventPack> q = Queued(0);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].Due, 0);
  EXPECT_EQ(q[0].Msg, 0x643C90u);
  EXPECT_EQ(q[1].Due, 22046) << "rint(44100 x 4999 / 10000): 0.1 ms before the note's end";
  EXPECT_EQ(q[1].Msg, 0x3C80u);
  EXPECT_EQ(player.synths.SynthCursor(), 1);
}

// The note starts at tick 960, which is 5000 units or 22050 samples. That is 11025 samples after
// the 250 ms buffer start, plus the 10 × 512 = 5120 frames already mixed. The off at 9999 units is
// 44096 samples, so 33071 + 5120. Transpose moves key 60 to 48 (0x30), and the off keeps velocity
// 0x33.
TEST_F(SoftSynthTest, DueSamplesCountTheBuffersMixedAndOffsetsApply) {
  song.SetTrackTranspose(3, -12);
  Note(3, 960, 60, 100, 960, 0x33);
  engine.APlayPos.store(2500);      // the buffer being mixed starts at 250 ms
  engine.AClockBuffers.store(10);  // after 10 buffers of 512 frames
  player.synths.ScheduleSoftSynthEvents(10000);
  const std::vector<SSEventPack> q = Queued(0);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].Due, 11025 + 5120);  // 250 ms after the buffer, plus the frames mixed
  EXPECT_EQ(q[0].Msg, 0x643090u);
  EXPECT_EQ(q[1].Due, 33071 + 5120);
  EXPECT_EQ(q[1].Msg, 0x333080u);
}

// A zero-length note gets no early note-off, because that would precede its note-on. Both events
// fall due at 22050 and come out note-on first. Only entries due below the 22051 limit are taken.
TEST_F(SoftSynthTest, AZeroLengthNotesNoteOffIsDueWithItsNoteOnAndComesOutAfterIt) {
  Note(3, 960, 60, 100, 0);
  player.synths.ScheduleSoftSynthEvents(10000);
  TakenSSEvent taken[4];
  const int track0[] = {0};
  ASSERT_EQ(player.synths.TakeDueEvents(track0, 22051, taken), 2);
  EXPECT_EQ(taken[0].Entry.Msg, 0x643C90u);
  EXPECT_EQ(taken[0].Entry.Due, 22050);
  EXPECT_EQ(taken[1].Entry.Msg, 0x3C80u);
  EXPECT_EQ(taken[1].Entry.Due, 22050);
}

// 4000 units is 0.4 s, or tick 768. The cursor steps past the muted note at tick 0 without queuing
// it, so after unmuting only the note at tick 960 (key 62) is queued.
TEST_F(SoftSynthTest, MutedTracksAreSkippedAndUnmutingCountsFromTheCursor) {
  song.SetTrackMute(3, true);
  Note(3, 0, 60, 100, 10);
  Note(3, 960, 62, 100, 10);
  player.synths.ScheduleSoftSynthEvents(4000);  // up to tick 768
  EXPECT_EQ(player.synths.SynthCursor(), 1);
  song.SetTrackMute(3, false);
  player.synths.ScheduleSoftSynthEvents(10000);
  const std::vector<SSEventPack> q = Queued(0);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].Msg, 0x643E90u);
}

// While the sequencer is locked the scheduler does nothing, and its cursor stays at 0 until the
// lock is released.
TEST_F(SoftSynthTest, SchedulerSkipsWhileTheSongIsBusy) {
  Note(3, 0, 60, 100, 10);
  song.LockSequencer(true);
  player.synths.ScheduleSoftSynthEvents(10000);
  EXPECT_EQ(player.synths.SynthCursor(), 0);
  song.LockSequencer(false);
  player.synths.ScheduleSoftSynthEvents(10000);
  EXPECT_EQ(player.synths.SynthCursor(), 1);
}

// A live message is due at the current sample, 44100 after the clock advances by 1000, plus one
// ring of 4 × 512 frames. Messages sent to a track routed to a soft synth land in the same queue.
TEST_F(SoftSynthTest, LiveMessagesAreDueOneBufferRingAfterNow) {
  clock.Advance(1000);
  player.synths.QueueSoftSynthMessage(3, 0, 0x6407B0);
  player.output.SendTrackMessage(3, 0x643C90);  // a soft-synth port routes to the queue
  const std::vector<SSEventPack> q = Queued(0);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].Due, 44100 + 512 * 4);
  EXPECT_EQ(q[1].Msg, 0x643C90u);
  player.synths.QueueSoftSynthMessage(3, 5, 0x6407B0);  // no queue: nothing
}

// Entries from both queues come out in Due order, with the lower audio track first on a tie.
// Taking stops at entries due at or past the limit of 512, so the entry due at 600 stays behind.
TEST_F(SoftSynthTest, TakeOutGoesByDueThenByTrackAndStopsAtTheBufferEnd) {
  TSSEvents* a = player.synths.Queue(0);
  TSSEvents* b = player.synths.Queue(1);
  a->Add({3, 100, 1});
  a->Add({3, 40, 2});
  b->Add({4, 40, 3});
  b->Add({4, 10, 4});
  a->Add({3, 600, 5});
  const int group[] = {0, 1};
  TakenSSEvent taken[8];
  ASSERT_EQ(player.synths.TakeDueEvents(group, 512, taken), 4);
  EXPECT_EQ(taken[0].Entry.Msg, 4u);
  EXPECT_EQ(taken[1].Entry.Msg, 2u) << "equal Due: the lower track first";
  EXPECT_EQ(taken[1].AudioTrack, 0);
  EXPECT_EQ(taken[2].Entry.Msg, 3u);
  EXPECT_EQ(taken[3].Entry.Msg, 1u);
  EXPECT_EQ(a->Count(), 1);
  EXPECT_EQ(player.synths.TakeDueEvents(group, 1024, std::span(taken, 0)), 0) << "no room asked";
}

// A synth with the offset-taking entry receives the offset of 17, one with only the plain entry is
// called without it, and an empty slot gets nothing. The key monitor follows what was delivered,
// so key 60 ends up released.
TEST_F(SoftSynthTest, SendSoftSynthMessagePrefersTheOffsetEntryAndFeedsTheMonitor) {
  player.synths.SendSoftSynthMessage(0, {3, 0, 0x643C90}, 0, 17);
  player.synths.SendSoftSynthMessage(0, {3, 0, 0x3C80}, 1, 17);
  player.synths.SendSoftSynthMessage(0, {3, 0, 0x3C80}, 2, 17);  // an empty slot
  EXPECT_EQ(gPosted, (std::vector<Posted>{{0, 0x643C90, 17}, {1, 0x3C80, -1}}));
  EXPECT_FALSE(player.output.IsTrackKeyDown(0, 60));
  player.synths.SendSoftSynthMessage(0, {3, 0, 0x643E90}, 0, 0);
  EXPECT_TRUE(player.output.IsTrackKeyDown(0, 62));
}

// Flush sends every queued and inbox entry to each slot in Due order with offset 0, then a
// note-off for each held key. The note-off keeps the key and velocity (0x504090 becomes 0x504080).
// Both the table and the inbox end up empty.
TEST_F(SoftSynthTest, FlushHandsEverythingPendingToTheSlotsAndReleasesHeldKeys) {
  rec.SetCurrentTrack(song, 3);
  Input(0x504090);  // a key held on the synth's track
  player.synths.Queue(0)->Add({3, 5000, 0x643C90});
  player.synths.QueueSoftSynthMessage(3, 0, 0x2A07B0);
  player.synths.FlushSoftSynthQueues();
  // The live controller is due one buffer ring after now, before the note.
  EXPECT_EQ(gPosted, (std::vector<Posted>{{0, 0x2A07B0, 0},
                                          {1, 0x2A07B0, -1},
                                          {0, 0x643C90, 0},
                                          {1, 0x643C90, -1},
                                          {0, 0x504080, 0},
                                          {1, 0x504080, -1}}));
  EXPECT_EQ(player.synths.Queue(0)->Count(), 0) << "handed over once, not again when due";
  EXPECT_EQ(player.synths.Queue(0)->Pending(), 0);
  EXPECT_EQ(rec.GetHeldNoteTop(), 0);
}

// Every synth entry throws, but the exceptions stay inside the player's calls. The message counts
// as not sent, so the key monitor is not updated. The name falls back to the Name field, trimmed
// after '|'.
TEST_F(SoftSynthTest, AnExceptionFromASynthStaysInTheCallAndTheMessageCountsAsNotSent) {
  synths.first.PostMIDIMessage2 = &ThrowingPost2;
  synths.second.PostMIDIMessage = &ThrowingPost;
  synths.first.GetPlugName = &ThrowingName;
  synths.first.Show = &ThrowingShow;
  synths.first.Name = std::string_view("TSyn|Kept Name");
  player.synths.SendSoftSynthMessage(0, {3, 0, 0x643C90}, 0, 17);
  player.synths.SendSoftSynthMessage(0, {3, 0, 0x643C90}, 1, 17);
  EXPECT_FALSE(player.output.IsTrackKeyDown(0, 60)) << "the monitor shows only what a synth took";
  EXPECT_EQ(player.synths.GetSoftSynthName(0), "Kept Name") << "the name read at loading";
  player.synths.ShowSoftSynth(0);
  EXPECT_EQ(gShown, 0);
  EXPECT_TRUE(gPosted.empty());
}

TEST_F(SoftSynthTest, NameAndEditorOfTheFirstSynth) {
  EXPECT_EQ(player.synths.GetSoftSynthName(0), "Test Synth");
  // Audio track 1 has no synth, so it is named "----" and showing it calls no editor.
  EXPECT_EQ(player.synths.GetSoftSynthName(1), "----");
  player.synths.ShowSoftSynth(0);
  player.synths.ShowSoftSynth(1);
  EXPECT_EQ(gShown, 1);
}

// The position of 5010 units is tick 961.9, which the test calls tick 962. The play index stops at
// the first event at tick 960 or later (index 1). The synth cursor stops at the first event after
// the play position, the note at tick 1920 (index 2).
TEST_F(SoftSynthTest, ResyncCursorsFindsTheFirstEventsAtThePositions) {
  Note(3, 0, 60, 100, 10);
  Note(3, 960, 60, 100, 10);
  Note(3, 1920, 60, 100, 10);
  song.AdvancePosition(960);
  engine.APlayPos.store(5010);  // tick 962
  player.synths.ResyncCursors();
  EXPECT_EQ(song.GetPlayEventIndex(), 1);
  EXPECT_EQ(player.synths.SynthCursor(), 2);
}

// A chord of 200 notes on one synth: the queue holds 128 entries, so the
// scheduler takes the notes in as pairs fit and keeps its cursor for the
// rest; every note sounds and every note ends.
TEST_F(SoftSynthTest, AChordLargerThanTheQueueLeavesNoNoteHanging) {
  // Channels 0 and 1 each take keys 0 to 99, so all 200 notes are distinct and can be tracked by
  // channel and key.
  for (int i = 0; i < 200; ++i) {
    const uint32_t ch = static_cast<uint32_t>(i / 100);
    song.InsertEvent(3, 0, 960, 960, 0x640090u | ch | static_cast<uint32_t>(i % 100) << 8, 0, false);
  }
  constexpr int kFrames = 512;
  std::map<uint32_t, int> down;  // channel | key << 8 -> note-ons minus note-offs
  int ons = 0;
  int offs = 0;
  TakenSSEvent taken[256];
  const int group[] = {0};
  // Each pass simulates one mixed buffer: it schedules four buffers ahead and takes what falls due
  // within the current buffer. The 400-buffer cap ends the loop if notes never complete.
  for (int64_t buffer = 0; buffer < 400 && (ons < 200 || offs < 200); ++buffer) {
    engine.AClockBuffers.store(buffer);
    engine.APlayPos.store(static_cast<double>(buffer) * kFrames * 10000 / 44100);
    player.synths.ScheduleSoftSynthEvents(static_cast<double>(buffer + 4) * kFrames * 10000 / 44100);
    const int n = player.synths.TakeDueEvents(group, static_cast<double>(buffer + 1) * kFrames, taken);
    for (int i = 0; i < n; ++i) {
      const uint32_t msg = taken[i].Entry.Msg;
      // Masks out the velocity and status, leaving key and channel, so a note-on and its note-off
      // share a map entry.
      const uint32_t note = msg & 0x7F0F;
      if ((msg & 0xF0) == 0x90) {
        ++ons;
        EXPECT_EQ(++down[note], 1) << "a note started twice";
      } else {
        ++offs;
        EXPECT_EQ(--down[note], 0) << "a note-off before its note-on";
      }
    }
  }
  EXPECT_EQ(ons, 200);
  EXPECT_EQ(offs, 200);
}

// Producers on several threads post into one queue while the mixing thread
// collects: nothing is lost and each producer's entries keep their order.
TEST(SoftSynthQueueThreads, ProducersAndTheMixingThread) {
  TSSEvents q;
  constexpr int kProducers = 3;
  constexpr int kEach = 2000;
  std::atomic<int> done{0};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) {
        // Note-offs: they wait for room rather than being dropped.
        q.Post({p, static_cast<double>(i), 0x80u | static_cast<uint32_t>(i) << 8});
      }
      done.fetch_add(1);
    });
  }
  std::vector<int> next(kProducers, 0);
  int taken = 0;
  while (taken < kProducers * kEach) {
    q.Collect();
    // Entries are taken by scanning every table place after each Collect, and the loop yields
    // until all 6000 entries have arrived.
    for (int i = 0; i < TSSEvents::kCapacity; ++i) {
      if (!q.IsUsed(i)) continue;
      const SSEventPack e = q.Entry(i);
      ASSERT_EQ(static_cast<int>(e.Due), next[e.Track]) << "producer " << e.Track;
      ++next[e.Track];
      q.Remove(i);
      ++taken;
    }
    if (taken < kProducers * kEach) std::this_thread::yield();
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(done.load(), kProducers);
  EXPECT_EQ(q.Pending(), 0);
}

}  // namespace
}  // namespace tw::test
