// The combined song file, opening a song file by its extension, and the new
// project (song_project.h).

#include "audio/project_file/song_project.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "audio/fader_groups.h"
#include "audio/project_file/kwf_file.h"
#include "audio/regions/audio_regions.h"
#include "core/edit/recorder.h"
#include "core/files/rwf_file.h"
#include "core/files/smf_file.h"
#include "core/files/song_files.h"
#include "core/ports/midi_scenes.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "core/texts/log.h"
#include "platform/os/byte_io.h"
#include "platform/os/cp932.h"
#include "platform/os/safe_file.h"

namespace tw {

namespace song_project {

// No song file comes near this size; anything larger is refused before it
// is read.
constexpr size_t kSongFileLimit = size_t{1} << 30;
// The window layer's MB_OK.
constexpr int kMessageOk = 0;
// The edit targets whose flags a new project clears.
constexpr int kClearedEditTargets = 6;

bool Failed(std::string* error, std::string text) {
  WriteLog(text);
  if (error) *error = std::move(text);
  return false;
}

std::string FolderOf(std::string_view fileName) {
  const size_t slash = fileName.find_last_of('/');
  return slash == std::string_view::npos ? std::string() : std::string(fileName.substr(0, slash + 1));
}

// The sequence file or Standard MIDI File a project of an older version kept
// its song in, read into song (new, with its transport and scene). A name
// without a folder of its own lies beside the project's file. A file that
// cannot be read leaves the song new.
void ReadLinkedSong(const std::string& stored, std::string_view projectFile, Song& song,
                    SongFileTransport& transport, TDVDGroup& scene) {
  ResetSongToNew(song);
  transport = SongFileTransport{};
  scene.Clear();
  std::string path = Cp932ToUtf8(stored);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty() || path.front() != '/') path = FolderOf(projectFile) + path;
  std::vector<uint8_t> bytes;
  std::string why;
  bool ok = ReadWholeFile(path, bytes, kSongFileLimit, &why);
  if (ok) {
    if (IsRwfMagic(bytes)) {
      ByteReader r(bytes);
      ok = ReadRwf(r, song, transport, scene, &why);
    } else {
      ok = ReadSmf(bytes, 0, song, CurrentSmfReadOptions(), &why);
    }
  }
  if (ok) return;
  WriteLog("linked sequence file " + path + ": " + why);
  ResetSongToNew(song);
  transport = SongFileTransport{};
  scene.Clear();
}

void AdoptFaderGroups(TFaderGroups& to, const TFaderGroups& from) {
  to.ClearAll();
  to.Current().Assign(from.Current());
  for (int i = 0; i < from.PresetCount(); ++i) to.AddPreset(from.Preset(i));
  to.Changed();
}

// The project part of a new project or of an opened file: the audio side
// takes content's (or a new project's), the selection, the take counter, the
// audio undo and the edit flags are reset, the MIDI song is new, and the
// presets are content's (or none). The plug-in instances no slot refers to
// any more are the caller's to reconcile. The engine is closed.
void ClearProject(const SongProject& p, KwfContent* content) {
  AudioEngine& engine = p.engine;
  AudioProject& project = engine.Project();
  Sequencer& seq = engine.Seq();

  AudioProjectHead head;
  AudioLayer fresh;
  AudioLayer* layer = &fresh;
  if (content != nullptr) {
    head = content->head;
    layer = content->layer.get();
  } else {
    const AudioProjectHead now = project.GetFileHead();
    head.SurroundMode = now.SurroundMode;
    head.FrontAngle = now.FrontAngle;
    head.RearAngle = now.RearAngle;
    head.ThirdValue = now.ThirdValue;
    for (int b = -kMasterCount; b < kBusCount; ++b) {
      auto& rec = fresh.Buses[static_cast<size_t>(b + kMasterCount)];
      rec = std::make_unique<TABusData>();
      InitABusData(*rec, b, project.GetDefaultAudioOut());
    }
    fresh.BusesExist = true;
  }
  project.AdoptProject(head, *layer);
  for (int t = 0; t < kAudioTrackCount; ++t) project.SetATrackSelected(t, false);

  engine.Takes().Recorder().ResetTakeNumber();
  project.ClearAudioUndo();
  for (int target = 0; target < kClearedEditTargets; ++target) {
    project.SetAudioHasSelection(target, false);
    project.SetAudioCanPaste(target, false);
    project.SetAudioCanInsert(target, false);
    project.SetAudioCanEditTime(target, false);
  }
  project.PublishATrackChanges();
  project.PublishAudioEventChanges();
  NewSong(seq.song, seq.recorder, seq.scenes);
  project.SetAudioModified(false);

  if (content != nullptr) {
    AdoptFaderGroups(p.midiFaders, content->midiFaders);
    AdoptFaderGroups(p.audioFaders, content->audioFaders);
  } else {
    p.midiFaders.ClearAll();
    p.audioFaders.ClearAll();
  }
  if (TSCMixers* mixers = engine.GetSCMixers()) {
    mixers->ClearMixes();
    if (content != nullptr && content->hasMixes) {
      mixers->Current().Assign(*content->liveMix);
      for (auto& mix : content->storedMixes) mixers->AddMix(std::move(mix));
      content->storedMixes.clear();
      mixers->Changed();
    }
  }
}

struct LastError {
  std::string text;
};

LastError& LiveError() {
  static LastError e;
  return e;
}

}  // namespace song_project

