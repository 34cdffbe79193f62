#pragma once
// What the sequencer core needs of the layers above it, one interface per
// provider, each with defaults that do nothing safely:
//   SequencerEngine  the audio engine (audio/), as core and the mix model see it;
//   SequencerShell   the main window (shell/), as core and audio see it;
//   EffectRuntime    the built-in effects' running state (effects/), declared
//                    in audio/effect_runtime.h: core only carries it.
// The program's start-up (shell/) builds the providers and hands them, all at
// once, in one SequencerServices record to InitSequencer; tests hand their
// recording fakes the same way (or to a Sequencer of their own). A missing
// entry stays at its do-nothing default. The table of every interface between
// the layers, with its provider and its fake, is INTERFACES.md.

#include <cstdint>
#include <string>

namespace tw {

struct TPlugRec;
class EffectRuntime;

// The audio engine as the sequencer and the mix model see it.
class SequencerEngine {
 public:
  virtual ~SequencerEngine() = default;

  // ---- transport (the clock thread or the user-interface thread)
  // Prepare a start, start, the two halves of a stop, one pass of the mix
  // service (completes stop and re-position requests), finish a running
  // audio recording.
  virtual void APlayStandby1() {}
  virtual void APlay() {}
  virtual void APlayBeginStop() {}
  virtual void APlayEndStop() {}
  virtual void ServiceAudioMix() {}
  virtual void FinishAudioRecording() {}
  // Stops the transport and, with wait, closes an open engine, remembering
  // whether the transport ran; ResumePlaying reopens it and restarts playback
  // when it ran before (around a change of the driver's buffer size or of the
  // audio routing).
  virtual void SuspendPlaying(bool /*wait*/) {}
  virtual void ResumePlaying() {}
  // Position in ms of the wave output of device; false when it is unknown.
  virtual bool WaveOutPositionMs(int /*device*/, int64_t& /*ms*/) { return false; }
  // While takes are being written and no buffer was produced yet: every
  // record slot's start offset shrinks by samples (not below 0).
  virtual void ShrinkRecordStartOffsets(int64_t /*samples*/) {}
  // The wave editor's preview loops.
  virtual bool PreviewLoopOn() { return false; }

  // ---- soft synths: the audio tracks in use and their insert slots
  virtual bool AudioTrackInUse(int /*track*/) { return false; }
  // The plug-in in insert slot (0..4) of audio track when the slot is on and
  // holds a loaded plug-in; nullptr otherwise. The record stays valid while
  // the mix pass is held off (slot busy counter) or inside a mix pass.
  virtual const TPlugRec* SynthSlotPlugin(int /*track*/, int /*slot*/) { return nullptr; }

  // ---- the audio project as the song shows it
  // The audio project's modified flag; its time selection [from, to) in 0.1 ms.
  virtual bool IsAudioModified() { return false; }
  virtual void SetAudioSelection(int64_t /*fromTime*/, int64_t /*toTime*/) {}

  // ---- devices
  // The sound-card mixer presets (TSCMixers) for the window, with the setting
  // UseAudioCardMixer; and their release.
  virtual void CreateSoundCardMixers(uintptr_t /*window*/) {}
  virtual void FreeSoundCardMixers() {}
  // Whether output k (0..7) has a device behind it: on ASIO, either channel
  // of the pair assigned; on wave devices, the wave-out slot active.
  virtual bool IsOutputUsable(int /*output*/) { return false; }
  virtual int WaveInDeviceCount() { return 0; }
  virtual int WaveOutDeviceCount() { return 0; }
  virtual std::string WaveInDeviceName(int /*device*/) { return {}; }
  virtual std::string WaveOutDeviceName(int /*device*/) { return {}; }
  virtual bool IsWaveInDeviceOpen(int /*device*/) { return false; }
  virtual bool IsWaveOutDeviceOpen(int /*device*/) { return false; }
  // Under ASIO: the bridge's name of the channel assigned to engine input or
  // output `channel`; "" when none is assigned.
  virtual std::string AsioInputName(int /*channel*/) { return {}; }
  virtual std::string AsioOutputName(int /*channel*/) { return {}; }
};

// The main window as core and audio see it.
class SequencerShell {
 public:
  virtual ~SequencerShell() = default;

  // Posts window message 963 (MM_MIM_DATA) to the window that receives MIDI
  // messages (incoming short messages; special song events with the bank
  // entry in wParam). Any thread; never waits.
  virtual void PostMidiMessage(intptr_t /*wParam*/, intptr_t /*lParam*/) {}
  // The system beep of the metronome's type 0.
  virtual void Beep() {}

  // The wait window of long operations on the user-interface thread: shows
  // or updates it (text UTF-8, at most 255 bytes shown), sets its progress
  // bar (0..100), closes it (returning when it is gone).
  virtual void ShowWaitWindow(const std::string& /*text*/, bool /*withProgress*/) {}
  virtual void SetWaitProgress(int /*percent*/) {}
  virtual void CloseWaitWindow() {}
  virtual bool WaitWindowUp() const { return false; }

  // A plug-in file that could not be examined, registered or loaded: its path
  // and why. The main window shows it in a message box; by default it goes
  // to the log.
  virtual void ReportPluginFailure(const std::string& path, const std::string& reason);
  // The start-up scan is about to examine a file (its name without folder):
  // the main window shows its start-up hint.
  virtual void ShowScanHint(const std::string& /*fileName*/) {}
  // A message box of the main window (text and caption UTF-8, the MB_ flags
  // of the window layer) and the button pressed (IDOK 1, IDCANCEL 2, IDYES 6,
  // IDNO 7); user-interface thread. By default nothing is shown: the caption
  // and text go to the log and the answer is IDOK.
  virtual int ShowMessage(const std::string& text, const std::string& caption, int flags);
  // Lets pending window messages run (after a plug-in's Destroy closed its
  // window, before its library is freed).
  virtual void ProcessMessages() {}
};

// Handed to InitSequencer by the program's start-up; an entry left empty
// keeps its do-nothing default. Not owned: the providers outlive the
// sequencer.
struct SequencerServices {
  SequencerEngine* engine = nullptr;
  SequencerShell* shell = nullptr;
  EffectRuntime* effects = nullptr;
};

// The do-nothing providers.
SequencerEngine& NoEngine();
SequencerShell& NoShell();

}  // namespace tw
