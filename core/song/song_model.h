#pragma once
// The in-memory MIDI song: 259 track slots with their headers, one tick-ordered
// event list for all tracks, the bank of SysEx and special-event entries, the
// selection and edit flags, the change counters by which windows notice edits,
// and the conductor state with its maps and the play cursor (timebase.cpp).
// The same tables exist thirteen times as song slots (0 live, 2 clipboard,
// 3..12 undo ring). The program's song is LiveSong(); a file reader fills a
// fresh Song and swaps its content in (AdoptSongContent); tests make as many
// instances as they need.
//
// Threads: the user-interface thread edits; the MIDI clock step and the
// soft-synth scheduler read inside a ReadPass on SequencerBusy and skip while
// it is up. Every routine that changes the headers, the event list, the bank
// or the conductor maps of slot 0 holds an EditGuard on SequencerBusy for its
// duration, so no pass ever sees a half-done change. The counters, the
// conductor values and the play cursor are atomics that any thread may read.
// Code that changes slot 0 directly (through Slot(), GetEvent()) holds an
// EditGuard itself.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/busy_gate.h"
#include "core/song/song_edit_state.h"
#include "core/song/song_types.h"
#include "core/song/timebase.h"

namespace tw {

class SongOwner;

// Per-track counters of one song slot. Every access is atomic (windows poll
// them while the clock thread bumps display counters); the storage is plain,
// so that the counters of a new song are zeroed memory.
class TrackCounters {
 public:
  std::atomic_ref<int32_t> operator[](size_t track) { return std::atomic_ref<int32_t>(counts_[track]); }
  std::atomic_ref<int32_t> operator[](size_t track) const {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(counts_[track]));
  }

 private:
  static_assert(std::atomic_ref<int32_t>::required_alignment == alignof(int32_t));
  std::array<int32_t, kTrackSlots> counts_{};
};

// One song slot's tables.
struct SongSlot {
  std::array<uint8_t, kTrackSlots> TrackUsed{};
  std::array<TrackPack, kTrackSlots> TrackHeaders{};  // valid where TrackUsed
  TEventList Events;
  TrackCounters TrackViewCounts{};
  TrackCounters TrackDataCounts{};
};

// The four MIDI edit flag arrays, indexed by MIDI edit target.
enum class MidiEditFlag { Selection = 0, Paste = 1, Insert = 2, TimeEdit = 3 };
// The targets of a MIDI edit flag: tracks, a range of measures, events.
constexpr int kTrackTarget = 0;
constexpr int kRangeTarget = 1;
constexpr int kEventTarget = 2;

// Undo code of a single event edit (consecutive edits share one step).
constexpr int kEventEditUndoCode = 8192;

class Song {
 public:
  // A new song as start-up leaves it: conductor tracks 0..2 (tempo and meter
  // muted, so the manual 120 BPM and 4/4 are in force), four measures, title
  // "New Song", counters 0, not busy.
  Song();
  // The same, held by owner (see below).
  explicit Song(SongOwner* owner);
  Song(const Song&) = delete;
  Song& operator=(const Song&) = delete;

  // The sequencer that holds the song (song_owner.h); nullptr: the song acts
  // alone. Set before other threads use the song.
  void SetOwner(SongOwner* owner);
  SongOwner& Owner() const;

  // Undo ring, clipboard extent and the event editors' paste state, kept by
  // the undo, track and edit operations (user-interface thread only).
  SongEditState Edits;

  // ---- busy counters and shutdown
  // Raised around every edit, undo, merge and transport operation; the clock
  // step and the soft-synth scheduler skip while it is up.
  BusyGate SequencerBusy{"LockSequencer"};
  void LockSequencer(bool lock);
  bool IsSequencerBusy() { return SequencerBusy.IsBusy(); }
  // While set, conversions answer 0 (and output and input do nothing).
  bool IsShuttingDown() const { return ShuttingDown.load(); }
  void SetShuttingDown(bool on) { ShuttingDown.store(on); }

  // ---- start-up and shutdown steps of the song (run by InitSequencer and
  // DoneSequencer, sequencer.h)
  // Texts "New Song", every slot empty, nothing selected, bank free, counters 0.
  void ClearForStartUp();
  // Meter 4/4; CreateTrack(0), (1), (2).
  void CreateConductorTracks();
  // Length 4 measures, tempo 120, key C major, cursor cleared, selection and
  // edit state reset, SongModified 0.
  void SetStartUpDefaults();
  // SequencerBusy 0x40000000 and shutting down: nothing runs from here on.
  void BeginShutdown();
  // ClearSysExBank, then every slot cleared.
  void FreeContent();

