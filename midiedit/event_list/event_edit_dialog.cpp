/*
 * Edits one song event, or makes a new one, in a modal dialog. RunEventEditDialog fills
 * EventIndex, FocusField, NewTrack and NewTick, shows the form and, on OK, copies the Result
 * fields out. FormShow fills the lists and calls FormRedraw, which reads the event into the page
 * its message selects; Bu_OKClick calls SetED, which packs the visible page back into
 * ResultMessage, ResultValue and ResultValue2. Note numbers are auditioned while they are chosen,
 * and Opened keeps the event as it was read so FindEditedEvent can find it again after the dialog
 * closes.
 */
#include "midiedit/event_list/event_edit_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/sequencer.h"
#include "core/settings/app_status.h"
#include "core/settings/sequencer_options.h"
#include "core/song/song_model.h"
#include "core/texts/ui_text.h"
#include "midiedit/dialogs/note_field.h"
#include "platform/os/cp932.h"
#include "shell/dialogs/dialog_parts.h"
#include "shell/fonts.h"
#include "shell/main/do_choices.h"
#include "shell/main/main_window.h"
#include "shell/main/ui_captions.h"
#include "shell/main/window_registry.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

// The dialog's last screen position, shared by every instance; -1 until the first show records
// one. After that FormShow places the dialog there and FormClose updates it.
int EEditLeft = -1;
int EEditTop = -1;

namespace eedit_impl {

// The meter-bottom choices in Co_MetB order; the meter value stores the number itself, not its
// index, so 8 is index 3.
constexpr int kDenominators[] = {1, 2, 4, 8, 16, 32};

// Key names by stored index 0..14; index 7 has no sharps or flats, with flats growing below it and
// sharps above. kMinorKeys runs parallel, so Co_Key and Co_Keym can share one index.
const char* const kMajorKeys[] = {"7 Flats(C-)", "6 Flats(G-)", "5 Flats(D-)", "4 Flats(A-)", "3 Flats(E-)",
                                  "2 Flats(B-)", "1 Flat(F)",   "(C)",         "1 Sharp(G)",  "2 Sharps(D)",
                                  "3 Sharps(A)", "4 Sharps(E)", "5 Sharps(B)", "6 Sharps(F#)", "7 Sharps(C#)"};
const char* const kMinorKeys[] = {"7 Flats(A-m)", "6 Flats(E-m)", "5 Flats(B-m)",  "4 Flats(Fm)",   "3 Flats(Cm)",
                                  "2 Flats(Gm)",  "1 Flat(Dm)",   "(Am)",          "1 Sharp(Em)",   "2 Sharps(Bm)",
                                  "3 Sharps(F#m)", "4 Sharps(C#m)", "5 Sharps(G#m)", "6 Sharps(D#m)", "7 Sharps(A#m)"};
constexpr int kKeyCount = 15;
// Caption text ids of the Co_EventType items; item n stands for status nibble 9 + n, as FormRedraw
// maps it.
constexpr int kKindTextIds[] = {0x7F000010, 0x7F000011, 0x7F000012, 0x7F000013, 0x7F000014, 0x7F000015, 0x7F000016};

// An edit with its up-down on parent; the edit is width wide with the
// up-down's 16 pixels.
struct Field {
  vcl::TEdit* edit;
  vcl::TUpDown* upDown;
};
// Builds the edit at width - 16 and leaves the up-down's range and start position to AddUpDown.
Field MakeField(vcl::TForm* form, vcl::TWinControl* parent, int left, int top, int width, int min, int max,
                int position) {
  auto* edit = NewControl<vcl::TEdit>(form, parent, left, top, width - 16, 21);
  return {edit, AddUpDown(form, parent, edit, min, max, position)};
}

vcl::TLabel* MakeLabel(vcl::TForm* form, vcl::TWinControl* parent, int left, int top, const std::string& caption) {
  auto* label = new vcl::TLabel(form);
  label->SetParent(parent);
  label->SetLeft(left);
  label->SetTop(top);
  label->SetCaption(caption);
  return label;
}

// Focuses the control and selects all of an edit's text so typing replaces it; a null or disabled
// control is skipped.
void SelectEdit(vcl::TForm& form, vcl::TWinControl* control) {
  if (control == nullptr || !control->Enabled()) return;
  form.SetActiveControl(control);
  if (auto* edit = dynamic_cast<vcl::TEdit*>(control)) edit->SelectAll();
}

}  // namespace eedit_impl

using namespace eedit_impl;

// Shows SysEx bytes as spaced upper-case hex and always ends with F7. A 0xF7 byte inside the data
// is read together with the byte after it as a placeholder: codes 1, 2 and 3 show as V1, V2 and
// Ch, any other code shows nothing, and both bytes are consumed. For example F0 41 F7 01 10 gives
// "F0 41 V1 10 F7".
std::string FormatSysExBytes(std::string_view data) {
  std::string text;
  for (size_t i = 0; i < data.size(); ++i) {
    const auto b = static_cast<uint8_t>(data[i]);
    if (b == 0xF7) {
      // At the last byte the code is -1, so nothing shows and the extra step ends the loop.
      const int next = i + 1 < data.size() ? static_cast<uint8_t>(data[i + 1]) : -1;
      if (next == 1) text += "V1 ";
      if (next == 2) text += "V2 ";
      if (next == 3) text += "Ch ";
      ++i;
      continue;
    }
    // Two hex digits, the space and the terminator fit the four bytes, since b is at most 0xFF.
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", b);
    text += hex;
  }
  return text + "F7";
}

// Delegates to the main constructor with the live sequencer.
TFo_EEdit::TFo_EEdit(vcl::TComponent* owner) : TFo_EEdit(owner, LiveSequencer()) {}

// seq_ carries auditions and channel previews to the output; song_ is the song that events,
// positions and special entries are read from.
TFo_EEdit::TFo_EEdit(vcl::TComponent* owner, Sequencer& seq)
    : vcl::TForm(owner), seq_(seq), song_(seq.song) {
  SetName("Fo_EEdit");
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poMainFormCenter);
  SetCaption("Event Edit");
  SetClientSize(372, 262);
  Build();
  OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
  CloseOnEscape(*this);
}

