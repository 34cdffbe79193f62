// Editing in the track sheet's list: presses, drags and double-clicks in the
// columns, the in-place editors (track name, output port, numeric value), the
// channel dialog and patch picker a click opens, and the popup that assigns a
// soft synth to a track on a soft-synth port.

#include <algorithm>
#include <string>

#include "audio/audio_project.h"
#include "audio/mix_records.h"
#include "core/edit/common_helpers.h"
#include "core/edit/recorder.h"
#include "core/playback/plug_rec.h"
#include "core/ports/midi_ports.h"
#include "core/ports/midi_scenes.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/song/song_model.h"
#include "core/song/undo.h"
#include "platform/os/cp932.h"
#include "midiedit/track_sheet/track_sheet.h"
#include "midiedit/track_sheet/track_sheet_parts.h"
#include "shell/common/interface_helpers.h"
#include "shell/main/main_window.h"
#include "shell/main/window_registry.h"
#include "shell/pickers/channel_dialog.h"
#include "shell/pickers/patch_picker.h"

namespace tw {

namespace sheet {
// Value editor tags: the cell kind - 6.
constexpr int kTagKey = 1, kTagVelocity = 2, kTagVolume = 5, kTagPan = 6;
}  // namespace sheet


// ------------------------------------------------------------ presses

void TFo_Track::Bi_TrackMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X,
                                  int Y) {
  // Dialogs that a press opens are only flagged here. FormClick, which runs after the press, opens
  // them.
  Song& song = seq_.song;
  EraseInputBoxes(Sender);
  song.SetMidiEditTarget(0);
  LastTrackClick = -1;
  // A right press stops here, after open editors are committed. The drag handler passes mbRight to
  // get exactly this.
  if (Button == vcl::mbRight) return;
  // Row 0 is the header, and rows count from the scroll position. With position 3 and Y in the
  // second row band, r is 4 and the track t is 3.
  const int r = Sc_Track->Position() + Y / kTrackRowHeight;
  // Dragging is armed before the header check, so a press on the header also starts a drag.
  TrackDragging = 1;
  if (Y < kTrackRowHeight || r < 1 || r > kTrackSlots) return;
  const int t = r - 1;
  const int previous = seq_.recorder.GetCurrentTrack();
  seq_.recorder.SetCurrentTrack(song, t);
  const int k = CellKindAt(X);
  const bool ctrl = (Shift & vcl::ssCtrl) != 0;
  const bool shift = (Shift & vcl::ssShift) != 0;
  // selectOnly leaves only the pressed track selected. redrawRows repaints just the old and new
  // current rows, while repaint redraws the whole list.
  auto selectOnly = [&] {
    for (int i = 0; i < kTrackSlots; ++i) song.SelectTrack(i, false);
    song.SelectTrack(t, true);
  };
  auto redrawRows = [&] {
    PublishChanges();
    const int current = seq_.recorder.GetCurrentTrack();
    if (current != previous) RefreshTrack(previous);
    DrawnCurrentTrack = current;
    RefreshTrack(t);
  };
  auto repaint = [&] {
    PublishChanges();
    Bi_TrackPaint(this, true);
  };
  if (k == kCellMark) {
    song.SelectTrack(t, !song.IsTrackSelected(t));
    redrawRows();
  } else if (k == kCellNumber) {
    LastTrackClick = t;
    if (song.IsTrackSelected(t)) {
      if (ctrl) {
        song.SelectTrack(t, false);
        redrawRows();
      } else {
        selectOnly();
        repaint();
      }
    } else {
      if (shift) {
        // Shift selects from the last pressed row's track to this one, in either direction. If the
        // last row was 3 (track 2) and this is track 6, tracks 2 to 6 are selected.
        const int from = std::clamp(LastClickRow - 1, 0, sheet::kLastTrack);
        for (int i = std::min(from, t); i <= std::max(from, t); ++i) song.SelectTrack(i, true);
      } else {
        if (!ctrl) {
          for (int i = 0; i < kTrackSlots; ++i) song.SelectTrack(i, false);
        }
        song.SelectTrack(t, true);
      }
      repaint();
    }
  } else {
    selectOnly();
    repaint();
  }

  // The editors' top edge lies one pixel above the row's top, measured from ListTop.
  const int rowTop = kTrackRowHeight * (r - Sc_Track->Position()) + ListTop - 1;
  switch (k) {
    case kCellMute:
      // The key track cannot be muted. Solo is limited to music tracks, and record arm to music
      // tracks and the tempo track.
      if (song.TrackExists(t) && t != kKeyTrack) song.SetTrackMute(t, !song.GetTrackMute(t));
      break;
    case kCellSolo:
      if (sheet::IsMusicTrack(t) && song.TrackExists(t)) song.SetTrackSolo(t, !song.GetTrackSolo(t));
      break;
    case kCellRecord:
      if (t == kTempoTrack || sheet::IsMusicTrack(t)) song.SetTrackRecArm(t, !song.GetTrackRecArm(t));
      break;
    case kCellName:
      if (!sheet::IsMusicTrack(t)) break;
      // The editor's tag keeps the row, so Ed_TrackNameClick finds the track as tag minus 1.
      Ed_TrackName->SetBounds(76, rowTop, Ed_TrackName->Width(), Ed_TrackName->Height());
      Ed_TrackName->SetText(Cp932ToUtf8(song.GetTrackName(t)));
      Ed_TrackName->SetTag(r);
      // Snapshots the song state, so the commit can tell if the track went away meanwhile.
      NoteEditedTrack(t);
      Ed_TrackName->Show();
      Ed_TrackName->SetFocus();
      Ed_TrackName->SelectAll();
      // Key preview stays off while an editor has focus; EraseInputBoxes turns it back on.
      SetKeyPreview(false);
      break;
    case kCellDevice: {
      if (!sheet::IsMusicTrack(t)) break;
      vcl::TStrings* items = Co_DeviceName->Items();
      items->Clear();
      // The list is rebuilt on each press, so an item's index is the port number that SetTrackPort
      // takes.
      for (int p = 0; p < PortCount(); ++p) items->Add(GetPortDisplayName(p, seq_));
      Co_DeviceName->SetBounds(DeviceLeft(), rowTop, Co_DeviceName->Width(), Co_DeviceName->Height());
      Co_DeviceName->SetItemIndex(song.GetTrackPort(t));
      Co_DeviceName->SetTag(r);
      NoteEditedTrack(t);
      Co_DeviceName->Show();
      Co_DeviceName->SetFocus();
      SetKeyPreview(false);
      Co_DeviceName->SetDroppedDown(true);
      // With dragging cleared, Bi_TrackMouseMove ignores moves until the next press.
      TrackDragging = 0;
      break;
    }
    case kCellChannel:
      if (!sheet::IsMusicTrack(t)) break;
      // A drag into another cell clears this flag before FormClick sees it.
      ChannelDialogPending = 1;
      EditTrack = t;
      break;
    case kCellKey:
    case kCellVelocity:
      // Key and velocity offsets are editable only while Bu_PlusView is down.
      if (!sheet::IsMusicTrack(t) || !Bu_PlusView->Down()) break;
      OpenValueEditor(r, k, k == kCellKey ? song.GetTrackTranspose(t) : song.GetTrackVelocityOffset(t));
      break;
    case kCellPatch: {
      if (!sheet::IsMusicTrack(t)) break;
      EditTrack = t;
      if (!song.TrackExists(t)) song.SetTrackName(t, "");
      const int port = song.GetTrackPort(t);
      // Ports below MidiPortCount get the patch picker. The rest are soft synths numbered from 0:
      // with 4 MIDI ports, port 6 is synth 2.
      if (port < MidiPortCount()) {
        PatchPickerPending = 1;
      } else {
        PlugInPopupPending = 1;
        // The popup position is kept in client coordinates (patch column, row top); FormClick
        // converts it to screen coordinates.
        PlugInPopupX = PatchLeft();
        PlugInPopupY = kTrackRowHeight * (r - Sc_Track->Position()) + ListTop;
        PlugInSynth = port - MidiPortCount();
      }
      break;
    }
    case kCellVolume:
    case kCellPan: {
      if (!sheet::IsMusicTrack(t)) break;
      int v = GetTrackSceneByte(song, t, k == kCellVolume ? 12 : 16);
      // A byte outside 0..127 opens the editor at 64.
      if (v < 0 || v > 127) v = 64;
      OpenValueEditor(r, k, v);
      break;
    }
    default: break;
  }
  // These cells change the song directly, so they publish here. The other cells publish when their
  // editor commits.
  if (k == kCellMute || k == kCellSolo || k == kCellRecord || k == kCellPatch) PublishChanges();
  // A drag uses these to skip the cell it is still in, and Shift uses the row as its anchor.
  LastClickRow = r;
  LastClickKind = k;
}

