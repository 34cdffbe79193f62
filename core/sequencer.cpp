/*
 * Ties one song, engine state, output ports, recorder and scene list together, and serves as their
 * SongOwner. Song-side calls reach its output, transport, clock or synths only when they name its
 * own song (and recorder); otherwise they do nothing or fall back to SongOwner's defaults.
 * LiveSequencer joins the program's shared objects. Start-up and shutdown run as named steps kept
 * in two lists sorted by position. InitSequencer sets services and ownership before running the
 * init list, and DoneSequencer runs the done list.
 */
#include "core/sequencer.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "core/edit/edit_operations.h"
#include "core/edit/recorder.h"
#include "core/files/rwf_file.h"
#include "core/files/song_files.h"
#include "core/playback/engine_state.h"
#include "core/playback/level_table.h"
#include "core/ports/midi_out_ports.h"
#include "core/ports/midi_ports.h"
#include "core/ports/midi_scenes.h"
#include "core/settings/sequencer_options.h"
#include "core/song/song_model.h"
#include "core/song/undo.h"
#include "platform/rt/status_messages.h"

namespace tw {

// ---------------------------------------------------------------- the context

Sequencer::Sequencer(Song& s, EngineShared& e, MidiOutPorts& p, MidiRecorder* rec, TDVDGroups* groups)
    : song(s),
      engine(e),
      ports(p),
      ownRecorder_(rec ? nullptr : std::make_unique<MidiRecorder>()),
      ownScenes_(groups ? nullptr : std::make_unique<TDVDGroups>()),
      recorder(rec ? *rec : *ownRecorder_),
      scenes(groups ? *groups : *ownScenes_) {}

// The timer thread and MIDI clock are stopped first so they no longer call into this object. Owner
// links are cleared only while they still point here.
Sequencer::~Sequencer() {
  clock.StopTimerThread();
  clock.StopMidiClock();
  // A song or scenes that outlive their owner act alone from now on.
  if (&song.Owner() == this) song.SetOwner(nullptr);
  if (&scenes.Owner() == this) scenes.SetOwner(nullptr);
}

// Missing engine or shell services are replaced by the NoEngine and NoShell defaults; effects may
// stay null.
void Sequencer::SetServices(const SequencerServices& services) {
  engine_.store(services.engine ? services.engine : &NoEngine());
  shell_.store(services.shell ? services.shell : &NoShell());
  effects_.store(services.effects);
}

// True while recording in a mode up to kRecOverwrite and the track is armed for recording.
bool Sequencer::RecordingHidesTrack(int track) const {
  return recorder.IsRecording() && recorder.GetRecMode() <= kRecOverwrite && song.GetTrackRecArm(track);
}

bool Sequencer::PreviewPlaying() const { return engine.AudioLayer.load() == 12; }

// Marks every music track whose port matches, then publishes the changes once for all of them.
void Sequencer::MarkMidiTracksOnPort(int port) {
  for (int t = kFirstMusicTrack; t < kTrackSlots; ++t) {
    if (song.GetTrackPort(t) == port) song.MarkTrackChanged(t | 0x800);
  }
  song.PublishTrackChanges();
}

// Resets the output, transport and clock, in that order.
void Sequencer::ResetForStartUp() {
  output.ResetForStartUp();
  transport.ResetForStartUp();
  clock.ResetForStartUp();
}

// ---------------------------------------------------------------- the song side's calls

// Calls about another song than this sequencer's (its owner was set by
// mistake) act as for a song alone.

void Sequencer::ReleaseTrackNotes(Song& s, int track) {
  if (&s == &song) output.ReleaseTrackNotes(track);
}

void Sequencer::ResetTrackChannels(Song& s, int track) {
  if (&s == &song) output.ResetTrackChannels(track);
}

void Sequencer::ReleaseSilencedNotes(Song& s) {
  if (&s == &song) output.ReleaseSilencedNotes();
}

void Sequencer::ReleaseAllNotes(Song& s) {
  if (&s == &song) output.ReleaseAllNotes();
}

// Here both the song and the recorder must be this sequencer's; otherwise the SongOwner default
// handles the call.
void Sequencer::ReleaseTrackHeldNotes(Song& s, MidiRecorder& rec, int track) {
  if (&s == &song && &rec == &recorder) {
    output.ReleaseTrackHeldNotes(track);
  } else {
    SongOwner::ReleaseTrackHeldNotes(s, rec, track);
  }
}

void Sequencer::SendTrackMessage(Song& s, int track, uint32_t msg) {
  if (&s == &song) output.SendTrackMessage(track, msg);
}

void Sequencer::SendAllTrackSettings() { output.SendAllTrackSettings(); }

bool Sequencer::SendAtLoad() { return output.GetSendAtLoad(); }

std::string Sequencer::MidiOutPortName(int port) { return ports.PortName(port); }

void Sequencer::ResyncCursors(Song& s) {
  if (&s == &song) {
    synths.ResyncCursors();
  } else {
    SongOwner::ResyncCursors(s);
  }
}

// Unlike the calls above, the undo calls act on any song passed in.
void Sequencer::SaveUndo(Song& s, int code) { tw::SaveUndo(s, code); }

int Sequencer::LastUndoCode(const Song& s) { return LastUndoCodeToJoin(s); }

bool Sequencer::RecOne() { return recorder.GetRecOne(); }

void Sequencer::EndRecording(Song& s, MidiRecorder& rec, bool punchOut) {
  if (&s == &song && &rec == &recorder) transport.EndRecording(punchOut);
}

void Sequencer::StopPlaying() { transport.SetPlaying(false); }

void Sequencer::ResetPunchPoints() {
  transport.SetPunchPoint(0, 0);
  transport.SetPunchPoint(1, 0);
}

void Sequencer::GetTransport(SongFileTransport& out) {
  out.TempoScale = transport.GetTempoScale();
  for (int i = 0; i < kLocatorCount; ++i) out.Locators[i] = transport.GetLocator(i);
  out.OffsetIndex = transport.GetOffsetIndex();
  out.LoopStartIndex = transport.GetLoopStartIndex();
  out.LoopEndIndex = transport.GetLoopEndIndex();
}

void Sequencer::SetTransport(const SongFileTransport& in) {
  transport.SetTempoScale(in.TempoScale);
  for (int i = 0; i < kLocatorCount; ++i) transport.SetLocator(i, in.Locators[i]);
  transport.SetOffsetIndex(in.OffsetIndex);
  transport.SetLoopStartIndex(in.LoopStartIndex);
  transport.SetLoopEndIndex(in.LoopEndIndex);
}

void Sequencer::ClearPendingClockTime() { clock.ClearPendingTime(); }

// Copies all decoded bytes of the scene, with 0xFF meaning unset, in index order into a plain
// vector for the output.
void Sequencer::ApplyScene(TDVDGroups& /*groups*/, const TDVDGroup& scene) {
  std::vector<uint8_t> bytes(kSceneDataBytes);
  for (size_t i = 0; i < kSceneDataBytes; ++i) bytes[i] = scene.Byte(i);
  output.ApplyScene(bytes);
}

void Sequencer::PortTables(std::array<uintptr_t, kMidiPortCount>& handles,
                           std::array<int32_t, kMidiPortCount>& devices) {
  ports.Tables(handles, devices);
}

bool Sequencer::IsAudioModified() { return Engine().IsAudioModified(); }

void Sequencer::SetAudioSelection(int64_t fromTime, int64_t toTime) { Engine().SetAudioSelection(fromTime, toTime); }

// Binds the program's live song, engine state, output ports, recorder and DVDGroups, so this
// sequencer owns neither a recorder nor scenes of its own.
Sequencer& LiveSequencer() {
  // Lives until the process ends: the input and the clock may still reach it.
  static Sequencer* seq = new Sequencer(LiveSong(), LiveEngineShared(), LiveMidiOutPorts(), &LiveRecorder(), &DVDGroups());
  return *seq;
}

// ---------------------------------------------------------------- start-up and shutdown

namespace {

// Position orders the step within its list; the name is the key for replacing and removing it.
struct Step {
  int position;
  std::string name;
  std::function<void()> run;
};

class StepLists {
 public:
  // Built-in steps. The two kClock steps and the two kAudioEngine steps each run in the order they
  // are added here.
  StepLists() {
    Add(init_, init_step::kSongEmpty, "song: empty slots", [] { LiveSong().ClearForStartUp(); });
    Add(init_, init_step::kMidiPorts, "ports: devices and maps", [] { LiveMidiPorts().ReadDevices(); });
    Add(init_, init_step::kMixerScenes, "scenes and song files", [] { StartMidiSongServices(); });
    Add(init_, init_step::kRecordedEvents, "edits: undo ring and recorder", [] {
      LiveSong().Edits = SongEditState{};
      LiveRecorder().ResetForStartUp();
    });
    Add(init_, init_step::kConductorTracks, "song: conductor tracks",
        [] { LiveSong().CreateConductorTracks(); });
    Add(init_, init_step::kSongDefaults, "song: defaults", [] {
      ResetSequencerOptions();
      LiveSong().SetStartUpDefaults();
    });
    Add(init_, init_step::kTransport, "playback: transport", [] { LiveSequencer().transport.ResetForStartUp(); });
    Add(init_, init_step::kClock, "playback: clock", [] { LiveSequencer().clock.ResetForStartUp(); });
    Add(init_, init_step::kClock, "input: internal clock", [] { SetClockType(0); });
    Add(init_, init_step::kSoundingNotes, "playback: notes and monitor",
        [] { LiveSequencer().output.ResetForStartUp(); });
    Add(init_, init_step::kAudioEngine, "levels: volume steps", [] { (void)LevelTable(); });
    Add(init_, init_step::kAudioEngine, "status: message ring", [] { ClearStatusMessages(); });
    Add(init_, init_step::kEnable, "song: enable", [] { LiveSong().SetShuttingDown(false); });
    Add(done_, done_step::kSongInert, "song: inert", [] {
      LiveSong().BeginShutdown();
      LiveEngineShared().ProjectBusy.Set(0x40000000);
    });
    Add(done_, done_step::kNotesAndInput, "playback: release notes", [] { LiveSequencer().output.ReleaseAllNotes(); });
    Add(done_, done_step::kNotesAndInput, "edits: recorded events", [] { ClearRecordedEvents(LiveRecorder(), LiveSong()); });
    Add(done_, done_step::kSysExBank, "song: bank", [] { LiveSong().ClearSysExBank(); });
    Add(done_, done_step::kSongSlots, "song: slots", [] { LiveSong().FreeContent(); });
  }

