// Seeded property test of the MIDI edit operations against undo and redo:
// from each seed an irregular song (overlapping notes, controllers, pitch
// bends, pressure, SysEx and special events, tempo, meter and key changes on
// the conductor tracks and on music tracks, solos, selections) takes a random run of the operations of the Edit menu
// and the event dialogs. After every operation that stores an undo step, undo
// must give back the song exactly as it was before it and redo exactly as it
// was after it; the song's invariants hold after every call; now and then
// several steps go back and forward at once. An operation that stores no
// step must leave the song as it was, unless it only selects (or is a
// quantize preview, which by design keeps no step).
//
// "Exactly" is the sequence file's bytes (headers, every event field with the
// selected byte, the bank) without the song length, which edits only ever
// extend and undo does not take back, and without the tempo, meter and key in
// force, which follow the song position (undo keeps the position), plus the
// conductor maps seen through the tick and time conversions and the solo
// count. After every call the invariants hold, the values in force and the
// maps are those a rebuild and a chase give, and no event at or after the
// song position lies behind the player's cursor.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/edit/edit_operations.h"
#include "core/edit/track_operations.h"
#include "core/files/rwf_file.h"
#include "core/ports/midi_scenes.h"
#include "core/song/song_invariants.h"
#include "core/song/song_model.h"
#include "core/song/song_owner.h"
#include "core/song/undo.h"
#include "platform/os/byte_io.h"
#include "tests/core/edit_test_support.h"
#include "tests/core/random_song.h"
#include "tests/support/first_difference.h"
#include "tests/support/test_size.h"

namespace tw {
namespace {

// The owner of the test's songs: the real undo ring, random numbers from the
// seeded generator, every output call a no-op.
class RoundTripOwner : public SongOwner {
 public:
  explicit RoundTripOwner(std::mt19937& rng) : rng_(rng) {}
  void SaveUndo(Song& song, int code) override { tw::SaveUndo(song, code); }
  int LastUndoCode(const Song& song) override { return LastUndoCodeToJoin(song); }
  int Random(int n) override { return n < 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng_); }

