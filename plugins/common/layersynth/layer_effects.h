#pragma once
// The two system effects on a layered synth's output, as a stage of its own
// between the records of the state block and the audio side. Behind it run
// the built-in system effects (effects/dsp, the slot engine's system half);
// the outside effects library is never there, so the built-in arms run.
//
// The states of a slot (one per channel pair) are made on the user-interface
// side, since making them allocates, and handed over; the audio side takes
// them up at the start of its next call and hands the old ones back, which
// the user-interface side frees. Anyone raises a slot's EffectSetupPending
// (SetData, Load, a Mix Mode change, a rate change, controller 121, the
// effect editor through the flag's address). The audio side, finding a flag
// raised and no new states handed over, raises one request for the window,
// whose timer answers it (Service); until the new states arrive it keeps
// running the ones it has, except after a rate change, when it runs none.
//
// Threads: Pickup and Process run on the audio side inside its pass;
// RateChanged and FreeAll while the audio side is held off; Service and
// TakeRequest on the user-interface thread. The flags, the request and the
// two mailboxes of each slot (handed, retired) are atomics; only the audio
// side puts states into "retired" and only the user-interface side empties
// it, so "retired is empty" stays true until the audio side fills it.

#include <atomic>
#include <cstdint>
#include <memory>

#include "effects/dsp/effect_state.h"
#include "plugins/common/layersynth/layer_patch.h"

namespace tw::layer {

// The part of a system-effect record the synth reads: its first 72 bytes,
// laid out as the head of an effect slot (the rest passes through).
EffectSetting LoadEffectSetting(const EffectRecord& live);

// The running state of a system effect on one channel pair.
class EffectPairState {
 public:
  EffectPairState() = default;
  virtual ~EffectPairState() = default;
  EffectPairState(const EffectPairState&) = delete;
  EffectPairState& operator=(const EffectPairState&) = delete;
  // Runs in place on channels a and b, frames samples (audio side; never
  // allocates).
  virtual void Process(float* a, float* b, int32_t frames) = 0;
};

// The system effects as a synth sees them: the state of one channel pair
// from a record's head (user-interface side; allocates). pair is the pair
// the state is set up for, which the effects that differ between pairs use.
// Null: the pair runs dry.
class SystemEffects {
 public:
  virtual ~SystemEffects() = default;
  virtual std::unique_ptr<EffectPairState> SetupPair(const EffectSetting& head, int32_t rate, int pair) = 0;
};

// The built-in system effects: the slot engine's SetupSE, ProcessSEBlock and
// FreeSE on a state of their own for each pair. A type that is not a system
// type of the type table runs dry, the plug-in type included: a synth's
// record holds no plug-in.
class BuiltInSystemEffects final : public SystemEffects {
 public:
  // types: the type table to set up from; null: every family's.
  explicit BuiltInSystemEffects(const EffectTypeTable* types = nullptr) : types_(types) {}
  std::unique_ptr<EffectPairState> SetupPair(const EffectSetting& head, int32_t rate, int pair) override;
  bool IsSystemType(int32_t code) const;

 private:
  const EffectTypeTable* types_;
};

// The states of one slot on the channel pairs (0, 1) .. (6, 7), made for one
// sample rate and Mix Mode.
class EffectSlotStates {
 public:
  static constexpr int kPairs = 4;
  // The pair a state is set up for: pair p, but in Quad (Mix Mode 3) the
  // rear pair 1 is set up as pair 2.
  static int SetupPairOf(int pair, int32_t mixMode) { return mixMode == 3 && pair == 1 ? 2 : pair; }

  // A slot that is off, has no type or holds a plug-in runs dry and asks the
  // effects for nothing.
  EffectSlotStates(SystemEffects& effects, const EffectSetting& head, int32_t rate, int32_t mixMode);
  int32_t Rate() const { return rate_; }
  EffectPairState* Pair(int pair) const { return pairs_[pair].get(); }

 private:
  int32_t rate_;
  std::unique_ptr<EffectPairState> pairs_[kPairs];
};

class LayerEffectStage {
 public:
  static constexpr int kSlots = 2;
  static constexpr int kPairs = EffectSlotStates::kPairs;

  // effects: null for the built-in system effects.
  explicit LayerEffectStage(std::unique_ptr<SystemEffects> effects = nullptr);
  ~LayerEffectStage();
  LayerEffectStage(const LayerEffectStage&) = delete;
  LayerEffectStage& operator=(const LayerEffectStage&) = delete;

  // EffectSetupPending of a slot (any thread raises it by storing 1).
  std::atomic<uint8_t>& SetupPending(int slot) { return slots_[slot].Pending; }
  void RaiseBoth();

  // ---- audio side, inside the pass ------------------------------------------
  // At the start of a call: takes up handed states made for this rate, hands
  // old ones back, raises the request where the user-interface side must act.
  void Pickup(int32_t rate);
  // Slot 0, then slot 1, on the pairs (2p, 2p + 1) with 2p < channels; a
  // zeroed scratch channel stands in for an odd last channel. chans[k] + at
  // is channel k of this piece (frames up to TBlockScratch::kFrames).
  void Process(float* const* chans, int channels, int32_t at, int32_t frames);

  // ---- while the audio side is held off ---------------------------------------
  // The rate changed: the states running now stop; both slots are set up again.
  void RateChanged();
  // Frees every state (Destroy); nothing runs afterwards.
  void FreeAll();

  // ---- user-interface side ----------------------------------------------------
  // The request raised by the audio side, taken (true once per request).
  bool TakeRequest() { return request_.exchange(false, std::memory_order_acq_rel); }
  // Frees what the audio side handed back and makes the states of every
  // raised slot from its record (nothing without a rate: the flags stay).
  void Service(const EffectRecord& slot0, const EffectRecord& slot1, int32_t rate, int32_t mixMode);
  // Replaces the effect engine (before the audio side runs); both raised.
  void SetEffects(std::unique_ptr<SystemEffects> effects);

  // For tests: the states the audio side runs for this slot now (null: none).
  const EffectSlotStates* RunningForTest(int slot) const {
    return slots_[slot].Stale ? nullptr : slots_[slot].Current;
  }

 private:
  struct Slot {
    std::atomic<uint8_t> Pending{1};
    std::atomic<EffectSlotStates*> Handed{nullptr};
    std::atomic<EffectSlotStates*> Retired{nullptr};
    EffectSlotStates* Current = nullptr;  // audio side
    bool Stale = false;                    // made for another rate: not run
  };

  void Request() { request_.store(true, std::memory_order_release); }

  std::unique_ptr<SystemEffects> effects_;
  Slot slots_[kSlots];
  std::atomic<bool> request_{false};
  std::unique_ptr<float[]> partner_;  // the odd last channel's zeroed partner
};

}  // namespace tw::layer
