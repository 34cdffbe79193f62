// Storing effect slots of tracks, buses and masters (binding plug-in
// instances), rebuilding a slot's running effect, and reconciling the loaded
// plug-in instances with the slots that still refer to them.
//
// A slot record and its plug-in instance are read by the mix pass, so they
// change only while the pass is held off by the slot busy counter; every call
// into an instance from here (SetText, Hide) is made under that hold-off too.

#include <string>
#include <utility>
#include <vector>

#include "audio/audio_project.h"
#include "audio/engine/plugin_slots.h"

namespace tw {

int AudioProject::FindRegisteredPlugin(std::string_view longName) const {
  const int n = host_->PluginCount();
  for (int i = 0; i < n; ++i)
    if (host_->GetPluginLongName(i) == longName) return i;
  return -1;
}

namespace {

// Binds the registered plug-in into slot.Plug and names its place; false
// when nothing could be loaded (the slot keeps its record, silent).
bool BindPlugin(PluginHost& host, TEffectSlot& slot, int regIndex, const std::string& text) {
  if (!host.LoadPlugin(slot.Plug, host.GetPluginPath(regIndex), true)) return false;
  if (!slot.Plug.Loaded) return true;
  // A record kept while its plug-in was not loaded hands its block over.
  if (const int32_t kept = std::exchange(slot.Plug.KeptBlock, 0); kept != 0) {
    const std::vector<uint8_t> block = KeptPluginBlock(kept);
    SetPluginData(slot.Plug, block.data(), block.size());
  }
  CallPlug(slot.Plug.SetText, text.c_str());
  return true;
}

}  // namespace

void AudioProject::SetATrackEffect(int t, int slot, const TEffectSlot& s) {
  if (!IsValidTrack(t) || slot < 0 || slot >= kEffectSlotCount) return;
  const int layer = EngineLayerIndex();
  AudioLayer& L = Layer(layer);
  bool suspended = false;
  const bool created = !L.Used(t);
  if (created) {
    suspended = SuspendIfOpen();
    AllocTrack(layer, t);
  }
  TATrackData* rec = L.Track(t);
  int regIndex = -1;
  {
    EditGuard hold(engine_.Busy(kBusySlot), "Timeout at SetATrackEffect()");
    rec->Slots[slot] = s;
    if (engine_.EngineOpen()) mix_->Track(t).SlotPending[slot].store(1);
    if (s.EffectType == EFX_PLUGIN) {
      regIndex = FindRegisteredPlugin(s.Plug.Name.View());
      if (regIndex >= 0)
        BindPlugin(*host_, rec->Slots[slot], regIndex,
                   "Track " + std::to_string(t + 1) + "-" + std::to_string(slot + 1));
    }
    if (engine_.EngineOpen()) SetupATrackSlotEffect(t, slot);
  }
  if (layer == kLiveLayer && IsATrackLinked(t + 1) && s.EffectType != EFX_PLUGIN &&
      s.EffectType != EFX_NONE)
    SetATrackEffect(t + 1, slot, s);

  if (created && regIndex >= 0) {
    const int synth = host_->PluginIsSynth(regIndex);
    if (synth == 1) {
      rec->Pan = 0;
    } else if (synth == 2 && t + 1 < kAudioTrackCount && !L.Used(t + 1)) {
      AllocTrack(layer, t + 1)->Flags |= ATF_LINKED;  // a stereo synth takes two tracks
      mix_->PublishTrack(t + 1, L.Track(t + 1));
      if (layer == kLiveLayer) MarkATrackChanged(t + 1);
    }
  }
  mix_->PublishTrack(t, rec);
  if (layer == kLiveLayer) {
    MarkATrackChanged(t);
    PublishATrackChanges();
  }
  Resume(suspended);
  if (slot == 0) MarkMidiTracksOnPort(64 + t);
}

namespace {
template <class TRec>
bool CopySlot(const TRec* rec, int slot, TEffectSlot& out) {
  if (!rec || slot < 0 || slot >= kEffectSlotCount) return false;
  out = rec->Slots[slot];
  return true;
}
}  // namespace

bool AudioProject::GetATrackEffect(int t, int slot, TEffectSlot& out) const {
  return CopySlot(Layer(EngineLayerIndex()).Track(t), slot, out);
}

namespace {

// The channels a track's plug-in slot is handed by the mix pass: the lead of
// a linked group runs every enabled track of the group at once, unless the
// same slot of another track of the group runs too; then, as any other
// track, its own.
int SlotChannels(const AudioLayer& L, int t, int slot) {
  auto active = [&](int u) {
    const TATrackData* r = L.Track(u);
    return r != nullptr && (r->Flags & ATF_ENABLED);
  };
  auto linked = [&](int u) { return active(u) && (L.Track(u)->Flags & ATF_LINKED); };
  if (linked(t) && t > 0 && active(t - 1)) return 1;
  int n = 1;
  while (n < kMaxPluginChannels && t + n < kAudioTrackCount && linked(t + n)) {
    const TEffectSlot& other = L.Track(t + n)->Slots[slot];
    if (other.On && other.EffectType != EFX_NONE) return 1;
    ++n;
  }
  return n;
}

}  // namespace

void AudioProject::SetupATrackSlotEffect(int t, int slot) {
  TATrackData* rec = EngineLayer().Track(t);
  if (!rec || slot < 0 || slot >= kEffectSlotCount) return;
  Effects().FreeIE(t, slot);
  if (pluginSlots_) pluginSlots_->FreeIE(t, slot);
  if (rec->Slots[slot].On) {
    Effects().SetupIE(t, slot, rec->Slots[slot]);
    if (pluginSlots_) pluginSlots_->SetupIE(t, slot, rec->Slots[slot], SlotChannels(EngineLayer(), t, slot));
    mix_->Track(t).SlotPending[slot].store(0);
  }
}

void AudioProject::SetBusEffect(int bus, int slot, const TEffectSlot& s) {
  const int layer = EngineLayerIndex();
  TABusData* rec = Layer(layer).Bus(bus);
  if (!rec || slot < 0 || slot >= kEffectSlotCount) return;
  {
    EditGuard hold(engine_.Busy(kBusySlot), "Timeout at SetBusEffect()");
    rec->Slots[slot] = s;
    if (engine_.EngineOpen()) mix_->Bus(bus).SlotPending[slot].store(1);
    if (s.EffectType == EFX_PLUGIN) {
      const int regIndex = FindRegisteredPlugin(s.Plug.Name.View());
      const std::string text = bus >= 0 ? "Bus " + std::to_string(bus + 1) + "-" + std::to_string(slot + 1)
                                        : "Master " + std::to_string(bus + 9) + "-" + std::to_string(slot + 1);
      if (regIndex >= 0) BindPlugin(*host_, rec->Slots[slot], regIndex, text);
    }
    if (engine_.EngineOpen()) SetupBusSlotEffect(bus, slot);
  }
  mix_->PublishBus(bus, rec);
  if (layer == kLiveLayer) {
    MarkBusChanged(bus);
    PublishATrackChanges();
  }
}

bool AudioProject::GetBusEffect(int bus, int slot, TEffectSlot& out) const {
  return CopySlot(Layer(EngineLayerIndex()).Bus(bus), slot, out);
}

void AudioProject::SetupBusSlotEffect(int bus, int slot) {
  TABusData* rec = EngineLayer().Bus(bus);
  if (!rec || slot < 0 || slot >= kEffectSlotCount) return;
  const int pairs = (ChannelsOfSurroundMode(surroundMode_) + 1) / 2;
  for (int p = 0; p < pairs; ++p) Effects().FreeSE(bus, slot, p);
  if (pluginSlots_) pluginSlots_->FreeSE(bus, slot);
  const TEffectSlot& s = rec->Slots[slot];
  if (!s.On) return;
  if (s.EffectType == EFX_PLUGIN) {
    Effects().SetupSE(bus, slot, s, 0);  // a plug-in handles every channel at once
    if (pluginSlots_) pluginSlots_->SetupSE(bus, slot, s, ChannelsOfSurroundMode(surroundMode_));
  } else {
    for (int p = 0; p < pairs; ++p) Effects().SetupSE(bus, slot, s, p);
  }
  mix_->Bus(bus).SlotPending[slot].store(0);
}

// ------------------------------------------------------------ reconciliation

void AudioProject::CallHides(const std::vector<TPlugRec>& recs, bool waited) {
  if (recs.empty()) return;
  // Calls into an instance never overlap the mix pass's PostWave.
  if (!waited) engine_.Busy(kBusySlot).WaitOut("Timeout at CheckPlugIn()");
  for (const TPlugRec& rec : recs)
    CallPlug(rec.Hide);
}

void AudioProject::CheckPlugIn(bool skipScan, bool noWait) {
  // Without waiting the counter goes up at once; the wait for the mix pass
  // comes only before an instance is called (CallHides).
  BusyGate& slots = engine_.Busy(kBusySlot);
  if (noWait)
    slots.Hold();
  else
    slots.Raise("Timeout at CheckPlugIn()");

  const int count = host_->PluginCopyCount();
  std::vector<TPlugRec> copies;
  copies.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) copies.push_back(host_->PluginCopy(i));
  std::vector<bool> referenced(copies.size(), false);
  std::vector<TPlugRec> hides;

