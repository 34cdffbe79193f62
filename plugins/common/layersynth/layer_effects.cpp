/*
 * Runs the system effects of the two effect slots on the audio side, using states built on the
 * other side. The states pass between the sides through three atomic pointers per slot. Service,
 * which allocates and frees, builds new states when a slot's Pending flag is raised and leaves
 * them in Handed. Pickup takes them into Current and moves the old ones to Retired, which the next
 * Service deletes. RateChanged marks current states stale, so Process skips them until they are
 * rebuilt at the new rate.
 */
#include "plugins/common/layersynth/layer_effects.h"

#include <algorithm>

#include "effects/dsp/effect_slot.h"
#include "effects/dsp/effect_types.h"
#include "plugins/common/synthground/block_scratch.h"
#include "plugins/common/synthground/relaxed.h"

namespace tw::layer {

EffectSetting LoadEffectSetting(const EffectRecord& live) {
  EffectSetting s;
  s.On = LoadRelaxed(live.On);
  s.EffectType = LoadRelaxed(live.EffectType);
  for (int i = 0; i < kEffectParams; ++i) s.Params[i] = LoadRelaxed(live.P[i]);
  return s;
}

namespace {

// One pair's state of the built-in engine, at the rate it was made for.
class BuiltInPairState final : public EffectPairState {
 public:
  BuiltInPairState(int32_t rate, const EffectTypeTable* types) {
    context_.SampleRate = rate;
    context_.Types = types;
  }
  ~BuiltInPairState() override { FreeSE(state_); }
  void Setup(const EffectSetting& head, int pair) { SetupSE(head, state_, pair, context_); }
  bool Active() const { return state_.Active != 0; }
  void Process(float* a, float* b, int32_t frames) override {
    float* chans[2] = {a, b};
    bool running = true, produced = true;
    ProcessSEBlock(chans, state_, 0, frames - 1, running, produced, true, context_);
  }

