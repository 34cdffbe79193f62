#pragma once
// Wobbet on the library shell: the state block TTremoloVibratoParams with its
// check, the eight channels of tremolo, chorus and wow made at load (the
// chorus lines for rates up to 192 kHz), PostWave for one to seven channels
// and PostWaveData for one or two. Clear does nothing; Destroy frees the
// lines once the audio side has left.

#include "plugins/common/shell/plug_shell.h"
#include "plugins/effects/Wobbet/dsp/wobbet_dsp.h"
#include "plugins/effects/Wobbet/dsp/wobbet_params.h"

namespace tw::wobbet {

class TWobbetModule : public plug::TPlugModuleOf<TTremoloVibratoParams> {
 public:
  static constexpr plug::TPlugDescription kDescription = plug::LibraryDescription("Wobbet");
  TWobbetModule() : TPlugModuleOf(kDescription), dsp_(plug::kMaxStartRate) {}

  // The DSP (tests look at it, and inject their seed source before the first
  // rate arrives).
  TWobbetDsp& Dsp() { return dsp_; }
  const TWobbetDsp& Dsp() const { return dsp_; }

 protected:
  void InitDefaults() override { State = DefaultTremoloVibratoParams(); }
  void CheckState(TTremoloVibratoParams& block) override { CheckTremoloVibratoParams(block); }
  bool Rebuild(int32_t rate, bool mayAllocate) override;
  void Process(plug::TWavBuffer* channels, int channelCount) override { dsp_.Process(channels, channelCount); }
  void FreeDsp() override { dsp_.Free(); }
  plug::TPlugEditor* CreateEditor() override;

 private:
  TWobbetDsp dsp_;
};

}  // namespace tw::wobbet
