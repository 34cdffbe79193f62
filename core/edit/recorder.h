#pragma once
// The MIDI recorder: the keys held on input, the list of recorded events that
// waits to be merged into a song, the record mode, the input filter and input
// quantize, and the switches of recording (thru, the track's channel, "arm one
// track"). The live recorder (LiveRecorder) takes the MIDI input of the
// devices; a reader that plays a Standard MIDI File into a song makes a
// private one, so a load never disturbs live input.
//
// Every routine that records or merges takes the recorder and the song it
// records into. The same rules hold for live input and for a file: events only
// on existing tracks, on tracks 0..2 only while RecConductor is set, and a
// recorded event enters the song only when its track is armed at the merge.
//
// Threads. RecordShortMessage and AddRecordedEvent may run on the MIDI-input
// callback thread; they touch the song only by reading it, so the caller
// holds edits off: on the callback thread call RecordInputShortMessage, which
// runs RecordShortMessage inside a read pass of the song's busy counter. The
// recorded-event list is guarded by a one-byte flag (RecListBusy) that every
// routine touching it takes; the held-note slots are claimed and freed with
// atomic exchanges, so the callback, the clock and the user-interface thread
// may all release notes. Every routine that changes the song (merges, take
// tracks, ClearRecordedEvents) runs on the user-interface thread and holds the
// song's busy counter up while it works.
//
// The clock thread does not merge. At a loop wrap it calls
// SealRecordedEvents, which sets the events recorded so far aside with the
// recorded range of that pass, and hands the merge to the user-interface
// thread, which calls MergeSealedEvents (or MergeRecordedEvents, which merges
// the sealed pass first and then what came after). The one edit it makes
// there, a new take in record mode 4, runs in its step with the song's busy
// counter raised (midi_clock.h), so no input is recorded meanwhile.

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

#include "core/song/song_types.h"

namespace tw {

class Song;

// Record modes.
constexpr int kRecReplace = 0;    // the armed tracks' old events all go
constexpr int kRecStandard = 1;   // from the recording's start on
constexpr int kRecOverwrite = 2;  // inside the recorded range
constexpr int kRecOverdub = 3;    // nothing goes
constexpr int kRecNewTrack = 4;   // every recording on a new take track

// Input filter switches: 0 notes, 1 polyphonic pressure, 2 control changes
// (all), 3 program change, 4 channel pressure, 5 pitch bend, 6 SysEx, 7 + n
// controller n.
constexpr int kInputFilterSwitches = 135;
constexpr int kFilterFirstController = 7;

constexpr int kHeldNoteSlots = 256;

// Quantize settings: grid, strength %, shift, sensitivity %, random spread,
// the same for the duration, and the duration switch.
struct QuantizePack {
  int32_t Grid = 960;
  int32_t Strength = 100;
  int32_t Shift = 0;
  int32_t Sense = 100;
  int32_t Random = 0;
  int32_t DurGrid = 960;
  int32_t DurStrength = 100;
  int32_t DurShift = 0;
  int32_t DurSense = 100;
  int32_t DurRandom = 0;
  uint8_t DurOn = 0;
};

// A key held on input: the track it is recorded on, the tick it started at
// and its note-on message.
struct HeldNotePack {
  int32_t Track = 0;
  int32_t Tick = 0;
  uint32_t Msg = 0;
};

class MidiRecorder {
 public:
  MidiRecorder();
  MidiRecorder(const MidiRecorder&) = delete;
  MidiRecorder& operator=(const MidiRecorder&) = delete;

  // What start-up leaves (and a new recorder has): nothing recorded, sealed
  // or held; current track 0; not recording; RecMode 1; thru, the track's
  // channel and RecHead on; bend in, RecOne off; input quantize off with its
  // defaults; the input filter's defaults (everything but controllers 102 to
  // 127).
  void ResetForStartUp();

