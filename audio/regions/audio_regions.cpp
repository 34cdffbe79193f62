/*
 * Edits the audio project's events and tracks through a clipboard layer, and runs the wave
 * editor's preview on a layer of its own. A copy fills the clipboard layer with track records and
 * events and records its kind, span and track count in clipKind_, clipStart_, clipEnd_ and
 * clipTracks_; pastes read these back to map clipboard tracks onto selected or original tracks.
 * Every edit leaves the events sorted by start and relinked per track and lane by LinkAudioEvents.
 * Time shifts are built from copy, delete and paste of the range's tail on a temporary clipboard.
 * The preview saves the engine's rate, surround mode and loop locators in preview_ and
 * LeaveWaveEditPreview puts them back.
 */
#include "audio/regions/audio_regions.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/audio_project.h"
#include "audio/plugin_host.h"
#include "audio/samplefiles/flex_buf.h"
#include "audio/samplefiles/sample_file_io.h"
#include "audio/samplefiles/take_file.h"
#include "core/edit/track_operations.h"
#include "core/playback/transport.h"
#include "core/sequencer.h"

namespace tw {

namespace {

// The end of song time: a range that runs "to the end" ends here.
constexpr int32_t kEndOfTime = kNoNextStart;

// Sums such as start plus length can exceed 32 bits; they end at the largest time instead of
// wrapping, and negative times become 0.
int32_t ClampTime(int64_t t) {
  return static_cast<int32_t>(std::clamp<int64_t>(t, 0, std::numeric_limits<int32_t>::max()));
}

using TrackSet = std::bitset<kAudioTrackCount>;

// An entry's length in 0.1 ms at the project rate: its samples are its data
// bytes over the bytes of one sample.
int32_t EntryLength(const TAudioEntry& e, int32_t rate) {
  // A non-positive rate yields length 0 instead of a division by zero.
  if (rate <= 0) return 0;
  // 24-bit data has 3 bytes per sample; every other depth is counted as 2. Example: 88200 bytes of
  // 16-bit at 44100 Hz are 44100 samples, so 44100 * 10000 / 44100 = 10000 (one second).
  const int64_t samples = e.DataBytes / (e.Bits == 24 ? 3 : 2);
  return ClampTime(std::llround(static_cast<double>(samples) * 10000.0 / rate));
}

// The records of the tracks in use among tracks go to the clipboard layer,
// switched off and without events; the set of them, their count added to
// count.
TrackSet CopyTrackRecords(AudioLayer& live, AudioLayer& clip, const std::vector<int>& tracks, int& count) {
  TrackSet sel;
  for (int t : tracks) {
    if (!live.Used(t)) continue;
    sel.set(static_cast<size_t>(t));
    // The copied record starts with no events because AddToClip counts each event as it arrives.
    auto rec = std::make_unique<TATrackData>(*live.Track(t));
    rec->Flags &= static_cast<uint8_t>(~ATF_ENABLED);
    rec->EventCount = 0;
    clip.Tracks[static_cast<size_t>(t)] = std::move(rec);
    ++count;
  }
  return sel;
}

// An event into the clipboard layer, counted on its track there.
void AddToClip(AudioLayer& clip, const TAEvent& ev) {
  // The event's track record must already exist in the clipboard layer; its EventCount stays equal
  // to the events it holds there.
  clip.Events.Insert(ev);
  ++clip.Track(ev.Track)->EventCount;
}

// The audio selection spans some time.
bool RangeSelected(const AudioProject& p) {
  int32_t s, e;
  p.GetAudioSelection(s, e);
  return e > s;
}

// An edit of the live layer as one undo step: playback suspended around it,
// the undo state saved before it and its changes published after it.
template <class Edit>
void UndoStep(AudioProject& p, int32_t code, Edit edit) {
  // Undo is saved before the edit so that it holds the state before it; the changes are published
  // only after the edit is complete, with playback still suspended.
  p.AudioEngine().SuspendPlaying(true);
  p.SaveAudioUndo(code);
  edit();
  p.PublishATrackChanges();
  p.PublishAudioEventChanges();
  p.AudioEngine().ResumePlaying();
}

}  // namespace

AudioRegions::AudioRegions(AudioProject& project) : p_(project) {}

// Holds the engine's events and locks the sequencer for its lifetime. The destructor unlocks the
// sequencer before hold_ is destroyed, so the lock is released first. It cannot be copied, so each
// lock has exactly one unlock.
class AudioRegions::EventsEdit {
 public:
  EventsEdit(AudioProject& p, std::string_view timeoutText) : p_(p), hold_(p.Engine(), timeoutText) {
    p_.LockSequencer(true);
  }
  ~EventsEdit() { p_.LockSequencer(false); }
  EventsEdit(const EventsEdit&) = delete;
  EventsEdit& operator=(const EventsEdit&) = delete;

