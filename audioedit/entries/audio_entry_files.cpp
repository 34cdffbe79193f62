// The audio entry window's file commands: the audio folder, adding takes,
// WAV import and export, backups, removing entries (from the project, or with
// their files), the whole-take operations of the Do menu and opening entries
// in the wave editor.

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/peak_cache.h"
#include "audio/regions/audio_regions.h"
#include "audio/regions/wav_import_export.h"
#include "audio/samplefiles/flex_file_buf.h"
#include "audio/takes/take_entries.h"
#include "audioedit/entries/audio_entry_window.h"
#include "audioedit/wave/wave_editor.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/texts/ui_text.h"
#include "core/texts/wait_message.h"
#include "platform/os/cp932.h"
#include "platform/os/dynlib.h"
#include "platform/os/program_folder.h"
#include "platform/os/safe_file.h"
#include "shell/dialogs/project_folder_dialog.h"
#include "shell/main/main_window.h"

namespace tw {

namespace {

namespace fs = std::filesystem;

// The text id of the caption that every message box of these commands carries.
constexpr int32_t kEntryCaption = 0x40340000;
// Export and OpenInWaveEditor do nothing when more entries than this are selected.
constexpr int kMaxEditorFiles = 16;
// Copy refuses a larger selection and shows a message; it does not copy part of it.
constexpr int kMaxClipboardEntries = 256;

// Reports false, rather than throwing, when the file system query itself fails.
bool FileThere(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Adds '/' unless the text is empty or already ends in one, so folders compare and join alike:
// "a/b" becomes "a/b/", and "" stays "".
std::string FolderWithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The main window's flag that keeps its timer from rebuilding peak files
// while takes are rewritten.
void SetWaveEditActive(bool on) {
  if (Main != nullptr) Main->WaveEditActive = on;
}

// Hands each block of the read side, from frame 0 on, to each (which reads
// it); false when each does.
template <typename Each>
bool ForEachBlock(TFlexFileBuf& buf, int64_t frames, Each each) {
  // The read side is rewound first, so a second pass, as Normalize makes, starts again at frame 0.
  buf.Seek(TFlexFileBuf::kReadSide, 0);
  for (int64_t done = 0; done < frames;) {
    // Every block is kTransferFrames long except the last; with blocks of 4096 and 10000 frames
    // they are 4096, 4096 and 1808.
    const auto block = static_cast<int32_t>(std::min<int64_t>(TFlexFileBuf::kTransferFrames, frames - done));
    if (!each(done, block)) return false;
    done += block;
  }
  return true;
}

}  // namespace

// Rewrites one take through a work copy. It reads the copy, writes the result to takePath +
// ".new~" and renames that over the take only when every step succeeded. It returns false and
// fills why with the first failure.
bool ProcessTakeFile(const std::string& takePath, TakeOperation op, const std::string& workCopy,
                     const std::function<void(int)>& progress, TakeFileFailure* why) {
  // The first failure is the one reported: the file it concerned and the
  // system's reason (errno is cleared before each step, so that a step that
  // fails without one gives its own words).
  bool failed = false;
  // Always returns false, so a lambda can write `return ok || fail(...)` and stop the block loop
  // on the spot.
  auto fail = [&](const std::string& file, const std::string& reason) {
    if (!failed && why != nullptr) *why = {file, reason};
    failed = true;
    return false;
  };
  // Uses the system's errno text when there is one; otherwise it uses the given words.
  auto failErrno = [&](const std::string& file, const char* otherwise) {
    return fail(file, errno != 0 ? std::strerror(errno) : otherwise);
  };
  // The copy the run works from; without it the run stops.
  std::string reason;
  // A failed copy returns before any output file is opened.
  if (!CopyFileReplacing(takePath, workCopy, &reason)) return fail(workCopy, reason);
  const std::string fresh = takePath + ".new~";
  {
    TFlexFileBuf buf;
    errno = 0;
    // Here a true result from Open means failure.
    if (buf.Open(TFlexFileBuf::kReadSide, {workCopy}, 0, 0, 1, 1)) {
      failErrno(workCopy, "not a take file");
    } else if (errno = 0; buf.Open(TFlexFileBuf::kWriteSide, {fresh}, 0, 0, 1, 1)) {
      failErrno(fresh, "cannot be created");
    } else {
      const int64_t frames = buf.FrameCount(TFlexFileBuf::kReadSide);
      const int32_t format = buf.FileFormat(TFlexFileBuf::kReadSide);
      // Float and double files count as 32 bits. For other formats the format code itself is the
      // bit depth that Clip gets.
      const int32_t bits = format == kSampleFormatFloat || format == kSampleFormatDouble ? 32 : format;
      auto report = [&](int64_t written) {
        // Reports percent done: 5000 written of 20000 frames reports 25. An empty take reports
        // nothing, which keeps the division away from zero.
        if (progress && frames > 0) progress(static_cast<int>(written * 100 / frames));
      };
      auto read = [&](int32_t block) {
        errno = 0;
        // A short read counts as a failure; the || then returns fail's false.
        return buf.Read(block) == block || failErrno(workCopy, "the file ended early");
      };
      auto write = [&](int32_t block) {
        errno = 0;
        return buf.Write(0, block) == block || failErrno(fresh, "not every sample could be written");
      };
      // Reverse walks the blocks from the end of the file back to the start and reverses each one
      // in memory, so the whole take is reversed without holding it all at once.
      if (op == TakeOperation::Reverse) {
        for (int64_t remaining = frames; !failed && remaining > 0;) {
          const auto block = static_cast<int32_t>(std::min<int64_t>(TFlexFileBuf::kTransferFrames, remaining));
          // For example, 10000 frames in blocks of 4096 read frames 5904..9999, then 1808..5903,
          // then 0..1807.
          buf.Seek(TFlexFileBuf::kReadSide, remaining - block);
          if (read(block)) {
            buf.Reverse();
            write(block);
          }
          remaining -= block;
          report(frames - remaining);
        }
      } else {
        // The other operations work on doubles so the gain applies the same way to every format;
        // Clip below brings integer formats back into their range.
        buf.AutoConvertFormat = kSampleFormatDouble;
        // A gain of -1 is phase inversion, which flips the sign of every sample; Normalize
        // replaces it.
        double gain = -1;
        if (op == TakeOperation::Normalize) {
          float peak = 0;
          // The first pass only reads, handing peak to buf.Peak after each block.
          ForEachBlock(buf, frames, [&](int64_t, int32_t block) {
            if (!read(block)) return false;
            buf.Peak(&peak);
            return true;
          });
          // A silent take (peak 0) keeps gain 1; a peak of 0.5 gives gain 2.
          gain = peak > 0 ? 1.0 / peak : 1.0;
        }
        // A failed first pass skips the writing pass entirely.
        if (!failed) {
          ForEachBlock(buf, frames, [&](int64_t done, int32_t block) {
            if (!read(block)) return false;
            // A gain of exactly 1 leaves the samples as they were read.
            if (gain != 1.0) {
              double* d = buf.DoubleChannel(0);
              for (int32_t i = 0; i < block; ++i) d[i] *= gain;
            }
            if (format != kSampleFormatFloat && format != kSampleFormatDouble) buf.Clip(bits);
            if (!write(block)) return false;
            report(done + block);
            return true;
          });
        }
      }
    }
    // Both sides closed; a write side that could not store or close fails.
    buf.Close(TFlexFileBuf::kReadSide);
    // errno is cleared so that a failed close reports its own reason.
    errno = 0;
    if (!buf.Close(TFlexFileBuf::kWriteSide)) failErrno(fresh, "cannot be closed");
  }
  std::error_code ec;
  // Only a run that succeeded all the way replaces the take; a failed rename is recorded like any
  // other failure.
  if (!failed && !RenameFile(fresh, takePath)) failErrno(takePath, "cannot be replaced");
  // After any failure the partial result is deleted; the work copy is deleted either way.
  if (failed) fs::remove(fresh, ec);
  fs::remove(workCopy, ec);
  if (!failed) {
    // The peak file records the take's time in whole seconds: one built in
    // the same second would still look current, so it goes.
    fs::remove(OverviewPathFor(takePath), ec);
  }
  return !failed;
}

// ------------------------------------------------------------------ helpers

std::string TFo_Wave::FullPathOf(int index) const {
  // Resolves the stored file name of entry index to a full path through the project's TakePath.
  return project_.TakePath(project_.GetAudioEntry(index).FileName.View());
}

void TFo_Wave::ShowEntryMessage(const std::string& text) {
  // Every message here has the same caption and only an OK button.
  vcl::Application->MessageBox(text, GetUIText(kEntryCaption), vcl::MB_OK);
}

// Returns true at once when the project already has an audio folder. Otherwise it asks through the
// project folder dialog and stores the choice; a cancel or an empty choice returns false, and the
// caller stops.
bool TFo_Wave::EnsureAudioFolder() {
  if (!project_.GetAudioFolder().empty()) return true;
  auto* dialog = new TFo_ProjDir(this);
  dialog->Mode = 0;
  dialog->ShowModal();
  const bool chosen = !dialog->Canceled;
  const std::string folder = dialog->DL_proj->Directory();
  // The directory is read before Release, which schedules the dialog's destruction.
  dialog->Release();
  if (!chosen || folder.empty()) return false;
  project_.SetAudioFolder(folder);
  return true;
}

// Adds one file as an entry and returns "" on success, or else a one-line failure text for the
// caller to collect. .WAF files (in any letter case) are added directly; any other file is
// imported through ImportWaveFile while a wait message is shown.
std::string TFo_Wave::AddAudioFile(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  const std::string failure = GetUITextArg(0x40340F02, name) + "\r";
  if (UpperFileExtension(path) == ".WAF") {
    // Entries keep names in CP932, so the UTF-8 path is converted first.
    return project_.AddAudioEntry(Utf8ToCp932(path)) ? std::string() : failure;
  }
  ShowWaitMessage(GetUIText(0x40340F03) + name, false);
  const int32_t result = ImportWaveFile(project_, path);
  CloseWaitMessage();
  if (result == kImportDone) return {};
  // Maps each import result to its message text. A code missing from the table shows no message
  // but still returns the failure line.
  static constexpr struct {
    int32_t code;
    int32_t text;
  } kImportTexts[] = {{kImportNoFolder, 0x40340F04},    {kImportCannotOpen, 0x40340F04}, {kImportBadRate, 0x40340F05},
                      {kImportRateDiffers, 0x40340F06}, {kImportBadWidth, 0x40340F07},   {kImportNotPcm, 0x40340F08},
                      {kImportCannotCreate, 0x40340F09}, {kImportNoData, 0x40340F0A}};
  for (const auto& t : kImportTexts) {
    if (t.code == result) {
      ShowEntryMessage(GetUIText(t.text));
      break;
    }
  }
  return failure;
}

void TFo_Wave::WMDropFiles(const std::vector<std::string>& files) {
  // Dropped files need an audio folder first; paths longer than 256 bytes are skipped.
  if (!EnsureAudioFolder()) return;
  for (const std::string& f : files) {
    if (f.size() <= 256) AddAudioFile(f);
  }
}

// ------------------------------------------------------------------ add, import, export

void TFo_Wave::Bu_AddClick(vcl::TObject* /*Sender*/) {
  if (!EnsureAudioFolder()) return;
  const std::string folder = project_.GetAudioFolder();
  vcl::TOpenDialog dialog(this);
  dialog.SetFilter("Wave Audio File(*.waf)|*.waf");
  dialog.SetOptions(dialog.Options() | vcl::ofAllowMultiSelect | vcl::ofFileMustExist);
  dialog.SetInitialDir(folder);
  dialog.SetTitle(GetUIText(0x40040000));
  std::error_code ec;
  // The process's current folder is set to the audio folder as well; a failure is ignored through
  // ec.
  fs::current_path(folder, ec);
  if (!dialog.Execute()) return;
  ClearAudioEntrySelection(project_);  // the new entries come selected
  std::string errors;
  for (int i = 0; i < dialog.Files()->Count(); ++i) {
    const std::string path = dialog.Files()->Strings(i);
    // The chosen file's parent folder gets a trailing slash before it is compared with the audio
    // folder. A file from that folder is stored by bare name; one from elsewhere keeps its full
    // path.
    const bool inside = FolderWithSlash(fs::path(path).parent_path().string()) == folder;
    errors += AddAudioFile(inside ? fs::path(path).filename().string() : path);
  }
  // All failures appear in one box, one line each.
  if (!errors.empty()) ShowEntryMessage(errors);
  FormPaint2(this, true);
}

void TFo_Wave::Bu_ImportClick(vcl::TObject* /*Sender*/) {
  if (!EnsureAudioFolder()) return;
  vcl::TOpenDialog dialog(this);
  dialog.SetFilter("Wav file(*.wav)|*.WAV|All files(*.*)|*.*");
  dialog.SetOptions(dialog.Options() | vcl::ofAllowMultiSelect | vcl::ofFileMustExist);
  if (!dialog.Execute()) return;
  // Each chosen file goes through AddAudioFile; a .WAV takes its import path, which shows its own
  // message for a known import error.
  for (int i = 0; i < dialog.Files()->Count(); ++i) AddAudioFile(dialog.Files()->Strings(i));
  FormPaint2(this, true);
}

void TFo_Wave::Bu_ExportClick(vcl::TObject* /*Sender*/) {
  // Exports up to kMaxEditorFiles selected takes into one WAV file. Only entries whose data size
  // equals that of the first selected entry are included; their paths also go to
  // AppStatus->WaveEditFiles in order.
  const std::vector<int> selected = SelectedIndexes();
  if (selected.empty() || selected.size() > kMaxEditorFiles) return;
  std::vector<std::string> sources;
  if (AppStatus != nullptr) {
    for (std::string& f : AppStatus->WaveEditFiles) f.clear();
  }
  // For example, selected sizes of 1000, 800 and 1000 export the first and third entries.
  const int32_t bytes = project_.GetAudioEntry(selected.front()).DataBytes;
  for (int i : selected) {
    if (project_.GetAudioEntry(i).DataBytes != bytes) continue;
    if (AppStatus != nullptr) AppStatus->WaveEditFiles[sources.size()] = FullPathOf(i);
    sources.push_back(FullPathOf(i));
  }
  vcl::TSaveDialog dialog(this);
  dialog.SetFilter("Wav file(*.wav)|*.WAV|All files(*.*)|*.*");
  dialog.SetDefaultExt("wav");
  if (!dialog.Execute()) return;
  const std::string dest = dialog.FileName();
  ShowWaitMessage(GetUIText(0x40340F0C) + fs::path(dest).filename().string(), false);
  // A result of -1 counts as success; any other value shows the failure message below.
  const int32_t result =
      ExportWaveFiles(project_, dest, sources, -1, 0, static_cast<int32_t>(sources.size()));
  CloseWaitMessage();
  // A failed write keeps what was there and says so, rather than passing as done.
  if (result != -1) ShowEntryMessage(GetUIText(0x40340F04));
}

// ------------------------------------------------------------------ backup

void TFo_Wave::Bu_BackupClick(vcl::TObject* /*Sender*/) {
  // Copies each selected take to the first free BackupN.WAF beside it and adds the copy as a new
  // entry named "Backup ~ " plus the original file name. The polling timer is stopped for the
  // whole run.
  const std::vector<int> selected = SelectedIndexes();
  if (selected.empty()) return;
  Ti_Check->SetEnabled(false);
  const std::string audioFolder = project_.GetAudioFolder();
  // n is not reset between takes, so numbers keep rising over the run; with Backup0 and Backup1
  // present, the first take gets Backup2.
  int n = 0;
  std::string failures;  // one line for each take not backed up
  for (int i : selected) {
    const std::string source = FullPathOf(i);
    const std::string folder = FolderWithSlash(fs::path(source).parent_path().string());
    const std::string fileName = fs::path(source).filename().string();
    ShowWaitMessage(GetUIText(0x40340F0D) + fileName, false);
    std::string target;
    while (FileThere(target = folder + "Backup" + std::to_string(n) + ".WAF")) ++n;
    std::string why;
    if (CopyFileReplacing(source, target, &why)) {
      // A backup inside the audio folder is stored by bare file name and one elsewhere by full
      // path, as Add does.
      const std::string stored = folder == audioFolder ? fs::path(target).filename().string() : target;
      if (project_.AddAudioEntry(Utf8ToCp932(stored))) {
        // The new entry is the last one, so count - 1 names it; the name is cut to 255 bytes.
        SetAudioEntryName(project_, project_.GetAudioEntryCount() - 1,
                          Utf8ToCp932Field("Backup ~ " + fileName, 255));
      } else {
        failures += source + ": backed up as " + target + ", but the entry list took no new entry\n";
      }
    } else {
      failures += source + ": no backup (" + target + "): " + why + "\n";
    }
    CloseWaitMessage();
  }
  Ti_Check->SetEnabled(true);
  FormPaint2(this, true);
  if (!failures.empty()) ShowEntryMessage("Not every take was backed up; the takes are unchanged.\n" + failures);
}

// ------------------------------------------------------------------ copy and remove

void TFo_Wave::AECopy() {
  const std::vector<int> selected = SelectedIndexes();
  if (selected.empty()) return;
  // Above kMaxClipboardEntries the copy is refused with a message, not trimmed.
  if (selected.size() > kMaxClipboardEntries) {
    ShowEntryMessage(GetUIText(0x40340F00));
    return;
  }
  project_.Regions().CopyAudioEntriesToClipboard(selected, 0x7FFFFFFF, 0);
}

// Removes the selected entries from the project, after saving an undo step and suspending
// playback; playback is set up again afterwards. The false argument is the one Bu_DelClick passes
// as true.
void TFo_Wave::AEDelete() {
  if (project_.GetAudioEntryCount() == 0) return;
  EraseInputBoxes();
  project_.SaveAudioUndo(kAUndoEntriesDeleted);
  engine_.SuspendPlaying(true);
  // Walks from the end, so deleting an entry does not shift the indexes still to be visited.
  for (int i = project_.GetAudioEntryCount() - 1; i >= 0; --i) {
    if (project_.GetAudioEntry(i).Selected != 0) project_.DeleteAudioEntry(i, false);
  }
  engine_.APlayInitialize();
  FormPaint2(this, true);
}

// After the user confirms, removes the selected entries with their files. The transport is stopped
// and playback torn down first, and pending messages are processed before any deletion.
void TFo_Wave::Bu_DelClick(vcl::TObject* /*Sender*/) {
  if (project_.GetAudioEntryCount() == 0) return;
  if (vcl::Application->MessageBox(GetUIText(0x40340F01), GetUIText(kEntryCaption), vcl::MB_OKCANCEL) != vcl::IDOK) return;
  if (Sequencer* seq = project_.GetSequencer(); seq != nullptr && seq->transport.GetPlaying()) {
    seq->transport.SetPlaying(false);
  }
  engine_.APlayDestroy();
  vcl::Application->ProcessMessages();
  for (int i = project_.GetAudioEntryCount() - 1; i >= 0; --i) {
    if (project_.GetAudioEntry(i).Selected != 0) project_.DeleteAudioEntry(i, true);
  }
  engine_.APlayInitialize();
  FormPaint2(this, true);
}

// ------------------------------------------------------------------ wave editor

void TFo_Wave::OpenInWaveEditor(bool play) {
  // Fills AppStatus->WaveEditFiles with the selected paths in order and opens the wave editor
  // through the registry. Each missing file gets a message, and then the editor is not opened.
  // play sets WaveEditAutoPlay.
  const std::vector<int> selected = SelectedIndexes();
  if (selected.size() > kMaxEditorFiles || AppStatus == nullptr) return;
  // All slots are cleared first, so a shorter list leaves no stale paths behind.
  for (std::string& f : AppStatus->WaveEditFiles) f.clear();
  bool missing = false;
  for (size_t k = 0; k < selected.size(); ++k) {
    const std::string path = FullPathOf(selected[k]);
    AppStatus->WaveEditFiles[k] = path;
    if (!FileThere(path)) {
      ShowEntryMessage(GetUITextArg(0x40340F0B, path));
      missing = true;
    }
  }
  if (missing || windows_ == nullptr) return;
  WaveEditAutoPlay = play;
  WindowRequest request;
  // The editor is owned by this window's owner.
  request.owner = Owner();
  windows_->Open(WindowKind::WaveEditor, request);
}

// ------------------------------------------------------------------ whole takes

void TFo_Wave::ProcessSelected(TakeOperation op) {
  // After confirmation, runs one whole-take operation over the selected takes in index order. It
  // works through Tmp.wa~ in the project folder, or in the system temp folder when there are no
  // settings. Playback stays suspended and the main window's peak rebuilding is held off for the
  // whole run; both are restored after a failure too.
  if (project_.GetAudioEntryCount() == 0) return;
  if (vcl::Application->MessageBox(GetUIText(0x40340F0F), GetUIText(kEntryCaption), vcl::MB_OKCANCEL) != vcl::IDOK) return;
  // Indexed by static_cast<int>(op), so each TakeOperation value needs its entry here.
  static constexpr int32_t kOpTexts[] = {0x40350F16, 0x40350F17, 0x40350F18};
  const std::string work =
      FolderWithSlash(AppSetting != nullptr ? AppSetting->ProjPath : fs::temp_directory_path().string()) +
      "Tmp.wa~";
  SetWaveEditActive(true);
  engine_.SuspendPlaying(true);
  const std::vector<int> selected = SelectedIndexes();
  std::string failure;
  for (size_t n = 0; n < selected.size(); ++n) {
    const int i = selected[n];
    const std::string file = Cp932ToUtf8(project_.GetAudioEntry(i).FileName.View());
    ShowWaitMessage(GetUIText(kOpTexts[static_cast<int>(op)]) + " " + file, true);
    // A take that could not be rewritten is kept as it was, and the run ends
    // there; the user learns which file failed, why, and what was not done.
    TakeFileFailure why;
    // Progress goes to the wait message as a percentage.
    if (!ProcessTakeFile(FullPathOf(i), op, work, [](int p) { SetWaitProgress(p); }, &why)) {
      // For example, a failure at n = 1 of 4 selected takes leaves 2 entries unprocessed.
      const size_t left = selected.size() - n - 1;
      failure = "The take " + FullPathOf(i) + " was not processed and is unchanged.\n" + why.file + ": " +
                why.reason + "\n" +
                (left == 0 ? std::string()
                           : std::to_string(left) + (left == 1 ? " entry after it was" : " entries after it were") +
                                 " not processed either.");
      break;
    }
  }
  CloseWaitMessage();
  engine_.ResumePlaying();
  // Published even after a failure, since takes before the failing one may already be rewritten.
  project_.PublishAudioEventChanges();
  SetWaveEditActive(false);
  FormPaint2(this, true);
  if (!failure.empty()) ShowEntryMessage(failure);
}

}  // namespace tw
