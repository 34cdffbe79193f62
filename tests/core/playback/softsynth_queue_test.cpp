// Soft-synth queues: the table's take-out order, the scheduler's due samples,
// live messages, the inbox's room for note-offs, the hand-over to the
// plug-ins, a chord larger than a queue leaving no note hanging, a full queue
// holding up no other synth, and producers that never wait.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>

#include "platform/rt/bounded_wait.h"
#include "platform/rt/status_messages.h"
#include "tests/core/playback_fixture.h"

namespace tw::test {
namespace {

struct Posted {
  int slot;
  uint32_t msg;
  int offset;  // -1: through PostMIDIMessage
  bool operator==(const Posted&) const = default;
};
std::vector<Posted> gPosted;
int gShown = 0;

template <int Slot>
void TW_STDCALL Post(uint32_t msg) {
  gPosted.push_back({Slot, msg, -1});
}
template <int Slot>
void TW_STDCALL Post2(uint32_t msg, int32_t offset) {
  gPosted.push_back({Slot, msg, offset});
}
const char* TW_STDCALL Name() { return "TSyn|Test Synth"; }
void TW_STDCALL Show() { ++gShown; }
// A synth that lets exceptions out of its entries.
void TW_STDCALL ThrowingPost(uint32_t) { throw std::runtime_error("synth failed"); }
void TW_STDCALL ThrowingPost2(uint32_t, int32_t) { throw std::runtime_error("synth failed"); }
const char* TW_STDCALL ThrowingName() { throw std::runtime_error("synth failed"); }
void TW_STDCALL ThrowingShow() { throw std::runtime_error("synth failed"); }

// Audio tracks 0 and 1 are in use; track 0 has a synth exporting
// PostMIDIMessage2 in slot 0 and one exporting only PostMIDIMessage in slot 1.
class Synths : public SequencerEngine {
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
  const TPlugRec* SynthSlotPlugin(int track, int slot) override {
    if (track != 0) return nullptr;
    return slot == 0 ? &first : slot == 1 ? &second : nullptr;
  }
  TPlugRec first;
  TPlugRec second;
};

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
  EXPECT_EQ(r.Entry(r.Earliest()).Msg, 3u);
  r.Remove(2);
  r.Remove(1);
  EXPECT_EQ(r.Earliest(), -1);
  EXPECT_EQ(r.Top(), 0);
  // Equal Due: the entry added first, also when a later one took a freed
  // place below it (a live note-on and its note-off in the same millisecond).
  TSSEvents live;
  live.Add({5, 10, 0x3C90});
  live.Add({5, 10, 0x3E90});
  live.Remove(0);
  live.Add({5, 10, 0x3E80});  // into place 0
  EXPECT_EQ(live.Entry(live.Earliest()).Msg, 0x3E90u);
  live.Remove(live.Earliest());
  EXPECT_EQ(live.Entry(live.Earliest()).Msg, 0x3E80u);
}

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
  EXPECT_EQ(q.Collect(), 1) << "one place, one entry";
  EXPECT_EQ(q.Entry(0).Msg, 0xB0u | 128u << 16);
}

// Follows the notes that reach a synth, per track, channel and key: a key
// never starts twice before it ends. A note-off of a key that is not down is
// counted apart: harmless for a live note whose note-on found the inbox full,
// a fault for the song's notes.
struct KeyWatch {
  void See(const SSEventPack& e) {
    const uint32_t key = (e.Msg & 0x7F0F) | static_cast<uint32_t>(e.Track) << 16;
    if ((e.Msg & 0xF0) == 0x90) {
      ++ons;
      if (down[key]) ++faults;
      down[key] = 1;
    } else if ((e.Msg & 0xF0) == 0x80) {
      ++offs;
      if (!down[key]) ++strayOffs;
      down[key] = 0;
    }
  }
  int Sounding() const {
    int n = 0;
    for (const auto& [key, d] : down) n += d;
    return n;
  }
  std::map<uint32_t, int> down;
  int ons = 0;
  int offs = 0;
  int faults = 0;
  int strayOffs = 0;
};