 private:
  std::mt19937& rng_;
};

// What undo must give back (see the top of the file), and a readable form of
// the headers and events for the failure message.
struct RoundTripImage {
  std::vector<uint8_t> bytes;
  std::string text;
  bool operator==(const RoundTripImage& o) const { return bytes == o.bytes; }
};

constexpr size_t kRoundTripTrackRecordBytes = 38;

RoundTripImage TakeRoundTripImage(const Song& song) {
  static const TDVDGroup scene;
  ByteWriter w;
  WriteRwf(w, song, SongFileTransport{}, scene);
  std::vector<uint8_t> bytes = w.Data();
  // Measures, end, tempo, meter and key follow the event count: the song
  // length is not undone, and the values in force follow the song position,
  // which undo keeps (CheckInvariants finds them current).
  int tracks = 0;
  for (int t = 0; t < kTrackSlots; ++t) tracks += song.TrackExists(t) ? 1 : 0;
  const size_t timing = 4 + 4 + 3 * 256 + 4 + tracks * kRoundTripTrackRecordBytes + 4;
  EXPECT_LE(timing + 20, bytes.size());
  std::fill(bytes.begin() + timing, bytes.begin() + timing + 20, 0);
  // The scene is not the song's edit state.
  bytes.resize(bytes.size() - kSceneDataBytes);
  std::ostringstream conductor;
  conductor << "solos " << song.GetSoloCount() << ", times";
  for (int64_t tick : {0, 1000, 3840, 7777, 20000, 50000}) conductor << " " << song.TickToTime(tick);
  conductor << ", measures";
  for (int measure : {1, 2, 3, 5, 9, 17}) conductor << " " << song.MBTToTick(measure, 1, 0);
  const std::string text = conductor.str();
  bytes.insert(bytes.end(), text.begin(), text.end());
  return {std::move(bytes), text + "\n" + test::SongImage(song)};
}

// The first line where two song images differ.
std::string FirstImageDifference(const RoundTripImage& want, const RoundTripImage& got) {
  const std::string line = test::FirstLineDifference(want.text, got.text);
  return line != "none" ? line : "headers and events equal; the tempo, meter, key, maps or solo count differ";
}

// The clipboard with its extent and the edit flags it sets.
std::string ClipboardImage(const Song& song) {
  std::ostringstream s;
  const SongSlot& clip = *song.Slot(kClipboardSlot);
  s << "kind " << song.GetClipKind() << ", tracks " << song.GetClipTrackCount() << ", origin "
    << song.Edits.ClipOrigin << ", length " << song.Edits.ClipLength << ", flags";
  for (int f = 0; f < 4; ++f) {
    for (int t = 0; t < kMidiEditTargets; ++t) s << song.GetMidiEditFlag(static_cast<MidiEditFlag>(f), t);
  }
  s << "\n";
  for (int t = 0; t < kTrackSlots; ++t) {
    if (!clip.TrackUsed[t]) continue;
    const TrackPack& h = clip.TrackHeaders[t];
    s << "T" << t << " '" << h.Name.Str() << "' " << h.Channel << " " << h.EventCount << "\n";
  }
  for (const EventPack& e : clip.Events) {
    s << e.Track << " " << e.Tick << " " << e.Gate << " " << e.Gate2 << " " << e.Message << " " << int{e.Selected}
      << "\n";
  }
  return s.str();
}

// Track numbers of the random songs (tests/core/random_song.h).
constexpr int kRoundTripLastTrack = test::kRandomSongLastTrack;
constexpr int TrackSlot(int n) { return test::RandomSongSlot(n); }

constexpr int kRoundTripMeters[] = {0x0404, 0x0304, 0x0608, 0x0202, 0x0508};

class UndoRoundTripRun {
 public:
  explicit UndoRoundTripRun(uint32_t seed) : seed_(seed), rng_(seed), owner_(rng_), song_(&owner_) {}

