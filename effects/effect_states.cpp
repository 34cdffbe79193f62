#include "effects/effect_states.h"

#include <algorithm>
#include <cstring>

#include "audio/samplefiles/buffer_kernels.h"
#include "effects/dsp/effect_upgrade.h"

namespace tw {

EffectSetting SettingOf(const TEffectSlot& rec) {
  EffectSetting s;
  s.On = rec.On;
  s.EffectType = rec.EffectType;
  std::memcpy(s.Params, rec.Params, sizeof s.Params);
  return s;
}

namespace {

// ------------------------------------------------------------ plug-in slots

// Clear, the zero-frame call with primeChannels, the record copied, and
// the interleave scratch of scratchChannels when the plug-in has no PostWave.
template <class State>
void SetupPluginSlot(const TPlugRec& plug, State& state, TPlugRec& copy, std::unique_ptr<float[]>& scratch,
                     int32_t primeChannels, int32_t scratchChannels, const EffectContext& cx) {
  state.Primed = 0;
  state.WorkMissing = 0;
  state.Process = nullptr;
  state.EffectType = kEfxPlugin;
  copy = plug;
  if (plug.Loaded) {
    CallPlug(plug.Clear);
    if (plug.PostWave != nullptr)
      CallPlug(plug.PostWave, nullptr, cx.SampleRate, primeChannels, 0);
    else
      CallPlug(plug.PostWaveData, nullptr, cx.SampleRate, primeChannels, 0);
    state.Primed = 1;
    if (plug.PostWave == nullptr)
      scratch.reset(new float[static_cast<size_t>(scratchChannels) * static_cast<size_t>(kInterleaveFrames)]());
  }
  FillCoefD(state);
  state.Active = 1;
}

// The release of a plug-in slot: Stop, the record and scratch dropped.
template <class Slot>
void FreePluginSlot(Slot& slot) {
  slot.State.Active = 0;
  if (slot.Plug.Loaded) CallPlug(slot.Plug.Stop);
  slot.Plug = TPlugRec{};
  slot.Scratch.reset();
  slot.State.EffectType = kEfxNone;
}

// PostWaveData over frames first..last of channels buffers, through the
// interleave scratch, in pieces of at most kInterleaveFrames.
void InterleavedCall(const TPlugRec& plug, float* const* chans, int32_t channels, float* scratch, int32_t first,
                     int32_t last, int32_t rate) {
  for (int32_t from = first; from <= last; from += kInterleaveFrames) {
    const int32_t to = std::min(last, from + kInterleaveFrames - 1);
    InterleaveFloats(chans, scratch, from, channels, to);
    CallPlug(plug.PostWaveData, scratch, rate, channels, to - from + 1);
    DeinterleaveFloats(scratch, chans, from, channels, to);
  }
}

// PostWave with the channel pointers advanced by first.
void ChannelsCall(const TPlugRec& plug, float* const* chans, int32_t channels, int32_t first, int32_t last,
                  int32_t rate) {
  float* moved[kMaxOutChannels];
  for (int32_t c = 0; c < channels; ++c) moved[c] = chans[c] + first;
  CallPlug(plug.PostWave, moved, rate, channels, last - first + 1);
}

}  // namespace

// ------------------------------------------------------------- insertion

void SetupIE(const TEffectSlot& rec, IESlot& slot, const EffectContext& cx) {
  const TEffectSlot& p = rec;  // the record is read, never written
  if (slot.State.Active) FreeIE(slot);
  if (p.On == 0) return;
  if (p.EffectType == EFX_PLUGIN) {
    SetupPluginSlot(p.Plug, slot.State, slot.Plug, slot.Scratch, 1, 2, cx);
    return;
  }
  SetupIE(SettingOf(p), slot.State, cx);
}

void FreeIE(IESlot& slot) {
  if (!slot.State.Active) return;
  if (slot.State.EffectType == EFX_PLUGIN)
    FreePluginSlot(slot);
  else
    FreeIE(slot.State);
}

void ProcessIEBlock(float* buf, IESlot& slot, int32_t first, int32_t last, bool& running, bool& produced, bool silent,
                    const EffectContext& cx) {
  TIEState& w = slot.State;
  if (w.EffectType != EFX_PLUGIN) {
    ProcessIEBlock(buf, w, first, last, running, produced, silent, cx);
    return;
  }
  if (!w.Active || first > last || first < 0 || buf == nullptr) return;
  w.Processed = 1;
  if (!running && silent) {
    const int64_t frames = cx.EngineBufSamples / 2;
    if (frames > 0) std::memset(buf, 0, static_cast<size_t>(frames) * sizeof(float));
    running = true;
    produced = true;
  }
  if (!running || !slot.Plug.Loaded) return;
  if (slot.Plug.PostWave != nullptr) {
    float* one[1] = {buf + first};
    CallPlug(slot.Plug.PostWave, one, cx.SampleRate, 1, last - first + 1);
  } else {
    CallPlug(slot.Plug.PostWaveData, buf + first, cx.SampleRate, 1, last - first + 1);
  }
}

void ProcessIEPlugin(float* const* chans, int32_t count, IESlot& slot, int32_t first, int32_t last, bool& running,
                     bool& produced, bool silent, const EffectContext& cx) {
  TIEState& w = slot.State;
  if (!w.Active || last < first || first < 0 || chans == nullptr || count < 1 || count > kMaxOutChannels) return;
  w.Processed = 1;
  const bool plugin = w.EffectType == EFX_PLUGIN;
  if (!running && silent && plugin) {
    running = true;
    produced = true;
    const int64_t frames = cx.EngineBufSamples / 2;
    if (frames > 0)
      for (int32_t c = 0; c < count; ++c) std::memset(chans[c], 0, static_cast<size_t>(frames) * sizeof(float));
  }
  if (!running || !plugin || !slot.Plug.Loaded) return;
  if (slot.Plug.PostWave != nullptr) {
    ChannelsCall(slot.Plug, chans, count, first, last, cx.SampleRate);
  } else if (count == 2 && slot.Scratch) {
    InterleavedCall(slot.Plug, chans, 2, slot.Scratch.get(), first, last, cx.SampleRate);
  } else if (count == 1) {
    CallPlug(slot.Plug.PostWaveData, chans[0] + first, cx.SampleRate, 1, last - first + 1);
  }
}

// ---------------------------------------------------------------- system

void SetupSE(const TEffectSlot& rec, SESlot& slot, int32_t pair, const EffectContext& cx) {
  const TEffectSlot& p = rec;  // the record is read, never written
  if (slot.State.Active) FreeSE(slot);
  if (p.On == 0) return;
  if (p.EffectType == EFX_PLUGIN) {
    SetupPluginSlot(p.Plug, slot.State, slot.Plug, slot.Scratch, std::clamp(cx.OutChannelCount, 1, kMaxOutChannels),
                    kMaxOutChannels, cx);
    return;
  }
  SetupSE(SettingOf(p), slot.State, pair, cx);
}

void FreeSE(SESlot& slot) {
  if (!slot.State.Active) return;
  if (slot.State.EffectType == EFX_PLUGIN)
    FreePluginSlot(slot);
  else
    FreeSE(slot.State);
}

void ProcessSEBlock(float* const* chans, int32_t channels, SESlot& slot, int32_t first, int32_t last, bool& running,
                    bool& produced, bool silent, const EffectContext& cx) {
  TSEState& w = slot.State;
  if (w.EffectType != EFX_PLUGIN) {
    ProcessSEBlock(chans, w, first, last, running, produced, silent, cx);
    return;
  }
  if (!w.Active || first > last || first < 0 || chans == nullptr) return;
  w.Processed = 1;
  if (!running || !slot.Plug.Loaded || channels < 1 || channels > kMaxOutChannels) return;
  if (slot.Plug.PostWave != nullptr)
    ChannelsCall(slot.Plug, chans, channels, first, last, cx.SampleRate);
  else if (slot.Scratch)
    InterleavedCall(slot.Plug, chans, channels, slot.Scratch.get(), first, last, cx.SampleRate);
}

// --------------------------------------------------------------- runtime

EffectStates::EffectStates(EngineShared& engine, const std::string& outsideLibrary)
    : engine_(engine),
      outside_(outsideLibrary),
      tracks_(new IESlot[static_cast<size_t>(kAudioTrackCount) * kEffectSlotCount]),
      buses_(new SESlot[static_cast<size_t>(kBusRecordCount) * kEffectSlotCount * kPairs]),
      partner_(new float[kInterleaveFrames]()) {}

// The work memory of the built-in states; plug-ins are not called (their
// libraries may be gone by now: the engine frees every state when it closes).
EffectStates::~EffectStates() {
  for (size_t i = 0; i < static_cast<size_t>(kAudioTrackCount) * kEffectSlotCount; ++i)
    if (tracks_[i].State.EffectType != EFX_PLUGIN) tw::FreeIE(tracks_[i].State);
  for (size_t i = 0; i < static_cast<size_t>(kBusRecordCount) * kEffectSlotCount * kPairs; ++i)
    if (buses_[i].State.EffectType != EFX_PLUGIN) tw::FreeSE(buses_[i].State);
}

EffectContext EffectStates::Context() const {
  EffectContext cx;
  cx.SampleRate = engine_.ASampleRate.load(std::memory_order_relaxed);
  cx.OutChannelCount = engine_.OutChannelCount.load(std::memory_order_relaxed);
  cx.EngineBufSamples = engine_.EngineBufSamples.load(std::memory_order_relaxed);
  cx.HiResEFX = hiRes_.load(std::memory_order_relaxed);
  cx.Outside = outside_.Loaded() ? &outside_.Entries() : nullptr;
  cx.Types = types_;
  return cx;
}

IESlot* EffectStates::Track(int track, int slot) {
  return const_cast<IESlot*>(TrackState(track, slot));
}

SESlot* EffectStates::Bus(int bus, int slot, int pair) { return const_cast<SESlot*>(BusState(bus, slot, pair)); }

const IESlot* EffectStates::TrackState(int track, int slot) const {
  if (!IsValidTrack(track) || slot < 0 || slot >= kEffectSlotCount) return nullptr;
  return &tracks_[static_cast<size_t>(track * kEffectSlotCount + slot)];
}

const SESlot* EffectStates::BusState(int bus, int slot, int pair) const {
  if (!IsValidBus(bus) || slot < 0 || slot >= kEffectSlotCount || pair < 0 || pair >= kPairs) return nullptr;
  return &buses_[static_cast<size_t>(((bus + kMasterCount) * kEffectSlotCount + slot) * kPairs + pair)];
}

void EffectStates::FreeIE(int track, int slot) {
  if (IESlot* s = Track(track, slot)) tw::FreeIE(*s);
}

void EffectStates::SetupIE(int track, int slot, const TEffectSlot& rec) {
  if (IESlot* s = Track(track, slot)) tw::SetupIE(rec, *s, Context());
}

void EffectStates::FreeSE(int bus, int slot, int pair) {
  if (SESlot* s = Bus(bus, slot, pair)) tw::FreeSE(*s);
}

void EffectStates::SetupSE(int bus, int slot, const TEffectSlot& rec, int pair) {
  if (SESlot* s = Bus(bus, slot, pair)) tw::SetupSE(rec, *s, pair, Context());
}

void EffectStates::FreeAll() {
  for (size_t i = 0; i < static_cast<size_t>(kAudioTrackCount) * kEffectSlotCount; ++i) tw::FreeIE(tracks_[i]);
  for (size_t i = 0; i < static_cast<size_t>(kBusRecordCount) * kEffectSlotCount * kPairs; ++i)
    tw::FreeSE(buses_[i]);
}

EffectRuntime::Run EffectStates::IERun(int track, int slot) const {
  const IESlot* s = TrackState(track, slot);
  if (s == nullptr || !s->State.Active) return Run::kNone;
  return s->State.EffectType == EFX_PLUGIN ? Run::kPlugin : Run::kBuiltIn;
}

const TPlugRec* EffectStates::IEPlugin(int track, int slot) const {
  const IESlot* s = TrackState(track, slot);
  return s != nullptr && s->State.Active && s->State.EffectType == EFX_PLUGIN ? &s->Plug : nullptr;
}

void EffectStates::ProcessIEBlock(int track, int slot, float* buf, int32_t first, int32_t last, bool& running,
                                  bool& produced, bool silent) {
  if (IESlot* s = Track(track, slot)) tw::ProcessIEBlock(buf, *s, first, last, running, produced, silent, Context());
}

void EffectStates::ProcessIEPlugin(int track, int slot, float* const* chans, int32_t count, int32_t first,
                                   int32_t last, bool& running, bool& produced, bool silent) {
  if (IESlot* s = Track(track, slot))
    tw::ProcessIEPlugin(chans, count, *s, first, last, running, produced, silent, Context());
}

bool EffectStates::SEActive(int bus, int slot) const {
  const SESlot* s = BusState(bus, slot, 0);
  return s != nullptr && s->State.Active;
}

void EffectStates::ProcessSESlot(int bus, int slot, float* const* chans, int32_t channels, int32_t first,
                                 int32_t last) {
  SESlot* lead = Bus(bus, slot, 0);
  if (lead == nullptr || !lead->State.Active || chans == nullptr || channels < 1 || channels > kMaxOutChannels ||
      first < 0 || first > last)
    return;
  const EffectContext cx = Context();
  bool running = true, produced = true;
  if (lead->State.EffectType == EFX_PLUGIN) {
    tw::ProcessSEBlock(chans, channels, *lead, first, last, running, produced, false, cx);
    return;
  }
  const int pairs = (channels + 1) / 2;
  for (int p = 0; p < pairs; ++p) {
    SESlot& s = *Bus(bus, slot, p);
    running = produced = true;
    if (2 * p + 1 < channels) {
      float* pair[2] = {chans[2 * p], chans[2 * p + 1]};
      tw::ProcessSEBlock(pair, 2, s, first, last, running, produced, false, cx);
      continue;
    }
    // The odd last channel beside a zeroed partner, in pieces the partner holds.
    for (int32_t from = first; from <= last; from += kInterleaveFrames) {
      const int32_t to = std::min(last, from + kInterleaveFrames - 1);
      std::memset(partner_.get(), 0, static_cast<size_t>(to - from + 1) * sizeof(float));
      float* pair[2] = {chans[2 * p] + from, partner_.get()};
      tw::ProcessSEBlock(pair, 2, s, 0, to - from, running, produced, false, cx);
    }
  }
}

void EffectStates::UpgradeIEParams(TEffectSlot& slot, int32_t sampleRate) const {
  if (slot.EffectType == EFX_PLUGIN || slot.EffectType == EFX_NONE) return;
  EffectSetting s = SettingOf(slot);
  tw::UpgradeIEParams(s, sampleRate);
  std::memcpy(slot.Params, s.Params, sizeof slot.Params);
}

void EffectStates::UpgradeSEParams(TEffectSlot& slot, int32_t sampleRate) const {
  if (slot.EffectType == EFX_PLUGIN || slot.EffectType == EFX_NONE) return;
  EffectSetting s = SettingOf(slot);
  tw::UpgradeSEParams(s, sampleRate);
  std::memcpy(slot.Params, s.Params, sizeof slot.Params);
}

}  // namespace tw
