#pragma once
// The effect runtime: the running state of every effect slot of the live
// audio project, five insertion states per track and, per bus or master
// slot, one system state per channel pair, as the mix model and the engine
// reach them through EffectRuntime (audio/effect_runtime.h). Built-in types
// run through the slot engine of effects/dsp; plug-in slots through the copy
// of their TPlugRec taken at set-up.
//
// A plug-in slot at set-up: Clear, then one call of zero frames (PostWave,
// else PostWaveData, at the rate, with the slot's channel count) so that the
// plug-in takes the rate on this thread and not in the mix pass; Primed
// then reads 1. A slot without PostWave gets its interleave scratch here too
// (channels x kInterleaveFrames); longer blocks run through it in pieces.
// A plug-in whose library is not loaded is never called and passes. Every
// call goes through CallPlug: a plug-in that throws leaves the pass running.
//
// The routines on one slot's state (SetupIE ... ProcessSEBlock below) serve
// the wave editor's offline runs as well.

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

// Frames of the interleave scratch: the longest block the wave editor runs.
inline constexpr int32_t kInterleaveFrames = 8192;

// An insertion slot's state: the built-in state and, for a plug-in slot,
// the copy of its record and its interleave scratch (two channels).
struct IESlot {
  TIEState State;
  TPlugRec Plug;
  std::unique_ptr<float[]> Scratch;
};

// A system slot's state on one pair; a plug-in slot's (on pair 0) serves
// every channel, its scratch kMaxOutChannels channels wide.
struct SESlot {
  TSEState State;
  TPlugRec Plug;
  std::unique_ptr<float[]> Scratch;
};

// The built-in effects' view of a slot record.
EffectSetting SettingOf(const TEffectSlot& rec);

void SetupIE(const TEffectSlot& rec, IESlot& slot, const EffectContext& cx);
void FreeIE(IESlot& slot);
// One channel buffer, as the dsp routine; a plug-in slot gets PostWave with
// one pointer buf + first (else PostWaveData in place).
void ProcessIEBlock(float* buf, IESlot& slot, int32_t first, int32_t last, bool& running, bool& produced, bool silent,
                    const EffectContext& cx);
// A plug-in slot serving count channels at once (see EffectRuntime).
void ProcessIEPlugin(float* const* chans, int32_t count, IESlot& slot, int32_t first, int32_t last, bool& running,
                     bool& produced, bool silent, const EffectContext& cx);

void SetupSE(const TEffectSlot& rec, SESlot& slot, int32_t pair, const EffectContext& cx);
void FreeSE(SESlot& slot);
// A built-in type: chans[0], chans[1] of its pair. A plug-in slot: chans
// holds channels pointers (the bus's or output's every channel).
void ProcessSEBlock(float* const* chans, int32_t channels, SESlot& slot, int32_t first, int32_t last, bool& running,
                    bool& produced, bool silent, const EffectContext& cx);

class EffectStates final : public EffectRuntime {
 public:
  static constexpr int kPairs = 4;

  // The rate, the output's channel count and the engine buffer's length are
  // read from engine at every call. The outside library is bound by name
  // (tests name a stand-in) and released with the object.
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

  Run IERun(int track, int slot) const override;
  const TPlugRec* IEPlugin(int track, int slot) const override;
  void ProcessIEBlock(int track, int slot, float* buf, int32_t first, int32_t last, bool& running, bool& produced,
                      bool silent) override;
  void ProcessIEPlugin(int track, int slot, float* const* chans, int32_t count, int32_t first, int32_t last,
                       bool& running, bool& produced, bool silent) override;
  bool SEActive(int bus, int slot) const override;
  void ProcessSESlot(int bus, int slot, float* const* chans, int32_t channels, int32_t first, int32_t last) override;

  void UpgradeIEParams(TEffectSlot& slot, int32_t sampleRate) const override;
  void UpgradeSEParams(TEffectSlot& slot, int32_t sampleRate) const override;

  // The states themselves (tests; null out of range).
  IESlot* Track(int track, int slot);
  SESlot* Bus(int bus, int slot, int pair);

 private:
  const IESlot* TrackState(int track, int slot) const;
  const SESlot* BusState(int bus, int slot, int pair) const;

  EngineShared& engine_;
  OutsideEffectsLibrary outside_;
  std::atomic<bool> hiRes_{false};
  const EffectTypeTable* types_ = nullptr;
  std::unique_ptr<IESlot[]> tracks_;  // [track * kEffectSlotCount + slot]
  std::unique_ptr<SESlot[]> buses_;   // [((bus + 8) * kEffectSlotCount + slot) * kPairs + pair]
  std::unique_ptr<float[]> partner_;  // the zeroed partner of an odd last channel
};

}  // namespace tw
