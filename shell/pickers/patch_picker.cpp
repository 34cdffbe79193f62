/*
 * Implements the patch picker. FormShow reads the track's stored bank and program, port and
 * channel, takes the instrument definition for that port and channel, lists its banks as groups
 * and selects the group holding the stored patch. Co_ListChange fills the list with "-" and the
 * group's patches; a click sends that patch to the track at once, and Space or the note controls
 * play a test note. GroupSel keeps the chosen item per group, and SearchMode puts search hits in
 * the list. ShowPatchPicker sends OldPatch back when the picker is canceled.
 */
#include "shell/pickers/patch_picker.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/files/instrument_definitions.h"
#include "core/ports/midi_scenes.h"
#include "core/sequencer.h"
#include "core/settings/app_status.h"
#include "core/settings/sequencer_options.h"
#include "core/song/song_model.h"
#include "shell/dialogs/dialog_parts.h"
#include "shell/fonts.h"
#include "shell/main/main_window.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"
#include "shell/main/window_registry.h"

namespace tw {

namespace {

// The key sent for the "-" item, and OldPatch when the track stores no patch.
constexpr int32_t kNoPatch = 0xFFFFFF;
constexpr int kListSetupPage = 2;
// The keys a note name is typed with, then Enter.
constexpr char kNoteKeys[] = "C+D-EF#G#A#B0123456789\r";

// Only ASCII a..z are raised; other bytes stay as they are, so the search ignores case only for
// those.
std::string UpperAnsi(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace

TFo_Patch::TFo_Patch(vcl::TComponent* owner, Sequencer* seq)
    : vcl::TForm(owner), GroupSel(kPatchGroupSlots, 0), seq_(seq != nullptr ? *seq : LiveSequencer()) {
  SetBorderStyle(vcl::bsDialog);
  SetFormStyle(vcl::fsStayOnTop);
  SetPosition(vcl::poOwnerFormCenter);
  SetKeyPreview(true);
  SetCaption("Select Patch");
  SetClientSize(420, 357);

  La_Group = AddLabel(this, 8, 10, "Group");
  Co_List = new vcl::TComboBox(this);
  Co_List->SetBounds(80, 6, 332, 21);
  Co_List->SetStyle(vcl::csDropDownList);
  Co_List->SetDropDownCount(24);
  Co_List->OnChange = [this](vcl::TObject* s) { Co_ListChange(s); };
  Li_Data = new vcl::TListBox(this);
  Li_Data->SetBounds(8, 34, 404, 220);
  Li_Data->SetColumns(3);
  Li_Data->OnClick = [this](vcl::TObject* s) { Li_DataClick(s); };
  // A double click accepts the shown patch like OK.
  Li_Data->OnDblClick = [this](vcl::TObject*) {
    Canceled = false;
    SetModalResult(vcl::mrOk);
  };
  Li_Data->OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { Li_DataKeyDown(s, k, sh); };
  Li_Data->OnKeyUp = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { Li_DataKeyUp(s, k, sh); };
  // Leaving the list stops any test note so none is left sounding.
  Li_Data->OnExit = [this](vcl::TObject*) { NoteOff(); };

  Ed_Search = new vcl::TEdit(this);
  Ed_Search->SetBounds(8, 262, 240, 21);
  Bu_Search = new vcl::TButton(this);
  Bu_Search->SetBounds(256, 260, 75, 25);
  Bu_Search->SetCaption("Search");
  Bu_Search->OnClick = [this](vcl::TObject* s) { Bu_SearchClick(s); };
  Bu_Setup = new vcl::TButton(this);
  Bu_Setup->SetBounds(337, 260, 75, 25);
  Bu_Setup->SetCaption("Setup...");
  Bu_Setup->OnClick = [this](vcl::TObject* s) { Bu_SetupClick(s); };

  La_Note = AddLabel(this, 8, 296, "Note");
  Ed_NoteNO = new vcl::TEdit(this);
  Ed_NoteNO->SetBounds(80, 292, 48, 21);
  Ed_NoteNO->SetReadOnly(true);
  Ed_NoteNO->SetMaxLength(4);
  Ed_NoteNO->OnKeyPress = [this](vcl::TObject* s, char& k) { Ed_NoteNOKeyPress(s, k); };
  Ed_NoteNO->OnEnter = [this](vcl::TObject*) {
    // Clears a note that came in earlier, so Ti_NoteIn only takes notes played while the note
    // field has the focus.
    if (AppStatus != nullptr) AppStatus->LastNoteIn = -1;
    Ti_NoteIn->SetEnabled(true);
  };
  Ed_NoteNO->OnExit = [this](vcl::TObject*) { Ti_NoteIn->SetEnabled(false); };
  Sc_NoteNO = new vcl::TUpDown(this);
  Sc_NoteNO->SetBounds(128, 292, 16, 21);
  Sc_NoteNO->SetMin(0);
  Sc_NoteNO->SetMax(127);
  // The up-down is not tied to the edit; its clicks go through NoteNumberChanged, which shows the
  // note's name and plays it.
  Sc_NoteNO->OnClick = [this](vcl::TObject*, vcl::TUDBtnType) { NoteNumberChanged(); };
  La_OnVel = AddLabel(this, 160, 296, "Velocity");
  Ed_NoteOnVel = new vcl::TEdit(this);
  Ed_NoteOnVel->SetBounds(240, 292, 48, 21);
  Ed_NoteOnVel->SetMaxLength(3);
  Sc_NoteOnVel = new vcl::TUpDown(this);
  Sc_NoteOnVel->SetWidth(16);
  Sc_NoteOnVel->SetMin(1);
  Sc_NoteOnVel->SetMax(127);
  Sc_NoteOnVel->SetAssociate(Ed_NoteOnVel);

  const OkCancel buttons = AddOkCancel(this, 412, 324);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;
  Bu_OK->OnClick = [this](vcl::TObject*) { Canceled = false; };
  // While the search text has the focus, Enter searches.
  Ed_Search->OnEnter = [this](vcl::TObject*) {
    // Swaps the default button so Enter searches instead of closing.
    Bu_OK->SetDefault(false);
    Bu_Search->SetDefault(true);
  };
  Ed_Search->OnExit = [this](vcl::TObject*) {
    Bu_Search->SetDefault(false);
    Bu_OK->SetDefault(true);
  };

  Ti_NoteOff = new vcl::TTimer(this);
  Ti_NoteOff->SetEnabled(false);
  // A timed test note lasts 100 ms.
  Ti_NoteOff->SetInterval(100);
  Ti_NoteOff->OnTimer = [this](vcl::TObject*) { NoteOff(); };
  Ti_NoteIn = new vcl::TTimer(this);
  Ti_NoteIn->SetEnabled(false);
  // Polls for incoming notes every 30 ms while the note field has the focus.
  Ti_NoteIn->SetInterval(30);
  Ti_NoteIn->OnTimer = [this](vcl::TObject* s) { Ti_NoteInTimer(s); };

  OnCreate = [this](vcl::TObject*) { SetDialogFont(*Font()); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  // The window fully on the screen: right and bottom edges first.
  OnActivate = [this](vcl::TObject*) {
    // E.g. a form 428 wide at left 800 on a screen 1024 wide moves to 596; a negative result is
    // raised to 0.
    int left = std::min(Left(), vcl::Screen->Width() - Width());
    int top = std::min(Top(), vcl::Screen->Height() - Height());
    SetBounds(std::max(0, left), std::max(0, top), Width(), Height());
  };
  OnClose = [this](vcl::TObject*, vcl::TCloseAction&) {
    // Closing silences the test note and stops polling.
    NoteOff();
    Ti_NoteIn->SetEnabled(false);
  };
}

const TImdDefinition* TFo_Patch::Definition() const {
  // Null without app status or a definition map.
  return AppStatus != nullptr && AppStatus->DefinitionMap ? AppStatus->DefinitionFor(DefIndex) : nullptr;
}

void TFo_Patch::FormShow(vcl::TObject* /*Sender*/) {
  CaptionFromText(*La_Group, 0x401E0000);
  CaptionFromText(*Bu_Setup, 0x401E0001);
  CaptionFromText(*Bu_Search, 0x401E0002);
  CaptionFromText(*La_Note, 0x401E0003);
  CaptionFromText(*La_OnVel, 0x401E0004);
  CaptionFromText(*Bu_Cancel, 0x7F000000);
  Canceled = true;
  // Keeps NoteOn silent until the end of FormShow.
  Loading = true;
  // Note 60 is shown without sounding, at velocity 100.
  SetNote(60, false);
  Sc_NoteOnVel->SetPosition(100);

  const Song& song = seq_.song;
  const int stored = GetTrackBankProgram(song, TrackNo);
  // Kept for ShowPatchPicker, which sends it back on cancel.
  OldPatch = stored < 0 ? kNoPatch : stored;
  const int port = song.GetTrackPort(TrackNo);
  const int channel = song.GetTrackChannelOrZero(TrackNo);
  // E.g. port 2, channel 9 gives 41; ports outside the MIDI port range give -1.
  DefIndex = port >= 0 && port < kMidiPortCount ? port * 16 + channel : -1;
  const TImdDefinition* def = Definition();

  SetCaption(UITextOr(0x401E0F00, "Select Patch") + " ( " + (def != nullptr ? def->Title : std::string()) + " )");

  int foundGroup = -1;
  int foundIndex = 0;
  Co_List->Items()->BeginUpdate();
  Co_List->Items()->Clear();
  const int groups = def != nullptr ? std::min(def->BankCount(), kPatchGroupSlots) : 0;
  for (int g = 0; g < groups; ++g) {
    const TImdBank& bank = *def->Banks[static_cast<size_t>(g)];
    Co_List->Items()->Add(bank.Title);
    // The loop runs on after a match, so the last matching patch wins; the index is p + 1 because
    // list item 0 is "-".
    for (int p = 0; p < bank.PatchCount(); ++p) {
      if (PatchKeyMatches(bank.Patches[static_cast<size_t>(p)]->Key, OldPatch)) {
        foundGroup = g;
        foundIndex = p + 1;
      }
    }
  }
  Co_List->Items()->EndUpdate();
  // Cleared on each show; only the group with the stored patch starts with a selection.
  std::fill(GroupSel.begin(), GroupSel.end(), 0);
  if (foundGroup >= 0) GroupSel[static_cast<size_t>(foundGroup)] = foundIndex;
  // The group that was found, else the first group, else none.
  Co_List->SetItemIndex(foundGroup >= 0 ? foundGroup : (groups > 0 ? 0 : -1));
  // Setting ItemIndex in code does not raise OnChange, so the list is filled here.
  Co_ListChange(Co_List);
  Loading = false;
}

void TFo_Patch::Co_ListChange(vcl::TObject* /*Sender*/) {
  const int group = Co_List->ItemIndex();
  const TImdDefinition* def = Definition();
  if (group < 0 || def == nullptr || group >= def->BankCount()) return;
  const TImdBank& bank = *def->Banks[static_cast<size_t>(group)];
  vcl::TStrings* items = Li_Data->Items();
  items->BeginUpdate();
  items->Clear();
  // "-" sits at index 0, so each item index is its patch index + 1.
  items->Add("-");
  for (const auto& patch : bank.Patches) items->Add(patch->Name);
  items->EndUpdate();
  SearchMode = false;
  CurGroup = group;
  const int chosen = GroupSel[static_cast<size_t>(group)];
  Li_Data->SetItemIndex(chosen);
  // On the first call the list only gets the focus; later calls with a remembered patch above 0
  // send it, so "-" is never sent by switching groups.
  if (FirstShow) {
    FirstShow = false;
    SetActiveControl(Li_Data);
  } else if (chosen > 0) {
    Li_DataClick(Li_Data);
  }
}

void TFo_Patch::Li_DataClick(vcl::TObject* /*Sender*/) {
  // Stops any test note before the program changes.
  NoteOff();
  const int index = Li_Data->ItemIndex();
  if (index < 0) return;
  int32_t key = kNoPatch;
  const TImdDefinition* def = Definition();
  // Index 0 ("-") sends kNoPatch.
  if (index > 0 && def != nullptr) {
    int group = CurGroup;
    int patch = index - 1;
    if (SearchMode) {
      if (index > static_cast<int>(SearchHits.size())) return;
      // A hit holds the group in its upper 16 bits and the patch in its lower 16, e.g. group 3,
      // patch 17 is 0x30011.
      group = SearchHits[static_cast<size_t>(index - 1)] >> 16;
      patch = SearchHits[static_cast<size_t>(index - 1)] & 0xFFFF;
    }
    if (group >= def->BankCount() || patch >= def->Banks[static_cast<size_t>(group)]->PatchCount()) return;
    key = def->Banks[static_cast<size_t>(group)]->Patches[static_cast<size_t>(patch)]->Key;
  }
  seq_.output.SendTrackBankProgram(TrackNo, static_cast<uint32_t>(key));
  // Remembered only in group mode, since search indices do not match a group's list.
  if (!SearchMode) GroupSel[static_cast<size_t>(CurGroup)] = index;
}

void TFo_Patch::Li_DataKeyDown(vcl::TObject* /*Sender*/, vcl::WORD& Key, vcl::TShiftState Shift) {
  // Space plays a note until it is released; Shift+Left or keypad minus goes to the previous
  // group, Shift+Right or keypad plus to the next.
  const bool shift = (Shift & vcl::ssShift) != 0;
  int step = 0;
  if (Key == vcl::VK_SPACE) {
    NoteOn(false);
  } else if ((shift && Key == vcl::VK_LEFT) || Key == vcl::VK_SUBTRACT) {
    step = -1;
  } else if ((shift && Key == vcl::VK_RIGHT) || Key == vcl::VK_ADD) {
    step = 1;
  } else {
    return;
  }
  // Consumed, so the list box does not handle the key as well.
  Key = 0;
  if (step == 0) return;
  // In search mode the keys go back to the group that was shown.
  const int group = SearchMode ? CurGroup : CurGroup + step;
  // At the first or last group the key does nothing.
  if (group < 0 || group >= Co_List->Items()->Count()) return;
  Co_List->SetItemIndex(group);
  Co_ListChange(Co_List);
}

void TFo_Patch::Li_DataKeyUp(vcl::TObject* /*Sender*/, vcl::WORD& Key, vcl::TShiftState /*Shift*/) {
  if (Key != vcl::VK_SPACE) return;
  NoteOff();
  Key = 0;
}

void TFo_Patch::Bu_SearchClick(vcl::TObject* /*Sender*/) {
  const std::string text = UpperAnsi(Ed_Search->Text());
  const TImdDefinition* def = Definition();
  // An empty text or no definition brings back the current group's list.
  if (text.empty() || def == nullptr) {
    Co_ListChange(Co_List);
    return;
  }
  std::vector<int32_t> hits;
  const int groups = std::min(def->BankCount(), kPatchGroupSlots);
  // Both loops stop once kMaxSearchHits hits are found.
  for (int g = 0; g < groups && hits.size() < kMaxSearchHits; ++g) {
    const TImdBank& bank = *def->Banks[static_cast<size_t>(g)];
    for (int p = 0; p < bank.PatchCount() && hits.size() < kMaxSearchHits; ++p) {
      if (UpperAnsi(bank.Patches[static_cast<size_t>(p)]->Name).find(text) != std::string::npos) hits.push_back(g << 16 | p);
    }
  }
  if (!hits.empty()) {
    SearchHits = std::move(hits);
    vcl::TStrings* items = Li_Data->Items();
    items->BeginUpdate();
    items->Clear();
    items->Add("-");
    for (int32_t hit : SearchHits) {
      items->Add(def->Banks[static_cast<size_t>(hit >> 16)]->Patches[static_cast<size_t>(hit & 0xFFFF)]->Name);
    }
    items->EndUpdate();
    // Selects "-" without sending anything.
    Li_Data->SetItemIndex(0);
    SetActiveControl(Li_Data);
    SearchMode = true;
    return;
  }
  // The message shows the text as typed, not uppercased.
  const std::string typed = Ed_Search->Text();
  vcl::Application->MessageBox(UITextArgOr(0x401E0F01, typed, "\"" + typed + "\" was not found"),
                               UITextOr(0x401E0F00, "Select Patch"), vcl::MB_OK | vcl::MB_ICONINFORMATION);
  SetActiveControl(Ed_Search);
  Ed_Search->SelectAll();
  // Brings back the group list and leaves search mode.
  Co_ListChange(Co_List);
}

void TFo_Patch::Bu_SetupClick(vcl::TObject* /*Sender*/) {
  if (Main == nullptr) return;
  WindowRequest request;
  request.owner = this;
  request.page = kListSetupPage;
  // After any result other than mrNone the definitions may have changed, so FormShow rebuilds
  // everything.
  if (Main->Windows().ShowModal(WindowKind::SettingsDialog, request) == vcl::mrNone) return;
  const int32_t kept = OldPatch;
  FormShow(this);
  // FormShow recomputes OldPatch; this keeps the value taken when the picker opened, which Cancel
  // sends back.
  OldPatch = kept;
}

void TFo_Patch::NoteOn(bool timed) {
  // One test note at a time, and none while Loading.
  if (SoundingNote != 0 || Loading) return;
  const Song& song = seq_.song;
  const uint32_t channel = static_cast<uint32_t>(song.GetTrackChannelOrZero(TrackNo)) & 0x0F;
  // Status 0x90 plus channel, note in the second byte, velocity in the third: channel 0, note 60,
  // velocity 100 gives 0x643C90.
  const uint32_t msg = (0x90u + channel) | static_cast<uint32_t>(Sc_NoteNO->Position()) << 8 |
                       static_cast<uint32_t>(UpDownValue(*Sc_NoteOnVel)) << 16;
  // Stored so the note-off goes to the same track as the note-on.
  NoteTrack = TrackNo;
  SoundingNote = msg;
  seq_.output.SendTrackMessage(NoteTrack, msg);
  if (timed) {
    // Disabling, then enabling restarts the 100 ms from now.
    Ti_NoteOff->SetEnabled(false);
    Ti_NoteOff->SetEnabled(true);
  }
}

void TFo_Patch::NoteOff() {
  Ti_NoteOff->SetEnabled(false);
  if (SoundingNote == 0) return;
  // Only the status's upper nibble becomes 8, keeping channel, note and velocity: 0x643C90 becomes
  // 0x643C80.
  const uint32_t off = (SoundingNote & ~0xF0u) | 0x80u;
  // Cleared before sending, so a second call sends nothing.
  SoundingNote = 0;
  seq_.output.SendTrackMessage(NoteTrack, off);
}

void TFo_Patch::SetNote(int note, bool sound) {
  Sc_NoteNO->SetPosition(std::clamp(note, 0, 127));
  if (sound) {
    NoteNumberChanged();
  } else {
    NoteOff();
    Ed_NoteNO->SetText(NoteName(Sc_NoteNO->Position()));
  }
}

void TFo_Patch::NoteNumberChanged() {
  NoteOff();
  Ed_NoteNO->SetText(NoteName(Sc_NoteNO->Position()));
  NoteOn(true);
}

void TFo_Patch::Ed_NoteNOKeyPress(vcl::TObject* /*Sender*/, char& Key) {
  // Every key is swallowed; the text changes only through SetNote.
  const char c = Key >= 'a' && Key <= 'z' ? static_cast<char>(Key - 'a' + 'A') : Key;
  Key = 0;
  // A zero key is ruled out first, because strchr would find the string's terminating zero.
  const char* at = c != 0 ? std::strchr(kNoteKeys, c) : nullptr;
  if (at == nullptr) return;
  const int note = Sc_NoteNO->Position();
  // E.g. note 62 gives pitch 2 and base 60, so 'E' moves to 64.
  const int pitch = note % 12;
  const int octaveBase = note - pitch;
  int next = note;
  switch (c) {
    case 'C': next = octaveBase; break;
    case 'D': next = octaveBase + 2; break;
    case 'E': next = octaveBase + 4; break;
    case 'F': next = octaveBase + 5; break;
    case 'G': next = octaveBase + 7; break;
    case 'A': next = octaveBase + 9; break;
    case 'B': next = octaveBase + 11; break;
    case '+':
    // '+' and '#' raise a semitone, '-' lowers one; SetNote clamps the result to 0..127.
    case '#': next = note + 1; break;
    case '-': next = note - 1; break;
    // Enter only selects the shown name.
    case '\r':
      Ed_NoteNO->SelectAll();
      return;
    // A digit picks the octave and keeps the pitch; with a centre octave of 5, '4' on pitch 2
    // gives (5 + 4 - 3) * 12 + 2 = 74.
    default: next = (GetCenterCOctave() + (c - '0') - 3) * 12 + pitch; break;
  }
  SetNote(next, true);
}

void TFo_Patch::Ti_NoteInTimer(vcl::TObject* /*Sender*/) {
  // -1 means no note has arrived since the last poll.
  if (AppStatus == nullptr || AppStatus->LastNoteIn == -1) return;
  const int note = AppStatus->LastNoteIn;
  AppStatus->LastNoteIn = -1;
  // Shows the incoming note without sounding it.
  Loading = true;
  SetNote(note, false);
  Loading = false;
}

bool ShowPatchPicker(vcl::TComponent* owner, int track) {
  auto* picker = vcl::CreateForm<TFo_Patch>(owner);
  picker->TrackNo = static_cast<int16_t>(track);
  picker->ShowModal();
  const bool canceled = picker->Canceled;
  // Sending OldPatch undoes the patches tried out, or sends kNoPatch when the track stored none.
  if (canceled) LiveSequencer().output.SendTrackBankProgram(track, static_cast<uint32_t>(picker->OldPatch));
  // Freed only after Canceled and OldPatch have been read.
  picker->Free();
  return !canceled;
}

}  // namespace tw
