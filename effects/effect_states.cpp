/*
 * Owns one insertion state per track slot and, per bus slot, kPairs system states, one per channel
 * pair, in arrays allocated once. Each call checks its indices and passes the slot record,
 * converted by SettingOf, to the slot engine's functions together with an EffectContext. That
 * context is rebuilt at every call from the engine's shared block, the HiResEFX flag, the outside
 * library and the optional type table. A bus slot is processed pair by pair, and an odd last
 * channel is run beside the zeroed partner_ buffer.
 */
#include "effects/effect_states.h"

#include <algorithm>
#include <cstring>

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
// One state per track and slot; kBusStates multiplies again by kPairs.
constexpr size_t kTrackStates = static_cast<size_t>(kAudioTrackCount) * kEffectSlotCount;
constexpr size_t kBusStates = static_cast<size_t>(kBusRecordCount) * kEffectSlotCount * EffectStates::kPairs;
}  // namespace

// The trailing () zero-initialises partner_; each piece is also cleared again before use.
EffectStates::EffectStates(EngineShared& engine, const std::string& outsideLibrary)
    : engine_(engine),
      outside_(outsideLibrary),
      tracks_(new TIEState[kTrackStates]),
      buses_(new TSEState[kBusStates]),
      partner_(new float[kPartnerFrames]()) {}

EffectStates::~EffectStates() { FreeAll(); }

// Relaxed loads suffice because each value is read on its own; a change is picked up at the next
// call.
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

// Shares the range checks of the const look-ups; null comes back for any index out of range.
TIEState* EffectStates::Track(int track, int slot) { return const_cast<TIEState*>(TrackState(track, slot)); }

TSEState* EffectStates::Bus(int bus, int slot, int pair) { return const_cast<TSEState*>(BusState(bus, slot, pair)); }

const TIEState* EffectStates::TrackState(int track, int slot) const {
  if (!IsValidTrack(track) || slot < 0 || slot >= kEffectSlotCount) return nullptr;
  return &tracks_[static_cast<size_t>(track * kEffectSlotCount + slot)];
}

const TSEState* EffectStates::BusState(int bus, int slot, int pair) const {
  if (!IsValidBus(bus) || slot < 0 || slot >= kEffectSlotCount || pair < 0 || pair >= kPairs) return nullptr;
  // The bus number is shifted by kMasterCount before the slot and pair are added, giving the index
  // ((bus + kMasterCount) * kEffectSlotCount + slot) * kPairs + pair.
  return &buses_[static_cast<size_t>(((bus + kMasterCount) * kEffectSlotCount + slot) * kPairs + pair)];
}

// An out-of-range track or slot is ignored; the set-up and free calls below do the same.
void EffectStates::FreeIE(int track, int slot) {
  if (TIEState* s = Track(track, slot)) tw::FreeIE(*s);
}

void EffectStates::SetupIE(int track, int slot, const TEffectSlot& rec) {
  if (TIEState* s = Track(track, slot)) tw::SetupIE(SettingOf(rec), *s, Context());
}

void EffectStates::FreeSE(int bus, int slot, int pair) {
  if (TSEState* s = Bus(bus, slot, pair)) tw::FreeSE(*s);
}

void EffectStates::SetupSE(int bus, int slot, const TEffectSlot& rec, int pair) {
  if (TSEState* s = Bus(bus, slot, pair)) tw::SetupSE(SettingOf(rec), *s, pair, Context());
}

// Frees every state, used or not; the destructor calls it as well.
void EffectStates::FreeAll() {
  for (size_t i = 0; i < kTrackStates; ++i) tw::FreeIE(tracks_[i]);
  for (size_t i = 0; i < kBusStates; ++i) tw::FreeSE(buses_[i]);
}

bool EffectStates::IEActive(int track, int slot) const {
  const TIEState* s = TrackState(track, slot);
  return s != nullptr && s->Active;
}

void EffectStates::ProcessIEBlock(int track, int slot, float* buf, int32_t first, int32_t last, bool& running,
                                  bool& produced, bool silent) {
  TIEState* s = Track(track, slot);
  if (s != nullptr && s->Active) tw::ProcessIEBlock(buf, *s, first, last, running, produced, silent, Context());
}

// A bus slot counts as active exactly when its pair-0 state is active.
bool EffectStates::SEActive(int bus, int slot) const {
  const TSEState* s = BusState(bus, slot, 0);
  return s != nullptr && s->Active;
}

void EffectStates::ProcessSESlot(int bus, int slot, float* const* chans, int32_t channels, int32_t first,
                                 int32_t last) {
  // Any bad argument makes the call do nothing; the buffers are left untouched.
  if (!SEActive(bus, slot) || chans == nullptr || channels < 1 || channels > kMaxOutChannels || first < 0 ||
      first > last)
    return;
  const EffectContext cx = Context();
  // (channels + 1) / 2 pairs: 5 channels give 3 pairs, and the last pair holds only channel 4.
  for (int p = 0; p < (channels + 1) / 2; ++p) {
    TSEState& s = *Bus(bus, slot, p);
    bool running = true, produced = true;
    if (2 * p + 1 < channels) {
      float* pair[2] = {chans[2 * p], chans[2 * p + 1]};
      tw::ProcessSEBlock(pair, s, first, last, running, produced, false, cx);
      continue;
    }
    // The odd last channel beside a zeroed partner, in pieces the partner holds.
    for (int32_t from = first; from <= last; from += kPartnerFrames) {
      // first 0 and last 20000 give pieces 0..8191, 8192..16383 and 16384..20000. Each piece runs
      // on the channel pointer offset to its start, with frames 0..to - from. running is reset per
      // piece, while produced carries over.
      const int32_t to = std::min(last, from + kPartnerFrames - 1);
      std::memset(partner_.get(), 0, static_cast<size_t>(to - from + 1) * sizeof(float));
      float* pair[2] = {chans[2 * p] + from, partner_.get()};
      running = true;
      tw::ProcessSEBlock(pair, s, 0, to - from, running, produced, false, cx);
    }
  }
}

// A function-local static, so it is made on the first call and shared by every later one.
EffectStates& LiveEffectStates() {
  static EffectStates states(LiveEngineShared());
  return states;
}

// Only Params is copied back; On and EffectType of the slot are left untouched.
void EffectStates::UpgradeIEParams(TEffectSlot& slot, int32_t sampleRate) const {
  EffectSetting s = SettingOf(slot);
  tw::UpgradeIEParams(s, sampleRate);
  std::memcpy(slot.Params, s.Params, sizeof slot.Params);
}

void EffectStates::UpgradeSEParams(TEffectSlot& slot, int32_t sampleRate) const {
  EffectSetting s = SettingOf(slot);
  tw::UpgradeSEParams(s, sampleRate);
  std::memcpy(slot.Params, s.Params, sizeof slot.Params);
}

}  // namespace tw
