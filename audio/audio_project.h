#pragma once
// The audio side of a project: 256 audio tracks, 8 buses and 8 masters, the
// audio event list and the audio entries, held in thirteen audio layers:
//   0      the live project
//   1      the audio clipboard
//   2..11  the audio undo steps
//   12     the wave editor's preview project
// plus the settings operations on tracks and buses, the change counters that
// windows poll, and audio undo and redo.
//
// One class, its parts in units named after it:
//   audio_project.cpp          records, engine settings, gains, change
//                              counters, selection, devices and modes
//   audio_project_mix.cpp      track and bus settings
//   audio_project_effects.cpp  effect slots and plug-in reconciliation
//   audio_project_layers.cpp   the audio folder and entries, events, layers
//                              and audio undo
//   audio_project_peaks.cpp    the peak cache's view of the project
// The region edits, the clipboard and the wave editor's preview are the
// project's AudioRegions (audio/regions/audio_regions.h).
//
// Threads. Every operation here runs on the user-interface thread. The mix
// pass reads a track's or bus's parameters only through MixShared (published
// by the setters) and its effect slots and the event list only inside a pass;
// slots and the event list are changed only while the pass is held off by
// the slot busy counter (an EditGuard on EngineShared::Busy(kBusySlot)).
// Structural changes (creating or freeing records) happen while the engine is
// suspended. Every change of the engine layer's audio events also holds off
// the file service's stream pass and re-position (AudioEventsHold).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "audio/audio_entries.h"
#include "audio/audio_events.h"
#include "audio/effect_runtime.h"
#include "audio/plugin_host.h"
#include "core/services.h"
#include "audio/mix_records.h"
#include "audio/mix_shared.h"
#include "core/playback/engine_state.h"
#include "platform/os/short_string.h"

namespace tw {

class Sequencer;
class AudioRegions;
class PluginSlots;

constexpr int kAudioLayerCount = 13;
constexpr int kLiveLayer = 0;
constexpr int kClipboardLayer = 1;
constexpr int kFirstUndoLayer = 2;
constexpr int kPreviewLayer = 12;
constexpr int kAudioUndoSteps = 10;
// Ten steps plus one place, so the state an undo leaves is kept without
// overwriting the oldest step.
constexpr int kAudioUndoSlots = kAudioUndoSteps + 1;

// Audio undo operation codes.
enum : int32_t {
  kAUndoRecording = 1,
  kAUndoDeleteTracks = 100,
  kAUndoCutTracks = 101,
  kAUndoPasteTracks = 102,
  kAUndoDeleteRange = 200,
  kAUndoCutRange = 201,
  kAUndoPasteRange = 202,
  kAUndoInsertPaste = 203,
  kAUndoInsertTime = 204,
  kAUndoDeleteTime = 205,
  kAUndoAutomationCreated = 1000,
  kAUndoAutomationDeleted = 1001,
  kAUndoEntriesDeleted = 9000,
  kAUndoRedoAnchor = 9998,
  kAUndoUndoAnchor = 9999,
};

// Audio edit targets of the Edit menu (0 tracks, 1 time range, 2 entry list,
// 3 wave editor; up to 8).
constexpr int kAudioEditTargets = 8;

// Holds off every reader of the engine layer's audio events for its scope:
// the mix pass (the slot gate) and the file service's stream pass and
// re-position (the streaming gate). Edits nest.
class AudioEventsHold {
 public:
  AudioEventsHold(EngineShared& e, std::string_view timeoutText)
      : slot_(e.Busy(kBusySlot), timeoutText), streaming_(e.Busy(kBusyStreaming), timeoutText) {}

 private:
  EditGuard slot_;
  EditGuard streaming_;
};

struct AudioLayer {
  std::array<std::unique_ptr<TATrackData>, kAudioTrackCount> Tracks;
  std::array<std::unique_ptr<TABusData>, kBusRecordCount> Buses;
  bool BusesExist = false;
  TAEventList Events;
  AudioEntryList Entries;
  std::array<int32_t, kAudioTrackCount> TrackGen{};
  std::array<int32_t, kAudioTrackCount> EventGen{};
  std::array<int32_t, kBusRecordCount> BusGen{};