  // ---- the recording in progress (the transport sets these)
  std::atomic<int32_t> RecTrack{0};    // track of the running recording
  std::atomic<int32_t> TakeCount{0};   // its take tracks so far
  std::atomic<bool> RecPending{false};  // recorded events wait for a merge
  std::atomic<bool> RecUndoSaved{false};  // the undo step of this recording is stored
  // The recorded range: nothing is recorded before RecFromTick (-1: not yet).
  std::atomic<int32_t> RecFromTick{-1};
  std::atomic<int32_t> RecToTick{0};
  std::atomic<int32_t> CountInStart{0};
  std::atomic<bool> RecConductor{false};  // events of tracks 0..2 may be recorded
  // A count-in runs: events other than notes are recorded at RecFromTick.
  std::atomic<bool> CountingIn{false};
  // The tick input is recorded at: -1 follows the song position (live
  // input); a file reader sets the position of each event it plays in.
  std::atomic<int32_t> RecordPosition{-1};

  // ---- switches
  // Leaving a music track releases its held notes.
  void SetCurrentTrack(Song& song, int track);
  int GetCurrentTrack() const { return CurrentTrack.load(); }
  void SetRecording(bool on) { Recording.store(on); }
  bool IsRecording() const { return Recording.load(); }
  // Modes 0..4; ignored (false) while this recorder records or the
  // transport plays.
  bool SetRecMode(int mode);
  int GetRecMode() const { return RecMode.load(); }
  void SetInputFilter(int index, bool on);
  bool GetInputFilter(int index) const;
  void SetInputQuantize(bool on, const QuantizePack& q);
  void GetInputQuantize(bool& on, QuantizePack& q) const;
  void SetInputQuantizeOn(bool on) { InputQuantizeOn.store(on); }
  bool GetInputQuantizeOn() const { return InputQuantizeOn.load(); }
  void SetRecToTrackCh(bool on) { RecToTrackCh.store(on); }
  bool GetRecToTrackCh() const { return RecToTrackCh.load(); }
  void SetRecOne(bool on) { RecOne.store(on); }
  bool GetRecOne() const { return RecOne.load(); }
  void SetRecHead(bool on) { RecHead.store(on); }  // kept for the step-recording windows
  bool GetRecHead() const { return RecHead.load(); }
  void SetBendInBlocked(bool on) { BendInBlocked.store(on); }
  bool GetBendInBlocked() const { return BendInBlocked.load(); }
  // Switching thru off while it was on releases all notes.
  void SetMidiThru(Song& song, bool on);
  bool GetMidiThru() const { return MidiThru.load(); }

  // ---- held notes (slots 0..255); any thread
  // One past the highest slot that may be in use.
  int GetHeldNoteTop() const { return HeldNoteTop.load(); }
  // False when the slot is free (or out of range).
  bool GetHeldNote(int slot, HeldNotePack& note) const;
  // Frees a used slot and hands its note out; false when it was free. Of
  // threads releasing one slot, exactly one gets it (and sends its note-off).
  bool TakeHeldNote(int slot, HeldNotePack& note);
  // Lowers the top past free slots; false when the top slot is in use.
  bool TrimHeldNotes();
  // Moves the held notes of one track to another (take tracks).
  void MoveHeldNotes(int fromTrack, int toTrack);
  // Moves the start of every held note by delta ticks: a locate keeps each
  // held key's distance to the cursor.
  void ShiftHeldNotes(int32_t delta);

  // ---- recorded events; any thread
  int PendingEventCount() const;
  bool HasSealedEvents() const;
  // A copy of the pending list (without the sealed pass).
  TEventList RecordedEvents() const;

 private:
  friend class RecorderAccess;  // the recording and merging routines

  enum : uint8_t { kSlotFree = 0, kSlotWriting = 1, kSlotUsed = 2 };
  struct HeldSlot {
    std::atomic<int32_t> Track{0};
    std::atomic<int32_t> Tick{0};
    std::atomic<uint32_t> Msg{0};
    std::atomic<uint8_t> State{kSlotFree};
  };
  // Claims the first free slot; false when all 256 are in use.
  bool HoldNote(int track, int tick, uint32_t msg);
  void RaiseHeldNoteTop(int slot);

  // RecListBusy, taken with an atomic test-and-set (the others yield).
  void LockList() const;
  void UnlockList() const;

  std::atomic<int32_t> CurrentTrack{0};
  std::atomic<bool> Recording{false};
  std::atomic<int32_t> RecMode{kRecStandard};
  std::array<std::atomic<uint8_t>, kInputFilterSwitches> InputFilter{};
  std::atomic<bool> InputQuantizeOn{false};
  std::array<std::atomic<int32_t>, 11> InputQuantize{};  // QuantizePack field by field
  std::atomic<bool> RecToTrackCh{true};
  std::atomic<bool> MidiThru{true};
  std::atomic<bool> RecOne{false};
  std::atomic<bool> RecHead{true};
  std::atomic<bool> BendInBlocked{false};

