#pragma once
// The piano roll TFo_PRoll: an MDI child that shows the notes of one or more
// tracks as bars on a grid of 128 keys (key 127 at the top) against song
// time, with a keyboard column at the left, a ruler with measure numbers at
// the top, an optional track list at the far left and an optional velocity
// and controller lane at the bottom. Any number can be open, each with its own
// shown tracks, zoom, scroll position and tools.
//
// The window keeps no copy of the song: it reads the events through the song
// each time it draws, and notices edits made anywhere by polling the song's
// change counters from its timer. All drawing goes to a back buffer that is
// copied to the window; moving marks (play cursor, hover line, drag outlines)
// are drawn in XOR over the copy.
//
// piano_roll.cpp: creation, layout, scrolling, the poll, the note-value
// pickers; piano_roll_draw.cpp: the picture; piano_roll_edit.cpp: mouse,
// keys, step insert and the edit commands; piano_roll_lane.cpp: the lane.
//
// User-interface thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/edit/common_helpers.h"
#include "core/song/song_types.h"
#include "platform/vcl/vcl.h"

namespace tw {

class Sequencer;
class Song;

// The note-value table: rows 0 dotted, 1 plain, 2 triplet, 3 quintuplet;
// columns 0..6 the 64th to the whole note, in ticks.
constexpr std::array<std::array<int, 7>, 4> kNoteValueTicks = {{
    {90, 180, 360, 720, 1440, 2880, 5760},
    {60, 120, 240, 480, 960, 1920, 3840},
    {40, 80, 160, 320, 640, 1280, 2560},
    {24, 48, 96, 192, 384, 768, 1536},
}};
// The grid's extra column: no grid.
constexpr int kNoGridColumn = 7;

constexpr int kRollRulerHeight = 19;     // the ruler above the key rows
constexpr int kRollKeyboardWidth = 32;   // the keyboard column
constexpr int kRollTrackListWidth = 32;  // the track list, when shown
constexpr int kRollLaneHeight = 144;     // the velocity and controller lane
constexpr int kRollMinLaneArea = 164;    // the least drawing height that holds the lane
constexpr int kRollToolbarHeight = 31;
constexpr int kRollScrollSize = 17;
constexpr int kRollMaxSounding = 256;
constexpr int kRollMaxHeld = 16;

// Mouse modes.
enum RollMouseMode : int {
  rmIdle = 0,
  rmKeyRange = 1,
  rmRuler = 2,
  rmRectangle = 3,
  rmInsert = 4,
  rmMovePressed = 6,
  rmLengthPressed = 8,
  rmMove = 10,
  rmLength = 12,
  rmLaneValueRange = 13,
  rmLaneRectangle = 14,
  rmLaneFree = 15,
  rmLaneLine = 16,
  rmLaneCurveUp = 17,
  rmLaneCurveRight = 18,
  rmShowRows = 20,
  rmHideRows = 21,
  rmListUp = 22,
  rmListDown = 23,
  rmDoubleClick = 100,
};

// The lane's views (Co_View items); 6 and up: controller item - 6.
enum RollLaneView : int {
  lvNoteOn = 0,
  lvNoteOff = 1,
  lvBoth = 2,
  lvAftertouch = 3,
  lvPitchBend = 4,
  lvTempo = 5,
  lvFirstController = 6,
};
constexpr int kRollLaneViewCount = lvFirstController + 128;

class TFo_PRoll : public vcl::TForm {
 public:
  // seq: the sequencer whose song the window shows (the program's when null).
  explicit TFo_PRoll(vcl::TComponent* owner, Sequencer* seq = nullptr);
  ~TFo_PRoll() override;
  // The score (TFo_SRoll) is this window with staff rows in place of key
  // rows: it replaces the routines marked virtual and shares the rest.

  // Makes a window as the main window asks for one (AppStatus->EditorTrackSet
  // names its tracks) and shows it.
  static TFo_PRoll* NewPianoRoll(vcl::TComponent* owner, Sequencer* seq = nullptr);

