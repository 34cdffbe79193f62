#include "plugins/effects/Specsieve/library/specsieve_module.h"

#include "platform/vcl/forms.h"
#include "plugins/effects/Specsieve/library/specsieve_editor.h"

namespace tw::specsieve {

// The sample rate takes no part; nothing is allocated (the memory is made at
// load for the largest size), so the audio side may run it.
bool TSpecsieveModule::Rebuild(int32_t, bool) {
  if (keepKernel_.load()) {
    filter_.SetOutput(State.Output);
  } else {
    filter_.Design(State, planned_);
  }
  power_ = State.Power != 0;
  return true;
}

void TSpecsieveModule::ProcessInterleaved(float* data, int channelCount, int frames) {
  if (channelCount != 1 && channelCount != 2) return;
  if (channelCount != planned_) {
    filter_.Plan(channelCount);
    planned_ = channelCount;
  }
  if (power_) filter_.Process(data, channelCount, frames);
}

void TSpecsieveModule::ClearDsp() { filter_.Design(State, planned_); }

plug::TPlugEditor* TSpecsieveModule::CreateEditor() { return vcl::CreateForm<TFo_SpecsieveD>(*this); }

}  // namespace tw::specsieve
