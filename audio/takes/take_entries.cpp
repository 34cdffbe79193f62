/*
 * Changes the live project's audio entries for the entry window and the wave editor: their names,
 * their selection, and the renaming of an entry's take file together with its peak file. File
 * moves go through a rename that never replaces an existing file, with playback suspended around
 * them. The entry's stored file name changes only while the streaming busy gate is held. Name and
 * rename changes mark the tracks whose regions use the entry and publish them.
 */
#include "audio/takes/take_entries.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "audio/audio_project.h"
#include "audio/peak_cache.h"
#include "platform/os/cp932.h"

namespace tw {

namespace {

// Renames without ever replacing a file: false when to exists (or the
// rename fails). Where the file system cannot rename that way, a hard link
// and the removal of the old name do the same.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  // With RENAME_NOREPLACE the call fails with EEXIST when to exists; EINVAL or ENOSYS mean the
  // file system or kernel lacks the flag, and only those fall through.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // link also fails when to exists, so the fallback keeps the no-replace rule.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) != 0) {
    ::unlink(to.c_str());
    return false;
  }
  return true;
}

// Marks every live track with a region of the entry changed.
void MarkTracksOfEntry(AudioProject& p, int index) {
  const TAEventList& events = p.Live().Events;
  for (int i = 0; i < events.Count(); ++i) {
    const TAEvent& e = *events.GetItem(i);
    if (IsRegion(e) && e.Word == index) p.MarkATrackChanged(e.Track);
  }
}

}  // namespace

bool NameTaken(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling link counts; any error other than ENOENT counts as
  // taken too, so a name that cannot be checked is not used.
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

void SetAudioEntryName(AudioProject& p, int index, std::string_view name) {
  AudioEntryList& entries = p.Live().Entries;
  if (!entries.InRange(index)) return;
  entries.Get(index).Name = CutCp932(name, 255);
  MarkTracksOfEntry(p, index);
  p.PublishATrackChanges();
}

TakeRenameResult RenameAudioEntryFile(AudioProject& p, int index, std::string_view newName) {
  AudioEntryList& entries = p.Live().Entries;
  if (!entries.InRange(index)) return TakeRenameResult::kNoEntry;
  if (newName.empty() || newName.size() > 255 || newName == "." || newName == ".." ||
      newName.find_first_of("/\\") != std::string_view::npos || newName.find('\0') != std::string_view::npos) {
    return TakeRenameResult::kBadName;
  }
  const std::string folder = p.GetAudioFolder();
  const std::string from = p.TakePath(entries.Get(index).FileName.View());
  const std::string to = folder + Cp932ToUtf8(newName);
  // An empty folder would leave to a bare name relative to the working directory.
  if (folder.empty() || !p.TakeInsideAudioFolder(from) || !p.TakeInsideAudioFolder(to)) {
    return TakeRenameResult::kOutsideFolder;
  }
  const std::string fromWvd = OverviewPathFor(from);
  const std::string toWvd = OverviewPathFor(to);
  // Neither the take's new name nor its peak file's may belong to anything.
  if (NameTaken(to) || (toWvd != fromWvd && NameTaken(toWvd))) return TakeRenameResult::kNameTaken;

  SequencerEngine& audio = p.AudioEngine();
  audio.SuspendPlaying(true);
  // The peak file moves first; when it fails (for example none exists) the take is still renamed
  // and wvdMoved stays false.
  const bool wvdMoved = toWvd != fromWvd && RenameNoReplace(fromWvd, toWvd);
  if (!RenameNoReplace(from, to)) {
    // Puts the peak file back so it keeps matching the unrenamed take.
    if (wvdMoved) RenameNoReplace(toWvd, fromWvd);
    audio.ResumePlaying();
    // The name may have been taken between the check above and the rename.
    return NameTaken(to) ? TakeRenameResult::kNameTaken : TakeRenameResult::kFailed;
  }
  {
    // The file service reads the entries' file names while it streams.
    EditGuard hold(p.Engine().Busy(kBusyStreaming), "Timeout at RenameAudioEntryFile()");
    entries.Get(index).FileName = newName;
  }
  MarkTracksOfEntry(p, index);
  p.PublishATrackChanges();
  p.PublishAudioEventChanges();
  audio.ResumePlaying();
  return TakeRenameResult::kRenamed;
}

void SetAudioEntrySelected(AudioProject& p, int index, bool on) {
  AudioEntryList& entries = p.Live().Entries;
  if (!entries.InRange(index)) return;
  entries.Get(index).Selected = on ? 1 : 0;
  p.PublishAudioEventChanges();
}

bool IsAudioEntrySelected(const AudioProject& p, int index) {
  const AudioEntryList& entries = p.Layer(kLiveLayer).Entries;
  return entries.InRange(index) && entries.Get(index).Selected != 0;
}

void ClearAudioEntrySelection(AudioProject& p) {
  AudioEntryList& entries = p.Live().Entries;
  for (int i = 0; i < entries.Count(); ++i) entries.Get(i).Selected = 0;
  p.PublishAudioEventChanges();
}

void SelectUnusedAudioEntries(AudioProject& p) {
  AudioEntryList& entries = p.Live().Entries;
  std::vector<bool> used(static_cast<size_t>(entries.Count()), false);
  const TAEventList& events = p.Live().Events;
  for (int i = 0; i < events.Count(); ++i) {
    const TAEvent& e = *events.GetItem(i);
    // Regions whose Word is out of range mark nothing.
    if (IsRegion(e) && entries.InRange(e.Word)) used[static_cast<size_t>(e.Word)] = true;
  }
  for (int i = 0; i < entries.Count(); ++i) entries.Get(i).Selected = used[static_cast<size_t>(i)] ? 0 : 1;
  p.PublishAudioEventChanges();
}

}  // namespace tw
