#pragma once
// The sequence file (".rwf"): everything of the MIDI song that a Standard MIDI
// File cannot hold (track headers, the selection, locators and loop, the SysEx
// and special-event bank, the current MIDI-mixer scene) as one flat
// little-endian dump. It is also the first half of the combined song file.
//
// Layout: the length byte 03 and "RWF"; int32 version (written 103, read
// 100..103); title, comment, copyright (256 bytes each); int32 track count and
// 38-byte track records; int32 event count, measures, end, tempo, meter, key,
// tempo scale; 13 int32 locators; offset, loop start and loop end indexes;
// 19-byte event records; int32 entry count and 283-byte bank entries; the
// current scene's cells (5120 in version 103, 1024 in 102, 256 before).
//
// The reader checks everything against the bytes that remain and the ranges
// the song allows, and fills a fresh song that the caller swaps in only when
// the whole file was read.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/playback/transport.h"
#include "core/song/song_types.h"
#include "platform/os/byte_io.h"

namespace tw {

class Song;
class TDVDGroup;

constexpr int kRwfVersion = 103;
constexpr int kRwfOldestVersion = 100;

// The transport values the sequence file stores (the transport owns them).
struct SongFileTransport {
  int32_t TempoScale = 3;  // 0..5, 3 = ×1
  std::array<int32_t, kLocatorCount> Locators{};
  int32_t OffsetIndex = -1;     // 10 or -1
  int32_t LoopStartIndex = -1;  // 11 or -1
  int32_t LoopEndIndex = -1;    // 12 or -1
  friend bool operator==(const SongFileTransport&, const SongFileTransport&) = default;
};

// The song's timing fields as both halves of a combined song file store them
// (88 bytes: measures, end, tempo, meter, key, tempo scale, the 13 locators
// and the three locator indexes); the audio project file's copy is read last
// and wins.
struct SongTiming {
  int32_t Measures = kNewSongMeasures;
  int32_t End = kNewSongEnd;
  int32_t Tempo = kNewSongTempo;
  int32_t Meter = kNewSongMeter;  // numerator << 8 | denominator
  int32_t Key = kNewSongKey;
  SongFileTransport Transport;
  friend bool operator==(const SongTiming&, const SongTiming&) = default;
};
constexpr size_t kSongTimingBytes = 88;

// The timing of a song and the transport values that belong to it.
SongTiming GetSongTiming(const Song& song, const SongFileTransport& transport);
void WriteSongTiming(ByteWriter& w, const SongTiming& timing);
// False on a short read or a tempo scale or locator index the transport does
// not have (`error` says which); negative locators read as 0.
bool ReadSongTiming(ByteReader& r, SongTiming& timing, std::string* error = nullptr);
// The song takes the timing: tempo, meter and key in force, the conductor
// maps, the length (1..9999 measures) and the end tick. The transport values
// are the caller's to hand on.
void ApplySongTiming(Song& song, const SongTiming& timing);

// True when bytes begin with the sequence file's magic.
bool IsRwfMagic(std::span<const uint8_t> bytes);

// Appends the whole file. The scene is the current MIDI-mixer scene.
void WriteRwf(ByteWriter& w, const Song& song, const SongFileTransport& transport,
              const TDVDGroup& scene);

// Reads a file at r's position into song, which must be as NewSong leaves it,
// and into transport and scene (all cells unset). On success r stands after
// the file. False on a wrong magic or version, a short file, or any count,
// index or value the song cannot hold; `error` then says what (the targets
// are then partly filled and must be dropped).
bool ReadRwf(ByteReader& r, Song& song, SongFileTransport& transport, TDVDGroup& scene,
             std::string* error = nullptr);

// The stored form of SysEx data in the oldest version, rebuilt in the present
// form (from F0 on, without the closing F7, F7 n escapes).
std::string ConvertOldSysExData(std::string_view data);

}  // namespace tw
