#pragma once
// The wave editor TFo_WEdit: an MDI child that edits 1 to 16 take files of
// equal length and format as one multi-channel sound. It shows the takes as
// lanes under a time ruler, zooms in 13 steps, selects a range by dragging
// (optionally snapped to zero crossings), plays the takes through the audio
// engine's preview layer while it is the active window and follows the play
// position. Its Edit commands (also reached from the main window's Edit menu)
// and the processing commands of its "Do" menu rewrite the takes on disk
// (wave_takes.h) with a one-level undo.
//
// The opener writes the full paths of the takes into
// TAppStatus::WaveEditFiles (channel order, the rest empty), sets
// WaveEditAutoPlay when the window should start playing on its first
// activation, and opens WindowKind::WaveEditor.
//
// User-interface thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "audioedit/wave/wave_takes.h"
#include "platform/vcl/vcl.h"
#include "shell/main/edit_commands.h"
#include "shell/main/window_registry.h"

namespace tw {

class AudioEngine;
class AudioProject;
class Sequencer;
class Song;

// Set by whoever opens a wave editor: the new window starts playing when it
// is first activated (and clears it).
extern bool WaveEditAutoPlay;

constexpr int kWaveZoomSteps = 13;
// Frames per pixel, the ruler's grid step and its labelled step (0.1 ms) of
// each zoom index (0 coarsest .. 12 finest).
extern const std::array<int32_t, kWaveZoomSteps> kWaveSamplesPerPixel;
extern const std::array<int32_t, kWaveZoomSteps> kWaveGridStep;
extern const std::array<int32_t, kWaveZoomSteps> kWaveLabelStep;

// The zoom a window of width pixels opens frames at: the finest one that
// still shows the whole take, but never coarser than 512 frames a pixel.
int WaveInitialZoom(int32_t frames, int width);
// The label of a major ruler line at time (0.1 ms): "hh:" from one hour on,
// "mm:ss", and ".ff" (hundredths) from zoom index 7 on.
std::string WaveRulerLabel(int32_t time, int zoomIndex);

class TFo_WEdit : public vcl::TForm, public EditCommandWindow {
 public:
  // windows: where a new take's window is opened (nullptr: none).
  TFo_WEdit(vcl::TComponent* owner, AudioEngine& engine, WindowRegistry* windows = nullptr);
  ~TFo_WEdit() override;

  // ---- controls
  vcl::TPanel* Pa_WEdit;
  vcl::TSpeedButton *Bu_AudioLoop, *Bu_ZeroCross, *Bu_Export, *Bu_Do, *Bu_Effect;
  vcl::TButton* Bu_Sel;
  vcl::TLabel *La_SelL, *La_SelR, *La_SelSL, *La_SelSR;
  vcl::TCheckBox* Ch_AutoScroll;
  vcl::TScrollBar* Sc_Wave;
  vcl::TButton *Bu_Detail, *Bu_Rough;
  vcl::TTimer* Ti_Check;
  vcl::TPopupMenu *Po_Wave, *PopupMenu1, *Po_Do;
  vcl::TMenuItem *PW_Undo, *PW_Cut, *PW_Copy, *PW_Paste, *PW_Del, *PW_Merge, *PW_Insert, *PW_TimeDel, *PW_TimeIns,
      *PW_SelAll, *PW_ClearSel;
  vcl::TMenuItem *ME_Undo, *ME_Redo, *ME_Cut, *ME_Copy, *ME_Paste, *ME_Del, *ME_Merge, *ME_Insert, *ME_TimeDel,
      *ME_TimeIns, *ME_SelAll, *ME_ClearSel, *ME_ChaSel, *ME_SelFil;
  vcl::TMenuItem *PD_Ch, *PD_Reverse, *PD_F, *PD_Norm, *PD_Pitch, *PD_FIn, *PD_FOut, *PD_Cut, *PD_CreateStereo,
      *PD_CreateMono;
  vcl::TSaveDialog* SaveDialog;

  // ---- state
  WaveTakes Takes;  // the channel takes and their undo copies
  std::unique_ptr<vcl::TBitmap> WaveBitmap;
  bool Busy = true;
  int32_t ChannelCount = 0;
  int32_t FrameCount = 0;
  int32_t SampleRate = 44100;
  int32_t ZoomIndex = 0;
  int32_t ViewWidth = 0;
  bool Selecting = false;
  int32_t SelStart = 0, SelEnd = 0;
  int32_t LeftTime = 0, RightTime = 0;
  int32_t PixelScale = 0;
  int32_t RateHundredths = 441;
  int32_t PlayTime = -1;
  int32_t UndoCodeShown = -1, UndoCode = -1, SwappedUndoCode = 0;
  int32_t AEventChangeSeen = 0;
  int32_t SampleBits = 16;
  int32_t CursorSample = -1;
  vcl::TMenuItem* WindowMenuItem = nullptr;
  bool Processing = false;
  bool Closing = false;