TFo_EEdit::~TFo_EEdit() = default;

// Lays out the shared header fields (track, channel, measure/beat/tick, type) and one panel per
// page, all stacked at the same place inside No_Event; ShowPage makes exactly one of them visible.
void TFo_EEdit::Build() {
  La_Track = MakeLabel(this, this, 8, 12, "Track:");
  const Field track = MakeField(this, this, 84, 8, 56, 1, 256, 1);
  Ed_Track = track.edit;
  Sc_Track = track.upDown;
  La_Channel = MakeLabel(this, this, 180, 12, "Channel:");
  const Field ch = MakeField(this, this, 264, 8, 44, 1, 16, 1);
  Ed_Ch = ch.edit;
  Sc_Ch = ch.upDown;
  La_Pos = MakeLabel(this, this, 8, 40, "Pos:");
  const Field meas = MakeField(this, this, 84, 36, 60, 1, 9999, 1);
  const Field beat = MakeField(this, this, 148, 36, 44, 1, 99, 1);
  // Tick within the beat, 0..3839; TickToMBT and MBTToTick convert between the three fields and a
  // song tick.
  const Field tick = MakeField(this, this, 196, 36, 56, 0, 3839, 0);
  Ed_Meas = meas.edit;
  Sc_Meas = meas.upDown;
  Ed_Beat = beat.edit;
  Sc_Beat = beat.upDown;
  Ed_Tick = tick.edit;
  Sc_Tick = tick.upDown;
  La_EventType = MakeLabel(this, this, 8, 68, "Type:");
  Co_EventType = NewControl<vcl::TComboBox>(this, this, 84, 64, 168, 21);
  Co_EventType->SetStyle(vcl::csDropDownList);

  No_Event = NewControl<vcl::TPanel>(this, this, 8, 94, 356, 128);
  No_Event->SetBevelOuter(vcl::bvLowered);
  for (int p = 0; p < kEventEditPages; ++p) {
    Pages[p] = NewControl<vcl::TPanel>(this, No_Event, 2, 2, 352, 124);
    Pages[p]->SetBevelOuter(vcl::bvNone);
    Pages[p]->SetVisible(false);
  }

  // note
  vcl::TPanel* pg = Pages[eepNote];
  La_NNoteNO = MakeLabel(this, pg, 8, 10, "Note NO:");
  // The note-number edits are read-only: their text is a note name from NoteName, changed only
  // through the up-down, the note keys in NoteKeyPress or a played note polled by Ti_NoteIn.
  Ed_NoteNO = NewControl<vcl::TEdit>(this, pg, 150, 6, 60, 21);
  Ed_NoteNO->SetReadOnly(true);
  Sc_NoteNO = NewControl<vcl::TUpDown>(this, pg, 210, 6, 16, 21);
  Sc_NoteNO->SetMin(0);
  Sc_NoteNO->SetMax(127);
  Sc_NoteNO->SetPosition(60);
  La_NNoteOnV = MakeLabel(this, pg, 8, 38, "Note on velocity:");
  const Field onVel = MakeField(this, pg, 150, 34, 76, 1, 127, 64);
  Ed_NoteOnVel = onVel.edit;
  Sc_NoteOnVel = onVel.upDown;
  La_NDul = MakeLabel(this, pg, 8, 66, "Duration:");
  // Default length 960 and maximum 32767; FormRedraw raises the maximum for a longer note.
  const Field dur = MakeField(this, pg, 150, 62, 76, 1, 32767, 960);
  Ed_Duration = dur.edit;
  Sc_Duration = dur.upDown;
  La_NNoteOffV = MakeLabel(this, pg, 8, 94, "Note off velocity:");
  const Field offVel = MakeField(this, pg, 150, 90, 76, 1, 127, 64);
  Ed_NoteOffVel = offVel.edit;
  Sc_NoteOffVel = offVel.upDown;

  // polyphonic aftertouch
  pg = Pages[eepPolyPressure];
  La_PNoteN = MakeLabel(this, pg, 8, 10, "Note NO:");
  Ed_PATTNoteNO = NewControl<vcl::TEdit>(this, pg, 150, 6, 60, 21);
  Ed_PATTNoteNO->SetReadOnly(true);
  Sc_PATTNoteNO = NewControl<vcl::TUpDown>(this, pg, 210, 6, 16, 21);
  Sc_PATTNoteNO->SetMin(0);
  Sc_PATTNoteNO->SetMax(127);
  Sc_PATTNoteNO->SetPosition(60);
  La_PValue = MakeLabel(this, pg, 8, 38, "Value:");
  const Field patt = MakeField(this, pg, 150, 34, 76, 0, 127, 0);
  Ed_PATT = patt.edit;
  Sc_PATT = patt.upDown;

  // control change
  pg = Pages[eepControl];
  LA_CCCNo = MakeLabel(this, pg, 8, 10, "Control Change NO:");
  const Field cno = MakeField(this, pg, 150, 6, 60, 0, 127, 0);
  Ed_CNO = cno.edit;
  Sc_CNO = cno.upDown;
  Co_Control = NewControl<vcl::TComboBox>(this, pg, 8, 34, 336, 21);
  Co_Control->SetStyle(vcl::csDropDownList);
  Co_Control->SetDropDownCount(24);
  La_CValue = MakeLabel(this, pg, 8, 66, "Value:");
  const Field cval = MakeField(this, pg, 150, 62, 76, 0, 127, 0);
  Ed_Control = cval.edit;
  Sc_Control = cval.upDown;

  // program, channel aftertouch, pitch bend
  La_PrValue = MakeLabel(this, Pages[eepProgram], 8, 10, "Value:");
  const Field prog = MakeField(this, Pages[eepProgram], 150, 6, 76, 0, 127, 0);
  Ed_Program = prog.edit;
  Sc_Program = prog.upDown;
  La_AValue = MakeLabel(this, Pages[eepChannelPressure], 8, 10, "Value:");
  const Field att = MakeField(this, Pages[eepChannelPressure], 150, 6, 76, 0, 127, 0);
  Ed_ATT = att.edit;
  Sc_ATT = att.upDown;
  La_BValue = MakeLabel(this, Pages[eepPitchBend], 8, 10, "Value:");
  // Pitch bend is shown centred on 0, -8192..8191; FormRedraw and SetED convert to and from the
  // two 7-bit data bytes.
  const Field bend = MakeField(this, Pages[eepPitchBend], 150, 6, 76, -8192, 8191, 0);
  Ed_PBend = bend.edit;
  Sc_PBend = bend.upDown;

  // special
  pg = Pages[eepSpecial];
  La_Special = MakeLabel(this, pg, 8, 10, "Special:");
  Ed_SpName = NewControl<vcl::TEdit>(this, pg, 84, 6, 172, 21);
  Ed_SpName->SetReadOnly(true);
  Bu_SpEdit = NewControl<vcl::TButton>(this, pg, 264, 5, 80, 23, "Select...");
  Ed_SpData = NewControl<vcl::TEdit>(this, pg, 8, 34, 336, 21);
  Ed_SpData->SetReadOnly(true);
  La_Sp1 = MakeLabel(this, pg, 8, 66, "V1:");
  // The special event's two values, stored as data1 and data2 of an 0xF0 message.
  const Field sp1 = MakeField(this, pg, 40, 62, 64, 0, 255, 0);
  Ed_Sp1 = sp1.edit;
  Sc_Sp1 = sp1.upDown;
  La_Sp2 = MakeLabel(this, pg, 120, 66, "V2:");
  const Field sp2 = MakeField(this, pg, 152, 62, 64, 0, 255, 0);
  Ed_Sp2 = sp2.edit;
  Sc_Sp2 = sp2.upDown;

  // tempo
  La_Tempo = MakeLabel(this, Pages[eepTempo], 8, 10, "Tempo:");
  const Field tempo = MakeField(this, Pages[eepTempo], 150, 6, 76, 5, 500, 120);
  Ed_Tempo = tempo.edit;
  Sc_Tempo = tempo.upDown;

  // meter
  pg = Pages[eepMeter];
  La_MetT = MakeLabel(this, pg, 8, 10, "Meter top:");
  const Field metT = MakeField(this, pg, 150, 6, 60, 1, 99, 4);
  Ed_MetT = metT.edit;
  Sc_MetT = metT.upDown;
  La_MetB = MakeLabel(this, pg, 8, 38, "Meter bottom:");
  Co_MetB = NewControl<vcl::TComboBox>(this, pg, 150, 34, 60, 21);
  Co_MetB->SetStyle(vcl::csDropDownList);

  // key
  pg = Pages[eepKey];
  La_Key = MakeLabel(this, pg, 8, 10, "Key:");
  Ra_Key = NewControl<vcl::TRadioButton>(this, pg, 84, 8, 100, 17, "Major");
  Ra_Keym = NewControl<vcl::TRadioButton>(this, pg, 190, 8, 100, 17, "Minor");
  Co_Key = NewControl<vcl::TComboBox>(this, pg, 84, 34, 180, 21);
  Co_Key->SetStyle(vcl::csDropDownList);
  // Co_Keym lies exactly over Co_Key; the radio buttons show one of the two, and the pair keep the
  // same index.
  Co_Keym = NewControl<vcl::TComboBox>(this, pg, 84, 34, 180, 21);
  Co_Keym->SetStyle(vcl::csDropDownList);
  Co_Keym->SetVisible(false);

  const OkCancel buttons = AddOkCancel(this, 364, 230);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;

  // Ti_NoteOff ends an auditioned note 100 ms after it starts, and Ti_NoteIn polls for a played
  // note every 30 ms while a note field has the focus.
  Ti_NoteOff = new vcl::TTimer(this);
  Ti_NoteOff->SetEnabled(false);
  Ti_NoteOff->SetInterval(100);
  Ti_NoteIn = new vcl::TTimer(this);
  Ti_NoteIn->SetEnabled(false);
  Ti_NoteIn->SetInterval(30);

  // handlers
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
  Bu_SpEdit->OnClick = [this](vcl::TObject* s) { Bu_SpEditClick(s); };
  Co_EventType->OnChange = [this](vcl::TObject* s) { Co_EventTypeChange(s); };
  Ed_Meas->OnChange = [this](vcl::TObject* s) { Ed_MeasChange(s); };
  Ed_Beat->OnChange = [this](vcl::TObject* s) { Ed_BeatChange(s); };
  Ed_CNO->OnChange = [this](vcl::TObject* s) { Ed_CNOChange(s); };
  Co_Control->OnClick = [this](vcl::TObject* s) { Co_ControlClick(s); };
  Co_Key->OnClick = [this](vcl::TObject* s) { Co_KeyClick(s); };
  Co_Keym->OnClick = [this](vcl::TObject* s) { Co_KeymClick(s); };
  Ra_Key->OnClick = [this](vcl::TObject* s) { Ra_KeyClick(s); };
  Ra_Keym->OnClick = [this](vcl::TObject* s) { Ra_KeymClick(s); };
  Sc_Track->OnChanging = [this](vcl::TObject* s, bool& allow) { Sc_TrackChanging(s, allow); };
  // Only clicks on the up-down reach Sc_NoteNOChange through this handler; the other callers
  // invoke it directly.
  Sc_NoteNO->OnClick = [this](vcl::TObject* s, vcl::TUDBtnType) { Sc_NoteNOChange(s); };
  Sc_PATTNoteNO->OnClick = [this](vcl::TObject* s, vcl::TUDBtnType) { Sc_PATTNoteNOChange(s); };
  Ed_NoteNO->OnKeyPress = [this](vcl::TObject* s, char& k) { Ed_NoteNOKeyPress(s, k); };
  Ed_PATTNoteNO->OnKeyPress = [this](vcl::TObject* s, char& k) { Ed_PATTNoteNOKeyPress(s, k); };
  // Entering a note field starts polling played notes into it; leaving either field stops the
  // polling and clears the target.
  Ed_NoteNO->OnEnter = [this](vcl::TObject*) { StartNoteIn(Sc_NoteNO); };
  Ed_PATTNoteNO->OnEnter = [this](vcl::TObject*) { StartNoteIn(Sc_PATTNoteNO); };
  const vcl::TNotifyEvent stopNoteIn = [this](vcl::TObject*) {
    Ti_NoteIn->SetEnabled(false);
    noteInField_ = nullptr;
  };
  Ed_NoteNO->OnExit = stopNoteIn;
  Ed_PATTNoteNO->OnExit = stopNoteIn;
  Ti_NoteOff->OnTimer = [this](vcl::TObject* s) { Ti_NoteOffTimer(s); };
  Ti_NoteIn->OnTimer = [this](vcl::TObject* s) { Ti_NoteInTimer(s); };
}