class SoftSynthTest : public PlaybackFixture {
 protected:
  SoftSynthTest() {
    gPosted.clear();
    gShown = 0;
    engine.ASampleRate.store(44100);
    engine.EngineBufSamples.store(1024);  // 512 frames
    engine.EngineBufCount.store(4);
    engine.AEngineState.store(kEngineOpen);  // a mix pass takes the queues out
    player.SetServices({.engine = &synths});
    player.synths.ResetSoftSynthQueues();
    MakeTrack(3, 0, 64);
  }
  ~SoftSynthTest() override { player.SetServices({}); }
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
  // Mixes buffer `buffer` of 512 frames by hand: the engine's clock moves
  // to it, the scheduler looks four buffers ahead, and the entries due in it
  // are taken out of the queues of each group.
  void MixBuffer(int64_t buffer, std::initializer_list<std::span<const int>> groups,
                 std::vector<TakenSSEvent>& out) {
    engine.AClockBuffers.store(buffer);
    engine.APlayPos.store(static_cast<double>(buffer) * kFrames * 10000 / 44100);
    player.synths.ScheduleSoftSynthEvents(static_cast<double>(buffer + 4) * kFrames * 10000 / 44100);
    TakenSSEvent taken[256];
    for (std::span<const int> group : groups) {
      const int n = player.synths.TakeDueEvents(group, static_cast<double>(buffer + 1) * kFrames, taken);
      out.insert(out.end(), taken, taken + n);
    }
  }
  static constexpr int kFrames = 512;
  Synths synths;
};

TEST_F(SoftSynthTest, QueuesExistForTheAudioTracksInUse) {
  EXPECT_NE(player.synths.Queue(0), nullptr);
  EXPECT_NE(player.synths.Queue(1), nullptr);
  EXPECT_EQ(player.synths.Queue(2), nullptr);
}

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

TEST_F(SoftSynthTest, SchedulerSkipsWhileTheSongIsBusy) {
  Note(3, 0, 60, 100, 10);
  song.LockSequencer(true);
  player.synths.ScheduleSoftSynthEvents(10000);
  EXPECT_EQ(player.synths.SynthCursor(), 0);
  song.LockSequencer(false);
  player.synths.ScheduleSoftSynthEvents(10000);
  EXPECT_EQ(player.synths.SynthCursor(), 1);
}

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

TEST_F(SoftSynthTest, SendSoftSynthMessagePrefersTheOffsetEntryAndFeedsTheMonitor) {
  player.synths.SendSoftSynthMessage(0, {3, 0, 0x643C90}, 0, 17);
  player.synths.SendSoftSynthMessage(0, {3, 0, 0x3C80}, 1, 17);
  player.synths.SendSoftSynthMessage(0, {3, 0, 0x3C80}, 2, 17);  // an empty slot
  EXPECT_EQ(gPosted, (std::vector<Posted>{{0, 0x643C90, 17}, {1, 0x3C80, -1}}));
  EXPECT_FALSE(player.output.IsTrackKeyDown(0, 60));
  player.synths.SendSoftSynthMessage(0, {3, 0, 0x643E90}, 0, 0);
  EXPECT_TRUE(player.output.IsTrackKeyDown(0, 62));
}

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
  EXPECT_EQ(player.synths.GetSoftSynthName(1), "----");
  player.synths.ShowSoftSynth(0);
  player.synths.ShowSoftSynth(1);
  EXPECT_EQ(gShown, 1);
}

// The track sheet paints the name at every redraw: during an audio
// recording that must not hold the mix off, even while a pass is in flight.
TEST_F(SoftSynthTest, WhileAudioIsRecordedTheNameIsReadWithoutHoldingTheMixOff) {
  synths.first.Name = std::string_view("TSyn|Loaded Name");
  engine.WaitBoundMs.store(100);
  engine.ARecState.store(2);
  ClearStatusMessages();
  std::atomic<int> stage{0};
  std::thread mix([&] {
    ReadPass pass(engine.Busy(kBusySlot));
    stage.store(pass ? 1 : -1);
    while (stage.load() == 1) std::this_thread::yield();
  });
  while (stage.load() == 0) std::this_thread::yield();
  ASSERT_EQ(stage.load(), 1);
  EXPECT_EQ(player.synths.GetSoftSynthName(0), "Loaded Name");
  EXPECT_EQ(player.synths.GetSoftSynthName(1), "----");
  EXPECT_FALSE(engine.Busy(kBusySlot).IsRaised());
  stage.store(2);
  mix.join();
  for (int i = 0; i < kStatusMessageCount; ++i) EXPECT_EQ(GetStatusMessage(i).find("Timeout"), std::string::npos);
  // Once the takes are closed the plug-in is asked again.
  engine.ARecState.store(1);
  EXPECT_EQ(player.synths.GetSoftSynthName(0), "Test Synth");
}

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

