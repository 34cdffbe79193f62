/*
 * Builds the inputs of the song-file tests. Snapshot serializes the world's SongProject into
 * memory, and BuildRichProject fills the song, the audio project, both fader groupings, the
 * sound-card mixes and the scenes. BuildKwf lays out an old audio project file of a chosen
 * version, with the version number deciding which fields appear. It writes through MarkedWriter,
 * which can append the byte offset reached after each field to a caller's vector.
 */
#include "tests/audio/project_file/song_project_world.h"

#include <cstring>

#include "audio/engine/automation_capture.h"
#include "audio/regions/audio_regions.h"
#include "core/ports/midi_scenes.h"
#include "platform/mm/virtual_mixer.h"
#include "platform/os/byte_io.h"

namespace tw::test {

// WriteTwf serializes `files` into a fresh ByteWriter, so the result is the combined file's bytes
// and nothing touches the disk.
std::vector<uint8_t> SongProjectWorld::Snapshot() {
  ByteWriter w;
  WriteTwf(w, files);
  return w.Data();
}

namespace {

// A Gain state: gain, tag, power, three reserved bytes.
std::vector<uint8_t> RichGainState(float gain, int32_t tag) {
  // Twelve bytes: the float gain in bytes 0..3 and the tag in bytes 4..7, both copied in host byte
  // order, then byte 8 set to 1 and bytes 9..11 left at zero.
  std::vector<uint8_t> b(12, 0);
  std::memcpy(b.data(), &gain, 4);
  std::memcpy(b.data() + 4, &tag, 4);
  b[8] = 1;
  return b;
}

std::vector<uint8_t> RichBlobState(size_t n, uint8_t seed) {
  std::vector<uint8_t> b(n);
  // Byte i is seed + 7i truncated to 8 bits; with seed 3, bytes 0..2 are 3, 10, 17 and byte 37
  // wraps from 262 to 6.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

}  // namespace

void BuildRichProject(SongProjectWorld& w) {
  Song& song = w.song;
  song.SetSongTitle("Rich Song");
  song.SetSongComment("with audio");
  song.CreateTrack(3);
  song.SetTrackName(3, "Piano");
  song.SetTrackPort(3, 2);
  song.SetTrackChannel(3, 4);
  w.Note(3, 0, 60, 100, 480);
  w.Note(3, 960, 64, 90, 480);
  w.SynthTrack(4, 6);
  w.Note(4, 480, 48, 70, 240);

  AudioProject& p = w.project;
  p.SetProjectName("Rich Project");
  p.SetProjectComment("every part");
  p.SetProjectCopyright("(c) nobody");
  p.SetSurroundMode(1);
  p.SetSPanThirdValue(33);

  p.SetATrackName(0, "Lead L");
  p.SetATrackVolume(0, 150, 0);
  p.SetATrackPan(0, -100, 0);
  p.SetATrackSend(0, 2, 170, 0);
  p.SetATrackSendPhase(0, 2, -1, 0);
  p.SetATrackPhase(0, -1, 0);
  // The plug-in has to be in the slot before SetPluginData can reach its instance through
  // TrackSlot(0, 0).Plug.
  p.SetATrackEffect(0, 0, EngineWorld::PluginSlot("Test Gain"));
  p.SetATrackEffect(0, 1, SongProjectWorld::BuiltIn(0x0101, 10));
  SetPluginData(w.TrackSlot(0, 0).Plug, RichGainState(0.5f, 7).data(), 12);
  p.SetATrackName(1, "Lead R");
  p.SetATrackLinked(1, true);
  p.SetATrackParam(5, kParamAngle, -45, 0);
  p.SetATrackParam(5, kParamRadius, 200, 0);
  p.SetATrackParam(5, kParamChannelLevel + 3, 100, 0);
  p.SetATrackMute(5, true);
  p.SetATrackEffect(5, 2, EngineWorld::PluginSlot("Test Blob"));
  const std::vector<uint8_t> blob = RichBlobState(300, 3);
  SetPluginData(w.TrackSlot(5, 2).Plug, blob.data(), blob.size());
  p.SetATrackEffect(5, 4, SongProjectWorld::BuiltIn(0x3200, 500));
  p.SetATrackRecArm(9, true);
  p.SetATrackSolo(9, true);

  p.SetBusName(0, "Drums");
  p.SetBusVolume(0, 180, 0);
  p.SetBusSend(0, 3, 120, 0);
  p.SetBusEffect(0, 0, EngineWorld::PluginSlot("Test Gain"));
  SetPluginData(w.BusSlot(0, 0).Plug, RichGainState(2.0f, -3).data(), 12);
  // Bus index -8 is used as it stands; its Blob gets a 17-byte block, much shorter than the
  // 300-byte one on track 5.
  p.SetBusEffect(-8, 4, EngineWorld::PluginSlot("Test Blob"));
  const std::vector<uint8_t> masterBlob = RichBlobState(17, 99);
  SetPluginData(w.BusSlot(-8, 4).Plug, masterBlob.data(), masterBlob.size());
  p.SetBusEffect(2, 1, SongProjectWorld::BuiltIn(0x2000, -5));
  p.SetBusPan(-3, 40, 0);

  TAudioEntry a;
  a.Name = "Take A";
  a.FileName = "REC0.WAF";
  a.DataBytes = 88200;
  a.Bits = 16;
  p.Live().Entries.Add(a);
  // The same entry is reused: only Name, FileName, DataBytes and Bits are reassigned, so any other
  // field carries over, and the second entry's name is empty.
  a.Name = "";
  a.FileName = "REC1.WAF";
  a.DataBytes = 132300;
  a.Bits = 24;
  p.Live().Entries.Add(a);
  // The events go in out of start order (30000 comes before 12000, 15000 and 25000), so whatever
  // sorts them gets exercised.
  p.InsertAudioEvent(0, 10000, 0, 1, 0);
  p.InsertAudioEvent(0, 30000, 0, 0, kStopMarker);
  p.InsertAudioEvent(5, 12000, 2500, 0, 1);
  p.InsertAudioEvent(0, 15000, 0, 0, AutomationPointWord(0, 200));
  p.InsertAudioEvent(0, 25000, 0, 0, AutomationPointWord(0, -120));
  p.InsertAudioEvent(5, 20000, 0, 0, AutomationPointWord(16, 90));

  w.midiFaders.Current().SetSelected(3, true);
  w.midiFaders.Current().SetSelected(4, true);
  w.midiFaders.Current().GroupSelected();
  w.midiFaders.StoreGroup("Strings");
  // Track 9 is selected only after "Strings" is stored, so it lives in the current state and not
  // in the preset.
  w.midiFaders.Current().SetSelected(9, true);
  w.audioFaders.Current().SetSelected(0, true);
  w.audioFaders.Current().GroupSelected();
  w.audioFaders.StoreGroup("Leads");
  // "Leads 2" is stored from the same state as "Leads", giving two presets with identical
  // contents.
  w.audioFaders.StoreGroup("Leads 2");

  w.engine.SetUseAudioCardMixer(true);
  w.engine.CreateSoundCardMixers(0);
  TSCMixers& mixers = *w.engine.GetSCMixers();
  // Every control of every strip is moved to 0.25 and stored as "Quiet", then moved to 0.75 and
  // stored as "Loud"; the live mix is left at 0.75.
  for (int s = 0; s < mixers.Current().StripCount(); ++s)
    for (int c = 0; c < mixers.Current().ControlCount(s); ++c)
      TSCMix::WritePosition(*mixers.Current().Control(s, c), false, 0.25f);
  mixers.StoreMix("Quiet");
  for (int s = 0; s < mixers.Current().StripCount(); ++s)
    for (int c = 0; c < mixers.Current().ControlCount(s); ++c)
      TSCMix::WritePosition(*mixers.Current().Control(s, c), false, 0.75f);
  mixers.StoreMix("Loud");

  TDVDGroups& scenes = w.sequencer.scenes;
  scenes.GetCurrent().Set(35, 12, 100);
  scenes.Store("Verse");
  // "Chorus" changes the cell that "Verse" holds and adds a second one, so the two stored scenes
  // differ.
  scenes.GetCurrent().Set(35, 12, 60);
  scenes.GetCurrent().Set(5000, 19, 7);
  scenes.Store("Chorus");
}

// ---------------------------------------------------------------- old files

OldProject::OldProject() {
  // Only buses[8..15] are named, "Bus - 1" through "Bus - 8"; buses[0..7] keep empty names.
  for (int b = 0; b < 8; ++b) buses[static_cast<size_t>(8 + b)].name = "Bus - " + std::to_string(b + 1);
}

namespace {

// Each helper appends w.Size() after its write, so marks holds the end offset of every field. A
// null marks vector turns the recording off, while writes made directly on w add no mark.
class MarkedWriter {
 public:
  explicit MarkedWriter(std::vector<size_t>* marks) : marks_(marks) {}
  ByteWriter w;
  void Mark() {
    if (marks_) marks_->push_back(w.Size());
  }
  void I32(int32_t v) {
    w.I32(v);
    Mark();
  }
  void U8(uint8_t v) {
    w.U8(v);
    Mark();
  }
  void Str(const std::string& s, size_t field) {
    w.ShortString(s, field);
    Mark();
  }
  template <size_t N>
  void I32s(const std::array<int32_t, N>& v) {
    for (int32_t x : v) w.I32(x);
    Mark();
  }

