/*
 * Binds the peak driver to the plug shell: Rebuild rederives the gains, shares and curve from
 * State and zeroes the error stores, each interleaved block is driven in place and its block meter
 * published, and a block passed unchanged or the power going off resets the meter.
 */
#include "plugins/effects/Crestgrit/module/crestgrit_module.h"

#include "plugins/effects/Crestgrit/module/peaklmtdisp.h"

namespace tw::crestgrit {

static_assert(TCrestgritModule::kDescription.BlockSize == kBlockSize);
static_assert(TCrestgritModule::kDescription.PowerByte == kPowerOffset);

TCrestgritModule::TCrestgritModule() : TPlugModuleOf(kDescription) {}

bool TCrestgritModule::Rebuild(int32_t rate, bool mayAllocate) {
  (void)rate;  // the rate is not used
  (void)mayAllocate;
  dsp_.Recalculate(State);
  return true;
}

void TCrestgritModule::ProcessInterleaved(float* data, int channelCount, int frames) {
  // The driver's meter, 0 .. 5, goes out as the store's one value.
  const float m = static_cast<float>(dsp_.Process(data, channelCount, frames));
  meters_.Publish(&m, 1);
}

void TCrestgritModule::PassedUnchanged(int channelCount) noexcept {
  (void)channelCount;
  meters_.Reset();
}

void TCrestgritModule::PowerToggled() {
  if (!PowerOn()) meters_.Reset();
}

plug::TPlugEditor* TCrestgritModule::CreateEditor() { return vcl::CreateForm<TFo_PeakLimitDisp>(*this); }

}  // namespace tw::crestgrit
