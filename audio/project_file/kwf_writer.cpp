// Writing the audio project file, field by field (kwf_file.h).

#include <algorithm>

#include "audio/plugin_host.h"
#include "audio/project_file/kwf_file.h"
#include "platform/os/cp932.h"

namespace tw {

namespace kwf_write {

constexpr char kMagic[4] = {3, 'K', 'W', 'F'};

// The audio folder as the file stores it: code page 932, "/" kept.
std::string StoredFolder(const std::string& folder) { return CutCp932(Utf8ToCp932(folder), 255); }

// Writes the on byte and the type, then either every parameter word or, for a plug-in, its name, a
// size word and its state block. The order is the one the reader's newest-version path expects.
void WriteSlot(ByteWriter& w, const TEffectSlot& s) {
  w.U8(s.On);
  w.I32(s.EffectType);
  if (s.EffectType != EFX_PLUGIN) {
    for (int32_t p : s.Params) w.I32(p);
    return;
  }
  s.Plug.Name.Write(w);
  // The size word goes first; it is patched once the block is known.
  const size_t sizeAt = w.Size();
  // Placeholder size of zero. If the block is never visited or is too large, zero stays, and the
  // reader then takes an empty state.
  w.I32(0);
  VisitPluginData(s.Plug, [&](const uint8_t* data, size_t size) {
    // A block no 32-bit size can describe is not stored.
    if (size > static_cast<size_t>(INT32_MAX)) return;
    w.PatchU32(sizeAt, static_cast<uint32_t>(size));
    if (size != 0) w.Bytes(data, size);
  });
}

void WriteSends(ByteWriter& w, const int32_t* sends, const int32_t* phases) {
  for (int i = 0; i < kSendCount; ++i) {
    w.I32(sends[i]);
    w.I32(phases[i]);
  }
}

// Field order matches the reader's path for the current version: no legacy effect, and volume
// followed by its phase word. All track parameters are written, then sends as step and phase
// pairs, then every slot.
void WriteTrack(ByteWriter& w, int slot, const TATrackData& t) {
  w.I32(slot);
  w.U8(t.Flags);
  w.U8(t.RecArm);
  w.U8(t.Mute);
  w.U8(t.Solo);
  t.Name.Write(w);
  w.I32(t.Pan);
  w.I32(t.Volume);
  w.I32(t.Phase);
  for (int32_t p : t.Params) w.I32(p);
  w.I32(t.Output);
  w.I32(t.Input);
  w.I32(t.EventCount);
  WriteSends(w, t.Sends, t.SendPhases);
  for (const TEffectSlot& s : t.Slots) WriteSlot(w, s);
}

// Same layout as the reader's current bus record: the name after the three flag bytes, sends
// before the slots.
void WriteBus(ByteWriter& w, const TABusData& b) {
  w.U8(b.Enabled);
  w.U8(b.Mute);
  w.U8(b.Solo);
  b.Name.Write(w);
  w.I32(b.Pan);
  w.I32(b.Volume);
  w.I32(b.Phase);
  w.I32(b.Output);
  WriteSends(w, b.Sends, b.SendPhases);
  for (const TEffectSlot& s : b.Slots) WriteSlot(w, s);
}

void WriteFaderGroup(ByteWriter& w, const TFaderGroup& g) {
  g.Name().Write(w);
  w.Bytes(g.Groups(), kFaderCount);
}

// A missing grouping is written as an empty one, so the reader always finds a count and a current
// group. The count covers only the presets; the current group comes first and is not counted.
void WriteFaderGroups(ByteWriter& w, const TFaderGroups* groups) {
  if (groups == nullptr) {
    const TFaderGroups none;
    WriteFaderGroups(w, &none);
    return;
  }
  w.I32(groups->PresetCount());
  WriteFaderGroup(w, groups->Current());
  for (int i = 0; i < groups->PresetCount(); ++i) WriteFaderGroup(w, groups->Preset(i));
}

}  // namespace kwf_write

// Zero-based to one-based; track 0, slot 2 gives "Track 1-3".
std::string TrackSlotCaption(int track, int slot) {
  return "Track " + std::to_string(track + 1) + "-" + std::to_string(slot + 1);
}

std::string BusSlotCaption(int bus, int slot) {
  // Masters have negative numbers: bus -8 gives "Master 1-…" and bus -1 gives "Master 8-…".
  if (bus < 0) return "Master " + std::to_string(bus + 9) + "-" + std::to_string(slot + 1);
  return "Bus " + std::to_string(bus + 1) + "-" + std::to_string(slot + 1);
}

void WriteKwf(ByteWriter& w, const KwfSource& src) {
  using namespace kwf_write;
  const AudioProjectHead& h = src.head;
  w.Bytes(kMagic, 4);
  // Always the newest version, so reading the file back takes none of the older-version
  // conversions.
  w.I32(kKwfVersion);
  h.Name.Write(w);
  h.Comment.Write(w);
  h.Copyright.Write(w);
  w.ShortString(StoredFolder(h.AudioFolder), 255);
  w.ShortString("", 255);  // the linked sequence file: the song is in the file
  w.I32(h.SampleRate);
  w.I32(h.SurroundMode);
  w.I32(h.FrontAngle);
  w.I32(h.RearAngle);
  w.I32(h.ThirdValue);

  // Without a layer, the file holds zero tracks, default buses, no events and no entries.
  static const AudioLayer kNoLayer;
  const AudioLayer& L = src.layer ? *src.layer : kNoLayer;
  int32_t tracks = 0;
  for (int t = 0; t < kAudioTrackCount; ++t) tracks += L.Used(t) ? 1 : 0;
  // The reader needs the count before the records and refuses a count larger than the track table.
  w.I32(tracks);
  for (int t = 0; t < kAudioTrackCount; ++t)
    if (const TATrackData* rec = L.Track(t)) WriteTrack(w, t, *rec);
  // Masters 1..8, then buses 1..8; a project without buses stores the
  // records a new one has.
  for (int b = -kMasterCount; b < kBusCount; ++b) {
    if (const TABusData* rec = L.Bus(b)) {
      WriteBus(w, *rec);
    } else {
      TABusData defaults;
      // Default output 0 for a bus record the layer lacks.
      InitABusData(defaults, b, 0);
      WriteBus(w, defaults);
    }
  }

  const TAEventList& events = L.Events;
  // The event count goes before the song timing, matching the reader's order.
  w.I32(events.Count());
  WriteSongTiming(w, src.timing);
  // One allocation for the event and entry blocks, with slack for the sections that follow.
  w.Data().reserve(w.Size() + static_cast<size_t>(events.Count()) * kKwfEventBytes +
                   static_cast<size_t>(L.Entries.Count()) * kKwfEntryBytes + 4096);
  for (int i = 0; i < events.Count(); ++i) {
    const TAEvent& e = *events.GetItem(i);
    w.I16(e.Track);
    w.I32(e.Start);
    w.I32(e.Offset);
    w.I32(e.Word);
    w.U8(e.Selected);
  }
  w.I32(L.Entries.Count());
  for (int i = 0; i < L.Entries.Count(); ++i) {
    const TAudioEntry& e = L.Entries.Get(i);
    e.Name.Write(w);
    e.FileName.Write(w);
    w.I32(e.DataBytes);
    w.I32(e.Bits);
  }

  WriteFaderGroups(w, src.midiFaders);
  WriteFaderGroups(w, src.audioFaders);

  if (src.liveMix != nullptr) {
    src.liveMix->SaveToFile(w);
  } else {
    // The reader always loads a live mix, so an empty one stands in when there is none.
    TSCMix().SaveToFile(w);
  }
  w.I32(static_cast<int32_t>(src.storedMixes.size()));
  for (const TSCMix* mix : src.storedMixes) mix->SaveToFile(w);

  // Scenes are written in the current form, which the reader loads for version 120 and later.
  w.ShortString(src.sceneName, 255);
  w.I32(static_cast<int32_t>(src.scenes.size()));
  for (const TDVDGroup* scene : src.scenes) scene->SaveToStream(w);
}

}  // namespace tw
