#pragma once
// The audio engine: it opens and closes on the wave devices (platform/mm),
// on the ASIO side (engine_asio.h) or offline, moves through its states, keeps
// the audio clock from which the song position and the meters are timed,
// mixes one buffer per pass (MixAudioBuffer: the soft synths and insert
// effects of 256 tracks, 8 buses and 8 outputs through gain ramps, meters and
// spectrum, the recorder's bus and output pairs) and submits the buffers to
// the devices. It carries out the transport's requests (ServiceAudioMix), the
// recording's start and end, the offline mix-down, and the capture of
// automation. It is the audio engine as the sequencer sees it
// (SequencerEngine, core/services.h).
//
// States (AEngineState): 0 closed, 1 open and idle (monitoring, live soft
// synths, effect tails), 2 starting, 3 running, 4 stop requested.
//
// Who drives a buffer:
//   - wave devices: the main window's mix service thread calls
//     ServiceAudioMix every ATimeOutDelay ms; a pass renders only when every
//     open wave-out slot has a free buffer, so the devices set the pace;
//   - ASIO: the driver's buffer switch (the ASIO side) mixes and submits;
//   - offline (OfflineMix above 0, F = 8192, 3 buffers): the mix-down loop
//     (RunOfflineMixdown) calls the streaming pass and the mix in turn.
//
// Threads. The user-interface thread opens, closes, suspends and resumes the
// engine, starts and stops it and changes its settings. The mix pass runs on
// one thread at a time: it is claimed by compare-and-swap, and it is a pass on
// the standby and slot busy gates (EngineShared), so every edit that raises
// one of them waits for it and it skips while one is up; ServiceAudioMix's
// request steps are claimed the same way (the transport calls them too). The
// wave-out callback only counts free buffers; the wave-in callback hands its
// buffer to the monitor rings and the recorder. The MIDI clock reads the clock
// fields. Nothing on an audio thread allocates, locks, logs, touches a file or
// calls window code: every buffer is made when the engine opens.
//
// What needs the user-interface thread - finishing a recording, committing
// captured automation, reopening the engine (after the driver's buffer size
// changed) - the mix pass and the clock only request: the main window's check
// timer runs RunUiRequests, which carries them out.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/audio_project.h"
#include "audio/engine/automation_capture.h"
#include "audio/engine/engine_asio.h"
#include "audio/engine/engine_takes.h"
#include "audio/engine/level_meters.h"
#include "audio/engine/plugin_slots.h"
#include "audio/mix_shared.h"
#include "audio/scmixer/sc_mixers.h"
#include "core/playback/softsynth_queue.h"
#include "core/services.h"
#include "platform/mm/wave_devices.h"

