/*
 * Writes and reads the sequence file as one flat dump. WriteRwf emits the parts in a fixed order:
 * the live slot's used track headers, the event count, the song timing, the events, the used bank
 * entries and then the scene cells. ReadRwf reads them back in that same order and refuses any
 * count, slot, index or tick the song cannot hold. It applies the timing to the song only after
 * everything else has been read. The SongTiming helpers write and read the 88-byte timing block
 * for both this file and the combined song file.
 */
#include "core/files/rwf_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/ports/midi_scenes.h"
#include "core/song/song_model.h"
#include "core/song/sysex_chain.h"
#include "core/song/sysex_text.h"

namespace tw {

namespace {

constexpr char kMagic[4] = {3, 'R', 'W', 'F'};
// These are the smallest sizes of one record on disk, so ReadCount can bound a count before
// reserving anything. An event is 2+4+4+4+4+1 = 19 bytes. A bank entry is 4+4+19+256 = 283,
// because a short string takes its limit plus one byte, as the header's 256-byte texts show.
constexpr size_t kTrackRecordBytes = 38;
constexpr size_t kEventRecordBytes = 19;
constexpr size_t kEntryRecordBytes = 283;

int SceneCellsOf(int version) {
  if (version >= 103) return kSceneCells;
  if (version == 102) return kOldSceneCells;
  return 256;
}

// Always returns false, so a caller can write "return Fail(...)". The error text is stored only
// when the caller passed somewhere to put it.
bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// A count read from the file, checked against what the remaining bytes can
// hold before anything is reserved for it.
bool ReadCount(ByteReader& r, size_t recordBytes, int32_t limit, int32_t& count) {
  if (!r.I32(count)) return false;
  // A failed read of the count refuses too. Because count is at most limit, the product cannot
  // overflow. For example, 10 track records need 380 bytes still unread.
  return count >= 0 && count <= limit && size_t(count) * recordBytes <= r.Remaining();
}

}  // namespace

SongTiming GetSongTiming(const Song& song, const SongFileTransport& transport) {
  SongTiming t;
  t.Measures = song.GetEndMeasure();
  t.End = song.GetSongEnd();
  t.Tempo = song.GetTempo();
  // The meter is packed as numerator << 8 | denominator, so 6/8 becomes 0x0608.
  t.Meter = song.GetMeterNumerator() << 8 | song.GetMeterDenominator();
  t.Key = song.GetKey();
  t.Transport = transport;
  return t;
}

void WriteSongTiming(ByteWriter& w, const SongTiming& t) {
  w.I32(t.Measures);
  w.I32(t.End);
  w.I32(t.Tempo);
  w.I32(t.Meter);
  w.I32(t.Key);
  w.I32(t.Transport.TempoScale);
  for (int32_t l : t.Transport.Locators) w.I32(l);
  w.I32(t.Transport.OffsetIndex);
  w.I32(t.Transport.LoopStartIndex);
  w.I32(t.Transport.LoopEndIndex);
}

bool ReadSongTiming(ByteReader& r, SongTiming& t, std::string* error) {
  SongFileTransport& transport = t.Transport;
  // These reads are not checked one by one; a single r.Ok() below covers the whole block.
  r.I32(t.Measures);
  r.I32(t.End);
  r.I32(t.Tempo);
  r.I32(t.Meter);
  r.I32(t.Key);
  r.I32(transport.TempoScale);
  for (int32_t& l : transport.Locators) r.I32(l);
  r.I32(transport.OffsetIndex);
  r.I32(transport.LoopStartIndex);
  r.I32(transport.LoopEndIndex);
  if (!r.Ok()) return Fail(error, "file ends in the song values");
  // Each locator index must be either its own fixed locator number or -1, and the tempo scale must
  // lie in 0..5.
  if (transport.TempoScale < 0 || transport.TempoScale > 5 ||
      (transport.OffsetIndex != 10 && transport.OffsetIndex != -1) ||
      (transport.LoopStartIndex != 11 && transport.LoopStartIndex != -1) ||
      (transport.LoopEndIndex != 12 && transport.LoopEndIndex != -1)) {
    return Fail(error, "bad tempo scale or locator index");
  }
  for (int32_t& l : transport.Locators) l = std::max(l, 0);
  return true;
}

void ApplySongTiming(Song& song, const SongTiming& t) {
  // Tempo, meter and key are applied before the conductor maps are built, and only the low 16 bits
  // of the meter are used.
  song.ApplyTempoEvent(t.Tempo);
  song.ApplyMeterEvent(t.Meter & 0xFFFF);
  song.ApplyKeyEvent(t.Key);
  song.BuildConductorMaps();
  // The measure count is clamped, so 0 becomes 1 and 12000 becomes 9999.
  song.SetEndMeasure(std::clamp(t.Measures, 1, 9999));
  song.SetSongEndTick(t.End);
}

bool IsRwfMagic(std::span<const uint8_t> bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), kMagic, 4) == 0;
}