  // Swaps the song's content with a song a reader has filled: slot 0, the
  // bank, title, comment, copyright, file name, length, and the manual tempo,
  // meter and key. Under SequencerBusy; the play cursor goes to index 0 and
  // every track of either song is marked changed. The caller then goes on with
  // its own steps (chase, maps, counters); `loaded` keeps the old content.
  void AdoptSongContent(Song& loaded);

  // ---- song slots
  // nullptr for s outside 0..12.
  SongSlot* Slot(int s);
  const SongSlot* Slot(int s) const;
  const TEventList& SongEvents() const { return slots_[kLiveSlot].Events; }
  // Frees every header and event of slot s (for s = 0 also marking each track
  // changed); for the clipboard also ClipTrackCount 0 and ClipKind -1.
  void ClearSongSlot(int s);

  // ---- tracks (track = slot index 0..258; others are ignored or read as
  // absent). "Create" means CreateTrack when the slot is empty.
  void CreateTrack(int track);
  bool TrackExists(int track) const;
  void SetTrackName(int track, std::string_view name);  // code page 932 bytes, cut to 18
  std::string GetTrackName(int track) const;           // "" when absent
  // Ports 0..319 and channels 0..15; anything else is refused.
  bool SetTrackPort(int track, int port);
  int GetTrackPort(int track) const;  // -1 when absent
  bool SetTrackChannel(int track, int channel);
  int GetTrackChannel(int track) const;  // -1 when absent
  int GetTrackChannelOrZero(int track) const;
  void SetTrackMute(int track, bool on);
  bool GetTrackMute(int track) const;
  void SetTrackSolo(int track, bool on);
  bool GetTrackSolo(int track) const;
  void SetTrackTranspose(int track, int16_t semitones);
  int GetTrackTranspose(int track) const;
  void SetTrackVelocityOffset(int track, int16_t offset);
  int GetTrackVelocityOffset(int track) const;
  void SetTrackRecArm(int track, bool on);
  bool GetTrackRecArm(int track) const;
  // Clears the record-arm byte of an existing track and nothing else: the
  // arm-one rule (RecOne) does not touch the other tracks.
  void DisarmTrack(int track);
  void SelectTrack(int track, bool on);
  bool IsTrackSelected(int track) const;
  int GetSelectedTrackCount() const { return SelectedTrackCount; }
  int GetSoloCount() const { return SoloCount.load(); }
  int GetTrackEventCount(int track) const;
  void CountSoloAndSelected();
  // The header of an existing track (nullptr when absent).
  const TrackPack* TrackHeader(int track) const;

  // ---- events of the live song (index = position in the list)
  // Inserts before all events of the same tick (beforeEqual) or after them.
  // Returns the index, or -1 when the track is outside 0..258.
  int InsertEvent(int track, int tick, int gate, int gate2, uint32_t message, int selected,
                  bool beforeEqual);
  // Bulk insert (import, paste, merged recording): the result equals one
  // InsertEvent per event in the order given, but the list is merged in one
  // pass, O((n + m) + m log m). Events of a track outside 0..258 are left out;
  // returns the number inserted.
  int InsertEvents(std::span<const EventPack> events, bool beforeEqual);
  // The same, taking the caller's list as its own working copy (no copy of
  // a large batch; an empty song takes it as its list). events is left empty.
  int InsertEvents(TEventList&& events, bool beforeEqual);
  bool DeleteEvent(int index);
  // Bulk delete in one pass: every event for which remove() answers true, with
  // the same bookkeeping as DeleteEvent. Returns the number deleted.
  int DeleteEventsIf(const std::function<bool(const EventPack&)>& remove);
  int GetEventCount() const { return static_cast<int>(SongEvents().size()); }
  // track := -1 (the rest unchanged) when index is out of range.
  void GetEventData(int index, int& track, int& tick, int& gate, int& gate2, uint32_t& message,
                    int& selected) const;
  // Changes or (index < 0) adds an event, storing an undo step first; false
  // when refused (an index past the list or a track outside 0..258).
  bool SetEventData(int index, int track, int tick, int gate, int gate2, uint32_t message,
                    int selected, bool beforeEqual);
  int GetEventTrack(int index) const;  // -1 when out of range
  void SetEventSelected(int index, int value);
  int IsEventSelected(int index) const;
  void ClearEventSelection();
  // The record at index, nullptr when out of range. Callers may change its
  // Gate, Gate2, Message and Selected (never Tick or Track) under an
  // EditGuard, then mark the track and commit.
  EventPack* GetEvent(int index);
  const EventPack* GetEvent(int index) const;
  // The event player's cursor: the index of the next event to play.
  int GetPlayEventIndex() const { return PlayEventIndex.load(); }
  void SetPlayEventIndex(int index);

