// The main window's Do menu: operations on the selected MIDI tracks and the
// selected audio tracks. The quantize, event change and controller dialogs
// do their work themselves; the set-up events, the renaming after the
// instruments, the device change and the effect assignment are done here
// after their dialogs.
//
// User-interface thread only.

#include <algorithm>

#include "audio/audio_project.h"
#include "core/edit/recorder.h"
#include "core/files/instrument_definitions.h"
#include "core/playback/transport.h"
#include "core/ports/midi_ports.h"
#include "core/ports/midi_scenes.h"
#include "core/ports/track_init_events.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "core/song/undo.h"
#include "shell/main/do_choices.h"
#include "shell/main/main_window.h"
#include "shell/pickers/device_change_dialog.h"

namespace tw {

namespace {

// Effect insert positions per audio track: chosen slots clamp into 0..4, and 5 means no slot was
// found.
constexpr int kSlotInsertCount = 5;
// The EffectType preset before the dialog shows; if it is still -2 after OK, no effect was picked
// and nothing is assigned.
constexpr int32_t kNothingChosen = -2;
// The pan byte of a track's MIDI-mixer scene cell.
constexpr int kMixerPanOffset = 16;

// The selected music tracks in slot order.
std::vector<int> SelectedMidiTracks(const Song& song) {
  // Only slots from kFirstMusicTrack up to kTrackSlots are scanned, and a slot counts only if its
  // track exists and is selected.
  std::vector<int> tracks;
  for (int t = kFirstMusicTrack; t < kTrackSlots; ++t) {
    if (song.TrackExists(t) && song.IsTrackSelected(t)) tracks.push_back(t);
  }
  return tracks;
}

}  // namespace

void TMain::WireDo() {
  MD_Quantize->OnClick = [this](vcl::TObject*) { EditTargetDialog(WindowKind::QuantizeDialog); };
  MD_NoteC->OnClick = [this](vcl::TObject*) { EditTargetDialog(WindowKind::NoteChangeDialog); };
  MD_CreateC->OnClick = [this](vcl::TObject*) { CreateControlData(); };
  // The quantize dialog opened here gets target -1, not the edit target that EditTargetDialog
  // passes.
  MS_Quantize->OnClick = [this](vcl::TObject*) {
    WindowRequest request;
    request.owner = this;
    request.target = -1;
    Windows().ShowModal(WindowKind::QuantizeDialog, request);
  };
  MV_Special->OnClick = [this](vcl::TObject*) {
    WindowRequest request;
    request.owner = this;
    Windows().ShowModal(WindowKind::SpecialEventsDialog, request);
  };
  MD_DevChang->OnClick = [this](vcl::TObject*) { ChangeDevice(); };
  MD_InsIniA->OnClick = [this](vcl::TObject*) { InsertSetupEvents(); };
  MD_TNChange->OnClick = [this](vcl::TObject*) { RenameTracksAfterInstruments(); };
  MD_AssignEFX->OnClick = [this](vcl::TObject*) { AssignEffect(); };
  MD_MakeATrackForMIDI->OnClick = [this](vcl::TObject*) { MakeAudioTracksForMidi(); };
}

// The check timer's handler runs first. Targets above etMidiEvents (the audio targets 10..13), or
// a target with nothing selected, open no dialog.
void TMain::EditTargetDialog(WindowKind kind) {
  Ti_CheckTimer(Ti_Check);
  const int target = LiveSong().GetEditTarget();
  if (target > etMidiEvents || !LiveSong().HasSelection(target)) return;
  WindowRequest request;
  request.owner = this;
  request.target = target;
  Windows().ShowModal(kind, request);
}

void TMain::CreateControlData() {
  Ti_CheckTimer(Ti_Check);
  // Follows the enabled state of the menu item after the check has run.
  if (!MD_CreateC->Enabled()) return;
  const int track = LiveSequencer().recorder.GetCurrentTrack();
  WindowRequest request;
  request.owner = this;
  request.track = track;
  // The slot is the current track's channel, with a negative channel taken as 0.
  request.slot = std::max(0, LiveSong().GetTrackChannel(track));
  request.position = LiveSong().GetSongPosition();
  Windows().ShowModal(WindowKind::CreateControlDialog, request);
}

void TMain::ChangeDevice() {
  auto* dialog = vcl::CreateForm<TFo_DevChang>(this);
  dialog->ShowModal();
  const bool ok = !dialog->Canceled;
  // SelectedPort is read before Free; after Cancel nothing changes.
  const int port = dialog->SelectedPort;
  dialog->Free();
  if (!ok) return;
  Song& song = LiveSong();
  // One undo step is saved before any selected track's port changes, so a single undo restores all
  // of them.
  SaveUndo(song, 6);
  for (int t : SelectedMidiTracks(song)) song.SetTrackPort(t, port);
}

void TMain::InsertSetupEvents() {
  Song& song = LiveSong();
  InsertSetupOptions options;
  WindowRequest request;
  request.owner = this;
  // The first callback copies the dialog's options after it closes; the second presets their
  // position from the offset locator before it shows.
  const vcl::TModalResult r = Windows().ShowModal(
      WindowKind::InsertSetupDialog, request,
      [&options](vcl::TForm& f) {
        if (auto* c = dynamic_cast<InsertSetupChoice*>(&f)) options = c->SetupOptions();
      },
      [](vcl::TForm& f) {
        if (auto* c = dynamic_cast<InsertSetupChoice*>(&f)) {
          c->SetupOptions().position = LiveSequencer().transport.GetLocator(kOffsetLocator);
        }
      });
  if (r != vcl::mrOk) return;
  int tick = std::max(0, options.position);
  // The interval is clamped to 0..3839. For position 100 and interval 480, the third slot after
  // kFirstMusicTrack gets tick 100 + 3*480 = 1540.
  const int step = std::clamp(options.interval, 0, 3839);
  song.ClearEventSelection();
  // Every slot, selected or not, moves the position on by the interval.
  for (int t = kFirstMusicTrack; t < kTrackSlots; ++t, tick += step) {
    if (song.TrackExists(t) && song.IsTrackSelected(t)) InsertTrackInitEvents(song, t, tick, options);
  }
}

void TMain::RenameTracksAfterInstruments() {
  Song& song = LiveSong();
  SaveUndo(song, 5);
  for (int t : SelectedMidiTracks(song)) {
    const int port = song.GetTrackPort(t);
    // Tracks on a port outside 0..MidiPortCount()-1 keep their name.
    if (port < 0 || port >= MidiPortCount()) continue;
    // The definition is looked up by port*16 + channel; port 2, channel 3 gives 35.
    const TImdDefinition* def = AppStatus->DefinitionFor(port * 16 + song.GetTrackChannelOrZero(t));
    if (def == nullptr) continue;
    const int key = GetTrackBankProgram(song, t);
    for (const auto& bank : def->Banks) {
      for (const auto& patch : bank->Patches) {
        // Every match renames; the last one stays.
        if (PatchKeyMatches(patch->Key, key)) song.SetTrackName(t, patch->Name);
      }
    }
  }
}

void TMain::MakeAudioTracksForMidi() {
  // If the audio-track window does not implement AudioTrackSlots, nothing is created. Pending
  // messages are handled before its slots are used.
  auto* slots = dynamic_cast<AudioTrackSlots*>(OpenWindow(WindowKind::AudioTracks));
  vcl::Application->ProcessMessages();
  if (slots == nullptr) return;
  Song& song = LiveSong();
  for (int t : SelectedMidiTracks(song)) {
    const int port = song.GetTrackPort(t);
    if (port < 0 || port >= MidiPortCount()) continue;
    const int index = port * 16 + song.GetTrackChannelOrZero(t);
    const int input = AppSetting->GetMtaInput(index);
    const int mode = AppSetting->GetMtaMode(index);
    // A negative mode skips the track. Mode m makes m+1 adjacent tracks whose inputs run from
    // input upward; mode 1 with input 4 gives inputs 4 and 5.
    if (mode < 0) continue;
    const int count = mode + 1;
    const int first = slots->CreateTrackInFreeSlots(count);
    if (first < 0) continue;
    for (int k = 0; k < count; ++k) {
      const int a = first + k;
      if (count == 1) {
        const int pan = GetTrackSceneByte(song, t, kMixerPanOffset);
        // Pan is copied only to a single new track. Scene pan 0..127 maps to (pan-64)*4: 0 gives
        // -256, 64 gives 0, 127 gives 252.
        if (pan >= 0 && pan < 128) project_.SetATrackPan(a, (pan - 64) * 4, 0);
      }
      project_.SetATrackName(a, song.GetTrackName(t));
      project_.SetATrackInput(a, input + k);
    }
  }
}

void TMain::AssignEffect() {
  AssignEffectOptions options;
  options.effect.EffectType = kNothingChosen;
  WindowRequest request;
  request.owner = this;
  const vcl::TModalResult r = Windows().ShowModal(WindowKind::AssignEffectDialog, request, [&options](vcl::TForm& f) {
    if (auto* c = dynamic_cast<AssignEffectChoice*>(&f)) options = c->EffectOptions();
  });
  if (r != vcl::mrOk || options.effect.EffectType == kNothingChosen) return;
  vcl::Screen->SetCursor(vcl::crHourGlass);
  // All 256 audio track slots are scanned; only existing, selected tracks are changed.
  for (int t = 0; t < 256; ++t) {
    if (!project_.ATrackExists(t) || !project_.IsATrackSelected(t)) continue;
    // A plug-in on a linked pair goes on its first track only.
    if (options.effect.EffectType == EFX_PLUGIN && project_.IsATrackLinked(t)) continue;
    int slot = std::clamp(options.slot, 0, kSlotInsertCount - 1);
    // With overwrite, the chosen slot is replaced whatever it holds. Otherwise an empty chosen
    // slot is used. If it is occupied and assignToEmpty is set, the search moves on to the next
    // empty slot (slot 2 full, slot 3 empty gives 3). If it is occupied and assignToEmpty is not
    // set, the track is skipped.
    if (!options.overwrite) {
      while (slot < kSlotInsertCount) {
        TEffectSlot current;
        project_.GetATrackEffect(t, slot, current);
        if (current.EffectType == EFX_NONE) break;
        if (!options.assignToEmpty) {
          slot = kSlotInsertCount;
          break;
        }
        ++slot;
      }
    }
    // When the search ran past slot 4, the track gets no effect.
    if (slot < kSlotInsertCount) project_.SetATrackEffect(t, slot, options.effect);
  }
  vcl::Screen->SetCursor(vcl::crDefault);
}

}  // namespace tw
