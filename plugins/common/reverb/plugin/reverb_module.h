#pragma once
// The module of a reverb library on the plug-in shell: the state block
// (TReverbParams, 92 bytes, power byte at 88), its check, the DSP object of
// the library, the dry level while the DSP is held, and the clearing of every
// DSP object by Clear and by the power button.
//
// A library's main source includes its DSP (the class T<Name>) and ends with
// TW_REVERB_LIBRARY(<Name>): one module of this class with the library's
// description from the shell's table, and the fifteen entries of an effect.

#include <functional>
#include <memory>

#include "plugins/common/reverb/reverb_dsp.h"
#include "plugins/common/reverb/reverb_params.h"
#include "plugins/common/shell/plug_shell.h"

namespace tw::reverb {

static_assert(sizeof(TReverbParams) == kReverbBlockSize, "the block is 92 bytes without padding");
static_assert(offsetof(TReverbParams, Power) == kReverbPowerOffset);

class TReverbModule : public plug::TPlugModuleOf<TReverbParams> {
 public:
  TReverbModule(const plug::TPlugDescription& description, TReverbKind kind, std::unique_ptr<TReverbDsp> dsp);

  TReverbKind Kind() const { return kind_; }
  // The DSP object (null after Destroy). Tests and the benchmark look at it.
  TReverbDsp* Dsp() const { return dsp_.get(); }

  // The editor's change of the block: change runs with the audio side held
  // off, the recalculation follows, and the dry level of the hold follows the
  // block even before a sample rate is known.
  void EditParams(const std::function<void(TReverbParams&)>& change);

 protected:
  void CreateDsp() override;
  void InitDefaults() override;
  void CheckState(TReverbParams& block) override;
  bool Rebuild(int32_t rate, bool mayAllocate) override;
  void Process(plug::TWavBuffer* channels, int channelCount) override;
  void ClearDsp() override;
  void FreeDsp() override;
  // No tail survives a change of the power switch.
  plug::TPowerWork PowerWork() const override { return plug::TPowerWork::kClear; }
  plug::TPlugEditor* CreateEditor() override;

 private:
  void PublishDryGain(const TReverbParams& block);

  TReverbKind kind_;
  std::unique_ptr<TReverbDsp> dsp_;
};

}  // namespace tw::reverb

#define TW_REVERB_LIBRARY(Name)                                                                  \
  namespace tw::reverb {                                                                         \
  class T##Name##Module : public TReverbModule {                                                 \
   public:                                                                                       \
    static constexpr plug::TPlugDescription kDescription = plug::LibraryDescription(#Name);     \
    T##Name##Module() : TReverbModule(kDescription, TReverbKind::Name, std::make_unique<T##Name>()) {} \
  };                                                                                             \
  }                                                                                              \
  TW_PLUG_LIBRARY(tw::reverb::T##Name##Module, 15)