// Controller names are added for every number 0..127 in order, so Co_Control's item index is the
// controller number that SetED stores.
void TFo_EEdit::FormCreate(vcl::TObject* /*Sender*/) {
  SetDialogFont(*Font());
  Co_Control->Items()->Clear();
  for (int cc = 0; cc < 128; ++cc) Co_Control->Items()->Add(ControllerName(cc));
}

// An out-of-range page is ignored; pageIndex_ records the visible page, which SetED packs and
// FormRedraw uses to pick the value field.
void TFo_EEdit::ShowPage(int page) {
  if (page < 0 || page >= kEventEditPages) return;
  for (int p = 0; p < kEventEditPages; ++p) Pages[p]->SetVisible(p == page);
  pageIndex_ = page;
}

void TFo_EEdit::FormShow(vcl::TObject* /*Sender*/) {
  CaptionFromText(*this, 0x40130000);
  CaptionFromText(*La_Track, 0x7F000002);
  CaptionFromText(*La_Channel, 0x7F000003);
  CaptionFromText(*La_Pos, 0x40130001);
  CaptionFromText(*La_EventType, 0x7F000004);
  CaptionFromText(*La_NNoteNO, 0x40130002);
  CaptionFromText(*La_PNoteN, 0x40130002);
  CaptionFromText(*La_NNoteOnV, 0x40130003);
  CaptionFromText(*La_NDul, 0x4013000E);
  CaptionFromText(*La_NNoteOffV, 0x40130004);
  for (vcl::TLabel* value : {La_PValue, La_CValue, La_PrValue, La_AValue, La_BValue}) {
    CaptionFromText(*value, 0x7F000005);
  }
  CaptionFromText(*LA_CCCNo, 0x40130005);
  CaptionFromText(*La_Special, 0x40130006);
  CaptionFromText(*Bu_SpEdit, 0x40130007);
  CaptionFromText(*La_Tempo, 0x40130008);
  CaptionFromText(*La_MetT, 0x40130009);
  CaptionFromText(*La_MetB, 0x4013000A);
  CaptionFromText(*La_Key, 0x4013000B);
  CaptionFromText(*Ra_Key, 0x4013000C);
  CaptionFromText(*Ra_Keym, 0x4013000D);
  CaptionFromText(*Bu_Cancel, 0x7F000000);

  // The lists are refilled on every show, before FormRedraw sets their indexes.
  Co_EventType->Items()->Clear();
  for (int id : kKindTextIds) Co_EventType->Items()->Add(GetUIText(id));
  Co_Key->Items()->Clear();
  Co_Keym->Items()->Clear();
  for (int k = 0; k < kKeyCount; ++k) {
    Co_Key->Items()->Add(kMajorKeys[k]);
    Co_Keym->Items()->Add(kMinorKeys[k]);
  }
  Co_MetB->Items()->Clear();
  for (int d : kDenominators) Co_MetB->Items()->Add(std::to_string(d));

  // Set again on each show, so only a later OK clears it.
  Cancelled = true;
  // A position saved by an earlier dialog replaces the centred placement; the first dialog instead
  // records where the centring put it.
  if (EEditLeft >= 0 && EEditTop >= 0) {
    SetPosition(vcl::poDesigned);
    SetBounds(EEditLeft, EEditTop, Width(), Height());
  } else {
    EEditLeft = Left();
    EEditTop = Top();
  }
  FormRedraw();
}

