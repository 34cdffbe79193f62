/*
 * Connects the effect editors to the running program: each LiveHost method forwards to
 * LiveAudioProject, the IniFile settings, or the live sequencer's song, transport, recorder and
 * engine. LiveEditorHost hands out one function-local static instance, made on first call and
 * shared by every editor that takes the default host.
 */
#include "effects/editors/editor_host.h"

#include "audio/engine/live_engine.h"
#include "core/edit/recorder.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/song/song_model.h"

namespace tw {

namespace {

class LiveHost final : public EffectEditorHost {
 public:
  AudioProject& Project() override { return LiveAudioProject(); }
  TIniFile* Settings() override { return IniFile; }
  int GetSongPosition() override { return LiveSequencer().song.GetSongPosition(); }
  bool GetPlaying() override { return LiveSequencer().transport.GetPlaying(); }
  void SetPlaying(bool play) override { LiveSequencer().transport.SetPlaying(play); }
  void Locate(int tick, bool keepPlaying) override { LiveSequencer().transport.Locate(tick, keepPlaying); }
  bool IsCountingIn() override { return LiveSequencer().transport.IsCountingIn(); }
  bool IsRecording() override { return LiveSequencer().recorder.IsRecording(); }
  void EndRecording(bool punchOut) override { LiveSequencer().transport.EndRecording(punchOut); }
  int GetPlayMode() override { return LiveAudioProject().GetPlayMode(); }
  void APlayStandby1() override { LiveSequencer().Engine().APlayStandby1(); }
  void APlay() override { LiveSequencer().Engine().APlay(); }
};

}  // namespace

EffectEditorHost& LiveEditorHost() {
  static LiveHost host;
  return host;
}

}  // namespace tw
