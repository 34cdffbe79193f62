// The main window's transport controls: play, stop, the wind and step
// buttons with their position arithmetic, the shuttle and seek bar, the
// locator buttons and markers, record, the offline mix-down, the inline
// tempo and meter editors, play speed and play mode. Every handler is a thin
// layer over the sequencer's transport and the audio engine's lifecycle.
//
// User-interface thread only.

#include <algorithm>
#include <chrono>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "core/edit/recorder.h"
#include "core/playback/transport.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "core/texts/log.h"
#include "core/texts/ui_text.h"
#include "core/texts/wait_message.h"
#include "platform/os/program_folder.h"
#include "shell/dialogs/show_info_dialog.h"
#include "shell/main/do_choices.h"
#include "shell/main/main_window.h"
#include "shell/main/ui_captions.h"

namespace tw {

namespace {

// Turns the main window's transport controls into calls on the live sequencer's transport and the
// audio engine. WireTransport binds each button, menu item, label and inline editor to a handler,
// often one handler shared by a button and its menu twin. Position arithmetic works in ticks, with
// a whole note of 3840 ticks, and every move goes through Transport::Locate. The wind buttons, the
// shuttle bar and play share the flags FFHeld, RewHeld, ResumeAfterWind and ShuttleDragging, so
// playback paused for a hold or a drag starts again on release. Finished recordings are counted in
// Checks so that each is reported once.
constexpr int kWholeNote = 3840;
// Delay before a held wind button first repeats. On release the timer interval is compared with
// this value to tell a short click from a hold.
constexpr unsigned kWindFirstMs = 150;
// Interval between repeats once the first timer tick has fired.
constexpr unsigned kWindRepeatMs = 50;
// Fast forward refuses to move once the current measure is beyond this.
constexpr int kLastMeasure = 9999;
// While the wave editor holds the engine for its preview, its loop markers.
constexpr int kPreviewLoopStart = 14;
constexpr int kPreviewLoopEnd = 15;

Transport& Tp() { return LiveSequencer().transport; }
Song& Sg() { return LiveSong(); }

// True while MIDI recording runs or the transport counts in. Several handlers end that state
// before they move the position.
bool RecordingOrCountingIn() { return LiveSequencer().recorder.IsRecording() || Tp().IsCountingIn(); }

// Ticks per beat: 3840 / 4 = 960 for a quarter-note meter. A denominator below 1 counts as 1, so
// the division is never by zero.
int BeatLength() { return kWholeNote / std::max(1, Sg().GetMeterDenominator()); }
// Ticks per measure: in 3/4 that is 3 * 960 = 2880.
int MeasureLength() { return Sg().GetMeterNumerator() * BeatLength(); }

const char* const kPlayModeCaptions[3] = {"MIDI", "MIDI+Audio", "Audio"};

}  // namespace

// Several bindings reuse one handler and tell the cases apart by sender. For example, MD_Locate
// calls La_MeasureClick with La_Measure, so La_Measure's Tag is what AskPosition receives.
void TMain::WireTransport() {
  MD_BackStep->OnClick = Bu_BackStep->OnClick = [this](vcl::TObject* s) { Bu_BackStepClick(s); };
  MD_Stop->OnClick = Bu_Stop->OnClick = [this](vcl::TObject* s) { Bu_StopClick(s); };
  MD_Play0->OnClick = Bu_Play0->OnClick = [this](vcl::TObject* s) { Bu_Play0Click(s); };
  Bu_Play->OnClick = [this](vcl::TObject* s) { Bu_PlayClick(s); };
  // The menu item has no down state of its own. It flips Bu_Play's state and then runs the same
  // handler, which reads Down() to choose between start and stop.
  MD_Play->OnClick = [this](vcl::TObject* s) {
    Bu_Play->SetDown(!Bu_Play->Down());
    Bu_PlayClick(s);
  };
  MD_NextStep->OnClick = Bu_NextStep->OnClick = [this](vcl::TObject* s) { Bu_NextStepClick(s); };
  // The wind buttons step on release (or on the timer while held); their
  // keys step at once.
  MD_FF->OnClick = [this](vcl::TObject* s) { Bu_FFClick(s); };
  MD_Rew->OnClick = [this](vcl::TObject* s) { Bu_RewClick(s); };
  Bu_FF->OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    Bu_FFMouseDown(s, b, sh, x, y);
  };
  Bu_FF->OnMouseUp = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    Bu_FFMouseUp(s, b, sh, x, y);
  };
  Bu_Rew->OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    Bu_RewMouseDown(s, b, sh, x, y);
  };
  Bu_Rew->OnMouseUp = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    Bu_RewMouseUp(s, b, sh, x, y);
  };
  Ti_FFREW->OnTimer = [this](vcl::TObject* s) { Ti_FFREWTimer(s); };
  MD_Rec->OnClick = Bu_Rec->OnClick = [this](vcl::TObject* s) { Bu_RecClick(s); };
  Bu_SetRec->OnClick = [this](vcl::TObject* s) { Bu_SetRecClick(s); };
  MS_SetMRec->OnClick = [this](vcl::TObject* s) { MS_SetMRecClick(s); };
  MS_SetARec->OnClick = [this](vcl::TObject* s) { MS_SetARecClick(s); };

  // OnChange moves the position, or sets the shuttle speed, while the bar is dragged. Only
  // OnScroll's end-of-scroll code ends the drag.
  Sc_Shattle->OnChange = [this](vcl::TObject* s) { Sc_ShattleChange(s); };
  Sc_Shattle->OnScroll = [this](vcl::TObject* s, vcl::TScrollCode code, int& pos) { Sc_ShattleScroll(s, code, pos); };
  Ch_SetPosition->OnClick = [this](vcl::TObject* s) { Ch_SetPositionClick(s); };
  for (vcl::TCheckBox* c : {Ch_Offset, Ch_LoopStart, Ch_LoopEnd}) {
    c->OnClick = [this](vcl::TObject* s) { Ch_MarkerClick(s); };
  }
  for (vcl::TButton* b : {Bu_Offset, Bu_LoopStart, Bu_LoopEnd}) {
    b->OnClick = [this](vcl::TObject* s) { Bu_MarkerClick(s); };
  }
  for (vcl::TLabel* l : {La_Offset, La_LoopStart, La_LoopEnd}) {
    l->OnClick = [this](vcl::TObject* s) { La_MarkerClick(s); };
  }
  // Every part of both position displays opens the same position prompt, and each label's Tag is
  // passed to AskPosition.
  for (vcl::TLabel* l : {La_Measure, La_MeasureSep, La_Beat, La_BeatSep, La_Tick, La_Hour, La_HourSep, La_Minu,
                         La_MinuSep, La_Sec, La_SecSep, La_Clo}) {
    l->OnClick = [this](vcl::TObject* s) { La_MeasureClick(s); };
  }
  MD_Locate->OnClick = [this](vcl::TObject*) { La_MeasureClick(La_Measure); };
  Sc_MaxMeas->OnChange = [this](vcl::TObject* s) { Sc_MaxMeasChange(s); };

  La_Tempo->OnClick = La_LaTempo->OnClick = [this](vcl::TObject* s) { La_TempoClick(s); };
  La_MeterT->OnClick = La_LaMet->OnClick = Label12->OnClick = [this](vcl::TObject* s) { La_MeterTClick(s); };
  La_MeterB->OnClick = [this](vcl::TObject* s) { La_MeterBClick(s); };
  La_Key->OnClick = La_LaKey->OnClick = [this](vcl::TObject* s) { La_KeyClick(s); };
  Bu_Enter->OnClick = [this](vcl::TObject* s) { Bu_EnterClick(s); };
  // The up-down arrows write straight to the song: the tempo from Sc_Tempo, and the meter
  // numerator with the current denominator kept.
  Sc_Tempo->OnClick = [this](vcl::TObject*, vcl::TUDBtnType) { Sg().SetTempo(Sc_Tempo->Position()); };
  Sc_MeterT->OnClick = [this](vcl::TObject*, vcl::TUDBtnType) {
    Sg().SetMeter(Sc_MeterT->Position(), Sg().GetMeterDenominator());
  };
  // Leaving an inline editor hides it together with its arrows. Nothing else is written on exit.
  Ed_Tempo->OnExit = [this](vcl::TObject*) {
    Ed_Tempo->SetVisible(false);
    Sc_Tempo->SetVisible(false);
  };
  Ed_MeterT->OnExit = [this](vcl::TObject*) {
    Ed_MeterT->SetVisible(false);
    Sc_MeterT->SetVisible(false);
  };
  Co_MeterB->OnChange = [this](vcl::TObject*) {
    const int i = Co_MeterB->ItemIndex();
    // Item i stands for denominator 1 << i, so items 0..5 give 1, 2, 4, 8, 16 and 32. Any other
    // index leaves the meter alone.
    if (i >= 0 && i < 6) Sg().SetMeter(Sg().GetMeterNumerator(), 1 << i);
  };
  Co_MeterB->OnExit = [this](vcl::TObject*) { Co_MeterB->SetVisible(false); };

  Co_PlayX->OnChange = [this](vcl::TObject* s) { Co_PlayXChange(s); };
  Bu_PlayMode->OnClick = [this](vcl::TObject* s) { Bu_PlayModeClick(s); };
  for (vcl::TMenuItem* item : {PM_MIDI, PM_MIDIAudio, PM_Audio}) {
    item->OnClick = [this](vcl::TObject* s) { PlayModeItemClick(s); };
  }
  Ch_MetroPlay->OnClick = [this](vcl::TObject*) { Tp().SetPlayMetro(Ch_MetroPlay->Checked()); };
  Ch_MetroRec->OnClick = [this](vcl::TObject*) { Tp().SetRecMetro(Ch_MetroRec->Checked()); };
  Ra_Ch->OnClick = [](vcl::TObject*) { LiveSequencer().output.SetSignalByPort(false); };
  Ra_Dev->OnClick = [](vcl::TObject*) { LiveSequencer().output.SetSignalByPort(true); };
}

