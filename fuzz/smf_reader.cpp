// Standard MIDI Files of any content: loading into a new song and importing
// into one that has tracks, with and without the tolerance for broken files;
// a file that reads is written in both formats and read again. The song's
// invariants must hold after every read, and every read must build the song
// that playing the file through the MIDI recorder builds. The songs are made
// new for every input in storage kept for the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fresh_object.h"

#include "core/files/smf_file.h"
#include "core/files/song_files.h"
#include "core/song/song_invariants.h"
#include "core/song/song_model.h"
#include "tests/core/files/smf_recorder_oracle.h"

namespace {

void Check(const tw::Song& song) {
  if (!tw::CheckSongInvariants(song).empty()) std::abort();
}

FreshObject<tw::Song> gSong, gAgain, gInto, gTheirs;

// The same read through the recorder must agree, song for song.
void Compare(std::span<const uint8_t> file, int mode, bool read, const tw::Song& song,
             const tw::SmfReadOptions& options, void (*prepare)(tw::Song&)) {
  const auto lease = gTheirs.Make();
  tw::Song& theirs = *lease;
  prepare(theirs);
  if (tw::ReadSmfThroughRecorder(file, mode, theirs, options) != read) std::abort();
  if (!tw::SongDifference(song, theirs).empty()) std::abort();
}

void NewSong(tw::Song& song) { tw::ResetSongToNew(song); }

void SongWithTracks(tw::Song& song) {
  tw::ResetSongToNew(song);
  song.InsertEvent(40, 100, 10, 10, 0x404090, 0, false);
  song.SetMeasureRange(3, 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  tw::SmfReadOptions options;
  options.LoadSMFError = size > 0 && (data[size - 1] & 1);
  options.LoadSMFDevice = true;
  options.PortName = [](int port) { return port == 3 ? std::string("Synth") : std::string(); };

  const auto songLease = gSong.Make();
  tw::Song& song = *songLease;
  NewSong(song);
  const bool loaded = tw::ReadSmf(file, 1, song, options);
  Compare(file, 1, loaded, song, options, NewSong);
  if (loaded) {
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
  SongWithTracks(into);
  const int before = into.GetEventCount();
  const bool imported = tw::ReadSmf(file, tw::kSmfImportMode, into, options);
  if (!imported && into.GetEventCount() != before) std::abort();
  Check(into);
  Compare(file, tw::kSmfImportMode, imported, into, options, SongWithTracks);
  return 0;
}
