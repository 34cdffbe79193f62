/*
 * Holds the program's only audio project, engine, peak source and two sets of fader groups in one
 * heap object that is made on first use and never deleted, and registers the steps that start and
 * stop them. The start-up step puts the project and the control block into their defaults and maps
 * devices to slots. The playback shutdown step stops a running engine before destroying its
 * playback. The engine shutdown step frees layers, plug-ins and automation, then detaches the peak
 * cache.
 */
#include "audio/engine/live_engine.h"

#include <algorithm>

#include "audio/audio_project.h"
#include "audio/audio_project_peaks.h"
#include "audio/engine/audio_engine.h"
#include "audio/fader_groups.h"
#include "audio/peak_cache.h"
#include "audio/plugin_host.h"
#include "core/playback/level_table.h"
#include "core/sequencer.h"

namespace tw {

namespace {

// Lives to the end of the program: other threads may still look at the
// engine while the program shuts down.
struct LiveAudio {
  // Declaration order matters: the project is built before the engine and the peak source, which
  // both take it by reference.
  AudioProject project{LiveEngineShared(), &LiveSequencer(), &LivePluginHost()};
  AudioEngine engine{project, LiveSequencer()};
  AudioProjectPeakSource peaks{project};
  TFaderGroups midiFaders;
  TFaderGroups audioFaders;
};

LiveAudio& Live() {
  // Built once on first call; the object is never deleted, so no destructor runs at exit.
  static LiveAudio* live = new LiveAudio;
  return *live;
}

// The start-up state of the audio side.
void ResetAudioForStartUp() {
  LiveAudio& live = Live();
  AudioProject& p = live.project;
  AudioEngine& e = live.engine;
  EngineShared& shared = p.Engine();
  p.SetProjectName("New Project");
  p.SetProjectComment("");
  p.SetProjectCopyright("");
  p.SetAudioModified(false);
  shared.ASampleRate.store(44100);
  shared.AudioLayer.store(kLiveLayer);
  // Every layer is freed before the buses are created again.
  for (int layer = 0; layer < kAudioLayerCount; ++layer) p.FreeAudioLayer(layer);
  p.CreateABuses();
  for (int n = 0; n < kWaveInSlots; ++n) {
    // Slot n maps to device n only while n is below both the device count and 32; with 3 devices,
    // slots 0 to 2 map and the rest get -1.
    p.SetWaveInSlot(n, n < std::min(waveInGetNumDevs(), 32) ? n : -1);
    p.SetWaveInSlotBits(n, 16);
  }
  for (int k = 0; k < kWaveOutSlots; ++k) {
    p.SetWaveOutSlot(k, k < std::min(waveOutGetNumDevs(), 32) ? k : -1);
    p.SetWaveOutSlotBits(k, 16);
  }
  shared.PlayModeValue.store(1);
  shared.AEngineState.store(kEngineClosed);
  shared.ARecState.store(0);
  shared.AStopRequest.store(false);
  shared.ARepositionRequest.store(false);
  shared.AFileRepositionRequest.store(false);
  shared.AStartPending.store(false);
  shared.SyncMode.store(1);
  e.SetPlayBufSize(4096);
  e.SetPlayBufCount(4);
  e.Takes().SetFileBufSize(131072);
  e.Meters().ResetAll();
  e.Automation().FreeAll();
  p.SetSurroundMode(0);
  p.SetSPanThirdValue(30);
  (void)LevelTable();
  LivePluginHost().ClearPluginRegistry();
  // Pairs with `SetPeakCacheProject(nullptr)` in the engine's shutdown step.
  SetPeakCacheProject(&live.peaks);
}

}  // namespace

AudioProject& LiveAudioProject() { return Live().project; }
AudioEngine& LiveAudioEngine() { return Live().engine; }
TFaderGroups& GetFaderGroups(bool audio) { return audio ? Live().audioFaders : Live().midiFaders; }

void AddAudioEngineSteps() {
  AddInitStep(init_step::kAudioEngine, "audio: project, devices, meters, plug-ins", [] { ResetAudioForStartUp(); });
  AddDoneStep(done_step::kAudioPlayback, "audio: playback stops", [] {
    AudioEngine& e = LiveAudioEngine();
    EngineShared& shared = LiveAudioProject().Engine();
    // Only an engine past the open state is stopped, in two calls, begin then end; the playback is
    // destroyed in every case.
    if (shared.AEngineState.load() > kEngineOpen) {
      e.APlayBeginStop();
      e.APlayEndStop();
    }
    e.APlayDestroy();
  });
  AddDoneStep(done_step::kAudioEngine, "audio: layers and plug-ins", [] {
    AudioProject& p = LiveAudioProject();
    // Layers go first, then plug-ins and automation, and only then is the peak cache detached and
    // the plug-in check run.
    for (int layer = 0; layer < kAudioLayerCount; ++layer) p.FreeAudioLayer(layer);
    LiveAudioEngine().Plugins().FreeAll();
    LiveAudioEngine().Automation().FreeAll();
    SetPeakCacheProject(nullptr);
    // Nothing refers to an instance any more: every one is unloaded.
    p.CheckPlugIn(false, false);
  });
}

}  // namespace tw
