#pragma once
// Region editing of the audio project: the ordering and linking of an audio
// event list, the audio clipboard (layer 1), the edits over time ranges and
// whole tracks with their undo codes and Edit-menu flags, and the wave
// editor's preview layer (layer 12).
//
// A range edit works on the selection [start, end) of the audio project and
// on the tracks selected in the audio-track window. Every operation that
// changes the live list stores an audio undo snapshot first, holds off the
// readers of the list (the mix pass, the stream pass, the re-position) while
// it changes it, marks the tracks it touched and publishes the change
// counters at its end. The plain forms suspend playback around the work;
// the NoRefresh forms run inside a compound edit (ShiftAudioTime) that
// stores one snapshot for all its steps.
//
// Every routine runs on the user-interface thread.

#include <cstdint>
#include <string>
#include <vector>

namespace tw {

class AudioProject;

// Kinds of the audio clipboard.
enum : int { kAudioClipTracks = 0, kAudioClipRange = 1 };
// Kinds of ShiftAudioTime.
enum : int { kShiftInsertPaste = 0, kShiftInsertTime = 1, kShiftDeleteTime = 2 };
// Audio edit targets (the Edit menu's flags, AudioProject::AudioCanPaste...).
enum : int { kAudioTargetTracks = 0, kAudioTargetTime = 1, kAudioTargetEntries = 2, kAudioTargetWave = 3 };

class AudioRegions {
 public:
  explicit AudioRegions(AudioProject& project);
  AudioRegions(const AudioRegions&) = delete;
  AudioRegions& operator=(const AudioRegions&) = delete;

  // Sorts the layer's list by start (stable: events of equal start keep
  // their order), then links it: every event's next start, next offset and
  // next word come from the next event of its track and lane (2147483647
  // and its own offset and word when none). O(n log n).
  void SortAudioEvents(int layer);
  // Clears every live event's selected byte and publishes.
  void ClearAudioEventSelection();

  // ---- time ranges of the selected tracks
  // Clipboard := the selected existing tracks (on bit cleared) and their
  // events in the selection, continuations at its start, stop markers at
  // its end; kind range.
  void CopyAudioRange();
  // Undo 200; silences the selection on the selected tracks and deletes
  // their automation points in it. Nothing moves in time.
  void DeleteAudioRange();
  void DeleteAudioRangeNoRefresh();
  // Copy, then delete; the undo entry reads 201.
  void CutAudioRange();
  void CutAudioRangeNoRefresh();
  // When the clipboard holds a range: undo 202, pastes it at the selection
  // start onto the selected tracks (the i-th clipboard track onto the i-th
  // selected track).
  void PasteAudioRange();
  void PasteAudioRangeNoRefresh();
  // Kind 0 opens a gap of the clipboard's length at the selection start and
  // pastes into it (only while the clipboard holds a range), kind 1 opens a
  // gap of the selection's length, kind 2 closes it. Undo 203 + kind.
  void ShiftAudioTime(int kind);

  // ---- whole tracks
  // Clipboard := copies of the selected existing tracks (on bit cleared)
  // with all their events; kind tracks.
  void CopyAudioTracks();
  // Undo 100; frees the selected tracks and deletes their events.
  void DeleteAudioTracks();
  // Copy, then delete; the undo entry reads 101.
  void CutAudioTracks();
  // When the clipboard holds tracks or a range: undo 102; the clipboard
  // tracks replace the selected tracks and their events.
  void PasteAudioTracks();

  // Removes every stop marker that starts at the same time as the next
  // region of its track, then sorts the list.
  void PruneAudioEvents();

  // Fills the clipboard with one new track per entry: a region of entries[i]
  // at time 0 from offset start on track i, ending where the entry ends or
  // at end, whichever comes first; kind range over [0, min(end - start,
  // longest entry)). True when the clipboard holds events.
  bool CopyAudioEntriesToClipboard(const std::vector<int>& entries, int32_t end, int32_t start);

  // ---- the wave editor's preview
  // Switches the engine to the preview layer holding one track per take
  // file (panned, or placed in the surround field by channel), the project
  // rate, the surround mode and the loop locators set for the takes; false
  // (nothing changed) when no file was given or a file's header cannot be
  // read. A preview already running is left first.
  bool EnterWaveEditPreview(const std::vector<std::string>& takeFiles, int channels);
  // When in preview: frees the preview layer, plays the project again and
  // restores what entering changed.
  void LeaveWaveEditPreview();
  bool InPreview() const { return preview_.active; }
  // While in preview, the project's own values that the preview stands in
  // for (the sample rate, the surround mode and the loop locator indexes),
  // which a save writes; false when not in preview.
  bool ProjectValuesUnderPreview(int32_t& rate, int& surround, int& loopStart, int& loopEnd) const {
    if (!preview_.active) return false;
    rate = preview_.rate;
    surround = preview_.surround;
    loopStart = preview_.loopStart;
    loopEnd = preview_.loopEnd;
    return true;
  }

  // ---- the clipboard
  int ClipKind() const { return clipKind_; }
  int32_t ClipStart() const { return clipStart_; }
  int32_t ClipEnd() const { return clipEnd_; }
  int ClipTrackCount() const { return clipTracks_; }
  // Whether the clipboard holds a time range (kind range with tracks).
  bool ClipHoldsRange() const;

 private:
  struct ClipState {
    int kind = kAudioClipTracks;
    int32_t start = 0, end = 0;
    int tracks = 0;
    bool hasSelection[8] = {}, canPaste[8] = {}, canInsert[8] = {}, canEditTime[8] = {};
  };
  struct PreviewState {
    bool active = false;
    int32_t rate = 0;
    int solo = 0;
    int surround = 0;
    int loopStart = -1, loopEnd = -1;
  };

  void CopyRange(int32_t s, int32_t e);
  void DeleteRange(int32_t s, int32_t e);
  // Pastes the clipboard's range at p: onto the selected tracks in order,
  // or (ownTracks) every clipboard track onto its own track.
  void PasteRange(int32_t p, bool ownTracks);
  void DeleteTracks(int32_t undoCode);
  void PlayAudioToo();
  void EmptyClipboard();
  void SetFlagsAfterRangeCopy();
  void SetFlagsAfterTrackCopy();
  // The tracks selected in the audio-track window, in order.
  std::vector<int> SelectedTracks() const;
  // The live track t made from clipboard track c (created when missing):
  // its slots get fresh plug-in instances with the clipboard's state.
  void CreateTrackFromClip(int t, int c);
  void LoadPastedPlugins(int t);
  ClipState SaveClip() const;
  void RestoreClip(const ClipState& s);
  // While it lives, no pass reads the audio events and the sequencer is locked.
  class EventsEdit;

  AudioProject& p_;
  int clipKind_ = kAudioClipTracks;
  int32_t clipStart_ = 0;
  int32_t clipEnd_ = 0;
  int clipTracks_ = 0;
  PreviewState preview_;
};

}  // namespace tw
