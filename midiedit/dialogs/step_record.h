#pragma once
// The step recording window TFo_StepRec: notes are entered one step at a
// time. The user picks a step length, plays a note or chord (MIDI input, the
// computer keyboard while the tie button has the focus, or the mouse on the
// keyboard picture); each completed chord advances the song position by one
// step. Ties, rests, steps and bars back and forward come from the buttons,
// the keys, the sustain pedal and the pitch-bend lever. The notes collect in
// a pending list of the window and reach the song only on OK, merged through
// the recorder as one recorded take (MergeStepEvents) with one undo step.
//
// While the window is shown the recorder's bend input is held
// (SetBendInBlocked), and the main window hands the MIDI input it passes to
// MessageIn (StepRecordInput). Closing always locates back to where step
// recording started.
//
// Callers (the track sheet, the event list) arm the track, create the window
// owned by themselves, show it modally and free it.
//
// User-interface thread only.

#include <array>
#include <cstdint>
#include <memory>

#include "core/sequencer.h"
#include "core/song/song_types.h"
#include "platform/vcl/vcl.h"
#include "shell/main/main_live_state.h"

namespace tw {

// The step length in ticks of a note-length index 0..6 (64th .. whole) and a
// kind 0 dotted, 1 plain, 2 triplet, 3 quintuplet.
int StepNoteTicks(int kind, int index);

class TFo_StepRec : public vcl::TForm, public StepRecordInput {
 public:
  explicit TFo_StepRec(vcl::TComponent* owner, Sequencer& seq = LiveSequencer());
  ~TFo_StepRec() override;

  static constexpr int kMaxSounding = 16;

  int32_t Onpu = 4;      // note-length index 0..6
  int32_t OnpuKind = 1;  // 0 dotted, 1 plain, 2 triplet, 3 quintuplet
  int32_t StartTick = 0;
  // The pending notes: Selected is 1 once the note's length is set.
  TEventList Pending;
  int32_t HeldCount = 0;
  int32_t ChordCount = 0;
  uint8_t PedalLatch = 0;
  uint8_t BendLatch = 0;
  // The notes this window sounds itself (computer keyboard, mouse).
  std::array<uint32_t, kMaxSounding> SoundMsg{};
  std::array<int32_t, kMaxSounding> SoundTrack{};
  int32_t SoundCount = 0;
  int32_t LastNote = -1;
  bool Initialising = false;

  vcl::TPaintBox* Pa_Pos;
  vcl::TButton *Bu_BackMeas, *Bu_Back, *Bu_Tie, *Bu_Adva, *Bu_NextMeas;
  vcl::TLabel* La_Note;
  vcl::TPaintBox* Pa_Onpu;
  vcl::TUpDown* SC_Onpu;
  vcl::TEdit* Ed_STick;
  vcl::TUpDown* Sc_STick;
  vcl::TLabel* La_Vel;
  vcl::TCheckBox* Ch_SetVel;
  vcl::TEdit* Ed_NoteOnVel;
  vcl::TUpDown* Sc_NoteOnVel;
  vcl::TLabel* La_Add;
  vcl::TEdit* Ed_Add;
  vcl::TUpDown* Sc_Add;
  vcl::TLabel* La_Dur;
  vcl::TEdit* Ed_Duration;
  vcl::TUpDown* Sc_Duration;
  vcl::TImage* Im_Key;
  vcl::TLabel* La_Oct;
  vcl::TEdit* Ed_Oct;
  vcl::TUpDown* Sc_Oct;
  vcl::TSpeedButton* Bu_recording;
  vcl::TButton *Bu_Undo, *Bu_OK, *Bu_Cancel;

  // A packed short message (status | data1 << 8 | data2 << 16).
  void MessageIn(uint32_t message) override;
  void NoteOn(int note);
  void NoteOff();
  void CheckSTick();
  void PrintMBT();
  void DrawOnpu();
  void DrawKey();

  void FormShow(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void Pa_OnpuClick(vcl::TObject* Sender);
  void SC_OnpuKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void Bu_recordingClick(vcl::TObject* Sender);
  void Bu_AdvaClick(vcl::TObject* Sender);
  void Bu_BackClick(vcl::TObject* Sender);
  void Bu_UndoClick(vcl::TObject* Sender);
  void Bu_TieClick(vcl::TObject* Sender);
  void Bu_TieExit(vcl::TObject* Sender);
  void Bu_TieKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void Bu_TieKeyUp(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void Im_KeyMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Im_KeyMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Bu_NextMeasClick(vcl::TObject* Sender);
  void Bu_BackMeasClick(vcl::TObject* Sender);
  void Pa_PosPaint(vcl::TObject* Sender);
  void Bu_OKClick(vcl::TObject* Sender);

  // The note a click at (x, y) of the keyboard picture plays.
  int KeyAt(int x, int y) const;

 private:
  void Build();
  int Step() const;
  int Position() const;
  void LocateTo(int tick);
  // Moves one step on; ChordCount is kept when keepChord.
  void Advance(bool keepChord);
  void ChangeVelocity(int delta);
  // Deletes the entries that are not completed or lie at or after tick.
  void DropFrom(int tick);
  int BarStart(int tick) const;
  void FocusTie();
  void SetUpDown(vcl::TUpDown* upDown, int position);

  Sequencer& seq_;
  std::unique_ptr<vcl::TBitmap> octave_;   // Im_SoftKey: one octave of keys
  std::unique_ptr<vcl::TBitmap> keys_;     // Im_KeyS: the clean keyboard
  std::unique_ptr<vcl::TBitmap> symbols_;  // Im_Onpu: the note symbols
  bool shown_ = false;
};

}  // namespace tw
