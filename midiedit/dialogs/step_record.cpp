/*
 * Runs step recording. A note entered from the on-screen keyboard, the computer keys or MIDI input
 * starts an open pending event at the current position. Its note-off closes the event, with a gate
 * equal to the step length scaled by the duration percentage, and moves the position forward one
 * step. Pending events are collected in Pending. ChordCount counts the notes closed in the current
 * step so that a tie can lengthen them, and HeldCount counts keys still down. The advance, back
 * and tie controls move the position and drop or extend pending events. OK merges the events
 * between StartTick and the position into the song. Closing always returns to StartTick.
 */
#include "midiedit/dialogs/step_record.h"

#include <algorithm>
#include <string>

#include "core/edit/recorder.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/settings/settings_file.h"
#include "core/song/song_model.h"
#include "platform/os/ini_file.h"
#include "shell/dialogs/dialog_parts.h"
#include "shell/fonts.h"
#include "shell/keyboard/soft_keyboard.h"
#include "shell/main/ui_captions.h"
#include "shell/pickers/note_value_palette.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {

// Step lengths in ticks, indexed by note kind (row) and note value (column). Each column doubles
// the one before it. Row 0 is 1.5 times row 1, row 2 is two thirds of it, and row 3 is two fifths.
constexpr int kStepTicks[4][7] = {{90, 180, 360, 720, 1440, 2880, 5760},
                                  {60, 120, 240, 480, 960, 1920, 3840},
                                  {40, 80, 160, 320, 640, 1280, 2560},
                                  {24, 48, 96, 192, 384, 768, 1536}};
constexpr int kStepKeyWidth = 441;
constexpr int kStepWhiteSemitone[7] = {0, 2, 4, 5, 7, 9, 11};
// White keys whose right neighbour is a black key: C, D, F, G, A.
constexpr bool kStepBlackRight[7] = {true, true, false, true, true, true, false};

// The computer keys of the tie button: semitones from the base C.
bool StepKeyNote(vcl::WORD key, int& offset) {
  // Keys on the bottom row are white notes and keys on the row above are the black notes between
  // them. For example, at octave 4 the note is 4*12+12+offset, so 'C' gives 60 and 'A' gives 56.
  static constexpr struct {
    vcl::WORD key;
    int offset;
  } kMap[] = {{'A', -4}, {'Z', -3}, {'S', -2}, {'X', -1}, {'C', 0}, {'F', 1}, {'V', 2}, {'G', 3},
              {'B', 4}, {'N', 5}, {'J', 6}, {'M', 7}, {'K', 8}, {vcl::VK_OEM_COMMA, 9}, {'L', 10},
              {vcl::VK_OEM_PERIOD, 11}, {vcl::VK_OEM_2, 12}, {vcl::VK_OEM_1, 13}, {vcl::VK_OEM_102, 14},
              {vcl::VK_OEM_6, 15}};
  for (const auto& m : kMap) {
    if (m.key == key) {
      offset = m.offset;
      return true;
    }
  }
  return false;
}

int ClampVelocity(int v) { return std::clamp(v, 1, 127); }

bool IsNoteOffMessage(uint32_t m) {
  const uint32_t status = m & 0xF0;
  // A note-on whose velocity byte (bits 16 to 22) is zero counts as a note-off. Messages pack the
  // status in the low byte, the note in bits 8 to 15 and the velocity in bits 16 to 23.
  return status == 0x80 || (status == 0x90 && ((m >> 16) & 0x7F) == 0);
}

vcl::TLabel* StepLabel(vcl::TForm* form, int left, int top, int32_t id, const char* own) {
  // Moved down 3 pixels to line up with the 21-pixel edit fields. The tag holds the text ID that
  // FormShow uses to set the caption.
  auto* l = NewControl<vcl::TLabel>(form, form, left, top + 3, 60, 16, own);
  l->SetTag(id);
  return l;
}

}  // namespace

int StepNoteTicks(int kind, int index) {
  // Both indices are clamped into the table, so StepNoteTicks(1, 4) gives 960 and out-of-range
  // arguments give the nearest edge entry.
  return kStepTicks[std::clamp(kind, 0, 3)][std::clamp(index, 0, 6)];
}

TFo_StepRec::TFo_StepRec(vcl::TComponent* owner, Sequencer& seq)
    : vcl::TForm(owner),
      seq_(seq),
      octave_(std::make_unique<vcl::TBitmap>()),
      keys_(std::make_unique<vcl::TBitmap>(kStepKeyWidth, kSoftKeyHeight)),
      symbols_(std::make_unique<vcl::TBitmap>()) {
  SetBorderStyle(vcl::bsDialog);
  SetFormStyle(vcl::fsStayOnTop);
  SetPosition(vcl::poOwnerFormCenter);
  SetCaption(UITextOr(0x40300000, "Step Recording"));
  SetClientSize(457, 232);
  // The octave image and the note glyph sheet are drawn once here. DrawKey and DrawOnpu only copy
  // from them.
  DrawSoftKeyOctave(*octave_);
  DrawNoteValueGlyphs(*symbols_);
  Build();
  SetDialogFont(*Font());
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
  CloseOnEscape(*this);
}

