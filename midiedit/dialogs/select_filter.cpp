/*
 * Builds the modal "Select with filter" form and turns its controls into a SelectFilter that
 * ApplySelectFilter runs over the song. RunSelectByFilter creates the form and shows it. FormShow
 * sets captions and calls Reset to restore defaults. Bu_OKClick reads every control into Filter
 * and clears Cancelled. Only after the form is freed is the filter applied. The apply step tests
 * each event on a shown track against the common criteria (track, position, channel, beat, tick in
 * beat) and then against its kind's own criteria in PassesKind.
 */
#include "midiedit/dialogs/select_filter.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

#include "core/edit/common_helpers.h"
#include "core/texts/ui_text.h"
#include "midiedit/dialogs/live_trial.h"
#include "shell/dialogs/dialog_parts.h"
#include "shell/fonts.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {

using F = SelectFilter;

constexpr int kRowHeight = 21;

// Text ids of the kind boxes, in SelectFilter::Kind order.
constexpr int32_t kKindText[F::kKinds] = {0x7F000010, 0x7F000011, 0x7F000012, 0x7F000013, 0x7F000014,
                                          0x7F000015, 0x7F000016, 0x7F000018, 0x7F00001A, 0x7F000019};
constexpr const char* kKindCaption[F::kKinds] = {"Note",          "Poly after touch", "Control change",
                                                 "Program change", "After touch",      "Pitch bend",
                                                 "Special",        "Tempo",            "Meter", "Key"};
// The ten special kinds of the bank, in kind order.
constexpr int32_t kSpecialText[10] = {0x7F00001B, 0x7F00001C, 0x7F00001D, 0x7F00001E, 0x7F00001F,
                                      0x7F000020, 0x7F000021, 0x7F000022, 0x7F000023, 0x7F000024};
constexpr const char* kSpecialCaption[10] = {"System Ex.", "Text",   "Copyright", "Seq. name", "Inst. name",
                                             "Lyrics",     "Marker", "Cue",       "Wave file", "MCI"};

// Inclusive test XORed with the Not flag; for example, with lo 60, hi 72 and Not set, the value 64
// fails and 80 passes.
bool InRange(const SelectFilter& f, int criterion, int64_t value) {
  const bool in = value >= f.FilterLo[static_cast<size_t>(criterion)] && value <= f.FilterHi[static_cast<size_t>(criterion)];
  return in != (f.NotFlags[static_cast<size_t>(criterion)] != 0);
}

bool Kind(const SelectFilter& f, int kind) { return f.KindFlags[static_cast<size_t>(kind)] != 0; }

// Whether an event of a shown track passes the kind and its own criteria.
bool PassesKind(const Song& song, const SelectFilter& f, const EventPack& e) {
  // Status is in the low byte, data 1 and data 2 in the next two bytes, and a note's off velocity
  // in the top byte.
  const uint32_t status = e.Message & 0xFF;
  const int d1 = static_cast<int>(e.Message >> 8 & 0xFF);
  const int d2 = static_cast<int>(e.Message >> 16 & 0xFF);
  // Every status below 0x90 passes without any kind or criterion check.
  if (status < 0x90) return true;
  switch (status & 0xF0) {
    case 0x90:
      return Kind(f, F::kNote) && InRange(f, F::kNoteNumber, d1) && InRange(f, F::kDuration, e.Gate) &&
             InRange(f, F::kOnVelocity, d2) && InRange(f, F::kOffVelocity, e.Message >> 24);
    case 0xA0: return Kind(f, F::kPolyPressure) && InRange(f, F::kPolyNote, d1) && InRange(f, F::kPolyValue, d2);
    case 0xB0:
      return Kind(f, F::kControl) && InRange(f, F::kControlNumber, d1) && InRange(f, F::kControlValue, d2);
    case 0xC0: return Kind(f, F::kProgram) && InRange(f, F::kProgramNumber, d1);
    case 0xD0: return Kind(f, F::kPressure) && InRange(f, F::kPressureValue, d1);
    // Joins the two 7-bit data bytes and centres them; d1 0 with d2 64 gives 0, and d1 127 with d2
    // 127 gives 8191.
    case 0xE0: return Kind(f, F::kPitchBend) && InRange(f, F::kBend, d1 + d2 * 128 - 8192);
    default: break;
  }
  // For statuses 0xF0 and above, data bytes 1 and 2 together pick key, tempo or meter; anything
  // else is treated as a special event.
  switch (e.Message >> 8 & 0xFFFF) {
    case 0x0259: return Kind(f, F::kKey);
    case 0x0351: return Kind(f, F::kTempo) && InRange(f, F::kTempoValue, e.Gate);
    case 0x0458: return Kind(f, F::kMeter);
    default: {
      int kind = -1;
      std::string name, data;
      // Gate is used as the bank index; kind starts at -1 before the lookup fills it.
      song.GetSysExEntry(e.Gate, kind, name, data);
      return Kind(f, F::kSpecial) && InRange(f, F::kSpecialKind, kind);
    }
  }
}

}  // namespace

