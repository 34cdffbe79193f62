#pragma once
// WAV import (each channel of a WAV file becomes a take of its own and an
// audio entry) and export (a set of mono takes, one per channel, written as
// one mono or stereo WAV or split into one file per channel). The audio entry
// window, the wave editor and the main window's export command call them on
// the user-interface thread and turn the result into a message.

#include <cstdint>
#include <string>
#include <vector>

namespace tw {

class AudioProject;

// Result codes of ImportWaveFile.
enum : int32_t {
  kImportNoFolder = 0,      // the project has no audio folder
  kImportCannotOpen = 1,    // the file cannot be opened
  kImportBadRate = 2,       // rate not 32000, 44100, 48000 or 96000 (empty project)
  kImportRateDiffers = 3,   // rate differs from the project's, which has entries
  kImportBadWidth = 4,      // samples not 8, 16 or 24 bits
  kImportNotPcm = 5,        // not integer PCM (float, compressed), or no usable fmt chunk
  kImportCannotCreate = 6,  // a take file cannot be created (or the entry list is full)
  kImportNoData = 255,      // no data chunk
  kImportDone = -1,
};

// Imports one WAV file into the live project (its path: UTF-8, as the file
// system names it): one take "WAVE<n>.WAF" per channel (n the first free
// numbers), 8-bit samples widened to 16 bits, 16 and 24 kept; one selected
// entry per channel named after the file (" Ch:" + channel from 1) whose
// data bytes are the bytes written. An extensible PCM header counts as PCM.
// Playback is suspended around the copy. Takes made before a failure stay in
// the audio folder without entries.
int32_t ImportWaveFile(AudioProject& p, const std::string& path);

// The file names ExportWaveFiles writes for channels channels to dest: dest
// itself for 1 or 2, else one per channel with the suffixes "_l", "_r", "_c",
// "_s" (4), "_l", "_r", "_c", "_sw", "_sl", "_sr" (6), the same and "_sc" (7),
// else "_" + the channel number (two digits above 9 channels), before dest's
// extension.
std::vector<std::string> ExportFileNames(const std::string& dest, int channels);

// Writes frames from .. to - 1 (to -1: to the end) of the take files sources
// (one per channel) to dest: as WAV when a destination ends in ".wav" (any
// case), else as take files; one interleaved file for 1 or 2 channels,
// else one file per channel. Playback is stopped first (without waiting
// for the engine). Each destination is written through the safe save: -1
// when every destination was written whole; 0 when anything failed, and a
// file that was there before under a destination's name is then kept as it
// was (destinations already complete may be new).
int32_t ExportWaveFiles(AudioProject& p, const std::string& dest, const std::vector<std::string>& sources,
                        int32_t to, int32_t from, int32_t channels);

}  // namespace tw