  // ---- controls
  vcl::TPanel* Pa_PRoll;
  vcl::TSpeedButton* Bu_Tr;
  vcl::TEdit* Ed_Track;
  vcl::TUpDown* Sc_Track;
  vcl::TSpeedButton* Bu_Vel;
  vcl::TSpeedButton* Bu_SeFilter;
  vcl::TSpeedButton* Bu_Free;
  vcl::TSpeedButton* Bu_Sel;
  vcl::TSpeedButton* Bu_Write;
  vcl::TComboBox* Co_View;
  vcl::TPaintBox* Pa_OnpuT;
  vcl::TUpDown* SC_OnpuT;
  vcl::TLabel* La_Info1;
  vcl::TLabel* La_Info2;
  vcl::TSpeedButton* Bu_Stripe;
  vcl::TSpeedButton* Bu_Insert;
  vcl::TLabel* La_Vel;
  vcl::TEdit* Ed_Vel;
  vcl::TUpDown* Sc_Vel;
  vcl::TLabel* La_Dul;
  vcl::TPaintBox* Pa_Onpu;
  vcl::TUpDown* SC_Onpu;
  vcl::TEdit* Ed_STick;
  vcl::TUpDown* Sc_STick;
  vcl::TEdit* Ed_Duration;
  vcl::TUpDown* Sc_Duration;
  vcl::TLabel* La_Duration;
  vcl::TButton* Bu_SetInsL;
  vcl::TLabel* La_SelL;
  vcl::TLabel* La_SelR;
  vcl::TCheckBox* Ch_AutoScroll;
  vcl::TScrollBar* Sc_Key;
  vcl::TScrollBar* Sc_Time;
  vcl::TButton* Bu_Detail;
  vcl::TButton* Bu_Rough;
  vcl::TButton* Bu_TDetail;
  vcl::TButton* Bu_TRough;
  vcl::TStatusBar* Sb_Resize;
  vcl::TButton* Bu_Focus;
  vcl::TPopupMenu* Po_Event;
  vcl::TMenuItem *PE_Undo, *PE_Redo, *PE_Sep1, *PE_Cut, *PE_Copy, *PE_Paste, *PE_Del, *PE_Merge, *PE_Sep2,
      *PE_Quantize, *PE_NoteC, *PE_CreateC, *PE_Sep3, *PE_SelectAll, *PE_ClearSel, *PE_SelectChange, *PE_Filter,
      *PE_StepRec;
  vcl::TPopupMenu* Po_Write;
  vcl::TMenuItem *PW_Free, *PW_Line, *PW_Curb1, *PW_Curb2;
  std::unique_ptr<vcl::TBitmap> Im_Onpu;  // the note-value glyphs, 7 x 4 cells of 17 x 21
  vcl::TTimer* Ti_Check;

  // ---- window state
  std::array<uint8_t, kTrackSlots> ShownTracks{};
  std::array<int32_t, kTrackSlots> TrackDataSeen{};
  TIntList ShownEvents;
  TIntList VisibleEvents;
  int32_t SongChangeSeen = 0;
  int32_t ShownCount = 0;
  int32_t EditTrack = -1;
  int32_t ShownEventCount = 0;
  int32_t VisibleEventCount = 0;
  std::unique_ptr<vcl::TBitmap> BackBuffer;
  int32_t NoteColumn = 3, NoteRow = 1;
  int32_t GridColumn = 3, GridRow = 1;
  int32_t GridTicks = 480;
  int32_t ViewStart = 0, ViewEnd = 0;
  int32_t LastMeasureStart = 0;
  int32_t ViewEndMeasure = 1;
  int32_t ZoomIndex = 3;
  std::array<int32_t, 8> TicksPerPixel = {120, 60, 30, 15, 10, 5, 2, 1};
  int32_t PointerX = 0, PointerY = 0;
  int32_t SelStart = 0, SelEnd = 0;
  int32_t DragA = 0, DragB = 0, PrevSelStart = 0, PrevSelEnd = 0, PrevDragA = 0, PrevDragB = 0;
  int32_t PressKey = 0, InsertLength = 0;
  int32_t GridBottom = 0;
  int32_t CursorTick = -1;
  int32_t BottomRow = 127;
  int32_t RowIndex = 4;
  std::array<int32_t, 7> RowHeights = {2, 3, 4, 6, 8, 12, 16};
  int32_t ScanStart = -1, ScanIndex = -1;
  uint32_t AuditionMsg = 0;
  int32_t AuditionTrack = 0;
  int32_t PressedIndex = -1;
  EventPack PressedEvent{};
  int32_t MouseMode = rmIdle;
  int32_t PressTick = 0;
  uint32_t ReplaceMask = 0, ReplaceValue = 0;
  bool Closing = false;
  std::unique_ptr<TEventList> DrawnEvents;
  bool BendHeld = false, PedalHeld = false;
  int32_t HeldCount = 0;
  std::array<uint32_t, kRollMaxHeld> HeldNotes{};
  std::array<std::pair<uint32_t, int32_t>, kRollMaxSounding> Sounding{};
  int32_t SoundingCount = 0;
  int32_t HoverTick = -1;
  int32_t TrackListWidth = 0;
  int32_t NoteLeft = kRollKeyboardWidth;
  int32_t TrackListTop = 0;
  int32_t StepTick = 0;
  int32_t PlayingTick = -1;
  vcl::TMenuItem* MenuItem = nullptr;

