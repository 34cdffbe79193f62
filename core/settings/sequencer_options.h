#pragma once
// Sequencer settings that other units read: the default port of new tracks,
// the song-file import and export options, the editor and mixer display
// options. Plain values; any thread may read them. The sequencer's start-up
// (ResetSequencerOptions) sets the ones it owns before the settings file is
// read.

namespace tw {

// Output port of new tracks, 0..319; other values are refused.
bool SetDefaultMidiPort(int port);
int GetDefaultMidiPort();
// Standard MIDI File export: apply the tracks' transpose and velocity offset.
void SetSmfExportApplyTrack(bool on);
bool GetSmfExportApplyTrack();
// Export layout: 0 a file track per track, 1 all in one track, a music track
// 3..258 to merge the conductor tracks into; other values are refused.
bool SetSmfExportMerge(int mode);
int GetSmfExportMerge();
// Standard MIDI File import options (defaults off, on, off).
void SetLoadSMFDevice(bool on);
bool GetLoadSMFDevice();
void SetLoadSMFText(bool on);
bool GetLoadSMFText();
void SetLoadSMFError(bool on);
bool GetLoadSMFError();
// MIDI mixer display option.
void SetMixerFlash(bool on);
bool GetMixerFlash();
// Editor scrolling (defaults 1 and off).
void SetScrollType(int type);
int GetScrollType();
void SetDefaultScroll(bool on);
bool GetDefaultScroll();
// Octave number under which note 60 is shown (default 4).
void SetCenterCOctave(int octave);
int GetCenterCOctave();

// Start-up: default port 0, octave 4, scrolling 1 and off, SMF text import on
// and error import off (the others keep their values).
void ResetSequencerOptions();

}  // namespace tw
