#pragma once
// The event list window TFo_Event: the song's events of a set of tracks as a
// table, one event a row in song order (track, channel, position, kind and
// value with bars that show each value's size). Any number can be open; each
// keeps its own track set, kind filter, cursor and scroll position.
//
// The window owns no event data: it polls the song's change counters from
// its timer and redraws only what moved, follows the play position (auto
// scroll) and lights the track cell of every event that sounds. Events are
// changed in place (the value cells), through the event edit dialog, and by
// the commands of its context and insert menus, all through the song's
// event services; the window sees its own edits through the counters like
// any other window.
//
// The main window opens it through WindowKind::EventList after setting
// TAppStatus::EditorTrackSet (-1 the selected tracks, -2 every track slot,
// 0..258 that one track), which the new window takes and puts back to -1;
// it writes its selection commands (cmdSelectAll ...) into the active event
// window's Tag, which the timer runs and resets.
//
// The unit's parts: event_list_window.cpp (data, layout, rows, polling,
// scrolling), event_list_drawing.cpp (the picture), event_list_editing.cpp
// (mouse, keys, in-place editors), event_list_commands.cpp (menus and
// toolbar), event_filter_dialog.cpp (the display filter TFo_EFilter).
//
// User-interface thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/edit/common_helpers.h"
#include "core/song/song_types.h"
#include "platform/vcl/vcl.h"

namespace tw {

class Sequencer;
class Song;

// The global the creation entry points store the newest event list in.
class TFo_Event;
extern TFo_Event* Fo_Event;

// Row geometry: rows of 18 pixels, row slot 0 the header.
constexpr int kEventRowHeight = 18;
// Columns of the list (x from the list's left edge).
constexpr int kEventColumnX[] = {0, 18, 43, 61, 142, 231};
constexpr int kEventSubColumns = 4;

// Texts of the list's cells (also used by the tests).
// The key name of a key event's Gate ((sharps + 7) << 8 | minor); "?" for
// other values.
std::string EventKeyName(int32_t gate);
// "mmmm:bb:ttt" of tick in song (FormatTickPosition).
std::string EventPositionText(const Song& song, int32_t tick);

// One value cell of a row: its text and, when it has one, its bar from
// `from` to `to` (fractions of the cell).
struct EventCellText {
  std::string text;
  bool bar = false;
  double from = 0.0;
  double to = 0.0;
};
// The kind text, the four value cells and the colour of the kind and value
// texts of an event's row (black unless colourEvents).
struct EventRowText {
  std::string kind;
  std::array<EventCellText, 4> cells;
  vcl::TColor colour = vcl::clBlack;
};
EventRowText EventRowTexts(const Song& song, const EventPack& e, bool colourEvents);

// Whether the event sounds at the song position while the song plays: from
// its tick for a quarter of a second (tempo x 4 ticks), or a note's length
// when that is longer.
bool EventSoundingAt(const EventPack& e, int position, int tempo);

// a and b (system colours taken as their RGB values) mixed by t, each
// component as the widget kit blends pixels.
vcl::TColor BlendEventColors(vcl::TColor a, vcl::TColor b, float t);

class TFo_Event : public vcl::TForm {
 public:
  explicit TFo_Event(vcl::TComponent* owner);
  TFo_Event(vcl::TComponent* owner, Sequencer& seq);
  ~TFo_Event() override;

  // ---- creation entry points; none uses the instance it is called on.
  // A new event list (the track set from TAppStatus::EditorTrackSet),
  // stored in Fo_Event.
  static TFo_Event* NewEventList();
  // A piano roll or a score window, through the main window's registry.
  static void NewPianoRoll();
  static void NewScoreRoll();