TFo_StepRec::~TFo_StepRec() {
  // A window freed while shown (its owner went) still lets the bend input go.
  if (shown_) seq_.recorder.SetBendInBlocked(false);
}

void TFo_StepRec::Build() {
  Pa_Pos = NewControl<vcl::TPaintBox>(this, this, 8, 8, 289, 9);
  Pa_Pos->OnPaint = [this](vcl::TObject* s) { Pa_PosPaint(s); };
  // Each button gets a hint and a click handler through a member-function pointer.
  auto button = [this](int left, const char* caption, int32_t hint, void (TFo_StepRec::*handler)(vcl::TObject*)) {
    auto* b = NewControl<vcl::TButton>(this, this, left, 22, 56, 25, caption);
    b->SetHint(HintOfId(hint));
    b->SetShowHint(true);
    b->OnClick = [this, handler](vcl::TObject* s) { (this->*handler)(s); };
    return b;
  };
  Bu_BackMeas = button(8, "<<", 0x40300800, &TFo_StepRec::Bu_BackMeasClick);
  Bu_Back = button(66, "<", 0x40300801, &TFo_StepRec::Bu_BackClick);
  Bu_Tie = button(124, "--", 0x40300802, &TFo_StepRec::Bu_TieClick);
  Bu_Adva = button(182, ">", 0x40300803, &TFo_StepRec::Bu_AdvaClick);
  Bu_NextMeas = button(240, ">>", 0x40300804, &TFo_StepRec::Bu_NextMeasClick);
  Bu_Tie->OnExit = [this](vcl::TObject* s) { Bu_TieExit(s); };
  Bu_Tie->OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { Bu_TieKeyDown(s, k, sh); };
  Bu_Tie->OnKeyUp = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { Bu_TieKeyUp(s, k, sh); };

  Bu_recording = NewControl<vcl::TSpeedButton>(this, this, 304, 22, 48, 25, "REC ");
  Bu_recording->SetGroupIndex(1);
  Bu_recording->SetAllowAllUp(true);
  Bu_recording->OnClick = [this](vcl::TObject* s) { Bu_recordingClick(s); };

  // Builds an edit box with a linked up-down at the given range and starting position.
  auto field = [this](int left, int top, int width, int min, int max, int position, vcl::TEdit*& edit,
                      vcl::TUpDown*& upDown) {
    edit = NewControl<vcl::TEdit>(this, this, left, top, width, 21);
    upDown = NewControl<vcl::TUpDown>(this, this, left + width, top, 16, 21);
    upDown->SetMin(min);
    upDown->SetMax(max);
    upDown->SetPosition(position);
    upDown->SetAssociate(edit);
    // A number typed into the field is the value at once (held to the range).
    edit->OnChange = [edit, upDown](vcl::TObject*) {
      int32_t value = 0;
      if (!ParseIniInteger(edit->Text(), value)) return;
      upDown->SetPosition(std::clamp<int32_t>(value, upDown->Min(), upDown->Max()));
    };
  };
  La_Note = StepLabel(this, 8, 56, 0x40300001, "Note:");
  Pa_Onpu = NewControl<vcl::TPaintBox>(this, this, 68, 56, kNoteCellWidth, kNoteCellHeight);
  Pa_Onpu->OnPaint = [this](vcl::TObject*) { DrawOnpu(); };
  Pa_Onpu->OnClick = [this](vcl::TObject* s) { Pa_OnpuClick(s); };
  SC_Onpu = NewControl<vcl::TUpDown>(this, this, 86, 56, 16, kNoteCellHeight);
  SC_Onpu->SetMin(0);
  SC_Onpu->SetMax(6);
  // Clicking the arrows updates the note value and recomputes the step length.
  SC_Onpu->OnClick = [this](vcl::TObject*, vcl::TUDBtnType) {
    Onpu = SC_Onpu->Position();
    CheckSTick();
  };
  SC_Onpu->OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { SC_OnpuKeyDown(s, k, sh); };
  // The step length in ticks, from 0 to 32767. CheckSTick overwrites it whenever the note value
  // changes.
  field(108, 56, 50, 0, 32767, 960, Ed_STick, Sc_STick);

  La_Vel = StepLabel(this, 8, 84, 0x40300002, "Velocity:");
  Ch_SetVel = NewControl<vcl::TCheckBox>(this, this, 68, 86, 56, 18);
  Ch_SetVel->SetCaption(UITextOr(0x40300003, "Set:"));
  field(126, 84, 40, 1, 127, 100, Ed_NoteOnVel, Sc_NoteOnVel);
  La_Add = StepLabel(this, 190, 84, 0x40300004, "Add:");
  field(240, 84, 40, -127, 127, 0, Ed_Add, Sc_Add);
  La_Dur = StepLabel(this, 190, 56, 0x40300005, "Duration:");
  // Duration is a percentage of the step. For example, 50 gives a gate of half the step.
  field(260, 56, 40, 1, 999, 100, Ed_Duration, Sc_Duration);
  La_Oct = StepLabel(this, 320, 84, 0x40300006, "Octave:");
  field(380, 84, 30, 0, 7, 4, Ed_Oct, Sc_Oct);
  // Redraws the keyboard image, which also clears any red marker for a played key.
  Sc_Oct->OnClick = [this](vcl::TObject*, vcl::TUDBtnType) { DrawKey(); };

  Im_Key = NewControl<vcl::TImage>(this, this, 8, 112, kStepKeyWidth, kSoftKeyHeight);
  Im_Key->OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    Im_KeyMouseDown(s, b, sh, x, y);
  };
  Im_Key->OnMouseUp = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    Im_KeyMouseUp(s, b, sh, x, y);
  };

  Bu_Undo = NewControl<vcl::TButton>(this, this, 8, 200, 75, 25, "Clear");
  Bu_Undo->OnClick = [this](vcl::TObject* s) { Bu_UndoClick(s); };
  const OkCancel buttons = AddOkCancel(this, 449, 200, false);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
  // Routing OK's key presses to the note-value keys lets digit keys still pick a note value when
  // OK has focus.
  Bu_OK->OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { SC_OnpuKeyDown(s, k, sh); };
}

