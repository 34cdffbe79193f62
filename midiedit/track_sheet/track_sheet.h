#pragma once
// The track sheet TFo_Track: the song's overview, an MDI child with one row
// per track slot (tempo, meter and key track, then the 256 music tracks) and,
// to its right, the measure grid that shows which measures hold events and
// carries the selected measure range. One instance at a time (Fo_Track);
// AppStatus->TrackWindowOpen is set while it exists.
//
// The list and the grid are drawn into off-screen bitmaps and copied to the
// form; the timer polls the song's change counters and redraws only what
// moved. Editing in the list (track_sheet_edit.cpp), the grid
// (measure_grid.cpp) and the popup commands (track_sheet_commands.cpp) are
// parts of the same form.
//
// The main window hands the form the Edit menu's selection commands of the
// track and measure targets (EditCommandWindow).
//
// User-interface thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "midiedit/track_sheet/measure_maps.h"
#include "platform/vcl/vcl.h"
#include "shell/main/edit_commands.h"

namespace tw {

class Sequencer;
class AudioProject;

// Geometry of the list.
constexpr int kTrackRowHeight = 18;
constexpr int kListFixedWidth = 207;
constexpr int kDeviceViewWidth = 244;
constexpr int kPlusViewWidth = 97;
constexpr int kPatchViewWidth = 268;
constexpr int kMeasureColumn = 18;

// Cell kinds of the list's columns.
enum TrackCellKind : int {
  kCellMark = 0,
  kCellNumber = 1,
  kCellMute = 2,
  kCellSolo = 3,
  kCellName = 4,
  kCellDevice = 5,
  kCellChannel = 6,
  kCellKey = 7,
  kCellVelocity = 8,
  kCellRecord = 9,
  kCellPatch = 10,
  kCellVolume = 11,
  kCellPan = 12,
};

class TFo_Track : public vcl::TForm, public EditCommandWindow {
 public:
  explicit TFo_Track(vcl::TComponent* owner, Sequencer* seq = nullptr);
  ~TFo_Track() override;

  // ---- controls
  vcl::TPanel* Pa_Track;
  vcl::TSpeedButton* Bu_StepRec;
  vcl::TSpeedButton* Bu_EventList;
  vcl::TSpeedButton* Bu_PianoRoll;
  vcl::TSpeedButton* Bu_ScoreRoll;
  vcl::TSpeedButton* Bu_DCView;
  vcl::TSpeedButton* Bu_PlusView;
  vcl::TSpeedButton* Bu_EDView;
  vcl::TLabel* La_Measure;
  vcl::TLabel* La_ENum;
  vcl::TCheckBox* Ch_AutoScroll;
  vcl::TScrollBar* Sc_Track;
  vcl::TScrollBar* Sc_Measure;
  vcl::TStatusBar* Sb_Resize;
  vcl::TButton* Bu_Input;
  vcl::TScrollBar* Sc_Dummy;
  vcl::TEdit* Ed_TrackName;
  vcl::TComboBox* Co_DeviceName;
  vcl::TEdit* Ed_ValueEdit;
  vcl::TScrollBar* Sc_ValueEdit;
  vcl::TImage* Im_Wall;
  vcl::TTimer* Ti_Check;

  vcl::TPopupMenu* Po_Track;
  vcl::TMenuItem *PT_StepRec, *PT_EventList, *PT_PianoRoll, *PT_ScoreRoll, *PT_Undo, *PT_Redo, *PT_Cut, *PT_Copy,
      *PT_Paste, *PT_Del, *PT_Merge, *PT_Quantize, *PT_NoteC, *PT_CreateC, *PT_SelectAll, *PT_ClearSel,
      *PT_SelectChange;
  vcl::TPopupMenu* Po_Measure;
  vcl::TMenuItem *PM_Undo, *PM_Redo, *PM_Cut, *PM_Copy, *PM_Paste, *PM_Del, *PM_Merge, *PM_Insert, *PM_TimeDel,
      *PM_TimeIns, *PM_Quantize, *PM_NoteC, *PM_CreateC, *PM_SelectAll;
  vcl::TPopupMenu* Po_PlugIn;
  vcl::TMenuItem *PP_Edit, *PP_Library, *PP_NoAssign, *PP_Sep0;

