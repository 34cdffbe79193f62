/*
 * Sets up, runs and releases built-in insertion and system effect states. Set-up releases an
 * active state, runs the type's set-up arm on a clamped copy of the parameters, keeps its
 * processing arm unless work memory was refused, and mirrors the cells into CoefD. Processing
 * hands each block either to the outside library or to the kept arm. Release frees the work memory
 * and marks the state inactive.
 */
#include "effects/dsp/effect_slot.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "effects/dsp/effect_codes.h"
#include "effects/dsp/effect_types.h"

namespace tw {

void* AllocateWorkBytes(void*& slot, int64_t& bytes, int64_t count, int64_t size, uint8_t& missing) {
  std::free(slot);
  slot = nullptr;
  bytes = 0;
  const int64_t n = std::max<int64_t>(count, 1);
  // A count below 1 is taken as 1. Dividing the limit, rather than multiplying, keeps n x size
  // from overflowing: for 4-byte floats at most 2^26 elements (2^28 / 4) pass. On failure slot
  // stays null, bytes stays 0 and missing is set.
  if (size <= 0 || n > kMaxWorkBytes / size) {
    missing = 1;
    return nullptr;
  }
  slot = std::calloc(static_cast<size_t>(n), static_cast<size_t>(size));
  if (slot == nullptr) {
    missing = 1;
    return nullptr;
  }
  bytes = n * size;
  return slot;
}

void FillCoefD(EffectCells& cells) {
  // Widening a single float to a double raises no fault here (the
  // floating-point exceptions stay masked), so every cell is copied.
  for (int i = 0; i < kCoefCells; ++i) cells.CoefD[static_cast<size_t>(i)] = static_cast<double>(cells.CoefF(i));
}

namespace {

// The steps every set-up takes: a private copy of the parameters, the old
// state released, nothing more for a slot that is off, empty or holds a
// plug-in; else the
// type's arm (runArm, handed the copy), the double cells and the state
// active.
template <class State, class Release, class RunArm>
void SetUpState(const EffectSetting& param, State& work, Release release, RunArm runArm) {
  const EffectSetting p = param;
  if (work.Active) release(work);
  if (p.On == 0) return;
  // These are cleared before the arm, so WorkMissing reports only this set-up's allocations. A
  // code with no entry or no arm leaves Process null, and its samples pass.
  work.Primed = 0;
  work.WorkMissing = 0;
  work.Process = nullptr;
  if (p.EffectType == kEfxNone || p.EffectType == kEfxPlugin) return;  // a plug-in is its holder's
  work.EffectType = p.EffectType;
  runArm(p);
  FillCoefD(work);
  work.Active = 1;
}

const EffectTypeTable& TypesOf(const EffectContext& cx) { return cx.Types != nullptr ? *cx.Types : EffectTypes(); }

}  // namespace

// ------------------------------------------------------------------ insertion

void SetupIE(const EffectSetting& param, TIEState& work, const EffectContext& cx) {
  SetUpState(param, work, [](TIEState& w) { FreeIE(w); }, [&](const EffectSetting& p) {
    const EffectTypeTable& types = TypesOf(cx);
    const IEType* type = types.FindIE(p.EffectType);
    if (type == nullptr) return;
    if (type->Setup != nullptr) type->Setup(types.Guarded(EffectSide::kInsert, p), work, cx);
    // AllocateWork inside the arm sets WorkMissing when it fails. The arm is then dropped, so
    // processing passes the samples instead of running without its memory.
    work.Process = work.WorkMissing ? nullptr : type->Process;
  });
}

void ProcessIEBlock(float* buf, TIEState& work, int32_t first, int32_t last, bool& running, bool& produced,
                    bool silent, const EffectContext& cx) {
  // An inactive state, an empty or negative range or a null buffer returns here, before Processed
  // is set.
  if (!work.Active || first > last || first < 0 || buf == nullptr) return;
  work.Processed = 1;
  // In the tail case a stopped, silent input on a tail type still runs, so the type keeps
  // producing output from silence. EngineBufSamples counts a stereo pair, so 1024 samples clears
  // 512 floats.
  if (!running && silent && IsIETailCode(work.EffectType)) {
    const int64_t frames = cx.EngineBufSamples / 2;
    if (frames > 0) std::memset(buf, 0, static_cast<size_t>(frames) * sizeof(float));
    running = true;
    produced = true;
  }
  if (!running) return;
  // The outside entry takes over whenever HiResEFX is on and the entry is bound, even when the
  // kept arm is null. It gets Coef for both cell arguments.
  if (cx.HiResEFX && cx.Outside != nullptr && cx.Outside->ProcessIE != nullptr) {
    cx.Outside->ProcessIE(buf, &work, work.Coef.data(), work.Coef.data(), first, last);
    return;
  }
  if (work.Process != nullptr) work.Process(buf + first, last - first + 1, work);
}

void FreeIE(TIEState& work) {
  if (!work.Active) return;
  work.Active = 0;
  std::free(work.Buffer);
  work.Buffer = nullptr;
  work.BufferBytes = 0;
  work.Process = nullptr;
  work.EffectType = kEfxNone;
}

// ------------------------------------------------------------------- system

void SetupSE(const EffectSetting& param, TSEState& work, int32_t pair, const EffectContext& cx) {
  SetUpState(param, work, [](TSEState& w) { FreeSE(w); }, [&](const EffectSetting& p) {
    const EffectTypeTable& types = TypesOf(cx);
    const SEType* type = types.FindSE(p.EffectType);
    if (type == nullptr) return;
    if (type->Setup != nullptr) type->Setup(types.Guarded(EffectSide::kSystem, p), work, std::clamp(pair, 0, 3), cx);
    work.Process = work.WorkMissing ? nullptr : type->Process;
  });
}

void ProcessSEBlock(float* const* chans, TSEState& work, int32_t first, int32_t last, bool& running,
                    bool& /*produced*/, bool /*silent*/, const EffectContext& cx) {
  if (!work.Active || first > last || first < 0 || chans == nullptr) return;
  work.Processed = 1;
  if (!running) return;
  if (cx.HiResEFX && cx.Outside != nullptr && cx.Outside->ProcessSE != nullptr) {
    // With OutsideCoefTwice both cell arguments point at cell 0; otherwise the second one points
    // at cell 1.
    cx.Outside->ProcessSE(chans, &work, &work.Coef[0], cx.OutsideCoefTwice ? &work.Coef[0] : &work.Coef[1], first,
                          last);
    return;
  }
  if (work.Process != nullptr && chans[0] != nullptr && chans[1] != nullptr)
    work.Process(chans[0] + first, chans[1] + first, last - first + 1, work);
}

// Frees both work buffers. Like FreeIE, it does nothing on an inactive state.
void FreeSE(TSEState& work) {
  if (!work.Active) return;
  work.Active = 0;
  std::free(work.Buffer);
  std::free(work.Buffer2);
  work.Buffer = nullptr;
  work.Buffer2 = nullptr;
  work.BufferBytes = 0;
  work.Buffer2Bytes = 0;
  work.Process = nullptr;
  work.EffectType = kEfxNone;
}

}  // namespace tw
