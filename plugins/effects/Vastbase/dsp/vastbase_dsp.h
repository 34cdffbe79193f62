#pragma once
// Vastbase, the 5.1 surround reverb of mono cores: one core from every main
// channel to every main channel (25 cores), the channels' distance in the room
// shaping size and decay, a direct tap on the cores from a channel to itself.
// Exactly six channels.

#include "plugins/common/reverb/room_reverb.h"

namespace tw::reverb {

class TVastbase final : public TRoomReverb {
 public:
  TVastbase() : TRoomReverb(TReverbKind::Vastbase) {}

  // Core 5·i + j from main channel i to main channel j (L, R, C, Ls, Rs).
  TStereoReverb32M Cores[25];

 protected:
  void BuildCores(const TReverbParams& p, int rate, const TPrimeTable& table, TBuild& build) override;
  void ReserveCores(int rate, const TPrimeTable& table) override;
  void ClearCores() override;
  void FreeCores() override;
  void RunCores(float* const* in, float* const* out, int n) override;
};

}  // namespace tw::reverb
