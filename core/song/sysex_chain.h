#pragma once
// SysEx messages longer than one bank entry. A bank entry holds at most 255
// data bytes; a longer message is stored as a chain: its head is an ordinary
// SysEx entry (kind 0) with the first 255 bytes, which the song's 0xF0 event
// refers to, followed by continuation entries of kind kSysExContinuationKind,
// each holding the next 255 bytes and naming its predecessor's index (as
// decimal text) in its name field. Readers that do not know chains see the
// head as a shorter message and the continuations as text entries, which
// playback ignores.
//
// The message is kept in the bank's stored form: from the F0 byte on, without
// the closing F7 (a byte F7 inside is an escape followed by a code, resolved
// when the message is sent). Send, export and recording treat a chain as one
// message through these routines.

#include <string>
#include <string_view>

#include "core/song/song_model.h"

namespace tw {

inline constexpr int kSysExContinuationKind = 64;
inline constexpr size_t kSysExEntryBytes = 255;
// The longest message a bank of 1024 entries can hold.
inline constexpr size_t kSysExChainMaxBytes = kSysExEntryBytes * kSysExEntries;

// Stores data as a chain in free entries: the head gets `kind` (0 for SysEx)
// and `name`. All or nothing: -1, and the bank unchanged, when there are not
// enough free entries; else the head's index.
int StoreSysExChain(Song& song, int kind, std::string_view name, std::string_view data);

// Calls piece(std::string_view) for the head's data and then for every
// continuation, in order, without allocating; false when head is not in use.
// A damaged chain (a loop, a piece missing) ends where it breaks.
template <class F>
bool ForEachSysExPiece(const Song& song, int head, F&& piece);

// The whole message of the chain starting at head ("" when head is free).
std::string ReadSysExChain(const Song& song, int head);

// The index of the continuation that follows entry index, -1 when none.
int NextSysExPiece(const Song& song, int index);

// Frees the head and every continuation of its chain.
void DeleteSysExChain(Song& song, int head);

// Copies the chain at head into free entries of `to` (which may be `from`);
// the new head's index, or -1 when `to` has no room (nothing stored then).
int CopySysExChain(const Song& from, int head, Song& to);

// ---- implementation of the template

template <class F>
bool ForEachSysExPiece(const Song& song, int head, F&& piece) {
  const SysExPack* entry = song.SysExEntry(head);
  if (entry == nullptr) return false;
  piece(entry->Data.View());
  if (entry->Data.size() < kSysExEntryBytes) return true;  // a chain's pieces before the last are full
  int index = head;
  for (int n = 1; n < kSysExEntries; ++n) {
    index = NextSysExPiece(song, index);
    if (index < 0 || index == head) break;
    const SysExPack* next = song.SysExEntry(index);
    piece(next->Data.View());
    if (next->Data.size() < kSysExEntryBytes) break;
  }
  return true;
}

}  // namespace tw