  // Any step with the same name in either list is removed first, so names are unique across both
  // lists and re-adding moves a step. Example: positions [1,3,3,5] plus a new 3 puts it at index
  // 3, after the existing 3s.
  void Add(std::vector<Step>& list, int position, std::string_view name, std::function<void()> run) {
    std::lock_guard lock(mutex_);
    RemoveLocked(name);
    Step step{position, std::string(name), std::move(run)};
    // Stable: steps at one position run in the order they were added.
    auto at = std::upper_bound(list.begin(), list.end(), position,
                               [](int p, const Step& s) { return p < s.position; });
    list.insert(at, std::move(step));
  }

  void Remove(std::string_view name) {
    std::lock_guard lock(mutex_);
    RemoveLocked(name);
  }

  std::vector<std::string> Names(const std::vector<Step>& list) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const Step& s : list) names.push_back(s.name);
    return names;
  }

  // Runs a copy taken under the lock and runs it unlocked, so a step may call Add or Remove
  // without deadlocking; such changes apply to the next Run. Steps with an empty function are
  // skipped.
  void Run(const std::vector<Step>& list) {
    std::vector<Step> steps;
    {
      std::lock_guard lock(mutex_);
      steps = list;
    }
    for (const Step& s : steps) {
      if (s.run) s.run();
    }
  }

