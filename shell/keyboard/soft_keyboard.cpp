/*
 * Shows a resizable piano keyboard window. Mouse clicks, the letter rows of the computer keyboard
 * and a slider become MIDI short messages, which are fed through the same path as incoming MIDI.
 * Note-ons are kept in HeldMsg until a key-up or mouse-up without Shift sends their note-offs.
 * Three bitmaps are stacked for drawing: octave_ is tiled into keyboard_, which gets the key
 * labels on each resize; each repaint copies keyboard_ into buffer_, marks the sounding notes
 * there, and draws buffer_ to the form. The check timer repaints only when the set of marks has
 * changed, and moves the tempo slider when the song's tempo changes.
 */
#include "shell/keyboard/soft_keyboard.h"

#include <algorithm>
#include <string>

#include "core/edit/common_helpers.h"
#include "core/edit/recorder.h"
#include "core/ports/midi_input.h"
#include "core/playback/sounding_notes.h"
#include "core/ports/midi_ports.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "shell/fonts.h"
#include "shell/main/ui_captions.h"

namespace tw {

namespace {

// AppStatus->SoftKeyOpen, cleared only by the window that set it last.
OwnedOpenFlag softKeyOpenFlag{&TAppStatus::SoftKeyOpen};

// The narrowest key area that a window drag may leave, on top of the panel.
constexpr int kMinKeysWidth = 441;
// Slider position 0 stands for this tempo, so positions 0..127 cover tempos 56..183.
constexpr int kLowestTempo = 56;
// The slider modes, in the order of Co_Slider's items and of the saved setting.
constexpr int kSliderPressure = 0;
constexpr int kSliderBend = 1;
constexpr int kSliderTempo = 2;
// The white key of each pitch class (a black key: the white key below it).
constexpr int kWhiteOfPitch[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
// True for the pitch classes that have a black key (C#, D#, F#, G#, A#).
constexpr bool kBlackPitch[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
// The semitones of the white keys from C, and of the black key right of a
// white key (C#, D#, -, F#, G#, A#).
constexpr int kWhiteSemitone[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kBlackSemitone[7] = {1, 3, -1, 6, 8, 10, -1};

// Uses index modulo 7, so it works for white keys in any octave. E (2) and B (6) return false
// because their entry is -1.
bool HasBlackRight(int whiteIndex) { return kBlackSemitone[whiteIndex % 7] >= 0; }

// Keeps only the low 24 bits, which hold the colour's three bytes.
vcl::TColor ColorOf(uint32_t platformColor) { return static_cast<vcl::TColor>(platformColor & 0xFFFFFF); }

int Clamp127(int v) { return std::clamp(v, 0, 127); }

// The note a computer key plays, as semitones from the centre C; false for
// keys that play none. By key position: two rows of the letter block.
bool KeyNote(vcl::WORD key, int& offset) {
  // The Z row gives white keys and the A row gives black keys. With the centre at 60, 'Z' plays A
  // 57, 'C' plays C 60 and 'F' plays C# 61.
  switch (key) {
    case 'A': offset = -4; return true;
    case 'Z': offset = -3; return true;
    case 'S': offset = -2; return true;
    case 'X': offset = -1; return true;
    case 'C': offset = 0; return true;
    case 'F': offset = 1; return true;
    case 'V': offset = 2; return true;
    case 'G': offset = 3; return true;
    case 'B': offset = 4; return true;
    case 'N': offset = 5; return true;
    case 'J': offset = 6; return true;
    case 'M': offset = 7; return true;
    case 'K': offset = 8; return true;
    case vcl::VK_OEM_COMMA: offset = 9; return true;
    case 'L': offset = 10; return true;
    case vcl::VK_OEM_PERIOD: offset = 11; return true;
    case vcl::VK_OEM_2: offset = 12; return true;
    case vcl::VK_OEM_1: offset = 13; return true;
    case vcl::VK_OEM_102: offset = 14; return true;
    case vcl::VK_OEM_6: offset = 15; return true;
    default: return false;
  }
}

// The step-input keys handed to the piano roll or score.
bool IsForwardedKey(vcl::WORD key) {
  switch (key) {
    case vcl::VK_BACK: case vcl::VK_SPACE: case vcl::VK_LEFT: case vcl::VK_RIGHT: case vcl::VK_UP:
    case vcl::VK_DOWN: case vcl::VK_DELETE: case 'P': case 'Q': case 'R': case 'W': case vcl::VK_MULTIPLY:
    case vcl::VK_DECIMAL: case vcl::VK_DIVIDE:
      return true;
    default:
      // Digits on both the main block and the number pad are also step-input keys.
      return (key >= '0' && key <= '9') || (key >= vcl::VK_NUMPAD0 && key <= vcl::VK_NUMPAD9);
  }
}

}  // namespace

void DrawSoftKeyOctave(vcl::TBitmap& picture) {
  picture.SetPixelFormat(vcl::pf32bit);
  picture.SetSize(kSoftKeyOctaveWidth, kSoftKeyHeight);
  vcl::TCanvas& c = *picture.Canvas();
  c.Brush()->SetStyle(vcl::bsSolid);
  c.Brush()->SetColor(vcl::clWhite);
  // Starts all white; the loops then draw edges and black keys over this.
  c.FillRect(vcl::Rect(0, 0, kSoftKeyOctaveWidth, kSoftKeyHeight));
  for (int i = 0; i < 7; ++i) {
    // Each white key is 17 pixels wide, so seven keys make the 119-pixel octave.
    const int x = i * kSoftKeyWhiteWidth;
    // A white key: a grey right edge and bottom, a dark line between keys.
    c.Brush()->SetColor(vcl::RGB(0xD8, 0xD8, 0xD8));
    c.FillRect(vcl::Rect(x + 15, 0, x + 16, kSoftKeyHeight - 1));
    c.FillRect(vcl::Rect(x + 1, kSoftKeyHeight - 3, x + 16, kSoftKeyHeight - 1));
    c.Brush()->SetColor(vcl::RGB(0x40, 0x40, 0x40));
    c.FillRect(vcl::Rect(x + 16, 0, x + 17, kSoftKeyHeight));
    c.FillRect(vcl::Rect(x, kSoftKeyHeight - 1, x + 17, kSoftKeyHeight));
  }
  for (int i = 0; i < 7; ++i) {
    if (!HasBlackRight(i)) continue;
    const int x = i * kSoftKeyWhiteWidth;
    // A black key spans 10..22 from its white key's left edge, the upper half.
    c.Brush()->SetColor(vcl::RGB(0x18, 0x18, 0x18));
    // Rows 0..40 make the upper half, for kSoftKeyHeight 81. Mouse hit-testing uses the same
    // 10..22 span.
    c.FillRect(vcl::Rect(x + 10, 0, x + 23, kSoftKeyHeight / 2 + 1));
    c.Brush()->SetColor(vcl::RGB(0x50, 0x50, 0x50));
    // A lighter stripe near the black key's left edge.
    c.FillRect(vcl::Rect(x + 12, 0, x + 13, kSoftKeyHeight / 2 - 3));
  }
}

void DrawSoftKeyParts(vcl::TBitmap& picture) {
  picture.SetPixelFormat(vcl::pf32bit);
  // Makes a 157 x 51 sheet. Rows 0..33 are left as button face; PaintSlider copies from row 34
  // only.
  picture.SetSize(kSoftKeySliderWidth + 13, 34 + kSoftKeySliderHeight);
  vcl::TCanvas& c = *picture.Canvas();
  c.Brush()->SetStyle(vcl::bsSolid);
  c.Brush()->SetColor(vcl::clBtnFace);
  c.FillRect(vcl::Rect(0, 0, picture.Width(), picture.Height()));
  // The lane: a sunken groove across the middle.
  c.Brush()->SetColor(vcl::clBtnShadow);
  c.FillRect(vcl::Rect(4, 34 + 7, kSoftKeySliderWidth - 4, 34 + 8));
  c.Brush()->SetColor(vcl::clBtnHighlight);
  c.FillRect(vcl::Rect(4, 34 + 9, kSoftKeySliderWidth - 4, 34 + 10));
  c.Brush()->SetColor(vcl::clBlack);
  c.FillRect(vcl::Rect(4, 34 + 8, kSoftKeySliderWidth - 4, 34 + 9));
  // The thumb: a raised block.
  const int tx = kSoftKeySliderWidth;
  c.Brush()->SetColor(vcl::clBtnFace);
  c.FillRect(vcl::Rect(tx, 34, tx + 13, 34 + 15));
  c.Brush()->SetColor(vcl::clBtnHighlight);
  c.FillRect(vcl::Rect(tx, 34, tx + 12, 35));
  c.FillRect(vcl::Rect(tx, 34, tx + 1, 34 + 14));
  c.Brush()->SetColor(vcl::clBtnShadow);
  c.FillRect(vcl::Rect(tx + 12, 34, tx + 13, 34 + 15));
  c.FillRect(vcl::Rect(tx, 34 + 14, tx + 13, 34 + 15));
  c.Brush()->SetColor(vcl::clBlack);
  c.FillRect(vcl::Rect(tx + 6, 34 + 3, tx + 7, 34 + 12));
}

TFo_SoftKey::TFo_SoftKey(vcl::TComponent* owner, Sequencer* seq, MidiPorts* ports)
    : vcl::TForm(owner),
      seq_(seq != nullptr ? *seq : LiveSequencer()),
      ports_(ports != nullptr ? *ports : LiveMidiPorts()),
      octave_(std::make_unique<vcl::TBitmap>()),
      parts_(std::make_unique<vcl::TBitmap>()),
      keyboard_(std::make_unique<vcl::TBitmap>()),
      buffer_(std::make_unique<vcl::TBitmap>()),
      slider_(std::make_unique<vcl::TBitmap>(kSoftKeySliderWidth, kSoftKeySliderHeight)) {
  // Makes NoteOn ignore calls until construction ends.
  Initialising = true;
  LastDrawn.fill(-1);
  SetBorderStyle(vcl::bsSizeToolWin);
  SetFormStyle(vcl::fsStayOnTop);
  SetKeyPreview(true);
  SetDialogFont(*Font());
  SetCaption("Keyboard");
  DrawSoftKeyOctave(*octave_);
  DrawSoftKeyParts(*parts_);
  // Marks the keyboard as open, in AppStatus->SoftKeyOpen.
  softKeyOpenFlag.Set(this);

  Pa_SK = new vcl::TPanel(this);
  Pa_SK->SetParent(this);
  Pa_SK->SetAlign(vcl::alRight);
  Pa_SK->SetWidth(kSoftKeyPanelWidth);
  Pa_SK->SetBevelOuter(vcl::bvNone);
  Co_Slider = new vcl::TComboBox(this);
  Co_Slider->SetParent(Pa_SK);
  Co_Slider->SetBounds(4, 4, 80, 21);
  Co_Slider->SetStyle(vcl::csDropDownList);
  Co_Slider->OnChange = [this](vcl::TObject* s) { Co_SliderChange(s); };
  Im_Slider = new vcl::TImage(this);
  Im_Slider->SetParent(Pa_SK);
  Im_Slider->SetBounds(88, 6, kSoftKeySliderWidth, kSoftKeySliderHeight);
  Im_Slider->OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    Im_SliderMouseDown(s, b, sh, x, y);
  };
  Im_Slider->OnMouseMove = [this](vcl::TObject* s, vcl::TShiftState sh, int x, int y) {
    Im_SliderMouseMove(s, sh, x, y);
  };
  Im_Slider->OnMouseUp = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    Im_SliderMouseUp(s, b, sh, x, y);
  };

  La_Oct = new vcl::TLabel(this);
  La_Oct->SetParent(Pa_SK);
  La_Oct->SetBounds(4, 33, 40, 13);
  La_Oct->SetCaption("Oct");
  Ed_Oct = new vcl::TEdit(this);
  Ed_Oct->SetParent(Pa_SK);
  Ed_Oct->SetBounds(44, 30, 30, 21);
  Sc_Oct = new vcl::TUpDown(this);
  Sc_Oct->SetParent(Pa_SK);
  Sc_Oct->SetMin(0);
  Sc_Oct->SetMax(7);
  Sc_Oct->SetAssociate(Ed_Oct);
  // Moving the octave changes which notes land on the drawn keys, so the marks are redrawn.
  Sc_Oct->OnClick = [this](vcl::TObject*, vcl::TUDBtnType) { PaintKeyboard(); };
  La_NoteOnVel = new vcl::TLabel(this);
  La_NoteOnVel->SetParent(Pa_SK);
  La_NoteOnVel->SetBounds(100, 33, 40, 13);
  La_NoteOnVel->SetCaption("Vel");
  Ed_NoteOnVel = new vcl::TEdit(this);
  Ed_NoteOnVel->SetParent(Pa_SK);
  Ed_NoteOnVel->SetBounds(140, 30, 36, 21);
  Sc_NoteOnVel = new vcl::TUpDown(this);
  Sc_NoteOnVel->SetParent(Pa_SK);
  Sc_NoteOnVel->SetMin(1);
  Sc_NoteOnVel->SetMax(127);
  Sc_NoteOnVel->SetAssociate(Ed_NoteOnVel);

  struct ButtonDef {
    vcl::TButton** field;
    const char* caption;
    vcl::WORD key;
  };
  // Each button posts the same key as its keyboard shortcut to the piano roll or score.
  const ButtonDef buttons[] = {{&Bu_BackMeas, "<<", 'Q'},
                               {&Bu_Back, "<", vcl::VK_LEFT},
                               {&Bu_Tie, "=", vcl::VK_SPACE},
                               {&Bu_Adva, ">", vcl::VK_RIGHT},
                               {&Bu_NextMeas, ">>", 'W'}};
  int x = 4;
  for (const ButtonDef& d : buttons) {
    auto* b = new vcl::TButton(this);
    b->SetParent(Pa_SK);
    b->SetBounds(x, 56, 28, 21);
    b->SetCaption(d.caption);
    const vcl::WORD key = d.key;
    b->OnClick = [this, key](vcl::TObject*) { Forward(key); };
    *d.field = b;
    // Buttons are 28 wide, so they sit at x 4, 34, 64, 94 and 124 with 2-pixel gaps.
    x += 30;
  }
  // The default button, out of sight, holds the focus for the keys.
  Bu_Def = new vcl::TButton(this);
  Bu_Def->SetParent(this);
  // Placed at y 89 by FormResize, which is under the 81-pixel client area. FormClick gives it the
  // focus so keys keep arriving while nothing visible is focused.
  Bu_Def->SetDefault(true);
  Bu_Def->OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyDown(s, k, sh); };