void TFo_Track::OpenValueEditor(int row, int kind, int value) {
  // Both sync flags mute the change handlers while the editor is filled, so opening it sends no
  // controller.
  ScrollSync = TextSync = 1;
  Sc_ValueEdit->SetPosition(-1);
  const bool offset = kind == kCellKey || kind == kCellVelocity;
  // The key and velocity editors are 35 wide, 49 apart in the plus columns. Volume and pan use
  // width 28 at offsets from the patch column.
  int left = 0, width = 28;
  switch (kind) {
    case kCellKey: left = PlusLeft(), width = 35; break;
    case kCellVelocity: left = PlusLeft() + 49, width = 35; break;
    case kCellVolume: left = PatchLeft() + 181; break;
    default: left = PatchLeft() + 223; break;
  }
  const int top = kTrackRowHeight * (row - Sc_Track->Position()) + ListTop - 1;
  // The bar is inverted, with position equal to minus the value, so moving it up raises the value.
  // Offsets span -127..127 and volume and pan 0..127; for example, volume 100 sits at position
  // -100.
  Sc_ValueEdit->SetParams(-1, -127, offset ? 127 : 0);
  Ed_ValueEdit->SetBounds(left, top, width, Ed_ValueEdit->Height());
  Sc_ValueEdit->SetBounds(left + width, top, Sc_ValueEdit->Width(), Ed_ValueEdit->Height());
  Ed_ValueEdit->SetText(std::to_string(value));
  Sc_ValueEdit->SetPosition(-value);
  Ed_ValueEdit->SetTag(row);
  // The bar's tag holds the sheet::kTag kind, and the edit's tag holds the row.
  Sc_ValueEdit->SetTag(kind - 6);
  NoteEditedTrack(row - 1);
  Ed_ValueEdit->Show();
  Sc_ValueEdit->Show();
  Ed_ValueEdit->SetFocus();
  Ed_ValueEdit->SelectAll();
  ScrollSync = TextSync = 0;
  SetKeyPreview(false);
}