  // ---- the window (track_sheet.cpp)
  uint8_t Closing = 0;
  std::unique_ptr<vcl::TBitmap> ListBitmap;
  int32_t ListTop = 0;
  int32_t ListWidth = kListFixedWidth;
  int32_t GridWidth = 0;
  int32_t GridHeight = 0;
  int32_t ListWidthOverride = -1;
  uint8_t SplitterDrag = 0;
  int32_t DrawnCurrentTrack = 0;
  uint8_t WallSeen = 0;
  uint8_t OpenEditorPending = 0;
  int32_t ShownEventCount = -1;
  std::string ShownTitle;
  int32_t ChangeCountSeen = 0;
  std::array<int32_t, kTrackSlots> ViewCounts{};
  std::array<int32_t, kTrackSlots> DataCounts{};
  std::array<uint8_t, kTrackSlots> LampStates{};
  std::array<int32_t, kTrackSlots> MeterLevels{};
  std::array<std::unique_ptr<vcl::TBitmap>, 18> JewelBitmaps;

  // ---- list editing (track_sheet_edit.cpp)
  uint8_t TrackDragging = 0;
  int32_t LastClickRow = 0;
  int32_t LastClickKind = 0;
  int32_t LastTrackClick = -1;
  uint8_t ScrollSync = 0;
  uint8_t TextSync = 0;
  int32_t EditTrack = 0;
  uint8_t PatchPickerPending = 0;
  uint8_t ChannelDialogPending = 0;
  int32_t PlugInSynth = 0;
  int32_t PlugInPopupX = 0;
  int32_t PlugInPopupY = 0;
  uint8_t PlugInPopupPending = 0;

  // ---- the measure grid (measure_grid.cpp)
  std::unique_ptr<vcl::TBitmap> GridBitmap;
  TMeasureMaps Maps;
  int32_t VisibleMeasures = 0;
  int32_t VisibleRows = 0;
  int32_t FirstMeasure = 0;
  int32_t PaintedFirstMeasure = -9999;
  int32_t PaintedTrackTop = -9999;
  int32_t RangeStart = 0;
  int32_t RangeEnd = 0;
  int32_t RangeAnchor = 0;
  uint8_t MeasureDragging = 0;
  int32_t ShownMeasure = -1;