std::string ConvertOldSysExData(std::string_view data) {
  std::string out;
  // Data that does not start with '@' loses its first byte and a trailing F7; empty data stays
  // empty.
  if (data.empty() || data[0] != '@') {
    if (!data.empty()) data.remove_prefix(1);
    if (!data.empty() && static_cast<uint8_t>(data.back()) == 0xF7) data.remove_suffix(1);
    return std::string(data);
  }
  // The '@' form is text; its converted bytes are cut to the size of one entry.
  AppendSysExText(data, SysExTextCase::kUpperOnly, out);
  if (out.size() > kSysExEntryBytes) out.resize(kSysExEntryBytes);
  return out;
}

void WriteRwf(ByteWriter& w, const Song& song, const SongFileTransport& transport,
              const TDVDGroup& scene) {
  const SongSlot& live = *song.Slot(kLiveSlot);
  w.Bytes(kMagic, 4);
  w.I32(kRwfVersion);
  w.ShortString(song.GetSongTitle(), 255);
  w.ShortString(song.GetSongComment(), 255);
  w.ShortString(song.GetSongCopyright(), 255);

  int32_t tracks = 0;
  // Only used tracks are written, and each record carries its slot number, so the reader can
  // restore the gaps between them.
  for (int t = 0; t < kTrackSlots; ++t) tracks += live.TrackUsed[t] ? 1 : 0;
  w.I32(tracks);
  for (int t = 0; t < kTrackSlots; ++t) {
    if (!live.TrackUsed[t]) continue;
    const TrackPack& h = live.TrackHeaders[t];
    w.I32(t);
    w.U8(h.RecArm);
    w.U8(h.Mute);
    w.U8(h.Solo);
    h.Name.Write(w);
    w.I16(h.Port);
    w.I16(h.Channel);
    w.I16(h.Transpose);
    w.I16(h.VelocityOffset);
    w.I32(h.EventCount);
  }

  const TEventList& events = live.Events;
  w.I32(static_cast<int32_t>(events.size()));
  WriteSongTiming(w, GetSongTiming(song, transport));

  // This reserves room for the events, the scene and a margin, so the event loop does not
  // reallocate.
  w.Data().reserve(w.Size() + events.size() * kEventRecordBytes + kSceneDataBytes + 4096);
  for (const EventPack& e : events) {
    w.I16(e.Track);
    w.I32(e.Tick);
    w.I32(e.Gate);
    w.I32(e.Gate2);
    w.U32(e.Message);
    w.U8(e.Selected);
  }

  int32_t entries = 0;
  for (int i = 0; i < kSysExEntries; ++i) entries += song.IsSysExEntryUsed(i) ? 1 : 0;
  w.I32(entries);
  // Each written entry carries its bank index, so unused entries between them are skipped.
  for (int i = 0; i < kSysExEntries; ++i) {
    const SysExPack* entry = song.SysExEntry(i);
    if (entry == nullptr) continue;
    w.I32(i);
    w.I32(entry->Kind);
    entry->Name.Write(w);
    entry->Data.Write(w);
  }

  const size_t start = w.Size();
  w.Zeros(kSceneDataBytes);
  // The pointer is taken after Zeros, since growing the buffer may move its data.
  uint8_t* cells = w.Data().data() + start;
  for (size_t i = 0; i < kSceneDataBytes; ++i) cells[i] = scene.Byte(i);
}