// ------------------------------------------------------------ drags

void TFo_Track::Bi_TrackMouseMove(vcl::TObject* Sender, vcl::TShiftState /*Shift*/, int X, int Y) {
  if (TrackDragging == 0) return;
  const int rows = ListBitmap->Height() / kTrackRowHeight;
  // Moving below the last whole row scrolls down one row, until the scroll end is reached. Moving
  // into the top 17 pixels scrolls up one row. A scrolling move does nothing else.
  if (Y > rows * kTrackRowHeight && Sc_Track->Position() < Sc_Track->Max() - Sc_Track->PageSize() + 1) {
    Sc_Track->SetPosition(Sc_Track->Position() + 1);
    return;
  }
  if (Y <= 17 && Sc_Track->Position() > 0) {
    Sc_Track->SetPosition(Sc_Track->Position() - 1);
    return;
  }
  const int r = Sc_Track->Position() + Y / kTrackRowHeight;
  if (r < 1 || r > kTrackSlots) return;
  Song& song = seq_.song;
  const int previous = seq_.recorder.GetCurrentTrack();
  seq_.recorder.SetCurrentTrack(song, r - 1);
  const int k = CellKindAt(X);
  // Nothing happens while the pointer stays in the last cell, so each cell crossed acts once.
  if (r == LastClickRow && k == LastClickKind) return;
  // Leaving the pressed cell cancels any pending picker or dialog and commits open editors.
  PatchPickerPending = ChannelDialogPending = 0;
  EraseInputBoxes(Sender);
  // Mark and number cells toggle each row the drag enters. Other cells go through the press
  // handler as a right press, which only commits editors.
  if (k == kCellMark || k == kCellNumber) {
    song.SelectTrack(r - 1, !song.IsTrackSelected(r - 1));
    PublishChanges();
    const int current = seq_.recorder.GetCurrentTrack();
    if (current != previous) RefreshTrack(previous);
    DrawnCurrentTrack = current;
    RefreshTrack(r - 1);
  } else {
    Bi_TrackMouseDown(Sender, vcl::mbRight, 0, X, Y);
  }
  LastClickRow = r;
  LastClickKind = k;
}