// Loads the event at EventIndex, or the defaults for a new one, into the controls. Redrawing stays
// true throughout, so the note-number handler updates the text without sounding a note. Every page
// is first reset to its defaults, and then only the event's own page gets its values, so switching
// the type afterwards shows defaults on the other pages.
void TFo_EEdit::FormRedraw() {
  Redrawing = true;
  int track = NewTrack;
  int tick = NewTick;
  int gate = 0;
  int gate2 = 0;
  uint32_t msg = 0;
  int selected = 1;
  if (EventIndex >= 0) {
    song_.GetEventData(EventIndex, track, tick, gate, gate2, msg, selected);
    // Opened keeps the event as it was read, for FindEditedEvent after the dialog closes.
    if (const EventPack* e = song_.GetEvent(EventIndex)) Opened = *e;
  }
  if (EventIndex < 0 || track < 0) {
    // A new event; an index that names no event is taken as one too.
    EventIndex = -1;
    // An out-of-range NewTrack falls back to track 3, which the track field shows as 1.
    track = NewTrack >= 0 && NewTrack < kTrackSlots ? NewTrack : 3;
    tick = std::max(0, NewTick);
    gate = gate2 = 0;
    selected = 1;
    FocusField = eefKind;
    // The new message holds only the track's channel in its low nibble, and a negative channel
    // gives 0; status nibble 0 is below 9, so the note page comes up.
    msg = static_cast<uint32_t>(std::max(0, song_.GetTrackChannel(track)));
  }
  redrawTrack_ = track;
  ResultTrack = static_cast<int16_t>(track);
  ResultSelected = static_cast<uint8_t>(selected);
  ResultValue = 0;
  ResultValue2 = 0;

  // Tracks 0..2 show the names in kNames instead of a number. Their channel and type cannot
  // change, so a focus on those fields moves to the position or the value.
  const bool conductor = track < 3;
  if (conductor) {
    static const char* const kNames[] = {"Tem", "Met", "Key"};
    Sc_Track->SetPosition(1);
    Ed_Track->SetText(kNames[track]);
    Ed_Ch->SetText("--");
    if (FocusField == eefChannel) FocusField = eefPosition;
    if (FocusField == eefKind) FocusField = eefValue;
  } else {
    // Other tracks show as track - 2, so track 3 is 1, and SetED adds the 2 back; the channel
    // shows 1..16 from the low nibble.
    Sc_Track->SetPosition(track - 2);
    Sc_Ch->SetPosition(static_cast<int>(msg & 0x0F) + 1);
  }
  Ed_Track->SetReadOnly(conductor);
  Ed_Ch->SetEnabled(!conductor);
  Sc_Ch->SetEnabled(!conductor);
  Co_EventType->SetEnabled(!conductor);

  int measure = 1;
  int beat = 1;
  int inBeat = 0;
  song_.TickToMBT(tick, measure, beat, inBeat);
  // Measure is set before beat and tick, because Ed_MeasChange and Ed_BeatChange reset the later
  // fields when their edits change.
  Sc_Meas->SetPosition(measure);
  Sc_Beat->SetPosition(beat);
  Sc_Tick->SetPosition(inBeat);

  const uint32_t status = msg & 0xFF;
  const uint32_t nibble = status >> 4;
  const int data1 = static_cast<int>(msg >> 8 & 0xFF);
  const int data2 = static_cast<int>(msg >> 16 & 0xFF);
  if (conductor) {
    Co_EventType->SetItemIndex(-1);
    // Tracks 0, 1 and 2 show pages 7, 8 and 9.
    ShowPage(track + 7);
  } else if (nibble < 9) {
    Co_EventType->SetItemIndex(0);
    ShowPage(eepNote);
  } else {
    // Status nibbles 9..15 select item and page 0..6; for example 0xB3 (nibble 11) gives 2.
    Co_EventType->SetItemIndex(static_cast<int>(nibble) - 9);
    ShowPage(static_cast<int>(nibble) - 9);
  }

  // Every page's defaults.
  Sc_NoteNO->SetPosition(60);
  Sc_NoteOnVel->SetPosition(64);
  Sc_Duration->SetMax(32767);
  Sc_Duration->SetPosition(960);
  Sc_NoteOffVel->SetPosition(64);
  Sc_PATTNoteNO->SetPosition(60);
  Sc_PATTNoteNOChange(this);
  Sc_PATT->SetPosition(0);
  Sc_CNO->SetPosition(0);
  Co_Control->SetItemIndex(0);
  Sc_Control->SetPosition(0);
  Sc_Program->SetPosition(0);
  Sc_ATT->SetPosition(0);
  Sc_PBend->SetPosition(0);
  Sc_Tempo->SetPosition(120);
  Sc_MetT->SetPosition(4);
  Co_MetB->SetItemIndex(2);
  Co_Key->SetItemIndex(7);
  Co_Keym->SetItemIndex(7);
  Ra_Key->SetChecked(true);
  Ra_Keym->SetChecked(false);
  Co_Key->SetVisible(true);
  Co_Keym->SetVisible(false);
  Ed_SpName->SetTag(0);
  RefreshSpecial();
  Sc_Sp1->SetPosition(0);
  Sc_Sp2->SetPosition(0);

  // The event's own page and values.
  const uint32_t metaType = msg >> 8 & 0xFF;
  const uint32_t metaLength = msg >> 16 & 0xFF;
  // This second choice also covers status 0xF0..0xFE, and the meta events whose type and length
  // match those SetED writes; an unmatched status keeps the page chosen above.
  if (nibble >= 9 && nibble <= 14) {
    ShowPage(static_cast<int>(nibble) - 9);
  } else if (status >= 0xF0 && status <= 0xFE) {
    ShowPage(eepSpecial);
  } else if (status == 0xFF && metaType == 0x51 && metaLength == 3) {
    ShowPage(eepTempo);
  } else if (status == 0xFF && metaType == 0x58 && metaLength == 4) {
    ShowPage(eepMeter);
  } else if (status == 0xFF && metaType == 0x59 && metaLength == 2) {
    ShowPage(eepKey);
  }
  switch (nibble) {
    case 9:
      Sc_NoteNO->SetPosition(data1);
      Sc_NoteOnVel->SetPosition(data2);
      // A note longer than the field's range keeps its length.
      if (gate > Sc_Duration->Max()) Sc_Duration->SetMax(gate);
      Sc_Duration->SetPosition(gate);
      Sc_NoteOffVel->SetPosition(static_cast<int>(msg >> 24 & 0x7F));
      break;
    case 10:
      Sc_PATTNoteNO->SetPosition(data1);
      Sc_PATTNoteNOChange(this);
      Sc_PATT->SetPosition(data2);
      break;
    case 11:
      Sc_CNO->SetPosition(data1);
      Co_Control->SetItemIndex(data1 & 0x7F);
      Sc_Control->SetPosition(data2);
      break;
    case 12: Sc_Program->SetPosition(data1); break;
    case 13: Sc_ATT->SetPosition(data1); break;
    // data1 holds the low 7 bits and data2 the high 7; data1 0 with data2 64 shows 0.
    case 14: Sc_PBend->SetPosition(data1 + data2 * 128 - 8192); break;
    default: break;
  }
  if (EventIndex < 0) {
    // A new event keeps the defaults.
  } else if (status == 0xF0) {
    // An 0xF0 event keeps its special entry number in gate, which becomes the tag that
    // RefreshSpecial reads.
    Ed_SpName->SetTag(gate);
    RefreshSpecial();
    Sc_Sp1->SetPosition(data1);
    Sc_Sp2->SetPosition(data2);
  } else if (pageIndex_ == eepTempo) {
    // Tempo, meter and key keep their value in gate, in the same layouts that SetED writes back.
    Sc_Tempo->SetPosition(gate);
  } else if (pageIndex_ == eepMeter) {
    // Meter gate: the top number in bits 8..15 and the denominator itself in the low byte; a
    // denominator missing from kDenominators leaves the 4 chosen above.
    Sc_MetT->SetPosition(gate >> 8 & 0xFF);
    const int denominator = gate & 0xFF;
    for (int i = 0; i < 6; ++i) {
      if (kDenominators[i] == denominator) Co_MetB->SetItemIndex(i);
    }
  } else if (pageIndex_ == eepKey) {
    // Key gate: the key index in bits 8..15, minor when the low byte is non-zero; 0x0801 is index
    // 8 minor. An index beyond 14 keeps index 7.
    const bool minor = (gate & 0xFF) != 0;
    const int index = gate >> 8 & 0xFF;
    if (index < kKeyCount) {
      Co_Key->SetItemIndex(index);
      Co_Keym->SetItemIndex(index);
    }
    Ra_Keym->SetChecked(minor);
    Ra_Key->SetChecked(!minor);
    Co_Keym->SetVisible(minor);
    Co_Key->SetVisible(!minor);
  }
  // Refreshes the note name while Redrawing is still set, so no note sounds.
  Sc_NoteNOChange(this);

  switch (FocusField) {
    case eefChannel: SelectEdit(*this, Ed_Ch); break;
    case eefPosition: SelectEdit(*this, Ed_Meas); break;
    case eefKind: SelectEdit(*this, Co_EventType); break;
    case eefValue: {
      vcl::TWinControl* const byPage[] = {Ed_NoteNO, Ed_PATTNoteNO, Co_Control, Ed_Program, Ed_ATT,
                                          Ed_PBend,  Ed_Sp1,        Ed_Tempo,   Ed_MetT,    nullptr};
      // max keeps a negative pageIndex_ from indexing before the array; byPage follows page order,
      // and the key page uses its visible list instead of the nullptr slot.
      vcl::TWinControl* target = byPage[std::max(0, pageIndex_)];
      if (pageIndex_ == eepKey) target = Ra_Keym->Checked() ? Co_Keym : Co_Key;
      SelectEdit(*this, target);
      // The focus given before the dialog shows enters no field, so the
      // note fields start taking played notes here.
      if (target == Ed_NoteNO) StartNoteIn(Sc_NoteNO);
      if (target == Ed_PATTNoteNO) StartNoteIn(Sc_PATTNoteNO);
      break;
    }
    default: break;
  }
  Redrawing = false;
}

