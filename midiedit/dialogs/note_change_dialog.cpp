/*
 * Builds and drives the event change dialog: a channel group above a page control whose note page
 * has one row per note parameter and whose control page maps one controller-like kind to another.
 * Every control's change handler goes to EditChange, which fixes which note field is visible and,
 * unless the trial is still loading, calls Apply. Apply wraps one ChangeNotes or ChangeEvents
 * call, chosen by the active page, in StartTrial and EndTrial, so each change replaces the
 * previous trial. FormShow resets every field while Loading is true, and only then applies a
 * neutral trial and lets changes through.
 */
#include "midiedit/dialogs/note_change_dialog.h"

#include <algorithm>
#include <string>

#include "core/edit/edit_operations.h"
#include "core/texts/ui_text.h"
#include "shell/dialogs/dialog_parts.h"
#include "shell/fonts.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {

// Both arrays follow the Mode order (set, max, min, scale, add), so index m gives button m both
// its text id and its caption.
constexpr int32_t kModeText[5] = {0x401D000B, 0x401D000D, 0x401D000E, 0x401D000F, 0x401D000C};
constexpr const char* kModeCaption[5] = {"Set", "Max", "Min", "Scale", "Add"};

}  // namespace

TFo_NoteC::TFo_NoteC(vcl::TComponent* owner, Sequencer& seq)
    : vcl::TForm(owner), Trial(this, seq, this, vcl::Rect(380, 14, 452, 36)), Notes(this), seq_(seq) {
  SetUpEditDialogFrame(*this, "Change Event", 460, 396);
  Build();
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
}

void TFo_NoteC::Build() {
  GB_Channel = NewControl<vcl::TGroupBox>(this, this, 8, 4, 300, 50, "Channel");
  GB_Channel->SetTag(0x401D0000);
  Ra_SetCh = NewControl<vcl::TRadioButton>(this, GB_Channel, 8, 20, 70, 18, "Set");
  Ra_SetCh->SetTag(0x401D000B);
  Ra_AddCh = NewControl<vcl::TRadioButton>(this, GB_Channel, 80, 20, 70, 18, "Add");
  Ra_AddCh->SetTag(0x401D000C);
  Ch = AddValueField(this, GB_Channel, 160, 18, 48, -15, 16, 0);
  for (vcl::TRadioButton* r : {Ra_SetCh, Ra_AddCh}) r->OnClick = [this](vcl::TObject*) { EditChange(); };
  Ch.Ed->OnChange = [this](vcl::TObject*) { EditChange(); };

  PC_EC = NewControl<vcl::TPageControl>(this, this, 8, 60, 444, 296);
  TS_Note = new vcl::TTabSheet(this);
  TS_Note->SetPageControl(PC_EC);
  TS_Note->SetCaption("Note");
  TS_Ctrl = new vcl::TTabSheet(this);
  TS_Ctrl->SetPageControl(PC_EC);
  TS_Ctrl->SetCaption("Control");
  // Switching pages reapplies, because Apply chooses ChangeNotes or ChangeEvents by the active
  // page.
  PC_EC->OnChange = [this](vcl::TObject*) { EditChange(); };
  BuildNotePage();
  BuildControlPage();

  const OkCancel buttons = AddOkCancel(this, 452, 364);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;
  Bu_Cancel->SetCancel(false);  // Escape closes through the form and keeps the change
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
  Bu_Cancel->OnClick = [this](vcl::TObject* s) { Bu_CancelClick(s); };
}

void TFo_NoteC::BuildNotePage() {
  struct RowSpec {
    int32_t id;
    const char* own;
    int min, max;
  } rows[5] = {{0, "", 0, 0},
               {0x401D0002, "Note NO.", 0, 127},
               {0x401D0003, "Note on velocity", -127, 127},
               {0x401D0004, "Duration", -32768, 32767},
               {0x401D0005, "Note off velocity", -127, 127}};
  for (size_t r = kNoteRow; r <= kOffVelocityRow; ++r) {
    // Rows stack 66 px apart, so the duration row (r = 3) sits at 4 + 2 * 66 = 136.
    auto* g = NewControl<vcl::TGroupBox>(this, TS_Note, 4, 4 + static_cast<int>(r - 1) * 66, 430, 62, rows[r].own);
    g->SetTag(rows[r].id);
    RowGroup[r] = g;
    for (int m = 0; m < 5; ++m) {
      RowMode[r][static_cast<size_t>(m)] =
          NewControl<vcl::TRadioButton>(this, g, 8 + m * 66, 16, 64, 18, kModeCaption[m]);
      RowMode[r][static_cast<size_t>(m)]->SetTag(kModeText[m]);
      RowMode[r][static_cast<size_t>(m)]->OnClick = [this](vcl::TObject*) { EditChange(); };
    }
    RowRandom[r] = NewControl<vcl::TCheckBox>(this, g, 340, 16, 84, 18, "Random");
    RowRandom[r]->SetTag(0x401D0010);
    RowRandom[r]->OnClick = [this](vcl::TObject*) { EditChange(); };
    RowValue[r] = AddValueField(this, g, 8, 36, 64, rows[r].min, rows[r].max, 0);
    NewControl<vcl::TLabel>(this, g, 148, 39, 12, 16, "%");
    RowPercent[r] = AddValueField(this, g, 164, 36, 48, -999, 999, 100);
    RowPercent[r].Ed->OnChange = [this](vcl::TObject*) { EditChange(); };
    if (r == kNoteRow) {
      // The up-down is detached from its edit, so that NoteFields can show a note name in the
      // read-only edit and hold the range 0..127 itself.
      RowValue[r].Sc->SetAssociate(nullptr);
      Notes.Add(RowValue[r].Ed, RowValue[r].Sc, [this] { EditChange(); });
      // NoteNO2 sits on the same spot as the note field, and ShowNoteValueField shows exactly one
      // of the two.
      NoteNO2 = AddValueField(this, g, 8, 36, 64, -127, 127, 0);
      NoteNO2.Ed->OnChange = [this](vcl::TObject*) { EditChange(); };
    } else {
      RowValue[r].Ed->OnChange = [this](vcl::TObject*) { EditChange(); };
    }
  }
}

