#pragma once
// The effect slots' running state as the mix model and the engine see it:
// for every insert slot of a track one state, for every slot of a bus or
// master one state per channel pair (pair 0 alone for a plug-in, which
// serves every channel). Provided by the effect runtime (effects/, target
// tw_effects), handed to the sequencer with the program's other services
// (SequencerServices::effects, core/services.h); without one the slots'
// records change and nothing runs: every slot passes its audio unchanged.
//
// The runtime runs built-in effects and plug-in slots alike: a plug-in slot
// is called through the copy of its TPlugRec taken at set-up (CallPlug,
// PostWave, else PostWaveData on an interleaved scratch made at set-up), so
// the mix pass calls the same routines for every active slot.
//
// Threads. Set-up and release run on the user-interface thread while the mix
// pass is held off (the slot busy counter) or the engine is closed. The
// processing calls and the queries run on the thread of the mix pass, inside
// its pass; they never allocate, lock, log or wait. Upgrades run in the
// project reader, on a slot record of a project not yet live.

#include <cstdint>

namespace tw {

struct TEffectSlot;
struct TPlugRec;

class EffectRuntime {
 public:
  virtual ~EffectRuntime() = default;

  // ---- user-interface thread, the mix pass held off --------------------------
  // Insert effects of tracks: free the running state of a slot (when active)
  // and set it up from the slot record (plug-in slots: Clear, then a call of
  // zero frames that lets the plug-in take the rate before any pass runs).
  virtual void FreeIE(int /*track*/, int /*slot*/) {}
  virtual void SetupIE(int /*track*/, int /*slot*/, const TEffectSlot& /*rec*/) {}
  // Effects of buses (0..7) and masters (-8..-1), per channel pair 0..3; a
  // plug-in slot is set up on pair 0 only.
  virtual void FreeSE(int /*bus*/, int /*slot*/, int /*pair*/) {}
  virtual void SetupSE(int /*bus*/, int /*slot*/, const TEffectSlot& /*rec*/, int /*pair*/) {}
  // Every state freed (the engine closes; plug-ins get Stop).
  virtual void FreeAll() {}

  // ---- the mix pass ----------------------------------------------------------
  // What an insert slot's state runs: nothing (inactive: off, empty, or not
  // set up), a built-in effect, or a plug-in.
  enum class Run : uint8_t { kNone, kBuiltIn, kPlugin };
  virtual Run IERun(int /*track*/, int /*slot*/) const { return Run::kNone; }
  // The copy of the plug-in record an active plug-in slot calls (IsSSynth,
  // PostMIDIMessage2 ...); nullptr for any other slot. Valid until the slot
  // is set up again or freed.
  virtual const TPlugRec* IEPlugin(int /*track*/, int /*slot*/) const { return nullptr; }
  // Runs an insert slot in place over samples first..last of one channel
  // buffer of the engine's length (EngineBufSamples / 2 frames). Running and
  // produced come in true from the mix pass; with running false and silent
  // true, an effect with a tail (the reverbs, delays, modulation effects,
  // resonance filter, enhancer, a plug-in) clears the whole buffer, sets both
  // and runs on the silence so its tail rings on. Nothing happens when the
  // slot is inactive or first > last.
  virtual void ProcessIEBlock(int /*track*/, int /*slot*/, float* /*buf*/, int32_t /*first*/, int32_t /*last*/,
                              bool& /*running*/, bool& /*produced*/, bool /*silent*/) {}
  // A plug-in slot serving count channels of a linked track at once (the
  // lead track's slot; the others' slots inactive): PostWave with the
  // channel pointers advanced by first, else PostWaveData on one channel in
  // place or on two interleaved; other counts without PostWave pass.
  virtual void ProcessIEPlugin(int /*track*/, int /*slot*/, float* const* /*chans*/, int32_t /*count*/,
                               int32_t /*first*/, int32_t /*last*/, bool& /*running*/, bool& /*produced*/,
                               bool /*silent*/) {}
  // Whether a bus or master slot runs anything (its pair-0 state is active).
  virtual bool SEActive(int /*bus*/, int /*slot*/) const { return false; }
  // Runs a bus or master slot over samples first..last of its channels
  // (2, 6, 7 or 8 buffers): a built-in effect on every pair (0,1), (2,3) ...
  // with its pair's state, an odd last channel beside a zeroed partner; a
  // plug-in once with every channel.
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