// Packs the header fields and the visible page into the Result fields. Only pageIndex_ decides the
// kind, so values on hidden pages are dropped; tracks 0..2 keep the ResultTrack set by FormRedraw.
void TFo_EEdit::SetED() {
  if (redrawTrack_ > 2) ResultTrack = static_cast<int16_t>(UpDownValue(*Sc_Track) + 2);
  // ResultTick comes from the three position fields through the song's measure layout.
  ResultTick = song_.MBTToTick(UpDownValue(*Sc_Meas), UpDownValue(*Sc_Beat), UpDownValue(*Sc_Tick));
  const auto u = [](int v) { return static_cast<uint32_t>(v); };
  ResultValue = 0;
  ResultValue2 = 0;
  switch (pageIndex_) {
    case eepNote:
      // The off velocity goes in the top byte, where FormRedraw reads it, and the channel nibble
      // is filled in below; both result values carry the length.
      ResultMessage = 0x90 | u(Sc_NoteNO->Position()) << 8 | u(UpDownValue(*Sc_NoteOnVel)) << 16 |
                      u(UpDownValue(*Sc_NoteOffVel)) << 24;
      ResultValue = ResultValue2 = UpDownValue(*Sc_Duration);
      break;
    case eepPolyPressure:
      ResultMessage = 0xA0 | u(Sc_PATTNoteNO->Position()) << 8 | u(UpDownValue(*Sc_PATT)) << 16;
      break;
    case eepControl:
      // The controller number comes from Co_Control, which Ed_CNOChange and Co_ControlClick keep
      // equal to Sc_CNO; no selection gives 0.
      ResultMessage = 0xB0 | u(std::max(0, Co_Control->ItemIndex())) << 8 | u(UpDownValue(*Sc_Control)) << 16;
      break;
    case eepProgram: ResultMessage = 0xC0 | u(UpDownValue(*Sc_Program)) << 8; break;
    case eepChannelPressure: ResultMessage = 0xD0 | u(UpDownValue(*Sc_ATT)) << 8; break;
    case eepPitchBend: {
      const int v = UpDownValue(*Sc_PBend) + 8192;
      // The centred value is shifted to 0..16383 and split into 7-bit bytes: -8192 gives 0 and 0,
      // 0 gives 0 and 64, 8191 gives 127 and 127.
      ResultMessage = 0xE0 | u(v % 128) << 8 | u(v / 128) << 16;
      break;
    }
    case eepSpecial:
      ResultMessage = 0xF0 | u(UpDownValue(*Sc_Sp1)) << 8 | u(UpDownValue(*Sc_Sp2)) << 16;
      // The special entry number goes in ResultValue, while data1 and data2 carry V1 and V2.
      ResultValue = Ed_SpName->Tag();
      break;
    case eepTempo:
      // Meta messages: status 0xFF in the low byte, then the type and then the length, in the
      // forms FormRedraw recognises; the value itself goes in ResultValue.
      ResultMessage = 0x351FF;
      ResultValue = UpDownValue(*Sc_Tempo);
      break;
    case eepMeter:
      ResultMessage = 0x458FF;
      // For example top 3 over 8 gives 3 << 8 | 8 = 0x308; no bottom selection clamps to the first
      // entry.
      ResultValue = UpDownValue(*Sc_MetT) << 8 | kDenominators[std::clamp(Co_MetB->ItemIndex(), 0, 5)];
      break;
    case eepKey: {
      vcl::TComboBox* list = Ra_Keym->Checked() ? Co_Keym : Co_Key;
      ResultMessage = 0x259FF;
      // The index from the visible list, shifted by 8, plus 1 for minor: index 8 minor gives
      // 0x801.
      ResultValue = std::clamp(list->ItemIndex(), 0, kKeyCount - 1) << 8 | (Ra_Keym->Checked() ? 1 : 0);
      break;
    }
    default: break;
  }
  if (pageIndex_ == eepNote) {
    // A note's end (its tick plus its length, which every editor adds up)
    // stays within the ticks an int holds: a very long note moved later is
    // shortened to end there.
    ResultValue = ResultValue2 = static_cast<int32_t>(std::min<int64_t>(ResultValue, int64_t{INT32_MAX} - ResultTick));
  }
  // Channel messages take the channel from Sc_Ch in the low nibble. Every kind except a note is
  // also sent to the track's output when OK is pressed; notes sound through the audition instead.
  if (pageIndex_ >= eepNote && pageIndex_ <= eepPitchBend) {
    ResultMessage = (ResultMessage & ~0x0Fu) | u(UpDownValue(*Sc_Ch) - 1);
    if (pageIndex_ != eepNote) seq_.output.SendTrackMessage(ResultTrack, ResultMessage);
  }
}