// A chord of 200 notes on one synth: the queue holds 128 entries, of which
// the scheduler leaves 16 to live messages, so 56 notes go in with their
// note-offs and the rest are dropped whole; every note that sounds ends.
TEST_F(SoftSynthTest, AChordLargerThanTheQueueLeavesNoNoteHanging) {
  for (int i = 0; i < 200; ++i) {
    const uint32_t ch = static_cast<uint32_t>(i / 100);
    song.InsertEvent(3, 0, 960, 960, 0x640090u | ch | static_cast<uint32_t>(i % 100) << 8, 0, false);
  }
  KeyWatch watch;
  const int group[] = {0};
  for (int64_t buffer = 0; buffer < 400; ++buffer) {
    std::vector<TakenSSEvent> taken;
    MixBuffer(buffer, {group}, taken);
    for (const TakenSSEvent& t : taken) watch.See(t.Entry);
  }
  EXPECT_EQ(watch.faults + watch.strayOffs, 0);
  EXPECT_EQ(watch.ons, (TSSEvents::kCapacity - TSSEvents::kLiveRoom) / 2);
  EXPECT_EQ(watch.offs, watch.ons);
  EXPECT_EQ(player.synths.SynthCursor(), 200) << "the dropped notes are passed";
}

// Audio track 0's synth gets 130 notes held for ten bars, more than its queue
// holds; audio track 1's synth a note at tick 960 (sample 22050, in buffer
// 43). Whether or not queue 0 is ever taken out, the other synth's note comes
// in its buffer, and the notes that found no room in queue 0 are dropped
// whole.
TEST_F(SoftSynthTest, OneFullQueueHoldsUpNoOtherSynth) {
  MakeTrack(4, 1, 65);
  for (int i = 0; i < 130; ++i) {
    song.InsertEvent(3, 0, 38400, 38400, 0x640090u | static_cast<uint32_t>(i / 128) |
                                             static_cast<uint32_t>(i % 128) << 8, 0, false);
  }
  Note(4, 960, 60, 100, 480);
  const int room = TSSEvents::kCapacity - TSSEvents::kLiveRoom;
  struct Row {
    bool drainQueue0;
    int queue0Left;  // entries in queue 0 after the last buffer
  };
  for (const Row& row : {Row{true, 0}, Row{false, room}}) {
    SCOPED_TRACE(row.drainQueue0 ? "queue 0 taken out" : "queue 0 never taken out");
    engine.AClockBuffers.store(0);
    engine.APlayPos.store(0);
    player.synths.ResetSoftSynthQueues();
    player.synths.ResyncCursors();
    KeyWatch synth0;
    int64_t onBuffer = -1;
    int64_t offBuffer = -1;
    const int group0[] = {0};
    const int group1[] = {1};
    for (int64_t buffer = 0; buffer < 2000; ++buffer) {
      std::vector<TakenSSEvent> taken;
      if (row.drainQueue0) {
        MixBuffer(buffer, {group0, group1}, taken);
      } else {
        MixBuffer(buffer, {group1}, taken);
      }
      for (const TakenSSEvent& t : taken) {
        if (t.AudioTrack == 0) synth0.See(t.Entry);
        if (t.AudioTrack == 1 && t.Entry.Msg == 0x643C91u && onBuffer < 0) onBuffer = buffer;
        if (t.AudioTrack == 1 && t.Entry.Msg == 0x3C81u && offBuffer < 0) offBuffer = buffer;
      }
    }
    EXPECT_EQ(onBuffer, 43);
    EXPECT_EQ(offBuffer, 64) << "sample rint(44100 x 7499 / 10000) = 33071";
    EXPECT_EQ(synth0.faults + synth0.strayOffs, 0);
    EXPECT_EQ(synth0.ons, row.drainQueue0 ? room / 2 : 0);
    EXPECT_EQ(synth0.offs, synth0.ons) << "every note that sounded ended";
    EXPECT_EQ(player.synths.Queue(0)->Count(), row.queue0Left);
  }
}

