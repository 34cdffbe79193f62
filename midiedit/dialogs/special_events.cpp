/*
 * Edits the song's bank of special entries. The list box's focused item drives everything:
 * Li_SpecialClick loads that entry's name, kind and data into the fields. Register writes the
 * fields back into the bank and reloads them. Delete frees every selected entry that is in use.
 * SysEx data goes through SysExMemoLines on the way into the memo and through ParseSysExText on
 * the way back. Other kinds are stored as CP932 text. Any change to the bank marks the song
 * modified, and OK records the focused index for the caller.
 */
#include "midiedit/dialogs/special_events.h"

#include <algorithm>

#include "core/song/song_model.h"
#include "core/song/sysex_text.h"
#include "midiedit/dialogs/sysex_presets.h"
#include "midiedit/event_list/event_edit_dialog.h"
#include "platform/os/cp932.h"
#include "shell/dialogs/dialog_parts.h"
#include "shell/fonts.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {

// A memo line is closed once it grows past this many characters. With three-character groups, that
// happens at the 21st group, giving a 63-character line.
constexpr size_t kMemoLineChars = 60;

// Pairs each kind's caption text ID with the English caption shown before FormShow replaces it.
// The array index is the kind number stored in the bank.
struct KindCaption {
  int32_t id;
  const char* own;
};
constexpr KindCaption kKindCaptions[kSpecialKinds] = {
    {0x7F00001B, "System Ex."}, {0x7F00001C, "Text"},   {0x7F00001D, "Copyright"}, {0x7F00001E, "Seq. name"},
    {0x7F00001F, "Inst. name"}, {0x7F000020, "Lyrics"}, {0x7F000021, "Marker"},    {0x7F000022, "Cue"},
    {0x7F000023, "Wave file"},  {0x7F000024, "MCI"}};

}  // namespace

std::vector<std::string> SysExMemoLines(std::string_view data) {
  std::string groups = FormatSysExBytes(data);
  // Drops the last two characters so the group loop never places the terminator by itself. They
  // are appended again after the loop.
  groups.resize(groups.size() - 2);  // the closing "F7" goes on the last line
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < groups.size(); i += 3) {
    lines.back() += groups.substr(i, 3);
    // If the final group is the one that pushes a line past the limit, an empty line is opened
    // here and "F7" ends up alone on it.
    if (lines.back().size() > kMemoLineChars) lines.emplace_back();
  }
  lines.back() += "F7";
  return lines;
}

// AppendSysExText does the per-line parsing. This function only stops at the first empty line and
// caps the total length.
std::string ParseSysExText(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    if (line.empty()) break;
    AppendSysExText(line, SysExTextCase::kAny, bytes);
  }
  // Anything past the bank's data size is cut off silently rather than rejected.
  if (bytes.size() > kSpecialDataBytes) bytes.resize(kSpecialDataBytes);
  return bytes;
}

TFo_SpEdit::TFo_SpEdit(vcl::TComponent* owner, Sequencer& seq) : vcl::TForm(owner), seq_(seq) {
  SetName("Fo_SpEdit");
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poOwnerFormCenter);
  SetCaption(UITextOr(0x402F0000, "Edit Special"));
  SetClientSize(520, 340);
  Li_Special = NewControl<vcl::TListBox>(this, this, 8, 8, 200, 324);
  Li_Special->SetMultiSelect(true);
  Li_Special->OnClick = [this](vcl::TObject* s) { Li_SpecialClick(s); };
  Li_Special->OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { Li_SpecialKeyDown(s, k, sh); };
  La_Name = NewControl<vcl::TLabel>(this, this, 216, 11, 60, 16, "Name:");
  Ed_Name = NewControl<vcl::TEdit>(this, this, 280, 8, 232, 21);
  Ed_Name->SetMaxLength(16);
  GB_SpType = NewControl<vcl::TGroupBox>(this, this, 216, 34, 296, 104, "Special type");
  // The radio buttons are laid out three to a row, 96 pixels apart and 20 pixels per row. For
  // example, kind 9 sits in column 0 of row 3, at left 8 and top 78.
  for (int k = 0; k < kSpecialKinds; ++k) {
    Ra_Kind[static_cast<size_t>(k)] = NewControl<vcl::TRadioButton>(this, GB_SpType, 8 + (k % 3) * 96, 18 + (k / 3) * 20,
                                                                    92, 18, kKindCaptions[k].own);
  }
  Me_Data = NewControl<vcl::TMemo>(this, this, 216, 144, 296, 120);
  Me_Data->SetScrollBars(vcl::ssVertical);
  Bu_refer = NewControl<vcl::TButton>(this, this, 216, 270, 90, 25, "Browse...");
  Bu_PreEx = NewControl<vcl::TButton>(this, this, 310, 270, 120, 25, "Preset exclusive");
  Bu_Register = NewControl<vcl::TButton>(this, this, 216, 307, 70, 25, "Register");
  Bu_Delete = NewControl<vcl::TButton>(this, this, 290, 307, 60, 25, "Delete");
  Bu_refer->OnClick = [this](vcl::TObject* s) { Bu_referClick(s); };
  Bu_PreEx->OnClick = [this](vcl::TObject* s) { Bu_PreExClick(s); };
  Bu_Register->OnClick = [this](vcl::TObject* s) { Bu_RegisterClick(s); };
  Bu_Delete->OnClick = [this](vcl::TObject* s) { Bu_DeleteClick(s); };
  const OkCancel buttons = AddOkCancel(this, 512, 307, false);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;
  Bu_OK->SetDefault(false);  // Enter belongs to the memo
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
  SetDialogFont(*Font());
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  CloseOnEscape(*this);
}

