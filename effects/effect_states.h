#pragma once
// The effect runtime: the running state of every built-in effect slot of the
// live audio project, five insertion states per track and, per bus or master
// slot, one system state per channel pair, as the mix model and the engine
// reach them through EffectRuntime (audio/effect_runtime.h). The states run
// through the slot engine of effects/dsp; the rate, the output's channel
// count and the engine buffer's length come from the engine's shared block
// at every call, the setting HiResEFX from SetHiResEfx. A plug-in slot's
// state stays inactive: the engine runs plug-ins itself.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/effect_runtime.h"
#include "audio/mix_records.h"
#include "core/playback/engine_state.h"
#include "effects/dsp/effect_slot.h"
#include "effects/dsp/outside_effects.h"

namespace tw {

// The built-in effects' view of a slot record.
EffectSetting SettingOf(const TEffectSlot& rec);

class EffectStates final : public EffectRuntime {
 public:
  static constexpr int kPairs = 4;
  // The longest block a bus slot's odd channel runs in one piece.
  static constexpr int32_t kPartnerFrames = 8192;

  // The outside library is bound by name (tests name a stand-in) and
  // released with the object.
  explicit EffectStates(EngineShared& engine, const std::string& outsideLibrary = kOutsideEffectsLibrary);
  ~EffectStates() override;
  EffectStates(const EffectStates&) = delete;
  EffectStates& operator=(const EffectStates&) = delete;

  // The setting HiResEFX (any thread; the next processing call sees it).
  void SetHiResEfx(bool on) { hiRes_.store(on, std::memory_order_relaxed); }
  bool OutsideLoaded() const { return outside_.Loaded(); }
  // What the engine's values give the effects now.
  EffectContext Context() const;
  // Set-up reads this type table instead of every family's (tests; null:
  // the families'). Set before any state is set up.
  void UseTypes(const EffectTypeTable* types) { types_ = types; }

  void FreeIE(int track, int slot) override;
  void SetupIE(int track, int slot, const TEffectSlot& rec) override;
  void FreeSE(int bus, int slot, int pair) override;
  void SetupSE(int bus, int slot, const TEffectSlot& rec, int pair) override;
  void FreeAll() override;

  bool IEActive(int track, int slot) const override;
  void ProcessIEBlock(int track, int slot, float* buf, int32_t first, int32_t last, bool& running, bool& produced,
                      bool silent) override;
  bool SEActive(int bus, int slot) const override;
  void ProcessSESlot(int bus, int slot, float* const* chans, int32_t channels, int32_t first, int32_t last) override;

  void UpgradeIEParams(TEffectSlot& slot, int32_t sampleRate) const override;
  void UpgradeSEParams(TEffectSlot& slot, int32_t sampleRate) const override;

  // The states themselves (tests; null out of range).
  TIEState* Track(int track, int slot);
  TSEState* Bus(int bus, int slot, int pair);

 private:
  const TIEState* TrackState(int track, int slot) const;
  const TSEState* BusState(int bus, int slot, int pair) const;

  EngineShared& engine_;
  OutsideEffectsLibrary outside_;
  std::atomic<bool> hiRes_{false};
  const EffectTypeTable* types_ = nullptr;
  std::unique_ptr<TIEState[]> tracks_;  // [track * kEffectSlotCount + slot]
  std::unique_ptr<TSEState[]> buses_;   // [((bus + 8) * kEffectSlotCount + slot) * kPairs + pair]
  std::unique_ptr<float[]> partner_;    // the zeroed partner of an odd last channel
};

// The program's runtime, over the live engine block (LiveEngineShared()),
// made on the first call: the program's start-up hands it to the sequencer.
EffectStates& LiveEffectStates();

}  // namespace tw
