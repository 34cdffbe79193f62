#pragma once
// The way the Standard MIDI File reader once built a song: the decoded file
// played event by event into a private MIDI recorder (RecordShortMessage pairs
// the notes, AddRecordedEvent takes everything else) and merged into the song
// at the end of every chunk. The reader must build the same song without the
// recorder; the tests hold it to this.

#include <cstdint>
#include <span>
#include <string>

#include "core/files/smf_file.h"

namespace tw {

class Song;

// ReadSmf's contract, by way of the recorder.
bool ReadSmfThroughRecorder(std::span<const uint8_t> file, int mode, Song& song, const SmfReadOptions& options,
                            std::string* error = nullptr);

// Every difference of two songs that a file read can make, as text ("" when
// none): events field by field, track slots and headers, bank entries, the
// end, the conductor maps, the tempo and meter in force, counts and cursors;
// and the tracks b marked changed must be marked in a too.
std::string SongDifference(const Song& a, const Song& b);

}  // namespace tw