  Ti_Check = new vcl::TTimer(this);
  Ti_Check->SetEnabled(false);
  // Stays off until FormShow. Ti_CheckTimer replaces the interval with the redraw delay on each
  // tick.
  Ti_Check->SetInterval(30);
  Ti_Check->OnTimer = [this](vcl::TObject* s) { Ti_CheckTimer(s); };

  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
  OnActivate = [this](vcl::TObject* s) { FormActivate(s); };
  OnDeactivate = [this](vcl::TObject* s) { FormDeactivate(s); };
  OnResize = [this](vcl::TObject* s) { FormResize(s); };
  OnPaint = [this](vcl::TObject* s) { FormPaint(s); };
  OnClick = [this](vcl::TObject* s) { FormClick(s); };
  OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x0, int y0) {
    FormMouseDown(s, b, sh, x0, y0);
  };
  OnMouseMove = [this](vcl::TObject* s, vcl::TShiftState sh, int x0, int y0) { FormMouseMove(s, sh, x0, y0); };
  OnMouseUp = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x0, int y0) {
    FormMouseUp(s, b, sh, x0, y0);
  };
  OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyDown(s, k, sh); };
  OnKeyUp = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyUp(s, k, sh); };
  // Limits the window's size while the user drags it.
  SetMessageHandler(vcl::WM_GETMINMAXINFO, [this](vcl::TMessage& m) { WMGetMinMaxInfo(m); });

  CaptionFromText(*this, 0x402D0000);
  CaptionFromText(*La_Oct, 0x402D0001);
  CaptionFromText(*La_NoteOnVel, 0x402D0002);
  // Starts at octave 4 (centre C 60) with velocity 100.
  Sc_Oct->SetPosition(4);
  Sc_NoteOnVel->SetPosition(100);
  for (int32_t id : {0x7F000014, 0x7F000015, 0x7F000018}) Co_Slider->Items()->Add(UITextOr(id, ""));
  int mode = IniFile != nullptr ? IniFile->ReadInteger("Tonwerk", "Mixer_Slider", kSliderBend) : kSliderBend;
  // A saved value outside 0..2 falls back to pitch bend.
  if (mode < 0 || mode > kSliderTempo) mode = kSliderBend;
  Co_Slider->SetItemIndex(mode);
  // Called directly so that SliderPos matches the chosen mode and the slider gets drawn.
  Co_SliderChange(Co_Slider);
  // The panel plus five octaves: 239 + 595 = 834 by 81.
  SetClientSize(kSoftKeyPanelWidth + 5 * kSoftKeyOctaveWidth, kSoftKeyHeight);
  // Sizes keyboard_ and buffer_ and draws them; they stay empty until this runs.
  FormResize(this);
  Initialising = false;
}

