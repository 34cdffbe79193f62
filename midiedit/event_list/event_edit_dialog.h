#pragma once
// The event edit dialog TFo_EEdit: edits one event of the song, or composes a
// new one, field by field (track, channel, position, kind and the kind's
// values). It reads the event but never writes it: after OK it hands back a
// complete event record and the caller stores it (Song::SetEventData). The
// event list, the piano roll and the score open it.
//
// The caller's protocol: create it owned by the calling window, set
// EventIndex (-1 for a new event, then NewTrack and NewTick) and FocusField,
// show it modally; when Cancelled is false, read the Result fields; release
// it. RunEventEditDialog does all of that.
//
// While a note number is chosen the dialog sounds the note on the track
// (100 ms); a note field takes the note last played on a MIDI input
// (TAppStatus::LastNoteIn). The dialog's screen position is kept from one
// opening to the next (EEditLeft, EEditTop).
//
// User-interface thread only.

#include <array>
#include <cstdint>
#include <string>

#include "core/song/song_types.h"
#include "platform/vcl/vcl.h"

namespace tw {

class Sequencer;
class Song;

// Where the last event dialog stood on the screen; -1 until one has closed.
extern int EEditLeft;
extern int EEditTop;

// The pages of the dialog, one per kind of event. The kind list's item i
// shows page i for the channel kinds and special events; the conductor
// tracks show their own page (slot + 7).
enum EventEditPage : int {
  eepNote = 0,
  eepPolyPressure = 1,
  eepControl = 2,
  eepProgram = 3,
  eepChannelPressure = 4,
  eepPitchBend = 5,
  eepSpecial = 6,
  eepTempo = 7,
  eepMeter = 8,
  eepKey = 9,
};
constexpr int kEventEditPages = 10;

// The fields FocusField names.
enum EventEditFocus : int {
  eefChannel = 0,
  eefPosition = 1,
  eefKind = 2,
  eefValue = 3,
};

// The text of a SysEx bank entry's data as the editors show it: each byte as
// two upper-case hexadecimal digits and a blank; the pairs F7 01, F7 02,
// F7 03 (the places of the event's two values and of the channel) show "V1 ",
// "V2 " and "Ch ", and an F7 followed by any other byte (or by nothing)
// shows nothing, the following byte being taken with it. "F7" ends the text.
std::string FormatSysExBytes(std::string_view data);

class TFo_EEdit : public vcl::TForm {
 public:
  explicit TFo_EEdit(vcl::TComponent* owner);
  TFo_EEdit(vcl::TComponent* owner, Sequencer& seq);
  ~TFo_EEdit() override;

  // ---- inputs
  int32_t EventIndex = -1;  // the song event to edit; -1 a new event
  int32_t FocusField = eefKind;
  int32_t NewTrack = 3;     // slot and tick of a new event
  int32_t NewTick = 0;

  // ---- outputs, valid when Cancelled is false
  bool Cancelled = true;
  // The event as the dialog read it at EventIndex (for FindEditedEvent).
  EventPack Opened{};
  int16_t ResultTrack = 0;
  int32_t ResultTick = 0;
  int32_t ResultValue = 0;   // becomes Gate
  int32_t ResultValue2 = 0;  // becomes Gate2
  uint32_t ResultMessage = 0;
  uint8_t ResultSelected = 1;

  // ---- working state
  uint32_t SoundingMsg = 0;
  int32_t SoundingTrack = 0;
  bool Redrawing = false;

  // ---- common controls
  vcl::TLabel *La_Track, *La_Channel, *La_Pos, *La_EventType;
  vcl::TEdit* Ed_Track;
  vcl::TUpDown* Sc_Track;  // 1..256 (slot - 2)
  vcl::TEdit* Ed_Ch;
  vcl::TUpDown* Sc_Ch;  // 1..16
  vcl::TEdit* Ed_Meas;
  vcl::TUpDown* Sc_Meas;  // 1..9999
  vcl::TEdit* Ed_Beat;
  vcl::TUpDown* Sc_Beat;  // 1..99
  vcl::TEdit* Ed_Tick;
  vcl::TUpDown* Sc_Tick;  // 0..3839
  vcl::TComboBox* Co_EventType;
  vcl::TButton* Bu_OK;
  vcl::TButton* Bu_Cancel;
  vcl::TTimer* Ti_NoteOff;  // 100 ms
  vcl::TTimer* Ti_NoteIn;   // 30 ms

  // The page holder and its ten pages; one page is visible at a time.
  vcl::TPanel* No_Event;
  std::array<vcl::TPanel*, kEventEditPages> Pages{};
  int PageIndex() const { return pageIndex_; }
  void ShowPage(int page);