// ---------------------------------------------------------------- play and stop

void TMain::Bu_PlayClick(vcl::TObject* /*Sender*/) {
  WriteLog("*Bu_PlayClick");
  // Bu_Play's down state is the request: down starts play and up stops it.
  const bool down = Bu_Play->Down();
  if (down) {
    // Remembered so that stop can return here when the stop mode setting is on.
    PlayStartPosition = Sg().GetSongPosition();
    // In any play mode other than 0, with no audio flowing, the sequencer engine is suspended and
    // resumed before play starts.
    if (project_.GetPlayMode() != 0 && !engine_.GetAudioFlowing()) {
      SeqEngine().SuspendPlaying(true);
      SeqEngine().ResumePlaying();
    }
  }
  // During recording or count-in, a press only ends the recording, passing true, and leaves the
  // play state as it is.
  if (RecordingOrCountingIn()) {
    Tp().EndRecording(true);
    return;
  }
  Tp().SetPlaying(down);
}

void TMain::Bu_StopClick(vcl::TObject* /*Sender*/) {
  // Read before the recording is ended. A state of 2 or more means takes are being written.
  const bool writingTakes = engine_.GetARecState() >= 2;
  if (RecordingOrCountingIn()) {
    Tp().EndRecording(false);
    if (writingTakes) ShowRecordingProblems();
    return;
  }
  Tp().SetPlaying(false);
  if (writingTakes) ShowRecordingProblems();
  // With the stop mode setting off, the position stays where play stopped.
  if (!AppSetting->GetStopMode()) return;
  // Back to where play began; a transport that keeps refusing the locate
  // (takes being written) is given a bound, then the position stays.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReturnOnStopBoundMs);
  // Each pass lets pending messages run and asks for the locate again. The loop ends as soon as
  // the position matches or the time bound has passed.
  while (Sg().GetSongPosition() != PlayStartPosition && std::chrono::steady_clock::now() < until) {
    vcl::Application->ProcessMessages();
    Tp().Locate(PlayStartPosition, false);
  }
}