TFo_SoftKey::~TFo_SoftKey() {
  // Clears the flag again in case the window is freed without FormClose. The flag only clears if
  // this window set it last.
  softKeyOpenFlag.Clear(this);
}

void TFo_SoftKey::FormShow(vcl::TObject* /*Sender*/) { Ti_Check->SetEnabled(true); }

void TFo_SoftKey::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& Action) {
  Ti_Check->SetEnabled(false);
  // Set before ReleaseNotes, so its PaintKeyboard returns at once. It also stops later resize,
  // paint and timer work.
  Closing = true;
  if (IniFile != nullptr) IniFile->WriteInteger("Tonwerk", "Mixer_Slider", Co_Slider->ItemIndex());
  ReleaseNotes();
  softKeyOpenFlag.Clear(this);
  // The window frees itself after closing.
  Action = vcl::caFree;
}

void TFo_SoftKey::FormActivate(vcl::TObject* /*Sender*/) {
  // MidiForward is true only while this window is the active one.
  if (AppStatus != nullptr) AppStatus->MidiForward = true;
}

void TFo_SoftKey::FormDeactivate(vcl::TObject* /*Sender*/) {
  if (AppStatus != nullptr) AppStatus->MidiForward = false;
}

void TFo_SoftKey::WMGetMinMaxInfo(vcl::TMessage& Msg) {
  auto* info = reinterpret_cast<vcl::TMinMaxInfo*>(Msg.LParam);
  if (info == nullptr) return;
  const int frameHeight = Height() - ClientHeight();
  const int frameWidth = Width() - ClientWidth();
  // Takes the frame size from the current difference between window size and client size.
  info->ptMinTrackSize.X = frameWidth + kSoftKeyPanelWidth + kMinKeysWidth;
  info->ptMinTrackSize.Y = frameHeight + kSoftKeyHeight;
  // Minimum and maximum heights are equal, so only the width can be dragged.
  info->ptMaxTrackSize.Y = frameHeight + kSoftKeyHeight;
}