// A single pass over all events: every event's Selected byte is rewritten, and then the selection
// flag is set and the change committed.
void ApplySelectFilter(Song& song, const SelectFilter& f, const ShownTracks& shown) {
  const int count = song.GetEventCount();
  // An empty song returns before any flag is set or the change is committed.
  if (count == 0) return;
  HourGlass hourglass;
  {
    // The guard's scope ends before the flag is set and the change committed.
    EditGuard guard(song.SequencerBusy);
    for (int i = 0; i < count; ++i) {
      EventPack* e = song.GetEvent(i);
      // In Or mode the event's current selection is the starting value, so it is kept; in New and
      // And modes the event starts deselected, and that includes events on tracks that are not
      // shown.
      int r = f.SelectMode == 1 ? e->Selected : 0;
      // Tracks outside 0..kTrackSlots-1, and tracks that are not shown, are never tested and keep
      // the starting value.
      if (e->Track >= 0 && e->Track < kTrackSlots && shown[static_cast<size_t>(e->Track)] != 0) {
        // In And mode only events that are already selected can pass; for example, a selected note
        // outside the channel range ends up deselected.
        const bool d = f.SelectMode == 2 ? e->Selected != 0 : true;
        int measure = 1, beat = 1, tickInBeat = 0;
        // Only beat and tickInBeat are used from the conversion; measure is not used.
        song.TickToMBT(e->Tick, measure, beat, tickInBeat);
        const bool c = d && InRange(f, F::kTrack, e->Track) && InRange(f, F::kPosition, e->Tick) &&
                       InRange(f, F::kChannel, e->Message & 0x0F) && InRange(f, F::kBeat, beat) &&
                       InRange(f, F::kTickInBeat, tickInBeat);
        // ORs bit 0, so in Or mode an event that was already selected stays selected.
        if (c && PassesKind(song, f, *e)) r |= 1;
      }
      e->Selected = static_cast<uint8_t>(r);
    }
  }
  song.SetMidiEditFlag(MidiEditFlag::Selection, kEventTarget, true);
  song.CommitSongChanges();
}

// ---------------------------------------------------------------- the dialog

TFo_SeFilter::TFo_SeFilter(vcl::TComponent* owner, Song& song) : vcl::TForm(owner), Notes(this), song_(song) {
  SetBorderStyle(vcl::bsDialog);
  SetFormStyle(vcl::fsStayOnTop);
  SetPosition(vcl::poOwnerFormCenter);
  SetCaption("Select with filter");
  SetClientSize(633, 268);
  // Build must create the special lists before the OnCreate handler fills them.
  Build();
  // Each special list gets ten captions, in the order of kSpecialText; the ids come from UI text,
  // with the English words as fallback.
  OnCreate = [this](vcl::TObject*) {
    SetDialogFont(*Font());
    for (vcl::TComboBox* list : {Co_SpL, Co_SpR}) {
      list->Items()->Clear();
      for (int k = 0; k < 10; ++k) list->Items()->Add(UITextOr(kSpecialText[k], kSpecialCaption[k]));
    }
  };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  CloseOnEscape(*this);
}