// Cancelled is cleared only after SetED has filled the results that RunEventEditDialog copies out.
void TFo_EEdit::Bu_OKClick(vcl::TObject* /*Sender*/) {
  SetED();
  Cancelled = false;
}

// Stops the polling, ends any audition and stores the position for the next dialog.
void TFo_EEdit::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& /*Action*/) {
  Ti_NoteIn->SetEnabled(false);
  NoteOff();
  EEditLeft = Left();
  EEditTop = Top();
}

// Opens the special-event chooser through the main window's registry; one callback passes the
// current entry in and the other reads the choice back. A non-OK result, or an entry outside
// 0..kSysExEntries-1, leaves the tag unchanged, and without a main window nothing happens.
void TFo_EEdit::Bu_SpEditClick(vcl::TObject* /*Sender*/) {
  if (Main == nullptr) return;
  WindowRequest request;
  request.owner = this;
  int32_t chosen = Ed_SpName->Tag();
  const vcl::TModalResult result = Main->Windows().ShowModal(
      WindowKind::SpecialEventsDialog, request,
      [&chosen](vcl::TForm& form) {
        if (auto* choice = dynamic_cast<SpecialEventChoice*>(&form)) chosen = choice->SelectedIndex();
      },
      [&chosen](vcl::TForm& form) {
        if (auto* choice = dynamic_cast<SpecialEventChoice*>(&form)) choice->SelectedIndex() = chosen;
      });
  if (result != vcl::mrOk || chosen < 0 || chosen >= kSysExEntries) return;
  Ed_SpName->SetTag(chosen);
  RefreshSpecial();
}