void TFo_SoftKey::FormResize(vcl::TObject* /*Sender*/) {
  if (Closing) return;
  // Puts the client height back to 81 if a resize changed it.
  if (ClientHeight() != kSoftKeyHeight) SetClientSize(ClientWidth(), kSoftKeyHeight);
  // At least 1 pixel wide, so the bitmaps never get a zero size.
  const int width = std::max(1, ClientWidth() - kSoftKeyPanelWidth);
  keyboard_->SetSize(width, kSoftKeyHeight);
  buffer_->SetSize(width, kSoftKeyHeight);
  Bu_Def->SetBounds(0, kSoftKeyHeight + 8, 16, 16);
  BuildKeyboard();
}

void TFo_SoftKey::BuildKeyboard() {
  vcl::TCanvas& c = *keyboard_->Canvas();
  const int width = keyboard_->Width();
  const int height = keyboard_->Height();
  // Tiles octaves every 119 pixels; the last one is cut off at the bitmap's edge.
  for (int x = 0; x < width; x += kSoftKeyOctaveWidth) c.Draw(x, 0, octave_.get());
  // Uses the whole window width. For example, width 936 gives (936 - 528) / 204 = 2. The key
  // labels and the note marks both shift by this many octaves.
  FirstOctave = std::max(0, (Width() - 528) / 204);
  // The computer keys' labels on the keys they play.
  c.Font()->Assign(*Font());
  c.Brush()->SetStyle(vcl::bsClear);
  const std::string white = UITextOr(0x402D0F00, "ZXCVBNM,./\\");
  const std::string black = UITextOr(0x402D0F01, "AS FG JKL :]");
  // White key index 7 × FirstOctave + 7 is the centre C, where 'C' is labelled and where
  // PaintKeyboard puts the centre note.
  const int shift = 7 * FirstOctave;
  c.Font()->SetColor(vcl::clBlack);
  // The label string runs from white key 5 (A, for 'Z') through key 15. A shorter string stops
  // early.
  for (int i = 5; i <= 15; ++i) {
    if (static_cast<size_t>(i - 5) >= white.size()) break;
    c.TextOut((i + shift) * kSoftKeyWhiteWidth + 4, height - 20, white.substr(static_cast<size_t>(i - 5), 1));
  }
  c.Font()->SetColor(vcl::clWhite);
  // Characters match black key positions starting from white key 4 (G#, for 'A'). Spaces fill the
  // E and B gaps and are skipped, as are positions with no black key.
  for (int i = 4; i <= 15; ++i) {
    if (!HasBlackRight(i)) continue;
    const size_t at = static_cast<size_t>(i - 4);
    if (at >= black.size() || black[at] == ' ') continue;
    c.TextOut((i + shift) * kSoftKeyWhiteWidth + 13, height / 2 - 20, black.substr(at, 1));
  }
  c.Brush()->SetStyle(vcl::bsSolid);
  PaintKeyboard();
}