  bool Used(int t) const { return IsValidTrack(t) && Tracks[static_cast<size_t>(t)] != nullptr; }
  TATrackData* Track(int t) const { return Used(t) ? Tracks[static_cast<size_t>(t)].get() : nullptr; }
  TABusData* Bus(int bus) const {
    return BusesExist && IsValidBus(bus) ? Buses[static_cast<size_t>(bus + kMasterCount)].get() : nullptr;
  }
};

// What a project file holds of the project besides its live layer.
struct AudioProjectHead {
  ShortString<255> Name{"New Project"};
  ShortString<255> Comment;
  ShortString<255> Copyright;
  std::string AudioFolder;  // a file-system path ending in "/", or ""
  int32_t SampleRate = 44100;
  int32_t SurroundMode = 0;  // 0 stereo, 1 5.1, 2 6.1, 3 eight channels
  int32_t FrontAngle = 60;
  int32_t RearAngle = 60;
  int32_t ThirdValue = 30;
};

// UTF-8 text cut to the whole characters that fit in maxBytes bytes of code
// page 932 (a character the code page lacks counts as the one byte of its
// "?"): a byte limit of the design applied to a text that is shown.
std::string CutShownText(std::string_view utf8, size_t maxBytes);

class AudioProject {
 public:
  // The project of the sequencer seq (nullptr: none), loading plug-ins
  // through host (nullptr: the program's, LivePluginHost).
  explicit AudioProject(EngineShared& engine = LiveEngineShared(), Sequencer* seq = nullptr,
                         PluginHost* host = nullptr);
  ~AudioProject();
  AudioProject(const AudioProject&) = delete;
  AudioProject& operator=(const AudioProject&) = delete;

  // --- what the project reaches elsewhere: the sequencer it serves (its
  // song's edit counter, the soft-synth queues, the MIDI tracks of a synth's
  // port) and, through the sequencer's services, the audio engine and the
  // effect runtime; the plug-in host it loads with. Set before other threads
  // use the project.
  void SetSequencer(Sequencer* seq);
  Sequencer* GetSequencer() const { return seq_; }
  SequencerEngine& AudioEngine() const;
  EffectRuntime& Effects() const;
  PluginHost& Host() const { return *host_; }
  Sequencer* Seq() const { return seq_; }
  // The engine's plug-in slots, set up and freed with each slot's running
  // state (nullptr: no engine, the records alone change).
  void SetPluginSlots(PluginSlots* slots) { pluginSlots_ = slots; }

  EngineShared& Engine() const { return engine_; }
  MixShared& Mix() { return *mix_; }
  AudioLayer& Layer(int layer) { return *layers_[static_cast<size_t>(layer)]; }
  const AudioLayer& Layer(int layer) const { return *layers_[static_cast<size_t>(layer)]; }
  int EngineLayerIndex() const;
  AudioLayer& EngineLayer() { return Layer(EngineLayerIndex()); }
  AudioLayer& Live() { return Layer(kLiveLayer); }

  // The region edits, the audio clipboard and the wave editor's preview.
  AudioRegions& Regions() { return *regions_; }

  // --- engine settings used by new tracks and buses
  void SetDefaultAudioOut(int output);  // 0..7, other values ignored
  int GetDefaultAudioOut() const { return defaultOut_; }
  void SetDefaultAudioIn(int pair);     // 0..7, other values ignored
  int GetDefaultAudioIn() const { return defaultIn_; }

  // ================= tracks: records, gains, effect slots
  bool CreateATrack(int t);
  bool ATrackExists(int t) const { return Layer(kLiveLayer).Used(t); }
  void CreateABuses();
  void ClearMixRuntime();
  void FreeAudioLayer(int layer);
  void SnapAllGainRamps();
  // Publishes every track and bus of the engine layer to the mixer.
  void PublishAllMix();

  void SetATrackVolume(int t, int level, int ramp);
  int GetATrackVolume(int t) const;
  void SetATrackPhase(int t, int sign, int ramp);
  int GetATrackPhase(int t) const;
  void SetATrackSend(int t, int send, int level, int ramp);
  int GetATrackSend(int t, int send) const;
  void SetATrackSendPhase(int t, int send, int sign, int ramp);
  int GetATrackSendPhase(int t, int send) const;
  void SetATrackPan(int t, int pan, int ramp);
  void ApplyATrackPan(int t, int pan, int ramp, int block);
  int GetATrackPan(int t) const;
  void SetATrackParam(int t, int col, int value, int ramp);
  void ApplyATrackParam(int t, int col, int value, int block, int ramp);
  int GetATrackParam(int t, int col) const;
  void SetATrackInput(int t, int input);
  int GetATrackInput(int t) const;
  void SetATrackOutput(int t, int output);
  int GetATrackOutput(int t) const;
  void SetATrackEnabled(int t, bool on);
  bool GetATrackEnabled(int t) const;
  void SetATrackMonitor(int t, bool on);
  bool GetATrackMonitor(int t) const;
  void SetATrackAutoRead(int t, bool on);
  void SetATrackAutoWrite(int t, bool on);
  bool GetATrackAutoRead(int t) const;
  bool GetATrackAutoWrite(int t) const;
  void SetATrackLinked(int t, bool on);
  bool IsATrackLinked(int t) const;
  int ATrackLinkIndex(int t) const;
  int ATrackLinkCount(int t) const;
  void SetATrackRecArm(int t, bool on);
  bool GetATrackRecArm(int t) const;
  int GetArmedTrackCount() const { return armedCount_; }
  void SetATrackMute(int t, bool on);
  bool GetATrackMute(int t) const;
  void SetATrackSolo(int t, bool on);
  bool GetATrackSolo(int t) const;
  void SetATrackName(int t, std::string_view name);
  std::string GetATrackName(int t) const;
  void SetATrackEffect(int t, int slot, const TEffectSlot& s);
  bool GetATrackEffect(int t, int slot, TEffectSlot& out) const;
  void SetupATrackSlotEffect(int t, int slot);
  int GetAutomationValue(int t, int param) const;