void TMain::Bu_Play0Click(vcl::TObject* /*Sender*/) {
  if (RecordingOrCountingIn()) Tp().EndRecording(false);
  // Taken before locating: a stopped transport is started from the new position, while a playing
  // one only jumps.
  const bool wasPlaying = Tp().GetPlaying();
  const int offset = Tp().GetOffsetIndex();
  // Jumps to the offset locator when one is active (index 0 or above), otherwise to tick 0.
  Tp().Locate(offset >= 0 ? Tp().GetLocator(offset) : 0, false);
  if (LiveSequencer().output.GetSendAtPlay0()) LiveSequencer().SendAllTrackSettings();
  if (!wasPlaying) {
    Bu_Play->SetDown(true);
    Bu_PlayClick(Bu_Play);
  }
}

void TMain::PressPlayFromStart() { Bu_Play0Click(Bu_Play0); }

// ---------------------------------------------------------------- steps and wind

void TMain::Bu_BackStepClick(vcl::TObject* /*Sender*/) {
  if (RecordingOrCountingIn()) Tp().EndRecording(true);
  const int measure = MeasureLength();
  int p = Sg().GetSongPosition();
  int b = 0;
  // Looks for the nearest locator strictly before p, or 0 if none. While playing, a locator less
  // than a measure behind is skipped and the search repeats from it. The search stops once the
  // locator found lies less than a measure from the song start. p strictly falls on each repeat,
  // so the loop ends.
  for (;;) {
    b = 0;
    for (int i = 0; i <= kLoopEndLocator; ++i) {
      const int l = Tp().GetLocator(i);
      if (l < p) b = std::max(b, l);
    }
    if (p - b >= measure || !Tp().GetPlaying() || b < measure) break;
    p = b;
  }
  Tp().Locate(b, false);
}

