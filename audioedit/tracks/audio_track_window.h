#pragma once
// The audio-track window TFo_ATrack: the arranger of the audio side. An MDI
// tool window (Tag 255, one at a time) with one row per strip - the eight
// master outputs (strips -16..-9), the eight buses (-8..-1) and the 256 audio
// track slots (0..255) - drawn as a track list on the left and a time lane on
// the right. The list shows and edits each strip's switches, name, effect
// slots, sends, pan, volume and devices; the lane draws the regions of each
// track with their waveform, selects time ranges, places takes and follows
// the play position. Its pop-up menus run the engine's track and time-range
// edits and make new tracks in channel layouts.
//
// The window holds view state only: every value it shows is read from the
// audio engine when drawn, and every edit goes to the engine's setters. It
// learns of changes by polling the engine's change counters from its 30 ms
// timer and redraws only what moved.
//
// Units: audio_track_window.cpp (frame, layout, timer, keys, menus),
// audio_track_list.cpp (the list), audio_track_lane.cpp (the time lane),
// audio_track_layouts.cpp (new tracks in channel layouts).
//
// User-interface thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/vcl.h"
#include "shell/main/do_choices.h"
#include "shell/main/edit_commands.h"
#include "shell/main/window_registry.h"

namespace tw {

class AudioEngine;
class AudioProject;
class Sequencer;
class Song;

constexpr int kStripFirst = -16;  // master output 1
constexpr int kStripLast = 255;   // audio track 256
constexpr int kStripCount = kStripLast - kStripFirst + 1;
constexpr int kZoomSteps = 13;
constexpr int kHeaderHeight = 18;

// The lane's zoom tables (index 0 coarsest .. 12 finest), in 0.1 ms units,
// the measure step in measures.
extern const std::array<int32_t, kZoomSteps> kZoomTable;
extern const std::array<int32_t, kZoomSteps> kMinorStepTable;
extern const std::array<int32_t, kZoomSteps> kMajorStepTable;
extern const std::array<int32_t, kZoomSteps> kMeasureStepTable;

// The edit grid in ticks of a note value (row 0 dotted, 1 plain, 2 triplet,
// 3 quintuplet; column 0 the 64th .. 6 the whole note); 1 for column 7 and
// any other pair.
int NoteGridTicks(int row, int column);

// The meter value 0..200 of a linear level: 0 at or below 1/64 (-36 dB),
// 200 at full scale and above.
int MeterValueOfLevel(double level);

// A time in 0.1 ms as "hh:mm:ss.ffff" (the window's clock texts).
std::string FormatLaneClock(int64_t time);
// The label of a labelled line of the clock ruler: "hh:" from one hour on,
// minutes and seconds, and ".ff" (hundredths) from zoom index 7 on.
std::string RulerClockLabel(int64_t time, int zoomIndex);
// Whether the lane draws a waveform from the peak file (a pixel spans enough
// samples) rather than from the take.
bool LaneDrawsFromPeaks(int rate, int zoomIndex);

// ---- channel layouts of new tracks
// The channel names of a layout tag (mix-down x 10000 + variant x 100 +
// channel count).
std::vector<std::string> LayoutChannels(int tag);
// Makes the layout's tracks from track first on: each turned on, named
// "NewTrack_" (or "MixTrack_" for a mix-down) + channel, panned and placed
// on the surround circle for its channel, its input the i-th input (for a
// mix-down the i-th output channel, 80 + i, and armed), linked to the one
// before it. Playback is suspended around the change.
void MakeLayoutTracks(AudioEngine& engine, int first, int tag);
// The number of consecutive free track slots from strip on (at most 7, never
// past slot 255; 0 for a bus or master strip).
int FreeSlotRun(const AudioProject& project, int strip);
// The first slot of the first run of count free slots, -1 when none.
int FirstFreeRun(const AudioProject& project, int count);

class TFo_ATrack : public vcl::TForm, public EditCommandWindow, public AudioTrackSlots {
 public:
  // windows: where the window opens the windows it leads to (the editors of
  // effect slots, the audio control editor, the wave editor); nullptr opens
  // nothing.
  TFo_ATrack(vcl::TComponent* owner, AudioEngine& engine, WindowRegistry* windows = nullptr);
  ~TFo_ATrack() override;