  // Where the mix pass changed values (automation playback, soft-synth
  // controllers), stores them into the engine layer's records and publishes
  // them; called by the user-interface thread's check timer.
  void StoreMixerValues();

  // ================= buses (0..7) and masters (-8..-1)
  void SetBusVolume(int bus, int level, int ramp);
  int GetBusVolume(int bus) const;
  void SetBusPhase(int bus, int sign, int ramp);
  int GetBusPhase(int bus) const;
  void SetBusPan(int bus, int pan, int ramp);
  int GetBusPan(int bus) const;
  void SetBusOutput(int bus, int output);
  int GetBusOutput(int bus) const;
  void SetBusEnabled(int bus, bool on);
  bool GetBusEnabled(int bus) const;
  void SetBusMute(int bus, bool on);
  bool GetBusMute(int bus) const;
  void SetBusSolo(int bus, bool on);
  bool GetBusSolo(int bus) const;
  void SetBusName(int bus, std::string_view name);
  std::string GetBusName(int bus) const;
  void SetBusSend(int bus, int send, int level, int ramp);
  void SetBusSendPhase(int bus, int send, int sign, int ramp);
  int GetBusSend(int bus, int send) const;
  int GetBusSendPhase(int bus, int send) const;
  void SetBusEffect(int bus, int slot, const TEffectSlot& s);
  bool GetBusEffect(int bus, int slot, TEffectSlot& out) const;
  void SetupBusSlotEffect(int bus, int slot);

  int ATrackSoloCount() const { return trackSolo_; }
  int BusSoloCount() const { return busSolo_; }
  int MasterSoloCount() const { return masterSolo_; }

  // ================= gain recomputation (engine layer, only while open)
  void UpdateATrackGain(int t, int ramp, int r);
  void UpdateATrackPanGains(int t, int only = -1);
  void UpdateBusGain(int bus, int ramp, int r);
  void UpdateBusPanGains(int bus, int ramp);

  // ================= plug-in reconciliation
  void CheckPlugIn(bool skipScan, bool noWait);

  // ================= change counters
  // A change of a track's or a bus's settings: its generation moves on (the
  // mixer and the windows pick the change up) and the project is modified.
  void MarkATrackChanged(int t);
  void MarkBusChanged(int bus);
  void MarkATrackEventsChanged(int t);
  void PublishATrackChanges();
  void PublishAudioEventChanges();
  int32_t GetATrackChangeGen(int t) const;
  int32_t GetBusChangeGen(int bus) const;
  int32_t GetATrackChangeCount() const { return settingsCount_; }
  int32_t GetATrackEventGen(int t) const;
  int32_t GetAudioEventChangeCount() const { return eventCount_; }
  bool AudioModified() const { return modified_; }
  void SetAudioModified(bool on) { modified_ = on; }

  // ================= selection and edit flags
  void SetATrackSelected(int t, bool on);
  bool IsATrackSelected(int t) const;
  int GetSelectedATrackCount() const { return selectedCount_; }
  bool SetAudioSelection(int32_t t1, int32_t t2);
  void GetAudioSelection(int32_t& start, int32_t& end) const;
  bool AudioHasSelection(int target) const;
  void SetAudioHasSelection(int target, bool on);
  bool AudioCanPaste(int target) const;
  void SetAudioCanPaste(int target, bool on);
  bool AudioCanInsert(int target) const;
  void SetAudioCanInsert(int target, bool on);
  bool AudioCanEditTime(int target) const;
  void SetAudioCanEditTime(int target, bool on);