// List lines are numbered from 1, so bank entry 0 shows as "1:" followed by its name.
std::string TFo_SpEdit::LineOf(int index) const {
  return std::to_string(index + 1) + ":" + Cp932ToUtf8(seq_.song.GetSysExName(index));
}

// Falls back to kind 0 (SysEx) when no radio button is checked.
int TFo_SpEdit::CheckedKind() const {
  for (int k = 0; k < kSpecialKinds; ++k) {
    if (Ra_Kind[static_cast<size_t>(k)]->Checked()) return k;
  }
  return 0;
}

void TFo_SpEdit::BankChanged() {
  // The bank is saved with the song: a changed bank makes the song modified,
  // so closing the song asks to save it.
  seq_.song.SetSongModified(true);
}

void TFo_SpEdit::FormShow(vcl::TObject* /*Sender*/) {
  SetCaption(UITextOr(0x402F0000, "Edit Special"));
  CaptionFromText(*La_Name, 0x402F0001);
  CaptionFromText(*GB_SpType, 0x402F0006);
  for (int k = 0; k < kSpecialKinds; ++k) CaptionFromText(*Ra_Kind[static_cast<size_t>(k)], kKindCaptions[k].id);
  CaptionFromText(*Bu_refer, 0x402F0002);
  CaptionFromText(*Bu_PreEx, 0x402F0003);
  CaptionFromText(*Bu_Register, 0x402F0004);
  CaptionFromText(*Bu_Delete, 0x402F0005);
  CaptionFromText(*Bu_Cancel, 0x7F000000);
  // Stays 1 unless Bu_OKClick runs, so closing by Cancel or Escape reads as cancelled.
  Cancelled = 1;
  Li_Special->Items()->BeginUpdate();
  Li_Special->Clear();
  for (int i = 0; i < kSysExEntries; ++i) Li_Special->Items()->Add(LineOf(i));
  Li_Special->Items()->EndUpdate();
  // A preset index outside the bank falls back to the first entry.
  const int first = selectedIndex_ >= 0 && selectedIndex_ < kSysExEntries ? selectedIndex_ : 0;
  Li_Special->SetItemIndex(first);
  Li_Special->SetSelected(first, true);
  // Called directly because setting the selection in code does not fill the fields.
  Li_SpecialClick(Li_Special);
}

void TFo_SpEdit::Li_SpecialClick(vcl::TObject* /*Sender*/) {
  // Uses the focused item rather than the multi-selection, so only one entry is ever shown for
  // editing.
  const int index = Li_Special->ItemIndex();
  int kind = -1;
  std::string name;
  std::string data;
  // A failed read or a negative kind counts as a free entry. The fields are blanked, SysEx becomes
  // the default kind, and Delete is disabled.
  if (index < 0 || !seq_.song.GetSysExEntry(index, kind, name, data) || kind < 0) {
    Ed_Name->SetText("");
    Me_Data->SetText("");
    Ra_Kind[0]->SetChecked(true);
    Bu_Delete->SetEnabled(false);
    return;
  }
  Ed_Name->SetText(Cp932ToUtf8(name));
  // A stored kind outside the radio range leaves whichever button was checked before.
  if (kind < kSpecialKinds) Ra_Kind[static_cast<size_t>(kind)]->SetChecked(true);
  if (kind == 0) {
    Me_Data->Lines()->Clear();
    for (const std::string& line : SysExMemoLines(data)) Me_Data->Lines()->Add(line);
  } else {
    Me_Data->SetText(Cp932ToUtf8(data));
  }
  Bu_Delete->SetEnabled(true);
}