  // ---- the window's routines
  void FormShow(vcl::TObject* Sender);
  void FormResize(vcl::TObject* Sender);
  void FormPaint(vcl::TObject* Sender);
  void FormActivate(vcl::TObject* Sender);
  void FormDeactivate(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void FormMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void FormMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormMouseWheel(vcl::TShiftState Shift, int WheelDelta);
  void FormKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void FormKeyUp(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void FormClick(vcl::TObject* Sender);
  void FormDblClick(vcl::TObject* Sender);
  void Ti_CheckTimer(vcl::TObject* Sender);

  void RefreshTrack(int track);
  void Bi_TrackPaint(vcl::TObject* Sender, bool redraw);
  void PrintLa_Measure();
  void Resize2();
  void SetupScrollBars();
  void CheckScroll();
  void ViewButtonCheck();
  void OpenEditWindow();
  // The full width of the shown columns.
  int FullListWidth() const;
  // Left edges of the view columns: device, plus, patch.
  int DeviceLeft() const { return kListFixedWidth; }
  int PlusLeft() const;
  int PatchLeft() const;
  // The cell kind of list x.
  int CellKindAt(int x) const;
  // The text the patch column shows for a track.
  std::string PatchText(int track) const;
  static int GetColType(const std::string& header);

  void Bu_DCViewClick(vcl::TObject* Sender);
  void Bu_EventListClick(vcl::TObject* Sender);
  void Bu_PianoRollClick(vcl::TObject* Sender);
  void Bu_ScoreRollClick(vcl::TObject* Sender);
  void Bu_StepRecClick(vcl::TObject* Sender);
  void Bu_InputClick(vcl::TObject* Sender);
  void Ch_AutoScrollClick(vcl::TObject* Sender);
  void Sc_TrackChange(vcl::TObject* Sender);
  void Sc_MeasureChange(vcl::TObject* Sender);

  // ---- list editing
  void Bi_TrackMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Bi_TrackMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void Bi_TrackMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  bool EraseInputBoxes(vcl::TObject* Sender);
  void Ed_TrackNameClick(vcl::TObject* Sender);
  void Co_DeviceNameClick(vcl::TObject* Sender);
  void Ed_ValueEditClick(vcl::TObject* Sender);
  void Ed_ValueEditChange(vcl::TObject* Sender);
  void Sc_ValueEditChange(vcl::TObject* Sender);
  void Po_PlugInPopup(vcl::TObject* Sender);
  void PP_EditClick(vcl::TObject* Sender);
  void PP_LibraryClick(vcl::TObject* Sender);
  void PP_NoAssignClick(vcl::TObject* Sender);
  void PlugInMenuClick(vcl::TObject* Sender);

  // ---- the measure grid
  void Pa_MeasurePaint(vcl::TObject* Sender);
  void RefreshEvent(int row);
  void Pa_MeasureMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Pa_MeasureMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void Pa_MeasureMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  bool Pa_MeasureCheck(int X, int Y);
  void Pa_MeasureDblClick(vcl::TObject* Sender);
  // Timer steps: the core's range and the current-measure marker.
  void CheckMeasureRange();
  void CheckMeasureMarker();

  // ---- commands (track_sheet_commands.cpp)
  void Po_TrackPopup(vcl::TObject* Sender);
  void Po_MeasurePopup(vcl::TObject* Sender);
  void CaptionMenus();
  void EnableMenus();
  void UndoClick(bool redo);
  void TrackCommand(int command);
  void MeasureCommand(int command);
  void QuantizeClick(int scope);
  void NoteChangeClick(int scope);
  void CreateControlClick(int scope);
  void PT_SelectAllClick(vcl::TObject* Sender);
  void PT_ClearSelClick(vcl::TObject* Sender);
  void PT_SelectChangeClick(vcl::TObject* Sender);
  void PM_SelectAllClick(vcl::TObject* Sender);

  void RunEditCommand(EditCommand command, int target) override;

  Sequencer& Seq() const { return seq_; }
  // Ends a change of tracks or selection made here, so every window sees it.
  void PublishChanges();

 private:
  void BuildControls();
  void BuildMenus();
  void MakeJewels();
  void DrawRowContent(vcl::TCanvas& c, int track, int y, float barFactor);
  void DrawColumnLines(vcl::TCanvas& c, int top, int bottom, bool header);
  void OpenValueEditor(int row, int kind, int value);
  void SendValueController(int track, int tag, int value);
  bool TrackRowVisible(int track) const;
  void ToggleMarkAt(int track);
  void ChooseEditor(int which);
  // The grid's cells of one column and a row span.
  void DrawGridCells(int c, int r0, int r1);
  void DrawGridBackground(int x0, int y0, int x1, int y1);
  void DrawGridMarker(int measure);
  void EraseGridMarker(int measure);
  AudioProject* Project() const;
  // The in-place editors remember the song and track they were opened on:
  // one still open when its track was deleted, cut or undone elsewhere (the
  // main window's Edit menu) or when another song was loaded writes nothing,
  // so it neither brings the track back nor changes the new song.
  void NoteEditedTrack(int track);
  bool EditedTrackGone(int track) const;

  Sequencer& seq_;
  bool keyDown_ = false;
  int splitterX_ = -1;
  // Where a left press began: 0 none, 1 list, 2 grid, 3 splitter.
  int pressArea_ = 0;
  int plugInItems_ = 0;
  int editedSongLoads_ = 0;
  bool editedTrackExisted_ = false;
};

// The open track sheet, nullptr when none.
extern TFo_Track* Fo_Track;

}  // namespace tw
