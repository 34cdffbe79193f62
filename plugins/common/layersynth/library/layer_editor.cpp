#include "plugins/common/layersynth/library/layer_editor.h"

#include "platform/vcl/extctrls.h"
#include "plugins/common/shell/plug_module.h"

namespace tw::layer {

TFo_VeskDisp::TFo_VeskDisp(plug::TPlugModule& module, LayerSynthControl& synth)
    : TPlugEditor(module), synth_(synth) {
  effectTimer_ = new vcl::TTimer(this);
  effectTimer_->SetInterval(kEffectPollMs);
  effectTimer_->OnTimer = [this](vcl::TObject*) { synth_.AnswerEffectRequest(); };
  effectTimer_->SetEnabled(true);
}

void TFo_VeskDisp::Recalculate() { Module().Recalculate(); }

}  // namespace tw::layer