 private:
  std::vector<size_t>* marks_;
};

// The five legacy parameters go out in the order 0, 2, 4, 1, 3; when withIgnored is set, three
// filler words follow p[4] and two follow p[3].
void OldLegacy(MarkedWriter& m, int v, uint8_t on, const std::array<int32_t, 5>& p, bool withIgnored) {
  m.U8(on);
  m.I32(p[0]);
  m.I32(p[2]);
  m.I32(p[4]);
  if (withIgnored) m.I32s(std::array<int32_t, 3>{111, 222, 333});
  m.I32(p[1]);
  m.I32(p[3]);
  if (withIgnored) m.I32s(std::array<int32_t, 2>{444, 555});
  (void)v;
}

void OldSlots(MarkedWriter& m, int v, const std::array<OldSlot, 5>& slots) {
  // (The slot records of versions before 112 begin at slot 1.)
  for (size_t i = v < 112 ? 1 : 0; i < 5; ++i) {
    const OldSlot& s = slots[i];
    m.U8(s.on);
    m.I32(s.type);
    // A plug-in slot writes its name, a size word and the block, and gets a single mark after the
    // block; sizeWord, when set, replaces the true block size. Any other type writes its 16
    // parameters as one field.
    if (s.type == static_cast<int32_t>(0x80000000u)) {
      m.Str(s.plugName, 255);
      m.I32(s.sizeWord.value_or(static_cast<int32_t>(s.block.size())));
      m.w.Bytes(s.block.data(), s.block.size());
      m.Mark();
    } else {
      m.I32s(s.params);
    }
  }
}

void OldVolume(MarkedWriter& m, int v, int32_t volume, int32_t phase) {
  m.I32(volume);
  if (v >= 113) m.I32(phase);
}

void OldSends(MarkedWriter& m, const std::array<int32_t, 8>& sends, const std::array<int32_t, 8>& phases) {
  for (size_t i = 0; i < 8; ++i) {
    // Each send is followed by its phase, 16 words in all under one mark.
    m.w.I32(sends[i]);
    m.w.I32(phases[i]);
  }
  m.Mark();
}

void OldTrackRecord(MarkedWriter& m, int v, const OldTrack& t) {
  m.I32(t.slot);
  m.U8(t.flags);
  m.U8(t.arm);
  m.U8(t.mute);
  m.U8(t.solo);
  m.Str(t.name, 18);
  // Before 110 the legacy effect carries its filler words and a fixed trailer follows the volume.
  // Parameters appear from 115, and those oldest records stop after eventCount, with no sends or
  // slots.
  if (v < 112) OldLegacy(m, v, t.legacyOn, t.legacy, v < 110);
  m.I32(t.pan);
  OldVolume(m, v, t.volume, t.phase);
  if (v >= 115) m.I32s(t.params);
  if (v < 110) {
    m.I32(0);
    m.U8(0);
    m.I32s(std::array<int32_t, 4>{1, 2, 3, 4});
  }
  m.I32(t.output);
  m.I32(t.input);
  m.I32(t.eventCount);
  if (v < 110) return;
  // Versions 110..112 store bare sends; from 113 on, each send is paired with its phase.
  if (v <= 112) {
    m.I32s(t.sends);
  } else {
    OldSends(m, t.sends, t.sendPhases);
  }
  OldSlots(m, v, t.slots);
}

void OldBusRecord(MarkedWriter& m, int v, const OldBus& b) {
  m.U8(b.enabled);
  m.U8(b.mute);
  m.U8(b.solo);
  // Bus names appear from 117 and sends from 114; unlike tracks, buses never write filler legacy
  // words.
  if (v >= 117) m.Str(b.name, 18);
  if (v < 112) OldLegacy(m, v, b.legacyOn, b.legacy, false);
  m.I32(b.pan);
  OldVolume(m, v, b.volume, b.phase);
  m.I32(b.output);
  if (v >= 114) OldSends(m, b.sends, b.sendPhases);
  OldSlots(m, v, b.slots);
}

void OldFaderBlock(MarkedWriter& m, const OldFaders& f, std::optional<int32_t> count) {
  // The count can be overridden, but every preset is still written as its name followed by 256
  // zero bytes.
  m.I32(count.value_or(static_cast<int32_t>(f.presets.size())));
  m.Str(f.current, 255);
  m.w.Bytes(f.groups.data(), f.groups.size());
  m.Mark();
  for (const std::string& name : f.presets) {
    m.Str(name, 255);
    m.w.Zeros(256);
    m.Mark();
  }
}

void OldMixStream(MarkedWriter& m, const OldMix& mix, const OldCounts& counts) {
  m.Str(mix.name, 255);
  // The strip and control overrides change only the stored counts; the loops always write the real
  // strips and controls.
  m.I32(counts.strips.value_or(static_cast<int32_t>(mix.strips.size())));
  for (const OldMix::Strip& s : mix.strips) {
    m.w.I16(s.make);
    m.w.I16(s.product);
    m.Mark();
    m.I32(counts.controls.value_or(static_cast<int32_t>(s.controls.size())));
    for (const auto& [id, value] : s.controls) {
      m.I32(id);
      m.w.I64(value);
      m.Mark();
    }
  }
}

}  // namespace

std::vector<uint8_t> BuildKwf(const OldProject& p, std::vector<size_t>* marks) {
  const int v = p.version;
  MarkedWriter m(marks);
  m.w.Bytes("\x03KWF", 4);
  m.Mark();
  m.I32(v);
  m.Str(p.name, 255);
  m.Str(p.comment, 255);
  m.Str(p.copyright, 255);
  m.Str(p.folder, 255);
  m.Str(p.linked, 255);
  m.I32(p.rate);
  if (v >= 115)
    for (int32_t s : p.surround) m.I32(s);
  m.I32(p.counts.tracks.value_or(static_cast<int32_t>(p.tracks.size())));
  for (const OldTrack& t : p.tracks) OldTrackRecord(m, v, t);
  // Buses exist from 110 on. Version 110 writes only buses[8..15]; later versions write all 16.
  if (v >= 110)
    for (size_t b = v == 110 ? 8 : 0; b < 16; ++b) OldBusRecord(m, v, p.buses[b]);
  // The event count comes before the timing block, and the events themselves follow it.
  m.I32(p.counts.events.value_or(static_cast<int32_t>(p.events.size())));
  WriteSongTiming(m.w, p.timing);
  m.Mark();
  for (const OldEvent& e : p.events) {
    m.w.I16(e.track);
    m.w.I32(e.start);
    m.w.I32(e.offset);
    m.w.I32(e.word);
    m.w.U8(e.selected);
    m.Mark();
  }
  m.I32(p.counts.entries.value_or(static_cast<int32_t>(p.entries.size())));
  for (const OldEntry& e : p.entries) {
    m.Str(e.name, 255);
    m.Str(e.file, 255);
    m.I32(e.bytes);
    m.I32(e.bits);
  }
  if (v >= 118) {
    OldFaderBlock(m, p.midiFaders, p.counts.midiFaders);
    // The audio fader count is never overridden.
    OldFaderBlock(m, p.audioFaders, std::nullopt);
  }
  if (v >= 119) {
    OldMixStream(m, p.liveMix, p.counts);
    m.I32(p.counts.storedMixes.value_or(static_cast<int32_t>(p.storedMixes.size())));
    // Stored mixes get empty OldCounts, so only the live mix carries the strip and control
    // overrides.
    for (const OldMix& mix : p.storedMixes) OldMixStream(m, mix, OldCounts{});
    m.Str(p.sceneName, 255);
    m.I32(p.counts.scenes.value_or(static_cast<int32_t>(p.scenes.size())));
    // Each scene is its name followed by a block of identical bytes, whose size depends on whether
    // the version is 120 or later.
    const size_t cells = v >= 120 ? kSceneDataBytes : kOldSceneDataBytes;
    for (const auto& [name, fill] : p.scenes) {
      m.Str(name, 255);
      std::vector<uint8_t> data(cells, fill);
      m.w.Bytes(data.data(), data.size());
      m.Mark();
    }
  }
  return m.w.Data();
}

}  // namespace tw::test