std::array<int32_t, 128> TFo_SoftKey::Marks() const {
  std::array<int32_t, 128> marks;
  marks.fill(-1);
  const MidiRecorder& rec = seq_.recorder;
  // Held recording notes come first and sounding notes second, so a sounding note's track wins
  // when both exist. Bits 8..14 of a message hold the note number.
  for (int slot = 0, top = rec.GetHeldNoteTop(); slot < top; ++slot) {
    HeldNotePack held;
    if (rec.GetHeldNote(slot, held)) marks[static_cast<size_t>(held.Msg >> 8 & 0x7F)] = held.Track;
  }
  for (int slot = 0, top = seq_.output.GetSoundingNoteTop(); slot < top; ++slot) {
    SoundingNote note;
    if (seq_.output.GetSoundingNote(slot, note) && note.Track >= 0) {
      marks[static_cast<size_t>(note.Msg >> 8 & 0x7F)] = note.Track;
    }
  }
  return marks;
}

void TFo_SoftKey::PaintKeyboard() {
  if (Closing) return;
  vcl::TCanvas& c = *buffer_->Canvas();
  c.Draw(0, 0, keyboard_.get());
  // Saved so that Ti_CheckTimer can repaint only when the marks change.
  LastDrawn = Marks();
  const int height = buffer_->Height();
  // The note that falls on the bitmap's first C. For example, octave 4 with FirstOctave 0 gives
  // base 48, and note 61 gives k 13, a black key at x = 119. Its mark fills x 132..138.
  const int base = (Sc_Oct->Position() - FirstOctave) * 12;
  for (int note = 0; note < 128; ++note) {
    const int32_t track = LastDrawn[static_cast<size_t>(note)];
    // Notes below base have no key on screen and are skipped.
    if (track < 0) continue;
    const int k = note - base;
    if (k < 0) continue;
    const int pitch = k % 12;
    const int x = kSoftKeyWhiteWidth * (7 * (k / 12) + kWhiteOfPitch[pitch]);
    c.Brush()->SetColor(ColorOf(TrackColorLight(track)));
    if (kBlackPitch[pitch]) {
      // Black marks go in the upper half and white marks in the lower half, inside each key's
      // span.
      c.FillRect(vcl::Rect(x + 13, 2, x + 20, height / 2 - 6));
    } else {
      c.FillRect(vcl::Rect(x + 3, height / 2 + 6, x + 12, height - 5));
    }
  }
  FormPaint(this);
}

