// Reading the audio project file of every version, 100 to 122 (kwf_file.h).
//
// What older versions hold differently, as the reader sees it:
//   100..109  no bus records (the new project's stay); tracks carry no slot
//             records, no sends and an older tail
//   110       bus records for the 8 buses only (the masters stay new)
//   100..111  a legacy single effect after each track's and bus's name;
//             slot records for slots 1..4 only
//   100..112  volumes and sends stored as signed levels, without phase
//             words (volumes of automation points too)
//   100..113  bus records carry no sends
//   100..114  no surround settings, tracks no surround parameters
//   100..115  automation points 100 ms earlier, gliding to the next point
//             (each gets a hold point 100 ms before the next one)
//   100..116  bus records carry no name
//   100..117  no fader groupings
//   100..118  no sound-card mixes and no scene block
//   119       scenes in the older 64-port form
//   100..120  built-in effect parameters in their older form
//   100..121  automation read is switched on for every track

#include <algorithm>
#include <bitset>
#include <cstring>
#include <limits>

#include "audio/effect_runtime.h"
#include "audio/plugin_host.h"
#include "audio/project_file/kwf_file.h"
#include "core/playback/level_table.h"
#include "platform/os/cp932.h"

namespace tw {

KwfContent::KwfContent() : layer(std::make_unique<AudioLayer>()) {}
KwfContent::~KwfContent() = default;

KwfSource KwfContent::Source() const {
  KwfSource s;
  s.head = head;
  s.layer = layer.get();
  s.timing = timing;
  s.midiFaders = &midiFaders;
  s.audioFaders = &audioFaders;
  s.liveMix = liveMix.get();
  for (const auto& m : storedMixes) s.storedMixes.push_back(m.get());
  s.sceneName = sceneName;
  for (const auto& g : scenes) s.scenes.push_back(g.get());
  return s;
}

void DiscardKwfContent(KwfContent& content, PluginHost& host) {
  for (TPlugRec& rec : content.loadedPlugins) host.UnloadPlugin(rec, true);
  content.loadedPlugins.clear();
}

namespace kwf_read {

constexpr char kMagic[4] = {3, 'K', 'W', 'F'};
constexpr int32_t kLegacyEffectType = 0x3200;
constexpr int32_t kLastLevelStep = kLevelSteps - 1;
constexpr size_t kFaderGroupBytes = 256 + kFaderCount;
constexpr size_t kMinMixBytes = 256 + 4;

bool IsLevelStep(int32_t v) { return v >= 0 && v <= kLastLevelStep; }

// The stored pans and phases held to what the model's setters allow: a
// damaged one would otherwise scale a signal without bound. (A level step
// off the table refuses the file.)
int32_t HeldPan(int32_t v) { return std::clamp(v, -256, 256); }
int32_t HeldPhase(int32_t v) { return v < 0 ? -1 : 1; }

// A legacy level of an effect parameter in degrees of the present form.
int32_t LegacyParam(int32_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} * 60 / 64, -180, 180));
}