 private:
  AudioProject& p_;
  AudioEventsHold hold_;
};

// A tracks copy, or a range copy with no track, does not count as a range to paste.
bool AudioRegions::ClipHoldsRange() const { return clipKind_ == kAudioClipRange && clipTracks_ > 0; }

// Ascending track order; pastes pair the clipboard's tracks with these in this order.
std::vector<int> AudioRegions::SelectedTracks() const {
  std::vector<int> out;
  for (int t = 0; t < kAudioTrackCount; ++t) {
    if (p_.IsATrackSelected(t)) out.push_back(t);
  }
  return out;
}

// ------------------------------------------------------------ ordering

void LinkAudioEvents(TAEventList& events) {
  // The stable sort keeps events with equal starts in their existing order, which PasteRange
  // relies on to put pasted regions after same-time events.
  events.StableSortByStart();
  // The last event seen per track and lane gets its next fields from the
  // current one.
  std::vector<int32_t> last(static_cast<size_t>(kAudioTrackCount) * 256, -1);
  for (int i = 0; i < events.Count(); ++i) {
    TAEvent& e = *events.GetItem(i);
    // Each event starts unlinked with its own offset and word, which is what the last event of a
    // lane keeps.
    e.NextStart = kNoNextStart;
    e.NextOffset = e.Offset;
    e.NextWord = e.Word;
    if (!IsValidTrack(e.Track)) continue;
    int32_t& prev = last[static_cast<size_t>(e.Track) * 256 + static_cast<size_t>(AutomationParamOf(e))];
    if (prev >= 0) {
      TAEvent& p = *events.GetItem(prev);
      p.NextStart = e.Start;
      p.NextOffset = e.Offset;
      p.NextWord = e.Word;
    }
    prev = i;
  }
}

void AudioRegions::SortAudioEvents(int layer) {
  // Layer numbers outside the range are ignored.
  if (layer < 0 || layer >= kAudioLayerCount) return;
  TAEventList& events = p_.Layer(layer).Events;
  // Only the layer the engine currently plays is relinked under an AudioEventsHold; other layers
  // are relinked directly.
  if (layer == p_.EngineLayerIndex()) {
    AudioEventsHold hold(p_.Engine(), "Timeout at SortAudioEvents()");
    LinkAudioEvents(events);
  } else {
    LinkAudioEvents(events);
  }
}

void AudioRegions::ClearAudioEventSelection() {
  TAEventList& events = p_.Live().Events;
  for (int i = 0; i < events.Count(); ++i) events.GetItem(i)->Selected = 0;
  p_.PublishAudioEventChanges();
}

// Removes a stop marker on a region lane when the next region-lane event of the same track is a
// region starting at the same time. The track's count is lowered and its events are marked
// changed. The list is sorted again but not relinked; callers call SortAudioEvents after.
void AudioRegions::PruneAudioEvents() {
  AudioLayer& live = p_.Live();
  {
    EventsEdit held(p_, "Timeout at PruneAudioEvents()");
    auto all = live.Events.Release();
    // Walking backwards, the next region-lane event of each track is known.
    std::array<const TAEvent*, kAudioTrackCount> next{};
    std::vector<bool> drop(all.size(), false);
    for (size_t i = all.size(); i-- > 0;) {
      const TAEvent& e = *all[i];
      if (!IsValidTrack(e.Track) || IsAutomationEvent(e)) continue;
      const TAEvent* n = next[static_cast<size_t>(e.Track)];
      if (IsStopMarker(e) && n && IsRegion(*n) && n->Start == e.Start) {
        drop[i] = true;
        continue;  // the region still follows the events before
      }
      // A dropped stop is never recorded here, so the event before it still sees the region as its
      // next.
      next[static_cast<size_t>(e.Track)] = &e;
    }
    std::vector<std::unique_ptr<TAEvent>> kept;
    kept.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
      if (!drop[i]) {
        kept.push_back(std::move(all[i]));
        continue;
      }
      const int t = all[i]->Track;
      if (TATrackData* rec = live.Track(t)) --rec->EventCount;
      p_.MarkATrackEventsChanged(t);
    }
    live.Events.Adopt(std::move(kept));
    live.Events.StableSortByStart();
  }
}

// ------------------------------------------------------------ clipboard

void AudioRegions::EmptyClipboard() {
  // Freeing the layer empties the clipboard; the kind falls back to tracks with no span and no
  // track, so ClipHoldsRange is false.
  p_.FreeAudioLayer(kClipboardLayer);
  clipKind_ = kAudioClipTracks;
  clipStart_ = clipEnd_ = 0;
  clipTracks_ = 0;
}

void AudioRegions::SetFlagsAfterRangeCopy() {
  // After a range copy, the clipboard can be pasted on tracks or in time and inserted in time.
  p_.SetAudioCanPaste(kAudioTargetTracks, true);
  p_.SetAudioCanPaste(kAudioTargetTime, true);
  p_.SetAudioCanInsert(kAudioTargetTime, true);
}

void AudioRegions::SetFlagsAfterTrackCopy() {
  // A tracks copy has no time span, so it can only be pasted onto tracks.
  p_.SetAudioCanPaste(kAudioTargetTracks, true);
  p_.SetAudioCanPaste(kAudioTargetTime, false);
  p_.SetAudioCanInsert(kAudioTargetTime, false);
}

// A snapshot of the clipboard fields and the project's eight per-target selection and paste flags,
// so a temporary clipboard can be used and the user's one put back unchanged.
AudioRegions::ClipState AudioRegions::SaveClip() const {
  ClipState s;
  s.kind = clipKind_;
  s.start = clipStart_;
  s.end = clipEnd_;
  s.tracks = clipTracks_;
  for (int t = 0; t < 8; ++t) {
    s.hasSelection[t] = p_.AudioHasSelection(t);
    s.canPaste[t] = p_.AudioCanPaste(t);
    s.canInsert[t] = p_.AudioCanInsert(t);
    s.canEditTime[t] = p_.AudioCanEditTime(t);
  }
  return s;
}