int TFo_StepRec::Step() const { return Sc_STick->Position(); }

int TFo_StepRec::Position() const { return seq_.song.GetSongPosition(); }

void TFo_StepRec::LocateTo(int tick) {
  seq_.transport.Locate(std::max(tick, 0), false);
  PrintMBT();
}

int TFo_StepRec::BarStart(int tick) const {
  int measure = 1, beat = 1, inBeat = 0;
  seq_.song.TickToMBT(tick, measure, beat, inBeat);
  return seq_.song.MBTToTick(measure, 1, 0);
}

void TFo_StepRec::SetUpDown(vcl::TUpDown* upDown, int position) {
  upDown->SetPosition(position);
  // Writes the up-down's own position back to the edit, not the requested value, so the edit shows
  // whatever value the up-down actually kept.
  if (auto* edit = dynamic_cast<vcl::TEdit*>(upDown->Associate())) edit->SetText(std::to_string(upDown->Position()));
}

// The tie button holds focus because it receives the computer note keys. The pressed REC button
// shows that input is live, and it is released when the tie button loses focus.
void TFo_StepRec::FocusTie() {
  if (Showing() && Bu_Tie->CanFocus()) Bu_Tie->SetFocus();
  Bu_recording->SetDown(true);
}

void TFo_StepRec::ChangeVelocity(int delta) {
  SetUpDown(Sc_NoteOnVel, ClampVelocity(Sc_NoteOnVel->Position() + delta));
}

void TFo_StepRec::DropFrom(int tick) {
  // Removes events that are still open and every event starting at or after the given tick. Only
  // closed events before the tick survive.
  std::erase_if(Pending, [tick](const EventPack& e) { return e.Selected == 0 || e.Tick >= tick; });
}

// keepChord is true when called from a note-off, so the chord just closed stays tieable. The Add
// value is applied to the velocity once per step.
void TFo_StepRec::Advance(bool keepChord) {
  LocateTo(Position() + Step());
  if (!keepChord) ChordCount = 0;
  ChangeVelocity(Sc_Add->Position());
}

// ---- input

