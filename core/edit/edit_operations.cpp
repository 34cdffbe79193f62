#include "core/edit/edit_operations.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/song/song_owner.h"
#include "core/edit/edit_support.h"
#include "core/playback/engine_state.h"
#include "core/edit/recorder.h"
#include "core/edit/track_operations.h"
#include "core/song/undo.h"

namespace tw {

namespace {

constexpr int kLfoPoints = 960;

std::atomic<int> gClockType{0};

int StatusOf(const EventPack& e) { return static_cast<int>(e.Message & 0xFF); }
int Data3(uint32_t msg) { return static_cast<int>((msg >> 24) & 0xFF); }
uint32_t WithData(uint32_t status, int d1, int d2, int d3 = 0) {
  return status | static_cast<uint32_t>(d1 & 0xFF) << 8 | static_cast<uint32_t>(d2 & 0xFF) << 16 |
         static_cast<uint32_t>(d3 & 0xFF) << 24;
}

// Which events an operation takes (see the header).
class Scope {
 public:
  // byMeasure: scope 1 tests the event's measure (change operations) instead
  // of the tick range of the measure range (quantize, which stores that
  // range).
  Scope(Song& song, int scope, bool byMeasure) : song_(song), scope_(scope), byMeasure_(byMeasure) {
    song.GetMeasureRange(first_, last_);
    if (scope == kScopeRange && !byMeasure) {
      song.SetRangeFromTick(MeasureStart(song, first_));
      song.SetRangeToTick(MeasureStart(song, int64_t{last_} + 1) - 1);
    }
  }

  bool Takes(const EventPack& e) const {
    switch (scope_) {
      case kScopeTracks:
        return song_.IsTrackSelected(e.Track);
      case kScopeRange: {
        if (!song_.IsTrackSelected(e.Track)) return false;
        if (!byMeasure_) return song_.GetRangeFromTick() <= e.Tick && e.Tick <= song_.GetRangeToTick();
        int measure = 0, beat = 0, tickInBeat = 0;
        song_.TickToMBT(e.Tick, measure, beat, tickInBeat);
        return first_ <= measure && measure <= last_;
      }
      case kScopeEvents:
        return e.Selected != 0;
      default:
        return false;
    }
  }