void AudioRegions::RestoreClip(const ClipState& s) {
  clipKind_ = s.kind;
  clipStart_ = s.start;
  clipEnd_ = s.end;
  clipTracks_ = s.tracks;
  for (int t = 0; t < 8; ++t) {
    p_.SetAudioHasSelection(t, s.hasSelection[t]);
    p_.SetAudioCanPaste(t, s.canPaste[t]);
    p_.SetAudioCanInsert(t, s.canInsert[t]);
    p_.SetAudioCanEditTime(t, s.canEditTime[t]);
  }
}

// ------------------------------------------------------------ ranges

void AudioRegions::CopyRange(int32_t s, int32_t e) {
  // EmptyClipboard resets clipTracks_ to 0 before CopyTrackRecords adds the copied tracks to it.
  EmptyClipboard();
  AudioLayer& live = p_.Live();
  AudioLayer& clip = p_.Layer(kClipboardLayer);
  const TrackSet sel = CopyTrackRecords(live, clip, SelectedTracks(), clipTracks_);
  auto add = [&clip](const TAEvent& ev) { AddToClip(clip, ev); };

  // The region sounding at s: the last region-lane event at or before s,
  // unless it starts at s or is a stop marker.
  std::array<std::optional<TAEvent>, kAudioTrackCount> sounding;
  std::array<std::optional<TAEvent>, kAudioTrackCount> lastAtOrBefore;
  // The scan stops at the first event after s, so it depends on the events being sorted by start.
  for (int i = 0; i < live.Events.Count(); ++i) {
    const TAEvent& ev = *live.Events.GetItem(i);
    if (ev.Start > s) break;
    if (!IsValidTrack(ev.Track) || !sel.test(static_cast<size_t>(ev.Track)) || IsAutomationEvent(ev)) continue;
    lastAtOrBefore[static_cast<size_t>(ev.Track)] = ev;
  }
  for (size_t t = 0; t < sounding.size(); ++t) {
    const auto& last = lastAtOrBefore[t];
    // A region starting exactly at s is copied itself by the loop below, so only a region that
    // started earlier needs a continuation.
    if (last && last->Start != s && IsRegion(*last)) sounding[t] = last;
  }

  TrackSet laneStarted, lastIsRegion;
  auto continuation = [&](size_t t) {
    const TAEvent& r = *sounding[t];
    // The continuation plays on from where the region is at s. Example: a region at 1000 with
    // offset 200 and s = 1500 gives an event at 1500 with offset 200 + 500 = 700 and the same
    // word.
    add(MakeAudioEvent(static_cast<int>(t), s, ClampTime(int64_t{r.Offset} + (s - r.Start)), r.Word, 1));
    lastIsRegion.set(t);
  };
  for (int i = 0; i < live.Events.Count(); ++i) {
    const TAEvent& ev = *live.Events.GetItem(i);
    if (ev.Start >= e) break;
    if (ev.Start < s || !IsValidTrack(ev.Track) || !sel.test(static_cast<size_t>(ev.Track))) continue;
    const size_t t = static_cast<size_t>(ev.Track);
    if (IsAutomationEvent(ev)) {
      add(ev);
      continue;
    }
    // The continuation goes in before the track's first region-lane event of the range, keeping
    // that lane's order.
    if (!laneStarted.test(t)) {
      laneStarted.set(t);
      if (sounding[t]) continuation(t);
    }
    // A stop marker at s ends the region before the range, which the clip does not hold.
    if (IsStopMarker(ev) && ev.Start == s) continue;
    add(ev);
    lastIsRegion.set(t, IsRegion(ev));
  }
  // Tracks with a region sounding through the whole range and no lane event inside it still get
  // their continuation.
  for (size_t t = 0; t < sounding.size(); ++t) {
    if (!sel.test(t) || laneStarted.test(t) || !sounding[t]) continue;
    laneStarted.set(t);
    continuation(t);
  }
  // A region still sounding at e stops there (a range to the end of time
  // needs no stop).
  if (e < kEndOfTime) {
    for (size_t t = 0; t < sounding.size(); ++t) {
      // lastIsRegion is set when the last region-lane event added for the track, continuation
      // included, is a region.
      if (sel.test(t) && lastIsRegion.test(t)) add(MakeAudioEvent(static_cast<int>(t), e, 0, kStopMarker, 1));
    }
  }
  // Events keep their song times; clipStart_ is the origin PasteRange subtracts.
  clipKind_ = kAudioClipRange;
  clipStart_ = s;
  clipEnd_ = e;
}

void AudioRegions::DeleteRange(int32_t s, int32_t e) {
  // An empty or inverted range changes nothing.
  if (e <= s) return;
  AudioLayer& live = p_.Live();
  TrackSet sel;
  for (int t : SelectedTracks()) {
    if (!live.Used(t)) continue;
    sel.set(static_cast<size_t>(t));
    // The region lane of each selected used track is handed to PlaceAudioRegion as a stop marker
    // spanning e - s from s; automation events are removed below.
    p_.PlaceAudioRegion(t, s, 0, kStopMarker, e - s);
  }
  // The lock is taken only after the PlaceAudioRegion calls, around the removal of automation
  // events in [s, e). Later events keep their times; callers relink the list.
  EventsEdit held(p_, "Timeout at DeleteAudioRange()");
  auto all = live.Events.Release();
  std::vector<std::unique_ptr<TAEvent>> kept;
  kept.reserve(all.size());
  for (auto& ev : all) {
    const bool gone = IsValidTrack(ev->Track) && sel.test(static_cast<size_t>(ev->Track)) &&
                      IsAutomationEvent(*ev) && ev->Start >= s && ev->Start < e;
    if (!gone) {
      kept.push_back(std::move(ev));
      continue;
    }
    if (TATrackData* rec = live.Track(ev->Track)) --rec->EventCount;
    p_.MarkATrackChanged(ev->Track);
    p_.MarkATrackEventsChanged(ev->Track);
  }
  live.Events.Adopt(std::move(kept));
}