  // ---- SysEx and special-event bank (index 0..1023; others are refused)
  bool SetSysExEntry(int index, int kind, std::string_view name, std::string_view data);
  // A free (or out-of-range) entry reads as kind -1, name "----", data empty;
  // false then.
  bool GetSysExEntry(int index, int& kind, std::string& name, std::string& data) const;
  void DeleteSysExEntry(int index);
  std::string GetSysExName(int index) const;
  bool IsSysExEntryUsed(int index) const;
  const SysExPack* SysExEntry(int index) const;  // nullptr when free
  void ClearSysExBank();

  // ---- change counters
  // Bit 0x800 in track bumps only the display counter, without marking the
  // song modified.
  void MarkTrackChanged(int track);
  void MarkTrackDataChanged(int track);
  void PublishTrackChanges();
  // Ends every edit and selection change: rebuilds the conductor maps when the
  // tempo or meter track changed or the tempo or meter events did (on
  // whatever track: the conductor rule, ConductorKindOf), and re-chases the
  // cursor when a conductor track or any conductor event did.
  void CommitSongChanges();
  int GetChangeCount() const { return ChangeCount.load(); }
  int GetTrackViewCount(int track) const;  // as last published
  int GetSongChangeCount() const { return SongChangeCount.load(); }
  int GetTrackDataCount(int track) const;  // as of the last commit
  int GetSongLoadCount() const { return SongLoadCount.load(); }
  void BumpSongLoadCount() { SongLoadCount.fetch_add(1); }
  int GetTimeMapChangeCount() const { return TimeMapChangeCount.load(); }
  // Counts every mark of a change that makes the song modified (not the
  // display-only ones), from any thread; it only grows.
  int GetEditCount() const { return EditCount.load(); }
  bool IsModified() const;
  void SetSongModified(bool on) { SongModified.store(on); }

  // ---- song texts (code page 932 bytes, at most 255)
  void SetSongTitle(std::string_view text);
  std::string GetSongTitle() const { return SongTitle.Str(); }
  void SetSongComment(std::string_view text);
  std::string GetSongComment() const { return SongComment.Str(); }
  void SetSongCopyright(std::string_view text);
  std::string GetSongCopyright() const { return SongCopyright.Str(); }
  void SetSongFileName(std::string_view path) { SongFileName = std::string(path); }
  std::string GetSongFileName() const { return SongFileName; }

  // ---- selection and edit state
  void SetMidiEditTarget(int target);
  int GetMidiEditTarget() const { return MidiEditTarget; }
  void SetEditTarget(int target) { EditTarget = target; }  // the program-wide target
  int GetEditTarget() const { return EditTarget; }
  void SetMidiEditFlag(MidiEditFlag flag, int target, bool on);
  bool GetMidiEditFlag(MidiEditFlag flag, int target) const;
  // All flags 0 except the selection flag of target 2 (events).
  void ResetMidiEditFlags();
  bool HasSelection(int target) const;
  bool CanPaste(int target) const;
  bool CanInsert(int target) const;
  bool CanEditTime(int target) const;
  void SetMeasureRange(int first, int last);
  void GetMeasureRange(int& first, int& last) const;
  int GetRangeFromTick() const { return RangeFromTick; }
  int GetRangeToTick() const { return RangeToTick; }
  void SetRangeFromTick(int tick) { RangeFromTick = tick; }
  void SetRangeToTick(int tick) { RangeToTick = tick; }
  int GetClipKind() const { return ClipKind; }  // -1 empty, 0 tracks, 1 measures, 2 events
  void SetClipKind(int kind) { ClipKind = kind; }
  int GetClipTrackCount() const { return ClipTrackCount; }
  void SetClipTrackCount(int n) { ClipTrackCount = n; }