// The left up-down starts at min and the right one at max, so a new range covers everything. The
// row layout is left edit, "to" at 20 pixels past it, then the right edit at 36 pixels past it.
TFo_SeFilter::Range TFo_SeFilter::MakeRange(vcl::TWinControl* parent, int left, int top, int min, int max,
                                            int editWidth) {
  Range r;
  r.editL = NewControl<vcl::TEdit>(this, parent, left, top, editWidth, kRowHeight);
  r.upDownL = AddUpDown(this, parent, r.editL, min, max, min);
  auto* to = NewControl<vcl::TLabel>(this, parent, left + editWidth + 20, top + 3, 14, 16, "to");
  CaptionFromText(*to, 0x40250015);
  r.editR = NewControl<vcl::TEdit>(this, parent, left + editWidth + 36, top, editWidth, kRowHeight);
  r.upDownR = AddUpDown(this, parent, r.editR, min, max, max);
  return r;
}

void TFo_SeFilter::Build() {
  // The text id is stored in the label's tag, which FormShow reads through CaptionsFromTags.
  auto label = [this](vcl::TWinControl* parent, int left, int top, int32_t id, const char* own) {
    auto* l = NewControl<vcl::TLabel>(this, parent, left, top + 3, 60, 16, own);
    l->SetTag(id);
    return l;
  };
  // Saves the box at its criterion index, which is the order Bu_OKClick reads NotFlags in.
  auto notBox = [this](vcl::TWinControl* parent, int criterion, int left, int top) {
    auto* box = NewControl<vcl::TCheckBox>(this, parent, left, top + 2, 48, 18, "Not");
    NotBoxes[static_cast<size_t>(criterion)] = box;
  };
  // Track: a text stepped through "Tem", "Met", "Key", 1 .. 256.
  label(this, 8, 8, 0x7F000002, "Track:");
  Ed_TrackL = NewControl<vcl::TEdit>(this, this, 72, 8, 40, kRowHeight);
  // The track up-downs have no associated edit; their clicks step the text through StepTrack
  // instead.
  Sc_TrackL = NewControl<vcl::TUpDown>(this, this, 112, 8, 16, kRowHeight);
  NewControl<vcl::TLabel>(this, this, 132, 11, 14, 16, "to")->SetTag(0x40250015);
  Ed_TrackR = NewControl<vcl::TEdit>(this, this, 148, 8, 40, kRowHeight);
  Sc_TrackR = NewControl<vcl::TUpDown>(this, this, 188, 8, 16, kRowHeight);
  Sc_TrackL->OnClick = [this](vcl::TObject*, vcl::TUDBtnType b) { StepTrack(Ed_TrackL, b); };
  Sc_TrackR->OnClick = [this](vcl::TObject*, vcl::TUDBtnType b) { StepTrack(Ed_TrackR, b); };
  notBox(this, F::kTrack, 212, 8);

  label(this, 320, 8, 0x7F000003, "Channel:");
  Channel = MakeRange(this, 392, 8, 1, 16, 32);
  notBox(this, F::kChannel, 540, 8);

  label(this, 8, 34, 0x40250001, "Pos:");
  const int widths[3] = {40, 24, 36};
  const int mins[3] = {1, 1, 0};
  const int maxs[3] = {9999, 99, 3839};
  // Each field moves x by its width plus 18. The left side puts fields at 72, 130 and 172, "to" at
  // 226, and the right side at 244, 302 and 344, so the Not box lands at 402.
  int x = 72;
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < 3; ++i) {
      vcl::TEdit* edit = NewControl<vcl::TEdit>(this, this, x, 34, widths[i], kRowHeight);
      vcl::TUpDown* upDown = AddUpDown(this, this, edit, mins[i], maxs[i], side == 0 ? mins[i] : maxs[i]);
      if (side == 0) {
        Position[static_cast<size_t>(i)].editL = edit;
        Position[static_cast<size_t>(i)].upDownL = upDown;
      } else {
        Position[static_cast<size_t>(i)].editR = edit;
        Position[static_cast<size_t>(i)].upDownR = upDown;
      }
      x += widths[i] + 18;
    }
    if (side == 0) {
      NewControl<vcl::TLabel>(this, this, x, 37, 14, 16, "to")->SetTag(0x40250015);
      x += 18;
    }
  }
  notBox(this, F::kPosition, x + 4, 34);

  label(this, 8, 60, 0x40250002, "Beat:");
  Beat2 = MakeRange(this, 72, 60, 1, 99, 32);
  notBox(this, F::kBeat, 212, 60);
  label(this, 320, 60, 0x40250003, "Tick:");
  Tick2 = MakeRange(this, 392, 60, 0, 3839, 40);
  notBox(this, F::kTickInBeat, 540, 60);

  Gr_Event = NewControl<vcl::TGroupBox>(this, this, 8, 88, 304, 116, "Event");
  for (int k = 0; k < F::kKinds; ++k) {
    // Two columns of five: k / 5 picks the column and k % 5 the row; for example, Tempo (k 7) goes
    // in column 1, row 2.
    KindBoxes[static_cast<size_t>(k)] = NewControl<vcl::TCheckBox>(this, Gr_Event, 8 + (k / 5) * 150,
                                                                    16 + (k % 5) * 18, 146, 18, kKindCaption[k]);
  }
  Bu_AllON = NewControl<vcl::TButton>(this, this, 8, 208, 72, 22, "All on");
  Bu_AllOff = NewControl<vcl::TButton>(this, this, 84, 208, 72, 22, "All off");
  Bu_AllON->OnClick = [this](vcl::TObject*) { Reset(true); };
  Bu_AllOff->OnClick = [this](vcl::TObject*) { Reset(false); };
  Ra_All = NewControl<vcl::TRadioButton>(this, this, 8, 240, 80, 18, "New");
  Ra_Or = NewControl<vcl::TRadioButton>(this, this, 92, 240, 80, 18, "Or");
  Ra_Only = NewControl<vcl::TRadioButton>(this, this, 176, 240, 80, 18, "And");

  PC_ = NewControl<vcl::TPageControl>(this, this, 320, 88, 305, 140);
  const int32_t pageText[8] = {0x7F000010, 0x4025000D, 0x4025000E, 0x4025000F,
                               0x7F000014, 0x40250010, 0x7F000016, 0x7F000018};
  const char* pageCaption[8] = {"Note", "Poly ATT", "Control", "Program", "After touch", "Pitch", "Special", "Tempo"};
  // Each page's text id is kept in its tag so that FormShow can caption it; meter and key have no
  // page.
  for (int p = 0; p < 8; ++p) {
    auto* page = new vcl::TTabSheet(this);
    page->SetPageControl(PC_);
    page->SetCaption(pageCaption[p]);
    page->SetTag(pageText[p]);
    Pages[static_cast<size_t>(p)] = page;
  }
  // Rows are 26 pixels apart on the page, with the label, the range and the Not box on one row.
  auto pageRange = [&](int page, int row, int32_t labelId, const char* own, int criterion, int min, int max) {
    vcl::TTabSheet* sheet = Pages[static_cast<size_t>(page)];
    label(sheet, 6, 8 + row * 26, labelId, own);
    Range r = MakeRange(sheet, 96, 8 + row * 26, min, max, 44);
    notBox(sheet, criterion, 246, 8 + row * 26);
    return r;
  };
  NoteNO = pageRange(kNotePage, 0, 0x40250011, "Note NO.:", F::kNoteNumber, 0, 127);
  Dur = pageRange(kNotePage, 1, 0x40250012, "Duration:", F::kDuration, 1, 32767);
  OnVel = pageRange(kNotePage, 2, 0x40250013, "On velocity:", F::kOnVelocity, 1, 127);
  OffVel = pageRange(kNotePage, 3, 0x40250014, "Off velocity:", F::kOffVelocity, 1, 127);
  PATTNO = pageRange(kPolyPage, 0, 0x40250011, "Note NO.:", F::kPolyNote, 0, 127);
  PATT = pageRange(kPolyPage, 1, 0x7F000005, "Value:", F::kPolyValue, 0, 127);
  CNO = pageRange(kCtrlPage, 0, 0x40250006, "Control NO.:", F::kControlNumber, 0, 127);
  // Row 2 is used because row 1 (y 34) holds the controller-name lists.
  Con = pageRange(kCtrlPage, 2, 0x7F000005, "Value:", F::kControlValue, 0, 127);
  PRG = pageRange(kProgPage, 0, 0x7F000005, "Value:", F::kProgramNumber, 0, 127);
  ATT = pageRange(kPressurePage, 0, 0x7F000005, "Value:", F::kPressureValue, 0, 127);
  Pitch = pageRange(kPitchPage, 0, 0x7F000005, "Value:", F::kBend, -8192, 8191);
  Tempo = pageRange(kTempoPage, 0, 0x7F000005, "Value:", F::kTempoValue, 5, 500);

  // The note fields show names; their up-downs are not tied to the edits.
  for (Range* r : {&NoteNO, &PATTNO}) {
    // With the associates detached, NoteFields handles these edits. Add order fixes its indices: 0
    // and 1 for NoteNO, 2 and 3 for PATTNO, which Reset and Bu_OKClick use.
    r->upDownL->SetAssociate(nullptr);
    r->upDownR->SetAssociate(nullptr);
    Notes.Add(r->editL, r->upDownL);
    Notes.Add(r->editR, r->upDownR);
  }

  // Controller numbers: a list of names beside each edit, kept in step.
  vcl::TTabSheet* ctrl = Pages[kCtrlPage];
  Co_CNOL = NewControl<vcl::TComboBox>(this, ctrl, 6, 34, 140, kRowHeight);
  Co_CNOR = NewControl<vcl::TComboBox>(this, ctrl, 150, 34, 140, kRowHeight);
  // Each pair keeps a name list and a CNO up-down in step.
  for (auto [list, upDown, edit] : {std::tuple{Co_CNOL, CNO.upDownL, CNO.editL}, std::tuple{Co_CNOR, CNO.upDownR, CNO.editR}}) {
    list->SetStyle(vcl::csDropDownList);
    list->SetDropDownCount(24);
    // An item index of -1 (nothing chosen) leaves the up-down unchanged.
    list->OnChange = [list, upDown](vcl::TObject*) {
      if (list->ItemIndex() >= 0) upDown->SetPosition(list->ItemIndex());
    };
    // The list index follows the up-down's value whenever the edit changes.
    edit->OnChange = [list, upDown](vcl::TObject*) { list->SetItemIndex(UpDownValue(*upDown)); };
  }

  vcl::TTabSheet* special = Pages[kSpecialPage];
  label(special, 6, 8, 0x40250007, "Special type:");
  Co_SpL = NewControl<vcl::TComboBox>(this, special, 6, 34, 120, kRowHeight);
  NewControl<vcl::TLabel>(this, special, 132, 37, 14, 16, "to")->SetTag(0x40250015);
  Co_SpR = NewControl<vcl::TComboBox>(this, special, 150, 34, 120, kRowHeight);
  for (vcl::TComboBox* list : {Co_SpL, Co_SpR}) {
    list->SetStyle(vcl::csDropDownList);
    // Ten rows, one for each special kind that OnCreate adds.
    list->SetDropDownCount(10);
  }
  notBox(special, F::kSpecialKind, 246, 8);

  const OkCancel buttons = AddOkCancel(this, 625, 236);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
}