// A live message never makes its sender wait: into a full inbox it is
// dropped at once, and while the engine is closed no mix pass would take it
// out, so it is not kept. The senders are the user-interface thread
// (ReleaseAllNotes, SetTrackPort) and MIDI thru.
TEST_F(SoftSynthTest, LiveMessagesNeverWaitAndNothingAccumulatesWithoutAMixPass) {
  struct Row {
    const char* what;
    int32_t engineState;
    int prefilledNoteOffs;  // posted into queue 0's inbox first
    int pendingAfter;
  };
  const Row rows[] = {
      {"open, room", kEngineOpen, 0, 1},
      {"open, inbox full", kEngineOpen, TSSEvents::kInboxCapacity, TSSEvents::kInboxCapacity},
      {"open, only the note-off reserve left", kEngineOpen, TSSEvents::kInboxCapacity - 1,
       TSSEvents::kInboxCapacity},
      {"closed", kEngineClosed, 0, 0},
      {"closed, inbox full", kEngineClosed, TSSEvents::kInboxCapacity, TSSEvents::kInboxCapacity},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    engine.AEngineState.store(row.engineState);
    TSSEvents* q = player.synths.Queue(0);
    q->Clear();
    for (int i = 0; i < row.prefilledNoteOffs; ++i) ASSERT_TRUE(q->Post({3, 0, 0x3C80}));
    const int64_t waits = BoundedWaitCount();
    player.output.SendTrackMessage(3, 0x3E80);  // a note-off
    EXPECT_EQ(q->Pending(), row.pendingAfter);
    player.output.SendTrackMessage(3, 0x643E90);  // a note-on: dropped beyond the reserve
    EXPECT_EQ(q->Pending(), row.pendingAfter + (row.engineState == kEngineOpen && row.prefilledNoteOffs == 0));
    song.SetTrackPort(3, 65);
    song.SetTrackPort(3, 64);
    EXPECT_EQ(BoundedWaitCount(), waits) << "no sender waited";
  }
  // Releasing every note with a full inbox and a closed engine: the flush
  // hands what is queued to the synths, and nothing waits.
  TSSEvents* q = player.synths.Queue(0);
  q->Clear();
  for (int i = 0; i < TSSEvents::kInboxCapacity; ++i) ASSERT_TRUE(q->Post({3, 0, 0x3C80}));
  player.output.AddSoundingNote(-1, 3, 0, 1000, 0x643C90);
  const int64_t waits = BoundedWaitCount();
  player.output.ReleaseAllNotes();
  EXPECT_EQ(BoundedWaitCount(), waits);
  EXPECT_EQ(q->Pending(), 0);
  EXPECT_EQ(q->Count(), 0);
}

// Producers on several threads post into one queue while the mixing thread
// collects: no producer waits, every entry a post accepted arrives, and each
// producer's entries keep their order.
TEST(SoftSynthQueueThreads, ProducersAndTheMixingThread) {
  TSSEvents q;
  constexpr int kProducers = 3;
  constexpr int kEach = 2000;
  std::atomic<int> done{0};
  std::atomic<int> accepted{0};
  const int64_t waits = BoundedWaitCount();
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) {
        if (q.Post({p, static_cast<double>(i), 0x80u | static_cast<uint32_t>(i % 128) << 8})) {
          accepted.fetch_add(1);
        }
        if (i % 64 == 0) std::this_thread::yield();
      }
      done.fetch_add(1);
    });
  }
  std::vector<int> last(kProducers, -1);
  int taken = 0;
  for (;;) {
    const bool finished = done.load() == kProducers;
    q.Collect();
    for (int i = 0; i < TSSEvents::kCapacity; ++i) {
      if (!q.IsUsed(i)) continue;
      const SSEventPack e = q.Entry(i);
      ASSERT_GT(static_cast<int>(e.Due), last[e.Track]) << "producer " << e.Track;
      last[e.Track] = static_cast<int>(e.Due);
      q.Remove(i);
      ++taken;
    }
    if (finished && q.Pending() == 0 && q.Count() == 0) break;
    std::this_thread::yield();
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(taken, accepted.load());
  EXPECT_GT(taken, 0);
  EXPECT_EQ(BoundedWaitCount(), waits) << "no producer waited";
}

