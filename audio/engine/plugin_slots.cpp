#include "audio/engine/plugin_slots.h"

#include <algorithm>

#include "audio/samplefiles/buffer_kernels.h"

namespace tw {

namespace {
// The most channels PostWaveData is handed interleaved: a track's slot one or
// two, a bus's or master's every channel of the output.
constexpr int32_t kInsertInterleaved = 2;
constexpr int32_t kSystemInterleaved = kMaxOutChannels;
}  // namespace

PluginSlots::PluginSlots(const std::atomic<int32_t>& rate)
    : rate_(rate),
      interleaved_(new float[static_cast<size_t>(kSystemInterleaved) * kMaxEngineFrames]()),
      silence_(new float[kMaxEngineFrames]()) {}

void PluginSlots::Free(PluginSlotState& s) {
  if (s.Active) CallPlug(s.Plug.Stop);
  s.Active = 0;
  s.Plug = TPlugRec{};
}

void PluginSlots::Setup(PluginSlotState& s, const TEffectSlot& rec, int channels, int32_t interleaved) {
  Free(s);
  if (!rec.On || rec.EffectType != EFX_PLUGIN || !rec.Plug.Loaded) return;
  s.Plug = rec.Plug;
  CallPlug(s.Plug.Clear);
  // The priming call: zero frames at the project rate, with the channels the
  // processing calls will bring (a plug-in that lays its memory out by the
  // channel count does so here, on this thread).
  float* chans[kMaxPluginChannels];
  channels = std::clamp(channels, 1, kMaxPluginChannels);
  for (int c = 0; c < channels; ++c) chans[c] = silence_.get();
  const int32_t rate = rate_.load();
  if (s.Plug.PostWave)
    CallPlug(s.Plug.PostWave, chans, rate, channels, 0);
  else
    CallPlug(s.Plug.PostWaveData, silence_.get(), rate, std::min(channels, interleaved), 0);
  s.Active = 1;
}

void PluginSlots::SetupIE(int track, int slot, const TEffectSlot& rec, int channels) {
  if (!IsValidTrack(track) || slot < 0 || slot >= kEffectSlotCount) return;
  Setup(ie_[Index(track, slot)], rec, channels, kInsertInterleaved);
}

void PluginSlots::FreeIE(int track, int slot) {
  if (!IsValidTrack(track) || slot < 0 || slot >= kEffectSlotCount) return;
  Free(ie_[Index(track, slot)]);
}

void PluginSlots::SetupSE(int bus, int slot, const TEffectSlot& rec, int channels) {
  if (!IsValidBus(bus) || slot < 0 || slot >= kEffectSlotCount) return;
  Setup(se_[BusIndex(bus, slot)], rec, channels, kSystemInterleaved);
}

void PluginSlots::FreeSE(int bus, int slot) {
  if (!IsValidBus(bus) || slot < 0 || slot >= kEffectSlotCount) return;
  Free(se_[BusIndex(bus, slot)]);
}

void PluginSlots::FreeAll() {
  for (PluginSlotState& s : ie_) Free(s);
  for (PluginSlotState& s : se_) Free(s);
}

// PostWave with every channel, else PostWaveData: one channel in place, up
// to `interleaved` channels interleaved (and split back); more pass.
void PluginSlots::Run(const TPlugRec& plug, float* const* chans, int32_t count, int32_t first, int32_t last,
                      int32_t interleaved) {
  if (!plug.Loaded || last < first || count < 1) return;
  const int32_t frames = last - first + 1;
  const int32_t rate = rate_.load();
  calls_.fetch_add(1, std::memory_order_relaxed);
  if (plug.PostWave) {
    float* moved[kMaxPluginChannels];
    const int32_t n = std::min(count, kMaxPluginChannels);
    for (int c = 0; c < n; ++c) moved[c] = chans[c] + first;
    CallPlug(plug.PostWave, moved, rate, n, frames);
  } else if (count == 1) {
    CallPlug(plug.PostWaveData, chans[0] + first, rate, 1, frames);
  } else if (count <= std::min(interleaved, kSystemInterleaved) && frames <= kMaxEngineFrames) {
    float* scratch = interleaved_.get();
    InterleaveFloats(chans, scratch, first, count, last);
    CallPlug(plug.PostWaveData, scratch, rate, count, frames);
    DeinterleaveFloats(scratch, chans, first, count, last);
  }
}

namespace {
// The tail case: a plug-in asked to run while audible and not yet running
// starts from a cleared buffer.
void StartTail(float* const* chans, int32_t count, bool audible, bool& running, bool& produced, int32_t frames) {
  if (!audible || running) return;
  for (int c = 0; c < count; ++c) ZeroFloats(chans[c], 0, frames - 1);
  running = true;
  produced = true;
}
}  // namespace

void PluginSlots::ProcessIEBlock(int track, int slot, float* buf, int32_t first, bool audible, bool& running,
                                 bool& produced, int32_t last) {
  const PluginSlotState& s = IE(track, slot);
  if (!s.Active || last < first) return;
  float* chans[1] = {buf};
  StartTail(chans, 1, audible, running, produced, last + 1);
  Run(s.Plug, chans, 1, first, last, kInsertInterleaved);
}

void PluginSlots::ProcessIEPlugin(float* const* chans, int32_t count, bool audible, bool& running,
                                  bool& produced, int32_t last, int32_t first, int track, int slot) {
  const PluginSlotState& s = IE(track, slot);
  if (!s.Active || last < first) return;
  StartTail(chans, count, audible, running, produced, last + 1);
  Run(s.Plug, chans, count, first, last, kInsertInterleaved);
}

void PluginSlots::ProcessSEBlock(float* const* chans, int32_t channels, int bus, int slot, int32_t first,
                                 bool audible, bool& running, bool& produced, int32_t last) {
  const PluginSlotState& s = SE(bus, slot);
  if (!s.Active || last < first) return;
  StartTail(chans, channels, audible, running, produced, last + 1);
  Run(s.Plug, chans, channels, first, last, kSystemInterleaved);
}

}  // namespace tw
