#pragma once
// The on-screen keyboard TFo_SoftKey: a stay-on-top tool window that plays
// notes into the program as if they came from a keyboard on MIDI input 0,
// by mouse on a drawn piano keyboard or by the computer keyboard, whose
// letter rows form piano keys around a centre octave (by key position). Shift
// held builds chords. A slider sends channel pressure or pitch bend on the
// current track's channel, or sets the tempo. Its buttons and the step-input
// keys go to the piano roll or score that was active last
// (AppStatus->MidiForwardWindow). Held recording notes and the notes the
// sequencer sounds are marked in their track's light colour.
//
// The window frees itself when closed. The piano roll and the score pass
// their key-up events to FormKeyUp.
//
// User-interface thread only.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/vcl/vcl.h"

namespace tw {

class Sequencer;
class MidiPorts;

constexpr int kSoftKeyHeight = 81;        // the keys' height, the client height
constexpr int kSoftKeyPanelWidth = 239;   // the panel right of the keys
constexpr int kSoftKeyOctaveWidth = 119;  // seven white keys of 17 pixels
constexpr int kSoftKeyWhiteWidth = 17;
constexpr int kSoftKeyMaxHeld = 16;
constexpr int kSoftKeySliderWidth = 144;
constexpr int kSoftKeySliderHeight = 17;

// One octave of keys, 119 x 81, drawn in code.
void DrawSoftKeyOctave(vcl::TBitmap& picture);
// The sheet of the slider's parts: its lane (144 x 17 at (0, 34)) and thumb
// (13 x 15 at (144, 34)).
void DrawSoftKeyParts(vcl::TBitmap& picture);

class TFo_SoftKey : public vcl::TForm {
 public:
  explicit TFo_SoftKey(vcl::TComponent* owner, Sequencer* seq = nullptr, MidiPorts* ports = nullptr);
  ~TFo_SoftKey() override;

  // The note-on messages sent and not yet released, with the current track
  // when each was sent.
  int32_t HeldCount = 0;
  std::array<uint32_t, kSoftKeyMaxHeld> HeldMsg{};
  std::array<int32_t, kSoftKeyMaxHeld> HeldTrack{};
  int32_t FirstOctave = 0;
  int32_t SliderPos = 0;  // 0..127
  bool SliderDragging = false;
  int32_t SliderGrab = 0;
  // Per note the track whose mark is drawn, -1 none.
  std::array<int32_t, 128> LastDrawn{};
  bool Initialising = false;
  bool Closing = false;

  vcl::TPanel* Pa_SK;
  vcl::TComboBox* Co_Slider;  // channel pressure, pitch bend, tempo
  vcl::TImage* Im_Slider;
  vcl::TLabel* La_Oct;
  vcl::TEdit* Ed_Oct;
  vcl::TUpDown* Sc_Oct;  // the centre octave 0..7
  vcl::TLabel* La_NoteOnVel;
  vcl::TEdit* Ed_NoteOnVel;
  vcl::TUpDown* Sc_NoteOnVel;  // 1..127
  vcl::TButton *Bu_BackMeas, *Bu_Back, *Bu_Tie, *Bu_Adva, *Bu_NextMeas;
  vcl::TButton* Bu_Def;  // below the client area: takes the keys
  vcl::TTimer* Ti_Check;

  void FormShow(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void FormActivate(vcl::TObject* Sender);
  void FormDeactivate(vcl::TObject* Sender);
  void FormResize(vcl::TObject* Sender);
  void FormPaint(vcl::TObject* Sender);
  void FormClick(vcl::TObject* Sender);
  void FormMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void FormMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  // The computer keys; the piano roll and the score call these too.
  void FormKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void FormKeyUp(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void Im_SliderMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Im_SliderMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void Im_SliderMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Co_SliderChange(vcl::TObject* Sender);
  void Ti_CheckTimer(vcl::TObject* Sender);
  void WMGetMinMaxInfo(vcl::TMessage& Msg);

  // Plays note on the current track's channel with the chosen velocity:
  // nothing while creating, outside 0..127, with 16 held or for the note
  // played last (key repeat).
  void NoteOn(int note);
  // Every held note's note-off.
  void ReleaseNotes();
  void BuildKeyboard();
  void PaintKeyboard();
  void PaintSlider();

 private:
  void Inject(uint32_t msg);
  int CurrentChannel() const;
  // The slider's value sent for its mode (during a drag).
  void SendSlider();
  void Forward(vcl::WORD key);
  // The track of each note's mark now (-1 none).
  std::array<int32_t, 128> Marks() const;

  Sequencer& seq_;
  MidiPorts& ports_;
  std::unique_ptr<vcl::TBitmap> octave_;    // Im_SoftKey
  std::unique_ptr<vcl::TBitmap> parts_;     // Im_Parts
  std::unique_ptr<vcl::TBitmap> keyboard_;  // the keys with their labels
  std::unique_ptr<vcl::TBitmap> buffer_;    // what is painted
  std::unique_ptr<vcl::TBitmap> slider_;
};

}  // namespace tw