void TFo_StepRec::MessageIn(uint32_t message) {
  const uint32_t status = message & 0xF0;
  const int data1 = static_cast<int>((message >> 8) & 0x7F);
  const int data2 = static_cast<int>((message >> 16) & 0x7F);
  // For each note-off, the most recent open event with the same note number is closed.
  if (IsNoteOffMessage(message)) {
    HeldCount = std::max(HeldCount - 1, 0);
    for (auto it = Pending.rbegin(); it != Pending.rend(); ++it) {
      if (it->Selected != 0 || static_cast<int>((it->Message >> 8) & 0x7F) != data1) continue;
      // Gate = duration% * (end of this step - note start) / 100. With duration 100, a 480-tick
      // step and a note started here, that is 480. A note held across an earlier tie covers both
      // steps.
      const int64_t length =
          static_cast<int64_t>(Sc_Duration->Position()) * (Position() + Step() - it->Tick) / 100;
      if (length < 1) {
        // Converts the reverse iterator into a forward iterator that points at the same element.
        Pending.erase(std::next(it).base());
      } else {
        // The position moves forward only once every held key is released, so all the notes of a
        // chord share one step.
        if (HeldCount == 0) Advance(true);
        int offVelocity = Ch_SetVel->Checked() ? 0 : data2;
        if (status == 0x90) offVelocity = 0;
        // The note-off velocity is stored in the top byte. A note-on-style release, or Set being
        // checked, forces 0, and 0 falls back to the note's on-velocity.
        if (offVelocity == 0) offVelocity = static_cast<int>((it->Message >> 16) & 0x7F);
        it->Message = (it->Message & 0x00FFFFFFu) | static_cast<uint32_t>(offVelocity) << 24;
        it->Gate = it->Gate2 = static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
        it->Selected = 1;
        ++ChordCount;
      }
      break;
    }
    FocusTie();
    return;
  }
  switch (status) {
    case 0x90: {
      // The first key of a new chord resets the count of notes that a tie would lengthen.
      if (HeldCount == 0) ChordCount = 0;
      const int track = seq_.recorder.GetCurrentTrack();
      uint32_t msg = message & 0x00FFFFFFu;
      if (Ch_SetVel->Checked()) msg = (msg & 0xFFFFu) | static_cast<uint32_t>(Sc_NoteOnVel->Position()) << 16;
      if (seq_.recorder.GetRecToTrackCh()) {
        const int channel = seq_.song.GetTrackChannel(track);
        // With record-to-track-channel on, the channel nibble is replaced by the track's channel
        // when the track has one.
        if (channel >= 0) msg = (msg & ~0x0Fu) | static_cast<uint32_t>(channel & 0x0F);
      }
      EventPack e;
      e.Track = static_cast<int16_t>(track);
      e.Tick = Position();
      e.Message = msg;
      Pending.push_back(e);
      ++HeldCount;
      break;
    }
    case 0xB0:
      // Only controller 64, the sustain pedal, is used: pressing it ties once per press.
      if (data1 != 64) return;
      if (data2 >= 64) {
        if (PedalLatch == 0) {
          PedalLatch = 1;
          Bu_TieClick(this);
        }
      } else {
        PedalLatch = 0;
      }
      break;
    case 0xE0: {
      // Keeps both data bytes, with the centre at 0x400000. Bends above 0x440000 step forward once
      // and bends below 0x3C0000 step back once. The latch resets only inside the centre band.
      const uint32_t bend = message & 0xFFFF00u;
      if (bend > 0x440000u) {
        if (BendLatch == 0) {
          BendLatch = 1;
          Bu_AdvaClick(this);
        }
      } else if (bend < 0x3C0000u) {
        if (BendLatch == 0) {
          BendLatch = 1;
          Bu_BackClick(this);
        }
      } else {
        BendLatch = 0;
      }
      break;
    }
    default:
      return;
  }
  FocusTie();
}

void TFo_StepRec::NoteOn(int note) {
  // Refused during FormShow, outside 0 to 127, when the sounding list is full, or when the note
  // repeats the last one played (mouse or key repeat).
  if (Initialising || note < 0 || note > 127 || SoundCount >= kMaxSounding || note == LastNote) return;
  const int track = seq_.recorder.GetCurrentTrack();
  const uint32_t msg = (0x90u | static_cast<uint32_t>(seq_.song.GetTrackChannelOrZero(track) & 0x0F)) |
                       static_cast<uint32_t>(note) << 8 | static_cast<uint32_t>(Sc_NoteOnVel->Position()) << 16;
  // The note is sounded on the current track and remembered for NoteOff. It is then fed through
  // MessageIn exactly like a note from MIDI input.
  seq_.SendTrackMessage(seq_.song, track, msg);
  SoundMsg[static_cast<size_t>(SoundCount)] = msg;
  SoundTrack[static_cast<size_t>(SoundCount)] = track;
  ++SoundCount;
  LastNote = note;
  MessageIn(msg);
}

void TFo_StepRec::NoteOff() {
  const int count = SoundCount;
  SoundCount = 0;
  for (int i = 0; i < count; ++i) {
    // Keeps the channel, note and velocity, and changes only the status to 0x80.
    const uint32_t off = (SoundMsg[static_cast<size_t>(i)] & ~0xF0u) | 0x80u;
    seq_.SendTrackMessage(seq_.song, SoundTrack[static_cast<size_t>(i)], off);
    MessageIn(off);
  }
  LastNote = -1;
  // Copying the clean keyboard image back removes the red marker drawn for the played key.
  Im_Key->Canvas()->Draw(0, 0, keys_.get());
  Im_Key->Invalidate();
}

