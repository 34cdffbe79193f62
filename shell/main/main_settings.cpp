// The settings that the main window's start-up hands to their owners: the
// sequencer core, the audio engine and its project, the built-in effects.

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "core/edit/edit_operations.h"
#include "core/edit/recorder.h"
#include "core/edit/track_operations.h"
#include "core/playback/midi_output.h"
#include "core/playback/transport.h"
#include "core/ports/midi_ports.h"
#include "core/ports/midi_scenes.h"
#include "core/sequencer.h"
#include "core/settings/sequencer_options.h"
#include "core/settings/settings_file.h"
#include "effects/effect_states.h"
#include "shell/main/main_window.h"

namespace tw {

// Copies the device part of the loaded settings to its owners: MIDI devices through
// ApplyMidiDeviceSettings, then the engine and the audio project. The ASIO channel map is loaded
// only after the engine has been given the ASIO switch and the driver name.
void TMain::ApplyDevices(const SettingsValues& v) {
  ApplyMidiDeviceSettings(v);
  engine_.SetUseAsio(v.UseASIO);
  engine_.SetAsioDriver(v.ASIODriverName);
  LoadAsioChannelMap();
  AudioRecorder& recorder = engine_.Takes().Recorder();
  // Each wave-in slot n takes its device, its recording delay and its bit depth from index n of
  // three arrays. Each array therefore needs at least kWaveInSlotCount entries.
  for (int n = 0; n < kWaveInSlotCount; ++n) {
    const size_t i = static_cast<size_t>(n);
    project_.SetWaveInSlot(n, v.WInDevice[i]);
    recorder.SetRecDeviceDelay(n, v.ARecDeviceDelay[i]);
    project_.SetWaveInSlotBits(n, v.WInBit[i]);
  }
  // Each wave-out slot k takes its device, its active flag and its bit depth from index k. Each
  // array needs at least kWaveOutSlotCount entries.
  for (int k = 0; k < kWaveOutSlotCount; ++k) {
    const size_t i = static_cast<size_t>(k);
    project_.SetWaveOutSlot(k, v.WOutDevice[i]);
    engine_.SetWaveOutSlotActive(k, v.ActiveCard[i]);
    project_.SetWaveOutSlotBits(k, v.WOutBit[i]);
  }
  engine_.SetUseAudioCardMixer(v.UseAudioCardMixer);
  engine_.SetSyncMode(v.ASyncMode);
  // One stored device, ASyncRefDevice, serves as the sync reference both while playing and while
  // idle.
  engine_.SetSyncRefPlayDevice(v.ASyncRefDevice);
  engine_.SetSyncRefIdleDevice(v.ASyncRefDevice);
  engine_.SetSyncCorrect(v.SyncCorrect);
  project_.SetDefaultAudioOut(v.DefaultAPDevice);
  project_.SetDefaultAudioIn(v.DefaultARDevice);
  SetDefaultMidiPort(v.DefaultDevice);
  engine_.SetNoiseShape(v.NoiseShape);
  engine_.SetPlayBufSize(v.PlayBufSize);
  engine_.SetPlayBufCount(v.PlayBufNum);
}

// Hands the play and record switches to the live sequencer's transport, recorder and output, and
// to the engine. HiResEFX goes both to the engine and to the live effect states, so the two are
// set to the same value.
void TMain::ApplyOptions(const SettingsValues& v) {
  Sequencer& seq = LiveSequencer();
  engine_.SetAudioLabelType(v.ALabelType);
  seq.transport.SetAutoPunchOut(v.UsePunchOut);
  seq.recorder.SetRecHead(v.RecHead);
  engine_.SetPlayAtRec(v.PlayAtRec);
  seq.recorder.SetRecOne(v.RecOne);
  engine_.SetPrintLast(v.PrintLast);
  // MIDI thru is set against the current song, which the recorder receives along with the flag.
  seq.recorder.SetMidiThru(seq.song, v.MidiThru);
  seq.recorder.SetRecToTrackCh(v.RecToTrackCh);
  seq.output.SetPlayOnShuttle(v.PlayOnShattle);
  seq.output.SetSendOnMute(v.SendOnMute);
  seq.output.SetPlayOnCountOff(v.PlayOnCountOff);
  seq.output.SetSendAtLoad(v.SendAtLoad);
  seq.output.SetSendAtPlay0(v.SendAtPlay0);
  ApplySequencerOptions(v);
  engine_.SetHiResMix(v.HiResMix);
  engine_.SetHiResEfx(v.HiResEFX);
  LiveEffectStates().SetHiResEfx(v.HiResEFX);
  engine_.SetAntiClip(v.AntiClip);
}

// Applies the remaining settings: the take file buffer, paste repeat, clock type, recording mode,
// count-in and metronome, MTC, input filters and assigned controllers. UsePunchOut is written here
// too, with the same value ApplyOptions gives it.
void TMain::ApplyRest(const SettingsValues& v) {
  Sequencer& seq = LiveSequencer();
  engine_.Takes().SetFileBufSize(v.FileBufSize);
  SetRepeatPaste(seq.song, v.RepeatPaste);
  SetClockType(v.ClockType);
  seq.recorder.SetRecMode(v.RecMode);
  seq.transport.SetAutoPunchOut(v.UsePunchOut);
  seq.transport.SetCountInBars(v.RecCountOff);
  seq.transport.SetPlayMetro(v.PlayMetro);
  seq.transport.SetRecMetro(v.RecMetro);
  seq.transport.SetCountMetro(v.CountMetro);
  // There are two metronome entries, index 0 and 1. Each sets a type on the transport and a note
  // on the output: device, channel, the message built by Message(), and duration.
  for (int i = 0; i < 2; ++i) {
    const MetroNoteSetting& note = v.MetroNote[static_cast<size_t>(i)];
    seq.transport.SetMetroType(i, v.MetroType[static_cast<size_t>(i)]);
    seq.output.SetMetroNote(i, note.Device, note.Channel, note.Message(), note.Duration);
  }
  seq.transport.SetMtcOn(v.MTCOn);
  seq.transport.SetMtcFrameType(v.MTCFrame);
  seq.transport.SetMtcOffset(v.MTCOffset);
  // Input filters and assigned controllers are copied index by index. The arrays must be at least
  // as long as their counts.
  for (int n = 0; n < kInputFilterCount; ++n) seq.recorder.SetInputFilter(n, v.InputFilter[static_cast<size_t>(n)]);
  for (int n = 0; n < kAssignedControllerCount; ++n) SetAssignedController(n, v.CC[static_cast<size_t>(n)]);
}

}  // namespace tw
