// The main window's File menu and file buttons: new, open (by dialog, by
// path, by drop, from the recent lists), reload, save, save as, open MIDI
// data only, SMF import and export, the WAV commands and exit; the save
// prompt for a modified song, the wait window, the "~" backup copy and the
// "Path" key.
//
// User-interface thread only.

#include <algorithm>
#include <filesystem>
#include <vector>

#include "audio/audio_project.h"
#include "audio/project_file/song_project.h"
#include "core/files/song_files.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "core/texts/ui_text.h"
#include "core/texts/wait_message.h"
#include "platform/os/ascii_case.h"
#include "platform/os/byte_io.h"
#include "platform/os/program_folder.h"
#include "platform/os/safe_file.h"
#include "shell/common/interface_helpers.h"
#include "shell/chain/play_list_commands.h"
#include "shell/main/main_window.h"
#include "shell/main/smf_write_choice.h"

namespace tw {

namespace {

// The ini section and key under which the last file path used is kept.
constexpr char kSection[] = "Tonwerk";
constexpr char kPathKey[] = "Path";

// Each filter is a run of description|pattern pairs. OpenMidiData passes the chosen pair's
// FilterIndex on to LoadMidiSong.
const char kOpenFilter[] =
    "Music File(*twf;*rwf;*.mid;*.kwf)|*.twf;*rwf;*.mid;*.kwf|Backup File(*twf~;*rwf~;*.mid~;*.kwf~)|*.twf~;*rwf~;"
    "*.mid~;*.kwf~|Tonwerk File(*.twf)|*.twf|Reihwerk File(*rwf)|*.rwf|Standard MIDI File(*.mid)|*.mid|Klangwerk "
    "File(*.kwf)|*.kwf|All Files(*.*)|*.*";
const char kOpenMidiFilter[] =
    "Music File(*twf;*rwf;*.mid)|*.twf;*rwf;*.mid|Tonwerk File(*.twf)|*.twf|Reihwerk File(*rwf)|*.rwf|Standard MIDI "
    "File(*.mid)|*.mid|All Files(*.*)|*.*";
const char kSaveFilter[] = "Tonwerk File(*twf)|*.twf|Standard MIDI File(*.mid)|*.mid";
const char kImportSmfFilter[] = "Standard MIDI File(*.mid)|*.mid|All Files(*.*)|*.*";
const char kExportSmfFilter[] = "Standard MIDI File(*.mid)|*.mid";

bool IsBackupName(const std::string& path) { return !path.empty() && path.back() == '~'; }

// The upper-case extension with its dot, a trailing "~" left out.
std::string UpperExtension(std::string path) {
  // "song.twf~" gives ".TWF", so a backup is typed by the file it copies.
  if (IsBackupName(path)) path.pop_back();
  return UpperFileExtension(path);
}

std::string FolderOf(const std::string& path) {
  // An empty path gives an empty folder, not the current directory.
  if (path.empty()) return "";
  return std::filesystem::path(path).parent_path().string();
}

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Falls back to the program folder when the key is missing. Callers take the folder of this path,
// since it names a file.
std::string LastPath() { return IniFile->ReadString(kSection, kPathKey, ProgramFolder()); }
void SetLastPath(const std::string& path) { IniFile->WriteString(kSection, kPathKey, path); }

std::string InitialFolder(const std::string& preferred) {
  // A non-empty preferred folder wins; otherwise the folder of the last path is used.
  return !preferred.empty() ? preferred : FolderOf(LastPath());
}

// The backup copy beside an opened file, through the safe save: a failed
// copy keeps the older one.
void WriteBackup(const std::string& path) {
  std::vector<uint8_t> bytes;
  // If the opened file cannot be read back, no backup is written.
  if (!ReadWholeFile(path, bytes)) return;
  SaveFileAtomic(path + "~", bytes);
}

// Shows the wait message with the text and the file name, and sets the file-busy flag. Both are
// undone in reverse order when the scope ends, even on an early exit. Callers close the scope
// before showing any error box.
class BusyFile {
 public:
  BusyFile(const std::string& text, const std::string& path) {
    ShowWaitMessage(text + FileNameOf(path), false);
    AppStatus->SetFileBusy(true);
  }
  ~BusyFile() {
    AppStatus->SetFileBusy(false);
    CloseWaitMessage();
  }
  BusyFile(const BusyFile&) = delete;
  BusyFile& operator=(const BusyFile&) = delete;
};

}  // namespace

void TMain::WireFile() {
  // Each menu item and its button share one handler.
  MF_NewTWF->OnClick = Bu_New->OnClick = [this](vcl::TObject*) { NewSong(); };
  MF_OpenTWF->OnClick = Bu_Open->OnClick = [this](vcl::TObject*) {
    OpenSongDialog(FolderOf(LiveSong().GetSongFileName()));
  };
  MF_SaveTWF->OnClick = Bu_OverWriteSave->OnClick = [this](vcl::TObject*) { SaveSong(); };
  MF_SaveAsTWF->OnClick = Bu_NewSave->OnClick = [this](vcl::TObject*) { SaveSongAs(); };
  MF_ReLoadTWF->OnClick = Bu_ReOpen->OnClick = [this](vcl::TObject*) { ReloadSong(); };
  MF_OpenMIDI->OnClick = [this](vcl::TObject*) { OpenMidiData(); };
  MF_ImportSMF->OnClick = Bu_ImportSMF->OnClick = [this](vcl::TObject*) { ImportSmf(); };
  MF_ExportSMF->OnClick = Bu_ExportSMF->OnClick = [this](vcl::TObject*) { ExportSmf(); };
  // The audio entry window opens and runs its own import or export.
  MF_ImportWave->OnClick = Bu_WOpen->OnClick = [this](vcl::TObject*) {
    if (auto* files = dynamic_cast<AudioEntryFiles*>(OpenWindow(WindowKind::AudioEntries))) files->ImportWave();
  };
  MF_ExportWave->OnClick = Bu_WNS->OnClick = [this](vcl::TObject*) {
    if (auto* files = dynamic_cast<AudioEntryFiles*>(OpenWindow(WindowKind::AudioEntries))) files->ExportWave();
  };
  MF_Exit->OnClick = [this](vcl::TObject*) { Close(); };
  // Lets files be dropped on the main window; FormDropFiles handles them.
  SetAcceptFiles(true);
  OnDropFiles = [this](vcl::TObject* s, const std::vector<std::string>& files, vcl::TPoint at) {
    FormDropFiles(s, files, at);
  };
}

// ---------------------------------------------------------------- the save prompt

bool TMain::AskSaveIfModified() {
  // Recording is ended before the modified flag is read. A true result means the command may go
  // on; No goes on without saving.
  EndRecordingForReplace();
  if (!LiveSong().IsModified()) return true;
  const int answer =
      ShowMainMessage(GetUIText(0x40000F03), GetUIText(0x40000F04), vcl::MB_YESNOCANCEL | vcl::MB_ICONQUESTION);
  if (answer == vcl::IDCANCEL) return false;
  // A save that failed, or a Save as whose dialog was cancelled, stops the
  // command as Cancel does: the modified song is never dropped unsaved.
  if (answer == vcl::IDYES) return SaveSong();
  return true;
}

// ---------------------------------------------------------------- opening

OpenOutcome TMain::OpenByPath(const std::string& path, bool askSave) {
  // Child windows close before anything else, even when the open is later cancelled.
  CloseChildWindows();
  const std::string upper = UpperAscii(path);
  // A path whose last three characters are PLF, in any case, is sent to the chain player, and the
  // song is not touched.
  if (upper.size() >= 3 && upper.compare(upper.size() - 3, 3, "PLF") == 0) {
    // A play list goes to the chain player.
    const OpenOutcome outcome = OpenPlayListFile(*this, path, askSave);
    if (outcome == OpenOutcome::Opened) UpdateRO(path);
    return outcome;
  }
  if (askSave && !AskSaveIfModified()) return OpenOutcome::Cancelled;
  bool ok = false;
  {
    BusyFile busy(GetUIText(0x40000F02), path);
    ok = OpenSongFile(path);
    // The backup is written only after a successful open with AutoBackup on, and never for a file
    // that is itself a backup. It copies the file on disk.
    if (ok && AppSetting->AutoBackup && !IsBackupName(path)) WriteBackup(path);
  }
  // UpdateRO runs for any non-backup path, whether or not the open succeeded.
  if (!IsBackupName(path)) UpdateRO(path);
  // The track sheet and the audio-track window open whenever the live song or the project has
  // events, even after a failed open.
  if (LiveSong().GetEventCount() > 0) OpenWindow(WindowKind::TrackSheet);
  if (project_.GetAudioEventCount() > 0) OpenWindow(WindowKind::AudioTracks);
  return ok ? OpenOutcome::Opened : OpenOutcome::Failed;
}

void TMain::FormDropFiles(vcl::TObject* /*Sender*/, const std::vector<std::string>& files, vcl::TPoint at) {
  if (files.empty()) return;
  const std::string& first = files.front();
  // Only the first file decides. A drop led by a .WAV (any case, a trailing "~" ignored) goes
  // whole to the audio entry window's own drop handler; otherwise only the first file is opened.
  if (UpperExtension(first) == ".WAV") {
    // The audio entry window takes the whole drop.
    vcl::TForm* entries = OpenWindow(WindowKind::AudioEntries);
    if (entries != nullptr && entries->OnDropFiles) entries->OnDropFiles(entries, files, at);
    return;
  }
  OpenByPath(first, true);
}

void TMain::OpenSongDialog(const std::string& folder) {
  // The save prompt comes before the dialog, so OpenByPath is told not to ask again. A failed open
  // is reported; a cancelled dialog is not.
  if (!AskSaveIfModified()) return;
  vcl::TOpenDialog dialog(this);
  dialog.SetDefaultExt("TWF");
  dialog.SetFilter(kOpenFilter);
  dialog.SetInitialDir(InitialFolder(folder));
  dialog.SetFileName("*.twf;*.rwf;*.kwf;*.mid");
  if (!dialog.Execute()) return;
  if (OpenByPath(dialog.FileName(), false) == OpenOutcome::Failed) ShowOpenFailure();
}

void TMain::ShowOpenFailure() {
  ShowMainMessage(GetUIText(0x7F000025), GetUIText(0x40000F13), vcl::MB_OK | vcl::MB_ICONERROR);
}

void TMain::RecentFileClick(vcl::TObject* Sender) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
  // Tags 0..9 index the ten recent entries; other senders and empty entries are ignored.
  if (item == nullptr || item->Tag() < 0 || item->Tag() >= 10) return;
  const std::string path = RecentFiles[static_cast<size_t>(item->Tag())];
  if (path.empty()) return;
  if (OpenByPath(path, true) == OpenOutcome::Failed) ShowOpenFailure();
}