bool ReadRwf(ByteReader& r, Song& song, SongFileTransport& transport, TDVDGroup& scene,
             std::string* error) {
  char magic[4] = {};
  int32_t version = 0;
  if (!r.Bytes(magic, 4) || std::memcmp(magic, kMagic, 4) != 0) return Fail(error, "not a sequence file");
  if (!r.I32(version) || version < kRwfOldestVersion || version > kRwfVersion) {
    return Fail(error, "unknown version " + std::to_string(version));
  }
  // The guard holds SequencerBusy for the whole read, including every early return.
  EditGuard guard(song.SequencerBusy);
  SongSlot& live = *song.Slot(kLiveSlot);

  std::string title, comment, copyright;
  r.ShortString(title, 255);
  r.ShortString(comment, 255);
  r.ShortString(copyright, 255);
  if (!r.Ok()) return Fail(error, "file ends in the song texts");
  song.SetSongTitle(title);
  song.SetSongComment(comment);
  song.SetSongCopyright(copyright);

  int32_t tracks = 0;
  if (!ReadCount(r, kTrackRecordBytes, kTrackSlots, tracks)) return Fail(error, "bad track count");
  int lastSlot = -1;
  for (int32_t i = 0; i < tracks; ++i) {
    int32_t slot = 0;
    TrackPack h;
    r.I32(slot);
    r.U8(h.RecArm);
    r.U8(h.Mute);
    r.U8(h.Solo);
    h.Name.Read(r);
    r.I16(h.Port);
    r.I16(h.Channel);
    r.I16(h.Transpose);
    r.I16(h.VelocityOffset);
    int32_t storedCount = 0;
    r.I32(storedCount);  // recounted from the events below
    if (!r.Ok()) return Fail(error, "file ends in the track records");
    // Slots must rise strictly, so a repeated slot (3 then 3) or a falling one is refused.
    if (slot <= lastSlot || slot >= kTrackSlots) return Fail(error, "bad track slot " + std::to_string(slot));
    if (h.Port < 0 || h.Port >= kOutputPortCount || h.Channel < 0 || h.Channel >= kChannelCount) {
      return Fail(error, "track " + std::to_string(slot) + ": bad port or channel");
    }
    lastSlot = slot;
    h.EventCount = 0;
    live.TrackHeaders[slot] = h;
    live.TrackUsed[slot] = 1;
    song.MarkTrackChanged(slot);
    song.MarkTrackDataChanged(slot);
  }

  int32_t eventCount = 0;
  SongTiming timing;
  r.I32(eventCount);
  if (!ReadSongTiming(r, timing, error)) return false;
  // The event count is read before the timing block but checked only after it, against the bytes
  // that remain.
  if (eventCount < 0 || size_t(eventCount) * kEventRecordBytes > r.Remaining()) {
    return Fail(error, "bad event count");
  }
  // The transport is handed on only after the timing block has passed its checks.
  transport = timing.Transport;

  TEventList& list = live.Events;
  list.clear();
  list.reserve(size_t(eventCount));
  // The records were counted into the file above: decoded from the block in
  // place, field by field, without a bounds check per field.
  const std::span<const uint8_t> records = r.View(size_t(eventCount) * kEventRecordBytes);
  if (!r.Ok()) return Fail(error, "file ends in the events");
  for (int32_t i = 0; i < eventCount; ++i) {
    // Field offsets inside each record are 0, 2, 6, 10, 14 and 18, which together cover the 19
    // bytes. memcpy copies from offsets that may not be aligned.
    const uint8_t* p = records.data() + size_t(i) * kEventRecordBytes;
    EventPack e;
    std::memcpy(&e.Track, p, 2);
    std::memcpy(&e.Tick, p + 2, 4);
    std::memcpy(&e.Gate, p + 6, 4);
    std::memcpy(&e.Gate2, p + 10, 4);
    std::memcpy(&e.Message, p + 14, 4);
    e.Selected = p[18];
    // (The text of a refusal is made only when there is one.)
    auto refuse = [&](const std::string& why) { return Fail(error, "event " + std::to_string(i) + ": " + why); };
    if (e.Track < 0 || e.Track >= kTrackSlots || !live.TrackUsed[e.Track]) {
      return refuse("no track " + std::to_string(e.Track));
    }
    // Ticks must be non-negative and never fall below the previous event's tick.
    if (e.Tick < 0 || (!list.empty() && e.Tick < list.back().Tick)) return refuse("out of tick order");
    // For a SysEx event, Gate is an index into the bank and must lie inside it.
    if ((e.Message & 0xFF) == kSysExMessage && (e.Gate < 0 || e.Gate >= kSysExEntries)) {
      return refuse("bad bank index " + std::to_string(e.Gate));
    }
    if (e.Track == kTempoTrack && e.Message == kTempoMessage) e.Gate = ClampTempo(e.Gate);
    live.TrackHeaders[e.Track].EventCount++;
    list.push_back(e);
  }

  int32_t entries = 0;
  if (!ReadCount(r, kEntryRecordBytes, kSysExEntries, entries)) return Fail(error, "bad bank entry count");
  int lastIndex = -1;
  for (int32_t i = 0; i < entries; ++i) {
    int32_t index = 0, kind = 0;
    std::string name, data;
    r.I32(index);
    r.I32(kind);
    r.ShortString(name, 18);
    r.ShortString(data, 255);
    if (!r.Ok()) return Fail(error, "file ends in the bank");
    // Entry indexes must rise strictly, like the track slots.
    if (index <= lastIndex || index >= kSysExEntries) return Fail(error, "bad bank index " + std::to_string(index));
    lastIndex = index;
    // Only version 100 stores SysEx data in the old form.
    if (version == 100 && kind == kSysExDataKind) data = ConvertOldSysExData(data);
    song.SetSysExEntry(index, kind, name, data);
  }

  const size_t cellBytes = size_t(SceneCellsOf(version)) * kSceneCellBytes;
  std::vector<uint8_t> cells;
  if (!r.Bytes(cells, cellBytes)) return Fail(error, "file ends in the scene");
  for (size_t i = 0; i < cellBytes; ++i) {
    // In version 100 only every fourth byte is kept, so bytes 0 and 4 are read while bytes 1, 2,
    // 3, 5 and so on become kSceneUnset.
    scene.SetByte(i, (version == 100 && i % 4 != 0) ? kSceneUnset : cells[i]);
  }

  // The conductor values and the maps.
  ApplySongTiming(song, timing);
  // Solo and selection totals are counted only after every track and event is in place.
  song.CountSoloAndSelected();
  return true;
}

}  // namespace tw
