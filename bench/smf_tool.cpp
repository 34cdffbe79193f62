// Tonwerk's side of the whole-process comparisons in bench_smf_io: one run of
// this program does one job, as one run of midicsv, csvmidi or mido does.
//
//   bench_smf_tool read SONG.mid           reads the file into a new song
//   bench_smf_tool export SONG.rwf OUT.mid loads a sequence file and writes
//                                          it as a format-1 file of 480 ticks
//                                          per quarter note
//   bench_smf_tool rwf SONG.mid OUT.rwf    reads a file and saves the song
//                                          as a sequence file (set-up)
//
// Exit status 0 on success.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/ports/midi_scenes.h"
#include "core/files/rwf_file.h"
#include "core/files/smf_file.h"
#include "core/files/song_files.h"
#include "core/song/song_model.h"
#include "platform/os/byte_io.h"

namespace {

constexpr int kExportMode = 202;  // divisor 2 (480 ticks per quarter), format 1

// Written as csvmidi writes: one stream, no flush to the disk (the program's
// own saves also sync the file, which would time the disk).
bool WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool ReadSong(const char* path, tw::Song& song) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!tw::ReadWholeFile(path, bytes) || !tw::ReadSmf(bytes, 1, song, {}, &why)) {
    std::fprintf(stderr, "%s: %s\n", path, why.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  auto song = std::make_unique<tw::Song>();
  tw::ResetSongToNew(*song);
  if (std::strcmp(argv[1], "read") == 0) return ReadSong(argv[2], *song) ? 0 : 1;
  if (argc < 4) return 2;
  if (std::strcmp(argv[1], "rwf") == 0) {
    if (!ReadSong(argv[2], *song)) return 1;
    tw::ByteWriter w;
    tw::WriteRwf(w, *song, {}, tw::TDVDGroup());
    return WriteFile(argv[3], w.Data()) ? 0 : 1;
  }
  if (std::strcmp(argv[1], "export") == 0) {
    std::vector<uint8_t> bytes;
    if (!tw::ReadWholeFile(argv[2], bytes)) return 1;
    tw::ByteReader r(bytes);
    tw::SongFileTransport transport;
    auto scene = std::make_unique<tw::TDVDGroup>();
    if (!tw::ReadRwf(r, *song, transport, *scene)) return 1;
    tw::ByteWriter w;
    if (!tw::WriteSmf(w, *song, kExportMode, {})) return 1;
    return WriteFile(argv[3], w.Data()) ? 0 : 1;
  }
  return 2;
}