void TMain::RecentFolderClick(vcl::TObject* Sender) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
  if (item == nullptr || item->Tag() < 0 || item->Tag() >= 10) return;
  // An empty folder entry falls back to the last path's folder through InitialFolder.
  OpenSongDialog(RecentFolders[static_cast<size_t>(item->Tag())]);
}

void TMain::ReloadSong() {
  EndRecordingForReplace();
  // OK discards unsaved changes; no save is offered here. An unnamed song then reloads nothing.
  if (LiveSong().IsModified() &&
      ShowMainMessage(GetUIText(0x40000F17), GetUIText(0x40000F18), vcl::MB_OKCANCEL | vcl::MB_ICONQUESTION) !=
          vcl::IDOK) {
    return;
  }
  const std::string name = LiveSong().GetSongFileName();
  if (name.empty()) return;
  bool ok = false;
  {
    BusyFile busy(GetUIText(0x40000F02), name);
    // A reload writes no backup and does not call UpdateRO.
    ok = OpenSongFile(name);
  }
  if (!ok) ShowOpenFailure();
}

void TMain::NewSong() {
  if (!AskSaveIfModified()) return;
  CloseChildWindows();
  // The busy flag is set around NewProject without a wait message.
  AppStatus->SetFileBusy(true);
  NewProject();
  AppStatus->SetFileBusy(false);
}

