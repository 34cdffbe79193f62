/*
 * Ties the loop's layout to the channel count: ChannelsChanged records a count of 1 .. 16 and
 * answers true only when it differs from the laid-out one. Rebuild lays the loop out for the
 * recorded count, and each block goes straight to the DSP, which skips counts it is not laid out
 * for.
 */
#include "plugins/effects/Echoloom/module/echoloom_module.h"

#include "plugins/effects/Echoloom/module/echoloomdisp.h"

namespace tw::echoloom {

static_assert(TEcholoomModule::kDescription.BlockSize == kBlockSize);
static_assert(TEcholoomModule::kDescription.PowerByte == kPowerOffset);

TEcholoomModule::TEcholoomModule() : TPlugModuleOf(kDescription) {}

bool TEcholoomModule::ChannelsChanged(int channelCount) noexcept {
  // More than 16 channels are never processed: nothing is laid out for them.
  if (channelCount < 1 || channelCount > kMaxChannels) return false;
  wanted_.store(channelCount);
  return channelCount != laidOut_.load();
}

bool TEcholoomModule::Rebuild(int32_t rate, bool mayAllocate) {
  const int channels = wanted_.load();
  if (!dsp_.Recalculate(State, rate, channels, mayAllocate)) return false;
  // Channels() is 0 when nothing was laid out, so the next valid count still differs.
  laidOut_.store(dsp_.Channels());
  return true;
}

void TEcholoomModule::ProcessInterleaved(float* data, int channelCount, int frames) {
  dsp_.Process(data, channelCount, frames);
}

plug::TPlugEditor* TEcholoomModule::CreateEditor() { return vcl::CreateForm<TFo_EcholoomDisp>(*this); }

}  // namespace tw::echoloom