// The mixing thread mixes buffer after buffer while MIDI thru plays notes
// into audio track 0's synth, whose queue the song keeps full of held notes,
// and the song plays a note every beat on audio track 1's synth: the other
// synth misses none of its notes, every live note that sounded ends, and no
// sender waits.
TEST(SoftSynthQueueThreads, MixingThreadWithOneFullQueueAndLiveNotes) {
  ManualClock clock;
  Song song;
  EngineShared engine;
  engine.PlayModeValue.store(1);
  engine.AEngineState.store(kEngineOpen);
  engine.ASampleRate.store(44100);
  engine.EngineBufSamples.store(1024);
  engine.EngineBufCount.store(4);
  MidiOutPorts ports;
  Synths synths;
  {
    Sequencer player(song, engine, ports);
    player.ResetForStartUp();
    player.SetServices({.engine = &synths});
    player.synths.ResetSoftSynthQueues();
    for (int track : {3, 4, 5}) song.CreateTrack(track);
    song.SetTrackPort(3, 64);  // held notes, ten bars long, one every 10 ticks
    song.SetTrackPort(4, 65);  // a note every beat on the other synth
    song.SetTrackPort(5, 64);  // MIDI thru
    song.SetTrackChannel(5, 2);
    for (int i = 0; i < 200; ++i) {
      const uint32_t note = static_cast<uint32_t>(i / 128) | static_cast<uint32_t>(i % 128) << 8;
      song.InsertEvent(3, i * 10, 38400, 38400, 0x640090u | note, 0, false);
    }
    constexpr int kBeats = 40;
    for (int i = 0; i < kBeats; ++i) song.InsertEvent(4, i * 960, 480, 480, 0x643C91, 0, false);
    player.synths.ResyncCursors();

    const int64_t waits = BoundedWaitCount();
    std::atomic<bool> played{false};
    KeyWatch synth0;  // the song's held notes
    KeyWatch live;    // MIDI thru
    int beatsOn = 0;
    int beatsOff = 0;
    std::thread mixing([&] {
      constexpr int kFrames = 512;
      TakenSSEvent taken[256];
      const int group0[] = {0};
      const int group1[] = {1};
      int64_t quiet = 0;  // buffers mixed since the live notes ended
      for (int64_t buffer = 0; buffer < 2000 || quiet < 8; ++buffer) {
        if (played.load()) ++quiet;
        if (!engine.Busy(kBusySlot).EnterPass()) continue;
        engine.AClockBuffers.store(buffer);
        engine.APlayPos.store(static_cast<double>(buffer) * kFrames * 10000 / 44100);
        player.synths.ScheduleSoftSynthEvents(static_cast<double>(buffer + 4) * kFrames * 10000 / 44100);
        const double end = static_cast<double>(buffer + 1) * kFrames;
        int n = player.synths.TakeDueEvents(group0, end, taken);
        for (int i = 0; i < n; ++i) (taken[i].Entry.Track == 5 ? live : synth0).See(taken[i].Entry);
        n = player.synths.TakeDueEvents(group1, end, taken);
        for (int i = 0; i < n; ++i) {
          beatsOn += (taken[i].Entry.Msg & 0xF0) == 0x90;
          beatsOff += (taken[i].Entry.Msg & 0xF0) == 0x80;
        }
        engine.Busy(kBusySlot).LeavePass();
        if (buffer % 16 == 0) std::this_thread::yield();
      }
    });
    std::thread thru([&] {
      for (int i = 0; i < 3000; ++i) {
        const uint32_t key = static_cast<uint32_t>(40 + i % 48) << 8;
        player.output.SendTrackMessage(5, 0x500090 | key);
        player.output.SendTrackMessage(5, 0x000080 | key);
        if (i % 8 == 0) std::this_thread::yield();
      }
      played.store(true);
    });
    thru.join();
    mixing.join();

    EXPECT_EQ(beatsOn, kBeats) << "the other synth missed none of its notes";
    EXPECT_EQ(beatsOff, kBeats);
    EXPECT_EQ(synth0.faults + synth0.strayOffs, 0);
    EXPECT_EQ(synth0.Sounding(), 0) << "every held note ended";
    EXPECT_GT(synth0.ons, 0);
    EXPECT_EQ(live.faults, 0);
    EXPECT_EQ(live.Sounding(), 0) << "every live note that sounded ended";
    EXPECT_GT(live.ons, 0);
    EXPECT_EQ(BoundedWaitCount(), waits) << "no sender waited";
  }
}

}  // namespace
}  // namespace tw::test
