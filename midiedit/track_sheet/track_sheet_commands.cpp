// The track sheet's commands: the track and measure popup menus with their
// captions and enabling, undo and redo, the track and measure edit
// operations, the dialogs that work on the selection, and the selection
// handlers the main window calls for its Edit menu.

#include <algorithm>
#include <string>

#include "core/edit/recorder.h"
#include "core/edit/track_operations.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "core/song/undo.h"
#include "core/texts/ui_text.h"
#include "midiedit/dialogs/create_control_dialog.h"
#include "midiedit/track_sheet/track_sheet.h"
#include "shell/main/main_window.h"
#include "shell/main/ui_captions.h"
#include "shell/main/window_registry.h"

namespace tw {

namespace sheet {
namespace {

// Commands of the two menus' item handlers.
enum : int {
  // The values are only compared, never stored. TrackCommand acts on kCut through kDelete, and
  // MeasureCommand also takes the three time commands; kMerge sits before kDelete, so the order is
  // not the menus' order.
  kCut,
  kCopy,
  kPaste,
  kMerge,
  kDelete,
  kInsert,
  kTimeInsert,
  kTimeDelete,
};

// One row per popup item whose wording comes from the text table. Undo, Redo and the plug-in items
// are captioned separately in CaptionMenus.
struct MenuCaption {
  // A pointer to member lets this static table name a form's menu item before any form exists;
  // CaptionMenus resolves it as (this->*item).
  vcl::TMenuItem* TFo_Track::*item;
  // The text table key. Matching items of the two menus share a key, for example 0x110 for both
  // Cut entries, and differ only in the suffix that replaces "*".
  int32_t id;
  const char* own;    // the wording while the table has none
  bool suffix;        // "*" takes " - Track" or " - Measure"
  bool measureMenu;
};

// Holds 15 rows for the track menu and 12 for the measure menu. Items without "*" (the editors,
// Step Recording and Create Control) get the wording unchanged.
const MenuCaption kCaptions[] = {
    {&TFo_Track::PT_StepRec, 0x307, "Step Recordin&g...", false, false},
    {&TFo_Track::PT_EventList, 0x404, "&Event List", false, false},
    {&TFo_Track::PT_PianoRoll, 0x405, "P&iano Roll", false, false},
    {&TFo_Track::PT_ScoreRoll, 0x406, "Sc&ore Roll", false, false},
    {&TFo_Track::PT_Cut, 0x110, "Cu&t*", true, false},
    {&TFo_Track::PT_Copy, 0x111, "&Copy*", true, false},
    {&TFo_Track::PT_Paste, 0x112, "&Paste*", true, false},
    {&TFo_Track::PT_Del, 0x113, "&Delete*", true, false},
    {&TFo_Track::PT_Merge, 0x114, "&Merge*", true, false},
    {&TFo_Track::PT_Quantize, 0x301, "&Quantize*...", true, false},
    {&TFo_Track::PT_NoteC, 0x302, "E&vent Change*...", true, false},
    {&TFo_Track::PT_CreateC, 0x303, "Create Contro&l...", false, false},
    {&TFo_Track::PT_SelectAll, 0x120, "Select &All*", true, false},
    {&TFo_Track::PT_ClearSel, 0x121, "Clear &Select*", true, false},
    {&TFo_Track::PT_SelectChange, 0x122, "C&hange Select*", true, false},
    {&TFo_Track::PM_Cut, 0x110, "Cu&t*", true, true},
    {&TFo_Track::PM_Copy, 0x111, "&Copy*", true, true},
    {&TFo_Track::PM_Paste, 0x112, "&Paste*", true, true},
    {&TFo_Track::PM_Del, 0x113, "&Delete*", true, true},
    {&TFo_Track::PM_Merge, 0x114, "&Merge*", true, true},
    {&TFo_Track::PM_Insert, 0x115, "&Insert*", true, true},
    {&TFo_Track::PM_TimeDel, 0x116, "Tim&e Delete*", true, true},
    {&TFo_Track::PM_TimeIns, 0x117, "Time I&nsert*", true, true},
    {&TFo_Track::PM_Quantize, 0x301, "&Quantize*...", true, true},
    {&TFo_Track::PM_NoteC, 0x302, "E&vent Change*...", true, true},
    {&TFo_Track::PM_CreateC, 0x303, "Create Contro&l...", false, true},
    {&TFo_Track::PM_SelectAll, 0x120, "Select &All*", true, true},
};

// The wording with its "*" replaced by the suffix.
std::string WithSuffix(std::string text, const std::string& suffix) {
  // Only the first '*' is replaced, and wording without one comes back as it was. For example,
  // "&Quantize*..." with suffix S becomes "&QuantizeS...", so the ellipsis stays after the suffix.
  const size_t star = text.find('*');
  if (star != std::string::npos) text.replace(star, 1, suffix);
  return text;
}

// Writes only on a real change, so EnableMenus can run again and again with the same state without
// touching items that are already right.
void Enable(vcl::TMenuItem* item, bool on) {
  if (item->Enabled() != on) item->SetEnabled(on);
}

}  // namespace
}  // namespace sheet


// Builds the three popups. Each item is owned by the form, and the order of the add calls is the
// order shown in the menu. These captions are defaults that CaptionMenus later replaces from the
// text table.
void TFo_Track::BuildMenus() {
  // Creates an item owned by the form, sets its caption and click handler, and appends it. The
  // returned pointer is kept in the member the tables and EnableMenus refer to.
  auto add = [this](vcl::TPopupMenu* menu, const char* caption, vcl::TNotifyEvent click) {
    auto* i = new vcl::TMenuItem(this);
    i->SetCaption(caption);
    i->OnClick = std::move(click);
    menu->Items()->Add(i);
    return i;
  };
  // A "-" caption with no handler makes a separator line.
  auto line = [&add](vcl::TPopupMenu* menu) { add(menu, "-", nullptr); };

  Po_Track = new vcl::TPopupMenu(this);
  Po_Track->OnPopup = [this](vcl::TObject* s) { Po_TrackPopup(s); };
  PT_StepRec = add(Po_Track, "Step Recordin&g...", [this](vcl::TObject* s) { Bu_StepRecClick(s); });
  // Hidden, but it keeps its handler and Ctrl+F9 shortcut.
  PT_StepRec->SetVisible(false);
  PT_StepRec->SetShortCut(vcl::ShortCut(vcl::VK_F9, vcl::ssCtrl));
  PT_EventList = add(Po_Track, "&Event List", [this](vcl::TObject* s) { Bu_EventListClick(s); });
  PT_PianoRoll = add(Po_Track, "P&iano Roll", [this](vcl::TObject* s) { Bu_PianoRollClick(s); });
  PT_ScoreRoll = add(Po_Track, "Sc&ore Roll", [this](vcl::TObject* s) { Bu_ScoreRollClick(s); });
  // The three editor items start disabled, and EnableMenus never changes them.
  for (auto* i : {PT_EventList, PT_PianoRoll, PT_ScoreRoll}) i->SetEnabled(false);
  line(Po_Track);
  // Both menus' Undo and Redo go to UndoClick, so they act on the one undo history of the song.
  PT_Undo = add(Po_Track, "&Undo", [this](vcl::TObject*) { UndoClick(false); });
  PT_Redo = add(Po_Track, "&Redo", [this](vcl::TObject*) { UndoClick(true); });
  line(Po_Track);
  PT_Cut = add(Po_Track, "Cu&t", [this](vcl::TObject*) { TrackCommand(sheet::kCut); });
  PT_Copy = add(Po_Track, "&Copy", [this](vcl::TObject*) { TrackCommand(sheet::kCopy); });
  PT_Paste = add(Po_Track, "&Paste", [this](vcl::TObject*) { TrackCommand(sheet::kPaste); });
  PT_Del = add(Po_Track, "&Delete", [this](vcl::TObject*) { TrackCommand(sheet::kDelete); });
  PT_Merge = add(Po_Track, "&Merge", [this](vcl::TObject*) { TrackCommand(sheet::kMerge); });
  line(Po_Track);
  // Scope 0 means the track selection and 1 the measure range; it is passed on as the selection
  // target and the dialog's target.
  PT_Quantize = add(Po_Track, "&Quantize...", [this](vcl::TObject*) { QuantizeClick(0); });
  PT_NoteC = add(Po_Track, "E&vent Change...", [this](vcl::TObject*) { NoteChangeClick(0); });
  PT_CreateC = add(Po_Track, "Create Contro&l...", [this](vcl::TObject*) { CreateControlClick(0); });
  line(Po_Track);
  PT_SelectAll = add(Po_Track, "Select &All", [this](vcl::TObject* s) { PT_SelectAllClick(s); });
  PT_ClearSel = add(Po_Track, "Clear &Select", [this](vcl::TObject* s) { PT_ClearSelClick(s); });
  PT_SelectChange = add(Po_Track, "C&hange Select", [this](vcl::TObject* s) { PT_SelectChangeClick(s); });

  Po_Measure = new vcl::TPopupMenu(this);
  Po_Measure->OnPopup = [this](vcl::TObject* s) { Po_MeasurePopup(s); };
  PM_Undo = add(Po_Measure, "&Undo", [this](vcl::TObject*) { UndoClick(false); });
  PM_Redo = add(Po_Measure, "&Redo", [this](vcl::TObject*) { UndoClick(true); });
  line(Po_Measure);
  PM_Cut = add(Po_Measure, "Cu&t", [this](vcl::TObject*) { MeasureCommand(sheet::kCut); });
  PM_Copy = add(Po_Measure, "&Copy", [this](vcl::TObject*) { MeasureCommand(sheet::kCopy); });
  PM_Paste = add(Po_Measure, "&Paste", [this](vcl::TObject*) { MeasureCommand(sheet::kPaste); });
  PM_Del = add(Po_Measure, "&Delete", [this](vcl::TObject*) { MeasureCommand(sheet::kDelete); });
  PM_Merge = add(Po_Measure, "&Merge", [this](vcl::TObject*) { MeasureCommand(sheet::kMerge); });
  PM_Insert = add(Po_Measure, "&Insert", [this](vcl::TObject*) { MeasureCommand(sheet::kInsert); });
  PM_TimeDel = add(Po_Measure, "Tim&e Delete", [this](vcl::TObject*) { MeasureCommand(sheet::kTimeDelete); });
  PM_TimeIns = add(Po_Measure, "Time I&nsert", [this](vcl::TObject*) { MeasureCommand(sheet::kTimeInsert); });
  line(Po_Measure);
  PM_Quantize = add(Po_Measure, "&Quantize...", [this](vcl::TObject*) { QuantizeClick(1); });
  PM_NoteC = add(Po_Measure, "E&vent Change...", [this](vcl::TObject*) { NoteChangeClick(1); });
  PM_CreateC = add(Po_Measure, "Create Contro&l...", [this](vcl::TObject*) { CreateControlClick(1); });
  line(Po_Measure);
  PM_SelectAll = add(Po_Measure, "Select &All", [this](vcl::TObject* s) { PM_SelectAllClick(s); });
  // The measure popup is the form's default context menu; the track popup is not attached here.
  SetPopupMenu(Po_Measure);

  Po_PlugIn = new vcl::TPopupMenu(this);
  Po_PlugIn->OnPopup = [this](vcl::TObject* s) { Po_PlugInPopup(s); };
  PP_Edit = add(Po_PlugIn, "&Edit...", [this](vcl::TObject* s) { PP_EditClick(s); });
  PP_Library = add(Po_PlugIn, "&Library...", [this](vcl::TObject* s) { PP_LibraryClick(s); });
  PP_NoAssign = add(Po_PlugIn, "&No Assign", [this](vcl::TObject* s) { PP_NoAssignClick(s); });
  // A hidden separator inside the plug-in popup.
  PP_Sep0 = add(Po_PlugIn, "-", nullptr);
  PP_Sep0->SetVisible(false);
}

void TFo_Track::CaptionMenus() {
  // Suffixes from the table: 0x130 for track items and 0x131 for measure items, chosen per row by
  // measureMenu.
  const std::string trackSuffix = GetUIText(0x130);
  const std::string measureSuffix = GetUIText(0x131);
  for (const sheet::MenuCaption& m : sheet::kCaptions) {
    const std::string wording = UITextOr(m.id, m.own);
    (this->*m.item)->SetCaption(m.suffix ? sheet::WithSuffix(wording, m.measureMenu ? measureSuffix : trackSuffix) : wording);
  }
  // Generic Undo and Redo wording with an empty argument, used until EnableMenus knows the last
  // undo and redo codes.
  for (auto* i : {PT_Undo, PM_Undo}) i->SetCaption(UITextArgOr(0x101, "", "&Undo"));
  for (auto* i : {PT_Redo, PM_Redo}) i->SetCaption(UITextArgOr(0x102, "", "&Redo"));
  // Resets the tags that EnableMenus uses as a cache. The next EnableMenus then sees any code
  // other than -1 as new and replaces these generic captions.
  PT_Undo->SetTag(-1);
  PT_Redo->SetTag(-1);
  CaptionFromText(*PP_Edit, 0x40330000);
  CaptionFromText(*PP_Library, 0x40090011);
  CaptionFromText(*PP_NoAssign, 0x40330001);
}

// Syncs every popup item with the song's state. Undo and redo are enabled by their counts and
// recaptioned only when their code changes. Only the PT_ tags serve as the cache, and the PM_
// captions are written alongside them.
void TFo_Track::EnableMenus() {
  Song& song = seq_.song;
  const bool undo = GetUndoCount(song) > 0;
  sheet::Enable(PT_Undo, undo);
  sheet::Enable(PM_Undo, undo);
  const int code = GetLastUndoCode(song);
  if (code != PT_Undo->Tag()) {
    PT_Undo->SetTag(code);
    const std::string caption = UndoMenuCaption(code, false);
    PT_Undo->SetCaption(caption);
    PM_Undo->SetCaption(caption);
  }
  const bool redo = GetRedoCount(song) > 0;
  sheet::Enable(PT_Redo, redo);
  sheet::Enable(PM_Redo, redo);
  const int kind = GetRedoKind(song);
  if (kind != PT_Redo->Tag()) {
    PT_Redo->SetTag(kind);
    const std::string caption = UndoMenuCaption(kind, true);
    PT_Redo->SetCaption(caption);
    PM_Redo->SetCaption(caption);
  }
  // Target 0 is the track selection and target 1 the measure range. Paste and Merge instead depend
  // on CanPaste for their target.
  const bool tracks = song.HasSelection(0);
  for (auto* i : {PT_Cut, PT_Copy, PT_Del, PT_Quantize, PT_NoteC}) sheet::Enable(i, tracks);
  for (auto* i : {PT_Paste, PT_Merge}) sheet::Enable(i, song.CanPaste(0));
  const bool range = song.HasSelection(1);
  for (auto* i : {PM_Cut, PM_Copy, PM_Del, PM_Quantize, PM_NoteC}) sheet::Enable(i, range);
  for (auto* i : {PM_Paste, PM_Merge}) sheet::Enable(i, song.CanPaste(1));
  sheet::Enable(PM_Insert, song.CanInsert(1));
  sheet::Enable(PM_TimeDel, song.CanEditTime(1));
  sheet::Enable(PM_TimeIns, song.CanEditTime(1));
  // Create Control is refused while recording or counting in. CreateControlClick checks this
  // enabled flag instead of testing again.
  const bool create = !seq_.recorder.IsRecording() && !seq_.transport.IsCountingIn();
  sheet::Enable(PT_CreateC, create);
  sheet::Enable(PM_CreateC, create);
}

void TFo_Track::Po_TrackPopup(vcl::TObject* Sender) {
  // Ends any list, grid or splitter drag still in progress with a made-up left release, so no drag
  // stays active while the menu is open.
  if (TrackDragging != 0 || MeasureDragging != 0 || SplitterDrag != 0) FormMouseUp(Sender, vcl::mbLeft, 0, 0, 0);
  // Sends the main window's Edit menu to the tracks (0) until the measure popup sets 1.
  seq_.song.SetMidiEditTarget(0);
}

void TFo_Track::Po_MeasurePopup(vcl::TObject* Sender) {
  if (TrackDragging != 0 || MeasureDragging != 0 || SplitterDrag != 0) FormMouseUp(Sender, vcl::mbLeft, 0, 0, 0);
  seq_.song.SetMidiEditTarget(1);
}

// ------------------------------------------------------------ handlers

void TFo_Track::UndoClick(bool redo) {
  // Runs the timer step directly, so the sheet catches up with pending song changes before the
  // undo or redo.
  Ti_CheckTimer(this);
  // The hourglass spans the whole operation and is reset afterwards.
  vcl::Screen->SetCursor(vcl::crHourGlass);
  UndoRedo(seq_.song, redo);
  vcl::Screen->SetCursor(vcl::crDefault);
}

void TFo_Track::TrackCommand(int command) {
  Ti_CheckTimer(this);
  Song& song = seq_.song;
  // Paste and Merge need something to paste, and the others need at least one selected track.
  // Otherwise the command does nothing and the cursor is never changed.
  const bool paste = command == sheet::kPaste || command == sheet::kMerge;
  if (paste ? !song.CanPaste(0) : !song.HasSelection(0)) return;
  vcl::Screen->SetCursor(vcl::crHourGlass);
  switch (command) {
    case sheet::kCut: CutSelectedTracks(song); break;
    case sheet::kCopy: CopySelectedTracks(song); break;
    case sheet::kPaste: PasteTracks(song, false); break;
    case sheet::kMerge: PasteTracks(song, true); break;
    case sheet::kDelete: DeleteSelectedTracks(song); break;
    default: break;
  }
  vcl::Screen->SetCursor(vcl::crDefault);
}

// Each command is gated by the song's own test for measure target 1: Paste and Merge by CanPaste,
// Insert by CanInsert, the two time commands by CanEditTime, and Cut, Copy and Delete by a
// selected range.
void TFo_Track::MeasureCommand(int command) {
  Ti_CheckTimer(this);
  Song& song = seq_.song;
  bool allowed = false;
  switch (command) {
    case sheet::kPaste:
    case sheet::kMerge: allowed = song.CanPaste(1); break;
    case sheet::kInsert: allowed = song.CanInsert(1); break;
    case sheet::kTimeInsert:
    case sheet::kTimeDelete: allowed = song.CanEditTime(1); break;
    default: allowed = song.HasSelection(1); break;
  }
  if (!allowed) return;
  vcl::Screen->SetCursor(vcl::crHourGlass);
  switch (command) {
    case sheet::kCut: CutMeasureRange(song); break;
    case sheet::kCopy: CopyMeasureRange(song); break;
    case sheet::kPaste: PasteMeasures(song, false); break;
    case sheet::kMerge: PasteMeasures(song, true); break;
    case sheet::kDelete: DeleteMeasureRange(song); break;
    // InsertDeleteTime's mode: 0 for Insert, 1 for Time Insert, 2 for Time Delete.
    case sheet::kInsert: InsertDeleteTime(song, 0); break;
    case sheet::kTimeInsert: InsertDeleteTime(song, 1); break;
    case sheet::kTimeDelete: InsertDeleteTime(song, 2); break;
    default: break;
  }
  vcl::Screen->SetCursor(vcl::crDefault);
}

void TFo_Track::QuantizeClick(int scope) {
  Ti_CheckTimer(this);
  // Without a selection for the scope, or without the main window, no dialog opens. The dialog
  // learns its scope from request.target.
  if (!seq_.song.HasSelection(scope) || Main == nullptr) return;
  WindowRequest request;
  request.owner = this;
  request.target = scope;
  Main->Windows().ShowModal(WindowKind::QuantizeDialog, request);
}

void TFo_Track::NoteChangeClick(int scope) {
  Ti_CheckTimer(this);
  if (!seq_.song.HasSelection(scope) || Main == nullptr) return;
  WindowRequest request;
  request.owner = this;
  request.target = scope;
  Main->Windows().ShowModal(WindowKind::NoteChangeDialog, request);
}

void TFo_Track::CreateControlClick(int scope) {
  Ti_CheckTimer(this);
  // Uses the item's enabled flag as set by the last EnableMenus, so the recording and count-in
  // rule applies here as well.
  vcl::TMenuItem* item = scope == 0 ? PT_CreateC : PM_CreateC;
  if (!item->Enabled() || Main == nullptr) return;
  Song& song = seq_.song;
  const int track = seq_.recorder.GetCurrentTrack();
  WindowRequest request;
  request.owner = this;
  request.track = track;
  // A negative channel is raised to 0. For example, a track channel of -1 gives slot 0.
  request.slot = std::max(0, song.GetTrackChannel(track));
  request.target = scope;
  if (scope == 0) {
    // The track menu: at the song position.
    request.position = request.endPosition = song.GetSongPosition();
  } else {
    // The measure menu: from the first selected measure's start to the start
    // of the measure after the last.
    int first = 1, last = 1;
    // The selected measure range in measure numbers, starting from 1.
    song.GetMeasureRange(first, last);
    request.position = song.MBTToTick(first, 1, 0);
    // For range 3..5, the request runs from measure 3, beat 1, tick 0 to measure 6, beat 1, tick
    // 0, which covers all of measure 5.
    request.endPosition = song.MBTToTick(last + 1, 1, 0);
  }
  // The callback copies the start tick, end tick and scope into the Create Control dialog; any
  // other form type is left as it is.
  Main->Windows().ShowModal(WindowKind::CreateControlDialog, request, {}, [&request](vcl::TForm& form) {
    if (auto* dialog = dynamic_cast<TFo_CreateC*>(&form)) {
      dialog->StartTick = request.position;
      dialog->EndTick = request.endPosition;
      dialog->Scope = request.target;
    }
  });
}

void TFo_Track::PT_SelectAllClick(vcl::TObject* /*Sender*/) {
  Song& song = seq_.song;
  // Selects every existing track and deselects every empty slot across all kTrackSlots.
  for (int t = 0; t < kTrackSlots; ++t) song.SelectTrack(t, song.TrackExists(t));
  // Publishes the selection so other windows see it, then redraws the list in full.
  PublishChanges();
  Bi_TrackPaint(this, true);
}

void TFo_Track::PT_ClearSelClick(vcl::TObject* /*Sender*/) {
  Song& song = seq_.song;
  // Deselects every slot, existing or not.
  for (int t = 0; t < kTrackSlots; ++t) song.SelectTrack(t, false);
  PublishChanges();
  Bi_TrackPaint(this, true);
}

void TFo_Track::PT_SelectChangeClick(vcl::TObject* /*Sender*/) {
  Song& song = seq_.song;
  // Inverts the selection among existing tracks; empty slots always end up unselected.
  for (int t = 0; t < kTrackSlots; ++t) song.SelectTrack(t, song.TrackExists(t) && !song.IsTrackSelected(t));
  PublishChanges();
  Bi_TrackPaint(this, true);
}

void TFo_Track::PM_SelectAllClick(vcl::TObject* /*Sender*/) {
  // Selects measure 1 through the song's end measure. Unlike the track handlers, it neither
  // publishes nor repaints.
  seq_.song.SetMeasureRange(1, seq_.song.GetEndMeasure());
}

// Target 1 means measures and anything else means tracks. Clear and Toggle Selection apply only to
// tracks, and Insert and the time commands only to measures; SelectByFilter does nothing here.
void TFo_Track::RunEditCommand(EditCommand command, int target) {
  const bool measures = target == 1;
  switch (command) {
    case EditCommand::SelectAll: measures ? PM_SelectAllClick(this) : PT_SelectAllClick(this); break;
    case EditCommand::ClearSelection:
      if (!measures) PT_ClearSelClick(this);
      break;
    case EditCommand::ToggleSelection:
      if (!measures) PT_SelectChangeClick(this);
      break;
    case EditCommand::Undo: UndoClick(false); break;
    case EditCommand::Redo: UndoClick(true); break;
    case EditCommand::Cut: measures ? MeasureCommand(sheet::kCut) : TrackCommand(sheet::kCut); break;
    case EditCommand::Copy: measures ? MeasureCommand(sheet::kCopy) : TrackCommand(sheet::kCopy); break;
    case EditCommand::Paste: measures ? MeasureCommand(sheet::kPaste) : TrackCommand(sheet::kPaste); break;
    case EditCommand::Merge: measures ? MeasureCommand(sheet::kMerge) : TrackCommand(sheet::kMerge); break;
    case EditCommand::Delete: measures ? MeasureCommand(sheet::kDelete) : TrackCommand(sheet::kDelete); break;
    case EditCommand::Insert:
      if (measures) MeasureCommand(sheet::kInsert);
      break;
    case EditCommand::TimeDelete:
      if (measures) MeasureCommand(sheet::kTimeDelete);
      break;
    case EditCommand::TimeInsert:
      if (measures) MeasureCommand(sheet::kTimeInsert);
      break;
    case EditCommand::SelectByFilter: break;
  }
}

}  // namespace tw
