// The main window's Edit menu and edit buttons: every command goes by the
// edit target to the core (MIDI tracks, measure ranges, events), the audio
// project (audio tracks and time ranges, the audio undo) or the window the
// target stands for.
//
// User-interface thread only.

#include "audio/audio_project.h"
#include "audio/regions/audio_regions.h"
#include "core/edit/edit_operations.h"
#include "core/edit/track_operations.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "core/song/undo.h"
#include "core/texts/ui_text.h"
#include "shell/main/edit_commands.h"
#include "shell/main/main_window.h"

namespace tw {

namespace {

// A row ties a menu item and a speed button, as member pointers into TMain, to one command. The
// table drives both the wiring and the enabled lookup.
struct EditRow {
  vcl::TMenuItem* TMain::*item;
  vcl::TSpeedButton* TMain::*button;
  EditCommand command;
};

// There is one row for each EditCommand value, so EditItem finds an item for every command.
const EditRow kEditRows[] = {
    {&TMain::ME_Undo, &TMain::Bu_Undo, EditCommand::Undo},
    {&TMain::ME_Redo, &TMain::Bu_Redo, EditCommand::Redo},
    {&TMain::ME_Cut, &TMain::Bu_Cut, EditCommand::Cut},
    {&TMain::ME_Copy, &TMain::Bu_Copy, EditCommand::Copy},
    {&TMain::ME_Paste, &TMain::Bu_Paste, EditCommand::Paste},
    {&TMain::ME_Del, &TMain::Bu_Del, EditCommand::Delete},
    {&TMain::ME_Merge, &TMain::Bu_Merge, EditCommand::Merge},
    {&TMain::ME_Insert, &TMain::Bu_Insert, EditCommand::Insert},
    {&TMain::Me_TimeDel, &TMain::Bu_TimeDel, EditCommand::TimeDelete},
    {&TMain::Me_TimeIns, &TMain::Bu_TimeIns, EditCommand::TimeInsert},
    {&TMain::ME_SelAll, &TMain::Bu_SelAll, EditCommand::SelectAll},
    {&TMain::ME_ClearSel, &TMain::Bu_ClearSel, EditCommand::ClearSelection},
    {&TMain::ME_SelCha, &TMain::Bu_SelCha, EditCommand::ToggleSelection},
    {&TMain::ME_SelFil, &TMain::Bu_SelFil, EditCommand::SelectByFilter},
};

// Relies on SelectAll and the three commands after it being the last four values of EditCommand.
bool IsSelectCommand(EditCommand c) { return c >= EditCommand::SelectAll; }

// A null form never matches. Otherwise the caption must contain the UI text of that id somewhere
// in it.
bool CaptionHolds(const vcl::TForm* form, int32_t id) {
  return form != nullptr && form->Caption().find(GetUIText(id)) != std::string::npos;
}

// An event window is told apart only by its caption holding one of three UI texts.
bool IsEventWindow(const vcl::TForm* form) {
  return CaptionHolds(form, 0x40150F00) || CaptionHolds(form, 0x40220F00) || CaptionHolds(form, 0x40220F01);
}

// The core's operation for the MIDI targets; false when the target has none.
void RunMidiCommand(EditCommand c, int target) {
  Song& song = LiveSong();
  switch (c) {
    // Undo and redo act on the song whatever the MIDI target is.
    case EditCommand::Undo: UndoRedo(song, false); break;
    case EditCommand::Redo: UndoRedo(song, true); break;
    case EditCommand::Cut:
      if (target == etMidiTracks) CutSelectedTracks(song);
      if (target == etMidiMeasures) CutMeasureRange(song);
      if (target == etMidiEvents) CutSelectedEvents(song);
      break;
    case EditCommand::Copy:
      if (target == etMidiTracks) CopySelectedTracks(song);
      if (target == etMidiMeasures) CopyMeasureRange(song);
      if (target == etMidiEvents) CopySelectedEvents(song);
      break;
    case EditCommand::Paste:
    // Paste and Merge share their calls; only the merge flag differs.
    case EditCommand::Merge: {
      const bool merge = c == EditCommand::Merge;
      if (target == etMidiTracks) PasteTracks(song, merge);
      if (target == etMidiMeasures) PasteMeasures(song, merge);
      if (target == etMidiEvents) PasteEvents(song, merge);
      break;
    }
    case EditCommand::Delete:
      if (target == etMidiTracks) DeleteSelectedTracks(song);
      if (target == etMidiMeasures) DeleteMeasureRange(song);
      if (target == etMidiEvents) DeleteSelectedEvents(song);
      break;
    // The time commands exist only for measure ranges: Insert is mode 0, TimeInsert mode 1,
    // TimeDelete mode 2. Select commands do nothing here.
    case EditCommand::Insert:
      if (target == etMidiMeasures) InsertDeleteTime(song, 0);
      break;
    case EditCommand::TimeDelete:
      if (target == etMidiMeasures) InsertDeleteTime(song, 2);
      break;
    case EditCommand::TimeInsert:
      if (target == etMidiMeasures) InsertDeleteTime(song, 1);
      break;
    default: break;
  }
}

void RunAudioCommand(AudioProject& project, EditCommand c, int target) {
  AudioRegions& r = project.Regions();
  // The track lane uses the track operations; any other target given here uses the time-range
  // ones.
  const bool tracks = target == etAudioTracks;
  switch (c) {
    case EditCommand::Undo: project.AudioUndoRedo(false); break;
    case EditCommand::Redo: project.AudioUndoRedo(true); break;
    case EditCommand::Cut: tracks ? r.CutAudioTracks() : r.CutAudioRange(); break;
    case EditCommand::Copy: tracks ? r.CopyAudioTracks() : r.CopyAudioRange(); break;
    case EditCommand::Paste: tracks ? r.PasteAudioTracks() : r.PasteAudioRange(); break;
    case EditCommand::Delete: tracks ? r.DeleteAudioTracks() : r.DeleteAudioRange(); break;
    // The time shifts apply to the time lane only, with modes 0, 2 and 1 as on the MIDI side.
    case EditCommand::Insert:
      if (!tracks) r.ShiftAudioTime(0);
      break;
    case EditCommand::TimeDelete:
      if (!tracks) r.ShiftAudioTime(2);
      break;
    case EditCommand::TimeInsert:
      if (!tracks) r.ShiftAudioTime(1);
      break;
    default: break;
  }
}

}  // namespace

void TMain::WireEdit() {
  for (const EditRow& row : kEditRows) {
    // The menu item and its button share one handler, which captures the command by value.
    const EditCommand c = row.command;
    (this->*row.item)->OnClick = (this->*row.button)->OnClick = [this, c](vcl::TObject*) { RunEditCommand(c); };
  }
  // Delete on the main window runs Edit > Delete while that item is
  // enabled; not while the key edits a field of the control bar.
  vcl::TKeyEvent previous = OnKeyDown;
  OnKeyDown = [this, previous](vcl::TObject* s, vcl::WORD& key, vcl::TShiftState shift) {
    if (previous) previous(s, key, shift);
    if (key != vcl::VK_DELETE || shift != 0 || !ME_Del->Enabled()) return;
    vcl::TWinControl* focus = ActiveControl();
    if (dynamic_cast<vcl::TEdit*>(focus) != nullptr || dynamic_cast<vcl::TMemo*>(focus) != nullptr ||
        dynamic_cast<vcl::TComboBox*>(focus) != nullptr) {
      return;
    }
    RunEditCommand(EditCommand::Delete);
  };
}

vcl::TMenuItem* TMain::EditItem(EditCommand command) const {
  for (const EditRow& row : kEditRows) {
    if (row.command == command) return this->*row.item;
  }
  return nullptr;
}

// Returns false when the window is not open, or when the window found does not implement
// EditCommandWindow.
bool TMain::PassEditCommand(WindowKind kind, bool open, EditCommand command, int target) {
  if (!open) return false;
  auto* window = dynamic_cast<EditCommandWindow*>(Windows().Find(kind));
  if (window == nullptr) return false;
  window->RunEditCommand(command, target);
  return true;
}

void TMain::RunEditCommand(EditCommand command) {
  Ti_CheckTimer(Ti_Check);
  // Select commands skip the enabled check and the hourglass cursor; the others return at once
  // when their menu item is disabled.
  const bool select = IsSelectCommand(command);
  if (!select && !EditItem(command)->Enabled()) return;
  if (!select) vcl::Screen->SetCursor(vcl::crHourGlass);
  const int target = LiveSong().GetEditTarget();
  vcl::TForm* active = ActiveMDIChild();
  switch (target) {
    case etMidiTracks:
    case etMidiMeasures:
      if (!select) {
        RunMidiCommand(command, target);
      } else if (command != EditCommand::SelectByFilter &&
                 (target == etMidiTracks || command == EditCommand::SelectAll)) {
        PassEditCommand(WindowKind::TrackSheet, AppStatus->TrackWindowOpen, command, target);
      }
      break;
    case etMidiEvents:
      if (!select) {
        RunMidiCommand(command, target);
      } else if (IsEventWindow(active)) {
        // Indexed by the command's offset from SelectAll: ClearSelection is offset 1 and writes
        // cmdClearSelection (4); ToggleSelection is offset 2 and writes cmdToggleSelection (2).
        static const int kTags[] = {cmdSelectAll, cmdClearSelection, cmdToggleSelection, cmdSelectByFilter};
        active->SetTag(kTags[static_cast<int>(command) - static_cast<int>(EditCommand::SelectAll)]);
      }
      break;
    case etAudioTracks:
    case etAudioTime:
      if (!select) {
        RunAudioCommand(project_, command, target);
      } else if (command != EditCommand::SelectByFilter &&
                 (target == etAudioTracks || command == EditCommand::SelectAll)) {
        PassEditCommand(WindowKind::AudioTracks, AppStatus->ATrackWindowOpen, command, target);
      }
      break;
    case etAudioEntries:
      // Undo and redo of the audio entries use the audio project's undo. Copy, Delete and the
      // select commands other than SelectByFilter go to the window; all other commands do nothing.
      if (command == EditCommand::Undo || command == EditCommand::Redo) {
        project_.AudioUndoRedo(command == EditCommand::Redo);
      } else if (command == EditCommand::Copy || command == EditCommand::Delete ||
                 (select && command != EditCommand::SelectByFilter)) {
        PassEditCommand(WindowKind::AudioEntries, AppStatus->WaveWindowOpen, command, target);
      }
      break;
    case etWaveEditor:
      // Only Redo reaches the audio undo here. Undo falls through to the last branch like the
      // other edits.
      if (command == EditCommand::Redo) {
        project_.AudioUndoRedo(true);
      } else if (command == EditCommand::SelectAll || command == EditCommand::ClearSelection) {
        // Select all and clear act only when the active window's caption holds that UI text.
        // Select all goes through the Tag; clear is called directly.
        if (!CaptionHolds(active, 0x40350F14)) break;
        if (command == EditCommand::SelectAll) {
          active->SetTag(cmdSelectAll);
        } else if (auto* w = dynamic_cast<EditCommandWindow*>(active)) {
          w->RunEditCommand(command, target);
        }
      } else if (!select && active != nullptr && active->Name() == "Fo_WEdit") {
        if (auto* w = dynamic_cast<EditCommandWindow*>(active)) w->RunEditCommand(command, target);
      }
      break;
    default: break;
  }
  // The cursor is reset only when this call set it.
  if (!select) vcl::Screen->SetCursor(vcl::crDefault);
}

}  // namespace tw