void TFo_NoteC::BuildControlPage() {
  auto label = [this](int left, int top, int32_t id, const char* own) {
    NewControl<vcl::TLabel>(this, TS_Ctrl, left, top + 3, 48, 16, own)->SetTag(id);
  };
  label(8, 12, 0x401D0007, "From:");
  Co_EFrom = NewControl<vcl::TComboBox>(this, TS_Ctrl, 60, 12, 200, 21);
  label(8, 42, 0x401D0008, "To:");
  Co_ETo = NewControl<vcl::TComboBox>(this, TS_Ctrl, 60, 42, 200, 21);
  for (vcl::TComboBox* list : {Co_EFrom, Co_ETo}) {
    list->SetStyle(vcl::csDropDownList);
    list->SetDropDownCount(24);
  }
  Co_EFrom->OnChange = [this](vcl::TObject*) {
    // A newly chosen source kind also becomes the destination, so by default the kind is kept and
    // only values change.
    Co_ETo->SetItemIndex(Co_EFrom->ItemIndex());
    EditChange();
  };
  Co_ETo->OnChange = [this](vcl::TObject*) { EditChange(); };
  for (int side = 0; side < 2; ++side) {
    const int top = 12 + side * 30;
    label(272, top, 0x401D0009, "Note:");
    auto* edit = NewControl<vcl::TEdit>(this, TS_Ctrl, 320, top, 56, 21);
    auto* upDown = NewControl<vcl::TUpDown>(this, TS_Ctrl, 376, top, 16, 21);
    // Notes index 1 is placed on the From row and index 2 on the To row, the order in which Apply
    // reads them.
    Notes.Add(edit, upDown, [this] { EditChange(); });
  }
  auto* g = NewControl<vcl::TGroupBox>(this, TS_Ctrl, 4, 76, 430, 62, "Value");
  g->SetTag(0x401D000A);
  for (int m = 0; m < 5; ++m) {
    CtrlMode[static_cast<size_t>(m)] = NewControl<vcl::TRadioButton>(this, g, 8 + m * 66, 16, 64, 18, kModeCaption[m]);
    CtrlMode[static_cast<size_t>(m)]->SetTag(kModeText[m]);
    CtrlMode[static_cast<size_t>(m)]->OnClick = [this](vcl::TObject*) { EditChange(); };
  }
  Ch_RndVal = NewControl<vcl::TCheckBox>(this, g, 340, 16, 84, 18, "Random");
  Ch_RndVal->SetTag(0x401D0010);
  Ch_RndVal->OnClick = [this](vcl::TObject*) { EditChange(); };
  Val = AddValueField(this, g, 8, 36, 64, -32768, 32767, 0);
  NewControl<vcl::TLabel>(this, g, 148, 39, 12, 16, "%");
  Scale = AddValueField(this, g, 164, 36, 48, -999, 999, 100);
  for (const ValueField* f : {&Val, &Scale}) f->Ed->OnChange = [this](vcl::TObject*) { EditChange(); };
}