  int R(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(int percent) { return R(0, 99) < percent; }

  void BuildSong() {
    test::RandomSongMaker(rng_).WithConductorOnMusicTracks().Build(song_);
    RandomTrackSelection();
    RandomMask();
  }

  void RandomTrackSelection() {
    for (int t = 0; t < kTrackSlots; ++t) song_.SelectTrack(t, false);
    for (int n = 0; n <= kRoundTripLastTrack + 2; ++n) {
      if (Chance(n < kFirstMusicTrack ? 15 : 35)) song_.SelectTrack(TrackSlot(n), true);
    }
  }
  void RandomMask() {
    std::array<uint8_t, kTrackSlots> mask{};
    for (int n = 0; n <= kRoundTripLastTrack + 2; ++n) mask[TrackSlot(n)] = Chance(40) ? 1 : 0;
    SetEditorTrackMask(song_, mask);
  }
  void RandomMeasureRange() {
    const int first = R(1, 7);
    song_.SetMeasureRange(first, first + R(0, 2));
  }
  int Scope() { return R(0, 2); }
  // Tempo events on the tempo track, the rest on music tracks; now and then
  // the other way round.
  int CreationTrack(int kind) {
    const bool tempo = (kind == kKindTempo) != Chance(20);
    return tempo ? kTempoTrack : TrackSlot(R(kFirstMusicTrack, kRoundTripLastTrack + 2));
  }
  int Kind() {
    static constexpr int kKinds[] = {1, 7, 10, 64, kKindKeyPressure, kKindChannelPressure, kKindPitchBend};
    return kKinds[R(0, 6)];
  }

  // One random operation; name says what it was. Returns what the check
  // after it may expect of it.
  enum class Effect { Edit, SelectionOnly, Preview };
  Effect RandomOperation(std::string& name) {
    Song& s = song_;
    // While redo steps wait, a change without a step of its own is dropped by
    // the next redo by design; the run makes such changes only when none
    // waits.
    const bool anchorPending = GetRedoCount(s) > 0;
    switch (R(0, 28)) {
      case 0:
        name = "DeleteSelectedEvents";
        DeleteSelectedEvents(s);
        return Effect::Edit;
      case 1:
        name = "CopySelectedEvents";
        SetEventCopyRange(s, Chance(50) ? -1 : R(0, 8000), R(0, 20000));
        CopySelectedEvents(s);
        return Effect::Edit;
      case 2:
        name = "CutSelectedEvents";
        CutSelectedEvents(s);
        return Effect::Edit;
      case 3: case 4: {
        const bool merge = Chance(50);
        name = merge ? "PasteEvents merge" : "PasteEvents";
        SetInsertPosition(s, R(0, 6) * 960 + R(0, 1) * R(0, 959));
        PasteEvents(s, merge);
        return Effect::Edit;
      }
      case 5: {
        const int scope = Scope();
        const bool preview = !anchorPending && Chance(15);
        name = "QuantizeNormal scope " + std::to_string(scope) + (preview ? " preview" : "");
        QuantizeNormal(s, scope + (preview ? kScopePreview : 0), R(0, 4) == 0 ? 0 : 60 * R(1, 16), R(-150, 200),
                       R(-200, 200), R(-100, 100), R(0, 60), Chance(50), 120 * R(0, 8), R(0, 100), R(-50, 50),
                       R(-100, 100), R(0, 30));
        return preview ? Effect::Preview : Effect::Edit;
      }
      case 6: {
        const int scope = Scope();
        name = "QuantizeGroove scope " + std::to_string(scope);
        std::array<uint8_t, kGrooveTableSize> table{};
        for (uint8_t& v : table) v = static_cast<uint8_t>(R(50, 150));
        QuantizeGroove(s, scope, 4 * R(1, 8), R(1, 2), 240 * R(0, 2), R(0, 100), R(0, 100), R(0, 100), table);
        return Effect::Edit;
      }
      case 7: {
        const int scope = Scope();
        name = "QuantizeNote scope " + std::to_string(scope);
        auto axis = [&] { return NoteAxis{R(0, 127), R(0, 127), R(-300, 300), R(-300, 300), Chance(50)}; };
        QuantizeNote(s, scope, axis(), NoteAxis{R(0, 960), R(0, 1920), R(-200, 200), R(-200, 200), Chance(40)}, axis(),
                     axis());
        return Effect::Edit;
      }
      case 8: {
        const int scope = Scope();
        name = "QuantizeChord scope " + std::to_string(scope);
        QuantizeChord(s, scope, R(0, 40), R(-5, 10), R(-100, 100));
        return Effect::Edit;
      }
      case 9: {
        const int scope = Scope();
        name = "ChangeNotes scope " + std::to_string(scope);
        std::array<int, 5> modes{}, targets{}, strengths{};
        for (int i = 0; i < 5; ++i) {
          modes[i] = R(0, 4) + (Chance(30) ? 10 : 0);
          targets[i] = R(-20, 140);
          strengths[i] = R(0, 150);
        }
        modes[0] = Chance(50) ? 0 : 4;
        targets[0] = modes[0] == 0 ? R(1, 16) : R(-3, 3);
        ChangeNotes(s, scope, modes, targets, strengths);
        return Effect::Edit;
      }
      case 10: {
        const int scope = Scope();
        name = "ChangeEvents scope " + std::to_string(scope);
        ChangeEvents(s, scope, Kind(), R(0, 127), Kind(), R(0, 127), Chance(50), R(0, 16), R(0, 4) + (Chance(30) ? 10 : 0),
                     R(-100, 200), R(0, 150));
        return Effect::Edit;
      }
      case 11: {
        const int kind = Chance(15) ? kKindTempo : Kind();
        const int track = CreationTrack(kind);
        name = "CreateControlCurve track " + std::to_string(track);
        const int v0 = kind == kKindTempo ? R(40, 240) : kind == kKindPitchBend ? R(0, 16383) : R(0, 127);
        const int v1 = kind == kKindTempo ? R(40, 240) : kind == kKindPitchBend ? R(0, 16383) : R(0, 127);
        // Switch 3 and above: the caller keeps the undo step (as a preview).
        const int undoSwitch = anchorPending ? R(0, 2) : R(0, 3);
        CreateControlCurve(s, kind, track, R(0, 15), R(0, 20000), R(0, 20000), v0, v1, R(0, 127), undoSwitch, R(0, 2),
                           R(0, 200));
        return undoSwitch >= 3 ? Effect::Preview : Effect::Edit;
      }
      case 12: {
        const int kind = Chance(15) ? kKindTempo : Kind();
        const int track = CreationTrack(kind);
        name = "CreateControlLfo track " + std::to_string(track);
        const int undoSwitch = anchorPending ? R(0, 2) : R(0, 3);
        CreateControlLfo(s, kind, track, R(0, 15), R(0, 20000), R(0, 20000), R(0, 6), R(0, 359),
                         kind == kKindTempo ? 120 : 64, R(0, 128), R(0, 1920), R(0, 127), R(30, 480), undoSwitch);
        return undoSwitch >= 3 ? Effect::Preview : Effect::Edit;
      }
      case 13:
        name = "DeleteSelectedTracks";
        DeleteSelectedTracks(s);
        return Effect::Edit;
      case 14:
        name = "CopySelectedTracks";
        CopySelectedTracks(s);
        return Effect::Edit;
      case 15:
        name = "CutSelectedTracks";
        CutSelectedTracks(s);
        return Effect::Edit;
      case 16: {
        const bool merge = Chance(50);
        name = merge ? "PasteTracks merge" : "PasteTracks";
        PasteTracks(s, merge);
        return Effect::Edit;
      }
      case 17:
        name = "DeleteMeasureRange";
        DeleteMeasureRange(s);
        return Effect::Edit;
      case 18:
        name = "CopyMeasureRange";
        CopyMeasureRange(s);
        return Effect::Edit;
      case 19:
        name = "CutMeasureRange";
        CutMeasureRange(s);
        return Effect::Edit;
      case 20: {
        const bool merge = Chance(50);
        name = merge ? "PasteMeasures merge" : "PasteMeasures";
        SetRepeatPaste(s, Chance(50));
        PasteMeasures(s, merge);
        return Effect::Edit;
      }
      case 21: {
        const int mode = R(0, 2);
        name = "InsertDeleteTime " + std::to_string(mode);
        intermediateEvents_ = s.SongEvents();
        const std::string clipboard = ClipboardImage(s);
        InsertDeleteTime(s, mode);
        EXPECT_EQ(ClipboardImage(s), clipboard) << Where(name + " changed the clipboard");
        if (mode != 1 || Chance(50)) return Effect::Edit;
        // Deleting the blank time just inserted gives back every event where
        // it was (the order within a tick and the selection aside), unless a
        // moved meter change moved the measures.
        bool metersMoved = false;
        int first = 0, last = 0;
        s.GetMeasureRange(first, last);
        for (const EventPack& e : intermediateEvents_) {
          metersMoved |= ConductorKindOf(e.Message) == ConductorKind::Meter && s.IsTrackSelected(e.Track) &&
                         e.Tick >= s.MBTToTick(first, 1, 0);
        }
        intermediate_ = TakeRoundTripImage(s);
        name += " then 2";
        InsertDeleteTime(s, 2);
        EXPECT_EQ(ClipboardImage(s), clipboard) << Where(name + " changed the clipboard");
        if (!metersMoved) {
          EXPECT_EQ(EventSet(s.SongEvents()), EventSet(intermediateEvents_)) << Where(name);
        }
        return Effect::Edit;
      }
      case 22: case 23: {
        // The event list's edit: a changed field, a moved or a new event.
        const int count = s.GetEventCount();
        const int index = count == 0 || Chance(20) ? -1 : R(0, count - 1);
        int track = TrackSlot(R(kFirstMusicTrack, kRoundTripLastTrack)), tick = R(0, 20000), gate = R(0, 960), gate2 = gate, selected = 0;
        uint32_t message = test::NoteOn(R(0, 127), R(1, 127), R(0, 15));
        // The event list types a tempo, meter or key event on the event's
        // track (mostly at a measure start for a meter or key).
        auto conductor = [&] {
          const int measureStart = s.MBTToTick(R(1, 7), 1, 0);
          switch (R(0, 2)) {
            case 0:
              message = kTempoMessage;
              gate = gate2 = R(40, 240);
              break;
            case 1:
              message = kMeterMessage;
              gate = gate2 = kRoundTripMeters[R(0, 4)];
              if (Chance(80)) tick = measureStart;
              break;
            default:
              message = kKeyMessage;
              gate = gate2 = R(0, 14) << 8 | R(0, 1);
              if (Chance(80)) tick = measureStart;
              break;
          }
        };
        if (index < 0) {
          if (Chance(25)) conductor();
        } else {
          s.GetEventData(index, track, tick, gate, gate2, message, selected);
          switch (R(0, 4)) {
            case 0: tick = R(0, 20000); break;
            case 1: gate = gate2 = R(0, 960); break;
            case 2: if (track >= kFirstMusicTrack) track = TrackSlot(R(kFirstMusicTrack, kRoundTripLastTrack + 2)); break;
            case 3: message = (message & ~0xFF00u) | static_cast<uint32_t>(R(0, 127)) << 8; break;
            default: if (track >= kFirstMusicTrack) conductor(); break;
          }
        }
        name = "SetEventData " + std::to_string(index);
        s.SetEventData(index, track, tick, gate, gate2, message, selected, Chance(50));
        return Effect::Edit;
      }
      case 24:
        name = "select tracks";
        RandomTrackSelection();
        return Effect::SelectionOnly;
      case 25:
        name = "measure range, editor tracks";
        RandomMeasureRange();
        RandomMask();
        return Effect::SelectionOnly;
      case 26:
        if (anchorPending) {
          name = "nothing";
          return Effect::SelectionOnly;
        }
        name = "select events";
        if (Chance(20)) {
          s.ClearEventSelection();
        } else {
          for (int i = 0; i < 4 && s.GetEventCount() > 0; ++i) s.SetEventSelected(R(0, s.GetEventCount() - 1), R(0, 1));
        }
        return Effect::Preview;
      case 27:
        if (anchorPending) {
          name = "nothing";
          return Effect::SelectionOnly;
        }
        name = "cursor";
        Locate(Chance(30) ? 0 : R(0, 24000));
        return Effect::Preview;
      default:
        name = "lock undo kind";
        SetUndoKindLocked(s, Chance(30));
        return Effect::SelectionOnly;
    }
  }

  // Fails with the seed and the steps so far on the first broken promise.
  void Run(int operations) {
    BuildSong();
    ASSERT_NO_FATAL_FAILURE(CheckInvariants("the new song"));
    for (int op = 0; op < operations; ++op) {
      const RoundTripImage before = TakeRoundTripImage(song_);
      const int undoIndex = song_.Edits.UndoIndex;
      const int joinCode = LastUndoCodeToJoin(song_);
      std::string name;
      const Effect effect = RandomOperation(name);
      log_.push_back(name);
      ASSERT_NO_FATAL_FAILURE(CheckInvariants(name));
      const RoundTripImage after = TakeRoundTripImage(song_);
      const bool stored = song_.Edits.UndoIndex != undoIndex;
      const bool joined = !stored && name.starts_with("SetEventData") && joinCode == kEventEditUndoCode;
      if (stored) {
        history_.push_back(before);
        if (name.ends_with(" then 2")) history_.push_back(intermediate_);  // two steps
        while (history_.size() > static_cast<size_t>(kUndoSteps)) history_.pop_front();
      } else if (!joined && effect == Effect::Edit) {
        ASSERT_TRUE(after == before) << Where(name + " stored no undo step but changed the song: " +
                                              FirstImageDifference(before, after));
      }
      if (stored || joined) {
        ASSERT_NO_FATAL_FAILURE(CheckUndoRedo(name, after));
      }
      if (Chance(8)) {
        ASSERT_NO_FATAL_FAILURE(UndoSeveral());
      }
    }
  }

 private:
  std::string Where(const std::string& what) const {
    std::string steps;
    const size_t from = log_.size() > 8 ? log_.size() - 8 : 0;
    for (size_t i = from; i < log_.size(); ++i) steps += "\n  " + std::to_string(i) + ": " + log_[i];
    return "seed " + std::to_string(seed_) + ", " + what + "; last steps:" + steps;
  }

  // Moves the song position as the transport does: the player's cursor to
  // the first event at or after tick, then the chase.
  void Locate(int tick) {
    const TEventList& list = song_.SongEvents();
    const auto first = std::lower_bound(list.begin(), list.end(), tick,
                                        [](const EventPack& e, int t) { return e.Tick < t; });
    song_.SetPlayEventIndex(static_cast<int>(first - list.begin()));
    song_.ChasePosition(tick);
  }

  // The conductor maps, the values in force and the play cursor are those
  // that a rebuild and a chase at the cursor give.
  std::vector<int64_t> Conductor() const {
    std::vector<int64_t> v;
    for (int64_t tick : {0, 1000, 3840, 7777, 20000, 50000}) v.push_back(song_.TickToTime(tick));
    for (int measure : {1, 2, 3, 5, 9, 17}) v.push_back(song_.MBTToTick(measure, 1, 0));
    v.insert(v.end(), {song_.GetTempo(), song_.GetMeterNumerator(), song_.GetMeterDenominator(), song_.GetKey(),
                       song_.GetPlayEventIndex()});
    return v;
  }
  void CheckInvariants(const std::string& what) {
    ASSERT_EQ(CheckSongInvariants(song_), "") << Where(what);
    ASSERT_EQ(CheckSongInvariants(song_, kClipboardSlot), "") << Where(what + " (clipboard)");
    int solos = 0;
    for (int t = 0; t < kTrackSlots; ++t) solos += song_.GetTrackSolo(t) ? 1 : 0;
    ASSERT_EQ(song_.GetSoloCount(), solos) << Where(what + ": solo count");
    const TEventList& list = song_.SongEvents();
    const auto due = std::lower_bound(list.begin(), list.end(), song_.GetSongPosition(),
                                      [](const EventPack& e, int t) { return e.Tick < t; });
    // No event at or after the song position lies behind the player's
    // cursor (one inserted at the cursor before the position plays late).
    ASSERT_LE(song_.GetPlayEventIndex(), due - list.begin())
        << Where(what + ": the player's cursor passed an event at or after the song position " +
                 std::to_string(song_.GetSongPosition()));
    // The tempo in force is that of the last tempo event played before the
    // position, whatever else the tempo track holds.
    if (!song_.GetTrackMute(kTempoTrack)) {
      int tempo = kNewSongTempo;
      for (int i = 0; i < song_.GetPlayEventIndex() && list[i].Tick < song_.GetSongPosition(); ++i) {
        if (ConductorKindOf(list[i].Message) == ConductorKind::Tempo) {
          tempo = std::clamp(list[i].Gate, kMinTempo, kMaxTempo);
        }
      }
      ASSERT_EQ(song_.GetTempo(), tempo) << Where(what + ": the tempo in force");
    }
    const std::vector<int64_t> now = Conductor();
    song_.BuildConductorMaps();
    song_.ChasePosition(song_.GetSongPosition());
    ASSERT_EQ(now, Conductor()) << Where(what + ": the conductor was not current");
  }

  void Expect(const RoundTripImage& want, const std::string& what) {
    ASSERT_NO_FATAL_FAILURE(CheckInvariants(what));
    const RoundTripImage got = TakeRoundTripImage(song_);
    ASSERT_TRUE(got == want) << Where(what + ": " + FirstImageDifference(want, got));
  }

  // One undo back to the state before the operation, one redo forward to
  // the state after it.
  void CheckUndoRedo(const std::string& name, const RoundTripImage& after) {
    ASSERT_GT(GetUndoCount(song_), 0) << Where(name);
    const std::string clipboard = ClipboardImage(song_);
    UndoRedo(song_, false);
    EXPECT_EQ(ClipboardImage(song_), clipboard) << Where("undo of " + name + " changed the clipboard");
    ASSERT_NO_FATAL_FAILURE(Expect(history_.back(), "undo of " + name));
    UndoRedo(song_, true);
    ASSERT_NO_FATAL_FAILURE(Expect(after, "redo of " + name));
  }

  // k undos, each back one more step, then j redos forward; what is not
  // redone stays undone and the next edit drops it.
  void UndoSeveral() {
    const int available = std::min<int>(GetUndoCount(song_), static_cast<int>(history_.size()));
    if (available == 0) return;
    const int k = R(1, available);
    const int j = R(0, k);
    std::vector<RoundTripImage> forward{TakeRoundTripImage(song_)};
    log_.push_back("undo " + std::to_string(k) + ", redo " + std::to_string(j));
    for (int i = 0; i < k; ++i) {
      UndoRedo(song_, false);
      ASSERT_NO_FATAL_FAILURE(Expect(history_.back(), "undo " + std::to_string(i + 1) + " of " + std::to_string(k)));
      forward.push_back(history_.back());
      history_.pop_back();
    }
    for (int i = 0; i < j; ++i) {
      UndoRedo(song_, true);
      history_.push_back(forward.back());
      forward.pop_back();
      ASSERT_NO_FATAL_FAILURE(Expect(forward.back(), "redo " + std::to_string(i + 1) + " of " + std::to_string(j)));
    }
  }

  // The events as a sorted list without their selected byte.
  static std::vector<std::tuple<int, int, int, int, uint32_t>> EventSet(const TEventList& events) {
    std::vector<std::tuple<int, int, int, int, uint32_t>> set;
    for (const EventPack& e : events) set.emplace_back(e.Track, e.Tick, e.Gate, e.Gate2, e.Message);
    std::sort(set.begin(), set.end());
    return set;
  }

  uint32_t seed_;
  std::mt19937 rng_;
  TEventList intermediateEvents_;   // the song's events before a time edit
  RoundTripImage intermediate_;     // the song between two steps of one operation
  RoundTripOwner owner_;
  Song song_;
  std::deque<RoundTripImage> history_;  // the state before each undoable step, oldest first
  std::vector<std::string> log_;
};

// TW_UNDO_ROUNDTRIP_SEEDS=n runs seeds 1..n instead of the fixed ones (a
// longer run by hand; a seed takes some 0.2 s). When the tests run small,
// the first three fixed seeds: each walks every operation some eight times.
TEST(UndoRoundTrip, EveryEditUndoesAndRedoesExactly) {
  static constexpr uint32_t kSeeds[] = {1, 7, 42, 1234, 20251, 99991, 314159, 4000000007u};
  const size_t count = test::RepeatCount(std::size(kSeeds), size_t{3});
  std::vector<uint32_t> seeds(std::begin(kSeeds), std::begin(kSeeds) + static_cast<std::ptrdiff_t>(count));
  if (const char* many = std::getenv("TW_UNDO_ROUNDTRIP_SEEDS")) {
    seeds.clear();
    for (uint32_t seed = 1; seed <= static_cast<uint32_t>(std::max(0L, std::strtol(many, nullptr, 10))); ++seed) {
      seeds.push_back(seed);
    }
  }
  for (uint32_t seed : seeds) {
    UndoRoundTripRun run(seed);
    run.Run(250);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace tw
