#include "core/sequencer.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/edit/edit_operations.h"
#include "core/edit_services.h"
#include "core/playback/engine_state.h"
#include "core/playback/level_table.h"
#include "core/ports/midi_ports.h"
#include "core/playback/player.h"
#include "core/files/song_files.h"
#include "core/song/song_model.h"
#include "platform/rt/status_messages.h"
#include "platform/mm/rtmidi_devices.h"

namespace tw {

namespace {

struct Step {
  int position;
  std::string name;
  std::function<void()> run;
};

struct Options {
  std::atomic<int> defaultMidiPort{0};
  std::atomic<bool> smfExportApplyTrack{false};
  std::atomic<int> smfExportMerge{0};
  std::atomic<bool> loadSmfDevice{false};
  std::atomic<bool> loadSmfText{true};
  std::atomic<bool> loadSmfError{false};
  std::atomic<bool> mixerFlash{false};
  std::atomic<int> scrollType{1};
  std::atomic<bool> defaultScroll{false};
  std::atomic<int> centerCOctave{4};
};

Options& Opt() {
  static Options options;
  return options;
}

// The options that start-up sets (the settings file is read after it).
void ResetOptions() {
  Options& o = Opt();
  o.defaultMidiPort.store(0);
  o.centerCOctave.store(4);
  o.defaultScroll.store(false);
  o.scrollType.store(1);
  o.loadSmfError.store(false);
  o.loadSmfText.store(true);
}

class StepLists {
 public:
  StepLists() {
    Add(init_, init_step::kSongEmpty, "song: empty slots", [] { LiveSong().ClearForStartUp(); });
    Add(init_, init_step::kMidiPorts, "ports: devices and maps", [] {
      AddSystemMidiDevices();  // after the virtual devices, which are always there
      LiveMidiPorts().ReadDevices();
      InstallScenePortTables();
    });
    Add(init_, init_step::kMixerScenes, "scenes and song files", [] { StartMidiSongServices(); });
    Add(init_, init_step::kRecordedEvents, "edits: undo ring and recorder", [] { StartEditServices(); });
    Add(init_, init_step::kConductorTracks, "song: conductor tracks",
        [] { LiveSong().CreateConductorTracks(); });
    Add(init_, init_step::kSongDefaults, "song: defaults", [] {
      ResetOptions();
      LiveSong().SetStartUpDefaults();
    });
    Add(init_, init_step::kTransport, "playback: transport", [] {
      InstallPlaybackHooks();
      LivePlayer().transport.ResetForStartUp();
    });
    Add(init_, init_step::kClock, "playback: clock", [] { LivePlayer().clock.ResetForStartUp(); });
    Add(init_, init_step::kClock, "input: internal clock", [] { SetClockType(0); });
    Add(init_, init_step::kSoundingNotes, "playback: notes and monitor",
        [] { LivePlayer().output.ResetForStartUp(); });
    Add(init_, init_step::kAudioEngine, "levels: volume steps", [] { (void)LevelTable(); });
    Add(init_, init_step::kAudioEngine, "status: message ring", [] { ClearStatusMessages(); });
    Add(init_, init_step::kEnable, "song: enable", [] { LiveSong().SetShuttingDown(false); });
    Add(done_, done_step::kSongInert, "song: inert", [] {
      LiveSong().BeginShutdown();
      EngineShared().ProjectBusy.Set(0x40000000);
    });
    Add(done_, done_step::kNotesAndInput, "playback: release notes", [] { LivePlayer().output.ReleaseAllNotes(); });
    Add(done_, done_step::kNotesAndInput, "edits: recorded events", [] { StopEditServices(); });
    Add(done_, done_step::kSysExBank, "song: bank", [] { LiveSong().ClearSysExBank(); });
    Add(done_, done_step::kSongSlots, "song: slots", [] { LiveSong().FreeContent(); });
  }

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

void InitSequencer() { Steps().Run(Steps().init_); }
void DoneSequencer() { Steps().Run(Steps().done_); }

bool SetDefaultMidiPort(int port) {
  if (port < 0 || port >= 320) return false;
  Opt().defaultMidiPort.store(port);
  return true;
}
int GetDefaultMidiPort() { return Opt().defaultMidiPort.load(); }

void SetSmfExportApplyTrack(bool on) { Opt().smfExportApplyTrack.store(on); }
bool GetSmfExportApplyTrack() { return Opt().smfExportApplyTrack.load(); }

bool SetSmfExportMerge(int mode) {
  if (mode < 0 || mode > 258) return false;
  Opt().smfExportMerge.store(mode);
  return true;
}
int GetSmfExportMerge() { return Opt().smfExportMerge.load(); }

void SetLoadSMFDevice(bool on) { Opt().loadSmfDevice.store(on); }
bool GetLoadSMFDevice() { return Opt().loadSmfDevice.load(); }
void SetLoadSMFText(bool on) { Opt().loadSmfText.store(on); }
bool GetLoadSMFText() { return Opt().loadSmfText.load(); }
void SetLoadSMFError(bool on) { Opt().loadSmfError.store(on); }
bool GetLoadSMFError() { return Opt().loadSmfError.load(); }
void SetMixerFlash(bool on) { Opt().mixerFlash.store(on); }
bool GetMixerFlash() { return Opt().mixerFlash.load(); }
void SetScrollType(int type) { Opt().scrollType.store(type); }
int GetScrollType() { return Opt().scrollType.load(); }
void SetDefaultScroll(bool on) { Opt().defaultScroll.store(on); }
bool GetDefaultScroll() { return Opt().defaultScroll.load(); }
void SetCenterCOctave(int octave) { Opt().centerCOctave.store(octave); }
int GetCenterCOctave() { return Opt().centerCOctave.load(); }

}  // namespace tw