namespace tw {

class Sequencer;

constexpr int kWaveOutSlots = 8;
constexpr int kWaveInSlots = 32;
constexpr int kMaxRingBuffers = 8;
constexpr int kOfflineFrames = 8192;
constexpr int kOfflineBuffers = 3;
constexpr int kSignalLamps = 272;  // [0..7] outputs, [8..15] buses, [16..271] tracks

// The engine's own settings, with the values it starts with (the main window
// applies the settings file's at start-up).
struct EngineSettings {
  std::atomic<int32_t> PlayBufSize{4096};  // samples of a stereo pair (2 x frames)
  std::atomic<int32_t> PlayBufNum{4};
  std::atomic<bool> HiResMix{false};
  std::atomic<bool> HiResEFX{false};
  std::atomic<bool> AntiClip{true};
  std::atomic<bool> NoiseShape{false};
  std::atomic<bool> UseAudioCardMixer{false};
  std::array<std::atomic<bool>, kWaveOutSlots> WaveOutSlotActive{};
  std::atomic<bool> AudioLoop{false};
  std::atomic<int32_t> AudioLabelType{0};
  std::atomic<bool> PrintLast{false};
  std::atomic<bool> PlayAtRec{false};
  std::atomic<bool> ErrorStop{false};
  std::atomic<int32_t> AudioEditTarget{0};
  EngineSettings() { WaveOutSlotActive[0].store(true); }
};

// One wave-out slot (one stereo device) and its ring of buffers.
struct WaveOutSlotRec {
  class AudioEngine* Engine = nullptr;
  int Index = 0;
  WaveOutHandle* Handle = nullptr;
  std::atomic<bool> Open{false};  // the device is open
  bool HasRing = false;    // OutputActive: the slot's buffers exist
  int Bits = 16;
  int32_t BufBytes = 0;    // bytes of one buffer
  std::unique_ptr<WaveHeader[]> Headers;
  std::unique_ptr<uint8_t[]> Data;
  std::atomic<int32_t> FreeCount{0};
  uint8_t* Buffer(int i) const { return Data.get() + static_cast<size_t>(i) * static_cast<size_t>(BufBytes); }
};

// One wave-in slot (engine inputs 2n and 2n + 1) and its ring of buffers.
struct WaveInSlotRec {
  class AudioEngine* Engine = nullptr;
  int Index = 0;
  WaveInHandle* Handle = nullptr;
  std::atomic<bool> Open{false};
  bool HasRing = false;
  int Bits = 16;
  int32_t BufBytes = 0;
  std::unique_ptr<WaveHeader[]> Headers;
  std::unique_ptr<uint8_t[]> Data;
  std::atomic<int32_t> FilledCount{0};
  int32_t Current = 0;  // the buffer the device fills next (wave-in callback)
  uint8_t* Buffer(int i) const { return Data.get() + static_cast<size_t>(i) * static_cast<size_t>(BufBytes); }
};

// The buffers of the mix pass, made when the engine opens.
struct MixBuffers {
  int32_t Frames = 0;    // F
  int32_t Channels = 2;  // N
  int32_t RingCount = 0;
  std::array<std::unique_ptr<float[]>, kAudioTrackCount> Track;
  std::array<std::unique_ptr<float[]>, kAudioTrackCount> Input;  // monitoring ring: RingCount x F
  std::array<std::unique_ptr<std::atomic<uint8_t>[]>, kAudioTrackCount> InputFilled;
  std::array<std::unique_ptr<float[]>, kBusCount> Bus;  // N x F each
  std::unique_ptr<float[]> Out;                         // N x F
  std::unique_ptr<double[]> Scratch;                    // N x F
  std::unique_ptr<float[]> Zero;                        // F zeros
  std::unique_ptr<float[]> SpectrumSum;                 // F
  float* BusChan(int b, int c) const { return Bus[static_cast<size_t>(b)].get() + static_cast<size_t>(c) * Frames; }
  float* OutChan(int c) const { return Out.get() + static_cast<size_t>(c) * Frames; }
  double* ScratchChan(int c) const { return Scratch.get() + static_cast<size_t>(c) * Frames; }
};

class AudioEngine : public SequencerEngine {
 public:
  AudioEngine(AudioProject& project, Sequencer& seq);
  ~AudioEngine() override;
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  AudioProject& Project() const { return project_; }
  Sequencer& Seq() const { return seq_; }
  EngineShared& Shared() const { return e_; }
  EngineSettings& Settings() { return settings_; }
  LevelMeters& Meters() { return meters_; }
  const LevelMeters& Meters() const { return meters_; }
  TAutoList& Automation() { return autos_; }
  PluginSlots& Plugins() { return plugins_; }
  EngineTakes& Takes() { return takes_; }
  // The ASIO side (nullptr: none, the default that never starts).
  void SetAsio(EngineAsio* asio);
  EngineAsio& Asio() const { return *asio_.load(); }
  // The thread that counts as the user-interface thread: the one that made
  // the engine, unless set (a test that drives the engine from elsewhere).
  void SetUiThread(std::thread::id id) { uiThread_.store(id); }
  bool OnUiThread() const { return std::this_thread::get_id() == uiThread_.load(); }

  // ---- lifecycle (user-interface thread)
  void APlayInitialize();
  void APlayDestroy();
  void APlayStandby1() override;
  void APlayBeginStop() override;
  void APlayEndStop() override;
  // Submits mixed buffers and advances the clock (the mix service, the
  // engine's open, the transport).
  void APlay() override;
  void SuspendPlaying(bool wait) override;
  void ResumePlaying() override;
  bool WasPlaying() const { return wasPlaying_.load(); }