void TFo_StepRec::Bu_TieKeyDown(vcl::TObject* /*Sender*/, vcl::WORD& Key, vcl::TShiftState Shift) {
  int offset = 0;
  if (StepKeyNote(Key, offset)) {
    NoteOn(Sc_Oct->Position() * 12 + 12 + offset);
    Key = 0;
    return;
  }
  switch (Key) {
    case vcl::VK_BACK: Bu_BackClick(this); break;
    case 'Q': Bu_BackMeasClick(this); break;
    case 'R': Bu_AdvaClick(this); break;
    case 'W': Bu_NextMeasClick(this); break;
    // Page Up and Page Down shift the octave by one within 0 to 7.
    case vcl::VK_PRIOR: SetUpDown(Sc_Oct, std::min(Sc_Oct->Position() + 1, 7)); DrawKey(); break;
    case vcl::VK_NEXT: SetUpDown(Sc_Oct, std::max(Sc_Oct->Position() - 1, 0)); DrawKey(); break;
    case vcl::VK_MULTIPLY: SetUpDown(Sc_Duration, Sc_Duration->Position() + 1); break;
    case vcl::VK_DIVIDE: SetUpDown(Sc_Duration, Sc_Duration->Position() - 1); break;
    case vcl::VK_ADD: SetUpDown(Sc_NoteOnVel, Sc_NoteOnVel->Position() + 1); break;
    case vcl::VK_SUBTRACT: SetUpDown(Sc_NoteOnVel, Sc_NoteOnVel->Position() - 1); break;
    default: {
      vcl::WORD k = Key;
      // Works on a copy so that a key the note-value handler ignores leaves Key unchanged for
      // normal processing.
      SC_OnpuKeyDown(this, k, Shift);
      if (k != 0) return;  // not ours
      break;
    }
  }
  Key = 0;
}

void TFo_StepRec::Bu_TieKeyUp(vcl::TObject* /*Sender*/, vcl::WORD& /*Key*/, vcl::TShiftState Shift) {
  // Holding Shift keeps the sounding notes down, so a chord can be built from several keys.
  if ((Shift & vcl::ssShift) == 0) NoteOff();
}

void TFo_StepRec::SC_OnpuKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState /*Shift*/) {
  // Accepts both numpad digits and top-row digits. Digits pick the note value, and 0, 3 and 5
  // choose or toggle the note kind.
  const int digit = Key >= vcl::VK_NUMPAD0 && Key <= vcl::VK_NUMPAD0 + 9 ? Key - vcl::VK_NUMPAD0
                    : Key >= '0' && Key <= '9'                           ? Key - '0'
                                                                         : -1;
  switch (digit) {
    case 0: OnpuKind = 1; break;
    case 1: Onpu = 6; break;
    case 2: Onpu = 5; break;
    case 4: Onpu = 4; break;
    case 8: Onpu = 3; break;
    case 6: Onpu = 2; break;
    case 7: Onpu = 1; break;
    case 9: Onpu = 0; break;
    case 3: OnpuKind = OnpuKind == 2 ? 1 : 2; break;
    case 5: OnpuKind = OnpuKind == 3 ? 1 : 3; break;
    default:
      // 'P' toggles kind 0 only when the note-value up-down has focus. From the tie button it
      // would clash with note input.
      if (Key == vcl::VK_DECIMAL || (Key == 'P' && Sender == SC_Onpu)) {
        OnpuKind = OnpuKind == 0 ? 1 : 0;
      } else if (Sender == SC_Onpu && (Key == vcl::VK_UP || Key == vcl::VK_DOWN)) {
        Onpu = std::clamp(Onpu + (Key == vcl::VK_UP ? 1 : -1), 0, 6);
      } else {
        // Leaves Key non-zero so that Bu_TieKeyDown can tell the key was not used here.
        return;
      }
      break;
  }
  Key = 0;
  CheckSTick();
}

void TFo_StepRec::Im_KeyMouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState /*Shift*/,
                                  int X, int Y) {
  if (Button != vcl::mbLeft) return;
  const int note = KeyAt(X, Y);
  if (note < 0 || note > 127 || note == LastNote) return;
  NoteOn(note);
  // If NoteOn refused the note, there is no mouse capture and no marker.
  if (LastNote != note) return;
  Im_Key->SetMouseCapture(true);
  // The played key framed in red.
  const int first = Sc_Oct->Position() * 12;
  const int rel = note - first;
  const int octave = rel / 12;
  const int semitone = rel % 12;
  vcl::TRect r;
  int white = -1;
  for (int w = 0; w < 7; ++w) {
    if (kStepWhiteSemitone[w] == semitone) white = w;
  }
  if (white >= 0) {
    const int x = (octave * 7 + white) * kSoftKeyWhiteWidth;
    r = vcl::Rect(x + 2, kSoftKeyHeight - 14, x + kSoftKeyWhiteWidth - 2, kSoftKeyHeight - 4);
  } else {
    // The white key left of the black one: C#, D# over C, D; F#, G#, A# over F, G, A.
    const int below = octave * 7 + (semitone < 5 ? (semitone - 1) / 2 : semitone / 2);
    const int x = below * kSoftKeyWhiteWidth + 10;
    r = vcl::Rect(x + 2, kSoftKeyHeight / 2 - 14, x + 11, kSoftKeyHeight / 2 - 4);
  }
  vcl::TCanvas* c = Im_Key->Canvas();
  c->Brush()->SetColor(vcl::clRed);
  c->FillRect(r);
  Im_Key->Invalidate();
}

