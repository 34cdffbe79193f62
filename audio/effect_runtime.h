#pragma once
// The built-in effects' running state as the mix model and the engine see
// it: for every insert slot of a track one state, for every slot of a bus or
// master one state per channel pair. Provided by the effect runtime
// (effects/, target tw_effects), handed to the sequencer with the program's
// other services (SequencerServices::effects, core/services.h); without one
// the slots' records change and nothing runs: every built-in slot passes its
// audio unchanged.
//
// Plug-in slots are not the runtime's: the engine calls them through the
// copies of their TPlugRec it keeps itself. The runtime is handed every slot
// record all the same and leaves a plug-in slot's state inactive, calling
// nothing of the plug-in.
//
// Threads. Set-up and release run on the user-interface thread while the mix
// pass is held off (the slot busy counter) or the engine is closed. The
// processing calls and the queries run on the thread of the mix pass, inside
// its pass; they never allocate, lock, log or wait. Upgrades run in the
// project reader, on a slot record of a project not yet live.

#include <cstdint>

namespace tw {

struct TEffectSlot;

class EffectRuntime {
 public:
  virtual ~EffectRuntime() = default;

  // ---- user-interface thread, the mix pass held off --------------------------
  // Insert effects of tracks: free the running state of a slot (when active)
  // and set it up from the slot record.
  virtual void FreeIE(int /*track*/, int /*slot*/) {}
  virtual void SetupIE(int /*track*/, int /*slot*/, const TEffectSlot& /*rec*/) {}
  // Effects of buses (0..7) and masters (-8..-1), per channel pair 0..3.
  virtual void FreeSE(int /*bus*/, int /*slot*/, int /*pair*/) {}
  virtual void SetupSE(int /*bus*/, int /*slot*/, const TEffectSlot& /*rec*/, int /*pair*/) {}
  // Every state freed (the engine closes).
  virtual void FreeAll() {}

  // ---- the mix pass ----------------------------------------------------------
  // Whether a built-in effect runs in an insert slot: set up from a record
  // that is on and holds a built-in code (one without an arm included).
  virtual bool IEActive(int /*track*/, int /*slot*/) const { return false; }
  // Runs an insert slot's built-in effect in place over samples first..last
  // of one channel buffer of the engine's length (EngineBufSamples / 2
  // frames). Running and produced come in true from the mix pass; with
  // running false and silent true an effect with a tail (the reverbs,
  // delays, modulation effects, the resonance filter, the enhancer) clears
  // the whole buffer, sets both and runs on the silence so its tail rings
  // on. Nothing happens when the slot is inactive or first > last.
  virtual void ProcessIEBlock(int /*track*/, int /*slot*/, float* /*buf*/, int32_t /*first*/, int32_t /*last*/,
                              bool& /*running*/, bool& /*produced*/, bool /*silent*/) {}
  // Whether a built-in effect runs in a bus or master slot (its pair-0 state).
  virtual bool SEActive(int /*bus*/, int /*slot*/) const { return false; }
  // Runs a bus or master slot's built-in effect over samples first..last of
  // its channels (2, 6, 7 or 8 buffers): every pair (0,1), (2,3) ... with its
  // pair's state, an odd last channel beside a zeroed partner.
  virtual void ProcessSESlot(int /*bus*/, int /*slot*/, float* const* /*chans*/, int32_t /*channels*/,
                             int32_t /*first*/, int32_t /*last*/) {}

  // ---- the project reader ------------------------------------------------------
  // Brings the parameters of a built-in slot stored by a project file of
  // version 120 or lower into their present form, in place, at the project's
  // sample rate (frequencies were stored warped). Plug-in and empty slots and
  // codes without warped parameters stay as they are.
  virtual void UpgradeIEParams(TEffectSlot& /*slot*/, int32_t /*sampleRate*/) const {}
  virtual void UpgradeSEParams(TEffectSlot& /*slot*/, int32_t /*sampleRate*/) const {}
};

}  // namespace tw