void TFo_NoteC::FormShow(vcl::TObject* /*Sender*/) {
  CaptionsFromTags(*this);
  CaptionFromText(*TS_Note, 0x401D0001);
  CaptionFromText(*TS_Ctrl, 0x401D0006);
  CaptionFromText(*Trial.Bu_Preview, 0x40180003);
  CaptionFromText(*Bu_Cancel, 0x7F000000);
  const int32_t suffix[3] = {0x130, 0x131, 0x132};
  const char* own[3] = {" - Track", " - Measure", " - Event"};
  // Tag is held to 0..2 before it picks the caption suffix.
  const int scope = std::clamp(Tag(), 0, 2);
  SetCaption(UITextOr(0x401D0F00, "Change Event") + UITextOr(suffix[scope], own[scope]));

  // All the resets below run while Trial.Loading is still true, so their change events only update
  // visibility and apply nothing.
  Ra_AddCh->SetChecked(true);
  Ch.Set(0);
  for (size_t r = kNoteRow; r <= kOffVelocityRow; ++r) {
    RowMode[r][kAdd]->SetChecked(true);
    RowRandom[r]->SetChecked(false);
    RowValue[r].Set(0);
    RowPercent[r].Set(100);
  }
  Notes.Set(0, 60);
  NoteNO2.Set(0);
  CtrlMode[kAdd]->SetChecked(true);
  Val.Set(0);
  Scale.Set(100);
  for (vcl::TComboBox* list : {Co_EFrom, Co_ETo}) {
    list->Items()->Clear();
    // Indexes 0..127 are controller numbers, followed by 128 poly aftertouch, 129 aftertouch and
    // 130 pitch bend.
    for (int n = 0; n < 128; ++n) list->Items()->Add(ControllerName(n));
    list->Items()->Add(UITextOr(0x7F000011, "Poly after touch"));
    list->Items()->Add(UITextOr(0x7F000014, "After touch"));
    list->Items()->Add(UITextOr(0x7F000015, "Pitch bend"));
    list->SetItemIndex(0);
  }
  Notes.Set(1, 60);
  Notes.Set(2, 60);
  PC_EC->SetActivePage(TS_Note);
  ShowNoteValueField();
  Apply();  // a neutral change, so Cancel has a step to return to
  Trial.Loading = false;
}

int TFo_NoteC::ModeOf(const std::array<vcl::TRadioButton*, 5>& buttons, const vcl::TCheckBox* random) {
  // With no button checked the mode falls back to add; otherwise the last checked button wins.
  // Random adds 10, so scale at random gives 3 + 10 = 13.
  int mode = kAdd;
  for (int m = 0; m < 5; ++m) {
    if (buttons[static_cast<size_t>(m)]->Checked()) mode = m;
  }
  return mode + (random->Checked() ? 10 : 0);
}

void TFo_NoteC::ShowNoteValueField() {
  // The note row holds a note in modes set, maximum and minimum, an offset
  // in mode add (scale takes only the percentage).
  const bool add = RowMode[kNoteRow][kAdd]->Checked();
  RowValue[kNoteRow].Ed->SetVisible(!add);
  RowValue[kNoteRow].Sc->SetVisible(!add);
  NoteNO2.Ed->SetVisible(add);
  NoteNO2.Sc->SetVisible(add);
}

void TFo_NoteC::EditChange() {
  ShowNoteValueField();
  if (!Trial.Loading) Apply();
}

void TFo_NoteC::Apply() {
  // The change operations store no undo step for a song without events: such
  // a trial does not stand (EndTrial), so Cancel undoes nothing.
  Trial.StartTrial();
  Song& song = seq_.song;
  const bool channelAdd = !Ra_SetCh->Checked();
  const int scope = Tag();
  if (PC_EC->ActivePage() == TS_Ctrl) {
    const int mode = ModeOf(CtrlMode, Ch_RndVal);
    const int value = NumberHeldOr(Val.Ed->Text(), 0);
    const int percent = NumberHeldOr(Scale.Ed->Text(), 100);
    // ItemIndex is -1 when nothing is selected, and max turns that into 0. Text that is not a
    // number falls back to 0 and to 100%.
    ChangeEvents(song, scope, std::max(Co_EFrom->ItemIndex(), 0), Notes.Note(1), std::max(Co_ETo->ItemIndex(), 0),
                 Notes.Note(2), channelAdd, Ch.Value(), mode, value, percent);
  } else {
    std::array<int, 5> modes{};
    std::array<int, 5> values{};
    std::array<int, 5> percents{};
    // The channel row takes its values from the channel group: add or set, the channel value, and
    // a fixed 100%.
    modes[kChannelRow] = channelAdd ? kAdd : kSet;
    values[kChannelRow] = Ch.Value();
    percents[kChannelRow] = 100;
    for (size_t r = kNoteRow; r <= kOffVelocityRow; ++r) {
      modes[r] = ModeOf(RowMode[r], RowRandom[r]);
      percents[r] = RowPercent[r].Value();
      values[r] = RowValue[r].Value();
    }
    // The note row's value is replaced here: in add mode it is the offset from NoteNO2, otherwise
    // the note number from the note field.
    values[kNoteRow] = RowMode[kNoteRow][kAdd]->Checked() ? NoteNO2.Value() : Notes.Note(0);
    ChangeNotes(song, scope, modes, values, percents);
  }
  Trial.EndTrial();
}

void TFo_NoteC::Bu_OKClick(vcl::TObject* /*Sender*/) {
  // When no trial stands (it was taken back, or the last apply stored nothing), the settings are
  // applied once more so that OK leaves the result in the song.
  if (!Trial.Applied) Apply();
  SetModalResult(vcl::mrOk);
}

// Undoes the standing trial through LiveTrial, which shows a warning instead when another change
// of the song came after it.
void TFo_NoteC::Bu_CancelClick(vcl::TObject* /*Sender*/) { Trial.TakeBack(); }

}  // namespace tw