void TFo_SpEdit::Bu_RegisterClick(vcl::TObject* Sender) {
  const int index = Li_Special->ItemIndex();
  if (index < 0 || index >= kSysExEntries) return;
  const int kind = CheckedKind();
  // The name is converted to CP932 and limited to the bank's 18-byte name field.
  const std::string name = Utf8ToCp932Field(Ed_Name->Text(), kSpecialNameBytes);
  vcl::TStrings* lines = Me_Data->Lines();
  if (kind == 0) {
    std::vector<std::string> text;
    for (int i = 0; i < lines->Count(); ++i) text.push_back(lines->Get(i));
    seq_.song.SetSysExEntry(index, 0, name, ParseSysExText(text));
  } else {
    std::string text;
    // Memo lines are joined with CRLF before conversion, and the result is limited to 255 bytes.
    for (int i = 0; i < lines->Count(); ++i) text += (i > 0 ? "\r\n" : "") + lines->Get(i);
    seq_.song.SetSysExEntry(index, kind, name, Utf8ToCp932Field(text, kSpecialDataBytes));
  }
  BankChanged();
  // Reloads the entry from the bank so the fields show what was actually stored, for example SysEx
  // text re-rendered as hex groups.
  Li_SpecialClick(Sender);
  Li_Special->Items()->Put(index, LineOf(index));
  Li_Special->SetItemIndex(index);
  Li_Special->SetSelected(index, true);
  if (Showing()) Li_Special->SetFocus();
}

void TFo_SpEdit::Bu_DeleteClick(vcl::TObject* Sender) {
  if (vcl::Application->MessageBox(UITextOr(0x402F0F00, "Delete this special. OK?"),
                                   UITextOr(0x402F0000, "Edit Special"), vcl::MB_YESNO) != vcl::IDYES) {
    return;
  }
  bool freed = false;
  for (int i = 0; i < kSysExEntries; ++i) {
    // Selected entries that are already free are skipped. This prevents an empty selection from
    // marking the song modified.
    if (!Li_Special->Selected(i) || !seq_.song.IsSysExEntryUsed(i)) continue;
    seq_.song.DeleteSysExEntry(i);
    Li_Special->Items()->Put(i, LineOf(i));
    // Marks the entry as selected again after its list text is replaced, so the selection stays as
    // it was.
    Li_Special->SetSelected(i, true);
    freed = true;
  }
  if (freed) BankChanged();
  // Refreshes the fields, which disables Delete if the focused entry is now free.
  Li_SpecialClick(Sender);
}

void TFo_SpEdit::Bu_referClick(vcl::TObject* /*Sender*/) {
  vcl::TOpenDialog dialog(this);
  dialog.SetFilter("WaveFile(*.Wav)|*.Wav|All files(*.*)|*.*");
  // Puts only the chosen file's path into the memo. The kind is left for the user to set.
  if (dialog.Execute()) Me_Data->SetText(dialog.FileName());
}

void TFo_SpEdit::Bu_PreExClick(vcl::TObject* /*Sender*/) {
  auto* presets = vcl::CreateForm<TFo_PreEx>(this);
  presets->ShowModal();
  // The preset's name and data replace the fields but are not registered until Register is
  // pressed.
  if (presets->Cancelled == 0) {
    Ed_Name->SetText(presets->ResultName);
    Me_Data->SetText(presets->ResultData);
  }
  presets->Free();
}

void TFo_SpEdit::Bu_OKClick(vcl::TObject* /*Sender*/) {
  // Stores the focused item even if it was never registered. OK writes nothing to the bank.
  selectedIndex_ = Li_Special->ItemIndex();
  Cancelled = 0;
  SetModalResult(vcl::mrOk);
}

void TFo_SpEdit::Li_SpecialKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState /*Shift*/) {
  // The Delete key behaves like the button only when the button is enabled, and it is swallowed so
  // the list box does not act on it as well.
  if (Key == vcl::VK_DELETE && Bu_Delete->Enabled()) {
    Key = 0;
    Bu_DeleteClick(Sender);
  }
}

}  // namespace tw