// Pastes the range clipboard at time p, onto the clipboard's own track numbers when ownTracks is
// set, else onto the selected tracks in order. The i-th used clipboard track goes to the i-th
// destination and extras on either side are ignored. Example: clipboard tracks {2, 5} and selected
// {0, 1, 7} give 2 to 0 and 5 to 1, and track 7 is untouched.
void AudioRegions::PasteRange(int32_t p, bool ownTracks) {
  if (!ClipHoldsRange()) return;
  AudioLayer& live = p_.Live();
  AudioLayer& clip = p_.Layer(kClipboardLayer);
  const int64_t cs = clipStart_;
  const int64_t length = int64_t{clipEnd_} - clipStart_;
  std::vector<int> clipTracks;
  for (int t = 0; t < kAudioTrackCount; ++t) {
    if (clip.Used(t)) clipTracks.push_back(t);
  }
  const std::vector<int> dests = ownTracks ? clipTracks : SelectedTracks();
  const size_t n = std::min(clipTracks.size(), dests.size());
  std::array<int, kAudioTrackCount> destOf;
  destOf.fill(-1);
  TrackSet destSet;
  for (size_t i = 0; i < n; ++i) {
    const int c = clipTracks[i], d = dests[i];
    destOf[static_cast<size_t>(c)] = d;
    destSet.set(static_cast<size_t>(d));
    if (live.Used(d)) {
      // The stop region is cut short so p + len stays within 32 bits. Example: p = INT32_MAX - 100
      // and length 500 give len 100.
      const int32_t len = static_cast<int32_t>(std::min<int64_t>(length, std::numeric_limits<int32_t>::max() - int64_t{p}));
      if (len > 0) p_.PlaceAudioRegion(d, p, 0, kStopMarker, len);
    } else {
      // A destination track that is not used is created from the clipboard record.
      CreateTrackFromClip(d, c);
    }
  }

  {
    EventsEdit held(p_, "Timeout at PasteAudioRange()");
    std::vector<TAEvent> pasted;
    for (int i = 0; i < clip.Events.Count(); ++i) {
      const TAEvent& ev = *clip.Events.GetItem(i);
      if (!IsValidTrack(ev.Track) || destOf[static_cast<size_t>(ev.Track)] < 0) continue;
      // Each event moves by p - clipStart_; an event at clipStart_ + 300 lands at p + 300.
      const int64_t at = int64_t{ev.Start} - cs + p;
      if (at > std::numeric_limits<int32_t>::max()) continue;  // beyond the end of time
      TAEvent copy = ev;
      copy.Track = static_cast<int16_t>(destOf[static_cast<size_t>(ev.Track)]);
      copy.Start = ClampTime(at);
      copy.Selected = 1;
      pasted.push_back(copy);
    }
    std::stable_sort(pasted.begin(), pasted.end(), [](const TAEvent& a, const TAEvent& b) { return a.Start < b.Start; });
    auto all = live.Events.Release();
    std::vector<std::unique_ptr<TAEvent>> merged;
    merged.reserve(all.size() + pasted.size());
    const int64_t end = int64_t{p} + length;
    size_t j = 0;
    auto takeClip = [&] {
      const TAEvent& ev = pasted[j++];
      // The destination record exists, being either used already or created above.
      ++live.Track(ev.Track)->EventCount;
      merged.push_back(std::make_unique<TAEvent>(ev));
    };
    for (auto& ev : all) {
      // At equal times a pasted region comes after the project's events,
      // anything else pasted before them.
      while (j < pasted.size() &&
             (pasted[j].Start < ev->Start || (pasted[j].Start == ev->Start && !IsRegion(pasted[j])))) {
        takeClip();
      }
      // Automation on destination tracks from p to p + length, both ends included, gives way to
      // the pasted automation.
      const bool dropped = IsValidTrack(ev->Track) && destSet.test(static_cast<size_t>(ev->Track)) &&
                           IsAutomationEvent(*ev) && ev->Start >= p && ev->Start <= end;
      if (dropped) {
        if (TATrackData* rec = live.Track(ev->Track)) --rec->EventCount;
        continue;
      }
      // Project events are deselected and pasted ones selected, so afterwards the selection is
      // exactly what was pasted.
      ev->Selected = 0;
      merged.push_back(std::move(ev));
    }
    while (j < pasted.size()) takeClip();
    live.Events.Adopt(std::move(merged));
    for (int t = 0; t < kAudioTrackCount; ++t) {
      if (!destSet.test(static_cast<size_t>(t))) continue;
      p_.MarkATrackChanged(t);
      p_.MarkATrackEventsChanged(t);
    }
  }
  // Drops stop markers made redundant by pasted regions starting at the same time; the relink
  // follows.
  PruneAudioEvents();
  const Sequencer* seq = p_.GetSequencer();
  // With repeat-paste on, or no sequencer, the selection collapses to the paste's end; the next
  // paste, which starts at the selection's start, lands right after this one.
  if (!seq || GetRepeatPaste(seq->song)) p_.SetAudioSelection(ClampTime(p + length), ClampTime(p + length));
  SortAudioEvents(kLiveLayer);
}

