// The event list's commands: the context menu (edit commands of the core on
// the selected events, the edit dialogs, the selection commands), the insert
// menu (a new event, the track's instrument), the insert position and step
// recording, and the selection commands the main window writes into Tag.

#include <algorithm>

#include "core/edit/edit_operations.h"
#include "core/edit/recorder.h"
#include "core/edit/track_operations.h"
#include "core/ports/midi_scenes.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/song/song_model.h"
#include "core/song/undo.h"
#include "core/texts/ui_text.h"
#include "midiedit/dialogs/select_filter.h"
#include "midiedit/dialogs/step_record.h"
#include "midiedit/event_list/event_edit_dialog.h"
#include "midiedit/event_list/event_list_window.h"
#include "midiedit/track_sheet/track_init_events.h"
#include "shell/dialogs/range_dialog.h"
#include "shell/main/edit_commands.h"
#include "shell/main/main_window.h"
#include "shell/main/window_registry.h"
#include "shell/pickers/patch_picker.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace evcmd_impl {

// The item is owned by owner, so it is freed with the window. The returned pointer is what the
// PE_, PI_ and PT_ fields keep.
vcl::TMenuItem* AddItem(vcl::TComponent* owner, vcl::TMenuItem* parent, const std::string& name,
                        const std::string& caption, vcl::TNotifyEvent onClick) {
  auto* item = new vcl::TMenuItem(owner);
  item->SetName(name);
  item->SetCaption(caption);
  item->OnClick = std::move(onClick);
  parent->Add(item);
  return item;
}

void AddLine(vcl::TComponent* owner, vcl::TMenuItem* parent) {
  auto* line = new vcl::TMenuItem(owner);
  line->SetCaption("-");
  parent->Add(line);
}

// Enabled is written only when it differs, so repeated calls to UpdateMenuStates leave unchanged
// items alone.
void SetEnabledOnce(vcl::TMenuItem* item, bool on) {
  if (item->Enabled() != on) item->SetEnabled(on);
}

// A dialog of the registry made for this window, when there is a main window.
void ShowEditDialog(vcl::TComponent* owner, WindowKind kind, const WindowRequest& base) {
  // Without a main window there is no registry to show the dialog from, so the command does
  // nothing.
  if (Main == nullptr) return;
  WindowRequest request = base;
  request.owner = owner;
  Main->Windows().ShowModal(kind, request);
}

}  // namespace evcmd_impl

using namespace evcmd_impl;