  // ---- the pass
  void MixAudioBuffer();
  // Bookkeeping around a pass: the horizon (song time at the end of the
  // buffer while playing); the clock, the rings and the start latch after.
  double BeginMixPass(bool playing);
  void EndMixPass(double startMs, bool playing, double horizon);
  static void WaveOutCallback(WaveOutHandle* handle, uint32_t message, uintptr_t instance, uintptr_t param1,
                              uintptr_t param2);
  static void WaveInCallback(WaveInHandle* handle, uint32_t message, uintptr_t instance, uintptr_t param1,
                             uintptr_t param2);
  // The ASIO driver's buffer switch (the ASIO side's part of the engine).
  int32_t AsioBufferSwitch(int32_t frames, int32_t inCount, float* const* in, int32_t outCount, float* const* out);
  static int32_t AsioSwitch(void* context, int32_t frames, int32_t inCount, float* const* in, int32_t outCount,
                            float* const* out);

  // ---- services (Part of the main window's two audio threads)
  void ServiceAudioMix() override;
  void ServiceAudioFiles();

  // ---- recording control
  // Starts an audio recording: refused while playing or while takes are
  // written. Offline: no count-in, the takes open and the engine starts.
  // False when nothing started: playing or recording already, or a take
  // could not be made (RecordRefusal() then says why).
  bool StartAudioRecording();
  const std::string& RecordRefusal() const { return recRefusal_; }
  void FinishAudioRecording() override;
  // Nonzero: the offline end time (the engine renders without devices);
  // 0: ends the mix-down (FinishAudioRecording up to the offline end time).
  void SetOfflineMixdown(int32_t endTime);
  // The mix position (0.1 ms), rounded.
  int64_t GetAudioTime() const;
  // The offline mix-down from the song position to the audio punch-out
  // position: suspends playback, renders with the takes recording, and
  // turns them into entries. progress(percent) is called between buffers
  // (the main window shows it in its wait window). sleepMs between passes
  // (1 as the program runs; 0 renders flat out). The loop ends when the mix
  // position reaches the end, or after 5000 ms of the program's time without
  // it moving (then "Timeout at OfflineMixdown()" goes to the status ring).
  // False when there was nothing to render (start at or after the end).
  bool RunOfflineMixdown(const std::function<void(int)>& progress = {}, int sleepMs = 1);

  // ---- automation capture (user-interface thread)
  void AutoWriteTouch(int track, int param);
  void AutoWriteRelease(int track, int param);
  void AutoWriteValue(int track, int param, int value);
  // When runs exist: suspends playback, an undo step (1000), every run to
  // points, the runs freed, resumes, and the parameters taken to the play
  // position again. On another thread it is requested instead.
  void CommitAutomation();

  // ---- requests that need the user-interface thread
  enum : uint32_t { kUiFinishRecording = 1, kUiCommitAutomation = 2, kUiReopen = 4 };
  uint32_t PendingUiRequests() const { return uiRequests_.load(); }
  // The main window's check timer: carries out what the mix pass and the
  // clock requested. True when something ran.
  bool RunUiRequests();

  // ---- meters (user-interface thread)
  void UpdateMeters();
  float GetAudioPeakHold(int m) const;
  float GetAudioLevel(int m);
  uint8_t GetAudioSignal(int r) const;
  bool GetSpectrumPeaks(float* values) const;
  bool GetSpectrumLevels(float* values) const;
  void SetSpectrumActive(bool on);
  void SetLevelMeterUser(int user, bool on);
  // A registration as meter user that only its token drops (the recording
  // dialog, the audio-track window: an older one that goes late leaves the
  // newer one's registration alone). LevelMeters says more.
  uint64_t TakeLevelMeterUser(int user);
  void DropLevelMeterUser(int user, uint64_t token);
  // Recording input pair 0..47 (record slots 2p and 2p + 1) is open and one
  // of its slots records in this pass.
  bool IsRecPairActive(int pair) const;
  // The peak of one channel (0 left, 1 right) of a recording input pair since
  // the previous call, then cleared; 0 when the pair is closed or the
  // channel does not record.
  float TakeRecPeak(int pair, int channel);

  // ---- figures
  int GetMixLoad();
  int GetFileLoad();
  bool IsAudioDropout() const { return e_.ADropoutCount.load() > 0; }
  bool GetAudioFlowing() const { return flowing_.load(); }