// ---------------------------------------------------------------- saving

bool TMain::SaveSong() {
  // Unnamed songs and backups go to Save As, and .MID names go through the SMF dialog. The result
  // tells AskSaveIfModified whether to go on.
  const std::string name = LiveSong().GetSongFileName();
  if (name.empty() || IsBackupName(name)) return SaveSongAs();
  if (UpperExtension(name) == ".MID") return ExportSmfToPath(name);
  return SaveTwfAs(name);
}

bool TMain::SaveTwfAs(const std::string& path) {
  bool ok = false;
  {
    BusyFile busy(GetUIText(0x40000F19), path);
    ok = SaveTwf(path);
  }
  // UpdateRO and the "Path" key are updated even when the save failed.
  if (!ok) ShowMainMessage(GetUIText(0x7F000027), GetUIText(0x40000F22), vcl::MB_OK | vcl::MB_ICONERROR);
  UpdateRO(path);
  SetLastPath(path);
  return ok;
}

bool TMain::SaveSongAs() {
  std::string name = LiveSong().GetSongFileName();
  vcl::TSaveDialog dialog(this);
  dialog.SetDefaultExt("TWF");
  dialog.SetFilter(kSaveFilter);
  if (!name.empty()) {
    // A backup's trailing "~" is dropped, so the suggested name is the file it copies.
    if (IsBackupName(name)) name.pop_back();
    dialog.SetInitialDir(FolderOf(name));
    dialog.SetFileName(FileNameOf(name));
  } else {
    dialog.SetInitialDir(FolderOf(LastPath()));
    dialog.SetFileName("*.twf");
  }
  if (!dialog.Execute()) return false;
  const std::string chosen = dialog.FileName();
  // Choosing a .MID name turns the save into an SMF export with its own options dialog.
  if (UpperExtension(chosen) == ".MID") return ExportSmfToPath(chosen);
  return SaveTwfAs(chosen);
}