void TFo_Track::Bi_TrackMouseUp(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState /*Shift*/,
                                int /*X*/, int /*Y*/) {
  // Only a release of a non-right button ends the drag.
  if (Button != vcl::mbRight) TrackDragging = 0;
}

// ------------------------------------------------------------ committing

void TFo_Track::NoteEditedTrack(int track) {
  editedSongLoads_ = seq_.song.GetSongLoadCount();
  editedTrackExisted_ = seq_.song.TrackExists(track);
}

bool TFo_Track::EditedTrackGone(int track) const {
  const Song& song = seq_.song;
  // The edit is dropped if another song was loaded since the editor opened, or if a track that
  // existed then is gone. A track that did not exist at opening never counts as gone.
  return song.GetSongLoadCount() != editedSongLoads_ || (editedTrackExisted_ && !song.TrackExists(track));
}

bool TFo_Track::EraseInputBoxes(vcl::TObject* Sender) {
  // While Closing is set, nothing is committed. Otherwise the result tells whether any editor was
  // open.
  if (Closing != 0) return false;
  bool open = false;
  if (Ed_TrackName->Visible()) {
    open = true;
    // Each editor is hidden before its commit handler runs; the value editor's handler hides
    // itself.
    Ed_TrackName->Hide();
    Ed_TrackNameClick(Sender);
  }
  if (Co_DeviceName->Visible()) {
    open = true;
    Co_DeviceName->Hide();
    Co_DeviceNameClick(Sender);
  }
  if (Ed_ValueEdit->Visible()) {
    open = true;
    Ed_ValueEditClick(Sender);
  }
  SetKeyPreview(true);
  return open;
}

void TFo_Track::Ed_TrackNameClick(vcl::TObject* /*Sender*/) {
  const int t = Ed_TrackName->Tag() - 1;
  if (!sheet::IsMusicTrack(t) || EditedTrackGone(t)) return;
  // Names are code page 932 bytes in the song; the core keeps 18 of them.
  seq_.song.SetTrackName(t, CutCp932(Utf8ToCp932(Ed_TrackName->Text()), 255));
  PublishChanges();
}

void TFo_Track::Co_DeviceNameClick(vcl::TObject* /*Sender*/) {
  const int t = Co_DeviceName->Tag() - 1;
  // ItemIndex is -1 when no entry is chosen; the port then stays as it is.
  const int port = Co_DeviceName->ItemIndex();
  if (!sheet::IsMusicTrack(t) || port < 0 || EditedTrackGone(t)) return;
  seq_.song.SetTrackPort(t, port);
  PublishChanges();
}

