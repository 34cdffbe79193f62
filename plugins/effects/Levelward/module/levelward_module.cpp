/*
 * Binds Levelward's state block to its DSP: defaults and checks come from the params code, Rebuild
 * recalculates the stages from the block at a rate, and Process runs them over the host's
 * channels, measuring peaks only while the editor is shown.
 */
#include "plugins/effects/Levelward/module/levelward_module.h"

#include <algorithm>

#include "plugins/effects/Levelward/module/dyndisp.h"

namespace tw::levelward {

static_assert(TLevelwardModule::kDescription.BlockSize == kBlockSize);
static_assert(TLevelwardModule::kDescription.PowerByte == kPowerOffset);

TLevelwardModule::TLevelwardModule() : TPlugModuleOf(kDescription) {}

void TLevelwardModule::InitDefaults() { State = DefaultDynamicsParams(); }

void TLevelwardModule::CheckState(TDynamicsParams& block) { CheckDynamicsParams(block); }

bool TLevelwardModule::Rebuild(int32_t rate, bool mayAllocate) {
  (void)mayAllocate;  // the stages hold everything they need
  dsp_.Recalculate(State, rate);
  return true;
}

void TLevelwardModule::Process(plug::TWavBuffer* channels, int channelCount) {
  float* ch[7];
  // Beyond seven channels ch would overflow, so the block is left unprocessed.
  if (channelCount > 7) return;
  int frames = channels[0].Count();
  for (int c = 0; c < channelCount; ++c) {
    ch[c] = channels[c].Data();
    // The shortest channel sets the frame count.
    frames = std::min(frames, channels[c].Count());
  }
  if (EditorShown()) {
    float peaks[TLevelwardDsp::kMeters] = {};
    dsp_.Process(ch, channelCount, frames, peaks);
    meters_.Publish(peaks, TLevelwardDsp::kMeters);
  } else {
    dsp_.Process(ch, channelCount, frames, nullptr);
  }
}

plug::TPlugEditor* TLevelwardModule::CreateEditor() { return vcl::CreateForm<TFo_VeskDisp>(*this); }

}  // namespace tw::levelward
