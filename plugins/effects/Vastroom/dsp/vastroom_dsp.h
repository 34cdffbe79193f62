#pragma once
// Vastroom, the 5.1 surround reverb: one modulated stereo core for each pair
// of the five main channels (10 cores), the pair's distance in the room
// shaping size and decay. Exactly six channels.

#include "plugins/common/reverb/room_reverb.h"

namespace tw::reverb {

class TVastroom final : public TRoomReverb {
 public:
  TVastroom() : TRoomReverb(TReverbKind::Vastroom) {}

  // Core k joins the main channels kPairs[k] (L, R, C, Ls, Rs numbered 0 … 4).
  static constexpr int kPairs[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                        {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  TStereoReverb32_Diff_f1 Cores[10];

 protected:
  void BuildCores(const TReverbParams& p, int rate, const TPrimeTable& table, TBuild& build) override;
  void ReserveCores(int rate, const TPrimeTable& table) override;
  void ClearCores() override;
  void FreeCores() override;
  void RunCores(float* const* in, float* const* out, int n) override;
  void Reseeded() override;
};

}  // namespace tw::reverb