// A stored path: code page 932 bytes, "\" a separator; as a file-system path
// with "/", ending in "/" when it names a folder.
std::string FolderPath(std::string_view stored) {
  std::string path = Cp932ToUtf8(stored);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

class Reader {
 public:
  Reader(ByteReader& r, const KwfReadTools& tools, KwfContent& out, std::string* error)
      : r_(r), tools_(tools), out_(out), error_(error) {}

  bool Read();

 private:
  bool Fail(std::string text) {
    if (error_ && error_->empty()) *error_ = std::move(text);
    r_.Fail();
    return false;
  }
  bool Short(const char* where) { return Fail(std::string("file ends in ") + where); }

  bool ReadHeader();
  bool ReadTracks();
  bool ReadTrack(int slot, TATrackData& t);
  bool ReadBuses();
  bool ReadBus(int bus, TABusData& b);
  bool ReadLegacyEffect(TEffectSlot& slot0, bool withIgnoredWords);
  bool ReadLevelAndPhase(int32_t& volume, int32_t& phase);
  bool ReadSendPairs(int32_t* sends, int32_t* phases);
  bool ReadSlots(TEffectSlot* slots, bool bus, int owner);
  bool ReadSlot(TEffectSlot& s, bool bus, int owner, int index);
  bool ReadEvents();
  bool ReadEntries();
  bool ReadFaderGroups(TFaderGroups& groups);
  bool ReadMixes();
  bool ReadScenes();

  ByteReader& r_;
  const KwfReadTools& tools_;
  KwfContent& out_;
  std::string* error_;
  int32_t v_ = kKwfVersion;
  int32_t eventCount_ = 0;
};

bool Reader::Read() {
  if (!ReadHeader() || !ReadTracks() || !ReadBuses()) return false;
  if (!r_.I32(eventCount_)) return Short("the event count");
  if (!ReadSongTiming(r_, out_.timing, error_)) return Fail("bad song timing");
  if (!ReadEvents() || !ReadEntries()) return false;
  if (v_ >= 118 && (!ReadFaderGroups(out_.midiFaders) || !ReadFaderGroups(out_.audioFaders))) return false;
  if (v_ >= 119 && (!ReadMixes() || !ReadScenes())) return false;
  return true;
}

bool Reader::ReadHeader() {
  char magic[4] = {};
  if (!r_.Bytes(magic, 4) || std::memcmp(magic, kMagic, 4) != 0) return Fail("not an audio project file");
  if (!r_.I32(v_) || v_ < kKwfOldestVersion || v_ > kKwfVersion) {
    return Fail("unknown version " + std::to_string(v_));
  }
  out_.version = v_;
  AudioProjectHead& h = out_.head;
  std::string folder, linked;
  h.Name.Read(r_);
  h.Comment.Read(r_);
  h.Copyright.Read(r_);
  r_.ShortString(folder, 255);
  r_.ShortString(linked, 255);
  r_.I32(h.SampleRate);
  if (!r_.Ok()) return Short("the project's texts");
  if (h.SampleRate <= 0) return Fail("bad sample rate " + std::to_string(h.SampleRate));
  h.AudioFolder = FolderPath(folder);
  out_.linkedSequenceFile = linked;
  if (v_ >= 115) {
    r_.I32(h.SurroundMode);
    r_.I32(h.FrontAngle);
    r_.I32(h.RearAngle);
    r_.I32(h.ThirdValue);
    if (!r_.Ok()) return Short("the surround settings");
    if (h.SurroundMode < 0 || h.SurroundMode > 3) return Fail("bad surround mode " + std::to_string(h.SurroundMode));
  } else {
    h.SurroundMode = 0;
    h.FrontAngle = 60;
    h.RearAngle = 60;
    h.ThirdValue = 30;
  }
  // The buses of a new project, for the versions that store none (or only
  // some).
  AudioLayer& L = *out_.layer;
  for (int b = -kMasterCount; b < kBusCount; ++b) {
    auto& rec = L.Buses[static_cast<size_t>(b + kMasterCount)];
    rec = std::make_unique<TABusData>();
    InitABusData(*rec, b, tools_.defaultOut);
  }
  L.BusesExist = true;
  return true;
}

bool Reader::ReadTracks() {
  int32_t count = 0;
  if (!r_.I32(count)) return Short("the track count");
  // A track record takes at least its slot, flags and name.
  if (count < 0 || count > kAudioTrackCount || static_cast<size_t>(count) * 27 > r_.Remaining()) {
    return Fail("bad track count " + std::to_string(count));
  }
  std::bitset<kAudioTrackCount> seen;
  AudioLayer& L = *out_.layer;
  for (int32_t i = 0; i < count; ++i) {
    int32_t slot = 0;
    if (!r_.I32(slot)) return Short("the track records");
    if (!IsValidTrack(slot)) return Fail("bad track slot " + std::to_string(slot));
    if (seen[static_cast<size_t>(slot)]) return Fail("track slot " + std::to_string(slot) + " given twice");
    seen[static_cast<size_t>(slot)] = true;
    auto rec = std::make_unique<TATrackData>();
    InitATrackData(*rec, slot, tools_.defaultOut, tools_.defaultIn);
    rec->Params[kParamFrontAngle] = out_.head.FrontAngle;
    rec->Params[kParamRearAngle] = out_.head.RearAngle;
    TATrackData& t = *rec;
    // The record goes into the layer first: the instances its slots load
    // are then the content's whatever happens next.
    L.Tracks[static_cast<size_t>(slot)] = std::move(rec);
    if (!ReadTrack(slot, t)) return false;
  }
  return true;
}

bool Reader::ReadLevelAndPhase(int32_t& volume, int32_t& phase) {
  if (v_ >= 113) {
    r_.I32(volume);
    r_.I32(phase);
    if (!r_.Ok()) return Short("a volume");
  } else {
    int32_t level = 0;
    if (!r_.I32(level)) return Short("a volume");
    phase = IntSign(level);
    volume = LevelToTableIndex(level);
  }
  if (!IsLevelStep(volume)) return Fail("bad volume step " + std::to_string(volume));
  phase = HeldPhase(phase);
  return true;
}

bool Reader::ReadLegacyEffect(TEffectSlot& slot0, bool withIgnoredWords) {
  uint8_t on = 0;
  int32_t p[5] = {};
  r_.U8(on);
  r_.I32(p[0]);
  r_.I32(p[2]);
  r_.I32(p[4]);
  if (withIgnoredWords) r_.Skip(12);
  r_.I32(p[1]);
  r_.I32(p[3]);
  if (withIgnoredWords) r_.Skip(8);
  if (!r_.Ok()) return Short("a legacy effect");
  slot0.On = on;
  slot0.EffectType = on ? kLegacyEffectType : EFX_NONE;
  slot0.Params[0] = LegacyParam(p[0]);
  slot0.Params[2] = LegacyParam(p[2]);
  slot0.Params[4] = LegacyParam(p[4]);
  slot0.Params[1] = p[1];
  slot0.Params[3] = p[3];
  return true;
}

bool Reader::ReadSendPairs(int32_t* sends, int32_t* phases) {
  for (int i = 0; i < kSendCount; ++i) {
    r_.I32(sends[i]);
    r_.I32(phases[i]);
  }
  if (!r_.Ok()) return Short("the sends");
  for (int i = 0; i < kSendCount; ++i) {
    if (!IsLevelStep(sends[i])) return Fail("bad send step " + std::to_string(sends[i]));
    phases[i] = HeldPhase(phases[i]);
  }
  return true;
}

bool Reader::ReadTrack(int slot, TATrackData& t) {
  r_.U8(t.Flags);
  r_.U8(t.RecArm);
  r_.U8(t.Mute);
  r_.U8(t.Solo);
  t.Name.Read(r_);
  if (!r_.Ok()) return Short("a track record");
  if (v_ <= 121) t.Flags |= ATF_AUTOREAD;
  if (v_ < 112 && !ReadLegacyEffect(t.Slots[0], v_ < 110)) return false;
  if (!r_.I32(t.Pan)) return Short("a track record");
  t.Pan = HeldPan(t.Pan);
  if (!ReadLevelAndPhase(t.Volume, t.Phase)) return false;
  if (v_ >= 115) {
    for (int32_t& p : t.Params) r_.I32(p);
    if (!r_.Ok()) return Short("the surround parameters");
    for (int c = kParamChannelLevel; c < kParamChannelLevel + kMaxOutChannels; ++c)
      if (!IsLevelStep(t.Params[c])) return Fail("bad channel level " + std::to_string(t.Params[c]));
  } else {
    static constexpr int32_t kOld[16] = {0, 256, 60, 60, 30, 100, 100, 100, 192, 192, 192, 0, 192, 192, 192, 192};
    std::copy(std::begin(kOld), std::end(kOld), t.Params);
    std::fill(t.Params + 16, t.Params + kTrackParamCount, 0);
  }
  if (v_ < 110) r_.Skip(21);
  r_.I32(t.Output);
  r_.I32(t.Input);
  r_.I32(t.EventCount);
  if (!r_.Ok()) return Short("a track record");
  if (v_ < 110) {
    // Nothing more: no sends, and every slot empty.
    std::fill(std::begin(t.Sends), std::end(t.Sends), 0);
    for (TEffectSlot& s : t.Slots) {
      s.On = 0;
      s.EffectType = EFX_NONE;
    }
    return true;
  }
  if (v_ <= 112) {
    for (int i = 0; i < kSendCount; ++i) {
      int32_t level = 0;
      if (!r_.I32(level)) return Short("the sends");
      t.Sends[i] = LevelToTableIndex(level);
      t.SendPhases[i] = IntSign(level);
    }
  } else if (!ReadSendPairs(t.Sends, t.SendPhases)) {
    return false;
  }
  return ReadSlots(t.Slots, false, slot);
}

bool Reader::ReadSlots(TEffectSlot* slots, bool bus, int owner) {
  for (int i = v_ < 112 ? 1 : 0; i < kEffectSlotCount; ++i)
    if (!ReadSlot(slots[i], bus, owner, i)) return false;
  return true;
}

bool Reader::ReadSlot(TEffectSlot& s, bool bus, int owner, int index) {
  uint8_t on = 0;
  int32_t type = EFX_NONE;
  r_.U8(on);
  r_.I32(type);
  if (!r_.Ok()) return Short("an effect slot");
  if (type != EFX_PLUGIN) {
    s = TEffectSlot{};
    s.On = on;
    s.EffectType = type;
    for (int32_t& p : s.Params) r_.I32(p);
    if (!r_.Ok()) return Short("an effect slot");
    if (v_ <= 120 && tools_.effects != nullptr) {
      if (bus) {
        tools_.effects->UpgradeSEParams(s, out_.head.SampleRate);
      } else {
        tools_.effects->UpgradeIEParams(s, out_.head.SampleRate);
      }
    }
    return true;
  }
  // Slot records of the versions before 112 hold no plug-in.
  if (v_ < 112) return Fail("a plug-in in a slot record of version " + std::to_string(v_));
  ShortString<255> name;
  int32_t size = 0;
  name.Read(r_);
  r_.I32(size);
  if (!r_.Ok()) return Short("a plug-in slot");
  if (size < 0 || static_cast<size_t>(size) > r_.Remaining()) {
    return Fail("bad plug-in state size " + std::to_string(size));
  }
  KwfContent::PendingPlugin pending;
  pending.slot = &s;
  pending.on = on;
  pending.name = name;
  r_.Bytes(pending.state, static_cast<size_t>(size));
  pending.caption = bus ? BusSlotCaption(owner, index) : TrackSlotCaption(owner, index);
  // Empty until it is bound.
  s = TEffectSlot{};
  out_.pendingPlugins.push_back(std::move(pending));
  return true;
}

bool Reader::ReadBuses() {
  if (v_ < 110) return true;
  AudioLayer& L = *out_.layer;
  const int first = v_ == 110 ? 0 : -kMasterCount;
  for (int b = first; b < kBusCount; ++b)
    if (!ReadBus(b, *L.Bus(b))) return false;
  return true;
}

bool Reader::ReadBus(int bus, TABusData& b) {
  r_.U8(b.Enabled);
  r_.U8(b.Mute);
  r_.U8(b.Solo);
  if (v_ >= 117) {
    b.Name.Read(r_);
  } else {
    b.Name = bus < 0 ? std::string() : "Bus - " + std::to_string(bus + 1);
  }
  if (!r_.Ok()) return Short("a bus record");
  if (v_ < 112 && !ReadLegacyEffect(b.Slots[0], false)) return false;
  if (!r_.I32(b.Pan)) return Short("a bus record");
  b.Pan = HeldPan(b.Pan);
  if (!ReadLevelAndPhase(b.Volume, b.Phase)) return false;
  if (!r_.I32(b.Output)) return Short("a bus record");
  if (v_ >= 114 && !ReadSendPairs(b.Sends, b.SendPhases)) return false;
  return ReadSlots(b.Slots, true, bus);
}

bool Reader::ReadEvents() {
  if (eventCount_ < 0 || static_cast<size_t>(eventCount_) * kKwfEventBytes > r_.Remaining()) {
    return Fail("bad audio event count " + std::to_string(eventCount_));
  }
  const size_t n = static_cast<size_t>(eventCount_);
  std::vector<std::unique_ptr<TAEvent>> items;
  items.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    auto e = std::make_unique<TAEvent>();
    r_.I16(e->Track);
    r_.I32(e->Start);
    r_.I32(e->Offset);
    r_.I32(e->Word);
    r_.U8(e->Selected);
    if (!r_.Ok()) return Short("the audio events");
    if (!IsValidTrack(e->Track)) return Fail("audio event " + std::to_string(i) + ": no track " + std::to_string(e->Track));
    if (IsAutomationEvent(*e)) {
      if (v_ < 113 && AutomationParamOf(*e) != 1) {
        // A signed level becomes a volume step with the level's sign.
        const int level = (e->Word & 0xFFFF) - 256;
        const int step = IntSign(level) * LevelToTableIndex(level) + 256;
        e->Word = static_cast<int32_t>((static_cast<uint32_t>(e->Word) & 0xFFFF0000u) | static_cast<uint32_t>(step));
      }
      if (v_ < 116) e->Start = static_cast<int32_t>(std::min<int64_t>(int64_t{e->Start} + 1000, INT32_MAX));
    }
    items.push_back(std::move(e));
  }
  if (v_ < 116) {
    // A value held until 100 ms before the next point of its track and
    // parameter instead of gliding to it: a hold point with the earlier
    // point's value is appended before every point that comes more than 100
    // ms later and changes the value.
    std::vector<int32_t> last(static_cast<size_t>(kAudioTrackCount) * 256, -1);
    const size_t read = items.size();
    for (size_t i = 0; i < read; ++i) {
      const TAEvent& e = *items[i];
      if (!IsAutomationEvent(e)) continue;
      int32_t& prev = last[static_cast<size_t>(e.Track) * 256 + static_cast<size_t>(AutomationParamOf(e))];
      if (prev >= 0) {
        const TAEvent& p = *items[static_cast<size_t>(prev)];
        if (int64_t{e.Start} - p.Start > 1000 && e.Word != p.Word) {
          auto hold = std::make_unique<TAEvent>();
          hold->Track = e.Track;
          hold->Start = e.Start - 1000;
          hold->Offset = 0;
          hold->Word = p.Word;
          items.push_back(std::move(hold));
        }
      }
      prev = static_cast<int32_t>(i);
    }
  }
  TAEventList& list = out_.layer->Events;
  list.Adopt(std::move(items));
  LinkAudioEvents(list);
  return true;
}

