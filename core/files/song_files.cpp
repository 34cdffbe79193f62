/*
 * Saves, loads and imports the live song and clears it to a new one, keeping the last file name,
 * mode and failure text in one shared FileState. A save builds the whole file in memory, writes it
 * with SaveFileAtomic, and only then records the name and mode and clears SongModified. A load
 * reads the whole file and fills a fresh song with ReadRwf or ReadSmf. Only after that succeeds is
 * its content adopted into the live song under SequencerBusy. An import reads straight into the
 * live song, and every successful load or import ends in FinishSongLoad.
 */
#include "core/files/song_files.h"

#include <memory>
#include <vector>

#include "core/texts/log.h"
#include "core/ports/midi_scenes.h"
#include "core/edit/recorder.h"
#include "core/files/smf_file.h"
#include "core/song/song_model.h"
#include "core/files/rwf_file.h"
#include "core/song/song_owner.h"
#include "core/song/undo.h"
#include "platform/os/byte_io.h"
#include "platform/os/safe_file.h"

namespace tw {

namespace {

// Failed sets Error, and Error is cleared at the start of each save or load, so it is empty after
// a success; the name and mode change only on success.
struct FileState {
  std::string MidiFileName;
  int MidiFileMode = 0;
  std::string Error;
};

FileState& State() {
  static FileState state;
  return state;
}

void StopPlaying() { LiveSong().Owner().StopPlaying(); }

void ReleaseAllNotes(Song& song) { song.Owner().ReleaseAllNotes(song); }

SongFileTransport GetTransport() {
  SongFileTransport t;
  LiveSong().Owner().GetTransport(t);
  return t;
}

// The recorder's current track, the editors' insert position and the punch
// points back to 0.
void ResetEditPositions(Song& song, MidiRecorder& recorder) {
  recorder.SetCurrentTrack(song, 0);
  song.Edits.InsertPosition = 0;
  song.Owner().ResetPunchPoints();
}

// No undo or redo step offered, and nothing to paste.
void ResetUndo(Song& song) {
  ForgetUndoSteps(song);
  song.SetClipKind(-1);
}

// Each selected track is marked changed as it is unselected; tracks that were not selected are
// left unmarked.
void UnselectTracks(Song& song) {
  for (int t = 0; t < kTrackSlots; ++t) {
    if (!song.IsTrackSelected(t)) continue;
    song.MarkTrackChanged(t);
    song.SelectTrack(t, false);
  }
}

}  // namespace

// A loaded song is what its file holds; an imported one differs from every
// file (the edits made before the import included), so it stays modified and
// closing it asks to save.
void FinishSongLoad(Song& song, MidiRecorder& recorder, bool load, bool sendSettings) {
  UnselectTracks(song);
  ResetEditPositions(song, recorder);
  song.ClearCursorBlock(false);
  song.SetPlayEventIndex(0);
  song.SetMeasureRange(1, 1);
  song.SetRangeFromTick(0);
  song.SetRangeToTick(0);
  song.ResetMidiEditFlags();
  // The music tracks keep the arm bytes the file holds.
  for (int t = kTempoTrack; t <= kKeyTrack; ++t) song.DisarmTrack(t);
  if (load) {
    ResetUndo(song);
    SongOwner& owner = song.Owner();
    // Only a load with sendSettings sends the scene settings; LoadMidiSong passes false for both
    // flags on an import.
    if (sendSettings && owner.SendAtLoad()) owner.SendAllTrackSettings();
  }
  song.ChasePosition(0);
  song.BuildConductorMaps();
  song.BumpSongLoadCount();
  song.PublishTrackChanges();
  song.CommitSongChanges();
  song.SetSongModified(!load);
}

namespace {

bool Failed(std::string text) {
  State().Error = std::move(text);
  return false;
}

// A file that could not be read or written: the system's reason joins the
// message and goes to the log.
bool FileFailed(const char* what, const std::string& fileName, const std::string& why) {
  // For what "cannot read", file "a.mid" and an empty why, the text is "cannot read a.mid"; a
  // non-empty why is appended after a colon.
  std::string text = std::string(what) + " " + fileName;
  if (!why.empty()) text += ": " + why;
  WriteLog(text);
  return Failed(std::move(text));
}

// No song or sequence file comes near this size; anything larger is refused
// before it is read.
constexpr size_t kSongFileLimit = size_t{256} << 20;

}  // namespace

void StartMidiSongServices() {
  DVDGroups().Clear();
  DVDGroups().GetCurrent().Clear();
  ResetAssignedControllers();
}

std::string GetMidiFileName() { return State().MidiFileName; }
int GetMidiFileMode() { return State().MidiFileMode; }
std::string GetMidiSongError() { return State().Error; }

void ResetSongToNew(Song& song) {
  EditGuard guard(song.SequencerBusy);
  for (int s = 0; s < kSongSlots; ++s) song.ClearSongSlot(s);
  song.ClearSysExBank();
  song.SetSongTitle("New Song");
  song.SetSongComment("");
  song.SetSongCopyright("");
  song.CreateConductorTracks();
  UnselectTracks(song);
  song.SetStartUpDefaults();
  song.SetSongFileName("");
  song.BumpSongLoadCount();
  song.BuildConductorMaps();
}

void NewSong() { NewSong(LiveSong(), LiveRecorder(), DVDGroups()); }

// The transport stops before SequencerBusy is taken, and the undo step is saved before the song is
// cleared.
void NewSong(Song& song, MidiRecorder& recorder, TDVDGroups& scenes) {
  song.Owner().StopPlaying();
  EditGuard guard(song.SequencerBusy);
  ReleaseAllNotes(song);
  SaveUndo(song, undo_code::kNewSong);
  song.SetPlayEventIndex(0);
  ClearRecordedEvents(recorder, song);
  ResetSongToNew(song);
  scenes.GetCurrent().Clear();
  scenes.Clear();
  song.Owner().SetTransport(SongFileTransport{});
  ResetEditPositions(song, recorder);
  ResetUndo(song);
  song.ChasePosition(0);
  song.PublishTrackChanges();
  song.CommitSongChanges();
  song.SetSongModified(false);
  // Only the name is cleared; GetMidiFileMode keeps the last mode.
  State().MidiFileName.clear();
}

void AdoptLoadedSong(Song& song, MidiRecorder& recorder, TDVDGroups& scenes, Song& loaded,
                     const SongFileTransport& transport, const TDVDGroup& scene) {
  EditGuard guard(song.SequencerBusy);
  ReleaseAllNotes(song);
  ClearRecordedEvents(recorder, song);
  // Every slot but slot 0 is cleared before the loaded content is taken over.
  for (int s = 1; s < kSongSlots; ++s) song.ClearSongSlot(s);
  song.AdoptSongContent(loaded);
  song.SetSongFileName("");
  scenes.Clear();
  scenes.GetCurrent().Assign(scene);
  song.Owner().SetTransport(transport);
}

bool SaveMidiSong(const std::string& fileName, int mode) {
  State().Error.clear();
  const Song& song = LiveSong();
  ByteWriter w;
  // Mode 201, for instance, is divisor 2 and format 0 (2 × 100 + 0 + 1); negative modes are
  // refused before anything is built or written.
  if (mode > 0) {
    if (!IsSmfExportMode(mode)) return Failed("unknown export mode " + std::to_string(mode));
    if (!WriteSmf(w, song, mode, CurrentSmfWriteOptions())) return Failed("no track to write");
  } else if (mode == 0) {
    WriteRwf(w, song, GetTransport(), DVDGroups().GetCurrent());
  } else {
    return Failed("unknown mode " + std::to_string(mode));
  }
  std::string why;
  if (!SaveFileAtomic(fileName, w.Data(), &why)) return FileFailed("cannot write", fileName, why);
  State().MidiFileName = fileName;
  State().MidiFileMode = mode;
  LiveSong().SetSongModified(false);
  return true;
}

bool LoadMidiSong(const std::string& fileName, int mode) {
  State().Error.clear();
  // Playback stops even when the file then cannot be read or is refused.
  StopPlaying();
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadWholeFile(fileName, bytes, kSongFileLimit, &why)) return FileFailed("cannot read", fileName, why);
  Song& live = LiveSong();