void TFo_StepRec::Im_KeyMouseUp(vcl::TObject* /*Sender*/, vcl::TMouseButton /*Button*/, vcl::TShiftState Shift,
                                int /*X*/, int /*Y*/) {
  Im_Key->SetMouseCapture(false);
  if ((Shift & vcl::ssShift) == 0) NoteOff();
}

int TFo_StepRec::KeyAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= kStepKeyWidth || y >= kSoftKeyHeight) return -1;
  const int first = Sc_Oct->Position() * 12;
  // In the upper half, a black key may overlap the white key under x or the one to its left. The
  // black key of white key i covers x from i*width+10 to i*width+22.
  if (y < kSoftKeyHeight / 2) {
    for (int i = x / kSoftKeyWhiteWidth - 1; i <= x / kSoftKeyWhiteWidth; ++i) {
      if (i < 0 || !kStepBlackRight[i % 7]) continue;
      const int left = kSoftKeyWhiteWidth * i + 10;
      if (x >= left && x < left + 13) return first + (i / 7) * 12 + kStepWhiteSemitone[i % 7] + 1;
    }
  }
  // Otherwise the white key under x is used. The leftmost key of the image is the C at octave*12.
  const int i = x / kSoftKeyWhiteWidth;
  return first + (i / 7) * 12 + kStepWhiteSemitone[i % 7];
}

void TFo_StepRec::Pa_OnpuClick(vcl::TObject* /*Sender*/) {
  auto* palette = vcl::CreateForm<TFo_Onpu>(this);
  // The palette receives the current choice encoded as kind*10+value, so kind 1 with value 4 is
  // 14.
  palette->Popup(SC_Onpu->Handle(), Pa_Onpu->ClientToScreen(vcl::Point(0, 0)), OnpuKind * 10 + Onpu,
                 UITextOr(0x7F000010, "Note"));
}

// ---- steps

void TFo_StepRec::Bu_AdvaClick(vcl::TObject* /*Sender*/) {
  // Ignored while a key is held, because the release will advance the position itself.
  if (HeldCount == 0) Advance(false);
  FocusTie();
}

void TFo_StepRec::Bu_BackClick(vcl::TObject* /*Sender*/) {
  const int pos = Position();
  // Never goes back before the recording start. Dropping the events from the new position undoes
  // them, and subtracting Add reverses the velocity change made by the advance.
  if (HeldCount == 0 && pos != StartTick && Step() >= 1) {
    const int to = std::max(pos - Step(), StartTick);
    LocateTo(to);
    DropFrom(to);
    HeldCount = ChordCount = 0;
    ChangeVelocity(-Sc_Add->Position());
  }
  FocusTie();
}

void TFo_StepRec::Bu_BackMeasClick(vcl::TObject* /*Sender*/) {
  const int pos = Position();
  if (HeldCount == 0 && pos != StartTick) {
    int to = BarStart(pos);
    // When already at a bar start, goes to the start of the previous bar instead of staying put.
    if (to == pos && pos > 0) to = BarStart(pos - 1);
    to = std::max(to, StartTick);
    LocateTo(to);
    DropFrom(to);
    HeldCount = ChordCount = 0;
  }
  FocusTie();
}

void TFo_StepRec::Bu_NextMeasClick(vcl::TObject* /*Sender*/) {
  int measure = 1, beat = 1, inBeat = 0;
  seq_.song.TickToMBT(Position(), measure, beat, inBeat);
  LocateTo(seq_.song.MBTToTick(measure + 1, 1, 0));
  ChordCount = 0;
  FocusTie();
}

void TFo_StepRec::Bu_TieClick(vcl::TObject* /*Sender*/) {
  const int step = Step();
  // The tie length is the same duration percentage of one step used for note-offs. For example,
  // 100% of 480 is 480.
  const int64_t tie = static_cast<int64_t>(Sc_Duration->Position()) * step / 100;
  // Nothing entered in this step and no key down: there is nothing to tie.
  if (tie > 0 && step >= 0 && (ChordCount > 0 || HeldCount > 0)) {
    LocateTo(Position() + step);
    // With keys still held, only the position moves, and their gates grow at release. Otherwise
    // the notes of the last chord are lengthened, and ChordCount is kept so that a second tie
    // extends them again.
    if (HeldCount == 0) {
      const int n = std::min<int>(ChordCount, static_cast<int>(Pending.size()));
      for (int i = 0; i < n; ++i) {
        EventPack& e = Pending[Pending.size() - 1 - static_cast<size_t>(i)];
        e.Gate = e.Gate2 = static_cast<int32_t>(std::min<int64_t>(e.Gate + tie, INT32_MAX));
      }
      ChangeVelocity(Sc_Add->Position());
    }
  }
  FocusTie();
}

void TFo_StepRec::Bu_TieExit(vcl::TObject* /*Sender*/) { Bu_recording->SetDown(false); }

void TFo_StepRec::Bu_recordingClick(vcl::TObject* /*Sender*/) { FocusTie(); }

