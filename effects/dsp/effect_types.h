#pragma once
// The table of the built-in effect types, per side: for each code its set-up
// and processing arms and its editor rows and defaults. The families fill it
// (effect_families.h), each from the registration routine of its own folder,
// and the slot engine (effect_slot.h) and the editors read it. A code that
// has no entry, or an entry without arms, sets up as an active state that
// passes its samples bit for bit.
//
// Guarded rows. A parameter that a type's set-up uses as a divisor, a count,
// an index or a length is marked Guarded in its row: before the set-up arm
// runs, the slot engine clamps it into the row's range in the set-up's
// private copy of the parameters (the slot and the files keep what they
// hold). Every other parameter reaches the arm as stored.
//
// The table is made once, on its first use, and never changes afterwards;
// processing never reads it (a state keeps its processing arm).

#include <cstdint>
#include <span>
#include <vector>

#include "effects/dsp/effect_codes.h"
#include "effects/dsp/effect_state.h"

namespace tw {

// Set-up arms: fill the cells (and work memory) of s from the parameters p
// (guarded rows already clamped) at the context's rate. An arm writes only
// the cells its type uses and computes in 64 bits where products of rates
// and parameters can pass 32.
using IESetupArm = void (*)(const EffectSetting& p, TIEState& s, const EffectContext& cx);
using SESetupArm = void (*)(const EffectSetting& p, TSEState& s, int32_t pair, const EffectContext& cx);

// The label text of the row "Drylevel": on the system side the parameter so
// labelled defaults to 100 on a master output and to 0 on a bus.
inline constexpr int32_t kDrylevelText = 0x40180F21;

// One editor row: row i edits parameter Param.
struct EffectRow {
  int32_t Param = 0;
  int32_t LabelId = 0;          // text id of the label (group 0x4018); 0: Label is the text
  const char* Label = nullptr;  // a fixed label text ("Peak-RMS"), or null
  const char* Unit = "";        // unit text ("db", "ms", "Hz", "%", ":1" ...), "" for none
  int32_t Min = 0;              // value at the slider's left end (RowMin)
  int32_t Max = 0;              // value at its right end (RowMax); may lie below Min
  int32_t Scale = 0;            // display scale code (0, 1, 10, 20, 30, 100, 1000, 1002)
  bool Guarded = false;         // clamped into Min..Max (either order) before set-up
  // A loop's gain, a damping or a mix fraction: past its range the loop or
  // the filter grows without end, so it is clamped before set-up as well.
  bool Held = false;
};

// One type on the insertion side; any part may be empty.
struct IEType {
  int32_t Code = kEfxNone;
  IESetupArm Setup = nullptr;
  IEProcessArm Process = nullptr;
  std::span<const EffectRow> Rows;
  std::span<const int32_t> Defaults;  // P0, P1 ... written when the type is chosen
};

// One type on the system side.
struct SEType {
  int32_t Code = kEfxNone;
  SESetupArm Setup = nullptr;
  SEProcessArm Process = nullptr;
  std::span<const EffectRow> Rows;
  std::span<const int32_t> Defaults;
};

class EffectTypeTable {
 public:
  // Registration (the families). A code entered twice on one side keeps its
  // first entry; the second is counted in Repeated().
  void Add(const IEType& type);
  void Add(const SEType& type);

  const IEType* FindIE(int32_t code) const;
  const SEType* FindSE(int32_t code) const;
  std::span<const IEType> IETypes() const { return ie_; }
  std::span<const SEType> SETypes() const { return se_; }
  std::span<const int32_t> Repeated() const { return repeated_; }

  // The rows of a code on a side (empty when it has none).
  std::span<const EffectRow> Rows(EffectSide side, int32_t code) const;
  // Writes the defaults of a code over params (P0 first; parameters past
  // the list keep their values). On the system side the "Drylevel" row
  // takes 100 on a master output and 0 on a bus. False, and nothing
  // written, when the code has no entry on that side.
  bool ApplyDefaults(EffectSide side, int32_t code, bool master, int32_t (&params)[kEffectParams]) const;
  // The parameters as the set-up arm of a code sees them: p with every
  // guarded or held row clamped into its range.
  EffectSetting Guarded(EffectSide side, const EffectSetting& p) const;

 private:
  std::vector<IEType> ie_;
  std::vector<SEType> se_;
  std::vector<int32_t> repeated_;
};

// The table of every family, made on its first use.
const EffectTypeTable& EffectTypes();

}  // namespace tw
