/*
 * Implements the pieces the bulk edit dialogs share: value fields built from an edit and its
 * up-down, stepping of track-field text, captions taken from text ids, and LiveTrial. A dialog
 * calls StartTrial, applies its settings, then EndTrial. EndTrial records the newest undo step and
 * the song's edit count, and TakeBack checks both against the song before undoing. The constructor
 * holds the recording merge and the destructor releases it, so the hold lasts as long as the
 * dialog's LiveTrial member.
 */
#include "midiedit/dialogs/live_trial.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/edit/common_helpers.h"
#include "core/edit/recorder.h"
#include "core/playback/engine_state.h"
#include "core/song/undo.h"
#include "platform/rt/busy_gate.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

// The cast keeps the low 16 bits as a signed number; within the ranges the dialogs give (at most
// -32768..32767) a value passes through unchanged.
int ValueField::Value() const { return static_cast<int16_t>(UpDownValue(*Sc)); }

void ValueField::Set(int value) const { Sc->SetPosition(value); }

ValueField AddValueField(vcl::TComponent* owner, vcl::TWinControl* parent, int left, int top, int width, int min,
                         int max, int position) {
  ValueField f;
  f.Ed = NewControl<vcl::TEdit>(owner, parent, left, top, width, 21);
  f.Sc = AddUpDown(owner, parent, f.Ed, min, max, position);
  f.Ed->SetText(std::to_string(position));
  return f;
}

vcl::TLabel* AddFieldLabel(vcl::TComponent* owner, vcl::TWinControl* parent, int left, int top, int32_t id,
                           const char* own) {
  auto* l = NewControl<vcl::TLabel>(owner, parent, left, top + 3, 64, 16, own);
  l->SetTag(id);
  return l;
}

void SetUpEditDialogFrame(vcl::TForm& form, const std::string& caption, int clientWidth, int clientHeight) {
  SetUpDialogFrame(form, caption, clientWidth, clientHeight);
  form.SetFormStyle(vcl::fsStayOnTop);
  form.SetPosition(vcl::poOwnerFormCenter);
}

int TrackSlotOfText(const std::string& text, int fallback) {
  if (text == "Tem") return 0;
  if (text == "Met") return 1;
  if (text == "Key") return 2;
  // INT32_MIN marks text that is not a number, which takes the fallback; "1" gives 1 + 2 = 3, the
  // slot after Key.
  constexpr int kNotANumber = INT32_MIN;
  const int n = NumberOr(text, kNotANumber);
  return n == kNotANumber ? fallback : n + 2;
}

std::string StepTrackText(const std::string& text, vcl::TUDBtnType button) {
  const int slot = TrackSlotOfText(text, kKeyTrack);
  // Held to 0..kTrackSlots - 1: "Key" (slot 2) with btNext gives slot 3, and "Tem" stepped down
  // stays at slot 0.
  return FormatTrackDesignator(std::clamp(slot + (button == vcl::btNext ? 1 : -1), 0, kTrackSlots - 1));
}

void CaptionsFromTags(vcl::TComponent& form) {
  for (int i = 0; i < form.ComponentCount(); ++i) {
    vcl::TComponent* c = form.Components(i);
    // Tags up to 0xFF are plain tags, not text ids, and are left alone.
    if (c->Tag() <= 0xFF) continue;
    if (dynamic_cast<vcl::TLabel*>(c) != nullptr || dynamic_cast<vcl::TCheckBox*>(c) != nullptr ||
        dynamic_cast<vcl::TRadioButton*>(c) != nullptr || dynamic_cast<vcl::TGroupBox*>(c) != nullptr) {
      CaptionFromText(*static_cast<vcl::TControl*>(c), static_cast<int32_t>(c->Tag()));
    }
  }
}