 private:
  const Song& song_;
  int scope_;
  bool byMeasure_;
  int first_ = 1;
  int last_ = 1;
};

// The frame of the quantize operations: undo step (not for a preview), one
// pass that rewrites every selected byte (select(e, inScope)) and changes the
// in-scope events (change(e) answers whether it changed anything), the final
// sort by tick.
// prepare() runs after the undo step, before the pass.
template <class Select, class Change, class Prepare = void (*)()>
void RunQuantize(Song& song, int scope, Select select, Change change, Prepare prepare = [] {}) {
  EditGuard guard(song.SequencerBusy);
  if (scope >= kScopePreview) {
    scope -= kScopePreview;
  } else {
    SaveUndo(song, scope * 16 + undo_code::kTracks + undo_code::kQuantize);
  }
  prepare();
  const Scope inScope(song, scope, false);
  std::array<bool, kTrackSlots> changed{};
  for (EventPack& e : song.Slot(kLiveSlot)->Events) {
    const bool in = inScope.Takes(e);
    e.Selected = select(e, in) ? 1 : 0;
    if (in && change(e)) changed[e.Track] = true;
  }
  for (int t = 0; t < kTrackSlots; ++t) {
    if (!changed[t]) continue;
    song.MarkTrackDataChanged(t);
    song.MarkTrackChanged(t);
  }
  SortLiveEventsByTick(song);
  song.Owner().ResyncCursors(song);
  song.CommitSongChanges();
  song.PublishTrackChanges();
  song.SetSongModified(true);
}

bool Everything(const EventPack&, bool in) { return in; }

// The frame of the change operations: nothing at all for an empty song;
// undo step; every selected byte rewritten; change(e) for the in-scope
// channel messages.
template <class Change>
void RunChange(Song& song, int scope, int undoOperation, Change change) {
  if (song.GetEventCount() == 0) return;
  EditGuard guard(song.SequencerBusy);
  SaveUndo(song, scope * 16 + undo_code::kTracks + undoOperation);
  const Scope inScope(song, scope, true);
  std::array<bool, kTrackSlots> changed{};
  for (EventPack& e : song.Slot(kLiveSlot)->Events) {
    const bool in = inScope.Takes(e);
    e.Selected = in ? 1 : 0;
    if (in && StatusOf(e) < 0xF0 && change(e)) changed[e.Track] = true;
  }
  for (int t = 0; t < kTrackSlots; ++t) {
    if (changed[t]) song.MarkTrackDataChanged(t);
  }
  song.CommitSongChanges();
}

// Grid quantize of one value at position p (see QuantizeNormal).
bool GridQuantize(Song& song, int64_t& value, int64_t p, int64_t step, int64_t strength, int64_t shift, int64_t sense, int random) {
  if (step < 1 || sense == 0) return false;
  const GridPoint g = NearestGridPoint(p, step);
  const bool quantized = sense > 0 ? g.distance <= step * sense / 200 : g.distance > -(step * sense) / 200;
  if (!quantized) return false;
  value += RandomBelow(song, random) + shift + strength * (g.point - p) / 100 - random / 2;
  return true;
}

// The value of one change mode (mode mod 10) from f toward target.
int64_t ChangeValue(Song& song, int mode, int64_t f, int64_t target, int64_t strength) {
  const int64_t toward = f + strength * (target - f) / 100;
  int64_t m = f;
  switch (mode % 10) {
    case 0:
      m = toward;
      break;
    case 1:
      m = target < f ? toward : f;
      break;
    case 2:
      m = f < target ? toward : f;
      break;
    case 3:
      m = f * strength / 100;
      break;
    case 4:
      m = f + target * strength / 100;
      break;
    default:
      break;
  }
  if (mode >= 10 && m != f) {
    const int64_t spread = RandomBelow(song, static_cast<int>(std::min<int64_t>(std::llabs(m - f) + 1, INT32_MAX)));
    m = m > f ? f + spread : f - spread;
  }
  return m;
}

int NewChannel(int channel, bool add, int value) {
  return std::clamp(add ? channel + value : value - 1, 0, kChannelCount - 1);
}

// The message (and for a tempo the gate) of a created event of kind with
// value v; kind is one of CreatesOn's.
void ControlMessage(int kind, int channel, int note, int64_t v, uint32_t& message, int32_t& gate) {
  const uint32_t ch = static_cast<uint32_t>(channel) & 0x0F;
  const int byte = static_cast<int>(std::clamp<int64_t>(v, 0, 127));
  gate = 0;
  if (kind == kKindKeyPressure) {
    message = WithData(0xA0 | ch, note, byte);
  } else if (kind == kKindChannelPressure) {
    message = WithData(0xD0 | ch, byte, 0);
  } else if (kind == kKindPitchBend) {
    const int bend = static_cast<int>(std::clamp<int64_t>(v, 0, 16383));
    message = WithData(0xE0 | ch, bend & 0x7F, bend >> 7);
  } else if (kind == kKindTempo) {
    message = kTempoMessage;
    gate = static_cast<int32_t>(std::clamp<int64_t>(v, kMinTempo, kMaxTempo));
  } else {
    message = WithData(0xB0 | ch, kind, byte);
  }
}

// A created event, selected.
EventPack CreatedEvent(int kind, int track, int channel, int note, int64_t tick, int64_t v) {
  EventPack e;
  e.Track = static_cast<int16_t>(track);
  e.Tick = ClampToTick(tick);
  ControlMessage(kind, channel, note, v, e.Message, e.Gate);
  e.Gate2 = e.Gate;
  e.Selected = 1;
  return e;
}

// Which existing events count as events of kind: (message and mask) = value.
void KindMask(int kind, int note, uint32_t& mask, uint32_t& value) {
  if (kind >= 0 && kind <= 127) {
    mask = 0xFFF0;
    value = 0xB0 | static_cast<uint32_t>(kind) << 8;
  } else if (kind == kKindKeyPressure) {
    mask = 0xFFF0;
    value = 0xA0 | (static_cast<uint32_t>(note) & 0xFF) << 8;
  } else if (kind == kKindChannelPressure) {
    mask = 0xF0;
    value = 0xD0;
  } else if (kind == kKindPitchBend) {
    mask = 0xF0;
    value = 0xE0;
  } else {
    mask = 0xFFFFFF;
    value = kTempoMessage;
  }
}

// Tempo events are created only on the tempo track (kind 131 is creation
// only, on the tempo track), nothing on the meter and key tracks.
// (The maps would follow a tempo event elsewhere as well: the commit reads
// conductor events on any track.)
bool CreatesOn(int track, int kind) {
  return track >= 0 && track < kTrackSlots && track != kMeterTrack && track != kKeyTrack && kind >= 0 &&
         kind <= kKindTempo && (kind != kKindTempo || track == kTempoTrack);
}

void ReplaceCreated(Song& song, const TEventList& events, int kind, int note, int track, int fromTick, int toTick,
                    int undoSwitch) {
  uint32_t mask = 0, value = 0;
  KindMask(kind, note, mask, value);
  EditGuard guard(song.SequencerBusy);
  ReplaceControlEvents(song, events, track, static_cast<int>(events.size()), fromTick, toTick, undoSwitch, mask,
                       value);
  song.PublishTrackChanges();
  song.CommitSongChanges();
}

// The LFO's one period of 960 points, 0..960 around 480.
std::array<int, kLfoPoints> LfoTable(int wave, int phase) {
  std::array<int, kLfoPoints> table{};
  const int shift = static_cast<int>(int64_t{phase} * kLfoPoints / 360 % kLfoPoints);
  for (int i = 0; i < kLfoPoints; ++i) {
    const int u = ((i + shift) % kLfoPoints + kLfoPoints) % kLfoPoints;
    switch (wave) {
      case 1:
        table[i] = (u + 240) % 960 >= 480 ? 1440 - 2 * u : (2 * u + 480) % 960;
        break;
      case 2:
        table[i] = (u + 480) % 960;
        break;
      case 3:
        table[i] = (1440 - u) % 960;
        break;
      case 4:
        table[i] = u >= 480 ? 0 : 959;
        break;
      default:
        table[i] = static_cast<int>(std::nearbyint(std::sin(2 * std::numbers::pi * u / kLfoPoints) * 480)) + 480;
        break;
    }
  }
  return table;
}

}  // namespace

// ---------------------------------------------------------------- clipboard

void DeleteSelectedEvents(Song& song) {
  EditGuard guard(song.SequencerBusy);
  SaveUndo(song, undo_code::kEvents + undo_code::kDelete);
  song.DeleteEventsIf([](const EventPack& e) { return e.Selected != 0; });
  song.Owner().ResyncCursors(song);
  song.CountSoloAndSelected();
  song.PublishTrackChanges();
  song.CommitSongChanges();
}

void CopySelectedEvents(Song& song) {
  song.ClearSongSlot(kClipboardSlot);
  TrackSet mask{};
  for (int t = 0; t < kTrackSlots; ++t) mask[t] = song.Edits.EditorTrackMask[t] != 0;
  // Every selected event goes in; the editor's tracks decide the headers, so
  // a paste places only the events of those tracks.
  CopyToClipboard(song, mask, [](const EventPack& e) { return e.Selected != 0; }, true);
  const TEventList& copied = song.Slot(kClipboardSlot)->Events;
  SongEditState& st = song.Edits;
  int64_t origin = st.EventCopyFrom;
  int64_t end = st.EventCopyTo;
  if (origin < 0) {
    origin = copied.empty() ? 0 : copied.front().Tick;
    end = 0;
  }
  for (const EventPack& e : copied) {
    origin = std::min<int64_t>(origin, e.Tick);
    end = std::max<int64_t>(end, e.Tick);
  }
  st.ClipOrigin = static_cast<int32_t>(origin);
  st.ClipLength = std::max<int32_t>(SaturateToInt32(end - origin), 1);
  song.SetClipKind(kClipEvents);
  SetClipFlags(song, {kTrackTarget, kEventTarget}, -1);
}

void CutSelectedEvents(Song& song) {
  CopySelectedEvents(song);
  DeleteSelectedEvents(song);
  RelabelNewestUndo(song, undo_code::kEvents + undo_code::kCut);
}

void PasteEvents(Song& song, bool merge) {
  if (song.GetClipKind() != kClipEvents) return;
  EditGuard guard(song.SequencerBusy);
  SaveUndo(song, undo_code::kEvents + (merge ? undo_code::kMerge : undo_code::kPaste));
  SongEditState& st = song.Edits;
  song.SetRangeFromTick(st.InsertPosition);
  st.InsertPosition = SaturateToInt32(int64_t{st.InsertPosition} + st.ClipLength);
  PasteMeasureClip(song, merge, kPasteEditorTracks);
}

void SetInsertPosition(Song& song, int tick) { song.Edits.InsertPosition = tick; }
int GetInsertPosition(const Song& song) { return song.Edits.InsertPosition; }

void SetEditorTrackMask(Song& song, const std::array<uint8_t, kTrackSlots>& mask) { song.Edits.EditorTrackMask = mask; }

// ---------------------------------------------------------------- quantize

// Position: the event's place in its measure. Duration, for a note-on with
// durOn: the same on the gate (the grid counted from gate 0); a quantized
// gate is at least 1.
void QuantizeNormal(Song& song, int scope, int step, int strength, int shift, int sense, int random, bool durOn,
                    int durStep, int durStrength, int durShift, int durSense, int durRandom) {
  RunQuantize(song, scope, Everything, [&](EventPack& e) {
    int measure = 0;
    const int p = PositionInMeasure(song, e.Tick, measure);
    int64_t tick = e.Tick;
    bool changed = GridQuantize(song, tick, p, step, strength, shift, sense, random);
    e.Tick = ClampToTick(tick);
    if (durOn && IsNoteOnMessage(e.Message)) {
      int64_t gate = e.Gate;
      if (GridQuantize(song, gate, e.Gate, durStep, durStrength, durShift, durSense, durRandom)) {
        e.Gate = e.Gate2 = static_cast<int32_t>(std::clamp<int64_t>(gate, 1, INT32_MAX));
        changed = true;
      }
    }
    return changed;
  });
}

// For an event at grid index i with remainder r inside the step S, each curve
// interpolates between its point i and the next (after the pattern's last
// point, point 0): ((S - r) x a + r x b) with a, b the points' percentages.
void QuantizeGroove(Song& song, int scope, int points, int measures, int step, int posStrength, int velStrength,
                    int durStrength, const std::array<uint8_t, kGrooveTableSize>& table) {
  const int64_t P = std::min(points, 256);
  const int64_t M = measures;
  const int64_t S = step;
  const int64_t perMeasure = M >= 1 ? P / M : 0;
  const bool laidOut = M >= 1 && S >= 1 && perMeasure >= 1;
  int first = 1, last = 1;
  song.GetMeasureRange(first, last);
  const int scopeWithoutPreview = scope >= kScopePreview ? scope - kScopePreview : scope;
  RunQuantize(song, scope, Everything, [&](EventPack& e) {
    if (!laidOut) return false;
    int measure = 0;
    const int64_t p = PositionInMeasure(song, e.Tick, measure);
    if (p >= S * perMeasure) return false;
    const int64_t base = scopeWithoutPreview == kScopeRange ? measure - first : measure - 1;
    const int64_t m = (base % M + M) % M;
    const int64_t i = m * perMeasure + p / S;
    const int64_t r = p % S;
    const int64_t next = i == P - 1 ? 0 : i + 1;
    auto curve = [&](int c) {
      const int64_t a = table[c * 256 + i] - 100;
      const int64_t b = table[c * 256 + next] - 100;
      return (S - r) * a + r * b;
    };
    e.Tick = ClampToTick(e.Tick + posStrength * curve(0) / 10000);
    if (IsNoteOnMessage(e.Message)) {
      const int64_t vel = curve(1) * velStrength;
      const int64_t on = MessageData2(e.Message);
      const int64_t off = Data3(e.Message);
      const int onVel = static_cast<int>(std::clamp<int64_t>(on + on * vel / (S * 10000), 1, 127));
      const int offVel = static_cast<int>(std::clamp<int64_t>(off + off * vel / (S * 10000), 1, 127));
      e.Message = WithData(e.Message & 0xFF, MessageData1(e.Message), onVel, offVel);
      const int64_t gate = e.Gate + int64_t{e.Gate} * curve(2) * durStrength / (S * 10000);
      e.Gate = static_cast<int32_t>(std::clamp<int64_t>(gate, 1, INT32_MAX));
    }
    e.Gate2 = e.Gate;
    return true;
  });
}

void QuantizeNote(Song& song, int scope, const NoteAxis& note, const NoteAxis& duration, const NoteAxis& onVelocity,
                  const NoteAxis& offVelocity) {
  NoteAxis dur = duration;
  dur.from = std::max(dur.from, 0);
  dur.to = std::max(dur.to, 0);
  NoteAxis onVel = onVelocity;
  NoteAxis offVel = offVelocity;
  for (NoteAxis* a : {&onVel, &offVel}) {
    a->from = std::clamp(a->from, 1, 127);
    a->to = std::clamp(a->to, 1, 127);
  }
  auto shiftOf = [](const NoteAxis& a, int64_t value) -> int64_t {
    if (!a.on || a.from == a.to) return 0;
    return a.shiftFrom + (value - a.from) * (int64_t{a.shiftTo} - a.shiftFrom) / (int64_t{a.to} - a.from);
  };
  RunQuantize(
      song, scope, [](const EventPack& e, bool in) { return in && IsNoteOnMessage(e.Message); },
      [&](EventPack& e) {
        if (!IsNoteOnMessage(e.Message)) return false;
        int64_t tick = e.Tick;
        tick += shiftOf(note, MessageData1(e.Message));
        tick += shiftOf(onVel, MessageData2(e.Message));
        tick += shiftOf(offVel, Data3(e.Message));
        tick += shiftOf(dur, e.Gate);
        e.Tick = ClampToTick(tick);
        e.Gate2 = e.Gate;
        return true;
      });
}

// The ordering pass puts the note-ons of each tick in rising note order after
// the tick's other events, which keep their order (a bank select stays before
// its program change).
void QuantizeChord(Song& song, int scope, int interval, int intervalIncrease, int shift) {
  auto orderChords = [&song] {
    TEventList& list = song.Slot(kLiveSlot)->Events;
    for (auto run = list.begin(); run != list.end();) {
      const int32_t tick = run->Tick;
      auto end = std::find_if(run, list.end(), [tick](const EventPack& e) { return e.Tick != tick; });
      auto notes = std::stable_partition(run, end, [](const EventPack& e) { return !IsNoteOnMessage(e.Message); });
      std::stable_sort(notes, end, [](const EventPack& a, const EventPack& b) {
        return MessageData1(a.Message) < MessageData1(b.Message);
      });
      run = end;
    }
  };
  int64_t chordTick = -1;
  int64_t gap = 0;
  int64_t sum = 0;
  RunQuantize(
      song, scope, Everything,
      [&](EventPack& e) {
        int64_t tick = e.Tick;
        if (IsNoteOnMessage(e.Message)) {
          if (e.Tick == chordTick) {
            sum += gap;
            tick += sum;
            gap += intervalIncrease;
          } else {
            chordTick = e.Tick;
            gap = interval;
            sum = 0;
          }
        }
        e.Tick = ClampToTick(tick + shift);
        return true;
      },
      orderChords);
}

// ---------------------------------------------------------------- change

// For a note-on, each of note, velocity, duration and off velocity in turn
// takes the value of its mode; a changed value is clamped (note 0..127,
// velocities 1..127, duration at least 0). A value its mode leaves as it is
// stays untouched.
void ChangeNotes(Song& song, int scope, const std::array<int, 5>& modes, const std::array<int, 5>& targets,
                 const std::array<int, 5>& strengths) {
  RunChange(song, scope, undo_code::kEventChange, [&](EventPack& e) {
    const uint32_t before = e.Message;
    const int32_t gateBefore = e.Gate;
    const int channel = NewChannel(static_cast<int>(e.Message & 0x0F), modes[0] != 0, targets[0]);
    e.Message = (e.Message & ~0x0Fu) | static_cast<uint32_t>(channel);
    if (IsNoteOnMessage(e.Message)) {
      int64_t values[5] = {0, MessageData1(e.Message), MessageData2(e.Message), e.Gate, Data3(e.Message)};
      static constexpr int64_t kLow[5] = {0, 0, 1, 0, 1};
      static constexpr int64_t kHigh[5] = {0, 127, 127, INT32_MAX, 127};
      for (int i = 1; i < 5; ++i) {
        const int64_t m = ChangeValue(song, modes[i], values[i], targets[i], strengths[i]);
        if (m != values[i]) values[i] = std::clamp(m, kLow[i], kHigh[i]);
      }
      e.Message = WithData(e.Message & 0xFF, static_cast<int>(values[1]), static_cast<int>(values[2]),
                           static_cast<int>(values[4]));
      e.Gate = e.Gate2 = static_cast<int32_t>(values[3]);
    }
    return e.Message != before || e.Gate != gateBefore;
  });
}

// Only events of the source kind are converted: control change fromKind, key
// pressure on fromNote, channel pressure, pitch bend (never a note or a
// program change).
void ChangeEvents(Song& song, int scope, int fromKind, int fromNote, int toKind, int toNote, bool channelAdd,
                  int channel, int mode, int value, int strength) {
  if (fromKind == kKindKeyPressure) fromKind = 256 + fromNote;
  if (toKind == kKindKeyPressure) toKind = 256 + toNote;
  const bool validTarget = (toKind >= 0 && toKind <= 127) || toKind == kKindChannelPressure ||
                           toKind == kKindPitchBend || (toKind >= 256 && toKind <= 256 + 127);
  RunChange(song, scope, undo_code::kConversion, [&](EventPack& e) {
    const uint32_t before = e.Message;
    const int ch = NewChannel(static_cast<int>(e.Message & 0x0F), channelAdd, channel);
    e.Message = (e.Message & ~0x0Fu) | static_cast<uint32_t>(ch);
    int kind = -1;
    int64_t v = 0;
    switch (e.Message & 0xF0) {
      case 0xA0:
        kind = 256 + MessageData1(e.Message);
        v = MessageData2(e.Message);
        break;
      case 0xB0:
        kind = MessageData1(e.Message);
        v = MessageData2(e.Message);
        break;
      case 0xD0:
        kind = kKindChannelPressure;
        v = MessageData1(e.Message);
        break;
      case 0xE0:
        kind = kKindPitchBend;
        v = (MessageData1(e.Message) | MessageData2(e.Message) << 7) - 8192;
        break;
      default:
        break;
    }
    if (kind >= 0 && kind == fromKind && validTarget) {
      int64_t a = ChangeValue(song, mode, v, value, strength);
      a = toKind == kKindPitchBend ? std::clamp<int64_t>(a, -8192, 8191) : std::clamp<int64_t>(a, 0, 127);
      const int av = static_cast<int>(a);
      const uint32_t chBits = static_cast<uint32_t>(ch);
      if (toKind == kKindChannelPressure) {
        e.Message = WithData(0xD0 | chBits, av, 0);
      } else if (toKind == kKindPitchBend) {
        e.Message = WithData(0xE0 | chBits, (av + 8192) & 0x7F, (av + 8192) >> 7);
      } else if (toKind >= 256) {
        e.Message = WithData(0xA0 | chBits, toKind - 256, av);
      } else {
        e.Message = WithData(0xB0 | chBits, toKind, av);
      }
    }
    return e.Message != before;
  });
}

// ---------------------------------------------------------------- creation

// The tick at which the curve reaches v, with L = endTick - startTick and
// V = endValue - startValue: line start + (v - startValue) x L div V; curve 1
// start + rint(L x (v - startValue)^2 / V^2); curve 2 start + rint(L x
// sqrt|v - startValue| / sqrt|V|).
void CreateControlCurve(Song& song, int kind, int track, int channel, int startTick, int endTick, int startValue,
                        int endValue, int note, int undoSwitch, int curve, int interval) {
  if (!CreatesOn(track, kind) || startValue == endValue) return;
  const int64_t L = int64_t{endTick} - startTick;
  const int64_t V = int64_t{endValue} - startValue;
  const int64_t stride = (kind == kKindPitchBend ? 128 : 1) * (V > 0 ? 1 : -1);
  TEventList events;
  int64_t lastTick = 0;
  for (int64_t v = startValue;; v += stride) {
    if ((V > 0 && v > endValue) || (V < 0 && v < endValue)) v = endValue;
    const int64_t d = v - startValue;
    int64_t tick = startTick;
    if (curve == 1) {
      tick += static_cast<int64_t>(std::nearbyint(static_cast<double>(L) * static_cast<double>(d) * static_cast<double>(d) /
                                                  (static_cast<double>(V) * static_cast<double>(V))));
    } else if (curve == 2) {
      tick += static_cast<int64_t>(std::nearbyint(static_cast<double>(L) * std::sqrt(std::fabs(static_cast<double>(d))) /
                                                  std::sqrt(std::fabs(static_cast<double>(V)))));
    } else {
      tick += d * L / V;
    }
    if (events.empty() || std::llabs(tick - lastTick) >= interval || v == endValue) {
      events.push_back(CreatedEvent(kind, track, channel, note, tick, v));
      lastTick = tick;
    }
    if (v == endValue) break;
  }
  if (endTick < startTick) std::reverse(events.begin(), events.end());
  ReplaceCreated(song, events, kind, note, track, std::min(startTick, endTick), std::max(startTick, endTick),
                 undoSwitch);
}

// Waves 0..4: value = centre + depth x (table[((t - start) x 960 div period)
// mod 960] - 480) div 960; random waves draw Random(depth) + centre - depth
// div 2 at the first event of every period ((t - start) div period changes,
// whether or not an event falls on the period's start) and hold it. Clamped
// to the kind's range.
void CreateControlLfo(Song& song, int kind, int track, int channel, int startTick, int endTick, int wave, int phase,
                      int centre, int depth, int period, int note, int step, int undoSwitch) {
  if (!CreatesOn(track, kind)) return;
  period = std::max(period, 1);
  if (startTick > endTick) std::swap(startTick, endTick);
  const bool random = wave >= 5;
  const std::array<int, kLfoPoints> table = LfoTable(wave, phase);
  TEventList events;
  int64_t held = 0;
  int64_t heldPeriod = -1;
  bool havePrevious = false;
  int64_t previous = 0;
  for (int64_t t = startTick; t <= endTick; t += std::max(step, 1)) {
    const int64_t offset = t - startTick;
    int64_t value = 0;
    if (random) {
      if (offset / period != heldPeriod) {
        heldPeriod = offset / period;
        held = RandomBelow(song, depth) + int64_t{centre} - depth / 2;
      }
      value = held;
    } else {
      value = centre + int64_t{depth} * (table[offset * kLfoPoints / period % kLfoPoints] - 480) / kLfoPoints;
    }
    if (kind == kKindPitchBend) {
      value = std::clamp<int64_t>(value, -8192, 8191) + 8192;
    } else if (kind == kKindTempo) {
      value = std::clamp<int64_t>(value, kMinTempo, kMaxTempo);
    } else {
      value = std::clamp<int64_t>(value, 0, 127);
    }
    if (havePrevious && value == previous) continue;
    havePrevious = true;
    previous = value;
    events.push_back(CreatedEvent(kind, track, channel, note, t, value));
  }
  ReplaceCreated(song, events, kind, note, track, startTick, endTick, undoSwitch);
}

// ---------------------------------------------------------------- switches

void EnableSequencer() {
  LiveSong().SequencerBusy.Set(0);
  LiveEngineShared().ProjectBusy.Set(0);
  LiveSong().Owner().ClearPendingClockTime();
}

void SetClockType(int type) {
  if (type == 0 || type == 1) gClockType.store(type);
}

int GetClockType() { return gClockType.load(); }

}  // namespace tw