  // ---- settings (user-interface thread)
  // The driver choice: ASIO or the wave devices. An open engine keeps the
  // one it opened on (its passes and its close follow it) until it closes;
  // the choice reads back at once.
  void SetUseAsio(bool on);
  bool GetUseAsio() const { return useAsio_.load(); }
  void SetAsioDriver(std::string name) { asioDriver_ = std::move(name); }
  const std::string& GetAsioDriver() const { return asioDriver_; }
  void SetPlayBufSize(int samples) { settings_.PlayBufSize.store(samples); }
  int GetPlayBufSize() const { return settings_.PlayBufSize.load(); }
  void SetPlayBufCount(int count) { settings_.PlayBufNum.store(count); }
  int GetPlayBufCount() const { return settings_.PlayBufNum.load(); }
  void SetHiResMix(bool on) { settings_.HiResMix.store(on); }
  bool GetHiResMix() const { return settings_.HiResMix.load(); }
  void SetHiResEfx(bool on) { settings_.HiResEFX.store(on); }
  bool GetHiResEfx() const { return settings_.HiResEFX.load(); }
  void SetAntiClip(bool on) { settings_.AntiClip.store(on); }
  bool GetAntiClip() const { return settings_.AntiClip.load(); }
  void SetNoiseShape(bool on);
  bool GetNoiseShape() const { return settings_.NoiseShape.load(); }
  void SetUseAudioCardMixer(bool on) { settings_.UseAudioCardMixer.store(on); }
  bool GetUseAudioCardMixer() const { return settings_.UseAudioCardMixer.load(); }
  void SetSyncMode(int mode) { e_.SyncMode.store(mode); }
  int GetSyncMode() const { return e_.SyncMode.load(); }
  void SetSyncRefPlayDevice(int slot) { e_.SyncRefPlayDevice.store(slot); }
  void SetSyncRefIdleDevice(int slot) { e_.SyncRefIdleDevice.store(slot); }
  int GetSyncRefIdleDevice() const { return e_.SyncRefIdleDevice.load(); }
  void SetSyncCorrect(int v) { e_.SyncCorrect.store(v); }
  int GetSyncCorrect() const { return e_.SyncCorrect.load(); }
  void SetWaveOutSlotActive(int slot, bool on);
  bool GetWaveOutSlotActive(int slot) const;
  // The recording format: a new rate clears the audio undo history and the
  // paste and insert flags of audio targets 0..5 and restarts the engine at
  // that rate; block align 6 records 24 bits, else 16.
  void SetAudioFormat(const WaveFormat& format);
  const WaveFormat& GetAudioFormat() const { return recordFormat_; }
  void SetAudioLoop(bool on) { settings_.AudioLoop.store(on); }
  bool GetAudioLoop() const { return settings_.AudioLoop.load(); }
  void SetAudioPunchOut(bool on) { e_.AudioPunchOut.store(on); }
  bool GetAudioPunchOut() const { return e_.AudioPunchOut.load(); }
  void SetAudioPunchOutPos(int tick) { e_.AudioPunchOutPos.store(tick); }
  int GetAudioPunchOutPos() const { return e_.AudioPunchOutPos.load(); }
  void SetAudioLabelType(int type);
  int GetAudioLabelType() const { return settings_.AudioLabelType.load(); }
  void SetPrintLast(bool on) { settings_.PrintLast.store(on); }
  bool GetPrintLast() const { return settings_.PrintLast.load(); }
  void SetPlayAtRec(bool on) { settings_.PlayAtRec.store(on); }
  bool GetPlayAtRec() const { return settings_.PlayAtRec.load(); }
  void SetErrorStop(bool on) { settings_.ErrorStop.store(on); }
  void SetAudioEditTarget(int target);
  int GetAudioEditTarget() const { return settings_.AudioEditTarget.load(); }
  int GetEditTarget() const;

  // ---- what the sequencer asks (SequencerEngine)
  bool WaveOutPositionMs(int device, int64_t& ms) override;
  void ShrinkRecordStartOffsets(int64_t samples) override;
  bool PreviewLoopOn() override { return settings_.AudioLoop.load(); }
  bool AudioTrackInUse(int track) override;
  const TPlugRec* SynthSlotPlugin(int track, int slot) override;
  bool IsAudioModified() override { return project_.AudioModified(); }
  void SetAudioSelection(int64_t fromTime, int64_t toTime) override;
  bool IsOutputUsable(int output) override;
  // The sound-card mixer presets for the window, its cards' mixers opened
  // when UseAudioCardMixer is on; and their release.
  void CreateSoundCardMixers(uintptr_t window) override {
    scMixers_.Create(window, settings_.UseAudioCardMixer.load());
  }
  void FreeSoundCardMixers() override { scMixers_.Free(); }
  TSCMixers* GetSCMixers() const { return scMixers_.Get(); }
  int WaveInDeviceCount() override { return waveInGetNumDevs(); }
  int WaveOutDeviceCount() override { return waveOutGetNumDevs(); }
  std::string WaveInDeviceName(int device) override { return waveInGetDevName(device); }
  std::string WaveOutDeviceName(int device) override { return waveOutGetDevName(device); }
  bool IsWaveInDeviceOpen(int slot) override;
  bool IsWaveOutDeviceOpen(int slot) override;
  std::string AsioInputName(int channel) override { return Asio().InputName(channel); }
  std::string AsioOutputName(int channel) override { return Asio().OutputName(channel); }

