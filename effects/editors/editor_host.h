#pragma once
// What the effect editors use of the running program: the audio project
// whose slots they edit, the settings file that keeps their presets, and the
// transport their Preview drives. The program's is LiveEditorHost(); tests
// hand an editor a host of their own (a project of their own, a recording
// transport).
//
// User-interface thread only.

#include "audio/audio_project.h"

namespace tw {

class TIniFile;

class EffectEditorHost {
 public:
  virtual ~EffectEditorHost() = default;

  virtual AudioProject& Project() = 0;
  // The settings file; nullptr: no presets can be listed or stored.
  virtual TIniFile* Settings() = 0;

  // ---- transport
  virtual int GetSongPosition() = 0;
  virtual bool GetPlaying() = 0;
  virtual void SetPlaying(bool play) = 0;
  virtual void Locate(int tick, bool keepPlaying) = 0;
  virtual bool IsCountingIn() = 0;
  virtual bool IsRecording() = 0;
  virtual void EndRecording(bool punchOut) = 0;
  virtual int GetPlayMode() = 0;
  virtual void APlayStandby1() = 0;
  virtual void APlay() = 0;
};

// The program's: LiveAudioProject, the settings file IniFile and the live
// sequencer's transport and engine.
EffectEditorHost& LiveEditorHost();

}  // namespace tw