void TFo_StepRec::Bu_UndoClick(vcl::TObject* /*Sender*/) {
  LocateTo(StartTick);
  Pending.clear();
  HeldCount = ChordCount = 0;
  FocusTie();
}

void TFo_StepRec::Bu_OKClick(vcl::TObject* /*Sender*/) {
  const int pos = Position();
  // A key still down ends at the current position.
  TEventList notes;
  notes.reserve(Pending.size());
  // Works on copies. Events still open end at the current position with their full length, not the
  // duration share, and zero-length ones are skipped.
  for (EventPack e : Pending) {
    if (e.Selected == 0) {
      if (pos - e.Tick < 1) continue;
      e.Gate = e.Gate2 = pos - e.Tick;
    }
    // Selected only marked events as closed during entry, so it is cleared before the events go
    // into the song.
    e.Selected = 0;
    notes.push_back(e);
  }
  Song& song = seq_.song;
  MergeStepEvents(seq_.recorder, song, notes, StartTick, pos);
  song.PublishTrackChanges();
  song.CommitSongChanges();
  const int current = song.GetCurrentMeasure();
  if (song.GetEndMeasure() < current) {
    int measure = 1, beat = 1, inBeat = 0;
    song.TickToMBT(pos, measure, beat, inBeat);
    // A position exactly on beat 1, tick 0 has added nothing to its own measure, so the end
    // measure is set to the measure before.
    song.SetEndMeasure(beat == 1 && inBeat == 0 ? current - 1 : current);
  }
  SetModalResult(vcl::mrOk);
}

// ---- drawing

void TFo_StepRec::CheckSTick() {
  Onpu = std::clamp(Onpu, 0, 6);
  // Clamping keeps both indices inside the tick table and the glyph sheet. The up-down and the
  // step length are then brought in line with them.
  OnpuKind = std::clamp(OnpuKind, 0, 3);
  SC_Onpu->SetPosition(Onpu);
  SetUpDown(Sc_STick, StepNoteTicks(OnpuKind, Onpu));
  Pa_Onpu->Invalidate();
}

void TFo_StepRec::PrintMBT() { Pa_Pos->Invalidate(); }

void TFo_StepRec::DrawOnpu() {
  vcl::TCanvas* c = Pa_Onpu->Canvas();
  c->Brush()->SetColor(vcl::clBtnFace);
  c->FillRect(vcl::Rect(0, 0, kNoteCellWidth, kNoteCellHeight));
  symbols_->SetTransparent(true);
  vcl::TBitmap cell(kNoteCellWidth, kNoteCellHeight);
  // The glyph sheet has one cell per note value in columns and one per kind in rows. Fuchsia
  // pixels are transparent.
  cell.Canvas()->CopyRect(vcl::Rect(0, 0, kNoteCellWidth, kNoteCellHeight), symbols_->Canvas(),
                          vcl::Rect(Onpu * kNoteCellWidth, OnpuKind * kNoteCellHeight, (Onpu + 1) * kNoteCellWidth,
                                    (OnpuKind + 1) * kNoteCellHeight));
  cell.SetTransparentColor(vcl::clFuchsia);
  cell.SetTransparent(true);
  c->Draw(0, 0, &cell);
}

void TFo_StepRec::DrawKey() {
  vcl::TCanvas* c = keys_->Canvas();
  for (int x = 0; x < kStepKeyWidth; x += kSoftKeyOctaveWidth) c->Draw(x, 0, octave_.get());
  // Labels start at white key 5 (A, offset -3) and black key 4 (G#, offset -4), matching
  // StepKeyNote with its base C at octave*12+12. A space means no black key.
  const std::string white = UITextOr(0x402D0F00, "ZXCVBNM,./\\");
  const std::string black = UITextOr(0x402D0F01, "AS FG JKL ;]");
  c->Brush()->SetStyle(vcl::bsClear);
  c->Font()->SetColor(vcl::clBlack);
  for (size_t i = 0; i < white.size() && i < 11; ++i) {
    const int x = static_cast<int>(5 + i) * kSoftKeyWhiteWidth;
    c->TextCentered(vcl::Rect(x, kSoftKeyHeight - 18, x + kSoftKeyWhiteWidth, kSoftKeyHeight - 2),
                    std::string(1, white[i]));
  }
  c->Font()->SetColor(vcl::clWhite);
  for (size_t i = 0; i < black.size() && i < 12; ++i) {
    if (black[i] == ' ') continue;
    const int x = static_cast<int>(4 + i) * kSoftKeyWhiteWidth + 10;
    c->TextCentered(vcl::Rect(x, kSoftKeyHeight / 2 - 18, x + 13, kSoftKeyHeight / 2 - 2), std::string(1, black[i]));
  }
  c->Brush()->SetStyle(vcl::bsSolid);
  Im_Key->Canvas()->Draw(0, 0, keys_.get());
  Im_Key->Invalidate();
}

