#pragma once
// The module of a synth library on the plug-in shell, with the MIDI gate of
// the ground: a message that the audio side can apply now is applied after
// everything that waits; one that arrives while the user-interface side holds
// the synth waits in the gate; one before the first sample rate is dropped.
// A synth fills in ApplyMidi and starts its Process with BeginAudioCall.

#include <cstdint>

#include "plugins/common/shell/plug_module.h"
#include "plugins/common/shell/vector_state.h"
#include "plugins/common/synthground/midi_gate.h"

namespace tw {

template <class TBlock>
class TSynthModuleOf : public plug::TPlugModuleOf<TBlock> {
 public:
  using plug::TPlugModuleOf<TBlock>::TPlugModuleOf;

 protected:
  // One short MIDI message, on the audio side inside the pass.
  virtual void ApplyMidi(uint32_t msg) = 0;

  // The start of every audio-side call that got in: clean vector registers,
  // then the messages that waited, in order.
  void BeginAudioCall() {
    ClearUpperVectorState();
    if (gate_.Pending()) gate_.Drain([this](uint32_t m) { ApplyMidi(m); });
  }

  void MIDIMessage(uint32_t msg) final {
    BeginAudioCall();
    ApplyMidi(msg);
  }
  // The gate belongs to the audio side; Destroy leaves it alone.
  void MIDIMessageHeld(uint32_t msg) final {
    if (this->PlugRate() <= 0) return;
    gate_.Hold(msg);
  }

 private:
  TMidiGate gate_;
};

}  // namespace tw