void AudioRegions::CopyAudioRange() {
  int32_t s, e;
  p_.GetAudioSelection(s, e);
  if (e <= s) return;
  CopyRange(s, e);
  SetFlagsAfterRangeCopy();
}

// No undo step and no publishing here; the undoable callers wrap this in UndoStep.
void AudioRegions::DeleteAudioRangeNoRefresh() {
  int32_t s, e;
  p_.GetAudioSelection(s, e);
  DeleteRange(s, e);
  SortAudioEvents(kLiveLayer);
}

void AudioRegions::DeleteAudioRange() {
  if (!RangeSelected(p_)) return;
  UndoStep(p_, kAUndoDeleteRange, [this] { DeleteAudioRangeNoRefresh(); });
}

void AudioRegions::CutAudioRangeNoRefresh() {
  // Cutting copies and then deletes the same selection, so the clipboard holds what was removed.
  CopyAudioRange();
  DeleteAudioRangeNoRefresh();
}

void AudioRegions::CutAudioRange() {
  if (!RangeSelected(p_)) return;
  UndoStep(p_, kAUndoCutRange, [this] { CutAudioRangeNoRefresh(); });
}

// A paste makes a MIDI-only play mode play audio too. The mode is switched
// before the edit suspends playback (switching reopens the engine).
void AudioRegions::PlayAudioToo() {
  // Mode 0 switches to 1; once switched, later calls leave the mode alone.
  if (p_.GetPlayMode() == 0) p_.SetPlayMode(1);
}

void AudioRegions::PasteAudioRangeNoRefresh() {
  PlayAudioToo();
  int32_t s, e;
  p_.GetAudioSelection(s, e);
  PasteRange(s, false);
}

void AudioRegions::PasteAudioRange() {
  if (!ClipHoldsRange()) return;
  // PasteAudioRangeNoRefresh calls PlayAudioToo again inside the step, which changes nothing
  // because the mode is no longer 0.
  PlayAudioToo();
  UndoStep(p_, kAUndoPasteRange, [this] { PasteAudioRangeNoRefresh(); });
}

// Shifts the song time of the selected tracks. The tail from a point to the end of time is copied
// to a temporary clipboard, deleted, and pasted back on its own tracks. Example with selection
// 1000 to 3000: delete time moves the tail from 3000 to 1000, insert time moves the tail from 1000
// to 3000, and insert paste moves it from 1000 to 1000 plus the clipboard's length, then pastes
// the clipboard at 1000. The undo code is offset from kAUndoInsertPaste by kind.
void AudioRegions::ShiftAudioTime(int kind) {
  if (kind < kShiftInsertPaste || kind > kShiftDeleteTime) return;
  if (kind == kShiftInsertPaste && !ClipHoldsRange()) return;
  int32_t s, e;
  p_.GetAudioSelection(s, e);
  if (kind != kShiftInsertPaste && e <= s) return;
  PlayAudioToo();
  UndoStep(p_, kAUndoInsertPaste + kind, [&] {
    // The clipboard steps aside for a temporary one.
    const ClipState saved = SaveClip();
    // The real clipboard layer is moved out of the project, so the EmptyClipboard inside CopyRange
    // frees only the temporary one.
    std::unique_ptr<AudioLayer> aside = std::move(p_.layers_[kClipboardLayer]);
    p_.layers_[kClipboardLayer] = std::make_unique<AudioLayer>();
    clipTracks_ = 0;

    // The tail goes back to its own tracks, moved.
    const int32_t from = kind == kShiftDeleteTime ? e : s;
    CopyRange(from, kEndOfTime);
    DeleteRange(from, kEndOfTime);
    // For insert paste the shift is the saved clipboard's span, not the temporary one's.
    const int64_t to = kind == kShiftInsertPaste ? int64_t{s} + (saved.end - saved.start)
                       : kind == kShiftInsertTime ? int64_t{e}
                                                  : int64_t{s};
    PasteRange(ClampTime(to), true);

    // The real clipboard returns and its fields are restored before PasteRange(s, false), whose
    // ClipHoldsRange check reads them.
    p_.FreeAudioLayer(kClipboardLayer);
    p_.layers_[kClipboardLayer] = std::move(aside);
    RestoreClip(saved);
    if (kind == kShiftInsertPaste) PasteRange(s, false);
    SortAudioEvents(kLiveLayer);

    // The selection returns to s..e, and the clipboard state and flags are restored once more,
    // undoing whatever the pastes and the selection change did to them.
    p_.SetAudioSelection(s, e);
    RestoreClip(saved);
  });
}

// ------------------------------------------------------------ whole tracks

void AudioRegions::CopyAudioTracks() {
  // Copies every event of the selected used tracks at its own time; the span stays 0 because a
  // tracks clipboard has no time origin.
  EmptyClipboard();
  AudioLayer& live = p_.Live();
  AudioLayer& clip = p_.Layer(kClipboardLayer);
  const TrackSet sel = CopyTrackRecords(live, clip, SelectedTracks(), clipTracks_);
  for (int i = 0; i < live.Events.Count(); ++i) {
    const TAEvent& ev = *live.Events.GetItem(i);
    if (!IsValidTrack(ev.Track) || !sel.test(static_cast<size_t>(ev.Track))) continue;
    AddToClip(clip, ev);
  }
  clipKind_ = kAudioClipTracks;
  SetFlagsAfterTrackCopy();
}

