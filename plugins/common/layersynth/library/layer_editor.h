#pragma once
// TFo_VeskDisp, the window of a layered synth, as far as the engine needs it:
// the editor window shell, and the timer that answers the audio side's
// request for new effect states. The face with its controls is built on
// this window.

#include "plugins/common/layersynth/library/layer_control.h"
#include "plugins/common/shell/plug_editor.h"

namespace tw::vcl {
class TTimer;
}

namespace tw::layer {

class TFo_VeskDisp : public plug::TPlugEditor {
 public:
  // How often the window looks for the audio side's request.
  static constexpr unsigned kEffectPollMs = 10;

  TFo_VeskDisp(plug::TPlugModule& module, LayerSynthControl& synth);

  LayerSynthControl& Synth() const { return synth_; }
  // The routines the window's controls call: a recalculation after an edit
  // of the live block, and the default block (the "Clear" button).
  void Recalculate();
  void InitDefaults() { synth_.ClearPatch(); }

 private:
  LayerSynthControl& synth_;
  vcl::TTimer* effectTimer_ = nullptr;
};

}  // namespace tw::layer