  // ---- the window (piano_roll.cpp)
  virtual void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void FormActivate(vcl::TObject* Sender);
  void FormDeactivate(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void FormDestroy(vcl::TObject* Sender);
  void FormResize(vcl::TObject* Sender);
  void RefreshCaption();
  virtual void RefreshEvent();
  virtual void RefreshViewEvent();
  void Ti_CheckTimer(vcl::TObject* Sender);
  bool CheckScroll();
  virtual void LayoutScrollBars();
  void AutoScrollViewCheck();
  int32_t GetProcessPos(int32_t tick) const;
  void PrintSel();
  void PrintSubKey(bool lower, int key);
  void CheckSTick();
  virtual void CheckSTickT();
  void DrawOnpu();
  void DrawOnpuT();
  void SC_OnpuScroll(vcl::TObject* Sender, vcl::TUDBtnType Button);
  void SC_OnpuTScroll(vcl::TObject* Sender, vcl::TUDBtnType Button);
  void Pa_OnpuClick(vcl::TObject* Sender);
  void Pa_OnpuTClick(vcl::TObject* Sender);
  void Sc_TimeChange(vcl::TObject* Sender);
  void Sc_TimeScroll(vcl::TObject* Sender, vcl::TScrollCode code, int& pos);
  void Sc_KeyChange(vcl::TObject* Sender);
  void Ch_AutoScrollClick(vcl::TObject* Sender);
  virtual void Bu_DetailClick(vcl::TObject* Sender);
  virtual void Bu_RoughClick(vcl::TObject* Sender);
  virtual void Bu_TDetailClick(vcl::TObject* Sender);
  virtual void Bu_TRoughClick(vcl::TObject* Sender);
  void Bu_StripeClick(vcl::TObject* Sender);
  void Bu_TrClick(vcl::TObject* Sender);
  virtual void Bu_VelClick(vcl::TObject* Sender);
  void Bu_InsertClick(vcl::TObject* Sender);
  void Sc_TrackScroll(vcl::TObject* Sender, vcl::TUDBtnType Button);
  void WindowMenuClick(vcl::TObject* Sender);
  // The wheel with a shift state made from the key flags (Ctrl key ->
  // ssShift, left button -> ssCtrl).
  void FormMouseWheel(vcl::TObject* Sender, vcl::TShiftState Shift, vcl::TPoint MousePos, int WheelDelta);

  // ---- the picture (piano_roll_draw.cpp)
  virtual void FormPaint(vcl::TObject* Sender, int Mode);
  void FormPaint2(vcl::TObject* Sender) { FormPaint(Sender, 1); }
  void DrawKeyboard(const std::array<int32_t, 128>& sounding);
  void DrawNote(int visibleIndex, bool playing);
  virtual int32_t ShowPlayingNotes();
  void MoveHoverLine(int32_t tick);
  void DrawTrackList();
  // x of a tick in the buffer; tick under a buffer x; key under PointerY.
  int32_t TickX(int32_t tick) const;
  int32_t PointerTick() const;
  int32_t PointerKey() const;
  int32_t RowHeight() const { return RowHeights[static_cast<size_t>(RowIndex)]; }
  int32_t ToolbarHeight() const;

  // ---- editing (piano_roll_edit.cpp)
  virtual void FormMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  virtual void FormMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  // A move's first step: the pointer in grid coordinates, and the range and
  // drag values it starts from kept as the previous ones.
  void TakeMovePointer(int X, int Y);
  virtual void FormMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormDblClick(vcl::TObject* Sender);
  void FormKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void FormKeyUp(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void SC_OnpuKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void SC_OnpuTKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void MidiInMessage(uint32_t message);
  void NoteOn();
  void NoteOff();
  // The dragged note (PressedEvent) sounds at key DragA, shown in La_Info2.
  void AuditionDragged();
  void AuditionAt(int32_t tick);
  void StepForward(bool withinSong);
  void SelectEditEvent();
  void PRResetEventSelect();
  // Refreshes the window's state, then runs command on the song under the
  // hour glass when allowed says the song can take it.
  void RunEditCommand(bool (*allowed)(Song&), void (*command)(Song&));
  void PE_UndoClick(vcl::TObject* Sender);
  void PE_RedoClick(vcl::TObject* Sender);
  void PE_CutClick(vcl::TObject* Sender);
  void PE_CopyClick(vcl::TObject* Sender);
  void PE_PasteClick(vcl::TObject* Sender);
  void PE_MergeClick(vcl::TObject* Sender);
  void PE_DelClick(vcl::TObject* Sender);
  void PE_QuantizeClick(vcl::TObject* Sender);
  void PE_NoteCClick(vcl::TObject* Sender);
  void PE_CreateCClick(vcl::TObject* Sender);
  void PE_SelectAllClick(vcl::TObject* Sender);
  void PE_ClearSelClick(vcl::TObject* Sender);
  void PE_SelectChangeClick(vcl::TObject* Sender);
  void PE_FilterClick(vcl::TObject* Sender);
  void PE_StepRecClick(vcl::TObject* Sender);
  void Po_EventPopup(vcl::TObject* Sender);
  void Bu_SetInsLClick(vcl::TObject* Sender);
  // Appends an event to DrawnEvents after the last one whose tick is not
  // greater; slots outside -1..258 are refused.
  void ICEvent(int track, int tick, int gate, int gate2, uint32_t message, uint8_t selected);

  // ---- the lane (piano_roll_lane.cpp)
  void FillLaneViews();
  void DrawLane();
  void Co_ViewChange(vcl::TObject* Sender);
  void Bu_WriteClick(vcl::TObject* Sender);
  void Po_WritePopup(vcl::TObject* Sender);
  std::string GetCVString(int value) const;
  // The lane's value of an event in the view (false: the event has none);
  // byEnd: the note-off velocity of notes in the velocity views.
  bool LaneValue(const EventPack& e, int view, int& value, bool forSelection) const;
  int LaneValueAt(int y) const;  // y in window coordinates
  int LaneView() const;
  void LaneMouseDown(vcl::TShiftState Shift);
  void LaneMouseMove();
  void LaneMouseUp(vcl::TShiftState Shift);
  void LaneIdleMove();

  Song& song() const;
  Sequencer& seq() const { return seq_; }

 protected:
  // The caption's leading text id; the width of the column left of the notes.
  virtual int32_t CaptionTextId() const { return 0x40220F00; }
  virtual int32_t KeyColumnWidth() const { return kRollKeyboardWidth; }
  // Whether a step forward without step preview keeps the transport playing.
  virtual bool StepKeepsPlaying() const { return true; }
  // Paint steps the score shares: the buffer's size and the lane's room
  // (false: no room to draw), and the copy to the window with the marks.
  bool SizeBackBuffer();
  void CopyToScreen(int Mode);
  // Each bar from the one holding ViewStart that starts before `end`: bar()
  // draws its own marks, then the bar's beat lines follow.
  void ForEachBar(int32_t end, const std::function<void(int measure, int start)>& bar);
  // A press on the ruler: the range selection starts (mode 2).
  void PressRuler(vcl::TShiftState Shift);
  // A press on a note: it becomes the pressed note, sounds, and the edit
  // track follows it.
  void PressNote(int index, const EventPack& e, vcl::TShiftState Shift);
  // Whether a track's notes take part in a range selection.
  virtual bool TrackMatches(int track) const;
  // Whether an edit of every shown track (no edit track named) writes to
  // slot: it is shown and holds a track. Such an edit never creates a track.
  bool WritesToShownSlot(int slot) const;

  void BuildControls();
  void BuildMenus();
  void ClickTrackList(vcl::TMouseButton Button, int y);
  // The selection rule of the range modes over ShownEvents.
  template <class Match>
  void ApplySelection(vcl::TShiftState Shift, Match match);
  void ClearSelectionUnlessHeld(vcl::TShiftState Shift);
  int DragKeyWithScroll();
  int DragTickWithScroll();
  void XorRect(int x1, int y1, int x2, int y2);
  void XorLine(int x1, int y1, int x2, int y2);
  void ShowFeedback(const vcl::TRect& r);
  void EndDrag(vcl::TShiftState Shift);
  void InsertByMouse();
  void DragResult(vcl::TShiftState Shift);
  void PickerKey(bool grid, vcl::WORD& Key);
  bool StepMode() const;
  int StepLength() const;
  void PressKeyOnSelf(vcl::WORD key);
  void LaneFreeRelease();
  void LaneCurveRelease();
  void LaneVelocityStroke(int fromTick, int fromValue, int toTick, int toValue, int shape);
  // Sets the velocities (note-on, note-off or both, as the lane shows) of the
  // visible notes of the edited tracks whose start or end lies in a..b to
  // velocityAt of that tick; true when any changed. Marks their tracks, does
  // not publish.
  bool SetLaneVelocities(int a, int b, const std::function<int(int)>& velocityAt);
  void ShiftToolbar(int dx);
  // Shows or hides the lane's tools, moving the toolbar's controls after them.
  void ShowLaneTools(bool on);
  void ForcePoll();
  void OpenDialogKind(int kind);

 private:

  Sequencer& seq_;
  vcl::TRect feedback_{};
  bool feedbackShown_ = false;
  bool laneReleasing_ = false;  // a paint releases Bu_Vel: no paint of its own
  int laneView_ = 0;
  int keyTimerHeld_ = 0;
};

}  // namespace tw
