/*
 * Rebuild sets the DSP up for the state at a new rate, growing its buffers only when allowed;
 * CreateEditor builds the editor window.
 */
#include "plugins/effects/Wobbet/library/wobbet_module.h"

#include "platform/vcl/forms.h"
#include "plugins/effects/Wobbet/library/wobbet_editor.h"

namespace tw::wobbet {

bool TWobbetModule::Rebuild(int32_t rate, bool mayAllocate) {
  if (!dsp_.Fits(rate)) {
    if (!mayAllocate) return false;
    dsp_.Reserve(rate);
  }
  dsp_.Setup(State, rate);
  return true;
}

plug::TPlugEditor* TWobbetModule::CreateEditor() { return vcl::CreateForm<TWobbetEditor>(*this); }

}  // namespace tw::wobbet