  // An import finishes with load false: the undo steps stay, the song stays modified and no
  // settings are sent.
  if (mode == kSmfImportMode) {
    // Parsed and checked whole before the live song is touched.
    EditGuard guard(live.SequencerBusy);
    ReleaseAllNotes(live);
    ClearRecordedEvents(LiveRecorder(), live);
    if (!ReadSmf(bytes, mode, live, CurrentSmfReadOptions(), &why)) return Failed(why);
    live.SetPlayEventIndex(0);
    FinishSongLoad(live, LiveRecorder(), false, false);
    return true;
  }

  auto fresh = std::make_unique<Song>();
  fresh->SetShuttingDown(false);
  // ReadSmf requires a song as NewSong leaves it, so the fresh song is reset first.
  ResetSongToNew(*fresh);
  SongFileTransport transport;
  auto scene = std::make_unique<TDVDGroup>();
  // The first bytes, not the mode, choose the reader; the mode matters only to ReadSmf.
  const bool rwf = IsRwfMagic(bytes);
  bool ok = false;
  if (rwf) {
    ByteReader r(bytes);
    ok = ReadRwf(r, *fresh, transport, *scene, &why);
  } else {
    ok = ReadSmf(bytes, mode, *fresh, CurrentSmfReadOptions(), &why);
  }
  // On failure the fresh song and scene are freed by their unique_ptrs, and the live song has not
  // been touched.
  if (!ok) return Failed(why);

  EditGuard guard(live.SequencerBusy);
  AdoptLoadedSong(live, LiveRecorder(), DVDGroups(), *fresh, transport, *scene);
  State().MidiFileName = fileName;
  // Any Standard MIDI File load records mode 1 whatever mode was passed; a sequence file records
  // 0.
  State().MidiFileMode = rwf ? 0 : 1;
  FinishSongLoad(live, LiveRecorder(), true, true);
  return true;
}

}  // namespace tw
