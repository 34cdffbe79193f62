#pragma once
// The decoded form of a Standard MIDI File: every event of every chunk in file
// order, placed (its tick in the song, its target track), with the bytes of
// SysEx and text events beside it. ReadSmf builds the song from this list
// chunk by chunk; ParseSmf hands the whole list out, so that the reading
// rules can be checked against another way of playing it into a song.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class Song;

enum class SmfItemKind : uint8_t { ChunkStart, Channel, SysEx, Text, Tempo, Meter, Key, ChunkEnd };

// One event of the file. value: the channel message (status | data 1 << 8 |
// data 2 << 16) or the conductor event's gate; SysEx and text bytes are
// `length` bytes at `offset` of the payload. A SysEx message's tick is that of
// its first packet; ChunkEnd's tick is the end of the chunk.
struct SmfItem {
  int32_t tick;
  uint32_t value;
  uint32_t offset;
  uint32_t length;
  int16_t target;
  SmfItemKind kind;
  uint8_t type;  // text meta type 1..7
};

struct SmfParse {
  int format = 0;
  std::vector<SmfItem> items;
  std::string payload;

  std::string_view Bytes(const SmfItem& item) const { return {payload.data() + item.offset, item.length}; }
};

// Where a file goes in a song: a load (any mode but 100) from tick 0 at slot
// 3; an import at the first measure of the song's measure range, one empty
// slot after its last track.
struct SmfPlacement {
  bool load = true;
  int first = 3;
  int32_t base = 0;
};
SmfPlacement PlaceSmf(const Song& song, int mode);

// Decodes and checks the whole file; false, with `error` saying why, when
// ReadSmf refuses it. With `tolerant` (LoadSMFError) a missing chunk or an
// early end of file ends the list there.
bool ParseSmf(std::span<const uint8_t> file, const SmfPlacement& at, bool tolerant, SmfParse& out,
              std::string& error);

}  // namespace tw