void TFo_Event::BuildMenus() {
  Po_Event = new vcl::TPopupMenu(this);
  vcl::TMenuItem* root = Po_Event->Items();
  // on(handler) turns a member handler into a notify event bound to this form; each menu item and
  // button below calls it that way.
  const auto on = [this](void (TFo_Event::*handler)(vcl::TObject*)) {
    return [this, handler](vcl::TObject* s) { (this->*handler)(s); };
  };
  PE_StepRec = AddItem(this, root, "PE_StepRec", "Step recording", on(&TFo_Event::Bu_StepRecClick));
  PE_StepRec->SetShortCut(vcl::ShortCut(vcl::VK_F9, vcl::ssCtrl));
  // The item stays hidden but carries the Ctrl+F9 shortcut that runs Bu_StepRecClick.
  PE_StepRec->SetVisible(false);
  PE_Undo = AddItem(this, root, "PE_Undo", "&Undo", on(&TFo_Event::PE_UndoClick));
  PE_Redo = AddItem(this, root, "PE_Redo", "&Redo", on(&TFo_Event::PE_RedoClick));
  AddLine(this, root);
  PE_Cut = AddItem(this, root, "PE_Cut", "Cu&t - Event", on(&TFo_Event::PE_CutClick));
  PE_Copy = AddItem(this, root, "PE_Copy", "&Copy - Event", on(&TFo_Event::PE_CopyClick));
  PE_Paste = AddItem(this, root, "PE_Paste", "&Paste - Event", on(&TFo_Event::PE_PasteClick));
  PE_Del = AddItem(this, root, "PE_Del", "&Delete - Event", on(&TFo_Event::PE_DelClick));
  PE_Merge = AddItem(this, root, "PE_Merge", "&Merge - Event", on(&TFo_Event::PE_MergeClick));
  AddLine(this, root);
  PE_Quantize = AddItem(this, root, "PE_Quantize", "&Quantize - Event...", on(&TFo_Event::PE_QuantizeClick));
  PE_NoteC = AddItem(this, root, "PE_NoteC", "E&vent Change - Event...", on(&TFo_Event::PE_NoteCClick));
  PE_CreateC = AddItem(this, root, "PE_CreateC", "Create Contro&l...", on(&TFo_Event::PE_CreateCClick));
  AddLine(this, root);
  PE_SelectAll = AddItem(this, root, "PE_SelectAll", "Select &All - Event", on(&TFo_Event::PE_SelectAllClick));
  PE_ClearSel = AddItem(this, root, "PE_ClearSel", "Clear &Select - Event", on(&TFo_Event::PE_ClearSelClick));
  PE_SelectChange =
      AddItem(this, root, "PE_SelectChange", "C&hange Select - Event", on(&TFo_Event::PE_SelectChangeClick));
  PE_Filter = AddItem(this, root, "PE_Filter", "Select With &Filter - Event...", on(&TFo_Event::PE_FilterClick));
  Po_Event->OnPopup = [this](vcl::TObject* s) { Po_EventPopup(s); };
  SetPopupMenu(Po_Event);
  // The same popup serves the form and the paint box, so a right-click on either opens it.
  PB_Event->SetPopupMenu(Po_Event);

  Po_Insert = new vcl::TPopupMenu(this);
  // With AutoPopup off, the insert menu opens only from Bu_InsertClick, below the button.
  Po_Insert->SetAutoPopup(false);
  PI_Event = AddItem(this, Po_Insert->Items(), "PI_Event", "&Event", on(&TFo_Event::PI_EventClick));
  PT_Ins = AddItem(this, Po_Insert->Items(), "PT_Ins", "&Instrument", on(&TFo_Event::PT_InsClick));
  PT_Ini = AddItem(this, Po_Insert->Items(), "PT_Ini", "Event to initialize &track", on(&TFo_Event::PT_IniClick));
  Po_Insert->OnPopup = [this](vcl::TObject* s) { Po_InsertPopup(s); };

  Bu_Insert->OnClick = on(&TFo_Event::Bu_InsertClick);
  Bu_SeFilter->OnClick = on(&TFo_Event::PE_FilterClick);
  Bu_SetInsL->OnClick = on(&TFo_Event::Bu_SetInsLClick);
  Bu_StepRec->OnClick = on(&TFo_Event::Bu_StepRecClick);
}

void TFo_Event::UpdateMenuStates() {
  const int undo = GetUndoCount(song_);
  const int redo = GetRedoCount(song_);
  SetEnabledOnce(PE_Undo, undo > 0);
  SetEnabledOnce(PE_Redo, redo > 0);
  const int undoCode = GetLastUndoCode(song_);
  // A caption is rebuilt only when the undo or redo code differs from the one cached in the item's
  // Tag, so repeated calls cost only the comparisons.
  if (undoCode != PE_Undo->Tag()) {
    PE_Undo->SetTag(undoCode);
    PE_Undo->SetCaption(UndoMenuCaption(undoCode, false));
  }
  const int redoCode = GetRedoKind(song_);
  if (redoCode != PE_Redo->Tag()) {
    PE_Redo->SetTag(redoCode);
    PE_Redo->SetCaption(UndoMenuCaption(redoCode, true));
  }
  const bool selection = song_.HasSelection(kEventTarget);
  // Cut, copy, delete, quantize and event change need a selected event; paste and merge need
  // something to paste; create control is off while recording or counting in.
  for (vcl::TMenuItem* item : {PE_Cut, PE_Copy, PE_Del, PE_Quantize, PE_NoteC}) SetEnabledOnce(item, selection);
  const bool paste = song_.CanPaste(kEventTarget);
  SetEnabledOnce(PE_Paste, paste);
  SetEnabledOnce(PE_Merge, paste);
  SetEnabledOnce(PE_CreateC, !seq_.recorder.IsRecording() && !seq_.transport.IsCountingIn());
}

