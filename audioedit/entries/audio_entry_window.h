#pragma once
// The audio entry window TFo_Wave: the list of the project's audio entries
// (the take files of the audio folder that audio tracks play) with a waveform
// of each drawn from its peak file. The user selects, renames, adds, imports,
// exports, backs up and deletes entries, copies them to the audio clipboard
// for the audio-track window, reverses, inverts or normalises whole takes and
// opens the selected entries in the wave editor. An MDI tool window (Tag 255,
// one at a time); the main window calls its import, export, copy, delete and
// selection handlers and hands it dropped WAV files.
//
// The window keeps no copy of the entries: every paint and poll reads the
// live project's list, and every change goes through the audio project's
// operations. Its 30 ms timer polls the audio event change count.
//
// Units: audio_entry_window.cpp (frame, list, mouse, keys, timer),
// audio_entry_files.cpp (adding, import, export, backup, deleting, whole-take
// processing, opening the wave editor).
//
// User-interface thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/vcl.h"
#include "shell/main/edit_commands.h"
#include "shell/main/main_live_state.h"
#include "shell/main/window_registry.h"

namespace tw {

class AudioEngine;
class AudioProject;

// "0h:mm:ss.ffff(bytes)": the length of a take of dataBytes at rate (24-bit
// takes three bytes a frame, all others two), hours never cut, and the byte
// count with "," before the last three digits and, once that is longer than
// seven characters, before the last six.
std::string EntrySizeText(int32_t dataBytes, int32_t bits, int32_t rate);

// The whole-take operations of the Do menu.
enum class TakeOperation { Reverse, InvertPhase, Normalize };

// Rewrites one take file by op. The take is first copied to workCopy (the
// run stops there when that fails, result false); the new samples are written
// to a file beside the take and renamed over it only when every block, the
// flush and the close succeeded, so a failed rewrite leaves the take as it
// was. progress (0..100) is called after each block. The take's stale peak
// file is removed so that it is rebuilt. False when anything failed; *why
// (when given) then names the file that failed and the reason.
struct TakeFileFailure {
  std::string file;
  std::string reason;
};
bool ProcessTakeFile(const std::string& takePath, TakeOperation op, const std::string& workCopy,
                     const std::function<void(int)>& progress = {}, TakeFileFailure* why = nullptr);

class TFo_Wave : public vcl::TForm, public EditCommandWindow, public EntrySelection, public AudioEntryFiles {
 public:
  // windows: where the window opens the wave editor (nullptr: nowhere).
  TFo_Wave(vcl::TComponent* owner, AudioEngine& engine, WindowRegistry* windows = nullptr);
  ~TFo_Wave() override;

  // ---- controls
  vcl::TPanel* Pa_Wave;
  vcl::TSpeedButton *Bu_Add, *Bu_Del, *Bu_Backup, *Bu_Do, *Bu_Import, *Bu_Export, *Bu_Edit, *Bu_Play;
  vcl::TSpeedButton* Bu_SizeView;
  vcl::TScrollBar* Sc_Track;
  vcl::TButton *Bu_TDetail, *Bu_TRough;
  vcl::TEdit *Ed_Name, *Ed_FName;
  vcl::TButton* Bu_Enter;
  vcl::TTimer* Ti_Check;
  vcl::TPopupMenu *Po_Wave, *Po_Do;
  vcl::TMenuItem *PW_Undo, *PW_Redo, *PW_Copy, *PW_Add, *PW_Delete, *PW_HDDDelete, *PW_SelAll, *PW_ClearSel,
      *PW_SelCha, *PW_SelectUnUsed;
  vcl::TMenuItem *PD_Reverse, *PD_F, *PD_Norm, *PD_Pitch;