void AudioRegions::DeleteTracks(int32_t code) {
  AudioLayer& live = p_.Live();
  TrackSet sel;
  for (int t : SelectedTracks()) {
    // Selected tracks that are not in use are left out; if none remain, no undo step is made.
    if (live.Used(t)) sel.set(static_cast<size_t>(t));
  }
  if (sel.none()) return;
  UndoStep(p_, code, [&] {
    {
      EventsEdit held(p_, "Timeout at DeleteAudioTracks()");
      auto all = live.Events.Release();
      std::vector<std::unique_ptr<TAEvent>> kept;
      kept.reserve(all.size());
      for (auto& ev : all) {
        if (!IsValidTrack(ev->Track) || !sel.test(static_cast<size_t>(ev->Track))) kept.push_back(std::move(ev));
      }
      live.Events.Adopt(std::move(kept));
      for (int t = 0; t < kAudioTrackCount; ++t) {
        if (!sel.test(static_cast<size_t>(t))) continue;
        // The record is dropped without adjusting counts because its events were all removed
        // above; the engine is told only when it plays the live layer.
        live.Tracks[static_cast<size_t>(t)].reset();
        if (p_.EngineLayerIndex() == kLiveLayer) p_.mix_->PublishTrack(t, nullptr);
        p_.MarkATrackChanged(t);
        p_.MarkATrackEventsChanged(t);
      }
    }
    // Solo and armed counts are taken again without the deleted tracks.
    p_.RecountSolo();
    p_.RecountArmed();
    SortAudioEvents(kLiveLayer);
  });
}

void AudioRegions::DeleteAudioTracks() { DeleteTracks(kAUndoDeleteTracks); }

void AudioRegions::CutAudioTracks() {
  // The copy happens outside the undo step; only the deletion is undoable.
  CopyAudioTracks();
  DeleteTracks(kAUndoCutTracks);
}

void AudioRegions::PasteAudioTracks() {
  // Works with either clipboard kind; events keep their clipboard times, so there is no time
  // shift.
  if (clipTracks_ == 0) return;
  AudioLayer& live = p_.Live();
  AudioLayer& clip = p_.Layer(kClipboardLayer);
  PlayAudioToo();
  UndoStep(p_, kAUndoPasteTracks, [&] {
    std::vector<int> clipTracks;
    for (int t = 0; t < kAudioTrackCount; ++t) {
      if (clip.Used(t)) clipTracks.push_back(t);
    }
    const std::vector<int> dests = SelectedTracks();
    const size_t n = std::min(clipTracks.size(), dests.size());
    std::array<int, kAudioTrackCount> destOf;
    destOf.fill(-1);
    for (size_t i = 0; i < n; ++i) {
      const int c = clipTracks[i], d = dests[i];
      destOf[static_cast<size_t>(c)] = d;
      if (!live.Used(d)) {
        CreateTrackFromClip(d, c);
      } else if (clipKind_ == kAudioClipTracks) {
        // The clipboard's record takes the place of the track's own; its
        // plug-in slots get instances of their own.
        TATrackData& rec = *live.Track(d);
        // The destination's count is kept because the event loop below lowers and raises it one
        // event at a time.
        const int32_t count = rec.EventCount;
        rec = *clip.Track(c);
        rec.EventCount = count;
        LoadPastedPlugins(d);
        if (p_.EngineLayerIndex() == kLiveLayer) p_.mix_->PublishTrack(d, &rec);
        p_.MarkATrackChanged(d);
      }
    }
    p_.RecountSolo();
    p_.RecountArmed();
    {
      EventsEdit held(p_, "Timeout at PasteAudioTracks()");
      TrackSet sel;
      // The set holds every selected track, including those beyond the number of clipboard tracks,
      // and all of their events are removed.
      for (int t : dests) sel.set(static_cast<size_t>(t));
      auto all = live.Events.Release();
      std::vector<std::unique_ptr<TAEvent>> kept;
      kept.reserve(all.size() + static_cast<size_t>(clip.Events.Count()));
      for (auto& ev : all) {
        if (IsValidTrack(ev->Track) && sel.test(static_cast<size_t>(ev->Track))) {
          if (TATrackData* rec = live.Track(ev->Track)) --rec->EventCount;
          continue;
        }
        kept.push_back(std::move(ev));
      }
      for (int i = 0; i < clip.Events.Count(); ++i) {
        const TAEvent& ev = *clip.Events.GetItem(i);
        if (!IsValidTrack(ev.Track) || destOf[static_cast<size_t>(ev.Track)] < 0) continue;
        auto copy = std::make_unique<TAEvent>(ev);
        copy->Track = static_cast<int16_t>(destOf[static_cast<size_t>(ev.Track)]);
        copy->Selected = 1;
        ++live.Track(copy->Track)->EventCount;
        kept.push_back(std::move(copy));
      }
      live.Events.Adopt(std::move(kept));
      for (int t : dests) {
        p_.MarkATrackChanged(t);
        p_.MarkATrackEventsChanged(t);
      }
    }
    SortAudioEvents(kLiveLayer);
  });
}

