/*
 * Holds one soft-synth queue per audio track in use: a 128-entry table owned by the mixing thread
 * plus an inbox that any thread posts into. ScheduleSoftSynthEvents walks the song from a cursor
 * up to a time horizon, stamps each channel event with a due sample and adds it to the table.
 * TakeDueEvents merges the queues of a track group in due order, and SendSoftSynthMessage passes
 * each entry to an insert-slot plug-in. Flush, reset and the name and show calls hold the slot
 * busy counter so that they never overlap a mix pass.
 */
#include "core/playback/softsynth_queue.h"

#include <algorithm>

#include "core/playback/engine_state.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "platform/mm/mm_time.h"

namespace tw {

namespace {

constexpr int kInsertSlots = 5;

// Message layout is status | data1 << 8 | data2 << 16; for example 0x00003C90 is a note-on with
// velocity 0 and so counts as a note-off.
bool IsNoteOff(uint32_t msg) {
  const uint32_t kind = msg & 0xF0;
  return kind == 0x80 || (kind == 0x90 && ((msg >> 16) & 0x7F) == 0);
}

}  // namespace

// Binary search, so song events must be sorted by Tick; the answer is the event count when every
// event lies before tick.
int FirstEventAtOrAfter(const Song& song, int64_t tick) {
  const TEventList& list = song.SongEvents();
  return static_cast<int>(std::lower_bound(list.begin(), list.end(), tick,
                                           [](const EventPack& e, int64_t t) { return e.Tick < t; }) -
                          list.begin());
}

// ---------------------------------------------------------------- TSSEvents

TSSEvents::TSSEvents() = default;

// The added_ stamp breaks ties in Earliest, since a freed low index can take a newer entry.
bool TSSEvents::Add(const SSEventPack& entry) {
  for (int i = 0; i < kCapacity; ++i) {
    if (used_[i]) continue;
    entries_[i] = entry;
    added_[i] = adds_++;
    used_[i] = 1;
    ++count_;
    top_ = std::max(top_, i);
    return true;
  }
  return false;
}

int TSSEvents::Earliest() const {
  if (count_ == 0) return -1;
  int best = -1;
  // Only indices up to top_ can be used, so the scan stops there.
  for (int i = 0; i <= top_; ++i) {
    if (!used_[i]) continue;
    if (best < 0 || entries_[i].Due < entries_[best].Due ||
        (entries_[i].Due == entries_[best].Due && added_[i] < added_[best])) {
      best = i;
    }
  }
  return best;
}

void TSSEvents::Remove(int index) {
  if (!IsUsed(index)) return;
  used_[index] = 0;
  --count_;
  // top_ never drops below 0, even when index 0 is free; count_ is what tells whether the table is
  // empty.
  if (index == top_) {
    while (top_ > 0 && !used_[top_]) --top_;
  }
}

bool TSSEvents::Post(const SSEventPack& entry) {
  // A note-off may fill the inbox to 512 entries, anything else only to 512 - 256 = 256.
  return inbox_.Push(entry, IsNoteOff(entry.Msg) ? kInboxCapacity : kInboxCapacity - kNoteOffReserve);
}

int TSSEvents::Pending() const {
  return static_cast<int>(inbox_.Size());
}

int TSSEvents::Collect() {
  int moved = 0;
  SSEventPack entry;
  // Stops when the table is full and leaves the rest in the inbox, in posting order, for a later
  // Collect.
  while (count_ < kCapacity && inbox_.Pop(entry)) {
    Add(entry);
    ++moved;
  }
  return moved;
}

void TSSEvents::Clear() {
  used_.fill(0);
  count_ = 0;
  top_ = 0;
  SSEventPack entry;
  while (inbox_.Pop(entry)) {
  }
}

// ---------------------------------------------------------------- the queues

SoftSynthQueues::SoftSynthQueues(Sequencer& seq) : p_(seq) {}

TSSEvents* SoftSynthQueues::Queue(int audioTrack) {
  // exists_ is checked because a TSSEvents object stays allocated after ResetSoftSynthQueues drops
  // its track from use.
  if (audioTrack < 0 || audioTrack >= kQueues || !exists_[audioTrack].load()) return nullptr;
  return queues_[audioTrack].get();
}

double SoftSynthQueues::DueOfTime(double time, int64_t buffers) const {
  const EngineShared& e = p_.engine;
  // Time relative to the mixed buffer's play position, converted to samples, plus half a buffer
  // per buffer count; with EngineBufSamples 1024 and buffers 3, that adds 1536.
  return static_cast<double>(TimeToSamples(time - e.APlayPos.load(), e.ASampleRate.load()) +
                             int64_t{e.EngineBufSamples.load() / 2} * buffers);
}

void SoftSynthQueues::QueueSoftSynthMessage(int track, int synth, uint32_t msg) {
  const EngineShared& e = p_.engine;
  // No mix pass would take it out. (One that slips in while the engine
  // closes stays in the bounded inbox until the next open empties it.)
  if (!e.EngineOpen()) return;
  TSSEvents* q = Queue(synth);
  if (q == nullptr) return;
  // Milliseconds since the audio clock base, multiplied by 10 to get the 0.1 ms units of song
  // time.
  const double sinceBase = static_cast<double>(timeGetTime()) - e.AClockBaseMs.load();
  const double due = static_cast<double>(TimeToSamples(sinceBase * 10, e.ASampleRate.load()) +
                                         int64_t{e.EngineBufSamples.load() / 2} * e.EngineBufCount.load());
  q->Post({track, due, msg});
}

void SoftSynthQueues::ScheduleSoftSynthEvents(double horizon) {
  EngineShared& e = p_.engine;
  // In an offline mix the buffer count advances once per scheduling call.
  if (e.OfflineMix.load() != 0) e.AClockBuffers.fetch_add(1);
  Song& song = p_.song;
  ReadPass pass(song.SequencerBusy);
  // While an edit holds the song the whole pass is skipped; the cursor is left as it was, so the
  // next buffer resumes there.
  if (!pass) return;

  const int64_t buffers = e.AClockBuffers.load();
  const int stopTick = p_.output.GetPlayStopTick();
  const int solo = song.GetSoloCount();
  const int count = song.GetEventCount();
  // Clamped because the song may have lost events since the cursor was stored.
  int cursor = std::clamp(synthCursor_.load(), 0, count);
  for (; cursor < count; ++cursor) {
    const EventPack ev = *song.GetEvent(cursor);
    const double t = static_cast<double>(song.TickToTime(ev.Tick));
    // Events are in time order, so the first one at or past the horizon ends the walk.
    if (t >= horizon) break;
    if (ev.Track < kFirstMusicTrack) continue;
    const TrackPack* h = song.TrackHeader(ev.Track);
    // Only tracks on ports from kMidiPortCount upward feed a queue, namely that of audio track
    // Port - kMidiPortCount.
    if (h == nullptr || h->Port < kMidiPortCount) continue;
    // With any solo active only soloed tracks sound; otherwise every track that is not muted
    // sounds.
    const bool audible = (solo > 0 && h->Solo) || (solo == 0 && !h->Mute);
    if (!audible || p_.RecordingHidesTrack(ev.Track) || (ev.Selected && stopTick > 0)) continue;
    TSSEvents* q = Queue(h->Port - kMidiPortCount);
    const uint32_t status = ev.Message & 0xFF;
    if (q == nullptr || status >= 0xF0 || status < 0x80) continue;  // SysEx, special and meta events too

    const double due = DueOfTime(t, buffers);
    // A full queue drops what does not fit and holds up no other track; the
    // last kLiveRoom entries stay free for live messages.
    if ((status & 0xF0) == 0x90) {
      // A note goes in only with its note-off.
      if (q->FreeCount() < 2 + TSSEvents::kLiveRoom) continue;
      // The off falls one 0.1 ms unit before the gate's end.
      const double endTime = static_cast<double>(song.TickToTime(int64_t{ev.Tick} + ev.Gate)) - 1;
      // A note of no length ends when it starts, never before.
      const double offDue = std::max(due, DueOfTime(endTime, buffers));
      // Channel and key are kept and the release velocity comes from the top byte: 0x28643C91
      // gives 0x00283C81.
      const uint32_t off = 0x80 | (ev.Message & 0x0F) | (ev.Message & 0x7F00) |
                           ((ev.Message >> 24) & 0x7F) << 16;
      q->Add({ev.Track, due, ApplyOffsets(*h, ev.Message & 0xFFFFFF)});
      q->Add({ev.Track, offDue, ApplyOffsets(*h, off)});
    } else {
      if (q->FreeCount() < 1 + TSSEvents::kLiveRoom) continue;
      q->Add({ev.Track, due, ev.Message});
    }
  }
  // Entries skipped for lack of room are passed for good; the cursor does not come back to them.
  synthCursor_.store(cursor);
}

int SoftSynthQueues::TakeDueEvents(std::span<const int> tracks, double endSample,
                                   std::span<TakenSSEvent> out) {
  for (int t : tracks) {
    // Collect first so that posted live messages compete with the scheduled ones.
    if (TSSEvents* q = Queue(t)) q->Collect();
  }
  size_t n = 0;
  while (n < out.size()) {
    TSSEvents* bestQueue = nullptr;
    int bestTrack = 0;
    int bestIndex = -1;
    for (int t : tracks) {
      TSSEvents* q = Queue(t);
      if (q == nullptr) continue;
      const int i = q->Earliest();
      if (i < 0 || q->Entry(i).Due >= endSample) continue;
      // On equal Due the lower audio track wins, which makes the merge order deterministic.
      if (bestQueue == nullptr || q->Entry(i).Due < bestQueue->Entry(bestIndex).Due ||
          (q->Entry(i).Due == bestQueue->Entry(bestIndex).Due && t < bestTrack)) {
        bestQueue = q;
        bestTrack = t;
        bestIndex = i;
      }
    }
    if (bestQueue == nullptr) break;
    out[n++] = {bestTrack, bestQueue->Entry(bestIndex)};
    bestQueue->Remove(bestIndex);
    bestQueue->Collect();  // room made: posted entries move up
  }
  return static_cast<int>(n);
}

void SoftSynthQueues::SendSoftSynthMessage(int synth, const SSEventPack& entry, int slot, int offset) {
  if (synth < 0 || synth >= kQueues || slot < 0 || slot >= kInsertSlots) return;
  // Null when the slot is off or holds nothing loaded.
  const TPlugRec* plug = p_.Engine().SynthSlotPlugin(synth, slot);
  if (plug == nullptr) return;
  const bool sent = plug->PostMIDIMessage2 ? CallPlug(plug->PostMIDIMessage2, entry.Msg, offset)
                                           : CallPlug(plug->PostMIDIMessage, entry.Msg);
  if (!sent) return;
  // The monitor reads the track's header: only while no edit holds the song.
  ReadPass pass(p_.song.SequencerBusy);
  // The monitor report is skipped when an edit holds the song; the plug-in has already received
  // the message.
  if (pass) p_.output.TrackMessageSent(entry.Track, entry.Msg);
}

void SoftSynthQueues::FlushSoftSynthQueues() {
  flushes_.fetch_add(1);
  // Calls into the plug-ins and the tables never overlap the mix pass.
  EditGuard hold(p_.engine.Busy(kBusySlot), "Timeout at FlushSoftSynthQueues()");
  auto handOver = [this] {
    for (int t = 0; t < kQueues; ++t) {
      TSSEvents* q = Queue(t);
      if (q == nullptr) continue;
      for (;;) {
        q->Collect();
        const int i = q->Earliest();
        if (i < 0) break;
        const SSEventPack entry = q->Entry(i);
        q->Remove(i);
        // Every entry goes to all five slots with offset 0, in Due order, until the queue is
        // empty.
        for (int slot = 0; slot < kInsertSlots; ++slot) SendSoftSynthMessage(t, entry, slot, 0);
      }
    }
  };
  handOver();
  for (int track = kFirstMusicTrack; track < kTrackSlots; ++track) {
    // Releasing notes posts their note-offs; the first hand-over has emptied the queues, so those
    // note-offs find room.
    if (p_.song.GetTrackPort(track) >= kMidiPortCount) p_.output.ReleaseTrackNotes(track);
  }
  handOver();  // the note-offs of the released notes
}

void SoftSynthQueues::ResetSoftSynthQueues() {
  EditGuard hold(p_.engine.Busy(kBusySlot), "Timeout at ResetSoftSynthQueues()");
  for (int t = 0; t < kQueues; ++t) {
    // exists_ is cleared before the queue is emptied, and the allocated queue is kept for reuse
    // when the track comes back into use.
    exists_[t].store(false);
    if (queues_[t]) queues_[t]->Clear();
    if (!p_.Engine().AudioTrackInUse(t)) continue;
    if (!queues_[t]) queues_[t] = std::make_unique<TSSEvents>();
    exists_[t].store(true);
  }
}

void SoftSynthQueues::ResyncCursors() {
  Song& song = p_.song;
  EditGuard guard(song.SequencerBusy);
  song.SetPlayEventIndex(FirstEventAtOrAfter(song, song.GetSongPosition()));
  // The scheduler's cursor follows the audio play position converted to a tick, not the song
  // position.
  synthCursor_.store(FirstEventAtOrAfter(song, song.TimeToTick(p_.engine.APlayPos.load())));
}

const TPlugRec* SoftSynthQueues::FirstSynthPlugin(int synth) {
  if (synth < 0 || synth >= kQueues) return nullptr;
  for (int slot = 0; slot < kInsertSlots; ++slot) {
    if (const TPlugRec* plug = p_.Engine().SynthSlotPlugin(synth, slot)) return plug;
  }
  return nullptr;
}

namespace {
std::string LongPart(const std::string& name) {
  // No bar: the whole name is taken as the long part.
  const size_t bar = name.find('|');
  return bar == std::string::npos ? name : name.substr(bar + 1);
}
}  // namespace

std::string SoftSynthQueues::GetSoftSynthName(int synth) {
  // The displays ask for the name at every paint. While audio is recorded
  // that is no reason to hold the mix off (a hold longer than the input
  // device's buffers costs it input): the slot records change on this thread
  // only, under the gate, so they are read as they stand, with the name the
  // plug-in gave when it was loaded.
  constexpr int32_t kWritingTakes = 2;
  // Read without the hold; this is the name stored at loading, not a fresh GetPlugName call.
  if (p_.engine.ARecState.load() == kWritingTakes) {
    const TPlugRec* plug = FirstSynthPlugin(synth);
    return plug == nullptr ? "----" : LongPart(plug->Name.Str());
  }
  EditGuard hold(p_.engine.Busy(kBusySlot), "Timeout at GetSoftSynthName()");
  const TPlugRec* plug = FirstSynthPlugin(synth);
  if (plug == nullptr) return "----";
  // Falls back to the stored name when GetPlugName is missing, throws or returns null.
  const char* exported = AskPlug<const char*>(nullptr, plug->GetPlugName);
  return LongPart(exported ? std::string(exported) : plug->Name.Str());
}

void SoftSynthQueues::ShowSoftSynth(int synth) {
  EditGuard hold(p_.engine.Busy(kBusySlot), "Timeout at ShowSoftSynth()");
  const TPlugRec* plug = FirstSynthPlugin(synth);
  if (plug) CallPlug(plug->Show);
}

}  // namespace tw