// Shows the special entry named by the tag: an entry of kind 0 as hex bytes, any other kind as its
// converted text.
void TFo_EEdit::RefreshSpecial() {
  int kind = -1;
  std::string name;
  std::string data;
  song_.GetSysExEntry(Ed_SpName->Tag(), kind, name, data);
  Ed_SpName->SetText(Cp932ToUtf8(name));
  Ed_SpData->SetText(kind == 0 ? FormatSysExBytes(data) : Cp932ToUtf8(data));
}

// Picks a page by type index; no index past the special page is accepted.
void TFo_EEdit::Co_EventTypeChange(vcl::TObject* /*Sender*/) {
  const int kind = Co_EventType->ItemIndex();
  if (kind >= 0 && kind <= eepSpecial) ShowPage(kind);
}

// A new measure starts at its first beat and tick 0, and a new beat starts at tick 0.
void TFo_EEdit::Ed_MeasChange(vcl::TObject* /*Sender*/) {
  Sc_Beat->SetPosition(1);
  Sc_Tick->SetPosition(0);
}

void TFo_EEdit::Ed_BeatChange(vcl::TObject* /*Sender*/) { Sc_Tick->SetPosition(0); }

// A typed number 0..127 selects that controller's name; other text, which NumberOr turns into -1,
// changes nothing.
void TFo_EEdit::Ed_CNOChange(vcl::TObject* /*Sender*/) {
  const int typed = NumberOr(Ed_CNO->Text(), -1);
  if (typed >= 0 && typed <= 127 && Co_Control->ItemIndex() != typed) Co_Control->SetItemIndex(typed);
}

void TFo_EEdit::Co_ControlClick(vcl::TObject* /*Sender*/) {
  if (Co_Control->ItemIndex() >= 0) Sc_CNO->SetPosition(Co_Control->ItemIndex());
}

// The major and minor lists keep one shared index.
void TFo_EEdit::Co_KeyClick(vcl::TObject* /*Sender*/) { Co_Keym->SetItemIndex(Co_Key->ItemIndex()); }

void TFo_EEdit::Co_KeymClick(vcl::TObject* /*Sender*/) { Co_Key->SetItemIndex(Co_Keym->ItemIndex()); }

// Only the visible list takes part in the tab order.
void TFo_EEdit::Ra_KeyClick(vcl::TObject* /*Sender*/) {
  Co_Key->SetVisible(true);
  Co_Keym->SetVisible(false);
  Co_Key->SetTabStop(true);
  Co_Keym->SetTabStop(false);
}

void TFo_EEdit::Ra_KeymClick(vcl::TObject* /*Sender*/) {
  Co_Keym->SetVisible(true);
  Co_Key->SetVisible(false);
  Co_Keym->SetTabStop(true);
  Co_Key->SetTabStop(false);
}

// The track of rows 0..2 cannot be changed.
void TFo_EEdit::Sc_TrackChanging(vcl::TObject* /*Sender*/, bool& AllowChange) {
  if (ResultTrack < 3) AllowChange = false;
}

// Shows the note name and, unless Redrawing is set, first ends any earlier audition and then
// sounds this note with the on velocity on the current channel and track. Turning the timer off
// and on restarts its 100 ms, so the note stops 100 ms after the last change.
void TFo_EEdit::Sc_NoteNOChange(vcl::TObject* /*Sender*/) {
  Ed_NoteNO->SetText(NoteName(Sc_NoteNO->Position()));
  if (Redrawing) return;
  NoteOff();
  const auto channel = static_cast<uint32_t>(UpDownValue(*Sc_Ch) - 1);
  SoundingMsg = (0x90 + channel) | static_cast<uint32_t>(Sc_NoteNO->Position()) << 8 |
                static_cast<uint32_t>(UpDownValue(*Sc_NoteOnVel)) << 16;
  SoundingTrack = UpDownValue(*Sc_Track) + 2;
  seq_.output.SendTrackMessage(SoundingTrack, SoundingMsg);
  Ti_NoteOff->SetEnabled(false);
  Ti_NoteOff->SetEnabled(true);
}