void TFo_Event::Po_EventPopup(vcl::TObject* /*Sender*/) {
  // A popup that opens while the mouse is held first ends the drag as a left-button release, so no
  // drag state carries into the menu's commands.
  if (MouseIsDown) PB_EventMouseUp(vcl::mbLeft, 0, 0, 0);
  // The target and track mask are set before Ti_CheckTimer, so the core's edit commands work on
  // this window's events and its shown tracks.
  song_.SetMidiEditTarget(kEventTarget);
  SetEditorTrackMask(song_, ShownTracks);
  Ti_CheckTimer(this);
}

// ------------------------------------------------------------- selection

void TFo_Event::RunWindowCommand(int command) {
  // Each selection handler clears Tag itself; an unknown command only clears it.
  switch (command) {
    case cmdSelectAll: PE_SelectAllClick(this); break;
    case cmdToggleSelection: PE_SelectChangeClick(this); break;
    case cmdSelectByFilter: PE_FilterClick(this); break;
    case cmdClearSelection: PE_ClearSelClick(this); break;
    default: SetTag(0); break;
  }
}

namespace evcmd_impl {

// Rewrites the selected byte of every listed event by change(listed,
// selected), of the others by keep(selected), as one selection change.
template <class Listed, class Other>
void RewriteSelection(Song& song, const TIntList& rows, Listed listed, Other other) {
  {
    // The guard covers only the rewrite of the selected bytes; CommitSongChanges runs after the
    // guard's scope has closed.
    EditGuard guard(song.SequencerBusy);
    // isRow marks which event indices are list rows. An index outside the song, e.g. a stale row
    // 500 in a 400-event song, is dropped rather than written.
    std::vector<uint8_t> isRow(static_cast<size_t>(song.GetEventCount()), 0);
    for (int r = 0; r < rows.Count(); ++r) {
      const int index = rows.Get(r);
      if (index >= 0 && index < static_cast<int>(isRow.size())) isRow[static_cast<size_t>(index)] = 1;
    }
    bool any = false;
    for (int i = 0; i < song.GetEventCount(); ++i) {
      EventPack* e = song.GetEvent(i);
      e->Selected = isRow[static_cast<size_t>(i)] != 0 ? listed(*e) : other(*e);
      // any tells whether a selected event is left, so the selection flag is cleared when, e.g.,
      // toggling unselects the only selected event.
      any = any || e->Selected != 0;
    }
    song.SetMidiEditFlag(MidiEditFlag::Selection, kEventTarget, any);
  }
  song.CommitSongChanges();
}

}  // namespace evcmd_impl

void TFo_Event::PE_SelectAllClick(vcl::TObject* /*Sender*/) {
  SetTag(0);
  // Listed rows become selected and every other event is unselected, including events the list
  // does not show.
  RewriteSelection(
      song_, Rows, [](const EventPack&) -> uint8_t { return 1; }, [](const EventPack&) -> uint8_t { return 0; });
}

void TFo_Event::PE_SelectChangeClick(vcl::TObject* /*Sender*/) {
  SetTag(0);
  // Listed rows flip their selection; events not in the list keep theirs.
  RewriteSelection(
      song_, Rows, [](const EventPack& e) -> uint8_t { return e.Selected != 0 ? 0 : 1; },
      [](const EventPack& e) -> uint8_t { return e.Selected; });
}

void TFo_Event::PE_ClearSelClick(vcl::TObject* /*Sender*/) {
  SetTag(0);
  song_.ClearEventSelection();
}

void TFo_Event::PE_FilterClick(vcl::TObject* /*Sender*/) {
  SetTag(0);
  // A false return (the filter dialog was cancelled) leaves the list as it is.
  if (!RunSelectByFilter(this, ShownTracks, song_)) return;
  // The next tick rebuilds the list completely.
  RebuildPending = true;
  --LastSongChange;
}

// ------------------------------------------------------------- edit commands

void TFo_Event::PE_UndoClick(vcl::TObject* /*Sender*/) {
  // Each command runs Ti_CheckTimer, then checks its own condition, so a click or shortcut with no
  // undo step, no selection or nothing to paste does nothing.
  Ti_CheckTimer(this);
  if (!PE_Undo->Enabled()) return;
  HourGlass wait;
  UndoRedo(song_, false);
}

void TFo_Event::PE_RedoClick(vcl::TObject* /*Sender*/) {
  Ti_CheckTimer(this);
  if (!PE_Redo->Enabled()) return;
  HourGlass wait;
  UndoRedo(song_, true);
}

