#pragma once
// Soft-synth event queues. Music tracks on ports 64..319 play the soft synth
// in an insert slot of audio track port - 64. Their events reach the synth
// sample-accurately inside the audio buffers: once per buffer the mixing
// thread asks the scheduler to queue the events that fall before the end of
// the coming buffers, each stamped with its due sample on the engine's sample
// clock, and then takes the due entries out while it mixes. Live messages
// (MIDI thru, mixer moves, resets) are queued one buffer ring ahead of now.
//
// TSSEvents, one queue per audio track in use, is two parts:
//   - the table of 128 entries the mixing thread owns: Add, Earliest, Remove
//     (take-out order: the earliest Due first, on equal Due the one added
//     first, so a live note-off never overtakes its note-on);
//   - an inbox, a bounded lock-free queue into which any thread posts (Post);
//     the owner moves its entries into the table, in the order they were
//     posted, while the table has room (Collect).
// No producer ever waits on a queue, and a full queue holds up nobody but its
// own audio track:
//   - the scheduler queues a note only with its note-off; when its queue
//     lacks room for both the note is dropped whole and the cursor moves on,
//     like any other entry that finds its queue full. It leaves kLiveRoom
//     entries of every table to the inbox, so live messages - the note-offs
//     of sounding notes among them - always get in within a buffer ring;
//   - a post into a full inbox is dropped at once; messages other than
//     note-offs leave the inbox's last kNoteOffReserve places to note-offs;
//   - while no mix pass runs (the engine is closed: play mode 0, or before it
//     opens and after it closed) live messages are dropped, since nobody
//     would take them out; closing the engine hands everything pending to the
//     synths and releases their notes first (FlushSoftSynthQueues).
//
// Threads: the scheduler and the take-out run on the mixing thread inside its
// pass on the slot busy counter (EngineShared kBusySlot) - the scheduler also
// inside a pass on the song's busy counter, skipping while it is up. The
// user-interface side touches the tables (flush, reset) only while it holds
// both off.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/playback/plug_rec.h"
#include "platform/rt/mpsc_queue.h"

namespace tw {

class Sequencer;
class Song;

// The index of the first event of the song at or after tick.
int FirstEventAtOrAfter(const Song& song, int64_t tick);

struct SSEventPack {
  int32_t Track = 0;  // the music track
  double Due = 0;     // sample position on the engine's sample clock
  uint32_t Msg = 0;   // status | data1 << 8 | data2 << 16
};

class TSSEvents {
 public:
  static constexpr int kCapacity = 128;
  static constexpr int kInboxCapacity = 512;  // a power of two
  // Messages other than note-offs leave this much of the inbox free.
  static constexpr int kNoteOffReserve = 256;
  // Entries of the table the scheduler leaves to the inbox's live messages.
  static constexpr int kLiveRoom = 16;

  TSSEvents();
  TSSEvents(const TSSEvents&) = delete;
  TSSEvents& operator=(const TSSEvents&) = delete;

  // ---- the owner's table
  // Copies the entry into the first free index; false (dropped, nothing
  // changed) when all 128 are in use.
  bool Add(const SSEventPack& entry);
  // The used entry among 0..Top with the smallest Due, on ties the one added
  // first (the lowest index, unless an entry was added into a freed place
  // below an older one); -1 when the table is empty.
  int Earliest() const;
  const SSEventPack& Entry(int index) const { return entries_[index]; }
  bool IsUsed(int index) const { return index >= 0 && index < kCapacity && used_[index]; }
  // Frees a used entry (a free one: nothing); Top moves down past free ones.
  void Remove(int index);
  int Count() const { return count_; }
  int Top() const { return top_; }
  int FreeCount() const { return kCapacity - count_; }
  // Moves posted entries into the table while it has room; the number moved.
  int Collect();
  // Empties the table and the inbox.
  void Clear();

  // ---- any thread
  // Posts an entry into the inbox; never waits. A note-off is dropped when the
  // inbox is full, any other message already when only the note-off reserve
  // is left. False when dropped.
  bool Post(const SSEventPack& entry);
  // Entries posted and not yet collected.
  int Pending() const;

 private:

  std::array<SSEventPack, kCapacity> entries_{};
  std::array<uint8_t, kCapacity> used_{};
  std::array<uint64_t, kCapacity> added_{};  // order of adding
  uint64_t adds_ = 0;
  int count_ = 0;
  int top_ = 0;

  MpscQueue<SSEventPack> inbox_{kInboxCapacity};
};

// An entry taken out for the mix, with its audio track.
struct TakenSSEvent {
  int AudioTrack = 0;
  SSEventPack Entry;
};

class SoftSynthQueues {
 public:
  static constexpr int kQueues = 256;

  explicit SoftSynthQueues(Sequencer& seq);
  SoftSynthQueues(const SoftSynthQueues&) = delete;
  SoftSynthQueues& operator=(const SoftSynthQueues&) = delete;

  // The queue of audio track, nullptr when it has none.
  TSSEvents* Queue(int audioTrack);

  // A live message of music track for the synth of audio track synth: due one
  // full buffer ring after now. Dropped while the engine is closed.
  void QueueSoftSynthMessage(int track, int synth, uint32_t msg);
  // Queues the soft-synth events of the song up to horizon (song time in
  // 0.1 ms); once per mixed buffer, on the mixing thread.
  void ScheduleSoftSynthEvents(double horizon);
  // Takes out of the queues of tracks (a lead audio track and the tracks
  // linked to it) the entries due before endSample, earliest first (the lower
  // track on equal Due), at most out.size(); the number taken. Mixing thread.
  int TakeDueEvents(std::span<const int> tracks, double endSample, std::span<TakenSSEvent> out);
  // Posts one entry to the plug-in in insert slot (0..4) of audio track synth
  // when that slot is on and holds a loaded plug-in: PostMIDIMessage2 with the
  // sample offset when exported, else PostMIDIMessage; then the monitor.
  void SendSoftSynthMessage(int synth, const SSEventPack& entry, int slot, int offset);
  // Releases the notes of the music tracks on soft-synth ports and hands
  // every pending entry of every queue to all five slots of its audio track
  // at once; the queues are then empty. Holds the mix pass off: never call it
  // from inside a mix pass.
  void FlushSoftSynthQueues();
  // How many flushes ran since the queues were made (for diagnosis).
  int FlushCount() const { return flushes_.load(); }
  // An empty queue for each audio track in use, none for the others.
  void ResetSoftSynthQueues();
  // Under the song's busy counter: the event player's cursor to the first
  // event at or after the song position, the scheduler's to the first event at
  // or after the song time of the buffer being mixed.
  void ResyncCursors();
  int SynthCursor() const { return synthCursor_.load(); }
  // The long name (after "|") of the first plug-in in audio track synth's
  // slots; "----" when none. User-interface thread; while audio is recorded
  // it does not hold the mix off and gives the name read at loading.
  std::string GetSoftSynthName(int synth);
  void ShowSoftSynth(int synth);

 private:
  const TPlugRec* FirstSynthPlugin(int synth);
  double DueOfTime(double time, int64_t buffers) const;

  Sequencer& p_;
  std::array<std::unique_ptr<TSSEvents>, kQueues> queues_;
  std::array<std::atomic<bool>, kQueues> exists_{};
  std::atomic<int32_t> synthCursor_{0};
  std::atomic<int32_t> flushes_{0};
};

}  // namespace tw
