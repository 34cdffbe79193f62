#pragma once
// The slot engine of the built-in effects: set-up, block processing and
// release of an insertion effect (one channel) and a system effect (one
// channel pair). Set-up frees what the state held, and for an enabled slot
// with a type code makes the state active: the type's set-up arm (effect
// types, effect_types.h) fills its cells from a private copy of the
// parameters whose guarded rows are clamped; a code without an arm gives an
// active state that passes its samples. Processing runs the type's arm in
// place over samples first..last, or the outside library's entry when it is
// bound and HiResEFX is on.
//
// Plug-in slots are not run here: their holder (the engine) calls the
// plug-in itself, and a plug-in code leaves the state inactive.
//
// Threads: set-up and release on one thread while no processing call runs on
// the state (the caller holds its processing off); processing allocates
// nothing, takes no lock and never waits. A state belongs to its holder; the
// work memory belongs to the state.

#include <cstdint>

#include "effects/dsp/effect_state.h"

namespace tw {

// Insertion effects.
void SetupIE(const EffectSetting& param, TIEState& work, const EffectContext& cx);
// Samples first..last of buf in place. Running and produced come in true
// from the engine; with running false and silent true a type with a tail
// clears the whole buffer (EngineBufSamples / 2 floats from buf), sets both
// and runs on the silence. Nothing happens when the state is inactive or
// first > last; else Processed becomes 1.
void ProcessIEBlock(float* buf, TIEState& work, int32_t first, int32_t last, bool& running, bool& produced,
                    bool silent, const EffectContext& cx);
void FreeIE(TIEState& work);

// System effects; pair (0..3) is the channel pair the state serves, which
// the types whose settings differ between pairs read at set-up.
void SetupSE(const EffectSetting& param, TSEState& work, int32_t pair, const EffectContext& cx);
// chans[0] and chans[1], samples first..last, in place. No tail case: with
// running false nothing runs. The thread does not yield afterwards (the
// mixing thread never gives up its time).
void ProcessSEBlock(float* const* chans, TSEState& work, int32_t first, int32_t last, bool& running, bool& produced,
                    bool silent, const EffectContext& cx);
void FreeSE(TSEState& work);

// The end of every set-up: CoefD[i] := Coef[i] read as a single float.
void FillCoefD(EffectCells& cells);

}  // namespace tw