  // ---- timebase and conductor (timebase.cpp)
  // Time in 0.1 ms of tick over the tempo map, or at the manual tempo while
  // the tempo track is muted; 0 while shutting down.
  int64_t TickToTime(int64_t tick) const;
  int32_t TimeToTick(double time) const;
  // rint(ASampleRate × time / 10000) at the engine's sample rate.
  int64_t TimeToSamples(double time) const;
  int32_t MBTToTick(int64_t measure, int64_t beat, int64_t tick) const;
  void TickToMBT(int64_t tick, int& measure, int& beat, int& tickInBeat) const;
  // Rebuilds both maps from the song's tempo and meter events (the conductor
  // rule's; on whatever track they lie).
  void BuildConductorMaps();
  const TempoMap& GetTempoMap() const { return tempoMap_; }
  const MeterMap& GetMeterMap() const { return meterMap_; }
  // Moves the cursor by delta ticks at the current tempo and meter.
  void AdvancePosition(int64_t delta);
  // Recomputes tempo, meter, key and the cursor for a cursor at tick.
  void ChasePosition(int tick);
  void SetEndMeasure(int measure);
  // The end tick exactly as a song file stores it (measures follow from it at
  // the next ChasePosition).
  void SetSongEndTick(int32_t tick) { SongEnd.store(tick < 0 ? 0 : tick); }
  void ExtendSongEnd(int64_t tick);
  int GetEndMeasure() const { return SongMeasures.load(); }
  int GetSongEnd() const { return SongEnd.load(); }
  // Manual tempo and meter: only while the tempo (meter) track is muted.
  // Tempo is held to 5..500, the numerator to 1..99, a denominator that is not
  // a power of two up to 64 becomes 4.
  void SetTempo(int bpm);
  void SetMeter(int numerator, int denominator);
  // The event player sets the values in force as it passes conductor events.
  void ApplyTempoEvent(int32_t gate) { Tempo.store(ClampTempo(gate)); }
  void ApplyMeterEvent(int32_t gate);
  void ApplyKeyEvent(int32_t gate) { KeySignature.store(gate); }
  int GetTempo() const { return Tempo.load(); }
  int GetMeterNumerator() const { return MeterNumerator.load(); }
  int GetMeterDenominator() const { return MeterDenominator.load(); }
  int GetKey() const { return KeySignature.load(); }

  // ---- play cursor
  int GetSongPosition() const { return SongPosition.load(); }
  int64_t GetSongTime() const;  // rounded
  double SongTimeExact() const { return SongTime.load(); }
  int GetCurrentMeasure() const { return measureCounter_.load() + 1; }
  int GetCurrentBeat() const;
  int GetCurrentBeatTick() const;
  int MeasureCounter() const { return measureCounter_.load(); }
  int BeatCounter() const { return beatCounter_.load(); }
  int BeatTickCounter() const { return beatTickCounter_.load(); }
  // During a count-in (countInTicks > 0): "-n" for the bars left; otherwise
  // the measure in four digits ("0001", measure 12345 reads "2345").
  std::string GetMeasureLabel(int countInTicks) const;
  // The clock's remainders: of the tick advance in 1/625000 tick, of the MIDI
  // clock byte count in 1/625 tick.
  int PositionFraction() const { return positionFraction_.load(); }
  void SetPositionFraction(int v) { positionFraction_.store(v); }
  int ClockRemainder() const { return clockRemainder_.load(); }
  void SetClockRemainder(int v) { clockRemainder_.store(v); }
  int GetShuttleSpeed() const { return ShuttleSpeed.load(); }
  void SetShuttleSpeed(int n) { ShuttleSpeed.store(n); }
  // Clears the cursor block; ShuttleSpeed too unless keepShuttle.
  void ClearCursorBlock(bool keepShuttle);

 private:
  std::atomic<SongOwner*> owner_{nullptr};

  SongSlot& Live() { return slots_[kLiveSlot]; }
  const SongSlot& Live() const { return slots_[kLiveSlot]; }
  bool ValidTrack(int track) const { return track >= 0 && track < kTrackSlots; }
  bool Used(int track) const { return ValidTrack(track) && Live().TrackUsed[track]; }
  void InitHeader(int track);
  void AdvanceStep(int64_t delta);
  void SetMeterInForce(int32_t meter);
  int32_t ManualMeter() const;
  bool TempoManual() const { return GetTrackMute(kTempoTrack); }
  bool MeterManual() const { return GetTrackMute(kMeterTrack); }
  void ExtendForEvent(int tick, int gate, uint32_t message);

  // A conductor event of the song as the maps and the chase read it; its
  // track plays no part.
  struct ConductorEvent {
    int32_t tick;
    int32_t gate;
    ConductorKind kind;
    bool operator==(const ConductorEvent&) const = default;
  };
  // The song's conductor events, in list order.
  std::vector<ConductorEvent> CollectConductorEvents() const;
  // Whether a and b hold the same events of kind, in the same order.
  static bool SameConductorEvents(const std::vector<ConductorEvent>& a, const std::vector<ConductorEvent>& b,
                                  ConductorKind kind);
  // The maps from conductorEvents_.
  void BuildMapsFromConductorEvents();
  void CallReleaseTrackNotes(int track);
  void PrepareTrackRouting(int track);

