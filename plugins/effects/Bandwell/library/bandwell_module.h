#pragma once
// Bandwell on the library shell: the state block TEqualizerParams with its
// check, 80 filters (ten bands by eight channels) set up by the
// recalculation, PostWave for one to seven channels, and Clear, which zeroes
// every filter's states with the audio side held off. The power button
// recalculates as every change in the window does (the response graph is
// drawn anew); a recalculation leaves the filters' states alone, so a tail
// goes on when the power is on again.

#include <array>

#include "plugins/common/shell/plug_shell.h"
#include "plugins/effects/Bandwell/dsp/bandwell_filter.h"
#include "plugins/effects/Bandwell/dsp/bandwell_params.h"

namespace tw::bandwell {

constexpr int kFilterChannels = 8;

class TBandwellModule : public plug::TPlugModuleOf<TEqualizerParams> {
 public:
  static constexpr plug::TPlugDescription kDescription = plug::LibraryDescription("Bandwell");
  TBandwellModule() : TPlugModuleOf(kDescription) {}

  // The filter of a band on a channel (tests look at it).
  const TBandwell& Filter(int band, int channel) const { return filters_[band][channel]; }

 protected:
  void InitDefaults() override { State = DefaultEqualizerParams(); }
  void CheckState(TEqualizerParams& block) override { CheckEqualizerParams(block); }
  bool Rebuild(int32_t rate, bool mayAllocate) override;
  void Process(plug::TWavBuffer* channels, int channelCount) override;
  void ClearDsp() override;
  plug::TPowerWork PowerWork() const override { return plug::TPowerWork::kRecalculate; }
  plug::TPlugEditor* CreateEditor() override;

 private:
  std::array<std::array<TBandwell, kFilterChannels>, kBandCount> filters_;
  std::array<bool, kBandCount> on_{};  // the bands the DSP runs
};

}  // namespace tw::bandwell
