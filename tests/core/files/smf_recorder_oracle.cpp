#include "tests/core/files/smf_recorder_oracle.h"

#include <algorithm>
#include <cstdio>

#include "core/edit/recorder.h"
#include "core/files/smf_file_parse.h"
#include "core/song/song_model.h"
#include "core/song/timebase.h"
#include "core/song/sysex_chain.h"

namespace tw {

namespace {

// Closes the notes still held at the end of a chunk there (as if a note-off
// of velocity 0 came at its end-of-track event) and frees their slots.
void CloseFileHeldNotes(MidiRecorder& rec, Song& song, int32_t position) {
  for (int slot = 0; slot < rec.GetHeldNoteTop(); ++slot) {
    HeldNotePack note;
    if (!rec.TakeHeldNote(slot, note)) continue;
    const uint32_t release = (note.Msg >> 16) & 0xFF;
    const int32_t gate = position - note.Tick;
    AddRecordedEvent(rec, song, note.Track, note.Tick, gate, gate, (note.Msg & 0xFFFFFF) | release << 24);
  }
  rec.TrimHeldNotes();
}

void ArmFileTrack(Song& song, int track) {
  // Straight into the header: "arm one track" must not disarm the others.
  song.Slot(kLiveSlot)->TrackHeaders[track].RecArm = 1;
}

// Plays the parsed file into the song through a private recorder (never the
// live one, which takes MIDI input meanwhile): in overdub mode, with thru
// off, the conductor switch on and the target tracks armed; merged at the end
// of every chunk. In format 0 the notes are recorded on the first slot, where
// notes pair by channel and key as they would on their channels' tracks, and
// then moved to the track of their channel. False, with nothing changed, when
// the recorder cannot take the overdub mode (the transport runs).
bool PlayFileIntoRecorder(const SmfParse& parse, bool load, int first, int32_t base, Song& song,
                  const SmfReadOptions& options, std::string& error) {
  EditGuard guard(song.SequencerBusy);
  MidiRecorder rec;
  if (!rec.SetRecMode(kRecOverdub)) {
    error = "the transport is running";
    return false;
  }
  rec.SetMidiThru(song, false);
  rec.SetInputQuantizeOn(false);
  rec.RecFromTick.store(base);
  rec.RecUndoSaved.store(true);
  rec.RecConductor.store(true);
  rec.SetRecording(true);

  SongSlot& live = *song.Slot(kLiveSlot);
  for (int t = kTempoTrack; t <= kKeyTrack; ++t) {
    song.CreateTrack(t);
    ArmFileTrack(song, t);
  }
  song.SetTrackMute(kTempoTrack, false);
  song.SetTrackMute(kMeterTrack, false);
  if (parse.format == 0) {
    for (int c = 0; c < kChannelCount; ++c) {
      song.CreateTrack(first + c);
      live.TrackHeaders[first + c].Channel = static_cast<int16_t>(c);
      ArmFileTrack(song, first + c);
    }
    rec.SetCurrentTrack(song, first);
  }
  int64_t endTick = song.GetSongEnd();
  int nextFreeEntry = 0;
  for (const SmfItem& item : parse.items) {
    const int target = item.target;
    switch (item.kind) {
      case SmfItemKind::ChunkStart:
        song.CreateTrack(target);
        ArmFileTrack(song, target);
        rec.SetCurrentTrack(song, target);
        break;
      case SmfItemKind::Channel:
        if (parse.format == 1) live.TrackHeaders[target].Channel = static_cast<int16_t>(item.value & 0x0F);
        rec.RecordPosition.store(item.tick);
        RecordShortMessage(rec, song, item.value);
        break;
      case SmfItemKind::SysEx: {
        const std::string_view bytes = parse.Bytes(item);
        const int head = StoreSysExChain(song, kSysExDataKind, "", bytes);
        if (head >= 0) AddRecordedEvent(rec, song, target, item.tick, head, head, kSysExMessage);
        break;
      }
      case SmfItemKind::Text: {
        const std::string_view text = parse.Bytes(item);
        while (nextFreeEntry < kSysExEntries && song.IsSysExEntryUsed(nextFreeEntry)) ++nextFreeEntry;
        if (nextFreeEntry >= kSysExEntries) break;
        song.SetSysExEntry(nextFreeEntry, item.type, "", text);
        AddRecordedEvent(rec, song, target, item.tick, nextFreeEntry, nextFreeEntry, kSysExMessage);
        if (options.LoadSMFText && (item.type == 3 || song.GetTrackName(target).empty())) {
          song.SetTrackName(target, text);
        }
        if (item.type == 4 && options.LoadSMFDevice && options.PortName) {
          for (int port = 0; port < 16; ++port) {
            if (options.PortName(port) == text) {
              song.SetTrackPort(target, port);
              break;
            }
          }
        }
        break;
      }
      case SmfItemKind::Tempo:
        AddRecordedEvent(rec, song, kTempoTrack, item.tick, static_cast<int32_t>(item.value), 0, kTempoMessage);
        break;
      case SmfItemKind::Meter:
        AddRecordedEvent(rec, song, kMeterTrack, item.tick, static_cast<int32_t>(item.value), 0, kMeterMessage);
        break;
      case SmfItemKind::Key:
        AddRecordedEvent(rec, song, kKeyTrack, item.tick, static_cast<int32_t>(item.value),
                         static_cast<int32_t>(item.value), kKeyMessage);
        break;
      case SmfItemKind::ChunkEnd:
        CloseFileHeldNotes(rec, song, item.tick);
        MergeRecordedEvents(rec, song, 0);
        endTick = std::max<int64_t>(endTick, item.tick);
        break;
    }
  }
  rec.SetRecording(false);

  if (parse.format == 0) {
    // Channel messages to the track of their channel.
    for (EventPack& e : live.Events) {
      if (e.Track != first || (e.Message & 0xF0) < 0x80 || (e.Message & 0xF0) == 0xF0) continue;
      const int to = first + static_cast<int>(e.Message & 0x0F);
      if (to == first) continue;
      live.TrackHeaders[first].EventCount--;
      live.TrackHeaders[to].EventCount++;
      e.Track = static_cast<int16_t>(to);
    }
    for (int c = 0; c < kChannelCount; ++c) song.MarkTrackDataChanged(first + c);
  }
  for (int t = 0; t < kTrackSlots; ++t) {
    if (!song.TrackExists(t)) continue;
    live.TrackHeaders[t].RecArm = 0;
    song.MarkTrackChanged(t);
  }
  song.BuildConductorMaps();
  // The song ends at the end of the longest chunk: on a measure start there,
  // else at the start of the measure after the next.
  int measure = 0, beat = 0, tickInBeat = 0;
  song.TickToMBT(endTick, measure, beat, tickInBeat);
  if (beat + tickInBeat > 1) {
    song.SetEndMeasure(measure + 1);
  } else {
    song.SetEndMeasure(std::max(1, measure - 1));
  }
  if (load) {
    song.ApplyTempoEvent(kNewSongTempo);
    song.ApplyMeterEvent(kNewSongMeter);
  }
  song.CountSoloAndSelected();
  song.ClearEventSelection();
  return true;
}

}  // namespace

std::string SongDifference(const Song& a, const Song& b) {
  const SongSlot& x = *a.Slot(kLiveSlot);
  const SongSlot& y = *b.Slot(kLiveSlot);
  if (x.Events.size() != y.Events.size()) {
    return "event count " + std::to_string(x.Events.size()) + " vs " + std::to_string(y.Events.size());
  }
  for (size_t i = 0; i < x.Events.size(); ++i) {
    const EventPack& e = x.Events[i];
    const EventPack& f = y.Events[i];
    if (e.Tick != f.Tick || e.Gate != f.Gate || e.Gate2 != f.Gate2 || e.Message != f.Message || e.Track != f.Track ||
        e.Selected != f.Selected) {
      char line[200];
      std::snprintf(line, sizeof line, "event %zu: %d %d %d %08x t%d s%d vs %d %d %d %08x t%d s%d", i, e.Tick, e.Gate,
                    e.Gate2, e.Message, e.Track, e.Selected, f.Tick, f.Gate, f.Gate2, f.Message, f.Track, f.Selected);
      return line;
    }
  }
  for (int t = 0; t < kTrackSlots; ++t) {
    const std::string at = "track " + std::to_string(t) + ": ";
    if (x.TrackUsed[t] != y.TrackUsed[t]) return at + "used";
    if (!x.TrackUsed[t]) continue;
    const TrackPack& h = x.TrackHeaders[t];
    const TrackPack& k = y.TrackHeaders[t];
    if (h.RecArm != k.RecArm || h.Mute != k.Mute || h.Solo != k.Solo) return at + "switches";
    if (h.Name.View() != k.Name.View()) return at + "name " + std::string(h.Name.View()) + " vs " + std::string(k.Name.View());
    if (h.Port != k.Port || h.Channel != k.Channel || h.Transpose != k.Transpose || h.VelocityOffset != k.VelocityOffset) {
      return at + "port or channel";
    }
    if (h.EventCount != k.EventCount) return at + "event count";
    // Windows redraw the tracks marked changed: at least those the recorder
    // marked. (Marks are counts; a track made before a conductor change is
    // marked once more, and that changes nothing that is shown.)
    if (y.TrackDataCounts[t] != 0 && x.TrackDataCounts[t] == 0) return at + "data not marked";
    if (y.TrackViewCounts[t] != 0 && x.TrackViewCounts[t] == 0) return at + "view not marked";
  }
  for (int i = 0; i < kSysExEntries; ++i) {
    if (a.IsSysExEntryUsed(i) != b.IsSysExEntryUsed(i)) return "bank entry " + std::to_string(i) + " used";
    if (!a.IsSysExEntryUsed(i)) continue;
    const SysExPack* p = a.SysExEntry(i);
    const SysExPack* q = b.SysExEntry(i);
    if (p->Kind != q->Kind || p->Name.View() != q->Name.View() || p->Data.View() != q->Data.View()) {
      return "bank entry " + std::to_string(i);
    }
  }
  const TempoMap& tempoA = a.GetTempoMap();
  const TempoMap& tempoB = b.GetTempoMap();
  if (tempoA.Count() != tempoB.Count()) return "tempo map";
  for (int i = 0; i < tempoA.Count(); ++i) {
    if (tempoA.Tick(i) != tempoB.Tick(i) || tempoA.Value(i) != tempoB.Value(i)) return "tempo map";
  }
  const MeterMap& meterA = a.GetMeterMap();
  const MeterMap& meterB = b.GetMeterMap();
  if (meterA.Count() != meterB.Count()) return "meter map";
  for (int i = 0; i < meterA.Count(); ++i) {
    if (meterA.Tick(i) != meterB.Tick(i) || meterA.Value(i) != meterB.Value(i)) return "meter map";
  }
  if (a.GetSongEnd() != b.GetSongEnd()) return "song end";
  if (a.GetEndMeasure() != b.GetEndMeasure()) return "end measure";
  if (a.GetTempo() != b.GetTempo() || a.GetMeterNumerator() != b.GetMeterNumerator()) return "tempo or meter";
  if (a.GetSoloCount() != b.GetSoloCount()) return "solo count";
  if (a.GetPlayEventIndex() != b.GetPlayEventIndex()) return "play cursor";
  return "";
}

bool ReadSmfThroughRecorder(std::span<const uint8_t> file, int mode, Song& song, const SmfReadOptions& options,
                            std::string* error) {
  const SmfPlacement at = PlaceSmf(song, mode);
  SmfParse parse;
  std::string why;
  if (!ParseSmf(file, at, options.LoadSMFError, parse, why) ||
      !PlayFileIntoRecorder(parse, at.load, at.first, at.base, song, options, why)) {
    if (error) *error = why;
    return false;
  }
  return true;
}

}  // namespace tw