  // ---- page 0: note
  vcl::TLabel *La_NNoteNO, *La_NNoteOnV, *La_NDul, *La_NNoteOffV;
  vcl::TEdit* Ed_NoteNO;  // read-only note name
  vcl::TUpDown* Sc_NoteNO;
  vcl::TEdit* Ed_NoteOnVel;
  vcl::TUpDown* Sc_NoteOnVel;
  vcl::TEdit* Ed_Duration;
  vcl::TUpDown* Sc_Duration;
  vcl::TEdit* Ed_NoteOffVel;
  vcl::TUpDown* Sc_NoteOffVel;
  // ---- page 1: polyphonic aftertouch
  vcl::TLabel *La_PNoteN, *La_PValue;
  vcl::TEdit* Ed_PATTNoteNO;  // read-only note name
  vcl::TUpDown* Sc_PATTNoteNO;
  vcl::TEdit* Ed_PATT;
  vcl::TUpDown* Sc_PATT;
  // ---- page 2: control change
  vcl::TLabel *LA_CCCNo, *La_CValue;
  vcl::TEdit* Ed_CNO;
  vcl::TUpDown* Sc_CNO;
  vcl::TComboBox* Co_Control;  // the 128 controller names
  vcl::TEdit* Ed_Control;
  vcl::TUpDown* Sc_Control;
  // ---- pages 3..5: program, channel aftertouch, pitch bend
  vcl::TLabel *La_PrValue, *La_AValue, *La_BValue;
  vcl::TEdit* Ed_Program;
  vcl::TUpDown* Sc_Program;
  vcl::TEdit* Ed_ATT;
  vcl::TUpDown* Sc_ATT;
  vcl::TEdit* Ed_PBend;
  vcl::TUpDown* Sc_PBend;  // -8192..8191
  // ---- page 6: special
  vcl::TLabel *La_Special, *La_Sp1, *La_Sp2;
  vcl::TEdit* Ed_SpName;  // read-only; Tag the bank index
  vcl::TEdit* Ed_SpData;  // read-only
  vcl::TButton* Bu_SpEdit;
  vcl::TEdit* Ed_Sp1;
  vcl::TUpDown* Sc_Sp1;  // V1 0..255
  vcl::TEdit* Ed_Sp2;
  vcl::TUpDown* Sc_Sp2;  // V2 0..255
  // ---- page 7: tempo
  vcl::TLabel* La_Tempo;
  vcl::TEdit* Ed_Tempo;
  vcl::TUpDown* Sc_Tempo;  // 5..500
  // ---- page 8: meter
  vcl::TLabel *La_MetT, *La_MetB;
  vcl::TEdit* Ed_MetT;
  vcl::TUpDown* Sc_MetT;  // 1..99
  vcl::TComboBox* Co_MetB;  // "1" .. "32"
  // ---- page 9: key
  vcl::TLabel* La_Key;
  vcl::TRadioButton* Ra_Key;   // major
  vcl::TRadioButton* Ra_Keym;  // minor
  vcl::TComboBox* Co_Key;      // index = sharps + 7
  vcl::TComboBox* Co_Keym;

  // ---- handlers
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void Bu_OKClick(vcl::TObject* Sender);
  void Bu_SpEditClick(vcl::TObject* Sender);
  void Co_EventTypeChange(vcl::TObject* Sender);
  void Ed_MeasChange(vcl::TObject* Sender);
  void Ed_BeatChange(vcl::TObject* Sender);
  void Ed_CNOChange(vcl::TObject* Sender);
  void Co_ControlClick(vcl::TObject* Sender);
  void Co_KeyClick(vcl::TObject* Sender);
  void Co_KeymClick(vcl::TObject* Sender);
  void Ra_KeyClick(vcl::TObject* Sender);
  void Ra_KeymClick(vcl::TObject* Sender);
  void Sc_TrackChanging(vcl::TObject* Sender, bool& AllowChange);
  void Sc_NoteNOChange(vcl::TObject* Sender);
  void Sc_PATTNoteNOChange(vcl::TObject* Sender);
  void Ed_NoteNOKeyPress(vcl::TObject* Sender, char& Key);
  void Ed_PATTNoteNOKeyPress(vcl::TObject* Sender, char& Key);
  void Ti_NoteOffTimer(vcl::TObject* Sender);
  void Ti_NoteInTimer(vcl::TObject* Sender);

  // Fills the controls from the event (or the new event's defaults).
  void FormRedraw();
  // Builds the Result fields from the controls.
  void SetED();
  // Shows the name and data of the bank entry in Ed_SpName's Tag.
  void RefreshSpecial();
  // Ends the auditioned note.
  void NoteOff();

 private:
  void Build();
  void NoteKeyPress(vcl::TUpDown* upDown, char& Key, bool audition);
  void StartNoteIn(vcl::TUpDown* field);
  Sequencer& seq_;
  Song& song_;
  int pageIndex_ = -1;
  int redrawTrack_ = 3;           // the track slot FormRedraw read
  vcl::TUpDown* noteInField_ = nullptr;  // the note field Ti_NoteIn fills
};

// What the dialog handed back after OK.
struct EventEditResult {
  int track = 0;
  int tick = 0;
  int value = 0;
  int value2 = 0;
  uint32_t message = 0;
  int selected = 1;
  EventPack opened{};  // the edited event as the dialog read it
};

// The dialog is modal, but the song may change while it is up (a recording
// merged by the main window's timer, a step insert): an index read before it
// opened may no longer name the edited event. The index that names the event
// that stood at index, as opened, now: index itself when it still holds an
// equal event (track, tick, lengths and message; the selected byte aside),
// else the nearest index that does; -1 when none does (the event was deleted
// or changed meanwhile).
int FindEditedEvent(const Song& song, int index, const EventPack& opened);
// Says that the edited event has gone and the edit was not stored.
void ShowEditedEventGone();

// Opens the dialog owned by owner for song event index (-1: a new event on
// newTrack at newTick) with the focus on focusField; true and the result
// after OK, false after Cancel or Escape.
bool RunEventEditDialog(vcl::TComponent* owner, int index, int focusField, int newTrack, int newTick,
                        EventEditResult& result);

}  // namespace tw