void TMain::Bu_NextStepClick(vcl::TObject* /*Sender*/) {
  if (RecordingOrCountingIn()) Tp().EndRecording(true);
  // The upper bound is locator kPreviewLoopEnd when the loop end index is at or above it,
  // otherwise the song end. With no locator strictly between the position and the bound, the
  // target is the bound itself.
  const int limit = Tp().GetLoopEndIndex() >= kPreviewLoopEnd ? Tp().GetLocator(kPreviewLoopEnd) : Sg().GetSongEnd();
  const int p = Sg().GetSongPosition();
  int target = limit;
  for (int i = 0; i <= kLoopEndLocator; ++i) {
    const int l = Tp().GetLocator(i);
    if (l > p && l < limit) target = std::min(target, l);
  }
  Tp().Locate(target, false);
}

void TMain::Bu_FFClick(vcl::TObject* /*Sender*/) {
  // Does nothing during count-in; a running recording is ended first.
  if (Tp().IsCountingIn()) return;
  if (LiveSequencer().recorder.IsRecording()) Tp().EndRecording(true);
  const int measure = Sg().GetCurrentMeasure();
  // No wind past measure 9999, and none past the song's end measure while the song layer plays.
  if (measure > kLastMeasure) return;
  if (measure > Sg().GetEndMeasure() && Tp().IsSongLayerPlaying()) return;
  const int beat = BeatLength();
  // Moves to the start of the next measure, with beats counted from 1. In 4/4 at beat 2 tick 100:
  // p + (4 - 2 + 1) * 960 - 100 = p + 2780. That is the measure start plus 3840.
  const int next = Sg().GetSongPosition() + (Sg().GetMeterNumerator() - Sg().GetCurrentBeat() + 1) * beat -
                   Sg().GetCurrentBeatTick();
  Tp().Locate(next, false);
}

void TMain::Bu_RewClick(vcl::TObject* /*Sender*/) {
  if (Tp().IsCountingIn()) return;
  if (LiveSequencer().recorder.IsRecording()) Tp().EndRecording(true);
  const int p = Sg().GetSongPosition();
  // At tick 0 there is nothing to rewind.
  if (p == 0) return;
  const int beat = Sg().GetCurrentBeat();
  const int tick = Sg().GetCurrentBeatTick();
  // Ticks back to the start of the current measure. In 4/4 at beat 3 tick 50: 50 + 2 * 960 = 1970.
  int back = tick + (beat - 1) * BeatLength();
  // On a bar line, or while playing, it goes one more measure back: from beat 1 tick 0 in 4/4 that
  // is 3840 ticks. The result is clamped at 0.
  if ((beat == 1 && tick == 0) || Tp().GetPlaying()) back += MeasureLength();
  Tp().Locate(std::max(0, p - back), false);
}

void TMain::WindStep() {
  // Steps once for each wind button held; both flags may be set at the same time.
  if (FFHeld) Bu_FFClick(Bu_FF);
  if (RewHeld) Bu_RewClick(Bu_Rew);
}

namespace {

// Press of a wind button: playback with audio pauses for the hold.
void BeginWind(TMain& m, bool& held) {
  // Remembered for the release. In mode 0 play continues through the hold; in any other mode it
  // stops until the button is released.
  m.ResumeAfterWind = Tp().GetPlaying();
  if (m.ResumeAfterWind && m.Project().GetPlayMode() != 0) Tp().SetPlaying(false);
  held = true;
  // The first step waits kWindFirstMs; the timer handler then shortens the interval.
  m.Ti_FFREW->SetInterval(kWindFirstMs);
  m.Ti_FFREW->SetEnabled(true);
}

}  // namespace

