#include "core/song_hooks.h"

namespace tw {

namespace {
SongHooks& Hooks() {
  static SongHooks hooks;
  return hooks;
}
}  // namespace

const SongHooks& GetSongHooks() { return Hooks(); }

void SetSongHooks(const SongHooks& hooks) { Hooks() = hooks; }

}  // namespace tw
