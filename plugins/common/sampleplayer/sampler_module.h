#pragma once
// The sample player on the plug-in library shell (the module of Noramb): a
// state block of variable length that SetData parses and GetData writes into
// the caller's block, the voices rendered into PostWave's one or two
// channels, MIDI applied on the audio side. The window is TFo_VeskDisp
// (sampler_window.h).
//
// Threads. The table, the key records and the voices are exchanged or freed
// only while the audio side is held off and has left its pass; a section
// that cannot get that (the audio side did not leave within the guard's
// bound) changes nothing. A message that arrives while the user-interface
// side holds the player waits in the MIDI gate and is applied at the next
// audio call.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "plugins/common/sampleplayer/sample_player.h"
#include "plugins/common/shell/plug_module.h"
#include "plugins/common/synthground/midi_gate.h"

namespace tw::sampler {

class TSamplerModule : public plug::TPlugModule {
 public:
  explicit TSamplerModule(const plug::TPlugDescription& description);

  TSamplePlayer& Player() { return player_; }

  // ---- the routines the window calls (user-interface thread) ------------
  // Reads a WAV file into the table's next entry. False, with the table as it
  // was, when the file gives the empty sample (not readable, no integer PCM),
  // the table is full or the state block would grow past an Int32 size.
  bool LoadSample(const std::string& fileName);
  // Frees every sample and every voice; every setting to its default.
  void FreeSamples();
  // Bytes of the state block now.
  int32_t StateSize() const;
  // Parses a block; false, with everything as it was, for a block the
  // player does not take (TSamplePlayerState::LoadState), or when the audio
  // side could not be held off.
  bool LoadState(const void* block, int32_t size);
  // Runs change with the audio side held off and out of its pass; false
  // (change not run) when that could not be had.
  bool HeldOff(const std::function<void()>& change);

 protected:
  void InitDefaults() override;
  void CheckBlock(uint8_t* block) override { (void)block; }
  bool Rebuild(int32_t rate, bool mayAllocate) override;
  void Process(plug::TWavBuffer* channels, int channelCount) override;
  void MIDIMessage(uint32_t msg) override;
  void MIDIMessageHeld(uint32_t msg) override;
  void FreeDsp() override;
  void SetVariableData(const void* block, int32_t size) override;
  void GetVariableData(void** block, int32_t* size) override;
  plug::TPlugEditor* CreateEditor() override;

 private:
  // The messages that waited, then (audio side).
  void BeginAudioCall();

  TSamplePlayer player_;
  TMidiGate gate_;
};

}  // namespace tw::sampler