void TFo_SoftKey::FormPaint(vcl::TObject* /*Sender*/) {
  if (Closing) return;
  Canvas()->Draw(0, 0, buffer_.get());
}

void TFo_SoftKey::PaintSlider() {
  vcl::TCanvas& c = *slider_->Canvas();
  c.CopyRect(vcl::Rect(0, 0, kSoftKeySliderWidth, kSoftKeySliderHeight), parts_->Canvas(),
             vcl::Rect(0, 34, kSoftKeySliderWidth, 34 + kSoftKeySliderHeight));
  // The thumb's left edge is SliderPos + 2, so positions 0..127 put it at x 2..129 inside the
  // 144-pixel lane.
  c.CopyRect(vcl::Rect(SliderPos + 2, 1, SliderPos + 15, 16), parts_->Canvas(),
             vcl::Rect(kSoftKeySliderWidth, 34, kSoftKeySliderWidth + 13, 34 + 15));
  Im_Slider->Picture()->Assign(slider_.get());
}

void TFo_SoftKey::Inject(uint32_t msg) { MIDIInShortMessage(ports_, nullptr, msg); }

int TFo_SoftKey::CurrentChannel() const {
  const int track = seq_.recorder.GetCurrentTrack();
  // Uses the low 4 bits of the current track's channel, or 0 when that track does not exist.
  return seq_.song.TrackExists(track) ? seq_.song.GetTrackChannel(track) & 0x0F : 0;
}

void TFo_SoftKey::NoteOn(int note) {
  if (Initialising || note < 0 || note > 127 || HeldCount >= kSoftKeyMaxHeld) return;
  // A repeating key sends the same note again, and it is dropped here until ReleaseNotes resets
  // LastNoteIn.
  if (AppStatus != nullptr && AppStatus->LastNoteIn == note) return;
  // The status byte is 0x90 plus the channel, then the note, then the velocity. For example,
  // channel 2, note 60 and velocity 100 give 0x643C92.
  const uint32_t msg = (0x90u + static_cast<uint32_t>(CurrentChannel())) | static_cast<uint32_t>(note) << 8 |
                       static_cast<uint32_t>(Sc_NoteOnVel->Position()) << 16;
  // The guard above stops this at 16 entries, so the arrays never overflow.
  HeldMsg[static_cast<size_t>(HeldCount)] = msg;
  HeldTrack[static_cast<size_t>(HeldCount)] = seq_.recorder.GetCurrentTrack();
  ++HeldCount;
  Inject(msg);
  if (AppStatus != nullptr) AppStatus->LastNoteIn = note;
}