void TFo_Track::SendValueController(int track, int tag, int value) {
  const int c = seq_.song.GetTrackChannelOrZero(track);
  // Packs a MIDI control change: 0xB0 plus the channel in the low byte, then controller 7 or 10,
  // then the value. Channel 2 with value 100 on volume gives 0x006407B2.
  const uint32_t controller = tag == sheet::kTagVolume ? 7 : 10;
  seq_.SendTrackMessage(seq_.song, track,
                        0xB0u + static_cast<uint32_t>(c) + (controller << 8) + (static_cast<uint32_t>(value) << 16));
}

void TFo_Track::Ed_ValueEditClick(vcl::TObject* /*Sender*/) {
  const int t = Ed_ValueEdit->Tag() - 1;
  const int tag = Sc_ValueEdit->Tag();
  // The value comes from the bar; typed text reaches the bar only through Ed_ValueEditChange, and
  // only when valid.
  const int v = -Sc_ValueEdit->Position();
  Ed_ValueEdit->Hide();
  Sc_ValueEdit->Hide();
  // The editor is hidden first, so it closes even when the commit is skipped.
  if (!sheet::IsMusicTrack(t) || EditedTrackGone(t)) return;
  Song& song = seq_.song;
  switch (tag) {
    case sheet::kTagKey: song.SetTrackTranspose(t, static_cast<int16_t>(v)); break;
    case sheet::kTagVelocity: song.SetTrackVelocityOffset(t, static_cast<int16_t>(v)); break;
    case sheet::kTagVolume:
    // Volume and pan are not stored in the song; committing sends the controller once more.
    case sheet::kTagPan: SendValueController(t, tag, v); break;
    // An unknown tag commits and publishes nothing.
    default: return;
  }
  PublishChanges();
}

void TFo_Track::Sc_ValueEditChange(vcl::TObject* /*Sender*/) {
  if (ScrollSync != 0) return;
  TextSync = 1;
  Ed_ValueEdit->SetText(std::to_string(-Sc_ValueEdit->Position()));
  Ed_ValueEdit->SelectAll();
  TextSync = 0;
  const int tag = Sc_ValueEdit->Tag();
  const int t = Ed_ValueEdit->Tag() - 1;
  // Volume and pan are sent live as the bar moves; key and velocity wait for the commit.
  if ((tag == sheet::kTagVolume || tag == sheet::kTagPan) && sheet::IsMusicTrack(t)) SendValueController(t, tag, -Sc_ValueEdit->Position());
}

void TFo_Track::Ed_ValueEditChange(vcl::TObject* /*Sender*/) {
  if (TextSync != 0) return;
  const std::string text = Ed_ValueEdit->Text();
  size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used, 10);
  } catch (...) {
    return;  // not a number: the bar keeps its value
  }
  // stoi throws on text with no number or one out of int range. This check also rejects trailing
  // characters, such as "12a".
  if (used != text.size()) return;
  // In a volume editor, "-5" gives position 5, above the maximum 0, so the bar keeps its value.
  if (-value < Sc_ValueEdit->Min() || -value > Sc_ValueEdit->Max()) return;
  // ScrollSync keeps Sc_ValueEditChange from rewriting the text being typed.
  ScrollSync = 1;
  Sc_ValueEdit->SetPosition(-value);
  ScrollSync = 0;
}

// ------------------------------------------------------------ clicks

void TFo_Track::FormClick(vcl::TObject* /*Sender*/) {
  Song& song = seq_.song;
  if (PatchPickerPending != 0) {
    PatchPickerPending = 0;
    // The port is checked again here, so a soft-synth port shows no picker.
    if (song.GetTrackPort(EditTrack) < MidiPortCount()) ShowPatchPicker(this, EditTrack);
  }
  if (ChannelDialogPending != 0) {
    auto* dialog = vcl::CreateForm<TFo_ChCh>(this, song);
    dialog->TrackNo = static_cast<int16_t>(EditTrack);
    dialog->ShowModal();
    if (!dialog->Canceled) {
      SaveUndo(song, undo_code::kChannelChange);
      // The "Ch" cell of a music track that does not exist yet makes it, with
      // the chosen channel, as the record and patch cells make theirs (the
      // channel change itself leaves a missing track alone); inside the undo
      // step, so that undoing it takes the new track away again.
      song.CreateTrack(EditTrack);
      ChangeTrackChannel(song, EditTrack, dialog->NewChannel, dialog->ChangeEvents);
    }
    dialog->Release();
    // Cleared once the modal dialog returns, whether or not it was cancelled.
    ChannelDialogPending = 0;
  }
  if (PlugInPopupPending != 0) {
    PlugInPopupPending = 0;
    const vcl::TPoint p = ClientToScreen(vcl::Point(PlugInPopupX, PlugInPopupY));
    // Called directly so the Library item's state is set before the menu shows.
    Po_PlugInPopup(this);
    Po_PlugIn->Popup(p.X, p.Y);
  }
}