// Builds live track t from clipboard track c: record arm cleared, count 0 so pasted events can be
// counted, plug-ins loaded as fresh instances, and published only when the engine plays the live
// layer. Solo is recounted, since the copied record may be soloed.
void AudioRegions::CreateTrackFromClip(int t, int c) {
  AudioLayer& live = p_.Live();
  auto rec = std::make_unique<TATrackData>(*p_.Layer(kClipboardLayer).Track(c));
  rec->RecArm = 0;
  rec->EventCount = 0;
  live.Tracks[static_cast<size_t>(t)] = std::move(rec);
  LoadPastedPlugins(t);
  if (p_.EngineLayerIndex() == kLiveLayer) p_.mix_->PublishTrack(t, live.Track(t));
  p_.MarkATrackChanged(t);
  p_.MarkATrackEventsChanged(t);
  p_.RecountSolo();
}

// Every plug-in slot of live track t runs a fresh instance of its library,
// from a private copy, given the state of the instance it was copied from.
void AudioRegions::LoadPastedPlugins(int t) {
  TATrackData* rec = p_.Live().Track(t);
  if (!rec) return;
  for (int s = 0; s < kEffectSlotCount; ++s) {
    TEffectSlot& slot = rec->Slots[static_cast<size_t>(s)];
    if (slot.EffectType != EFX_PLUGIN || !slot.Plug.Loaded) continue;
    // The source record is copied before the slot is overwritten, because both the fallback and
    // the state copy read it.
    const TPlugRec from = slot.Plug;
    TPlugRec fresh;
    std::vector<uint8_t> state;
    // Source state that is empty is treated as having no state.
    const bool hasState = GetPluginData(from, state) && !state.empty();
    if (!p_.Host().LoadPlugin(fresh, from.LibraryPath.View(), true)) {
      // The slot keeps its settings and its state, and loads nothing.
      slot.Plug = TPlugRec{};
      slot.Plug.Name = from.Name;
      if (hasState) slot.Plug.KeptBlock = KeepPluginBlock(state.data(), state.size());
      continue;
    }
    if (hasState) SetPluginData(fresh, state.data(), state.size());
    if (fresh.SetText) {
      // The label uses 1-based numbers: track 2, slot 1 gives "Track 3-2".
      const std::string text = "Track " + std::to_string(t + 1) + "-" + std::to_string(s + 1);
      fresh.SetText(text.c_str());
    }
    slot.Plug = fresh;
  }
}

// ------------------------------------------------------------ entries to the clipboard

bool AudioRegions::CopyAudioEntriesToClipboard(const std::vector<int>& entries, int32_t end, int32_t start) {
  // Each listed entry becomes clipboard track i, its position in the list, with one event at 0
  // playing the entry from offset start. Invalid entries are skipped and leave their track number
  // unused; at most kAudioTrackCount entries are used.
  EmptyClipboard();
  AudioLayer& live = p_.Live();
  AudioLayer& clip = p_.Layer(kClipboardLayer);
  const int32_t rate = p_.GetSampleRate();
  struct Track {
    int track;
    int32_t length;
  };
  std::vector<Track> tracks;
  const int count = static_cast<int>(std::min<size_t>(entries.size(), kAudioTrackCount));
  for (int i = 0; i < count; ++i) {
    const int entry = entries[static_cast<size_t>(i)];
    if (!live.Entries.InRange(entry)) continue;
    TATrackData* rec = p_.AllocTrack(kClipboardLayer, i);
    // A single entry sounds in the middle; several alternate left and right by even and odd
    // position.
    rec->Pan = count == 1 ? 0 : (i % 2 == 0 ? -256 : 256);
    clip.Events.Insert(MakeAudioEvent(i, 0, start, entry, 1));
    ++rec->EventCount;
    ++clipTracks_;
    tracks.push_back({i, EntryLength(live.Entries.Get(entry), rate)});
  }
  if (tracks.empty()) return false;
  // Shortest first; every entry stops where it ends or at end, whichever
  // comes first (the longest only when end comes first: it ends by itself).
  std::stable_sort(tracks.begin(), tracks.end(), [](const Track& a, const Track& b) { return a.length < b.length; });
  for (size_t k = 0; k < tracks.size(); ++k) {
    const bool longest = k + 1 == tracks.size();
    if (longest && end >= tracks[k].length) break;
    const int32_t at = ClampTime(int64_t{std::min(end, tracks[k].length)} - start);
    clip.Events.Insert(MakeAudioEvent(tracks[k].track, at, 0, kStopMarker, 1));
    ++clip.Track(tracks[k].track)->EventCount;
  }
  SortAudioEvents(kClipboardLayer);
  clipKind_ = kAudioClipRange;
  clipStart_ = 0;
  clipEnd_ = ClampTime(std::min(int64_t{end} - start, int64_t{tracks.back().length}));
  SetFlagsAfterRangeCopy();
  return clip.Events.Count() > 0;
}

// ------------------------------------------------------------ the wave editor's preview

