#pragma once
// The plug-in branch of the effect slots: for every insert slot of a track
// and every slot of a bus or master that holds a plug-in, the copy of its
// TPlugRec that the mix pass calls, taken when the slot is set up. Built-in
// effect codes are the effect runtime's (audio/effect_runtime.h); the engine
// asks this table only for plug-in slots.
//
// Set-up clears the instance (Clear) and primes it with a call of zero
// frames, so the plug-in takes the rate (and recalculates whatever it
// recalculates for it) on the user-interface thread, never in a pass.
// Processing calls PostWave, else PostWaveData: one channel in place, more on
// an interleaved scratch made once here (for all eight channels of an
// output): a bus's or master's slot hands it every channel of the output, a
// track's slot two at most (a linked group of more tracks reaches such a
// plug-in only through PostWave). Every call goes through CallPlug, so a
// plug-in that throws leaves the pass running.
//
// Threads. Set-up and release run on the user-interface thread while the mix
// pass is held off (the slot busy counter) or the engine is closed; the
// processing calls run inside the mix pass and never allocate, lock or wait.
// Calls into one instance therefore never overlap.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/mix_records.h"
#include "core/playback/plug_rec.h"

namespace tw {

// Frames of the largest engine buffer.
constexpr int32_t kMaxEngineFrames = 8192;

struct PluginSlotState {
  uint8_t Active = 0;  // set up from an On plug-in slot whose instance is loaded
  TPlugRec Plug;       // the copy the mix pass calls
};

class PluginSlots {
 public:
  // rate: the project rate, read at set-up and by every call.
  explicit PluginSlots(const std::atomic<int32_t>& rate);
  PluginSlots(const PluginSlots&) = delete;
  PluginSlots& operator=(const PluginSlots&) = delete;

  // ---- user-interface thread, the mix pass held off
  // Frees the slot's state (Stop when active); when the slot is On and holds
  // a loaded plug-in: copies its record, Clear, the priming call (channels:
  // those the mix pass hands the slot: for a track 1, or every track of the
  // linked group it leads; the output's channel count for a bus or master;
  // to PostWaveData of a track's slot at most two).
  void SetupIE(int track, int slot, const TEffectSlot& rec, int channels);
  void FreeIE(int track, int slot);
  void SetupSE(int bus, int slot, const TEffectSlot& rec, int channels);
  void FreeSE(int bus, int slot);
  void FreeAll();

  // ---- the mix pass
  const PluginSlotState& IE(int track, int slot) const { return ie_[Index(track, slot)]; }
  const PluginSlotState& SE(int bus, int slot) const { return se_[BusIndex(bus, slot)]; }
  // One track's slot over samples first..last of buf. With audible true and
  // running false (never from the mix pass, which passes both true) the
  // whole buffer is cleared first and both set, so a tail rings on.
  void ProcessIEBlock(int track, int slot, float* buf, int32_t first, bool audible, bool& running,
                      bool& produced, int32_t last);
  // The lead track's slot over count channels of a linked group at once:
  // PostWave with the channel pointers advanced by first, else PostWaveData
  // in place for one channel or interleaved for two; other counts without
  // PostWave pass unprocessed.
  void ProcessIEPlugin(float* const* chans, int32_t count, bool audible, bool& running, bool& produced,
                       int32_t last, int32_t first, int track, int slot);
  // A bus or master slot over all its channels at once: PostWave, else
  // PostWaveData on all of them interleaved.
  void ProcessSEBlock(float* const* chans, int32_t channels, int bus, int slot, int32_t first, bool audible,
                      bool& running, bool& produced, int32_t last);

  // How many calls of every kind reached a plug-in (for tests and diagnosis).
  int64_t Calls() const { return calls_.load(); }

 private:
  static size_t Index(int track, int slot) { return static_cast<size_t>(track * kEffectSlotCount + slot); }
  static size_t BusIndex(int bus, int slot) {
    return static_cast<size_t>((bus + kMasterCount) * kEffectSlotCount + slot);
  }
  // interleaved: how many channels PostWaveData may be handed at once.
  void Setup(PluginSlotState& s, const TEffectSlot& rec, int channels, int32_t interleaved);
  void Free(PluginSlotState& s);
  void Run(const TPlugRec& plug, float* const* chans, int32_t count, int32_t first, int32_t last,
           int32_t interleaved);

  const std::atomic<int32_t>& rate_;
  std::array<PluginSlotState, kAudioTrackCount * kEffectSlotCount> ie_;
  std::array<PluginSlotState, kBusRecordCount * kEffectSlotCount> se_;
  std::unique_ptr<float[]> interleaved_;  // kMaxOutChannels x kMaxEngineFrames
  std::unique_ptr<float[]> silence_;      // kMaxEngineFrames zeros, for priming
  std::atomic<int64_t> calls_{0};
};

}  // namespace tw