  std::vector<Step> init_;
  std::vector<Step> done_;

 private:
  // The caller holds mutex_.
  void RemoveLocked(std::string_view name) {
    for (auto* list : {&init_, &done_}) {
      std::erase_if(*list, [&](const Step& s) { return s.name == name; });
    }
  }

  std::mutex mutex_;
};

StepLists& Steps() {
  static StepLists lists;
  return lists;
}

}  // namespace

void AddInitStep(int position, std::string_view name, std::function<void()> run) {
  Steps().Add(Steps().init_, position, name, std::move(run));
}

void AddDoneStep(int position, std::string_view name, std::function<void()> run) {
  Steps().Add(Steps().done_, position, name, std::move(run));
}

void RemoveSequencerStep(std::string_view name) { Steps().Remove(name); }

std::vector<std::string> InitStepNames() { return Steps().Names(Steps().init_); }
std::vector<std::string> DoneStepNames() { return Steps().Names(Steps().done_); }

// Services and ownership are set before any step runs, so steps that reach the song or scenes
// already see this sequencer as their owner.
void InitSequencer(const SequencerServices& services) {
  Sequencer& seq = LiveSequencer();
  seq.SetServices(services);
  seq.song.SetOwner(&seq);
  seq.scenes.SetOwner(&seq);
  Steps().Run(Steps().init_);
}
// Runs the done steps only; the song and scenes keep this sequencer as their owner.
void DoneSequencer() { Steps().Run(Steps().done_); }

}  // namespace tw