void TMain::Bu_FFMouseDown(vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { BeginWind(*this, FFHeld); }
void TMain::Bu_RewMouseDown(vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { BeginWind(*this, RewHeld); }

void TMain::Ti_FFREWTimer(vcl::TObject* /*Sender*/) {
  // After the first tick the interval drops to the repeat rate. This change is how release tells a
  // hold from a click.
  Ti_FFREW->SetInterval(kWindRepeatMs);
  WindStep();
}

void TMain::Bu_FFMouseUp(vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) {
  // Ignored unless this button's press was seen.
  if (!FFHeld) return;
  Ti_FFREW->SetEnabled(false);
  // A short click: the timer never fired.
  if (Ti_FFREW->Interval() == kWindFirstMs) WindStep();
  FFHeld = false;
  // Play starts again only if it was playing at the press and is stopped now. It goes through
  // Bu_PlayClick, so the start position and the audio check run as on a normal press.
  if (ResumeAfterWind && !Tp().GetPlaying()) {
    Bu_Play->SetDown(true);
    Bu_PlayClick(Bu_Play);
  }
}

// Same release path as Bu_FFMouseUp, for the rewind button and RewHeld.
void TMain::Bu_RewMouseUp(vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) {
  if (!RewHeld) return;
  Ti_FFREW->SetEnabled(false);
  if (Ti_FFREW->Interval() == kWindFirstMs) WindStep();
  RewHeld = false;
  if (ResumeAfterWind && !Tp().GetPlaying()) {
    Bu_Play->SetDown(true);
    Bu_PlayClick(Bu_Play);
  }
}

// ---------------------------------------------------------------- shuttle and seek bar

void TMain::Sc_ShattleChange(vcl::TObject* /*Sender*/) {
  // The check timer moves the bar itself with its Tag set.
  if (Sc_Shattle->Tag() != 0) return;
  const int pos = Sc_Shattle->Position();
  const bool shuttle = AppSetting->GetUseShuttle();
  // Audio playback stops while the bar moves, except for a shuttle at its centre. ResumeAfterWind
  // makes the end of the scroll start it again.
  if ((pos != 0 || !shuttle) && project_.GetPlayMode() != 0 && Tp().GetPlaying()) {
    ResumeAfterWind = true;
    Tp().SetPlaying(false);
    vcl::Application->ProcessMessages();
  }
  if (shuttle) {
    // As a shuttle, the bar's position is the speed.
    Tp().SetShuttleSpeed(pos);
  } else {
    ShuttleDragging = true;
    // As a seek bar, the position maps to measure end * (pos + 80) / 160 + 1. With end measure
    // 100, pos 0 gives measure 51 and pos -80 gives measure 1.
    Tp().Locate(Sg().MBTToTick(Sg().GetEndMeasure() * (pos + 80) / 160 + 1, 1, 0), false);
  }
}

void TMain::Sc_ShattleScroll(vcl::TObject* /*Sender*/, vcl::TScrollCode ScrollCode, int& /*ScrollPos*/) {
  // Only the end of a drag acts: the shuttle speed returns to 0 and paused play resumes.
  // ResumeAfterWind is then cleared in every case.
  if (ScrollCode != vcl::scEndScroll) return;
  ShuttleDragging = false;
  Tp().SetShuttleSpeed(0);
  if (ResumeAfterWind && !Tp().GetPlaying()) {
    Bu_Play->SetDown(true);
    Bu_PlayClick(Bu_Play);
  }
  ResumeAfterWind = false;
}

// ---------------------------------------------------------------- locators and markers

void TMain::CaptionLocatorButtons() {
  const bool setting = Ch_SetPosition->Checked();
  // Ten buttons, captioned 1..10 for locators 0..9. In set mode every button is captioned.
  // Otherwise only buttons whose locator is above tick 0 are captioned, and the rest are blank,
  // which LocatorButtonClick ignores.
  for (int i = 0; i < 10; ++i) {
    vcl::TButton* b = LocatorButtons[static_cast<size_t>(i)];
    if (b == nullptr) continue;
    if (setting) {
      b->SetCaption(std::to_string(i + 1));
      b->SetHint(HintOfId(0x40000811));
    } else if (Tp().GetLocator(i) > 0) {
      b->SetCaption(std::to_string(i + 1));
      b->SetHint(HintOfId(0x40000812));
    } else {
      b->SetCaption("");
      b->SetHint("");
    }
  }
}

void TMain::Ch_SetPositionClick(vcl::TObject* /*Sender*/) { CaptionLocatorButtons(); }

void TMain::LocatorButtonClick(vcl::TObject* Sender) {
  auto* b = dynamic_cast<vcl::TButton*>(Sender);
  // The caption is the locator number; a blank or out-of-range caption ends the click.
  if (b == nullptr || b->Caption().empty()) return;
  const int n = std::atoi(b->Caption().c_str());
  if (n < 1 || n > 10) return;
  // In set mode, the locator takes the position from the prompt, and set mode ends after one
  // button. Otherwise the button jumps to its locator.
  if (Ch_SetPosition->Checked()) {
    int32_t tick = Sg().GetSongPosition();
    if (AskPosition(100, tick)) Tp().SetLocator(n - 1, tick);
    Ch_SetPosition->SetChecked(false);
    CaptionLocatorButtons();
  } else {
    Tp().Locate(Tp().GetLocator(n - 1), false);
  }
}

void TMain::Ch_MarkerClick(vcl::TObject* Sender) {
  // Each checkbox switches its marker on with its fixed locator, or off with -1. Only the sender's
  // marker changes.
  if (Sender == Ch_Offset) Tp().SetOffsetIndex(Ch_Offset->Checked() ? kOffsetLocator : -1);
  if (Sender == Ch_LoopStart) Tp().SetLoopStartIndex(Ch_LoopStart->Checked() ? kLoopStartLocator : -1);
  if (Sender == Ch_LoopEnd) Tp().SetLoopEndIndex(Ch_LoopEnd->Checked() ? kLoopEndLocator : -1);
}

void TMain::Bu_MarkerClick(vcl::TObject* Sender) {
  // Any sender other than the offset or loop start buttons is treated as loop end.
  vcl::TCheckBox* check = Sender == Bu_Offset ? Ch_Offset : Sender == Bu_LoopStart ? Ch_LoopStart : Ch_LoopEnd;
  const int index = Sender == Bu_Offset ? kOffsetLocator : Sender == Bu_LoopStart ? kLoopStartLocator : kLoopEndLocator;
  int32_t tick = Sg().GetSongPosition();
  if (!AskPosition(100, tick)) return;
  Tp().SetLocator(index, tick);
  // Setting a marker also switches it on, through the same path as ticking its box.
  check->SetChecked(true);
  Ch_MarkerClick(check);
}

void TMain::La_MarkerClick(vcl::TObject* Sender) {
  auto* label = dynamic_cast<vcl::TLabel*>(Sender);
  if (label == nullptr) return;
  // The label's Tag is the index of the locator it edits.
  int32_t tick = Tp().GetLocator(label->Tag());
  if (AskPosition(100, tick)) Tp().SetLocator(label->Tag(), tick);
}

void TMain::La_MeasureClick(vcl::TObject* Sender) {
  auto* label = dynamic_cast<vcl::TLabel*>(Sender);
  if (label == nullptr) return;
  int32_t tick = Sg().GetSongPosition();
  if (AskPosition(label->Tag(), tick)) Tp().Locate(tick, false);
}

void TMain::Sc_MaxMeasChange(vcl::TObject* /*Sender*/) { Sg().SetEndMeasure(Sc_MaxMeas->Position()); }

// ---------------------------------------------------------------- record

void TMain::Bu_RecClick(vcl::TObject* Sender) {
  // Edit targets 10 and above, or an audio recording state above 1, go to audio recording.
  // Otherwise the button toggles MIDI recording.
  if (Sg().GetEditTarget() >= 10 || engine_.GetARecState() > 1) {
    Bu_ARecClick(Sender);
    return;
  }
  if (RecordingOrCountingIn()) {
    Tp().EndRecording(false);
  } else {
    Tp().StartMidiRecording();
  }
}

void TMain::Bu_ARecClick(vcl::TObject* /*Sender*/) {
  // When the loop start index is kPreviewLoopStart, the audio tracks window is opened before
  // anything else.
  if (Tp().GetLoopStartIndex() == kPreviewLoopStart) OpenWindow(WindowKind::AudioTracks);
  // A press while takes are written ends the recording and play, then reports.
  if (engine_.GetARecState() >= 2) {
    Tp().EndRecording(false);
    Tp().SetPlaying(false);
    ShowRecordingProblems();
    return;
  }
  if (Tp().GetPlaying()) Tp().SetPlaying(false);
  // Runs the check timer's handler once by hand before the dialog.
  Ti_CheckTimer(Ti_Check);
  // An audio folder is required. Without one, the user picks a folder; cancelling or an empty pick
  // ends the command.
  if (project_.GetAudioFolder().empty()) {
    std::string folder;
    if (!vcl::SelectDirectory("", "", folder) || folder.empty()) return;
    project_.SetAudioFolder(folder);
  }
  // The recording dialog in mode 0, or its OK run at once with QuickARec.
  bool ok = false;
  bool offline = false;
  WindowRequest request;
  request.owner = this;
  request.page = 0;
  if (AppSetting->GetQuickARec()) {
    vcl::TForm* dialog = Windows().Open(WindowKind::AudioRecordDialog, request);
    if (auto* choice = dynamic_cast<AudioRecordChoice*>(dialog)) {
      ok = choice->AcceptWithoutShowing();
      offline = choice->OfflineMix();
    }
    // The form made by Open is freed here once its choice has been read.
    if (dialog != nullptr) dialog->Free();
  } else {
    ok = Windows().ShowModal(WindowKind::AudioRecordDialog, request, [&offline](vcl::TForm& f) {
           if (const auto* choice = dynamic_cast<const AudioRecordChoice*>(&f)) offline = choice->OfflineMix();
         }) == vcl::mrOk;
  }
  if (!ok) return;
  if (offline) {
    OfflineMixdown();
    return;
  }
  // Mode 0 is switched to 1 before recording, with the button's Tag and caption updated to match.
  if (project_.GetPlayMode() == 0) {
    project_.SetPlayMode(1);
    Bu_PlayMode->SetTag(1);
    RefreshPlayModeCaption();
  }
  // When the engine refuses to start, its refusal text is shown.
  if (!engine_.StartAudioRecording()) ShowRecordRefusal();
}

void TMain::ShowRecordRefusal() {
  // An empty refusal text shows nothing.
  if (engine_.RecordRefusal().empty()) return;
  ShowMainMessage(engine_.RecordRefusal(), "Audio recording", vcl::MB_OK | vcl::MB_ICONERROR);
}

void TMain::OfflineMixdown() {
  // The check timer is off for the whole mixdown and is enabled again afterwards, whatever the
  // result.
  Ti_Check->SetEnabled(false);
  bool waitUp = false;
  // The engine suspends playback before its first pass; the wait window
  // comes up then.
  const bool ran = engine_.RunOfflineMixdown([&waitUp](int percent) {
    if (!waitUp) {
      ShowWaitMessage(GetUIText(0x40000F01), true);
      waitUp = true;
    }
    SetWaitProgress(percent);
  });
  // Closed only if the first progress call opened it.
  if (waitUp) CloseWaitMessage();
  Ti_Check->SetEnabled(true);
  if (ran) {
    ShowRecordingProblems();
  } else {
    ShowRecordRefusal();
  }
}

bool TMain::EndRecordingForReplace() {
  // A recording that still writes takes would be finished into the project
  // that the new song replaces: its takes would stay on disk, named by
  // nothing, and no question would be asked.
  if (engine_.GetARecState() < 2) return false;
  // Ends the recording, stops play and reports, before the caller replaces the song.
  Tp().EndRecording(false);
  Tp().SetPlaying(false);
  ShowRecordingProblems();
  return true;
}

// True when the replace may go on. With no takes being written it goes on at once; otherwise only
// if AskSaveIfModified allows it.
bool TMain::ReplaceSongAfterRecording() { return !EndRecordingForReplace() || AskSaveIfModified(); }

void TMain::ShowRecordingProblems() {
  // Every recording that ended since the last report, each in its own box,
  // once: a recording that ended while the next one started is not lost
  // behind it. A recording that lost audio is never passed off as a good one.
  while (Checks.RecordingsReported < engine_.FinishedRecordings()) {
    // Counted as reported before its box: the check timer runs while the box
    // is up and must not show it again.
    const int64_t number = ++Checks.RecordingsReported;
    const std::vector<std::string> problems = engine_.FinishedRecordingProblems(number);
    // A recording with no problems is counted but shows nothing.
    if (problems.empty()) continue;
    std::string text = "The recording did not go well:";
    for (const std::string& p : problems) text += "\n" + p;
    ShowMainMessage(text, "Audio recording", vcl::MB_OK | vcl::MB_ICONERROR);
  }
}

void TMain::ShowDeviceFailures() {
  // Once for each set of devices that did not open (the engine opens again
  // at every suspend and resume); the device dialog asks for a new report.
  std::string text;
  for (const std::string& f : engine_.DeviceOpenFailures()) text += "\n" + f;
  // Text equal to the last report, including empty text, is not shown again. Clearing
  // DeviceFailuresReported makes the next report show.
  if (text == Checks.DeviceFailuresReported) return;
  Checks.DeviceFailuresReported = text;
  if (text.empty()) return;
  ShowMainMessage("These audio devices could not be opened and stay silent:" + text, "Audio devices",
                  vcl::MB_OK | vcl::MB_ICONERROR);
}

void TMain::Bu_SetRecClick(vcl::TObject* Sender) {
  // Edit targets below 10 get the MIDI settings, the rest the audio recording dialog.
  if (Sg().GetEditTarget() < 10) {
    MS_SetMRecClick(Sender);
  } else {
    MS_SetARecClick(Sender);
  }
}

void TMain::MS_SetARecClick(vcl::TObject* /*Sender*/) {
  WindowRequest request;
  request.owner = this;
  request.page = 1;
  Windows().ShowModal(WindowKind::AudioRecordDialog, request);
}

void TMain::MS_SetMRecClick(vcl::TObject* /*Sender*/) {
  // SettingsPage is 1 while the dialog is open and returns to 0 afterwards. Playing is suspended
  // before the dialog, and audio playback is initialised again after it.
  SettingsPage = 1;
  SeqEngine().SuspendPlaying(true);
  WindowRequest request;
  request.owner = this;
  request.page = 1;
  Windows().ShowModal(WindowKind::SettingsDialog, request);
  SettingsPage = 0;
  engine_.APlayInitialize();
}

// ---------------------------------------------------------------- conductor labels

void TMain::La_TempoClick(vcl::TObject* /*Sender*/) {
  // With the tempo track unmuted, the tempo is edited in that track's event list. With it muted,
  // an inline editor opens with the current tempo selected.
  if (!Sg().GetTrackMute(kTempoTrack)) {
    AppStatus->EditorTrackSet = kTempoTrack;
    OpenWindow(WindowKind::EventList);
    return;
  }
  Sc_Tempo->SetPosition(Sg().GetTempo());
  Ed_Tempo->SetText(std::to_string(Sg().GetTempo()));
  Ed_Tempo->SetVisible(true);
  Sc_Tempo->SetVisible(true);
  Ed_Tempo->SetFocus();
  Ed_Tempo->SelectAll();
}

void TMain::La_MeterTClick(vcl::TObject* /*Sender*/) {
  // Same choice as La_TempoClick, for the meter track and the numerator.
  if (!Sg().GetTrackMute(kMeterTrack)) {
    AppStatus->EditorTrackSet = kMeterTrack;
    OpenWindow(WindowKind::EventList);
    return;
  }
  Sc_MeterT->SetPosition(Sg().GetMeterNumerator());
  Ed_MeterT->SetText(std::to_string(Sg().GetMeterNumerator()));
  Ed_MeterT->SetVisible(true);
  Sc_MeterT->SetVisible(true);
  Ed_MeterT->SetFocus();
  Ed_MeterT->SelectAll();
}

void TMain::La_MeterBClick(vcl::TObject* Sender) {
  // With the meter track unmuted, this goes to the same event list as the numerator.
  if (!Sg().GetTrackMute(kMeterTrack)) {
    La_MeterTClick(Sender);
    return;
  }
  // Combo index for the current denominator, the inverse of 1 << i. A denominator of 4, or any
  // value not listed, selects index 2.
  int index = 2;
  switch (Sg().GetMeterDenominator()) {
    case 1: index = 0; break;
    case 2: index = 1; break;
    case 8: index = 3; break;
    case 16: index = 4; break;
    case 32: index = 5; break;
    default: break;
  }
  Co_MeterB->SetItemIndex(index);
  Co_MeterB->SetVisible(true);
  Co_MeterB->SetFocus();
}

void TMain::La_KeyClick(vcl::TObject* /*Sender*/) {
  AppStatus->EditorTrackSet = kKeyTrack;
  OpenWindow(WindowKind::EventList);
}

void TMain::Bu_EnterClick(vcl::TObject* /*Sender*/) {
  // Hides all the inline editors at once and clears the active control.
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{Ed_Tempo, Sc_Tempo, Ed_MeterT, Sc_MeterT, Co_MeterB}) {
    c->SetVisible(false);
  }
  SetActiveControl(nullptr);
}

// ---------------------------------------------------------------- speed and mode

void TMain::Co_PlayXChange(vcl::TObject* /*Sender*/) {
  // The combo's item index is passed as the tempo scale.
  Tp().SetTempoScale(Co_PlayX->ItemIndex());
  // Audio keeps its speed: said once, until the user no longer wants it.
  if (project_.GetPlayMode() != 0) ShowInfoOnce(GetUIText(0x40000F05), "PlayX");
}

void TMain::Bu_PlayModeClick(vcl::TObject* /*Sender*/) {
  // The menu pops up at the button's top-left corner, in screen coordinates.
  const vcl::TPoint at = Bu_PlayMode->ClientToScreen({0, 0});
  PM_PlayMode->Popup(at.X, at.Y);
}

void TMain::PlayModeItemClick(vcl::TObject* Sender) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
  // Ignored while the play mode button is disabled. The item's Tag is the mode, written to the
  // button's Tag, its caption and the project.
  if (item == nullptr || !Bu_PlayMode->Enabled()) return;
  Bu_PlayMode->SetTag(item->Tag());
  RefreshPlayModeCaption();
  project_.SetPlayMode(item->Tag());
}

void TMain::RefreshPlayModeCaption() {
  const int mode = Bu_PlayMode->Tag();
  if (mode >= 0 && mode < 3) Bu_PlayMode->SetCaption(kPlayModeCaptions[mode]);
}

}  // namespace tw