  // ---- what the main window calls
  void RunEditCommand(EditCommand command, int target) override;
  void ME_UndoClick(vcl::TObject* Sender);
  void ME_CutClick(vcl::TObject* Sender);
  void ME_CopyClick(vcl::TObject* Sender);
  void ME_PasteClick(vcl::TObject* Sender);
  void ME_DelClick(vcl::TObject* Sender);
  void ME_MergeClick(vcl::TObject* Sender);
  void ME_InsertClick(vcl::TObject* Sender);
  void ME_TimeDelClick(vcl::TObject* Sender);
  void ME_TimeInsClick(vcl::TObject* Sender);
  void ME_SelAllClick(vcl::TObject* Sender);
  void ME_ClearSelClick(vcl::TObject* Sender);

  // ---- processing
  void PD_ChClick(vcl::TObject* Sender);
  void PD_ReverseClick(vcl::TObject* Sender);
  void PD_FClick(vcl::TObject* Sender);
  void PD_NormClick(vcl::TObject* Sender);
  void PD_PitchClick(vcl::TObject* Sender);
  void PD_FInClick(vcl::TObject* Sender);
  void PD_FOutClick(vcl::TObject* Sender);
  void PD_CutClick(vcl::TObject* Sender);
  void PD_CreateStereoClick(vcl::TObject* Sender);
  void PD_CreateMonoClick(vcl::TObject* Sender);
  void Bu_ExportClick(vcl::TObject* Sender);
  // An insertion effect on one channel, a system effect on 2..8.
  void Bu_EffectClick(vcl::TObject* Sender);
  void Bu_SelClick(vcl::TObject* Sender);
  void Bu_DetailClick(vcl::TObject* Sender);
  void Bu_RoughClick(vcl::TObject* Sender);

  // ---- frame
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void FormActivate(vcl::TObject* Sender);
  void FormDeactivate(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void FormResize(vcl::TObject* Sender);
  void FormMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void FormMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormMouseWheel(int delta);
  void Ti_CheckTimer(vcl::TObject* Sender);

  // ---- view
  void ReloadFiles(bool keepZoom);
  void DrawWave(bool paintOnly);
  void DrawCursorLine(int32_t frame);
  void FollowPlayPosition();
  void LayoutScrollBar();
  void SnapSelectionToZeroCross(int channel);
  void SendWInfo();
  bool CanEdit() const;
  void BeginBusy();
  // (start, end) of the edit: the selection, or the whole takes.
  void GetEditRange(int32_t& start, int32_t& end) const;
  int32_t FrameTime(int32_t frame) const;
  int32_t TimePixel(int32_t time) const;
  int Spp() const { return kWaveSamplesPerPixel[static_cast<size_t>(ZoomIndex)]; }
  int ToolBarHeight() const;
  int AreaHeight() const;

 private:
  vcl::TMenuItem* AddItem(vcl::TMenuItem* parent, const std::string& caption, vcl::TNotifyEvent click,
                          const char* name = nullptr);
  void BuildControls();
  void BuildMenus();
  void UpdateCommands();
  void ShowSelectionFrames();
  void XorPlayLine(int32_t time);
  void DrawLanes(vcl::TCanvas& c, int width, int height, int position);
  void SelectOwnEntries();
  bool EntriesStillListed() const;
  void UpdateEntries();
  // Runs one rewrite of the takes between BeginBusy and the reload.
  void RunEdit(int32_t waitText, int32_t undoCode, const std::function<WaveEditResult(const WaveProgress&)>& op);
  // RunEdit with op over the edit range (GetEditRange).
  void RunRangeEdit(int32_t waitText, int32_t undoCode,
                    WaveEditResult (*op)(WaveTakes&, int32_t, int32_t, const WaveProgress&));
  void Fade(bool fadeIn);
  void MakeTakes(int kind, int32_t waitText);
  std::string ClipFolder() const;

  AudioEngine& engine_;
  AudioProject& project_;
  Sequencer& seq_;
  WindowRegistry* windows_;
  bool cursorDrawn_ = false;
};

// The last wave editor made (nullptr when none).
extern TFo_WEdit* Fo_WEdit;

void RegisterWaveEditorWindow(WindowRegistry& windows);

}  // namespace tw