bool Reader::ReadEntries() {
  int32_t count = 0;
  if (!r_.I32(count)) return Short("the entry count");
  if (count < 0 || count > kMaxAudioEntries || static_cast<size_t>(count) * kKwfEntryBytes > r_.Remaining()) {
    return Fail("bad audio entry count " + std::to_string(count));
  }
  AudioEntryList& entries = out_.layer->Entries;
  for (int32_t i = 0; i < count; ++i) {
    TAudioEntry e;
    e.Name.Read(r_);
    e.FileName.Read(r_);
    r_.I32(e.DataBytes);
    r_.I32(e.Bits);
    if (!r_.Ok()) return Short("the audio entries");
    if (e.DataBytes < 0) return Fail("audio entry " + std::to_string(i) + ": bad length " + std::to_string(e.DataBytes));
    if (e.Bits == 0) e.Bits = 16;
    if (e.Bits != 16 && e.Bits != 24) return Fail("audio entry " + std::to_string(i) + ": bad width " + std::to_string(e.Bits));
    e.Selected = 0;
    entries.Add(e);
  }
  return true;
}

bool Reader::ReadFaderGroups(TFaderGroups& groups) {
  int32_t count = 0;
  if (!r_.I32(count)) return Short("the fader groupings");
  if (count < 0 || (static_cast<size_t>(count) + 1) * kFaderGroupBytes > r_.Remaining()) {
    return Fail("bad fader grouping count " + std::to_string(count));
  }
  auto readGroup = [&](TFaderGroup& g) {
    ShortString<255> name;
    uint8_t bytes[kFaderCount];
    name.Read(r_);
    r_.Bytes(bytes, kFaderCount);
    if (!r_.Ok()) return Short("the fader groupings");
    for (uint8_t b : bytes)
      if (b > kLastFaderGroup) return Fail("bad fader group " + std::to_string(b));
    g.Clear();
    g.SetName(name.View());
    for (int f = 0; f < kFaderCount; ++f) g.SetGroup(f, bytes[f]);
    return true;
  };
  if (!readGroup(groups.Current())) return false;
  for (int32_t i = 0; i < count; ++i) {
    TFaderGroup g;
    if (!readGroup(g)) return false;
    groups.AddPreset(g);
  }
  groups.Changed();
  return true;
}