void TFo_SoftKey::ReleaseNotes() {
  for (int i = 0; i < HeldCount; ++i) {
    const uint32_t msg = HeldMsg[static_cast<size_t>(i)];
    // Keeps the note and velocity bytes and sets the status to 0x80 plus the same channel. For
    // example, 0x643C92 becomes 0x643C82.
    Inject((msg & 0xFFFF00u) | (0x80u + (msg & 0x0Fu)));
  }
  HeldCount = 0;
  // Clears LastNoteIn so the same note can be played again.
  if (AppStatus != nullptr) AppStatus->LastNoteIn = -1;
  PaintKeyboard();
}

void TFo_SoftKey::Forward(vcl::WORD key) {
  if (AppStatus == nullptr || AppStatus->MidiForwardWindow == 0) return;
  // Posts a key-down with this key and an lParam of 0 to the window whose handle is stored in
  // AppStatus.
  vcl::PostMessage(reinterpret_cast<vcl::HWND>(AppStatus->MidiForwardWindow), vcl::WM_KEYDOWN, key, 0);
}

void TFo_SoftKey::FormKeyDown(vcl::TObject* /*Sender*/, vcl::WORD& Key, vcl::TShiftState /*Shift*/) {
  // Octave 4 puts the centre at 60; KeyNote offsets then reach 56..75.
  const int centre = Sc_Oct->Position() * 12 + 12;
  int offset = 0;
  if (KeyNote(Key, offset)) {
    NoteOn(centre + offset);
  } else if (Key == vcl::VK_PRIOR || Key == vcl::VK_NEXT) {
    // PageUp raises the octave and PageDown lowers it.
    Sc_Oct->SetPosition(Sc_Oct->Position() + (Key == vcl::VK_PRIOR ? 1 : -1));
  } else if (Key == vcl::VK_ADD || Key == vcl::VK_SUBTRACT) {
    Sc_NoteOnVel->SetPosition(Sc_NoteOnVel->Position() + (Key == vcl::VK_ADD ? 1 : -1));
  } else if (IsForwardedKey(Key) && !Ed_Oct->Focused() && !Ed_NoteOnVel->Focused()) {
    Forward(Key);
  } else {
    // Unhandled keys keep their value and go on to normal processing. Handled keys are zeroed
    // after the repaint.
    return;
  }
  PaintKeyboard();
  Key = 0;
}

void TFo_SoftKey::FormKeyUp(vcl::TObject* /*Sender*/, vcl::WORD& /*Key*/, vcl::TShiftState Shift) {
  // Any key-up without Shift releases every held note. Keeping Shift down builds a chord.
  if ((Shift & vcl::ssShift) == 0) ReleaseNotes();
}

void TFo_SoftKey::FormClick(vcl::TObject* /*Sender*/) {
  if (Bu_Def->CanFocus()) Bu_Def->SetFocus();
}

void TFo_SoftKey::FormMouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState /*Shift*/,
                                int X, int Y) {
  // Only left clicks inside the key bitmap play notes.
  if (Button != vcl::mbLeft || X < 0 || X >= keyboard_->Width()) return;
  int octave = 4;
  try {
    size_t used = 0;
    // The octave is read from the edit box text, not from Sc_Oct. Text that is not a number, or is
    // too large, throws, and octave 4 is used.
    const int typed = std::stoi(Ed_Oct->Text(), &used);
    if (used > 0) octave = typed;
  } catch (...) {
    // Not a number: the fourth octave.
  }
  const int base = (octave - FirstOctave) * 12;
  const int before = HeldCount;
  bool onBlack = false;
  // Black keys are tested first, in the upper half only, so they win over the white key below. For
  // example, with base 48, a click at X 130, Y 10 finds c = 7 (span 129..141) and plays 61.
  if (Y <= kSoftKeyHeight / 2) {
    for (int c = 0; c <= keyboard_->Width() / kSoftKeyWhiteWidth - 2; ++c) {
      if (HasBlackRight(c) && X >= kSoftKeyWhiteWidth * c + 10 && X < kSoftKeyWhiteWidth * c + 23) {
        NoteOn(base + 12 * (c / 7) + kBlackSemitone[c % 7]);
        onBlack = true;
        break;
      }
    }
  }
  if (!onBlack) {
    const int i = X / kSoftKeyWhiteWidth;
    // Below a black key, or in the lower half, the white key under X plays.
    NoteOn(base + 12 * (i / 7) + kWhiteSemitone[i % 7]);
  }
  // Captures the mouse only when a note was added, so the mouse-up that releases it still arrives
  // if the pointer leaves the window.
  if (HeldCount != before) SetMouseCapture(true);
  PaintKeyboard();
}

