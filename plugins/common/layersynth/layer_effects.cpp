#include "plugins/common/layersynth/layer_effects.h"

#include <algorithm>

#include "plugins/common/synthground/block_scratch.h"
#include "plugins/common/synthground/relaxed.h"

namespace tw::layer {

EffectHead LoadEffectHead(const EffectRecord& live) {
  EffectHead h;
  h.On = LoadRelaxed(live.On);
  h.EffectType = LoadRelaxed(live.EffectType);
  for (int i = 0; i < 16; ++i) h.P[i] = LoadRelaxed(live.P[i]);
  return h;
}

EffectSlotStates::EffectSlotStates(SystemEffects& effects, const EffectHead& head, int32_t rate,
                                     int32_t mixMode)
    : rate_(rate) {
  if (head.On == 0 || head.EffectType == kEffectNone || head.EffectType == kEffectPlugin) return;
  for (int p = 0; p < kPairs; ++p) pairs_[p] = effects.SetupPair(head, rate, SetupPairOf(p, mixMode));
}

LayerEffectStage::LayerEffectStage(std::unique_ptr<SystemEffects> effects)
    : effects_(effects != nullptr ? std::move(effects) : std::make_unique<NoSystemEffects>()),
      partner_(new float[TBlockScratch::kFrames]()) {}

LayerEffectStage::~LayerEffectStage() { FreeAll(); }

void LayerEffectStage::RaiseBoth() {
  for (Slot& s : slots_) s.Pending.store(1, std::memory_order_release);
}

void LayerEffectStage::SetEffects(std::unique_ptr<SystemEffects> effects) {
  effects_ = effects != nullptr ? std::move(effects) : std::make_unique<NoSystemEffects>();
  RaiseBoth();
}

void LayerEffectStage::Pickup(int32_t rate) {
  for (Slot& s : slots_) {
    // One state at a time goes back; the next waits until the user-interface
    // side has freed it.
    if (s.Retired.load(std::memory_order_acquire) != nullptr) {
      Request();
      continue;
    }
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
        std::fill_n(partner_.get(), frames, 0.0f);
        b = partner_.get();
      }
      pair->Process(chans[2 * p] + at, b, frames);
    }
  }
}

void LayerEffectStage::RateChanged() {
  for (Slot& s : slots_) s.Stale = s.Current != nullptr;
  RaiseBoth();
}

void LayerEffectStage::FreeAll() {
  for (Slot& s : slots_) {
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
    delete s.Retired.exchange(nullptr, std::memory_order_acq_rel);
    if (rate <= 0) continue;  // made at the first rate
    if (s.Pending.exchange(0, std::memory_order_acq_rel) == 0) continue;
    auto made = std::make_unique<EffectSlotStates>(*effects_, LoadEffectHead(*records[i]), rate, mixMode);
    // States handed earlier and not yet taken up are not wanted any more.
    delete s.Handed.exchange(made.release(), std::memory_order_acq_rel);
  }
}

}  // namespace tw::layer
