#pragma once
// The audio project file (".kwf"): the audio side of a song. It can stand
// alone, and it is the second half of the combined song file (".twf", a
// sequence file followed by it).
//
// Layout of version 122, little-endian, without padding; a short string of n
// bytes takes n + 1 (a length byte, then n bytes):
//   the length byte 03 and "KWF"; int32 version (written 122, read 100..122)
//   project name, comment, copyright, audio folder, linked sequence file
//     (256 bytes each; the linked file is always written empty)
//   int32 sample rate; surround mode (0..3), front angle, rear angle, the
//     third surround value
//   int32 track count N (0..256), then N track records in slot order:
//     int32 slot, flags, arm, mute, solo (bytes), name (19), int32 pan,
//     volume step, phase, 32 surround parameters, output, input, event
//     count, 8 sends (step and phase each), 5 effect slots
//   16 bus records, masters 1..8 then buses 1..8: enabled, mute, solo
//     (bytes), name (19), int32 pan, volume step, phase, output, 8 sends,
//     5 effect slots
//   an effect slot: on (byte), int32 type; a plug-in (type 0x80000000) its
//     name (256: short name, "|", long name) and int32 size + state block;
//     any other type its 16 int32 parameters
//   int32 audio event count E; the song's timing (88 bytes, as the sequence
//     file stores it); E events of 15 bytes (int16 track, int32 start,
//     offset, word, byte selected)
//   int32 entry count M; M entries of 520 bytes (name and file name 256
//     each, int32 data bytes, int32 bits)
//   the fader groupings of the MIDI and the audio mixer: int32 count K, the
//     current grouping's name (256) and 256 group bytes, K stored groupings
//   the live sound-card mix's stream, int32 count, the stored mixes' streams
//   the current scene's name (256), int32 count, the stored scenes (name 256
//     and 102400 cell bytes each)
// Older versions lack parts of this or hold them in older forms; the reader
// takes every one of them and brings it to the present form.
//
// Stored text stays code page 932 bytes in memory. The audio folder is a path:
// it crosses the file boundary as code page 932, a stored "\" reads as "/",
// and here it is written with "/".
//
// The reader checks every count, index, length and value against the bytes
// that remain and the ranges the model allows, and fills a fresh content; the
// caller swaps it in only when the whole file was read.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_project.h"
#include "audio/fader_groups.h"
#include "audio/scmixer/sc_mixers.h"
#include "core/files/rwf_file.h"
#include "core/ports/midi_scenes.h"
#include "platform/os/byte_io.h"

namespace tw {

class EffectRuntime;
class PluginHost;

constexpr int32_t kKwfVersion = 122;
constexpr int32_t kKwfOldestVersion = 100;
constexpr size_t kKwfEventBytes = 15;
constexpr size_t kKwfEntryBytes = 520;
// A track record and a bus record whose five slots are empty.
constexpr size_t kKwfEmptyTrackBytes = 588;
constexpr size_t kKwfEmptyBusBytes = 447;

// -1 for a negative value, else 1: the phase of a signed level of old files.
inline int IntSign(int value) { return value < 0 ? -1 : 1; }

// What an audio project file is written from: views of the parts that hold it.
struct KwfSource {
  AudioProjectHead head;
  const AudioLayer* layer = nullptr;  // tracks, buses, events, entries
  SongTiming timing;
  const TFaderGroups* midiFaders = nullptr;
  const TFaderGroups* audioFaders = nullptr;
  const TSCMix* liveMix = nullptr;  // nullptr: a mix without strips
  std::vector<const TSCMix*> storedMixes;
  std::string sceneName;  // the current scene's, code page 932
  std::vector<const TDVDGroup*> scenes;
};

// Appends the file. A plug-in slot's state block is asked of its instance
// (the two-step GetData): the caller holds the mix pass off its instances. A
// plug-in that is not loaded stores an empty block.
void WriteKwf(ByteWriter& w, const KwfSource& source);

// What an audio project file holds, read into fresh objects.
struct KwfContent {
  KwfContent();
  ~KwfContent();
  KwfContent(const KwfContent&) = delete;
  KwfContent& operator=(const KwfContent&) = delete;

  int32_t version = kKwfVersion;
  AudioProjectHead head;
  std::unique_ptr<AudioLayer> layer;  // its buses always exist
  std::string linkedSequenceFile;     // code page 932, as stored
  SongTiming timing;
  TFaderGroups midiFaders;
  TFaderGroups audioFaders;
  // Version 119 on: the live mix's stored values (a copy of the live mix
  // holding them) and the stored mixes, made over the open mixer devices.
  bool hasMixes = false;
  std::unique_ptr<TSCMix> liveMix;
  std::vector<std::unique_ptr<TSCMix>> storedMixes;
  std::string sceneName;  // code page 932
  std::vector<std::unique_ptr<TDVDGroup>> scenes;
  // The stored plug-in slots still to be bound (a read that defers them):
  // until then each slot is empty.
  struct PendingPlugin {
    TEffectSlot* slot;
    uint8_t on;
    ShortString<255> name;
    std::vector<uint8_t> state;
    std::string caption;
  };
  std::vector<PendingPlugin> pendingPlugins;
  // The long names of stored plug-ins that are not registered (their slots
  // keep the stored record with nothing loaded), one per slot, in the order read.
  std::vector<std::string> missingPlugins;
  // The plug-in instances bound, for a caller that drops the content
  // (DiscardKwfContent).
  std::vector<TPlugRec> loadedPlugins;

  // The content as a source for the writer.
  KwfSource Source() const;
};

// What a read uses of the program.
struct KwfReadTools {
  PluginHost* host = nullptr;                // finds the stored plug-ins (nullptr: none found)
  const EffectRuntime* effects = nullptr;    // upgrades old parameters (nullptr: none)
  TSCMixers* mixers = nullptr;               // the open mixer devices (nullptr: mixes read and dropped)
  int32_t defaultOut = 0;                    // what new tracks get where the file is silent
  int32_t defaultIn = 0;
  // The stored plug-ins are bound by BindKwfPlugins, not by the read (for a
  // caller that must first hold off whatever reconciles the instances with
  // the project's slots: those of a content are no slot's yet).
  bool deferPlugins = false;
};

// Reads an audio project file at r's position into out (a fresh content). On
// success r stands after the file, and (unless deferred) every stored
// plug-in is bound: a private instance of the registered plug-in of its long
// name, given its state block and its place's caption; a plug-in that is not
// registered, or that would not load, leaves its slot as stored with its
// block kept and nothing loaded (TPlugRec::KeptBlock); a name that is not
// registered goes to missingPlugins. False on
// a wrong magic or version, a short file, or any count, index or value the
// project cannot hold; `error` then says what, and no instance was loaded.
bool ReadKwf(ByteReader& r, const KwfReadTools& tools, KwfContent& out, std::string* error = nullptr);
// Binds the plug-ins a deferred read left pending.
void BindKwfPlugins(KwfContent& content, PluginHost* host);

// Unloads the plug-in instances of a content that is not taken over, and
// deletes their private copies.
void DiscardKwfContent(KwfContent& content, PluginHost& host);

// The caption a plug-in instance is given for its place: "Track 3-1",
// "Bus 2-5", "Master 1-1" (tracks 0..255, buses 0..7, masters -8..-1; slot
// 0..4).
std::string TrackSlotCaption(int track, int slot);
std::string BusSlotCaption(int bus, int slot);

}  // namespace tw