  std::array<HeldSlot, kHeldNoteSlots> HeldNotes;
  std::atomic<int32_t> HeldNoteTop{0};

  mutable std::atomic_flag RecListBusy = ATOMIC_FLAG_INIT;
  TEventList RecEvents;  // tick order; guarded by RecListBusy
  // A pass set aside at a loop wrap, with its range, waiting for its merge;
  // its events on SealedTakes count as armed at that merge (a take track
  // that a later take disarmed).
  TEventList SealedEvents;
  int32_t SealedFromTick = -1;
  int32_t SealedToTick = 0;
  std::bitset<kTrackSlots> SealedTakes;
};

// The program's recorder of MIDI input.
MidiRecorder& LiveRecorder();

// Records one short message on the current track at the recording position
// (see the .cpp for the rules); echoes it to the current track when thru is
// on. Always true. The caller holds edits of the song off (user-interface
// thread, or RecordInputShortMessage).
bool RecordShortMessage(MidiRecorder& rec, Song& song, uint32_t msg);
// The callback thread's form: RecordShortMessage inside a read pass of the
// song's busy counter, waiting (1 ms sleeps, bounded) while an edit runs.
// False when the song stayed busy (nothing recorded or echoed): while it is
// inert (start-up, shutdown) at once, else after the bound, with the text
// "Timeout at RecordShortMessage()" in the status ring.
bool RecordInputShortMessage(MidiRecorder& rec, Song& song, uint32_t msg);
// Stop or punch-out while keys are held: every held note of an armed track
// ends at endTick as its note-off would end it (recorded, its slot freed, the
// note-off echoed when thru is on), so it joins the recording's merge. Held
// notes of other tracks stay for the release. Nothing when not recording.
// Inside the calling thread's own pass of the song (the clock step), else
// under the song's busy counter.
void RecordHeldNotes(MidiRecorder& rec, Song& song, int endTick);
// Adds one event to the recorded list: dropped for missing tracks and, unless
// RecConductor, for tracks 0..2; moved by input quantize when it is on; never
// before RecFromTick; after the recorded events of the same tick.
void AddRecordedEvent(MidiRecorder& rec, Song& song, int track, int tick, int gate, int gate2,
                      uint32_t msg);
// Merges the recorded events (a sealed pass first) into the song by the
// record mode; nothing when there are none. Stores undo step undoKind first
// unless RecUndoSaved. User-interface thread.
void MergeRecordedEvents(MidiRecorder& rec, Song& song, int undoKind);
// Any thread (the clock at a loop wrap): sets the recorded events aside with
// the recorded range as it stands. False when nothing was recorded.
bool SealRecordedEvents(MidiRecorder& rec);
// Merges only a sealed pass; false when there is none. User-interface thread.
bool MergeSealedEvents(MidiRecorder& rec, Song& song, int undoKind);
// Step recording: merges copies of the step recorder's events as recorded in
// [fromTick, toTick), with undo step 2.
void MergeStepEvents(MidiRecorder& rec, Song& song, std::span<const EventPack> list, int fromTick,
                     int toTick);
// Frees every recorded event, the sealed pass too (under the busy counter).
void ClearRecordedEvents(MidiRecorder& rec, Song& song);
// Record mode 4: a new take track copied from RecTrack takes the recording
// (see the .cpp). Ends the recording (punch-out) when no slot is free. What
// the previous take recorded is set aside first and merged into that take
// (SealRecordedEvents), so every pass of a loop lands in a take of its own;
// all of it under the busy counter, so that no input comes between.
void CreateTakeTrack(MidiRecorder& rec, Song& song);

// Replaces a track's events of one kind between fromTick and toTick (both
// included) by the first count events of list (controller curves): the
// track's events with (Message and mask) = value in the range go, the new ones
// are merged in as recorded in overdub mode on the track alone. Undo step 4
// first when undoSwitch < 3. A missing track is created. Leaves no trace on
// any recorder.
void ReplaceControlEvents(Song& song, std::span<const EventPack> list, int track, int count,
                          int fromTick, int toTick, int undoSwitch, uint32_t mask, uint32_t value);

}  // namespace tw
