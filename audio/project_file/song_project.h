#pragma once
// The song and its audio project as one: the combined song file (".twf", a
// sequence file followed by an audio project file), opening any song file by
// its extension, and clearing both to a new project.
//
// A load reads the whole file into a fresh song and a fresh project (fresh
// fader groupings, sound-card mixes and scenes with them) and swaps them in
// only when all of it was valid: a file that cannot be read or is refused
// leaves the song, the project, their undo, the presets and the plug-in
// instances as they were (the instances loaded for it are unloaded, their
// private copies deleted). A save writes through the safe save; the file
// name and both modified flags change only when it succeeded.
//
// User-interface thread only.

#include <string>
#include <string_view>

namespace tw {

class AudioEngine;
class ByteWriter;
class TFaderGroups;

// What the song files work on: the engine with its project, its sequencer
// (the song, the transport, the recorder, the MIDI-mixer scenes), its
// sound-card mixers and its take counter; and the two fader groupings of the
// mixers.
struct SongProject {
  AudioEngine& engine;
  TFaderGroups& midiFaders;
  TFaderGroups& audioFaders;
};

// The program's.
SongProject LiveSongProject();

// The combined song file's bytes: the sequence file, then the audio project
// file (the sound-card mixes read from the cards first).
void WriteTwf(ByteWriter& w, const SongProject& p);

// Writes the combined song file. True when every byte reached the file; the song's file name becomes
// fileName and the song and the project are unmodified. False, with `error`
// saying why and nothing changed, when it could not be written.
bool SaveTwf(const SongProject& p, const std::string& fileName, std::string* error = nullptr);

// Opens a song file by its extension, taken in upper case with a trailing
// "~" (a backup copy's mark) dropped: ".TWF" a combined song file, ".KWF" an
// audio project file, ".RWF" a sequence file, any other a Standard MIDI File.
// The song keeps fileName as its file name for ".TWF" and ".MID" (so that
// "Save" writes it again); every other kind leaves it empty. The engine is
// suspended around the swap and opened again afterwards. A plug-in that is
// not registered leaves its slot empty and is named in one "Load" message.
// False, with `error` saying why and nothing changed, when the file cannot
// be read or is refused.
bool OpenSongFile(const SongProject& p, const std::string& fileName, std::string* error = nullptr);

// Clears the project to a new one: the audio side (name "New Project", no
// folder, 44100 Hz, no track, event or entry, the buses and masters new),
// the MIDI song (NewSong), the take counter, the audio undo, the selection
// and edit flags, the stored fader groupings, sound-card mixes and scenes;
// the instances no slot refers to any more are unloaded. The surround
// settings stay.
void ResetProject(const SongProject& p);
// Leaves the wave editor's preview, closes the engine, ResetProject, and
// opens the engine again.
void NewProject(const SongProject& p);

// The same on the program's song and project; why the last of them failed.
bool SaveTwf(const std::string& fileName);
bool OpenSongFile(const std::string& fileName);
void ResetProject();
void NewProject();
std::string GetSongFileError();

// The number of notes sent and not yet released (the main window's note
// display).
int GetSoundingNoteCount();

// The extension a song file is opened by: upper-cased, a trailing "~"
// dropped ("song.twf~" -> ".TWF"); "" when the name has none.
std::string SongFileExtension(std::string_view fileName);

// A project's audio folder (a path ending in "/") as it is used after the
// project was opened from fileName: when it does not exist, the folder of
// that name with the folder's last component ("D:/Old/Takes/" opened from
// "/x/Songs/a.twf" becomes "/x/Songs/Takes/"), so a project moved together
// with its audio folder finds it again.
std::string RepairedAudioFolder(const std::string& folder, std::string_view fileName);

}  // namespace tw