LiveTrial::LiveTrial(vcl::TForm* form, Sequencer& seq, vcl::TWinControl* parent, vcl::TRect previewBounds)
    : form_(form), seq_(seq) {
  PreviewTick = seq.song.GetSongPosition();
  Bu_Preview = new vcl::TSpeedButton(form);
  Bu_Preview->SetParent(parent);
  Bu_Preview->SetBounds(previewBounds.Left, previewBounds.Top, previewBounds.Right - previewBounds.Left,
                        previewBounds.Bottom - previewBounds.Top);
  Bu_Preview->SetGroupIndex(1);
  Bu_Preview->SetAllowAllUp(true);
  Bu_Preview->SetCaption("Preview");
  Bu_Preview->OnClick = [this](vcl::TObject*) { TogglePreview(); };
  Ti_Check = new vcl::TTimer(form);
  Ti_Check->SetInterval(50);
  Ti_Check->OnTimer = [this](vcl::TObject*) { ShowPlaying(); };
  seq.transport.HoldRecordingMerge();
}

LiveTrial::~LiveTrial() { seq_.transport.ReleaseRecordingMerge(); }

void LiveTrial::TakeBack() {
  if (!Applied) return;
  // Applied is cleared before the check, so a trial that cannot be taken back stays in the song
  // and is not tried again.
  Applied = false;
  Song& song = seq_.song;
  bool takenBack = false;
  {
    // The song held still from the check to the undo: the clock makes the
    // take tracks of a loop recording on its own.
    EditGuard hold(song.SequencerBusy, "Timeout at LiveTrial::TakeBack()");
    // Another edit that stored a step after the trial, or changed the song
    // without one (a take track made at a loop's turn): undoing now would
    // take that back too, with what it holds.
    if (GetNewestUndoId(song) == own_ && song.GetEditCount() == editsAfter_) {
      UndoRedo(song, false);
      takenBack = true;
    }
  }
  // The message comes after the guard's scope ends, so the song is not held busy while the box
  // waits for the user.
  if (!takenBack) {
    vcl::Application->MessageBox(
        "The last trial could not be taken back: another change of the song came after it.", form_->Caption(),
        vcl::MB_OK | vcl::MB_ICONEXCLAMATION);
  }
}

void LiveTrial::StartTrial() {
  TakeBack();
  // Noted after TakeBack, so undoing the previous trial does not count as a new step in EndTrial.
  before_ = GetNewestUndoId(seq_.song);
}

void LiveTrial::EndTrial() {
  const uint64_t newest = GetNewestUndoId(seq_.song);
  // A zero identity means no undo step exists, and an unchanged one means the apply stored
  // nothing; either way no trial stands.
  Applied = newest != 0 && newest != before_;
  own_ = Applied ? newest : 0;
  editsAfter_ = seq_.song.GetEditCount();
}

void LiveTrial::TogglePreview() {
  Transport& transport = seq_.transport;
  if (!transport.GetPlaying()) {
    transport.Locate(PreviewTick, false);
    vcl::Application->ProcessMessages();
  }
  // A count-in or recording is ended, not toggled. With PlayModeValue at 0 or below a plain toggle
  // is enough; otherwise starting goes through APlayStandby1, SetPlaying and APlay, in that order.
  if (transport.IsCountingIn() || seq_.recorder.IsRecording()) {
    transport.EndRecording(true);
  } else if (seq_.engine.PlayModeValue.load() <= 0) {
    transport.SetPlaying(!transport.GetPlaying());
  } else if (transport.GetPlaying()) {
    transport.SetPlaying(false);
  } else {
    seq_.Engine().APlayStandby1();
    transport.SetPlaying(true);
    seq_.Engine().APlay();
  }
  // The button follows the new state at once rather than after the next 50 ms tick.
  ShowPlaying();
}

void LiveTrial::ShowPlaying() {
  const bool playing = seq_.transport.GetPlaying();
  if (Bu_Preview->Down() != playing) Bu_Preview->SetDown(playing);
}

}  // namespace tw