  // ---- data model
  int32_t ShownTrackCount = 0;
  int32_t CurrentTrack = 3;
  std::array<uint8_t, kTrackSlots> ShownTracks{};
  std::array<int32_t, kTrackSlots> DataCounts{};
  int32_t LastSongChange = 0;
  int32_t EventCount = 0;
  int32_t PlayRow = 0;
  TIntList Rows;
  uint32_t LastPressZone = 0;
  int32_t LastPressRow = 0;
  bool MouseIsDown = false;
  int32_t InsertPos = 0;
  bool OpenDialogPending = false;
  bool InScrollSetup = false;
  int32_t EditIndex = 0;
  int32_t EditRow = 0;
  int32_t EditFocus = 0;
  bool RebuildPending = false;
  bool FirstShowPending = true;
  uint32_t SoundingMsg = 0;
  int32_t SoundingTrack = 0;
  int32_t RowSlots = 2;
  int32_t PaintMode = 1;
  int32_t FirstDirtyRow = 0;
  int32_t LastDirtyRow = 0;
  int32_t PaintedTop = -9999;
  std::unique_ptr<vcl::TBitmap> Bitmap;
  bool Closing = false;
  int32_t ListLeft = 0, ListTop = 0, ListWidth = 0, ListHeight = 0;
  // Shown kinds: status nibbles 9..15 (note, poly pressure, control,
  // program, channel pressure, pitch bend, special and meta).
  std::array<uint8_t, 7> KindFilter{1, 1, 1, 1, 1, 1, 1};
  vcl::TColor RowColor = 0;
  int32_t CursorRow = 0;
  int32_t PrevCursorRow = -1;
  bool DblClickPending = false;
  bool ClickedBelow = false;
  bool ColorEventSeen = false;
  std::array<int32_t, kEventSubColumns> SubColumnX{0, 64, 128, 192};
  int32_t EditSub = 0;
  int32_t EditKind = 0;
  EventPack EditCopy{};
  // The event at song index index is still the one the open editor was
  // opened on (EditCopy): a change made meanwhile (an undo from the main
  // menu, a recording) may have put another event into its row.
  bool EditedEventStands(int index) const;
  std::array<uint8_t, 256> Sounding{};
  vcl::TMenuItem* WindowMenuItem = nullptr;

  // ---- controls
  vcl::TPanel* Pa_Event;  // the tool bar, 31 high
  vcl::TSpeedButton *Bu_Insert, *Bu_StepRec, *Bu_SeFilter, *Bu_EFilter, *Bu_SetInsL;
  vcl::TLabel* La_ENum;
  vcl::TLabel* La_InsL;
  vcl::TCheckBox* Ch_AutoScroll;
  vcl::TPaintBox* PB_Event;  // the list area
  vcl::TScrollBar* Sc_Event;
  vcl::TButton* Bu_Input;      // the default button, below the client area
  vcl::TScrollBar* Sc_Dummy;   // takes the focus from the in-place editors
  vcl::TEdit* Ed_Value;
  vcl::TEdit* Ed_NoteNO;
  vcl::TScrollBar* Sc_NoteNO;  // vertical, 0..127, position = 127 - note
  vcl::TComboBox* Co_Control;
  vcl::TTimer* Ti_Check;
  vcl::TTimer* Ti_NoteOff;
  vcl::TPopupMenu* Po_Event;
  vcl::TMenuItem *PE_StepRec, *PE_Undo, *PE_Redo, *PE_Cut, *PE_Copy, *PE_Paste, *PE_Del, *PE_Merge, *PE_Quantize,
      *PE_NoteC, *PE_CreateC, *PE_SelectAll, *PE_ClearSel, *PE_SelectChange, *PE_Filter;
  vcl::TPopupMenu* Po_Insert;
  vcl::TMenuItem *PI_Event, *PT_Ins, *PT_Ini;