void TFo_SeFilter::FormShow(vcl::TObject* /*Sender*/) {
  // Captions are applied on every show, from the text ids kept in tags and from fixed ids.
  CaptionFromText(*this, 0x40250000);
  CaptionsFromTags(*this);
  for (vcl::TTabSheet* page : Pages) CaptionFromText(*page, static_cast<int32_t>(page->Tag()));
  for (vcl::TCheckBox* box : NotBoxes) CaptionFromText(*box, 0x40250004);
  for (int k = 0; k < F::kKinds; ++k) CaptionFromText(*KindBoxes[static_cast<size_t>(k)], kKindText[k]);
  CaptionFromText(*Gr_Event, 0x40250005);
  CaptionFromText(*Bu_AllON, 0x4025000B);
  CaptionFromText(*Bu_AllOff, 0x4025000C);
  CaptionFromText(*Ra_All, 0x40250008);
  CaptionFromText(*Ra_Or, 0x40250009);
  CaptionFromText(*Ra_Only, 0x4025000A);
  CaptionFromText(*Bu_Cancel, 0x7F000000);
  // Set again on each show, so closing without OK always reads as cancelled.
  Cancelled = 1;
  for (vcl::TComboBox* list : {Co_CNOL, Co_CNOR}) {
    list->Items()->Clear();
    // Refilled on each show with 128 controller names, one per index, so an index equals the
    // controller number.
    for (int n = 0; n < 128; ++n) list->Items()->Add(ControllerName(n));
  }
  Ra_All->SetChecked(true);
  PC_->SetActivePage(Pages[kNotePage]);
  // Reset(false) clears every kind, and then Note alone is checked; together with Ra_All this
  // gives a fresh "New" note selection.
  Reset(false);
  KindBoxes[F::kNote]->SetChecked(true);
}

