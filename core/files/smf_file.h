#pragma once
// Standard MIDI Files, formats 0 and 1.
//
// Export mode: divisor × 100 + format + 1, the division written being 960 div
// divisor (divisors 1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20). Times are written as
// tick div divisor; notes become note-on and note-off pairs (a note is never
// shorter than one file unit); conductor tracks become tempo, time-signature
// and key-signature meta events; bank entries become SysEx (the whole message
// of a chained entry, its F7 escapes resolved) and text meta events.
//
// Reading follows the rules of MIDI recording, as if the file were played
// into the recorder: channel messages pair into notes (the recorder's 256
// held-note slots) on the track of their chunk (format 1) or of their channel
// (format 0), meta and SysEx events go to the bank and the conductor tracks,
// and each chunk's events join the song after those already at their ticks.
// The whole file is decoded, checked and put in order before the song is
// touched, so a refused file leaves the song exactly as it was; then all its
// events enter the song with one bulk insert.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/os/byte_io.h"

namespace tw {

class Song;

constexpr int kSmfImportMode = 100;

// True for divisor × 100 + format + 1 with a divisor of the export dialog and
// format 0 or 1.
bool IsSmfExportMode(int mode);

struct SmfWriteOptions {
  // Format 1: 0 the conductor tracks in three chunks of their own, 1 in one
  // chunk, 3..258 in the chunk of that track slot.
  int Merge = 0;
  // Add each track's transpose and velocity offset to its notes.
  bool ApplyTrack = false;
};
// The options as the sequencer settings hold them.
SmfWriteOptions CurrentSmfWriteOptions();

// Appends the whole song. False when mode is no export mode or no chunk was
// written (format 1 merged into a track slot and no music track).
bool WriteSmf(ByteWriter& w, const Song& song, int mode, const SmfWriteOptions& options);

struct SmfReadOptions {
  bool LoadSMFError = false;   // accept a broken last chunk or an uneven byte count
  bool LoadSMFText = true;     // name tracks from text events
  bool LoadSMFDevice = false;  // choose a track's port from its instrument name
  // The name of MIDI output port 0..15 ("" when none).
  std::function<std::string(int port)> PortName;
};
// The options as the sequencer settings hold them, with the MIDI ports' names.
SmfReadOptions CurrentSmfReadOptions();

// Reads a file. Mode 100 appends it to song (after its last track, at the
// first measure of its measure range); any other mode loads it into song,
// which must be as NewSong leaves it. False, with song untouched, when the
// file is refused; `error` then says why.
bool ReadSmf(std::span<const uint8_t> file, int mode, Song& song, const SmfReadOptions& options,
             std::string* error = nullptr);

// ---- the file's building blocks
// A MIDI variable-length number: at most four bytes (bits above 27 are lost);
// a negative value is one byte, value and 0x7F.
void WriteVarLen(ByteWriter& w, int64_t value);
// Reads at most four bytes, stopping after the first byte with bit 7 clear;
// the fourth gives its low seven bits whatever its bit 7. `remaining` goes
// down by one per byte read. A short read fails (r.Ok() false).
int32_t ReadVarLen(ByteReader& r, int64_t& remaining);
// Moves r past the next occurrence of id; false (at the end) when none.
bool SeekChunkId(ByteReader& r, const char id[4]);

}  // namespace tw