void TMain::ExportSmf() {
  const std::string name = LiveSong().GetSongFileName();
  vcl::TSaveDialog dialog(this);
  dialog.SetDefaultExt("mid");
  dialog.SetFilter(kExportSmfFilter);
  // The current name is suggested only for a .MID that is not a backup; otherwise the last folder
  // and "*.mid" are used.
  if (UpperExtension(name) == ".MID" && !IsBackupName(name)) {
    dialog.SetInitialDir(FolderOf(name));
    dialog.SetFileName(FileNameOf(name));
  } else {
    dialog.SetInitialDir(FolderOf(LastPath()));
    dialog.SetFileName("*.mid");
  }
  if (dialog.Execute()) ExportSmfToPath(dialog.FileName());
}

bool TMain::ExportSmfToPath(const std::string& path) {
  // Format stays -1 if the dialog does not implement SmfWriteChoice, and the export then returns
  // false.
  int format = -1;
  int divisor = 1;
  WindowRequest request;
  request.owner = this;
  const vcl::TModalResult result =
      Windows().ShowModal(WindowKind::SmfWriteDialog, request, [&format, &divisor](vcl::TForm& form) {
        if (const auto* choice = dynamic_cast<const SmfWriteChoice*>(&form)) {
          format = choice->SmfFormat();
          divisor = choice->SmfDivisor();
        }
      });
  if (result != vcl::mrOk || format < 0) return false;
  bool ok = false;
  {
    BusyFile busy(GetUIText(0x40000F19), path);
    // The two choices go to SaveMidiSong as one code, format + divisor*100 + 1; format 1 with
    // divisor 4 gives 402.
    ok = SaveMidiSong(path, format + divisor * 100 + 1);
  }
  if (!ok) ShowMainMessage(GetUIText(0x7F000027), GetUIText(0x40000F22), vcl::MB_OK | vcl::MB_ICONERROR);
  UpdateRO(path);
  SetLastPath(path);
  return ok;
}

// ---------------------------------------------------------------- MIDI data

void TMain::OpenMidiData() {
  // No save prompt and no backup. The file-busy flag is not set, only the wait message is shown.
  vcl::TOpenDialog dialog(this);
  dialog.SetDefaultExt("TWF");
  dialog.SetFilter(kOpenMidiFilter);
  dialog.SetInitialDir(InitialFolder(FolderOf(GetMidiFileName())));
  dialog.SetFileName("*.twf;*.kwf;*.mid");
  if (!dialog.Execute()) return;
  const std::string file = dialog.FileName();
  CloseChildWindows();
  ShowWaitMessage(GetUIText(0x40000F02) + FileNameOf(file), false);
  // The dialog's FilterIndex is passed on, so the chosen filter entry selects how the file is
  // read.
  const bool ok = LoadMidiSong(file, dialog.FilterIndex());
  CloseWaitMessage();
  if (ok) {
    // Only a successful load updates the "Path" key and UpdateRO and opens the track sheet.
    SetLastPath(file);
    UpdateRO(file);
    OpenWindow(WindowKind::TrackSheet);
  } else {
    ShowFileLoadError();
  }
}

void TMain::ImportSmf() {
  vcl::TOpenDialog dialog(this);
  dialog.SetDefaultExt("mid");
  dialog.SetFilter(kImportSmfFilter);
  dialog.SetInitialDir(InitialFolder(FolderOf(GetMidiFileName())));
  dialog.SetFileName("*.MID");
  if (!dialog.Execute()) return;
  const std::string file = dialog.FileName();
  bool ok = false;
  {
    BusyFile busy(GetUIText(0x40000F10), file);
    // Loads with 100 in place of a filter index. Child windows stay open, and neither UpdateRO nor
    // the "Path" key changes.
    ok = LoadMidiSong(file, 100);
  }
  if (!ok) ShowFileLoadError();
}

}  // namespace tw