  // ================= devices, modes, project texts
  // Device names (a wave device's, an ASIO channel's) are UTF-8 from the
  // device to the window, unlike the texts that files store (code page 932):
  // they are shown as they are, never converted from code page 932. A field
  // that holds a number of bytes of one counts code page 932 bytes
  // (CutShownText).
  std::string GetAudioInputName(int channel) const;
  std::string GetAudioOutputName(int channel) const;
  std::string GetWaveInDeviceName(int device) const;
  std::string GetWaveOutDeviceName(int device) const;
  bool IsWaveInDeviceOpen(int slot) const;
  bool IsWaveOutDeviceOpen(int slot) const;
  void SetWaveInSlot(int slot, int device);
  void SetWaveOutSlot(int slot, int device);
  int GetWaveInSlot(int slot) const;
  int GetWaveOutSlot(int slot) const;
  void SetWaveInSlotBits(int slot, int bits);
  void SetWaveOutSlotBits(int slot, int bits);
  int GetWaveInSlotBits(int slot) const;
  int GetWaveOutSlotBits(int slot) const;
  void SetProjectName(std::string_view s) { projectName_ = s; }
  void SetProjectComment(std::string_view s) { projectComment_ = s; }
  void SetProjectCopyright(std::string_view s) { projectCopyright_ = s; }
  std::string GetProjectName() const { return projectName_.Str(); }
  std::string GetProjectComment() const { return projectComment_.Str(); }
  std::string GetProjectCopyright() const { return projectCopyright_.Str(); }
  int GetSampleRate() const { return engine_.ASampleRate.load(); }
  int GetPlayMode() const { return engine_.PlayModeValue.load(); }
  void SetPlayMode(int mode);
  int GetPlayBits() const { return 16; }
  void SetPlayBits(int) {}
  void SetSurroundMode(int mode);
  int GetSurroundMode() const { return surroundMode_; }
  int GetSPanFrontAngle() const { return frontAngle_; }
  int GetSPanRearAngle() const { return rearAngle_; }
  int GetSPanThirdValue() const { return thirdValue_; }
  void SetSPanThirdValue(int v) { thirdValue_ = v; }

  // ================= the project as its file holds it
  AudioProjectHead GetFileHead() const;
  // Takes over a project read from a file (or a new one): the head's values,
  // and the tracks, buses, events and entries of `layer`, which receives the
  // live layer's in exchange (its plug-in instances are then no slot's, and
  // the next reconciliation ends them). Every track and bus is marked
  // changed; the solo and armed counts follow the new records. The engine
  // is closed and the wave editor's preview left.
  void AdoptProject(const AudioProjectHead& head, AudioLayer& layer);

  // ================= audio folder and entries
  void SetAudioFolder(std::string_view folder);
  std::string GetAudioFolder() const { return audioFolder_; }
  // The file-system path of a take from its stored name (code page 932): a
  // name without a folder gets the audio folder in front ("\" counts as "/").
  std::string TakePath(std::string_view fileName) const;
  // The peak-cache path of a take: its path with the extension ".wvd".
  std::string GetWvdFileName(std::string_view fileName) const;
  // Whether a file path lies in the audio folder (or below it), its folders
  // resolved so that ".." and links between folders cannot lead outside.
  bool TakeInsideAudioFolder(const std::string& path) const;
  int GetAudioEntryCount() const { return Layer(kLiveLayer).Entries.Count(); }
  const TAudioEntry& GetAudioEntry(int index) const { return Layer(kLiveLayer).Entries.Get(index); }
  // Adds a take file to the live entry list. False when the file is listed
  // already, cannot be read, has another rate than the project's entries, or
  // the list holds 1024 entries (AudioEntryListFull() tells that case).
  bool AddAudioEntry(std::string_view fileName);
  bool AudioEntryListFull() const { return Layer(kLiveLayer).Entries.Full(); }
  // Removes an entry and renumbers the regions after it. With deleteFiles
  // the take and its peak file are deleted when they lie inside the audio
  // folder; a take elsewhere is kept and only the entry goes.
  bool DeleteAudioEntry(int index, bool deleteFiles);

  // ================= audio events of the live layer
  int GetAudioEventCount() const { return Layer(kLiveLayer).Events.Count(); }
  const TAEvent& GetAudioEvent(int index) const { return *Layer(kLiveLayer).Events.GetItem(index); }
  void InsertAudioEvent(int t, int32_t start, int32_t offset, uint8_t selected, int32_t word);
  void DeleteAudioEvent(int index);
  void RemoveTrackEventsInRange(int t, int32_t from, int32_t to);
  void PlaceAudioRegion(int t, int32_t start, int32_t offset, int32_t entry, int32_t length);