void TFo_Event::PE_CutClick(vcl::TObject* /*Sender*/) {
  Ti_CheckTimer(this);
  if (!song_.HasSelection(kEventTarget)) return;
  HourGlass wait;
  CutSelectedEvents(song_);
}

void TFo_Event::PE_CopyClick(vcl::TObject* /*Sender*/) {
  Ti_CheckTimer(this);
  if (!song_.HasSelection(kEventTarget)) return;
  HourGlass wait;
  CopySelectedEvents(song_);
}

void TFo_Event::PE_DelClick(vcl::TObject* /*Sender*/) {
  Ti_CheckTimer(this);
  if (!song_.HasSelection(kEventTarget)) return;
  HourGlass wait;
  DeleteSelectedEvents(song_);
}

void TFo_Event::PE_PasteClick(vcl::TObject* /*Sender*/) {
  Ti_CheckTimer(this);
  if (!song_.CanPaste(kEventTarget)) return;
  HourGlass wait;
  // Paste and merge differ only in PasteEvents' flag: false pastes, true merges.
  PasteEvents(song_, false);
}

void TFo_Event::PE_MergeClick(vcl::TObject* /*Sender*/) {
  Ti_CheckTimer(this);
  if (!song_.CanPaste(kEventTarget)) return;
  HourGlass wait;
  PasteEvents(song_, true);
}

void TFo_Event::PE_QuantizeClick(vcl::TObject* /*Sender*/) {
  Ti_CheckTimer(this);
  if (!song_.HasSelection(kEventTarget)) return;
  // The request names only the event list as target, and the dialog is shown modally through the
  // main window's registry.
  WindowRequest request;
  request.target = kEventTarget;
  ShowEditDialog(this, WindowKind::QuantizeDialog, request);
}

void TFo_Event::PE_NoteCClick(vcl::TObject* /*Sender*/) {
  Ti_CheckTimer(this);
  if (!song_.HasSelection(kEventTarget)) return;
  WindowRequest request;
  request.target = kEventTarget;
  ShowEditDialog(this, WindowKind::NoteChangeDialog, request);
}

void TFo_Event::PE_CreateCClick(vcl::TObject* /*Sender*/) {
  Ti_CheckTimer(this);
  if (!PE_CreateC->Enabled()) return;
  const int track = seq_.recorder.GetCurrentTrack();
  WindowRequest request;
  request.track = track;
  // The channel of the recorder's current track becomes the slot; a negative channel, e.g. -1, is
  // clamped to 0.
  request.slot = std::max(0, song_.GetTrackChannel(track));
  request.position = InsertPos;
  request.target = kEventTarget;
  ShowEditDialog(this, WindowKind::CreateControlDialog, request);
}

// ------------------------------------------------------------- insertion

void TFo_Event::Po_InsertPopup(vcl::TObject* /*Sender*/) {
  // Instrument and track initialization need a track slot above 2; their handlers also return for
  // slots below 3.
  PT_Ins->SetEnabled(CurrentTrack > 2);
  PT_Ini->SetEnabled(CurrentTrack > 2);
}

void TFo_Event::Bu_InsertClick(vcl::TObject* /*Sender*/) {
  // The menu opens at the button's bottom-left corner, converted to screen coordinates.
  const vcl::TPoint at = Bu_Insert->ClientToScreen(vcl::Point(0, Bu_Insert->Height()));
  Po_Insert->Popup(at.X, at.Y);
}

void TFo_Event::PI_EventClick(vcl::TObject* /*Sender*/) { OpenEventDialog(-1, eefKind); }