void TFo_SeFilter::SetRange(const Range& r, int lo, int hi) {
  r.upDownL->SetPosition(lo);
  r.upDownR->SetPosition(hi);
}

void TFo_SeFilter::Reset(bool kindsOn) {
  for (vcl::TCheckBox* box : NotBoxes) box->SetChecked(false);
  // The track range is set as text, from "Tem" up to "256", because the track up-downs have no
  // associate.
  Ed_TrackL->SetText("Tem");
  Ed_TrackR->SetText("256");
  const int lows[3] = {1, 1, 0};
  const int highs[3] = {9999, 99, 3839};
  for (int i = 0; i < 3; ++i) SetRange(Position[static_cast<size_t>(i)], lows[i], highs[i]);
  SetRange(Channel, 1, 16);
  SetRange(Beat2, 1, 99);
  SetRange(Tick2, 0, 3839);
  Notes.Set(0, 0);
  Notes.Set(1, 127);
  // A low of 0 shows the field's minimum.
  SetRange(Dur, 0, 30720);
  SetRange(OnVel, 0, 127);
  SetRange(OffVel, 0, 127);
  Notes.Set(2, 0);
  Notes.Set(3, 127);
  SetRange(PATT, 0, 127);
  Co_CNOL->SetItemIndex(0);
  Co_CNOR->SetItemIndex(127);
  SetRange(CNO, 0, 127);
  SetRange(Con, 0, 127);
  SetRange(PRG, 0, 127);
  SetRange(ATT, 0, 127);
  SetRange(Pitch, -8192, 8191);
  SetRange(Tempo, 0, 127);
  Co_SpL->SetItemIndex(0);
  // Indices 0 to 9 span all ten special kinds.
  Co_SpR->SetItemIndex(9);
  for (vcl::TCheckBox* box : KindBoxes) box->SetChecked(kindsOn);
}

