#include "plugins/common/reverb/plugin/reverb_module.h"

#include "platform/vcl/forms.h"
#include "plugins/common/reverb/plugin/reverb_editor.h"

namespace tw::reverb {

TReverbModule::TReverbModule(const plug::TPlugDescription& description, TReverbKind kind,
                             std::unique_ptr<TReverbDsp> dsp)
    : TPlugModuleOf(description), kind_(kind), dsp_(std::move(dsp)) {}

void TReverbModule::PublishDryGain(const TReverbParams& block) { SetHoldGain(ReverbGains(block).dry); }

// Memory for the common rates at load, so that the first call's sample rate
// is taken up on the audio side at once; a higher rate is reserved by the
// rebuild on the user-interface thread.
void TReverbModule::CreateDsp() { dsp_->Reserve(kReverbStartRate); }

void TReverbModule::InitDefaults() {
  State = DefaultReverbParams(kind_);
  PublishDryGain(State);
}

void TReverbModule::CheckState(TReverbParams& block) {
  CheckReverbParams(block, kind_);
  PublishDryGain(block);
}

void TReverbModule::EditParams(const std::function<void(TReverbParams&)>& change) {
  Edit([&] { change(State); });
  PublishDryGain(State);
}

bool TReverbModule::Rebuild(int32_t rate, bool mayAllocate) {
  if (dsp_ == nullptr) return false;
  const bool built = dsp_->Recalculate(State, rate, mayAllocate);
  SetHoldGain(dsp_->DryGain());
  return built;
}

void TReverbModule::Process(plug::TWavBuffer* channels, int channelCount) {
  if (dsp_ == nullptr || !dsp_->Built() || !dsp_->Accepts(channelCount)) return;
  float* chans[plug::kMaxChannels];
  int frames = channels[0].Count();
  for (int c = 0; c < channelCount; ++c) {
    chans[c] = channels[c].Data();
    frames = std::min(frames, channels[c].Count());
  }
  if (frames >= 1) dsp_->Process(chans, channelCount, frames);
}

void TReverbModule::ClearDsp() {
  if (dsp_ != nullptr) dsp_->Clear();
}

void TReverbModule::FreeDsp() {
  if (dsp_ != nullptr) dsp_->FreeLines();
}

plug::TPlugEditor* TReverbModule::CreateEditor() { return vcl::CreateForm<TReverbEditor>(*this); }

}  // namespace tw::reverb
