#pragma once
// The running state of one built-in effect: an insertion effect on one
// channel (TIEState) or a system effect on one channel pair (TSEState). Set-up
// fills the 64 working cells Coef from the slot's sixteen parameters and the
// sample rate, and allocates the work memory of the types that need it;
// processing reads the cells and the memory and allocates nothing.
//
// A cell holds a single float or a 32-bit integer by its bit pattern, as the
// family's set-up and processing agree: read it with CoefF or CoefI, write it
// with SetCoefF or SetCoefI (an index outside 0..63 reads 0 and writes
// nothing). CoefD holds every cell's bits read as a float, widened, filled at
// the end of every set-up, for the outside 64-bit library.
//
// Everything here needs no engine: what the engine knows (the rate, the
// output's channel count, the engine buffer's length, the HiResEFX setting,
// the outside library) comes in an EffectContext that the caller fills, so
// the synth libraries link the system-effect half as it is.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace tw {

struct TIEState;
struct TSEState;
class EffectTypeTable;

// An empty slot and a plug-in slot (the mix model's EFX_NONE, EFX_PLUGIN).
inline constexpr int32_t kEfxNone = -1;
inline constexpr int32_t kEfxPlugin = static_cast<int32_t>(0x80000000u);

// A level or gain parameter in 0.1 dB as set-up takes it: held to +-120 dB.
// Every row of every family lies well inside; a stored value past it (a
// damaged file or state block) is held there, so the factor made of it stays
// finite.
inline constexpr int32_t kSetupDbLimit = 1200;
constexpr int32_t HeldSetupDb(int32_t tenthsDb) { return std::clamp(tenthsDb, -kSetupDbLimit, kSetupDbLimit); }

inline constexpr int kCoefCells = 64;
inline constexpr int kEffectParams = 16;

// The part of an effect slot the built-in effects read: the enabled byte,
// the type code and the sixteen parameters P0..P15 (the first fields of the
// mix model's TEffectSlot, and of a synth's effect record).
struct EffectSetting {
  uint8_t On = 0;
  int32_t EffectType = kEfxNone;
  int32_t Params[kEffectParams] = {};
};

// The outside 64-bit effects library's two entries, bound by name when the
// library is there (outside_effects.h); either may be missing. The state is
// handed over by address with this program's own layout.
using OutsideProcessIE = void (*)(float* buf, TIEState* work, void* coef, void* coef2, int32_t first, int32_t last);
using OutsideProcessSE = void (*)(float* const* chans, TSEState* work, void* coefA, void* coefB, int32_t first,
                                  int32_t last);
struct OutsideEffects {
  OutsideProcessIE ProcessIE = nullptr;
  OutsideProcessSE ProcessSE = nullptr;
};

// What the caller of the effects knows of its engine.
struct EffectContext {
  int32_t SampleRate = 44100;    // SR, Hz
  int32_t OutChannelCount = 2;   // channels of a bus or output: 2, 6, 7 or 8
  int64_t EngineBufSamples = 0;  // samples of a stereo pair in one engine buffer (2 x frames)
  bool HiResEFX = false;         // the setting: the outside library runs the built-in types when bound
  // The synths hand the outside library cell 0 for both cell arguments.
  bool OutsideCoefTwice = false;
  const OutsideEffects* Outside = nullptr;  // null: no library
  // The type table set-up reads; null: every family's (EffectTypes()).
  const EffectTypeTable* Types = nullptr;
};

// The processing arms of the types (effect_types.h): samples x[0..count-1]
// of one channel, or a and b of a pair, in place; count is at least 1.
using IEProcessArm = void (*)(float* x, int32_t count, TIEState& s);
using SEProcessArm = void (*)(float* a, float* b, int32_t count, TSEState& s);

// Cells shared by both records.
struct EffectCells {
  std::array<uint32_t, kCoefCells> Coef{};
  std::array<double, kCoefCells> CoefD{};

  float CoefF(int i) const { return Valid(i) ? std::bit_cast<float>(Coef[static_cast<size_t>(i)]) : 0.0f; }
  int32_t CoefI(int i) const { return Valid(i) ? std::bit_cast<int32_t>(Coef[static_cast<size_t>(i)]) : 0; }
  void SetCoefF(int i, float v) {
    if (Valid(i)) Coef[static_cast<size_t>(i)] = std::bit_cast<uint32_t>(v);
  }
  void SetCoefI(int i, int32_t v) {
    if (Valid(i)) Coef[static_cast<size_t>(i)] = std::bit_cast<uint32_t>(v);
  }
  static constexpr bool Valid(int i) { return i >= 0 && i < kCoefCells; }
};

// One insertion effect on one channel.
struct TIEState : EffectCells {
  uint8_t Active = 0;            // nonzero while set up
  int32_t EffectType = kEfxNone;  // the slot's code; -1 after release
  void* Buffer = nullptr;        // work memory of the types that need it (AllocateWork), else null
  int64_t BufferBytes = 0;
  uint8_t Primed = 0;            // 0 at every set-up (a plug-in's holder primes it)
  uint8_t Processed = 0;         // 1 once a processing call found the state active with first <= last
  uint8_t WorkMissing = 0;       // set-up asked for work memory it could not have
  IEProcessArm Process = nullptr;  // the type's processing arm, null: the samples pass
};

// One system effect on one channel pair.
struct TSEState : EffectCells {
  uint8_t Active = 0;
  int32_t EffectType = kEfxNone;
  void* Buffer = nullptr;   // first work memory
  int64_t BufferBytes = 0;
  void* Buffer2 = nullptr;  // second work memory
  int64_t Buffer2Bytes = 0;
  uint8_t Primed = 0;
  uint8_t Processed = 0;
  uint8_t WorkMissing = 0;
  SEProcessArm Process = nullptr;
};

// Work memory for a set-up arm: count elements of T (at least one), zeroed,
// owned by the state and freed by its release (or the next set-up); a
// second call replaces the first memory. Null when the memory could not be
// had (or would pass kMaxWorkBytes): the state then passes its samples.
inline constexpr int64_t kMaxWorkBytes = int64_t{1} << 28;
void* AllocateWorkBytes(void*& slot, int64_t& bytes, int64_t count, int64_t size, uint8_t& missing);
template <class T>
T* AllocateWork(TIEState& s, int64_t count) {
  return static_cast<T*>(AllocateWorkBytes(s.Buffer, s.BufferBytes, count, sizeof(T), s.WorkMissing));
}
template <class T>
T* AllocateWork(TSEState& s, int64_t count) {
  return static_cast<T*>(AllocateWorkBytes(s.Buffer, s.BufferBytes, count, sizeof(T), s.WorkMissing));
}
template <class T>
T* AllocateWork2(TSEState& s, int64_t count) {
  return static_cast<T*>(AllocateWorkBytes(s.Buffer2, s.Buffer2Bytes, count, sizeof(T), s.WorkMissing));
}

}  // namespace tw