bool Reader::ReadMixes() {
  // The live mix's values are kept in a copy of the live mix; without mixers
  // the streams are read over a mix without strips and dropped.
  TSCMixers* mixers = tools_.mixers;
  auto liveMix = std::make_unique<TSCMix>();
  if (mixers != nullptr) liveMix->Assign(mixers->Current());
  if (!liveMix->LoadFromFile(r_, false)) return Short("the live sound-card mix");
  int32_t count = 0;
  if (!r_.I32(count)) return Short("the stored mix count");
  if (count < 0 || static_cast<size_t>(count) * kMinMixBytes > r_.Remaining()) {
    return Fail("bad stored mix count " + std::to_string(count));
  }
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<TSCMix> mix = mixers != nullptr ? TSCMix::Create(mixers->Mixers()) : std::make_unique<TSCMix>();
    if (!mix->LoadFromFile(r_, false)) return Short("the stored sound-card mixes");
    if (mixers != nullptr) out_.storedMixes.push_back(std::move(mix));
  }
  if (mixers != nullptr) {
    out_.hasMixes = true;
    out_.liveMix = std::move(liveMix);
  }
  return true;
}

bool Reader::ReadScenes() {
  ShortString<255> name;
  int32_t count = 0;
  name.Read(r_);
  r_.I32(count);
  if (!r_.Ok()) return Short("the scenes");
  const size_t sceneBytes = 256 + (v_ >= 120 ? kSceneDataBytes : kOldSceneDataBytes);
  if (count < 0 || static_cast<size_t>(count) * sceneBytes > r_.Remaining()) {
    return Fail("bad scene count " + std::to_string(count));
  }
  out_.sceneName = name.Str();
  for (int32_t i = 0; i < count; ++i) {
    auto scene = std::make_unique<TDVDGroup>();
    const bool ok = v_ >= 120 ? scene->LoadFromStream(r_) : scene->LoadOldFromStream(r_);
    if (!ok) return Short("the scenes");
    out_.scenes.push_back(std::move(scene));
  }
  return true;
}

}  // namespace kwf_read