  // ---- inspection (tests, the status displays)
  int32_t Frames() const { return e_.EngineBufSamples.load() / 2; }
  int32_t MixRingIndex() const { return mixRingIndex_.load(); }
  int32_t SubmitIndex() const { return submitIndex_.load(); }
  int32_t MixedCount() const { return mixedCount_.load(); }
  int32_t HoldCount() const { return holdCount_.load(); }
  int64_t SubmittedBuffers() const { return submitted_.load(); }
  int64_t PassesMixed() const { return passes_.load(); }
  bool OutputActive(int k) const { return outputActive_[static_cast<size_t>(k)]; }
  bool BusActive(int bus) const { return busActive_[static_cast<size_t>(bus + kMasterCount)]; }
  bool TrackActive(int t) const { return trackActive_[static_cast<size_t>(t)]; }
  bool TrackHasSignal(int t) const { return trackHasSignal_[static_cast<size_t>(t)].load(); }
  const WaveOutSlotRec& WaveOutSlot(int k) const { return waveOut_[static_cast<size_t>(k)]; }
  const WaveInSlotRec& WaveInSlot(int n) const { return waveIn_[static_cast<size_t>(n)]; }
  // The ring buffer of output k that the pass before the last one filled.
  const uint8_t* OutputRingBuffer(int k, int ringIndex) const;
  // Recorder state (ARecState).
  int GetARecState() const { return e_.ARecState.load(); }
  // The song time at which the current (or last) recording started.
  double RecordStartTime() const { return recStartTime_.load(); }
  // What went wrong with the last recording's takes (a take not made, audio
  // dropped, a failed write, a full entry list).
  const std::vector<std::string>& RecordingProblems() const { return recProblems_; }
  // The wave devices the last open of the engine could not open, one text
  // each ("Wave Out 1: JACK: system - ..."); their slots stay silent.
  const std::vector<std::string>& DeviceOpenFailures() const { return deviceFailures_; }
  // The recordings that wrote takes and have ended, counted from 1 on; a
  // window that reports them remembers the last number it reported, so a
  // recording that ends while another starts is reported all the same.
  int64_t FinishedRecordings() const { return finishedRecordings_; }
  // The problems of finished recording number (the last kKeptRecordingReports
  // are kept); empty when it had none or is no longer kept.
  std::vector<std::string> FinishedRecordingProblems(int64_t number) const;
  static constexpr size_t kKeptRecordingReports = 16;

 private:
  friend class MixPassRunner;

  void FreeEngineBuffers(bool nothingHoldsThem);
  // A wave device of slot ("Wave Out 1") that did not open with result.
  void NoteDeviceFailure(const std::string& slot, const std::string& device, int result, const WaveFormat& format);
  void AllocateMixBuffers(int frames, int channels, int ringCount);
  void OpenWaveSlots(bool offline, bool live);
  void CloseWaveSlots();
  void SetupAllSlotEffects();
  void FreeAllSlotEffects();
  void ApplyAutomationToSongTime();
  bool ClaimService();
  void ReleaseService();
  void CompleteStopRequest();
  // Before a start: a stop request the engine has already carried out ends.
  void EndStopBeforeStart();
  bool RequestUi(uint32_t bits);
  void FinishRecordingNow(double endTime);
  // Before the engine closes: a recording writing its takes ends as at a stop.
  void FinishRecordingBeforeClose();
  void CommitAutomationNow();
  // After a meter user came or went: the takes' metering follows, and the
  // first user takes the recording peaks gathered so far.
  void MeterUsersChanged(bool first);
  void WaveInDone(WaveInSlotRec& slot, WaveHeader* header);
  void WriteAsioRecordedSamples(int32_t frames, int32_t inCount, float* const* in);
  void RecordHeldAsioInputs(int32_t frames, int32_t inCount, float* const* in);
  // The built-in effect codes of the slots, through the effect runtime
  // (built_in_slots.cpp); until it runs them a built-in slot passes its
  // audio unchanged.
  bool BuiltInIEActive(int track, int slot) const;
  void RunBuiltInIE(int track, int slot, float* buf, int32_t first, int32_t last, bool audible);
  void RunBuiltInSE(int bus, int slot, float* const* chans, int32_t channels, int32_t first, int32_t last);