  // ---- view state
  int32_t LastColumn = 0;
  int32_t LastRow = 0;
  bool ListDragging = false;
  int32_t AEventChangeSeen = 0;
  int32_t NameWidth = 120;
  int32_t FileNameWidth = 120;
  std::unique_ptr<vcl::TBitmap> ListBitmap;
  std::unique_ptr<vcl::TBitmap> WaveBitmap;
  bool Closing = false;
  int32_t CurrentRow = 0;
  int32_t UndoCodeSeen = -1;
  int32_t RedoCodeSeen = -1;
  bool RepaintAll = true;
  int32_t EntryCountSeen = 0;
  bool DblClickPending = false;
  int32_t CurrentRowDrawn = 0;
  int32_t RowHeight = 18;
  int32_t PeaksPerPixel = 8;

  // ---- what the main window calls
  int SelectedCount() const override;
  void AECopy();
  void AEDelete();
  void Bu_ImportClick(vcl::TObject* Sender);
  void Bu_ExportClick(vcl::TObject* Sender);
  void ImportWave() override { Bu_ImportClick(this); }
  void ExportWave() override { Bu_ExportClick(this); }
  void PW_SelAllClick(vcl::TObject* Sender);
  void PW_ClearSelClick(vcl::TObject* Sender);
  void PW_SelChaClick(vcl::TObject* Sender);
  void RunEditCommand(EditCommand command, int target) override;
  void WMDropFiles(const std::vector<std::string>& files);

  // ---- frame and list (audio_entry_window.cpp)
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void FormActivate(vcl::TObject* Sender);
  void FormResize(vcl::TObject* Sender);
  void FormPaint(vcl::TObject* Sender);
  void FormPaint2(vcl::TObject* Sender, bool Rebuild);
  void RefreshWave(int Index);
  void EraseInputBoxes();
  void ResetSelect();
  void Ti_CheckTimer(vcl::TObject* Sender);
  void FormMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void FormMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormDblClick(vcl::TObject* Sender);
  void FormKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void FormMouseWheel(int Delta);
  void Bu_TDetailClick(vcl::TObject* Sender);
  void Bu_TRoughClick(vcl::TObject* Sender);
  // The column code of a list x: 0 marker, 1 number, 2 name, 3 file name, 4 size.
  int ColumnAt(int x) const;
  // The row texts the list draws.
  static std::string NumberText(int index);

  // ---- files (audio_entry_files.cpp)
  bool EnsureAudioFolder();
  // Adds a take (".WAF") as an entry or imports any other file as WAV; the
  // text of a failure ("Can't add ..." and CR), empty on success.
  std::string AddAudioFile(const std::string& path);
  void Bu_AddClick(vcl::TObject* Sender);
  void Bu_BackupClick(vcl::TObject* Sender);
  void Bu_DelClick(vcl::TObject* Sender);
  void OpenInWaveEditor(bool play);
  void ProcessSelected(TakeOperation op);

  AudioProject& Project() const { return project_; }

 private:
  void BuildControls();
  void BuildMenus();
  void LayoutScrollBar();
  int ToolBarHeight() const;
  int VisibleRows() const;
  void DrawHeader(vcl::TCanvas& c, int width);
  void DrawRowText(vcl::TCanvas& c, int index, int top);
  void DrawRowLines(vcl::TCanvas& c, int y);
  void DrawWaveRow(vcl::TCanvas& c, int index, int top);
  void RedrawRowIfShown(int index);
  void ShowBitmaps();
  void SelectOnly(int index);
  void PressCell(int column, int row, vcl::TShiftState shift, bool moving);
  void OpenEditor(vcl::TEdit* edit, int index, int x, int width, const std::string& text);
  std::string FullPathOf(int index) const;
  std::vector<int> SelectedIndexes() const;
  void ShowEntryMessage(const std::string& text);

  AudioEngine& engine_;
  AudioProject& project_;
  WindowRegistry* windows_;
};

// Registers the window's factory (WindowKind::AudioEntries): the window on
// the program's engine, owned by the request's owner, shown at once.
void RegisterAudioEntryWindow(WindowRegistry& windows);

}  // namespace tw