 private:
  EffectContext context_;  // no outside library: the built-in arms run
  TSEState state_;
};

}  // namespace

bool BuiltInSystemEffects::IsSystemType(int32_t code) const {
  // Without its own type table, the engine looks codes up in the shared EffectTypes table.
  const EffectTypeTable& types = types_ != nullptr ? *types_ : EffectTypes();
  return code != kEfxNone && code != kEfxPlugin && types.FindSE(code) != nullptr;
}

std::unique_ptr<EffectPairState> BuiltInSystemEffects::SetupPair(const EffectSetting& head, int32_t rate, int pair) {
  if (!IsSystemType(head.EffectType)) return nullptr;
  auto state = std::make_unique<BuiltInPairState>(rate, types_);
  state->Setup(head, pair);
  // A state the engine leaves inactive is dropped, so Process finds a null pair and skips it.
  if (!state->Active()) return nullptr;
  return state;
}

EffectSlotStates::EffectSlotStates(SystemEffects& effects, const EffectSetting& head, int32_t rate,
                                   int32_t mixMode)
    : rate_(rate) {
  // A slot that is off, or set to none or to a plug-in, keeps all pairs null. The object still
  // exists, so Pickup still replaces the slot's old states with it.
  if (head.On == 0 || head.EffectType == kEfxNone || head.EffectType == kEfxPlugin) return;
  // Each pair gets its own state; SetupPairOf turns the index and the Mix Mode into the pair
  // number passed to the engine.
  for (int p = 0; p < kPairs; ++p) pairs_[p] = effects.SetupPair(head, rate, SetupPairOf(p, mixMode));
}

LayerEffectStage::LayerEffectStage(std::unique_ptr<SystemEffects> effects)
    : effects_(effects != nullptr ? std::move(effects) : std::make_unique<BuiltInSystemEffects>()),
      partner_(new float[TBlockScratch::kFrames]()) {}

LayerEffectStage::~LayerEffectStage() { FreeAll(); }

void LayerEffectStage::RaiseBoth() {
  for (Slot& s : slots_) s.Pending.store(1, std::memory_order_release);
}

void LayerEffectStage::SetEffects(std::unique_ptr<SystemEffects> effects) {
  effects_ = effects != nullptr ? std::move(effects) : std::make_unique<BuiltInSystemEffects>();
  RaiseBoth();
}

void LayerEffectStage::Pickup(int32_t rate) {
  for (Slot& s : slots_) {
    // One state at a time goes back; the next waits until the user-interface
    // side has freed it.
    if (s.Retired.load(std::memory_order_acquire) != nullptr) {
      // A slot whose retired state is not yet freed changes nothing on this call, which keeps at
      // most one retired state per slot.
      Request();
      continue;
    }
    // Tracing a rate change from 44100 to 48000: RateChanged marks Current stale and this call
    // retires it. The next Service deletes it and, with Pending raised, builds states at 48000 for
    // a later Pickup to take.
    if (s.Stale && s.Current != nullptr) {
      s.Retired.store(s.Current, std::memory_order_release);
      s.Current = nullptr;
      s.Stale = false;
      Request();
      continue;
    }
    s.Stale = false;
    if (EffectSlotStates* made = s.Handed.exchange(nullptr, std::memory_order_acq_rel)) {
      if (made->Rate() != rate) {
        // States built before Service saw the new rate are retired unused. The Pending flag raised
        // by RateChanged leads Service to build another set.
        s.Retired.store(made, std::memory_order_release);  // made for a rate gone by
      } else {
        if (s.Current != nullptr) s.Retired.store(s.Current, std::memory_order_release);
        s.Current = made;
      }
      Request();
      continue;
    }
    if (s.Pending.load(std::memory_order_acquire) != 0) Request();
  }
}

void LayerEffectStage::Process(float* const* chans, int channels, int32_t at, int32_t frames) {
  // Channels beyond the pairs are left untouched.
  const int used = std::min(channels, 2 * kPairs);
  for (Slot& s : slots_) {
    EffectSlotStates* states = s.Current;
    if (states == nullptr || s.Stale) continue;
    for (int p = 0; p < kPairs && 2 * p < used; ++p) {
      EffectPairState* pair = states->Pair(p);
      if (pair == nullptr) continue;
      float* b;
      if (2 * p + 1 < used) {
        b = chans[2 * p + 1] + at;
      } else {
        // With an odd channel count, the last pair gets the zeroed partner buffer, so frames may
        // not exceed TBlockScratch::kFrames.
        std::fill_n(partner_.get(), frames, 0.0f);
        b = partner_.get();
      }
      pair->Process(chans[2 * p] + at, b, frames);
    }
  }
}

void LayerEffectStage::RateChanged() {
  // Only slots that hold a state become stale. Raising both flags makes Service rebuild every slot
  // at the new rate.
  for (Slot& s : slots_) s.Stale = s.Current != nullptr;
  RaiseBoth();
}

void LayerEffectStage::FreeAll() {
  for (Slot& s : slots_) {
    // Deletes everything directly, without the handoff, so it must not run while Process or
    // Service can.
    delete s.Current;
    s.Current = nullptr;
    s.Stale = false;
    delete s.Handed.exchange(nullptr);
    delete s.Retired.exchange(nullptr);
  }
}

void LayerEffectStage::Service(const EffectRecord& slot0, const EffectRecord& slot1, int32_t rate,
                                int32_t mixMode) {
  const EffectRecord* records[kSlots] = {&slot0, &slot1};
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = slots_[i];
    // Retired states are freed on every call, even before a rate is known.
    delete s.Retired.exchange(nullptr, std::memory_order_acq_rel);
    // Pending stays raised while the rate is not positive, so the first positive rate builds the
    // states.
    if (rate <= 0) continue;  // made at the first rate
    if (s.Pending.exchange(0, std::memory_order_acq_rel) == 0) continue;
    // Built from a relaxed copy of the slot's record, at the rate and Mix Mode given to this call.
    auto made = std::make_unique<EffectSlotStates>(*effects_, LoadEffectSetting(*records[i]), rate, mixMode);
    // States handed earlier and not yet taken up are not wanted any more.
    delete s.Handed.exchange(made.release(), std::memory_order_acq_rel);
  }
}

}  // namespace tw::layer