void TFo_Track::FormDblClick(vcl::TObject* Sender) {
  const int target = seq_.song.GetMidiEditTarget();
  // Target 1 passes the double-click to the measure area. For tracks, the edit window opens only
  // if the last press was on a number cell and the setting asks for it.
  if (target == 1) {
    Pa_MeasureDblClick(Sender);
    return;
  }
  if (target == 0 && LastTrackClick >= 0 && AppSetting != nullptr && AppSetting->GetOpenOnDblClick()) {
    OpenEditWindow();
  }
}

// ------------------------------------------------------------ the soft-synth popup

void TFo_Track::Po_PlugInPopup(vcl::TObject* /*Sender*/) {
  PP_Library->SetVisible(true);
  TEffectSlot slot;
  AudioProject* project = Project();
  const bool read = project != nullptr && project->GetATrackEffect(PlugInSynth, 0, slot);
  // Library is enabled only if slot 0 of the synth's audio track reads back as an active plug-in
  // that reports being a soft synth.
  PP_Library->SetEnabled(read && slot.On != 0 && slot.EffectType == EFX_PLUGIN && slot.Plug.GetIsSSynth != nullptr &&
                         slot.Plug.IsSSynth > 0);
}

void TFo_Track::PP_EditClick(vcl::TObject* /*Sender*/) {
  // The synth comes from EditTrack's current port rather than from PlugInSynth.
  seq_.synths.ShowSoftSynth(seq_.song.GetTrackPort(EditTrack) - MidiPortCount());
}

void TFo_Track::PP_LibraryClick(vcl::TObject* /*Sender*/) {
  if (Main == nullptr) return;
  WindowRequest request;
  request.owner = this;
  request.track = PlugInSynth;
  request.slot = 0;
  Main->Windows().ShowModal(WindowKind::OnlineLibrary, request);
}

void TFo_Track::PP_NoAssignClick(vcl::TObject* /*Sender*/) {
  AudioProject* project = Project();
  TEffectSlot slot;
  // A slot that cannot be read is left alone; otherwise slot 0 is set to no effect and switched
  // off.
  if (project == nullptr || !project->GetATrackEffect(PlugInSynth, 0, slot)) return;
  slot.EffectType = EFX_NONE;
  slot.On = 0;
  project->SetATrackEffect(PlugInSynth, 0, slot);
}

void TFo_Track::PlugInMenuClick(vcl::TObject* Sender) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
  AudioProject* project = Project();
  TEffectSlot slot;
  if (item == nullptr || project == nullptr || !project->GetATrackEffect(PlugInSynth, 0, slot)) return;
  slot.EffectType = EFX_PLUGIN;
  slot.On = 1;
  // The clicked item's caption names the plug-in. It is stored in code page 932 and cut to 255
  // bytes, as track names are.
  slot.Plug.Name = CutCp932(Utf8ToCp932(item->Caption()), 255);
  project->SetATrackEffect(PlugInSynth, 0, slot);
  // The slot is read back, and the plug-in's window is shown only if the slot kept the plug-in
  // type.
  if (project->GetATrackEffect(PlugInSynth, 0, slot) && slot.EffectType == EFX_PLUGIN) CallPlug(slot.Plug.Show);
}

}  // namespace tw