void TFo_SoftKey::FormMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y) {
  // A slider drag goes on when the mouse leaves the slider.
  if (SliderDragging) Im_SliderMouseMove(Sender, Shift, X - Im_Slider->Left() - Pa_SK->Left(), Y);
}

void TFo_SoftKey::FormMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X,
                              int Y) {
  SetMouseCapture(false);
  if (SliderDragging) Im_SliderMouseUp(Sender, Button, Shift, X, Y);
  // As with keys, Shift keeps the notes held.
  if ((Shift & vcl::ssShift) == 0) ReleaseNotes();
}

void TFo_SoftKey::Co_SliderChange(vcl::TObject* /*Sender*/) {
  switch (Co_Slider->ItemIndex()) {
    case kSliderPressure: SliderPos = 0; break;
    case kSliderBend: SliderPos = 64; break;
    // The tempo mode shows the song's tempo. For example, tempo 120 gives position 64.
    default: SliderPos = Clamp127(seq_.song.GetTempo() - kLowestTempo); break;
  }
  PaintSlider();
}

void TFo_SoftKey::Im_SliderMouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState /*Shift*/,
                                     int X, int /*Y*/) {
  if (Button != vcl::mbLeft) return;
  // A press within 8 of the thumb starts a drag. SliderGrab keeps the offset so the thumb does not
  // jump: with SliderPos 64, X 75 gives p 67 and a grab of 3.
  const int p = Clamp127(X - 8);
  if (std::abs(SliderPos - p) < 9) {
    SliderGrab = p - SliderPos;
    SliderDragging = true;
  }
}

void TFo_SoftKey::Im_SliderMouseMove(vcl::TObject* /*Sender*/, vcl::TShiftState /*Shift*/, int X, int /*Y*/) {
  if (!SliderDragging) return;
  const int pos = Clamp127(X - SliderGrab - 8);
  // Sends nothing when the position has not changed.
  if (pos == SliderPos) return;
  SliderPos = pos;
  SendSlider();
  PaintSlider();
}

void TFo_SoftKey::SendSlider() {
  const uint32_t channel = static_cast<uint32_t>(CurrentChannel());
  const uint32_t pos = static_cast<uint32_t>(SliderPos);
  switch (Co_Slider->ItemIndex()) {
    // Channel pressure carries its value in byte 1. Pitch bend carries it in byte 2, the high
    // byte, with the low byte 0, so position 64 is the centre.
    case kSliderPressure: Inject((0xD0u + channel) | pos << 8); break;
    case kSliderBend: Inject((0xE0u + channel) | pos << 16); break;
    default:
      // The tempo message goes through the input path, and the song's tempo is also set directly.
      Inject(0xF0u | (kLowestTempo + pos) << 16);
      seq_.song.SetTempo(kLowestTempo + SliderPos);
      break;
  }
}

void TFo_SoftKey::Im_SliderMouseUp(vcl::TObject* /*Sender*/, vcl::TMouseButton /*Button*/,
                                   vcl::TShiftState /*Shift*/, int /*X*/, int /*Y*/) {
  if (!SliderDragging) return;
  SliderDragging = false;
  const uint32_t channel = static_cast<uint32_t>(CurrentChannel());
  // Pressure and bend spring back to 0 and 64 when the mouse is released, and that value is sent.
  // The tempo stays where it was dropped.
  if (Co_Slider->ItemIndex() == kSliderPressure) {
    SliderPos = 0;
    Inject(0xD0u + channel);
  } else if (Co_Slider->ItemIndex() == kSliderBend) {
    SliderPos = 64;
    Inject((0xE0u + channel) | 64u << 16);
  }
  PaintSlider();
}

void TFo_SoftKey::Ti_CheckTimer(vcl::TObject* /*Sender*/) {
  if (Closing) return;
  // The interval follows the redraw delay setting on every tick, and is never less than 1 ms.
  if (AppSetting != nullptr) Ti_Check->SetInterval(static_cast<unsigned>(std::max(1, AppSetting->GetRedrawDelay())));
  // The tempo slider follows outside tempo changes, but not while the user is dragging it.
  if (Co_Slider->ItemIndex() == kSliderTempo && !SliderDragging) {
    const int pos = Clamp127(seq_.song.GetTempo() - kLowestTempo);
    if (pos != SliderPos) {
      SliderPos = pos;
      PaintSlider();
    }
  }
  // Repaints only when a mark has changed since the last paint.
  if (Marks() != LastDrawn) PaintKeyboard();
}

}  // namespace tw