void TFo_StepRec::Pa_PosPaint(vcl::TObject* /*Sender*/) {
  vcl::TCanvas* c = Pa_Pos->Canvas();
  const int w = Pa_Pos->Width();
  const int h = Pa_Pos->Height();
  const int pos = Position();
  int measure = 1, beat = 1, inBeat = 0;
  seq_.song.TickToMBT(pos, measure, beat, inBeat);
  const int start = seq_.song.MBTToTick(measure, 1, 0);
  const int length = std::max(seq_.song.MBTToTick(measure + 1, 1, 0) - start, 1);
  // Shows progress through the current measure, mapped onto the inner width. For example, with
  // width 289 and tick 960 of a 1920-tick measure, the split is 960*287/1920+1 = 144.
  const int split = static_cast<int>(static_cast<int64_t>(pos - start) * (w - 2) / length) + 1;
  c->Brush()->SetColor(vcl::clWhite);
  c->FillRect(vcl::Rect(0, 0, w, h));
  c->Brush()->SetColor(vcl::clGray);
  c->FillRect(vcl::Rect(1, 1, std::clamp(split, 1, w - 1), h - 1));
  c->Pen()->SetColor(vcl::clBlack);
  // One vertical line per beat of the current meter, with at least one beat so the division is
  // always valid.
  const int beats = std::max(seq_.song.GetMeterNumerator(), 1);
  for (int b = 1; b < beats; ++b) {
    const int x = 1 + b * (w - 2) / beats;
    c->MoveTo(x, 0);
    c->LineTo(x, h);
  }
  c->Brush()->SetColor(vcl::clBlack);
  c->FrameRect(vcl::Rect(0, 0, w, h));
}

// ---- show and close

void TFo_StepRec::FormShow(vcl::TObject* /*Sender*/) {
  // Blocks NoteOn while the fields are reset, so no stray note is entered.
  Initialising = true;
  for (vcl::TControl* l : {static_cast<vcl::TControl*>(La_Note), static_cast<vcl::TControl*>(La_Vel),
                           static_cast<vcl::TControl*>(La_Add), static_cast<vcl::TControl*>(La_Dur),
                           static_cast<vcl::TControl*>(La_Oct)}) {
    CaptionFromText(*l, static_cast<int32_t>(l->Tag()));
  }
  CaptionFromText(*Bu_Undo, 0x40300007);
  CaptionFromText(*Bu_Cancel, 0x7F000000);
  SoundCount = 0;
  LastNote = -1;
  Pending.clear();
  StartTick = Position();
  if (seq_.recorder.GetRecHead()) {
    // With the record-head option on, recording starts at the start of the bar rather than at the
    // current tick.
    StartTick = BarStart(StartTick);
    seq_.transport.Locate(StartTick, false);
  }
  PrintMBT();
  SetUpDown(Sc_STick, 3840 / std::max(seq_.song.GetMeterDenominator(), 1));
  SetUpDown(Sc_Duration, 100);
  SetUpDown(Sc_NoteOnVel, 100);
  SetUpDown(Sc_Add, 0);
  Ch_SetVel->SetChecked(false);
  Onpu = IniFile != nullptr ? ReadWindowInt(*IniFile, WindowKey::StepNote, kDefaultStepNote) : kDefaultStepNote;
  if (Onpu < 0 || Onpu > 6) Onpu = kDefaultStepNote;  // a damaged setting
  OnpuKind = 1;
  CheckSTick();
  // Bend input stays blocked while the window is shown, because pitch bend is used here to step.
  // FormClose and the destructor release it.
  seq_.recorder.SetBendInBlocked(true);
  shown_ = true;
  HeldCount = ChordCount = 0;
  PedalLatch = BendLatch = 0;
  SetUpDown(Sc_Oct, 4);
  DrawKey();
  Initialising = false;
  if (AppStatus != nullptr && AppStatus->SoftKeyOpen) {
    // Open soft-keyboard windows are hidden while step recording and shown again in FormClose.
    for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
      if (auto* keys = dynamic_cast<TFo_SoftKey*>(vcl::Screen->Forms(i))) keys->Hide();
    }
  }
  FocusTie();
}

void TFo_StepRec::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& /*Action*/) {
  // Silences sounding notes before the pending events are dropped. After OK the events have
  // already been merged.
  NoteOff();
  Pending.clear();
  HeldCount = ChordCount = 0;
  seq_.recorder.SetBendInBlocked(false);
  shown_ = false;
  // Returns to the recording start whether the window closed by OK or by Cancel.
  seq_.transport.Locate(StartTick, false);
  if (AppStatus != nullptr && AppStatus->SoftKeyOpen) {
    for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
      if (auto* keys = dynamic_cast<TFo_SoftKey*>(vcl::Screen->Forms(i))) keys->Show();
    }
  }
  // Saves the note value index so the next session starts with it.
  if (IniFile != nullptr) WriteWindowInt(*IniFile, WindowKey::StepNote, Onpu);
}

}  // namespace tw