SongProject LiveSongProject() { return {LiveAudioEngine(), GetFaderGroups(false), GetFaderGroups(true)}; }

std::string SongFileExtension(std::string_view fileName) {
  const size_t slash = fileName.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot));
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!ext.empty() && ext.back() == '~') ext.pop_back();
  return ext;
}

std::string RepairedAudioFolder(const std::string& folder, std::string_view fileName) {
  std::error_code ec;
  if (folder.empty() || std::filesystem::is_directory(std::filesystem::path(folder), ec)) return folder;
  std::string trimmed = folder;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  const std::string last = trimmed.substr(trimmed.find_last_of('/') + 1);
  const std::string dir = song_project::FolderOf(fileName);
  return last.empty() ? dir : dir + last + "/";
}

void WriteTwf(ByteWriter& w, const SongProject& p) {
  AudioEngine& engine = p.engine;
  AudioProject& project = engine.Project();
  Sequencer& seq = engine.Seq();
  Song& song = seq.song;
  TDVDGroups& scenes = seq.scenes;

  SongFileTransport transport;
  song.Owner().GetTransport(transport);
  AudioProjectHead head = project.GetFileHead();
  // The wave editor's preview plays its takes at their rate, in its own
  // surround mode and between its own loop points: the file holds the
  // project's values, whatever path saves.
  int32_t rate = 0;
  int surround = 0, loopStart = -1, loopEnd = -1;
  if (project.Regions().ProjectValuesUnderPreview(rate, surround, loopStart, loopEnd)) {
    head.SampleRate = rate;
    head.SurroundMode = surround;
    transport.LoopStartIndex = loopStart;
    transport.LoopEndIndex = loopEnd;
  }
  WriteRwf(w, song, transport, scenes.GetCurrent());

  KwfSource src;
  src.head = head;
  src.layer = &project.Live();
  src.timing = GetSongTiming(song, transport);
  src.midiFaders = &p.midiFaders;
  src.audioFaders = &p.audioFaders;
  if (TSCMixers* mixers = engine.GetSCMixers()) {
    mixers->Current().ReadAll();  // the cards' values as they are now
    src.liveMix = &mixers->Current();
    for (int i = 0; i < mixers->PresetCount(); ++i) src.storedMixes.push_back(&mixers->Preset(i));
  }
  src.sceneName = scenes.GetCurrent().Name.Str();
  for (int i = 0; i < scenes.Count(); ++i) src.scenes.push_back(&scenes.Item(i));
  {
    // The plug-ins are asked for their state blocks: the mix pass keeps off.
    EditGuard hold(project.Engine().Busy(kBusySlot), "Timeout at SaveTwf()");
    WriteKwf(w, src);
  }
}

bool SaveTwf(const SongProject& p, const std::string& fileName, std::string* error) {
  ByteWriter w;
  WriteTwf(w, p);
  Song& song = p.engine.Seq().song;
  std::string why;
  if (!SaveFileAtomic(fileName, w.Data(), &why)) {
    return song_project::Failed(error, "cannot write " + fileName + (why.empty() ? "" : ": " + why));
  }
  song.SetSongModified(false);
  p.engine.Project().SetAudioModified(false);
  song.SetSongFileName(fileName);
  if (error) error->clear();
  return true;
}

