#pragma once
// MIDI-only song files: saving and loading the live song as a sequence file
// (".rwf") or a Standard MIDI File, importing a Standard MIDI File into it, and
// clearing it to a new song.
//
// A load reads the whole file into a fresh song and swaps it in only when the
// file was valid; a refused file leaves the current song, its undo and its
// scenes as they were. A save writes a temporary file beside the target and
// renames it over the target only when every write, the flush and the close
// succeeded; the file name, the mode and SongModified change only then.

#include <string>
#include <string_view>


namespace tw {

class MidiRecorder;
class Song;
class TDVDGroup;
class TDVDGroups;
struct SongFileTransport;

// Mode 0 writes a sequence file, an export mode (smf_file.h) a Standard MIDI
// File. False, with nothing changed, when the mode is unknown, the writer
// refuses the song or the file cannot be written.
bool SaveMidiSong(const std::string& fileName, int mode);

// Loads a sequence file or a Standard MIDI File, told apart by the first four
// bytes; mode 100 imports a Standard MIDI File into the current song instead.
// False, with nothing changed, when the file cannot be read or is refused.
bool LoadMidiSong(const std::string& fileName, int mode);

// Clears the live song to a new one (storing the "new" undo step first).
void NewSong();
// The same for any sequencer's song, recorder and scenes (what the song's
// owner is asked stays the owner's: the transport stops, the notes go).
void NewSong(Song& song, MidiRecorder& recorder, TDVDGroups& scenes);

// The steps of a load that are not the reading, for the readers of other
// song files (the combined song file):
// The content of `loaded` (a fresh song a reader filled, with the transport
// values and scene cells read with it) takes the place of the song's; the
// stored scenes are dropped, the recorded events too. Under SequencerBusy.
void AdoptLoadedSong(Song& song, MidiRecorder& recorder, TDVDGroups& scenes, Song& loaded,
                     const SongFileTransport& transport, const TDVDGroup& scene);
// What every successful load or import ends with: the selection, the cursor
// and the edit positions reset, the maps rebuilt, the windows told. A load
// (`load`) also forgets the undo steps and leaves the song unmodified, and
// with sendSettings sends every track's scene settings when SendAtLoad is on.
void FinishSongLoad(Song& song, MidiRecorder& recorder, bool load, bool sendSettings);
// The song-model part of NewSong, for any song: every slot and the bank
// cleared, title "New Song", the conductor tracks, four measures of 4/4 at 120.
void ResetSongToNew(Song& song);

// The last MIDI-only save or load: its file name and mode (0 a sequence file,
// an export mode after an SMF save, 1 after an SMF load).
std::string GetMidiFileName();
int GetMidiFileMode();

// Why the last LoadMidiSong or SaveMidiSong failed ("" after a success).
std::string GetMidiSongError();

// Start-up step of the scenes and song files: the scenes empty and the
// assigned controllers at their defaults. What the files ask of the
// transport, the MIDI output and the ports goes to the live song's owner
// (song_owner.h).
void StartMidiSongServices();

}  // namespace tw
