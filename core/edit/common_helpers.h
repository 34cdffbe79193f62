#pragma once
// Small helpers shared by windows all over the program: position and time
// texts, levels in decibels, track colours, the track and channel designators
// of filter fields, file-name cleaning, the file search, and an integer list.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/song/song_model.h"

namespace tw {

// "mmmm:bb:ttt": measure, beat and tick within the beat of tick (TickToMBT of
// song), each zero-padded and cut to its last 4, 2 and 3 digits; tick 0 reads
// "0001:01:000".
std::string FormatTickPosition(int32_t tick, const Song& song = LiveSong());
// "hh:mm:ss.ffff" of a time in 0.1 ms; the hours wrap at 60.
std::string FormatTimePosition(int64_t time);

// 6 × log2(x) in single precision; -192 for x <= 0.
float AmpToDB(float x);
// dB with two decimals and "db" ("-6.02db"); "-oodb" at -192 and below.
std::string FormatDB(float dB);

// Colours are platform colour values 0x00BBGGRR; palette entries carry 2 in
// the top byte. Tracks up to 2 (the conductor tracks) are black (0); others
// take palette entry track mod 16.
uint32_t TrackColor(int track);
// TrackColor with each component c moved halfway to white: c + 127 - c div 2.
uint32_t TrackColorLight(int track);

// 320 output ports: 64 MIDI output ports and 256 soft-synth ports.
constexpr int PortCount() { return 320; }

// Filter-field designators (case-sensitive): "All" -1, "Tem" 0, "Met" 1,
// "Key" 2, else the number + 2 (3 when the text is not a number).
int ParseTrackDesignator(std::string_view text);
std::string FormatTrackDesignator(int track);
// "All" -1, else the number - 1 (0 when the text is not a number).
int ParseChannelDesignator(std::string_view text);
std::string FormatChannelDesignator(int channel);

// Replaces \ / : , ; * ? " < > | by "_".
void SanitizeFileName(std::string& text);

// Appends to list the files below folder (root when folder is empty) whose
// names end in mask (matched in any case; "*" and "?" are wildcards, and
// ".imd" selects what "*.imd" does), each as folder + "/" + name. With
// recurse, the files of every subfolder come first, depth first. Entries are
// taken in name order.
void FindFiles(const std::string& root, const std::string& folder, const std::string& mask,
               std::vector<std::string>& list, bool recurse);

// A list of 32-bit integers (the editors' lists of visible event indices).
// Get and Put outside 0..Count()-1 throw std::out_of_range.
class TIntList {
 public:
  int32_t Get(int index) const;
  void Put(int index, int32_t value);
  int Add(int32_t value);
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }

 private:
  std::vector<int32_t> items_;
};

}  // namespace tw
