/*
 * Holds one process-wide hook table; SetSongHooks replaces all of its entries at once.
 */
#include "core/song_hooks.h"

namespace tw {

namespace {
SongHooks& InstalledSongHooks() {
  static SongHooks hooks;
  return hooks;
}
}  // namespace

const SongHooks& GetSongHooks() { return InstalledSongHooks(); }

void SetSongHooks(const SongHooks& hooks) { InstalledSongHooks() = hooks; }

}  // namespace tw
