#pragma once
// Keyslide on the library shell: the state block TPitchShiftParams with its
// check, two pitch shifters (left and right) whose stores are made at load
// for rates up to 192 kHz, PostWaveData for one or two channels (no
// PostWave), and the recalculation.
//
// The recalculation: on a new rate both shifters take rings of rate div 2
// samples (emptied); then Ratio from the cents, the window and the
// crossfade, and a shifter is cleared only when its window or crossfade
// changed, so a change of Key or Fine alone keeps the rings and the grain in
// progress. On a rate above what the stores take it answers false on the
// audio side, and the editor's timer makes larger stores.
//
// Clear and Destroy reach the shifters only with the audio side held off (the
// shell's guard: the hold, then the wait for busy). Destroy clears both
// shifters and frees nothing; the stores go with the library.

#include <array>

#include "plugins/common/shell/plug_shell.h"
#include "plugins/effects/Keyslide/dsp/keyslide_params.h"
#include "plugins/effects/Keyslide/dsp/pitch_shift.h"

namespace tw::keyslide {

class TKeyslideModule : public plug::TPlugModuleOf<TPitchShiftParams> {
 public:
  static constexpr plug::TPlugDescription kDescription = plug::LibraryDescription("Keyslide");
  TKeyslideModule() : TPlugModuleOf(kDescription) {}

  // The shifter of a channel, 0 or 1 (tests look at it).
  const TPitchShift& Shifter(int channel) const { return shifters_[static_cast<size_t>(channel)]; }

 protected:
  void CreateDsp() override;
  void InitDefaults() override { State = DefaultPitchShiftParams(); }
  void CheckState(TPitchShiftParams& block) override { CheckPitchShiftParams(block); }
  bool Rebuild(int32_t rate, bool mayAllocate) override;
  void Process(plug::TWavBuffer* channels, int channelCount) override;
  void ClearDsp() override;
  void FreeDsp() override;
  plug::TPlugEditor* CreateEditor() override;

 private:
  std::array<TPitchShift, 2> shifters_;
  int32_t ringRate_ = 0;  // the rate the rings were laid out for
};

}  // namespace tw::keyslide