  // ---- the window (event_list_window.cpp)
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void FormResize(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void FormActivate(vcl::TObject* Sender);
  void FormMouseWheel(int delta);
  void SetupScrollBar();
  void RebuildRows();
  void RebuildTitle();
  void Ti_CheckTimer(vcl::TObject* Sender);
  void CheckScroll();
  void UpdateSounding();
  void Sc_EventChange(vcl::TObject* Sender);
  void Ch_AutoScrollClick(vcl::TObject* Sender);
  void Bu_EFilterClick(vcl::TObject* Sender);
  // The song index of row r (-1 outside the list).
  int RowIndex(int row) const;
  int ScrollPos() const;
  // The list's title as built by RefreshEvent.
  std::string Title() const;

  // ---- drawing (event_list_drawing.cpp)
  void RefreshEvent(int mode);
  void PB_EventPaint();
  void FormPaint2();
  void PrintInsL();
  void DrawValueBar(vcl::TCanvas& canvas, int x, double from, double to, int height, int width, int y);
  // Copies a part of the bitmap (list coordinates) to the window.
  void CopyToScreen(const vcl::TRect& r);

  // ---- editing (event_list_editing.cpp)
  void PB_EventMouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void PB_EventMouseMove(vcl::TShiftState Shift, int X, int Y);
  void PB_EventMouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void PB_EventClick();
  void FormDblClick();
  void FormKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void FormKeyUp(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void FormDeactivate(vcl::TObject* Sender);
  void Bu_InputClick(vcl::TObject* Sender);
  void Ed_ValueExit(vcl::TObject* Sender);
  void Ed_NoteNOExit(vcl::TObject* Sender);
  void Co_ControlExit(vcl::TObject* Sender);
  void Ed_NoteNOKeyPress(vcl::TObject* Sender, char& Key);
  void Sc_NoteNOChange(vcl::TObject* Sender);
  void Ti_NoteOffTimer(vcl::TObject* Sender);
  void CheckEvent(int row);
  void NoteOff();
  void CommitInPlaceEdit();
  // Opens the event dialog for EditRow (OpenDialogPending) or a new event.
  void OpenEventDialog(int index, int focus);

  // ---- commands (event_list_commands.cpp)
  void Po_EventPopup(vcl::TObject* Sender);
  void UpdateMenuStates();
  void RunWindowCommand(int command);
  void PE_UndoClick(vcl::TObject* Sender);
  void PE_RedoClick(vcl::TObject* Sender);
  void PE_CutClick(vcl::TObject* Sender);
  void PE_CopyClick(vcl::TObject* Sender);
  void PE_PasteClick(vcl::TObject* Sender);
  void PE_DelClick(vcl::TObject* Sender);
  void PE_MergeClick(vcl::TObject* Sender);
  void PE_QuantizeClick(vcl::TObject* Sender);
  void PE_NoteCClick(vcl::TObject* Sender);
  void PE_CreateCClick(vcl::TObject* Sender);
  void PE_SelectAllClick(vcl::TObject* Sender);
  void PE_ClearSelClick(vcl::TObject* Sender);
  void PE_SelectChangeClick(vcl::TObject* Sender);
  void PE_FilterClick(vcl::TObject* Sender);
  void Po_InsertPopup(vcl::TObject* Sender);
  void Bu_InsertClick(vcl::TObject* Sender);
  void PI_EventClick(vcl::TObject* Sender);
  void PT_InsClick(vcl::TObject* Sender);
  void PT_IniClick(vcl::TObject* Sender);
  void Bu_SetInsLClick(vcl::TObject* Sender);
  void Bu_StepRecClick(vcl::TObject* Sender);

  Sequencer& Seq() const { return seq_; }
  Song& SongRef() const { return song_; }

 private:
  void BuildControls();
  void BuildMenus();
  void ShowTrack(int track);
  void HideEditors();
  void OpenValueEditor(int left, int width, int top, const std::string& text);
  void MoveCursorTo(int row, bool page);
  void DrawRow(vcl::TCanvas& c, int slot, int mode);
  void DrawMarker(vcl::TCanvas& c, int row, int y0);
  Sequencer& seq_;
  Song& song_;
  bool openingEditor_ = false;
};

}  // namespace tw