  auto visit = [&](int layer, const TEffectSlot& slot) {
    if (slot.EffectType != EFX_PLUGIN || slot.Plug.LoadedPath.empty()) return;
    for (size_t i = 0; i < copies.size(); ++i) {
      if (!(copies[i].LoadedPath == slot.Plug.LoadedPath)) continue;
      if (layer != kLiveLayer && !referenced[i]) hides.push_back(copies[i]);
      referenced[i] = true;
    }
  };
  auto walk = [&](int layer) {
    const AudioLayer& L = *layers_[static_cast<size_t>(layer)];
    for (int t = 0; t < kAudioTrackCount; ++t)
      if (const TATrackData* rec = L.Track(t))
        for (const TEffectSlot& s : rec->Slots) visit(layer, s);
    if (!L.BusesExist) return;
    for (int b = -kMasterCount; b < kBusCount; ++b)
      for (const TEffectSlot& s : L.Bus(b)->Slots) visit(layer, s);
  };

  if (!skipScan && count > 0) {
    walk(kLiveLayer);
    walk(kClipboardLayer);
    // The undo places that hold a step, in layer order.
    std::array<bool, kAudioUndoSlots> holds{};
    for (int k = 1; k <= undoCount_; ++k) holds[static_cast<size_t>((undoPos_ - k + kAudioUndoSlots) % kAudioUndoSlots)] = true;
    for (int k = 1; k <= redoCount_; ++k) holds[static_cast<size_t>((undoPos_ + k) % kAudioUndoSlots)] = true;
    if (undoneLast_) holds[static_cast<size_t>(undoPos_)] = true;
    for (int slot = 0; slot < kAudioUndoSlots; ++slot)
      if (holds[static_cast<size_t>(slot)]) walk(UndoSlotLayerIndex(slot));
  }

  std::vector<size_t> unused;
  for (size_t i = copies.size(); i-- > 0;)
    if (!referenced[i]) unused.push_back(i);
  const bool unload = !engine_.EngineOpen() && !noWait;
  for (size_t i : unused)
    if (!unload) hides.push_back(copies[i]);
  CallHides(hides, !noWait);
  if (unload)
    for (size_t i : unused) host_->UnloadPlugin(copies[i], true);

  slots.Lower();
}

}  // namespace tw