bool AudioRegions::EnterWaveEditPreview(const std::vector<std::string>& takeFiles, int channels) {
  // Every take file is checked (opens, has a header, positive rate) before any state changes, so a
  // bad file leaves the project as it was.
  if (takeFiles.empty() || takeFiles.size() > static_cast<size_t>(kAudioTrackCount) ||
      takeFiles.size() > static_cast<size_t>(kMaxAudioEntries)) {
    return false;
  }
  struct Take {
    TakeHeader header;
    int64_t size = 0;
  };
  std::vector<Take> takes;
  for (const std::string& f : takeFiles) {
    SampleFile file;
    Take t;
    if (!file.OpenRead(p_.TakePath(f)) || !ReadTakeHeader(file, t.header) || t.header.Rate <= 0) return false;
    t.size = file.Size();
    takes.push_back(t);
  }
  // A running preview is left first, so the values saved below are the live ones and not the
  // preview's.
  if (preview_.active) LeaveWaveEditPreview();

  SequencerEngine& audio = p_.AudioEngine();
  EngineShared& engine = p_.Engine();
  audio.SuspendPlaying(true);
  preview_.active = true;
  preview_.rate = engine.ASampleRate.load();
  preview_.solo = p_.ATrackSoloCount();
  preview_.surround = p_.GetSurroundMode();
  Sequencer* seq = p_.GetSequencer();
  if (seq) {
    preview_.loopStart = seq->transport.GetLoopStartIndex();
    preview_.loopEnd = seq->transport.GetLoopEndIndex();
    seq->transport.SetLoopStartIndex(kWaveLoopStartLocator);
    seq->transport.SetLoopEndIndex(kWaveLoopEndLocator);
  }
  // Channel count picks the surround mode: 3 to 6 give 1, 7 gives 2, anything else such as 2 gives
  // 0.
  p_.SetSurroundMode(channels >= 3 && channels <= 6 ? 1 : channels == 7 ? 2 : 0);

  p_.FreeAudioLayer(kPreviewLayer);
  // The engine now plays the preview layer; the live layer is untouched until LeaveWaveEditPreview
  // switches back.
  engine.AudioLayer.store(kPreviewLayer);
  AudioLayer& layer = p_.Layer(kPreviewLayer);
  const int n = static_cast<int>(takes.size());
  const int front = p_.GetSPanFrontAngle(), rear = p_.GetSPanRearAngle();
  std::vector<int32_t> lengths;
  for (int i = 0; i < n; ++i) {
    const Take& take = takes[static_cast<size_t>(i)];
    // The rate is stored per take, so the engine ends with the last take's rate.
    engine.ASampleRate.store(take.header.Rate);
    TATrackData* rec = p_.AllocTrack(kPreviewLayer, i);
    // A single take sounds in the middle, not on the left as an even
    // track's default pan would put it.
    if (n == 1) rec->Pan = 0;
    if (n > 1) {
      rec->Pan = i % 2 == 0 ? -256 : 256;
      int angle = 0;
      // Takes 2 and 7 and beyond keep angle 0; take 3 is heard only on the channel whose level is
      // set to 192.
      switch (i) {
        case 0: angle = -front; break;
        case 1: angle = front; break;
        case 3:
          for (int c = 0; c < 8; ++c) rec->Params[kParamChannelLevel + c] = 0;
          rec->Params[kParamChannelLevel + 2] = 192;  // the centre's level
          break;
        case 4: angle = rear - 180; break;
        case 5: angle = 180 - rear; break;
        case 6: angle = 180; break;
        default: break;
      }
      rec->Params[kParamAngle] = angle;
    }
    TAudioEntry entry;
    entry.FileName = takeFiles[static_cast<size_t>(i)];
    // The sample data is the file size minus the take header, kept within 0 and the largest 32-bit
    // value.
    entry.DataBytes = static_cast<int32_t>(std::clamp<int64_t>(take.size - kTakeHeaderSize, 0, std::numeric_limits<int32_t>::max()));
    entry.Bits = take.header.Format == kSampleFormat24 ? 24 : 16;
    layer.Entries.Add(entry);
    // The event on track i plays the entry just added as entry i, from time 0.
    layer.Events.Insert(MakeAudioEvent(i, 0, 0, i, 0));
    ++rec->EventCount;
    // Lengths use each take's own rate, not the project's.
    lengths.push_back(EntryLength(entry, take.header.Rate));
  }
  // Each take stops where it ends.
  for (int i = 0; i < n; ++i) {
    layer.Events.Insert(MakeAudioEvent(i, lengths[static_cast<size_t>(i)], 0, kStopMarker, 0));
    ++layer.Track(i)->EventCount;
  }
  SortAudioEvents(kPreviewLayer);
  p_.PublishAllMix();
  p_.CreateABuses();
  audio.ResumePlaying();
  return true;
}

void AudioRegions::LeaveWaveEditPreview() {
  // Does nothing when no preview runs; otherwise reverses EnterWaveEditPreview under suspended
  // playback, with the layer, rate, surround mode and loop locators restored before the mix is
  // published again.
  if (!preview_.active) return;
  SequencerEngine& audio = p_.AudioEngine();
  EngineShared& engine = p_.Engine();
  audio.SuspendPlaying(true);
  p_.FreeAudioLayer(kPreviewLayer);
  engine.AudioLayer.store(kLiveLayer);
  engine.ASampleRate.store(preview_.rate);
  p_.SetSurroundMode(preview_.surround);
  if (Sequencer* seq = p_.GetSequencer()) {
    seq->transport.SetLoopStartIndex(preview_.loopStart);
    seq->transport.SetLoopEndIndex(preview_.loopEnd);
  }
  p_.PublishAllMix();
  preview_.active = false;
  audio.ResumePlaying();
}

}  // namespace tw