  // ---- controls
  vcl::TPanel* Pa_Track;
  vcl::TSpeedButton* Bu_AControl;
  vcl::TSpeedButton *Bu_IEView, *Bu_BusView, *Bu_OutView, *Bu_InView;
  vcl::TSpeedButton *Bu_MBT, *Bu_HMS;
  vcl::TPaintBox* Pa_OnpuT;
  vcl::TUpDown* SC_OnpuT;
  vcl::TButton* Bu_Sel;
  vcl::TLabel *La_SelL, *La_SelR;
  vcl::TSpeedButton* Bu_Write;
  vcl::TComboBox* Co_Write;
  vcl::TCheckBox* Ch_AutoScroll;
  vcl::TScrollBar* Sc_Track;
  vcl::TScrollBar* Sc_Time;
  vcl::TButton *Bu_Detail, *Bu_Rough, *Bu_TDetail, *Bu_TRough;
  vcl::TStatusBar* Sb_Resize;
  vcl::TButton* Bu_Enter;
  vcl::TEdit *Ed_String, *Ed_Value;
  vcl::TScrollBar* Sc_Value;
  vcl::TComboBox *Co_InDev, *Co_OutDev;
  vcl::TTimer* Ti_Check;
  vcl::TPopupMenu *Po_ATrack, *Po_ATime, *Po_PlugIn;
  vcl::TMenuItem *PT_NewTrack, *PI_AControl, *PT_Undo, *PT_Redo, *PT_Cut, *PT_Copy, *PT_Paste, *PT_Del,
      *PT_SelectAll, *PT_ClearSel, *PT_ChSel;
  vcl::TMenuItem *PI_Undo, *PI_Redo, *PI_Cut, *PI_Copy, *PI_Paste, *PI_Del, *PI_Insert, *PI_TimeDel, *PI_TimeIns,
      *PI_SelectAll;
  vcl::TMenuItem *PTN_Mono, *PTN_Stereo, *PTN_2p1, *PTN_LCR, *PTN_3p1, *PTN_Quad, *PTN_3p2, *PTN_5_1, *PTN_6_1,
      *PTN_MStereo, *PTN_M5_1, *PTN_M6_1;
  vcl::TMenuItem *PP_Edit, *PP_Library, *PP_NoEffect, *PP_TWXEffect, *PP_Sep0;
  vcl::TImage* Im_Wall;
  std::unique_ptr<vcl::TBitmap> Im_Onpu;

  // ---- view state
  bool LaneDragging = false;
  bool ListDragging = false;
  int32_t LastDragEnd = 0;
  int ZoomIndex = 4;
  int32_t PlayTime = 0;
  int PlayLineX = -1;
  int32_t LeftTime = 0;
  int32_t SelStart = 0;
  int32_t SelEnd = 0;
  int EndMeasureSeen = -1;
  int32_t SongEndTime = 0;
  std::string ProjectNameSeen;
  int LastRow = 0;
  int LastColumn = 0;
  std::array<int32_t, 256> TrackGenSeen{};
  std::array<int32_t, 16> BusGenSeen{};
  int32_t ATrackChangeSeen = 0;
  int32_t AEventChangeSeen = 0;
  int32_t SongChangeSeen = 0;
  std::unique_ptr<vcl::TBitmap> ListBitmap;
  std::unique_ptr<vcl::TBitmap> LaneBitmap;
  int FocusRow = 0;
  int ValueMax = 256;
  int ValueMin = -256;
  bool LaneDirty = true;
  int32_t UndoCodeSeen = -1;
  int32_t RedoCodeSeen = -1;
  int LaneLeft = 0, LaneTop = 0, LaneWidth = 0, LaneHeight = 0;
  int DblClickRow = -1;
  bool Closing = false;
  bool EffectMenuPending = false;
  int MenuStrip = 0;
  int MenuSlot = 0;
  int EffectColumnX = 0;
  bool OpenEditPending = false;
  int NoteColumn = 3;
  int NoteRow = 1;
  int GridTicks = 480;
  int32_t CursorTime = -1;
  bool SplitDragging = false;
  int ListWidthSet = -1;
  int SplitLineX = -1;
  int WriteTrack = 0;
  int WriteTrackCount = 1;
  int32_t WriteStart = 0;
  int32_t WriteLength = 0;
  bool Writing = false;
  int WriteEntry = -1;
  // The lane x of the placing press, and whether the pointer has since left
  // it far enough to set the length by dragging.
  int WritePressX = 0;
  bool WriteDragged = false;
  bool LaneDblClickPending = false;
  bool OpenWaveEditPending = false;
  int SurroundModeSeen = 0;
  std::array<uint8_t, kStripCount> SignalSeen{};
  std::array<int, kStripCount> MeterSeen{};
  int RowHeight = 17;
  // Where the optional column groups start in the list (0: hidden).
  int BusColumnX = 0, OutColumnX = 0, InColumnX = 0;
  int OutGroupWidth = 0;
  bool KeyHeld = false;