  std::array<SongSlot, kSongSlots> slots_;

  // Bank shared by every song slot (the clipboard and undo copies keep only
  // the index), in blocks of entries allocated when the first entry of the
  // block is stored, so a new song holds none; an entry that is not in use is
  // always SysExPack{}.
  static constexpr int kSysExBlockEntries = 64;
  using SysExBlock = std::array<SysExPack, kSysExBlockEntries>;
  std::array<std::unique_ptr<SysExBlock>, kSysExEntries / kSysExBlockEntries> SysExBank;
  static_assert(kSysExEntries % kSysExBlockEntries == 0);
  // An entry of an allocated block.
  SysExPack& BankEntry(int index) {
    return (*SysExBank[size_t(index / kSysExBlockEntries)])[size_t(index % kSysExBlockEntries)];
  }
  const SysExPack& BankEntry(int index) const {
    return (*SysExBank[size_t(index / kSysExBlockEntries)])[size_t(index % kSysExBlockEntries)];
  }
  std::array<uint8_t, kSysExEntries> SysExUsed{};

  std::array<uint8_t, kTrackSlots> TrackSelected{};
  int SelectedTrackCount = 0;
  std::atomic<int32_t> SoloCount{0};
  std::array<int, 2> MeasureRange{1, 1};  // first and last measure, 1-based
  int RangeFromTick = 0;
  int RangeToTick = 0;
  int MidiEditTarget = 0;
  int EditTarget = 0;
  std::array<std::array<uint8_t, kMidiEditTargets>, 4> MidiEditFlags{};
  int ClipKind = -1;
  int ClipTrackCount = 0;

  TrackCounters PublishedViewCounts{};
  TrackCounters SeenDataCounts{};
  std::atomic<int32_t> ChangeCount{0};
  std::atomic<int32_t> SongChangeCount{0};
  std::atomic<int32_t> TimeMapChangeCount{0};
  std::atomic<int32_t> SongLoadCount{0};
  std::atomic<int32_t> EditCount{0};
  std::atomic<bool> SongModified{false};

  ShortString<255> SongTitle;
  ShortString<255> SongComment;
  ShortString<255> SongCopyright;
  std::string SongFileName;

  std::atomic<int32_t> PlayEventIndex{0};
  std::atomic<bool> ShuttingDown{false};

  // Conductor state in force at the cursor (the manual values while the
  // tempo or meter track is muted) and the maps built from the song.
  std::atomic<int32_t> Tempo{kNewSongTempo};
  std::atomic<int32_t> MeterNumerator{4};
  std::atomic<int32_t> MeterDenominator{4};
  std::atomic<int32_t> KeySignature{kNewSongKey};
  TempoMap tempoMap_;
  MeterMap meterMap_;
  // The conductor events the maps were last built from (and the chase saw):
  // the commit compares the song's with them (user-interface thread, under
  // SequencerBusy).
  std::vector<ConductorEvent> conductorEvents_;

  // Play-cursor block (cleared together).
  std::atomic<int32_t> SongPosition{0};
  std::atomic<int32_t> positionFraction_{0};
  std::atomic<int32_t> clockRemainder_{0};
  std::atomic<double> SongTime{0.0};
  std::atomic<int32_t> measureCounter_{0};
  std::atomic<int32_t> beatCounter_{0};
  std::atomic<int32_t> beatTickCounter_{0};
  std::atomic<int32_t> ShuttleSpeed{0};

  std::atomic<int32_t> SongMeasures{kNewSongMeasures};
  std::atomic<int32_t> SongEnd{kNewSongEnd};
};

// The program's song. Before InitSequencer it is inert (busy, shutting down).
Song& LiveSong();

// The name of note key: letter and sign ("C ", "C#" ...) and the octave
// key div 12 + CenterCOctave - 5; key 60 reads "C 4" with the default 4.
std::string NoteName(int key);

// The keys of a note field (a read-only edit showing a note by name), in
// this order, then Enter.
inline constexpr char kNoteFieldKeys[] = "C+D-EF#G#A#B0123456789\r";

// The note after key (upper- or lower-case) is typed into a note field that
// holds note, within 0..127: a letter that note of the octave, "+"/"#" a
// semitone up, "-" one down, a digit the octave whose name NoteName shows
// with that digit; centreOctave is the octave note 60 is shown in. Keys that
// change nothing (Enter included) give note.
int NoteFieldKey(int note, char key, int centreOctave);

}  // namespace tw