void TFo_EEdit::Sc_PATTNoteNOChange(vcl::TObject* /*Sender*/) {
  Ed_PATTNoteNO->SetText(NoteName(Sc_PATTNoteNO->Position()));
}

// Takes every key from the edit. Enter selects the field's text; a key from kNoteFieldKeys moves
// the note through NoteFieldKey, starting from the current note and the centre-C octave; any other
// key is dropped. Only the audition field sounds the result.
void TFo_EEdit::NoteKeyPress(vcl::TUpDown* upDown, char& Key, bool audition) {
  const char key = Key;
  Key = 0;
  if (key == '\r') {
    (audition ? Ed_NoteNO : Ed_PATTNoteNO)->SelectAll();
    return;
  }
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
  // '\0' is tested first because strchr would find the terminator for it.
  if (upper == '\0' || std::strchr(kNoteFieldKeys, upper) == nullptr) return;
  upDown->SetPosition(NoteFieldKey(upDown->Position(), key, GetCenterCOctave()));
  if (audition) {
    Sc_NoteNOChange(upDown);
  } else {
    Sc_PATTNoteNOChange(upDown);
  }
}

void TFo_EEdit::Ed_NoteNOKeyPress(vcl::TObject* /*Sender*/, char& Key) { NoteKeyPress(Sc_NoteNO, Key, true); }

void TFo_EEdit::Ed_PATTNoteNOKeyPress(vcl::TObject* /*Sender*/, char& Key) {
  NoteKeyPress(Sc_PATTNoteNO, Key, false);
}

// Clears LastNoteIn, so only notes played from now on are taken.
void TFo_EEdit::StartNoteIn(vcl::TUpDown* field) {
  if (AppStatus != nullptr) AppStatus->LastNoteIn = -1;
  noteInField_ = field;
  Ti_NoteIn->SetEnabled(true);
}

// Moves the last played note, clamped to 0..127, into the field being polled and marks it as
// taken.
void TFo_EEdit::Ti_NoteInTimer(vcl::TObject* /*Sender*/) {
  if (AppStatus == nullptr || AppStatus->LastNoteIn == -1 || noteInField_ == nullptr) return;
  const int note = std::clamp(AppStatus->LastNoteIn, 0, 127);
  AppStatus->LastNoteIn = -1;
  if (noteInField_ == Sc_NoteNO) {
    // A new note only shows; the note shown played again sounds.
    const bool same = note == Sc_NoteNO->Position();
    const bool wasRedrawing = Redrawing;
    // Redrawing is set around the update only when the note is new, and restored afterwards so a
    // redraw in progress keeps its state.
    Redrawing = !same;
    Sc_NoteNO->SetPosition(note);
    Sc_NoteNOChange(this);
    Redrawing = wasRedrawing;
  } else {
    Sc_PATTNoteNO->SetPosition(note);
    Sc_PATTNoteNOChange(this);
  }
}

// Ends the audition and stops the timer until the next note.
void TFo_EEdit::Ti_NoteOffTimer(vcl::TObject* /*Sender*/) {
  NoteOff();
  Ti_NoteOff->SetEnabled(false);
}

// SoundingMsg 0 means nothing sounds. The off message keeps channel, note and velocity and turns
// status 0x9n into 0x8n; for example 0x403C91 gives 0x403C81.
void TFo_EEdit::NoteOff() {
  if (SoundingMsg == 0) return;
  const uint32_t off = (SoundingMsg & 0xFFFF0Fu) | 0x80u;
  SoundingMsg = 0;
  seq_.output.SendTrackMessage(SoundingTrack, off);
}

// Runs the dialog modally and frees it; the results are copied only on OK, which the return value
// reports. An index below 0 opens a new event at newTrack and newTick.
bool RunEventEditDialog(vcl::TComponent* owner, int index, int focusField, int newTrack, int newTick,
                        EventEditResult& result) {
  auto* dialog = vcl::CreateForm<TFo_EEdit>(owner);
  dialog->EventIndex = index;
  dialog->FocusField = focusField;
  dialog->NewTrack = newTrack;
  dialog->NewTick = newTick;
  dialog->ShowModal();
  const bool ok = !dialog->Cancelled;
  if (ok) {
    result.track = dialog->ResultTrack;
    result.tick = dialog->ResultTick;
    result.value = dialog->ResultValue;
    result.value2 = dialog->ResultValue2;
    result.message = dialog->ResultMessage;
    result.selected = dialog->ResultSelected;
    result.opened = dialog->Opened;
  }
  dialog->Free();
  return ok;
}

// Finds the event the dialog opened after other edits may have moved it. The search goes outward
// from index, checking index, then index - 1 and index + 1, and so on, for an event equal in
// track, tick, both gates and message. Returns -1 when none matches; an index outside the list
// starts the search at 0.
int FindEditedEvent(const Song& song, int index, const EventPack& opened) {
  auto holds = [&](int i) {
    const EventPack* e = song.GetEvent(i);
    return e != nullptr && e->Track == opened.Track && e->Tick == opened.Tick && e->Gate == opened.Gate &&
           e->Gate2 == opened.Gate2 && e->Message == opened.Message;
  };
  const int count = song.GetEventCount();
  if (index < 0 || index >= count) index = 0;
  for (int d = 0; index - d >= 0 || index + d < count; ++d) {
    if (holds(index - d)) return index - d;
    if (d > 0 && holds(index + d)) return index + d;
  }
  return -1;
}

void ShowEditedEventGone() {
  vcl::Application->MessageBox("The event was changed or deleted while the dialog was open; the edit was not stored.",
                               GetUIText(0x40130000), vcl::MB_OK | vcl::MB_ICONEXCLAMATION);
}

}  // namespace tw