void TFo_SeFilter::StepTrack(vcl::TEdit* edit, vcl::TUDBtnType button) {
  edit->SetText(StepTrackText(edit->Text(), button));
}

// Reads the up-down value as 16-bit signed; for example, 65535 gives -1.
int TFo_SeFilter::Value(vcl::TUpDown* upDown) { return static_cast<int16_t>(UpDownValue(*upDown)); }

void TFo_SeFilter::Bu_OKClick(vcl::TObject* /*Sender*/) {
  Cancelled = 0;
  SelectFilter f;
  for (int k = 0; k < F::kKinds; ++k) f.KindFlags[static_cast<size_t>(k)] = KindBoxes[static_cast<size_t>(k)]->Checked();
  for (int c = 0; c < F::kCriteria; ++c) f.NotFlags[static_cast<size_t>(c)] = NotBoxes[static_cast<size_t>(c)]->Checked();
  // Sorts each pair, so reversed entries still form a range; for example, channels 9 to 3 are
  // stored as 2 to 8.
  auto setBounds = [&f](int criterion, int lo, int hi) {
    f.FilterLo[static_cast<size_t>(criterion)] = std::min(lo, hi);
    f.FilterHi[static_cast<size_t>(criterion)] = std::max(lo, hi);
  };
  auto range = [&setBounds](int criterion, const Range& r) { setBounds(criterion, Value(r.upDownL), Value(r.upDownR)); };
  // Track texts go through TrackSlotOfText, with 3 on the left and 258 on the right as its second
  // argument.
  setBounds(F::kTrack, TrackSlotOfText(Ed_TrackL->Text(), 3), TrackSlotOfText(Ed_TrackR->Text(), 258));
  // The measure, beat and tick fields of each side are converted to an absolute tick through the
  // song.
  setBounds(F::kPosition,
            song_.MBTToTick(Value(Position[0].upDownL), Value(Position[1].upDownL), Value(Position[2].upDownL)),
            song_.MBTToTick(Value(Position[0].upDownR), Value(Position[1].upDownR), Value(Position[2].upDownR)));
  // Subtracting 1 moves the shown 1..16 to the 0..15 channel nibble that PassesKind compares.
  setBounds(F::kChannel, Value(Channel.upDownL) - 1, Value(Channel.upDownR) - 1);
  range(F::kBeat, Beat2);
  range(F::kTickInBeat, Tick2);
  setBounds(F::kNoteNumber, Notes.Note(0), Notes.Note(1));
  range(F::kDuration, Dur);
  range(F::kOnVelocity, OnVel);
  range(F::kOffVelocity, OffVel);
  setBounds(F::kPolyNote, Notes.Note(2), Notes.Note(3));
  range(F::kPolyValue, PATT);
  // The controller range is taken from the name lists' indices rather than from CNO's up-downs.
  setBounds(F::kControlNumber, Co_CNOL->ItemIndex(), Co_CNOR->ItemIndex());
  range(F::kControlValue, Con);
  range(F::kProgramNumber, PRG);
  range(F::kPressureValue, ATT);
  range(F::kBend, Pitch);
  range(F::kTempoValue, Tempo);
  setBounds(F::kSpecialKind, Co_SpL->ItemIndex(), Co_SpR->ItemIndex());
  // Or gives 1 and And (Ra_Only) gives 2; otherwise New gives 0.
  f.SelectMode = Ra_Or->Checked() ? 1 : Ra_Only->Checked() ? 2 : 0;
  Filter = f;
  // Filter and Cancelled are both set before the modal result closes the form.
  SetModalResult(vcl::mrOk);
}

bool RunSelectByFilter(vcl::TComponent* owner, const ShownTracks& shown, Song& song) {
  auto* dialog = vcl::CreateForm<TFo_SeFilter>(owner, song);
  dialog->ShowModal();
  const bool ok = dialog->Cancelled == 0;
  // The filter is copied out because the dialog is freed on the next line.
  const SelectFilter filter = dialog->Filter;
  dialog->Free();
  // Applied only after the dialog is gone; a cancelled dialog leaves the song unchanged.
  if (ok) ApplySelectFilter(song, filter, shown);
  return ok;
}

}  // namespace tw