  // ================= audio undo
  void SaveAudioUndo(int32_t code);
  void AudioUndoRedo(bool redo);
  int32_t GetAudioUndoOpCode() const;
  int32_t GetAudioRedoOpCode() const;
  int AUndoCount() const { return undoCount_; }
  int ARedoCount() const { return redoCount_; }
  bool AUndoneLast() const { return undoneLast_; }
  void ClearAudioUndo();

 private:
  friend class AudioRegions;

  AudioLayer& UndoSlotLayer(int slot) { return *layers_[static_cast<size_t>(UndoSlotLayerIndex(slot))]; }
  static int UndoSlotLayerIndex(int slot) { return slot < kAudioUndoSteps ? kFirstUndoLayer + slot : kAudioLayerCount; }
  bool Playing() const { return engine_.Playing.load(); }
  // A bus's generation moves on without the project being modified: the
  // buses made as a project's defaults are no change of the user's.
  void BumpBusGen(int bus);
  int RampLength(int ramp) const;
  bool SuspendIfOpen();
  void Resume(bool suspended);
  TATrackData* AllocTrack(int layer, int t);
  bool EnsureLiveTrack(int t);
  TATrackData* LiveTrack(int t) const { return Layer(kLiveLayer).Track(t); }
  TABusData* LiveBus(int bus) const { return Layer(kLiveLayer).Bus(bus); }
  void TrackChanged(int t);
  void BusChanged(int bus);
  void RecountSolo();
  void RecountArmed();
  void PostTrackPanGains(int t, int only, int length);
  int FindRegisteredPlugin(std::string_view longName) const;
  void CallHides(const std::vector<TPlugRec>& recs, bool waited);
  void SetTrackFlag(int t, uint8_t bit, bool on);
  void InsertEventIn(int layer, int t, int32_t start, int32_t offset, uint8_t selected, int32_t word);
  void DeleteEventIn(int layer, int index);
  void CopyLayer(const AudioLayer& from, AudioLayer& to);
  void UpdateEditFlagsFromSelection();

  EngineShared& engine_;
  std::unique_ptr<MixShared> mix_;
  // 13 layers plus the extra undo place (index 13).
  std::array<std::unique_ptr<AudioLayer>, kAudioLayerCount + 1> layers_;

  Sequencer* seq_ = nullptr;
  PluginHost* host_;
  PluginSlots* pluginSlots_ = nullptr;
  // The sequencer's side, nothing without one.
  void LockSequencer(bool lock);
  void FlushSoftSynthQueues();
  void MarkMidiTracksOnPort(int port);

  int defaultOut_ = 0;
  int defaultIn_ = 0;
  int surroundMode_ = 0;
  int frontAngle_ = 60;
  int rearAngle_ = 60;
  int thirdValue_ = 30;

  int trackSolo_ = 0;
  int busSolo_ = 0;
  int masterSolo_ = 0;
  int armedCount_ = 0;

  std::array<bool, kAudioTrackCount> selected_{};
  int selectedCount_ = 0;
  int32_t selStart_ = 0;
  int32_t selEnd_ = 0;
  std::array<bool, kAudioEditTargets> hasSelection_{};
  std::array<bool, kAudioEditTargets> canPaste_{};
  std::array<bool, kAudioEditTargets> canInsert_{};
  std::array<bool, kAudioEditTargets> canEditTime_{};

  std::array<int32_t, kAudioTrackCount> publishedTrackGen_{};
  std::array<int32_t, kBusRecordCount> publishedBusGen_{};
  std::array<int32_t, kAudioTrackCount> publishedEventGen_{};
  int32_t settingsCount_ = 0;
  int32_t eventCount_ = 0;
  bool modified_ = false;
  uint32_t seenRuntimeGen_ = 0;

  std::array<int, 32> waveInSlot_{};
  std::array<int, 32> waveInBits_{};
  std::array<int, 8> waveOutSlot_{};
  std::array<int, 8> waveOutBits_{};

  ShortString<255> projectName_;
  ShortString<255> projectComment_;
  ShortString<255> projectCopyright_;
  std::string audioFolder_;

  std::unique_ptr<AudioRegions> regions_;

  int undoPos_ = 0;
  int undoCount_ = 0;
  int redoCount_ = 0;
  bool undoneLast_ = false;
  std::array<int32_t, kAudioUndoSlots> undoCodes_{};
};

}  // namespace tw
