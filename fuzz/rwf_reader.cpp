// Sequence files of any content: a file that reads leaves a song whose
// invariants hold, and writing it and reading that again gives the same file.
// The songs and scenes are made new for every input in storage kept for the
// run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fresh_object.h"

#include "core/ports/midi_scenes.h"
#include "core/files/rwf_file.h"
#include "core/files/song_files.h"
#include "core/song/song_invariants.h"
#include "core/song/song_model.h"

namespace {

FreshObject<tw::Song> gSong, gAgain;
FreshObject<tw::TDVDGroup> gScene, gScene2;

bool Read(const uint8_t* data, size_t size, tw::Song& song, tw::SongFileTransport& t, tw::TDVDGroup& scene) {
  tw::ResetSongToNew(song);
  tw::ByteReader r(data, size);
  return tw::ReadRwf(r, song, t, scene);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto songLease = gSong.Make();
  tw::Song& song = *songLease;
  const auto sceneLease = gScene.Make();
  tw::TDVDGroup& scene = *sceneLease;
  tw::SongFileTransport transport;
  if (!Read(data, size, song, transport, scene)) return 0;
  if (!tw::CheckSongInvariants(song).empty()) std::abort();
  tw::ByteWriter first;
  tw::WriteRwf(first, song, transport, scene);
  const auto againLease = gAgain.Make();
  tw::Song& again = *againLease;
  const auto scene2Lease = gScene2.Make();
  tw::TDVDGroup& scene2 = *scene2Lease;
  tw::SongFileTransport transport2;
  if (!Read(first.Data().data(), first.Size(), again, transport2, scene2)) std::abort();
  tw::ByteWriter second;
  tw::WriteRwf(second, again, transport2, scene2);
  if (first.Data() != second.Data()) std::abort();
  return 0;
}
