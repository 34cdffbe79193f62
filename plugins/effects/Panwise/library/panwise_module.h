#pragma once
// Panwise on the library shell: the state block TStereoImageParams with its
// check, the spectral stage ("Split") and the width stage ("Stereo") behind
// PostWaveData, which takes two channels (one passes as it is). The frame
// processor's memory is made at load for the largest frame, so a new size is
// set without allocating, on either side.

#include "plugins/common/shell/plug_shell.h"
#include "plugins/effects/Panwise/dsp/panwise_params.h"
#include "plugins/effects/Panwise/dsp/stereo_image.h"

namespace tw::panwise {

class TPanwiseModule : public plug::TPlugModuleOf<TStereoImageParams> {
 public:
  static constexpr plug::TPlugDescription kDescription = plug::LibraryDescription("Panwise");
  TPanwiseModule() : TPlugModuleOf(kDescription) {}

  // The two stages (tests look at them).
  const TStereoControl2& SplitStage() const { return split_; }
  const TStereoControl& WidthStage() const { return width_; }

 protected:
  void CreateDsp() override { split_.Reserve(kMaxFrame); }
  void InitDefaults() override { State = DefaultStereoImageParams(); }
  void CheckState(TStereoImageParams& block) override { CheckStereoImageParams(block); }
  bool Rebuild(int32_t rate, bool mayAllocate) override;
  void Process(plug::TWavBuffer* channels, int channelCount) override;
  void ClearDsp() override { split_.Clear(); }
  void FreeDsp() override { split_.FreeBuffers(); }
  plug::TPlugEditor* CreateEditor() override;

 private:
  TStereoControl2 split_;
  TStereoControl width_;
  bool splitOn_ = true;
  bool stereoOn_ = true;
};

}  // namespace tw::panwise
