#pragma once
// The operations the MIDI editors and their dialogs run on the live song's
// events: delete, copy, cut and paste of the selected events; grid, groove,
// note-parameter and chord quantize; the note-parameter change and the
// conversion of one kind of controller event into another; controller,
// pressure, pitch-bend and tempo events along a line, a curve or an LFO wave.
// Also the switch that releases the sequencer at the end of start-up and the
// clock type. User-interface thread; every change runs under the song's busy
// counter and keeps the list in tick order. Random numbers come from
// RandomBelow (song_owner.h).
//
// Scope, the first argument of the quantize and change operations: 0 every
// event of the selected tracks, 1 those in the measure range, 2 the selected
// events. Each operation rewrites every event's selected byte with whether it
// was in scope, so what it touched is selected afterwards. A quantize takes
// scope + 100 for the same run without an undo step (the dialog's preview).

#include <array>
#include <cstdint>

#include "core/song/song_model.h"

namespace tw {

constexpr int kScopeTracks = 0;
constexpr int kScopeRange = 1;
constexpr int kScopeEvents = 2;
constexpr int kScopePreview = 100;

// Kinds of controller-like events: 0..127 control change n, then these.
constexpr int kKindKeyPressure = 128;  // on a given note
constexpr int kKindChannelPressure = 129;
constexpr int kKindPitchBend = 130;
constexpr int kKindTempo = 131;  // creation only, on the tempo track

constexpr int kGrooveTableSize = 768;  // timing, velocity, duration: 256 points each, 100 + percent

// ---- the event clipboard
// Undo 51: the selected events go.
void DeleteSelectedEvents(Song& song);
// The headers of the existing tracks of the editor's track mask and their
// selected events to the clipboard; its origin is EventCopyFrom (with the end
// EventCopyTo), or the earliest copied tick, both widened to the copied ticks.
void CopySelectedEvents(Song& song);
// Copy, delete, then the step is labelled 48 (unless UndoKindLocked).
void CutSelectedEvents(Song& song);
// Only for a clipboard of events: undo 52 (merge) or 50; pastes at the insert
// position onto the editor's tracks; the insert position moves behind it.
void PasteEvents(Song& song, bool merge);
void SetInsertPosition(Song& song, int tick);
int GetInsertPosition(const Song& song);
void SetEditorTrackMask(Song& song, const std::array<uint8_t, kTrackSlots>& mask);

// ---- quantize
// Grid quantize of every in-scope event's position (and, with durOn, of a
// note's duration). Sensitivity s: s > 0 moves events within step x s / 200
// of a grid point, s < 0 those farther than -step x s / 200, 0 none. Strength
// in percent (100 snaps onto the grid); the random spread is centred on 0. A
// step below 1 moves nothing.
void QuantizeNormal(Song& song, int scope, int step, int strength, int shift, int sense, int random, bool durOn,
                    int durStep, int durStrength, int durShift, int durSense, int durRandom);
// Groove quantize on a pattern of `measures` measures with `points` grid
// points `step` ticks apart; the table holds the timing, velocity and
// duration curves. A pattern that cannot be laid out (no measure, no point per
// measure, a step below 1) moves nothing.
void QuantizeGroove(Song& song, int scope, int points, int measures, int step, int posStrength, int velStrength,
                    int durStrength, const std::array<uint8_t, kGrooveTableSize>& table);
// One axis of the note-parameter quantize: the note parameter's range
// [from, to] maps linearly onto time shifts [shiftFrom, shiftTo]. Enabled
// when on and its (clamped) ends differ.
struct NoteAxis {
  int from = 0;
  int to = 0;
  int shiftFrom = 0;
  int shiftTo = 0;
  bool on = false;
};
// Moves every in-scope note by its key, note-on velocity, note-off velocity
// and duration, each axis when enabled; values outside a range extrapolate.
void QuantizeNote(Song& song, int scope, const NoteAxis& note, const NoteAxis& duration, const NoteAxis& onVelocity,
                  const NoteAxis& offVelocity);
// Spreads the notes of each chord (note-ons of one tick, lowest first) by
// interval, interval + increase, ... ticks; every in-scope event moves by
// shift.
void QuantizeChord(Song& song, int scope, int interval, int intervalIncrease, int shift);

// ---- event change
// Index 0 channel, 1 note number, 2 note-on velocity, 3 duration, 4 note-off
// velocity. Modes 0 set, 1 maximum, 2 minimum, 3 scale, 4 add, + 10 random;
// for the channel 0 sets target - 1 and any other adds target. Strengths in
// percent.
void ChangeNotes(Song& song, int scope, const std::array<int, 5>& modes, const std::array<int, 5>& targets,
                 const std::array<int, 5>& strengths);
// Converts the in-scope events of kind fromKind (key pressure: on fromNote)
// into kind toKind (key pressure: on toNote) with the value changed by mode
// (as in ChangeNotes) toward value; every in-scope channel message takes the
// channel change (channelAdd: add channel, else set channel - 1).
void ChangeEvents(Song& song, int scope, int fromKind, int fromNote, int toKind, int toNote, bool channelAdd,
                  int channel, int mode, int value, int strength);

// ---- creation
// Events of a kind along a curve (0 line, 1 slow then fast, 2 fast then slow)
// from startValue at startTick to endValue at endTick, at least interval
// ticks apart (the first and the last always); pitch bend values are 0..16383
// here, walked in steps of 128. Replaces the track's events of that kind in
// the range; undo 4 unless undoSwitch >= 3. Nothing for tracks 1 and 2, for
// tempo events off the tempo track or for equal values.
void CreateControlCurve(Song& song, int kind, int track, int channel, int startTick, int endTick, int startValue,
                        int endValue, int note, int undoSwitch, int curve, int interval);
// Events of a kind along an LFO wave (0 sine, 1 triangle, 2 rising saw,
// 3 falling saw, 4 square, 5 and above random steps held for a period)
// swinging centre +- depth / 2, one every `step` ticks, none repeating the
// previous value. Nothing for tracks 1 and 2 or for tempo events off the
// tempo track.
void CreateControlLfo(Song& song, int kind, int track, int channel, int startTick, int endTick, int wave, int phase,
                      int centre, int depth, int period, int note, int step, int undoSwitch);

// ---- switches
// Releases the live sequencer at the end of the main window's start-up:
// SequencerBusy and ProjectBusy 0, the clock's pending time 0.
void EnableSequencer();
// 0 internal clock, 1 external MIDI clock.
void SetClockType(int type);
int GetClockType();

}  // namespace tw