  // ---- what other windows call
  void PT_SelectAllClick(vcl::TObject* Sender);
  void PT_ClearSelClick(vcl::TObject* Sender);
  void PT_ChSelClick(vcl::TObject* Sender);
  void PI_SelectAllClick(vcl::TObject* Sender);
  int CreateTrackInFreeSlots(int LayoutTag) override;
  // The main window's select commands by edit target (10 tracks, 11 time).
  void RunEditCommand(EditCommand command, int target) override;

  // ---- frame (audio_track_window.cpp)
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void FormActivate(vcl::TObject* Sender);
  void FormDeactivate(vcl::TObject* Sender);
  void FormResize(vcl::TObject* Sender);
  void FormResize2();
  void FormPaint(vcl::TObject* Sender);
  void FormKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void FormKeyUp(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void FormMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void FormMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormClick(vcl::TObject* Sender);
  void FormDblClick(vcl::TObject* Sender);
  // A wheel step: ctrl (the control key) and left (the left button held).
  void WheelStep(int delta, bool ctrl, bool left);
  void Ti_CheckTimer(vcl::TObject* Sender);
  void Bu_ViewClick(vcl::TObject* Sender);
  void Bu_MBTClick(vcl::TObject* Sender);
  void Bu_SelClick(vcl::TObject* Sender);
  void Bu_WriteClick(vcl::TObject* Sender);
  void Ch_AutoScrollClick(vcl::TObject* Sender);
  void Bu_AControlClick(vcl::TObject* Sender);
  void Bu_DetailClick(vcl::TObject* Sender);
  void Bu_RoughClick(vcl::TObject* Sender);
  void Bu_TDetailClick(vcl::TObject* Sender);
  void Bu_TRoughClick(vcl::TObject* Sender);
  void Pa_OnpuTClick(vcl::TObject* Sender);
  void PaintNotePicker();
  void SC_OnpuTClick(vcl::TObject* Sender, vcl::TUDBtnType Button);
  void Bu_EnterClick(vcl::TObject* Sender);
  void Sc_TrackChange(vcl::TObject* Sender);
  void UpdateGrid();
  // The grid point at or before t (through ticks).
  int32_t SnapTime(int32_t t) const;
  void PlaceScrollBars();
  void Po_ATrackPopup(vcl::TObject* Sender);
  void Po_ATimePopup(vcl::TObject* Sender);
  void PT_NewTrackClick(vcl::TObject* Sender);

  // ---- list (audio_track_list.cpp)
  void Bi_TrackPaint(vcl::TObject* Sender, bool Rebuild);
  void RefreshTrack(int Strip);
  void Bi_TrackMouseDown(vcl::TMouseButton Button, int Y, int X, vcl::TShiftState Shift);
  void Bi_TrackMouseMove(vcl::TShiftState Shift, int Y, int X);
  void Bi_TrackMouseUp(vcl::TMouseButton Button);
  void Bi_TrackClick(vcl::TObject* Sender);
  void Bi_TrackDblClick(vcl::TObject* Sender);
  void OpenEditWindow();
  bool EraseInputBoxes();
  void Ed_ValueChange(vcl::TObject* Sender);
  void Sc_ValueScroll(vcl::TObject* Sender, vcl::TScrollCode ScrollCode, int& ScrollPos);
  void Co_InDevClick(vcl::TObject* Sender);
  void Co_OutDevClick(vcl::TObject* Sender);
  void Po_PlugInPopup(vcl::TObject* Sender);
  void PP_EditClick(vcl::TObject* Sender);
  void PP_LibraryClick(vcl::TObject* Sender);
  void PP_NoEffectClick(vcl::TObject* Sender);
  void PP_TWXEffectClick(vcl::TObject* Sender);
  void PP_PlugInClick(vcl::TObject* Sender);
  // The column code of a list x (0..6, 13..29).
  int ColumnCode(int x) const;
  // The texts of a strip's cells as the list draws them.
  std::string NumberText(int strip) const;
  std::string NameText(int strip) const;
  std::string SlotText(int strip, int slot) const;
  std::string InputText(int track) const;
  std::string OutputText(int strip) const;
  static std::string InputItemText(int input, const AudioProject& project);

  // ---- lane (audio_track_lane.cpp)
  void Pa_TimeRedraw(vcl::TObject* Sender, int Mode);
  void Pa_TimePaint(vcl::TObject* Sender) { Pa_TimeRedraw(Sender, 0); }
  void Pa_TimeRefreshEvent(vcl::TObject* Sender, int Track);
  void Pa_TimeMouseDown(vcl::TMouseButton Button, int Y, int X, vcl::TShiftState Shift);
  void Pa_TimeMouseMove(vcl::TShiftState Shift, int Y, int X);
  void Pa_TimeMouseUp(vcl::TMouseButton Button);
  void Pa_TimeClick(vcl::TObject* Sender);
  void Pa_TimeDblClick(vcl::TObject* Sender);
  void Sc_TimeScroll(vcl::TObject* Sender, vcl::TScrollCode ScrollCode, int& ScrollPos);
  int Sc_TimeCheckPosition() const;
  void CheckScroll();
  void La_Sel_Print();
  void MoveCursorLine(int32_t Time);
  std::string SelectionText(int32_t t) const;
  int32_t RightTime() const;
  void RecomputeSongEnd();

  AudioEngine& Engine() const { return engine_; }
  AudioProject& Project() const { return project_; }
  Song& SongOf() const;

 private:
  void BuildControls();
  void BuildMenus();
  vcl::TMenuItem* AddItem(vcl::TMenuItem* parent, const std::string& caption, vcl::TNotifyEvent click, int tag = 0);
  void SetEditTarget(int target);
  void ReadViewSettings();
  void WriteViewSettings();
  bool Playing() const;
  bool RowShown(int strip) const;
  int ShownRows() const;
  int ListRowTop(int strip) const { return (strip - ScrollTop()) * (RowHeight + 1) + kHeaderHeight; }
  int ScrollTop() const;
  vcl::TForm* OpenKind(WindowKind kind, const WindowRequest& request);
  void UpdateMeters();
  // Drops the meter user registration once; a later call does nothing. Only
  // the registration's own token drops it, so a window destroyed late (closed
  // or not) never drops a newer window's.
  void ReleaseMeterUser();
  // Clears AppStatus->ATrackWindowOpen once, and only while this window is
  // the one that set it last: a window destroyed late never clears the flag
  // a newer window set.
  void ClearOpenFlag();
  void UpdateMenus();
  void RefillEntries();
  void MovePlayLine();
  void SelectTracks(int mode);  // 0 all, 1 none, 2 invert
  void SetFocusStrip(int strip);
  int FocusStrip() const;
  void ScrollListTo(int position);
  void ToggleStripFlag(int strip, int which, bool shift);
  // The list.
  void DrawRow(vcl::TCanvas& c, int strip, int top, bool withMeter);
  void DrawColumnLines(vcl::TCanvas& c, int y1, int y2);
  int32_t StripValue(int strip, int code) const;
  void ApplyValue(int strip, int code, int v);
  void ShowValueEditor(int strip, int code, int x, int top);
  bool ReadSlot(int strip, int slot, struct TEffectSlot& out) const;
  void StoreSlot(int strip, int slot, const struct TEffectSlot& s);
  // The lane.
  void RebuildLane();
  void DrawRegion(vcl::TCanvas& c, int track, int32_t s, int32_t u, int entry, int32_t offset);
  void DrawWave(vcl::TCanvas& c, int x1, int x2, int y0, int32_t s, int entry, int32_t offset);
  void ShowLane();
  void XorSelection(vcl::TCanvas& c);
  void XorPlayLine(int x);
  void SetTimeBar();
  void Locate(int32_t time);

  AudioEngine& engine_;
  AudioProject& project_;
  Sequencer& seq_;
  WindowRegistry* windows_;
  vcl::TPopupMenu* currentPopup_ = nullptr;
  bool editorOpen_ = false;
  bool applyingValue_ = false;
  // The token of the window's registration as meter user 3 (from FormShow
  // until it closes or is destroyed, whichever comes first); 0 while not
  // registered.
  uint64_t meterToken_ = 0;
};

// Registers the window's factory (WindowKind::AudioTracks): the window on
// the program's engine, owned by the request's owner, shown at once.
void RegisterAudioTrackWindow(WindowRegistry& windows);

}  // namespace tw
