/*
 * Connects the shell to the Triclamp DSP. Each rebuild re-derives the coefficients at the given
 * rate, each processed block publishes the sixteen peaks, and blocks passed unchanged reset the
 * meters.
 */
#include "plugins/effects/Triclamp/module/triclamp_module.h"

#include "plugins/effects/Triclamp/module/triclampdisp.h"

namespace tw::triclamp {

// The shell's block size and power byte must match the layout the DSP declares.
static_assert(TTriclampModule::kDescription.BlockSize == kBlockSize);
static_assert(TTriclampModule::kDescription.PowerByte == kPowerOffset);

TTriclampModule::TTriclampModule() : TPlugModuleOf(kDescription) {}

bool TTriclampModule::Rebuild(int32_t rate, bool mayAllocate) {
  (void)mayAllocate;  // nothing to allocate
  dsp_.Recalculate(State, rate);
  return true;
}

void TTriclampModule::ProcessInterleaved(float* data, int channelCount, int frames) {
  float m[kMeterCount];
  // For channel counts it does not handle, Process still fills m, with zeros.
  dsp_.Process(data, channelCount, frames, m);
  meters_.Publish(m, kMeterCount);
}

void TTriclampModule::PassedUnchanged(int channelCount) noexcept {
  (void)channelCount;
  meters_.Reset();
}

void TTriclampModule::PowerToggled() {
  // The block already holds the new state: off, no block publishes meters.
  if (!PowerOn()) meters_.Reset();
}

plug::TPlugEditor* TTriclampModule::CreateEditor() { return vcl::CreateForm<TFo_TriclampDisp>(*this); }

}  // namespace tw::triclamp