bool OpenSongFile(const SongProject& p, const std::string& fileName, std::string* error) {
  using namespace song_project;
  AudioEngine& engine = p.engine;
  AudioProject& project = engine.Project();
  Sequencer& seq = engine.Seq();
  Song& song = seq.song;
  const std::string ext = SongFileExtension(fileName);

  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadWholeFile(fileName, bytes, kSongFileLimit, &why)) return Failed(error, "cannot read " + fileName + ": " + why);

  // Everything is read into fresh objects first.
  auto fresh = std::make_unique<Song>();
  fresh->SetShuttingDown(false);
  ResetSongToNew(*fresh);
  SongFileTransport transport;
  auto scene = std::make_unique<TDVDGroup>();
  auto content = std::make_unique<KwfContent>();
  KwfReadTools tools;
  tools.host = &project.Host();
  tools.effects = &project.Effects();
  tools.mixers = engine.GetSCMixers();
  tools.defaultOut = project.GetDefaultAudioOut();
  tools.defaultIn = project.GetDefaultAudioIn();
  // The engine's close reconciles the plug-in instances with the project's
  // slots: the stored plug-ins are bound once it is closed.
  tools.deferPlugins = true;

  ByteReader r(bytes);
  bool ok = false;
  bool withProject = false;
  if (ext == ".TWF") {
    ok = ReadRwf(r, *fresh, transport, *scene, &why) && ReadKwf(r, tools, *content, &why);
    withProject = ok;
  } else if (ext == ".KWF") {
    ok = withProject = ReadKwf(r, tools, *content, &why);
  } else if (ext == ".RWF") {
    ok = ReadRwf(r, *fresh, transport, *scene, &why);
  } else {
    ok = ReadSmf(bytes, 0, *fresh, CurrentSmfReadOptions(), &why);
  }
  if (!ok) return Failed(error, fileName + ": " + why);
  if (withProject) {
    if (!content->linkedSequenceFile.empty()) {
      ReadLinkedSong(content->linkedSequenceFile, fileName, *fresh, transport, *scene);
    }
    // The project's copy of the song's timing is read last and wins.
    ApplySongTiming(*fresh, content->timing);
    transport = content->timing.Transport;
    content->head.AudioFolder = RepairedAudioFolder(content->head.AudioFolder, fileName);
  }

  // All of it was valid: the swap.
  if (project.Regions().InPreview()) project.Regions().LeaveWaveEditPreview();
  engine.SuspendPlaying(true);
  song.Owner().StopPlaying();
  if (withProject) BindKwfPlugins(*content, &project.Host());
  {
    EditGuard sequencerBusy(song.SequencerBusy);
    EditGuard projectBusy(project.Engine().ProjectBusy, "Timeout at OpenSongFile()");
    ClearProject(p, withProject ? content.get() : nullptr);
    AdoptLoadedSong(song, seq.recorder, seq.scenes, *fresh, transport, *scene);
    if (withProject) {
      seq.scenes.GetCurrent().Name = content->sceneName;
      for (auto& s : content->scenes) seq.scenes.Add(std::move(s));
      content->scenes.clear();
    }
    seq.recorder.SetRecording(false);
    seq.recorder.RecConductor.store(false);
    song.SetSongFileName(ext == ".TWF" || ext == ".MID" ? fileName : std::string());
    // The instances of the project before are no slot's any more.
    project.CheckPlugIn(false, false);
    FinishSongLoad(song, seq.recorder, true, false);
    seq.output.ClearTrackMonitors();
    project.PublishATrackChanges();
    project.PublishAudioEventChanges();
    project.SetAudioModified(false);
  }
  engine.APlayInitialize();
  if (song.Owner().SendAtLoad()) song.Owner().SendAllTrackSettings();

  if (!content->missingPlugins.empty()) {
    std::string text;
    for (const std::string& name : content->missingPlugins) {
      if (!text.empty()) text += '\n';
      text += Cp932ToUtf8(name) + " is not found.";
    }
    seq.Shell().ShowMessage(text, "Load", kMessageOk);
  }
  if (error) error->clear();
  return true;
}

void ResetProject(const SongProject& p) {
  AudioEngine& engine = p.engine;
  AudioProject& project = engine.Project();
  // The records change whole: never under an open engine.
  const bool wasOpen = project.Engine().EngineOpen();
  if (wasOpen) engine.SuspendPlaying(true);
  {
    EditGuard projectBusy(project.Engine().ProjectBusy, "Timeout at ResetProject()");
    song_project::ClearProject(p, nullptr);
    // Reconciled against every layer that holds slots: the clipboard keeps
    // its instances.
    project.CheckPlugIn(false, false);
  }
  if (wasOpen) engine.ResumePlaying();
}

void NewProject(const SongProject& p) {
  AudioEngine& engine = p.engine;
  AudioProject& project = engine.Project();
  if (project.Regions().InPreview()) project.Regions().LeaveWaveEditPreview();
  engine.SuspendPlaying(true);
  ResetProject(p);
  engine.APlayInitialize();
}

bool SaveTwf(const std::string& fileName) {
  return SaveTwf(LiveSongProject(), fileName, &song_project::LiveError().text);
}

bool OpenSongFile(const std::string& fileName) {
  return OpenSongFile(LiveSongProject(), fileName, &song_project::LiveError().text);
}

void ResetProject() { ResetProject(LiveSongProject()); }
void NewProject() { NewProject(LiveSongProject()); }
std::string GetSongFileError() { return song_project::LiveError().text; }

int GetSoundingNoteCount() { return LiveSequencer().output.GetSoundingNoteCount(); }

}  // namespace tw