void TFo_Event::PT_InsClick(vcl::TObject* /*Sender*/) {
  const int track = CurrentTrack;
  if (track < 3 || track >= kTrackSlots) return;
  // A track that does not exist yet is created by giving it an empty name before the picker runs.
  if (!song_.TrackExists(track)) song_.SetTrackName(track, "");
  if (!ShowPatchPicker(this, track)) return;
  song_.ClearEventSelection();
  // The key packs the bank MSB in bits 0..7, the LSB in 8..15 and the program in 16..23; a byte of
  // 0xFF leaves that part out, and a negative key inserts nothing.
  const int key = GetTrackBankProgram(song_, track);
  if (key < 0) return;
  const uint32_t ch = static_cast<uint32_t>(std::max(0, song_.GetTrackChannel(track)));
  const auto insert = [this, track](uint32_t message) {
    // Index -1 stores a new event at InsertPos, selected. MSB, LSB and program are inserted in
    // that order at the same tick.
    song_.SetEventData(-1, track, InsertPos, 0, 0, message, 1, false);
  };
  const uint32_t msb = key & 0xFF;
  const uint32_t lsb = key >> 8 & 0xFF;
  const uint32_t program = key >> 16 & 0xFF;
  // The message keeps the status in bits 0..7, data 1 in 8..15 and data 2 in 16..23. Bank MSB is
  // controller 0, so only its value is shifted in. Example: key 0x000502FF on channel 0 skips the
  // MSB, inserts LSB 0x000220B0 and program 0x05C0.
  if (msb != 0xFF) insert((0xB0 + ch) | msb << 16);
  if (lsb != 0xFF) insert((0xB0 + ch) | 32u << 8 | lsb << 16);
  if (program != 0xFF) insert((0xC0 + ch) | program << 8);
}

void TFo_Event::PT_IniClick(vcl::TObject* /*Sender*/) {
  const int track = CurrentTrack;
  if (track < 3 || track >= kTrackSlots) return;
  auto* dialog = vcl::CreateForm<TFo_InsIni>(this, song_);
  dialog->InsertTick = InsertPos;
  dialog->HideInterval();
  dialog->ShowModal();
  // The result, options and tick are read before Free, because the dialog is released before they
  // are used.
  const bool ok = dialog->Cancelled == 0;
  const InsertSetupOptions options = dialog->ReadOptions();
  const int tick = dialog->InsertTick;
  dialog->Free();
  if (!ok) return;
  // The label shows the chosen position until the next tick.
  InsertPos = tick;
  PrintInsL();
  if (!song_.TrackExists(track)) song_.SetTrackName(track, "");
  song_.ClearEventSelection();
  // The events go in at the tick the dialog returned, which can differ from the InsertPos it
  // opened with.
  InsertTrackInitEvents(song_, track, tick, options);
}

void TFo_Event::Bu_SetInsLClick(vcl::TObject* /*Sender*/) {
  auto* dialog = vcl::CreateForm<TFo_Sel>(this, song_);
  dialog->Mode = 0;
  // The range dialog opens with both ends at the insert position; the left end becomes the new
  // insert position.
  dialog->LeftTick = dialog->RightTick = GetInsertPosition(song_);
  dialog->ShowModal();
  const bool ok = !dialog->Canceled;
  const int from = dialog->LeftTick;
  const int to = dialog->RightTick;
  dialog->Free();
  if (!ok) return;
  SetInsertPosition(song_, from);
  SetEventCopyRange(song_, from, to);
  // The insert position and copy range are committed before RewriteSelection makes its own commit.
  song_.CommitSongChanges();
  // The range is half-open: with from 480 and to 960, a listed event at 480 is selected and one at
  // 960 is not. Events outside the list keep their selection.
  RewriteSelection(
      song_, Rows, [from, to](const EventPack& e) -> uint8_t { return from <= e.Tick && e.Tick < to ? 1 : 0; },
      [](const EventPack& e) -> uint8_t { return e.Selected; });
}

void TFo_Event::Bu_StepRecClick(vcl::TObject* /*Sender*/) {
  Ti_CheckTimer(this);
  if (!Bu_StepRec->Enabled()) return;
  const int track = seq_.recorder.GetCurrentTrack();
  // The current track is armed for recording before either step recorder opens.
  song_.SetTrackRecArm(track, true);
  // With no settings, or with the new step recording turned off, the modal step recording dialog
  // runs instead of an editor window.
  if (AppSetting == nullptr || !AppSetting->GetNewStepRec()) {
    auto* stepRec = vcl::CreateForm<TFo_StepRec>(this, seq_);
    stepRec->ShowModal();
    stepRec->Free();
    return;
  }
  // Every slot is unselected first, leaving only the recording track selected when the editor
  // opens.
  for (int t = 0; t < kTrackSlots; ++t) song_.SelectTrack(t, false);
  song_.SelectTrack(track, true);
  // A nonzero step window type opens the score; zero opens the piano roll.
  if (AppSetting->GetStepWindowType() != 0) {
    NewScoreRoll();
  } else {
    NewPianoRoll();
  }
}

}  // namespace tw
