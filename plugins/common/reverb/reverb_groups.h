#pragma once
// Core set-ups that more than one library makes: Ambermote's late group and
// early-reflection core (Vastnook builds four such groups), and the room
// geometry of the surround reverbs.

#include "plugins/common/reverb/reverb_dsp.h"
#include "plugins/common/reverb/stereo_reverb.h"

namespace tw::reverb {

// The late-core group that Ambermote and Vastnook share: cores[0 … 2], each
// after its own draws of size and spread.
void SetupLightGroup(TStereoReverb32_Diff* cores, const TReverbParams& p, int rate, const TPrimeTable& table,
                     TReverbRandom& rng, TBuild& build);
// Ambermote's early-reflection core.
void SetupLightEarly(TStereoReverb32_Diff& core, const TReverbParams& p, int rate, const TPrimeTable& table,
                     TReverbRandom& rng, TBuild& build);
// The longest all-pass lines of a checked block at a rate: of a late core of
// the light group (size u below 110), of its early-reflection core (whose
// first set-up makes them rate·u·0.5/360 long), and of a Vastroom core (size
// √e·u, e below 2).
int MaxLightAllPassLength(int rate, const TPrimeTable& table);
int MaxLightEarlyAllPassLength(int rate, const TPrimeTable& table);
int MaxRoomAllPassLength(int rate, const TPrimeTable& table);

// The five main channels of a 5.1 signal in the order L, R, C, Ls, Rs, and
// their places in the channel buffers (the LFE is channel 3).
inline constexpr int kMainChannels = 5;
inline constexpr int kMainChannelIndex[kMainChannels] = {0, 1, 2, 4, 5};
inline constexpr int kLfeChannel = 3;

// The distance rule of Vastroom and Vastbase: e := d^Spread, where d is the
// distance between main channels a and b (x to the right, y to the back), and
// 0.5 for a channel to itself.
double RoomDistanceFactor(int a, int b, float spread);

}  // namespace tw::reverb