  AudioProject& project_;
  Sequencer& seq_;
  EngineShared& e_;
  EngineSettings settings_;
  std::string asioDriver_;
  std::atomic<bool> useAsio_{false};  // the choice; e_.UseAsio the one in effect
  WaveFormat recordFormat_;
  LevelMeters meters_;
  TAutoList autos_;
  PluginSlots plugins_;
  EngineTakes takes_;
  SoundCardMixers scMixers_;
  EngineAsio noAsio_;
  std::atomic<EngineAsio*> asio_{&noAsio_};
  std::atomic<std::thread::id> uiThread_;

  // The mix pass's own.
  MixRuntime runtime_;
  MixBuffers buf_;
  std::unique_ptr<MixBuffers> retired_;  // kept after a close that found a pass in flight
  std::array<bool, kAudioTrackCount> trackActive_{};
  std::array<bool, kBusRecordCount> busActive_{};
  std::array<bool, kMasterCount> outputActive_{};
  std::array<bool, kBusRecordCount> busRecord_{};  // its pair feeds an armed or monitoring track
  std::array<std::atomic<bool>, kAudioTrackCount> trackHasSignal_{};
  std::array<float, kAudioTrackCount> trackSilence_{};
  std::array<bool, kBusCount> busHasSignal_{};
  std::array<float, kBusCount> busSilence_{};
  std::array<bool, kMasterCount> outputHasSignal_{};
  std::array<float, kMasterCount> outputSilence_{};
  std::array<uint8_t, kSignalLamps> lamps_{};
  std::array<std::atomic<uint8_t>, kSignalLamps> signalLamps_{};
  std::array<std::array<double, 2>, kMasterCount> noiseShapeError_{};
  std::array<TakenSSEvent, 256> taken_{};

  // Wave slots.
  std::array<WaveOutSlotRec, kWaveOutSlots> waveOut_;
  std::array<WaveInSlotRec, kWaveInSlots> waveIn_;
  std::atomic<WaveOutHandle*> playRef_{nullptr};
  std::atomic<WaveOutHandle*> idleRef_{nullptr};

  // The ring and the clock.
  std::atomic<bool> mixClaim_{false};
  std::atomic<bool> submitClaim_{false};
  std::atomic<bool> serviceClaim_{false};
  std::atomic<int32_t> mixRingIndex_{0};
  std::atomic<int32_t> submitIndex_{0};
  std::atomic<int32_t> mixedCount_{0};
  std::atomic<int32_t> holdCount_{0};
  std::atomic<int32_t> inputRingIndex_{0};
  std::array<std::atomic<double>, kMaxRingBuffers> ringSongTimes_{};
  std::atomic<int64_t> submitted_{0};
  std::atomic<int64_t> passes_{0};
  std::atomic<bool> wasPlaying_{false};
  std::atomic<bool> flowing_{false};
  int64_t flowingCheckMs_ = 0;
  int64_t flowingSeen_ = 0;
  std::atomic<int32_t> asioGuard_{0x40000000};

  // Figures.
  std::atomic<double> mixMs_{0};
  std::atomic<int64_t> mixCount_{0};

  // Recording.
  std::atomic<double> recStartTime_{0};
  std::atomic<int32_t> recStartTick_{0};
  std::atomic<bool> finishing_{false};
  std::vector<std::string> recProblems_;
  std::vector<std::string> deviceFailures_;
  std::string recRefusal_;
  // User-interface thread: the count of finished recordings and the problems
  // of the last ones, by number.
  int64_t finishedRecordings_ = 0;
  std::deque<std::pair<int64_t, std::vector<std::string>>> recReports_;

  std::atomic<uint32_t> uiRequests_{0};
  std::atomic<bool> hasAutomationRuns_{false};
};

}  // namespace tw
