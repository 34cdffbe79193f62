/*
 * Keeps SysEx messages longer than one bank entry as chains, each continuation naming its
 * predecessor's index as decimal text. StoreSysExChain confirms that enough free entries exist,
 * taking the lowest ones, before writing any piece. Reading and deleting walk forward from the
 * head through NextSysExPiece, which scans the whole bank on each step, and stop at the first
 * piece shorter than a full entry.
 */
#include "core/song/sysex_chain.h"

#include <charconv>
#include <vector>

namespace tw {

namespace {

std::string IndexName(int index) { return std::to_string(index); }

// True only when the whole name parses as a decimal int equal to index: "12" names 12, while
// "12x", " 12", an empty name or an out-of-range number never match.
bool NamesIndex(const SysExPack& entry, int index) {
  int value = -1;
  const std::string_view name = entry.Name.View();
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
  return ec == std::errc() && end == name.data() + name.size() && value == index;
}

size_t PiecesFor(size_t bytes) {
  // Zero bytes still take one piece, so an empty message gets a head: 255 bytes give 1 piece, 256
  // give 2, 511 give 3.
  return bytes <= kSysExEntryBytes ? 1 : (bytes + kSysExEntryBytes - 1) / kSysExEntryBytes;
}

std::vector<int> FreeEntries(const Song& song, size_t wanted) {
  std::vector<int> found;
  for (int i = 0; i < kSysExEntries && found.size() < wanted; ++i) {
    if (!song.IsSysExEntryUsed(i)) found.push_back(i);
  }
  return found;
}

}  // namespace

int NextSysExPiece(const Song& song, int index) {
  if (index < 0 || index >= kSysExEntries) return -1;
  // The lowest matching entry wins when several continuations name the same index.
  for (int i = 0; i < kSysExEntries; ++i) {
    const SysExPack* entry = song.SysExEntry(i);
    if (entry != nullptr && entry->Kind == kSysExContinuationKind && NamesIndex(*entry, index)) return i;
  }
  return -1;
}

int StoreSysExChain(Song& song, int kind, std::string_view name, std::string_view data) {
  if (data.size() > kSysExChainMaxBytes) return -1;
  const size_t pieces = PiecesFor(data.size());
  const std::vector<int> slots = FreeEntries(song, pieces);
  if (slots.size() < pieces) return -1;
  for (size_t p = 0; p < pieces; ++p) {
    const std::string_view bytes = data.substr(p * kSysExEntryBytes, kSysExEntryBytes);
    if (p == 0) {
      song.SetSysExEntry(slots[0], kind, name, bytes);
    } else {
      song.SetSysExEntry(slots[p], kSysExContinuationKind, IndexName(slots[p - 1]), bytes);
    }
  }
  return slots[0];
}

std::string ReadSysExChain(const Song& song, int head) {
  std::string message;
  ForEachSysExPiece(song, head, [&message](std::string_view piece) { message.append(piece); });
  return message;
}

void DeleteSysExChain(Song& song, int head) {
  std::vector<int> chain;
  if (!song.IsSysExEntryUsed(head)) return;
  chain.push_back(head);
  const SysExPack* entry = song.SysExEntry(head);
  // Only a full head can have continuations. The walk mirrors ForEachSysExPiece, with at most one
  // pass over the bank, and stops at a break, a loop back to the head or a short piece. Indices
  // are gathered before any entry is freed, so the walk sees the chain intact.
  if (entry->Data.size() == kSysExEntryBytes) {
    int index = head;
    for (int n = 1; n < kSysExEntries; ++n) {
      index = NextSysExPiece(song, index);
      if (index < 0 || index == head) break;
      chain.push_back(index);
      if (song.SysExEntry(index)->Data.size() < kSysExEntryBytes) break;
    }
  }
  for (int index : chain) song.DeleteSysExEntry(index);
}

int CopySysExChain(const Song& from, int head, Song& to) {
  const SysExPack* entry = from.SysExEntry(head);
  if (entry == nullptr) return -1;
  // Read first: `to` may be `from`, and storing changes its free entries.
  const std::string message = ReadSysExChain(from, head);
  return StoreSysExChain(to, entry->Kind, entry->Name.View(), message);
}

}  // namespace tw
