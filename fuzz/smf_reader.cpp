// Standard MIDI Files of any content: loading into a new song and importing
// into one that has tracks, with and without the tolerance for broken files;
// a file that reads is written in both formats and read again. The song's
// invariants must hold after every read. The songs are made new for every
// input in storage kept for the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fresh_object.h"

#include "core/files/smf_file.h"
#include "core/files/song_files.h"
#include "core/song/song_invariants.h"
#include "core/song/song_model.h"

namespace {

void Check(const tw::Song& song) {
  if (!tw::CheckSongInvariants(song).empty()) std::abort();
}

FreshObject<tw::Song> gSong, gAgain, gInto;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  tw::SmfReadOptions options;
  options.LoadSMFError = size > 0 && (data[size - 1] & 1);
  options.LoadSMFDevice = true;
  options.PortName = [](int port) { return port == 3 ? std::string("Synth") : std::string(); };

  const auto songLease = gSong.Make();
  tw::Song& song = *songLease;
  tw::ResetSongToNew(song);
  if (tw::ReadSmf(file, 1, song, options)) {
    Check(song);
    for (int mode : {101, 2002}) {
      tw::ByteWriter w;
      if (tw::WriteSmf(w, song, mode, {1, true})) {
        const auto againLease = gAgain.Make();
        tw::Song& again = *againLease;
        tw::ResetSongToNew(again);
        // A format-0 file of ours always reads (format 1 may hold more
        // chunks than the slots after the conductor tracks).
        const bool read = tw::ReadSmf(w.Data(), 1, again, {});
        if (!read && mode == 101) std::abort();
        Check(again);
      }
    }
  }

  const auto intoLease = gInto.Make();
  tw::Song& into = *intoLease;
  tw::ResetSongToNew(into);
  into.InsertEvent(40, 100, 10, 10, 0x404090, 0, false);
  into.SetMeasureRange(3, 3);
  const int before = into.GetEventCount();
  if (!tw::ReadSmf(file, tw::kSmfImportMode, into, options) && into.GetEventCount() != before) std::abort();
  Check(into);
  return 0;
}