bool ReadKwf(ByteReader& r, const KwfReadTools& tools, KwfContent& out, std::string* error) {
  if (error) error->clear();
  kwf_read::Reader reader(r, tools, out, error);
  if (!reader.Read()) {
    out.pendingPlugins.clear();
    return false;
  }
  if (!tools.deferPlugins) BindKwfPlugins(out, tools.host);
  return true;
}

void BindKwfPlugins(KwfContent& content, PluginHost* host) {
  for (KwfContent::PendingPlugin& p : content.pendingPlugins) {
    TEffectSlot& s = *p.slot;
    s = TEffectSlot{};
    s.Plug.Name = p.name;
    s.On = p.on;
    s.EffectType = EFX_PLUGIN;
    const bool registered = host != nullptr && host->LoadPluginByName(s.Plug);
    if (s.Plug.Loaded != 1) {
      // Not registered here, or it would not load: the slot stays as stored,
      // silent, and keeps its block for the next save; a missing plug-in's
      // name is reported.
      s.Plug = TPlugRec{};
      s.Plug.Name = p.name;
      s.Plug.KeptBlock = KeepPluginBlock(p.state.data(), p.state.size());
      if (!registered) content.missingPlugins.push_back(PluginLongName(p.name.View()));
      continue;
    }
    content.loadedPlugins.push_back(s.Plug);
    SetPluginData(s.Plug, p.state.data(), p.state.size());
    CallPlug(s.Plug.SetText, p.caption.c_str());
  }
  content.pendingPlugins.clear();
}

}  // namespace tw
