// A stand-in for the outside 64-bit effects library, built for the tests
// only: both entries log their call in the state's cells and mark the
// samples they are handed (x := -x), so a test sees which path ran.
#include <cstdint>

#include "effects/dsp/effect_state.h"

namespace {
int gCalls = 0;
}

extern "C" __attribute__((visibility("default"))) void ProcessIE(float* buf, tw::TIEState* work, void* coef,
                                                                  void* coef2, int32_t first, int32_t last) {
  ++gCalls;
  for (int32_t i = first; i <= last; ++i) buf[i] = -buf[i];
  if (coef == work->Coef.data() && coef2 == work->Coef.data()) work->SetCoefI(63, gCalls);
}

#ifndef TW_FAKE_OUTSIDE_IE_ONLY
extern "C" __attribute__((visibility("default"))) void ProcessSE(float* const* chans, tw::TSEState* work,
                                                                  void* coefA, void* coefB, int32_t first,
                                                                  int32_t last) {
  ++gCalls;
  for (int c = 0; c < 2; ++c)
    for (int32_t i = first; i <= last; ++i) chans[c][i] = -chans[c][i];
  if (coefA == &work->Coef[0]) work->SetCoefI(62, coefB == &work->Coef[1] ? 1 : 2);
  work->SetCoefI(63, gCalls);
}
#endif
