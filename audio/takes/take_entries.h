#pragma once
// The audio entries of the live project as the audio entry window and the
// wave editor change them: names, file names, selection. Adding and deleting
// entries, the audio folder and the take paths are the audio project's
// (audio/audio_project.h). Every routine runs on the user-interface thread.

#include <string>
#include <string_view>

namespace tw {

class AudioProject;

// Whether anything (a file, a folder, a link, even a dangling one) has the
// name: a new take or a renamed one never goes there.
bool NameTaken(const std::string& path);

// Sets the entry's name (at most 255 bytes, code page 932 as stored); marks
// every track with a region of the entry changed and publishes.
void SetAudioEntryName(AudioProject& p, int index, std::string_view name);

// Why a rename of a take file was refused.
enum class TakeRenameResult {
  kRenamed,
  kNoEntry,       // index out of range
  kBadName,       // empty, longer than 255 bytes, a folder in it, "." or ".."
  kOutsideFolder, // the take does not lie in the audio folder
  kNameTaken,     // a file (or link) of the new name, or of its peak file's, exists: nothing replaced
  kFailed,        // the file system refused the rename
};

// Renames the entry's take file, inside the audio folder, to newName (a file
// name without folder, as entries store it: code page 932) and its peak file
// with it; playback is suspended
// around it. An existing file is never replaced and nothing leaves the audio
// folder. On success the entry takes the new file name, the tracks using it
// are marked changed and published; otherwise the entry stays as it was (a
// peak file already renamed is rebuilt when needed).
TakeRenameResult RenameAudioEntryFile(AudioProject& p, int index, std::string_view newName);

// The entry's selected byte; out of range: ignored, or false.
void SetAudioEntrySelected(AudioProject& p, int index, bool on);
bool IsAudioEntrySelected(const AudioProject& p, int index);
void ClearAudioEntrySelection(AudioProject& p);
// Selects every entry that no region of the live layer refers to and
// unselects the rest.
void SelectUnusedAudioEntries(AudioProject& p);

}  // namespace tw
