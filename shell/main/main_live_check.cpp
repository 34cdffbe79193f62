// The main window's check timer: on every tick it reads the song, the
// transport and the engine and brings the caption, the transport and
// conductor labels, the locator fields, the Edit, Window and Do menus with
// their buttons, the status bar, the control-bar panels and the level meter
// in line with them. Every value is compared with what is shown (or was last
// shown) and written only when it differs, so an idle tick writes nothing.

#include <algorithm>
#include <string>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/peak_cache.h"
#include "core/edit/common_helpers.h"
#include "core/edit/recorder.h"
#include "core/playback/transport.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "core/song/undo.h"
#include "core/texts/log.h"
#include "core/texts/ui_text.h"
#include "platform/mm/mm_time.h"
#include "shell/main/main_window.h"
#include "widgets/fdib.h"

namespace tw {

namespace {

// Text ids of the edit-target suffix: a target below 10 takes kTextTargetMidi + target, any other
// takes kTextTargetAudio + target - 10 (target 11 gives kTextTargetAudio + 1).
constexpr int kTextTargetMidi = 0x130;   // " - Track", " - Measure", " - Event"
constexpr int kTextTargetAudio = 0x133;  // " - Audio Track" ...
constexpr int kTextAudioUndo = 0x101;    // "&Undo*"
constexpr int kTextAudioRedo = 0x102;    // "&Redo*"
// The edit target at which the tick mirrors the wave editor's Edit items instead of captioning
// them, and at which the play-mode button is disabled.
constexpr int kWaveEditorTarget = 13;
// Longer captions are cut to this many characters.
constexpr int kMaxCaption = 255;

// Key names by sharps (-7..7) for major and minor.
constexpr const char* kMajorKeys[15] = {"C-", "G-", "D-", "A-", "E-", "B-", "F", "C",
                                        "G",  "D",  "A",  "E",  "B",  "F#", "C#"};
// Both tables are indexed by sharps + 7, so index 7 is the key without sharps or flats ("C",
// "Am").
constexpr const char* kMinorKeys[15] = {"A-m", "E-m", "B-m", "Fm", "Cm", "Gm",  "Dm",  "Am",
                                        "Em",  "Bm",  "F#m", "C#m", "G#m", "D#m", "A#m"};

// Pads with width zeros and keeps the last width characters: value 7, width 3 gives "0007", then
// "007"; value 1234, width 3 gives "234", so only the lowest digits show.
std::string Digits(int value, size_t width) {
  std::string s = std::string(width, '0') + std::to_string(value);
  return s.substr(s.size() - width);
}

// Shows value in width digits on the label when it is not the value last
// shown there.
void ShowDigits(LiveWriter& live, vcl::TLabel* label, int value, size_t width, int32_t& last) {
  // The cache is updated before the write, so a repeated value costs nothing on the next tick.
  if (value == last) return;
  last = value;
  live.Caption(label, Digits(value, width));
}

// The same while shown; hidden, the label shows zeros, and last is -1.
void ShowDigitsOrZeros(LiveWriter& live, vcl::TLabel* label, bool shown, int value, size_t width, int32_t& last) {
  if (shown) {
    ShowDigits(live, label, value, width, last);
  } else if (last != -1) {
    last = -1;
    live.Caption(label, std::string(width, '0'));
  }
}

// Linear search of the owner's components by exact name; nullptr when none matches.
vcl::TComponent* FindOwned(vcl::TComponent* owner, const std::string& name) {
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    if (owner->Components(i)->Name() == name) return owner->Components(i);
  }
  return nullptr;
}

}  // namespace

// The high byte carries the sharps offset by 7, and a nonzero low byte selects minor. Example:
// 0x0A01 gives 10 - 7 = 3 sharps, index 10, "F#m"; 0 is clamped to -7 and gives "C-".
std::string KeyName(int key) {
  const int sharps = std::clamp((key >> 8) - 7, -7, 7);
  return ((key & 0xFF) != 0 ? kMinorKeys : kMajorKeys)[sharps + 7];
}

// Puts every cached value back to its default so the next tick rewrites what it compares.
void TMain::ResetCheckCaches() {
  Checks = CheckCaches();
  // Recordings that ended before this window reports nothing of.
  Checks.RecordingsReported = engine_.FinishedRecordings();
  // A tag of -1 differs from any undo or redo code other than -1, so the next tick recaptions both
  // items; Bu_Rec's tag 0 records the MIDI glyph as the one shown.
  ME_Undo->SetTag(-1);
  ME_Redo->SetTag(-1);
  Bu_Rec->SetTag(0);
  Sc_Shattle->SetTag(0);
}

// ---------------------------------------------------------------- Edit menu

void TMain::CaptionEditMenu(int target) {
  // Each row's text gets this suffix as its argument, so e.g. Cut reads as the cut of the current
  // target.
  const std::string label = GetUIText(target < 10 ? kTextTargetMidi + target : kTextTargetAudio + target - 10);
  struct Row {
    vcl::TMenuItem* item;
    int text;
  };
  const Row rows[] = {{ME_Cut, 0x110},   {ME_Copy, 0x111},     {ME_Paste, 0x112}, {ME_Del, 0x113},
                      {ME_Merge, 0x114}, {ME_Insert, 0x115},   {Me_TimeDel, 0x116}, {Me_TimeIns, 0x117},
                      {ME_SelAll, 0x120}, {ME_ClearSel, 0x121}, {ME_SelCha, 0x122}, {ME_SelFil, 0x123}};
  for (const Row& r : rows) Live.Caption(r.item, GetUITextArg(r.text, label));
  // Quantize and note-change are captioned only for MIDI targets; EnableEditMenu disables them for
  // audio targets.
  if (target < 10) {
    Live.Caption(MD_Quantize, GetUITextArg(0x301, label));
    Live.Caption(MD_NoteC, GetUITextArg(0x302, label));
  }
  auto selection = [this](vcl::TMenuItem* item, vcl::TSpeedButton* button, bool on) {
    Live.Enabled(item, on);
    Live.Enabled(button, on);
  };
  // Select-by-channel and select-by-filter follow the target; the default branch covers targets 10
  // and up, where filter selection is left as it was and Merge is disabled (EnableEditMenu's
  // entry-list branch never touches Merge, so this state stays there).
  switch (target) {
    case 0:
      selection(ME_SelCha, Bu_SelCha, true);
      selection(ME_SelFil, Bu_SelFil, false);
      break;
    case 1:
      selection(ME_SelCha, Bu_SelCha, false);
      selection(ME_SelFil, Bu_SelFil, false);
      break;
    case 2:
      selection(ME_SelCha, Bu_SelCha, true);
      selection(ME_SelFil, Bu_SelFil, true);
      break;
    default:
      selection(ME_SelCha, Bu_SelCha, target != 11);
      selection(ME_Merge, Bu_Merge, false);
      break;
  }
}

// Runs every tick, unlike CaptionEditMenu. MIDI targets ask the song; audio targets ask the
// project for the engine's audio edit target a, where a == 2 enables only Copy and Delete, and
// only while some open form has entries selected.
void TMain::EnableEditMenu(int target) {
  if (target < 10) {
    const Song& song = LiveSong();
    const bool sel = song.HasSelection(target);
    const bool paste = song.CanPaste(target);
    const bool time = song.CanEditTime(target);
    Live.Enabled(ME_Cut, Bu_Cut, sel);
    Live.Enabled(ME_Copy, Bu_Copy, sel);
    Live.Enabled(ME_Del, Bu_Del, sel);
    Live.Enabled(MD_Quantize, sel);
    Live.Enabled(MD_NoteC, sel);
    Live.Enabled(ME_Paste, Bu_Paste, paste);
    Live.Enabled(ME_Merge, Bu_Merge, paste);
    Live.Enabled(ME_Insert, Bu_Insert, song.CanInsert(target));
    Live.Enabled(Me_TimeDel, Bu_TimeDel, time);
    Live.Enabled(Me_TimeIns, Bu_TimeIns, time);
    return;
  }
  Live.Enabled(MD_Quantize, false);
  Live.Enabled(MD_NoteC, false);
  const AudioProject& project = Project();
  const int a = Engine().GetAudioEditTarget();
  if (a == 2) {
    const bool entries = EntrySelectionCount() > 0;
    Live.Enabled(ME_Cut, Bu_Cut, false);
    Live.Enabled(ME_Paste, Bu_Paste, false);
    Live.Enabled(ME_Insert, Bu_Insert, false);
    Live.Enabled(Me_TimeDel, Bu_TimeDel, false);
    Live.Enabled(Me_TimeIns, Bu_TimeIns, false);
    Live.Enabled(ME_Copy, Bu_Copy, entries);
    Live.Enabled(ME_Del, Bu_Del, entries);
    return;
  }
  const bool sel = project.AudioHasSelection(a);
  const bool paste = project.AudioCanPaste(a);
  const bool time = project.AudioCanEditTime(a);
  Live.Enabled(ME_Cut, Bu_Cut, sel);
  Live.Enabled(ME_Copy, Bu_Copy, sel);
  Live.Enabled(ME_Del, Bu_Del, sel);
  Live.Enabled(ME_Paste, Bu_Paste, paste);
  // Merge is offered only when a is 3.
  Live.Enabled(ME_Merge, Bu_Merge, paste && a == 3);
  Live.Enabled(ME_Insert, Bu_Insert, project.AudioCanInsert(a));
  Live.Enabled(Me_TimeDel, Bu_TimeDel, time);
  Live.Enabled(Me_TimeIns, Bu_TimeIns, time);
}

// MIDI targets cache the last undo and redo codes in the items' tags; audio targets cache them in
// Checks and set both tags to -1, so returning to a MIDI target forces the MIDI captions again.
void TMain::UpdateUndoItems(int target) {
  if (target < 10) {
    const Song& song = LiveSong();
    Live.Enabled(ME_Undo, Bu_Undo, GetUndoCount(song) > 0);
    const int undo = GetLastUndoCode(song);
    if (undo != ME_Undo->Tag()) {
      ME_Undo->SetTag(undo);
      Live.Caption(ME_Undo, UndoMenuCaption(undo, false));
    }
    Live.Enabled(ME_Redo, Bu_Redo, GetRedoCount(song) > 0);
    const int redo = GetRedoKind(song);
    if (redo != ME_Redo->Tag()) {
      ME_Redo->SetTag(redo);
      Live.Caption(ME_Redo, UndoMenuCaption(redo, true));
      Checks.LastAudioUndoCode = 0;
      Checks.LastAudioRedoCode = 0;
    }
    return;
  }
  const AudioProject& project = Project();
  const int undo = project.GetAudioUndoOpCode();
  if (undo != Checks.LastAudioUndoCode) {
    ME_Undo->SetTag(-1);
    Checks.LastAudioUndoCode = undo;
    Live.Caption(ME_Undo, GetUITextArg(kTextAudioUndo, undo != 0 ? AudioUndoCaption(undo) : std::string()));
  }
  const int redo = project.GetAudioRedoOpCode();
  if (redo != Checks.LastAudioRedoCode) {
    ME_Redo->SetTag(-1);
    Checks.LastAudioRedoCode = redo;
    Live.Caption(ME_Redo, GetUITextArg(kTextAudioRedo, redo != 0 ? AudioUndoCaption(redo) : std::string()));
  }
  // Enablement comes from the cached codes, 0 meaning nothing to undo or redo; with 0 the caption
  // gets an empty argument.
  Live.Enabled(ME_Undo, Bu_Undo, Checks.LastAudioUndoCode != 0);
  Live.Enabled(ME_Redo, Bu_Redo, Checks.LastAudioRedoCode != 0);
}

// The wave editor's own Edit items, mirrored while it is the active child.
void TMain::MirrorWaveEditor() {
  // Only a child named "Fo_WEdit" is mirrored. Setting LastEditTarget to 13 makes the next
  // non-wave target differ from it, so CaptionEditMenu runs again when the editor is left.
  vcl::TForm* child = ActiveMDIChild();
  if (child == nullptr || child->Name() != "Fo_WEdit") return;
  Checks.LastEditTarget = kWaveEditorTarget;
  vcl::TMenuItem* const items[] = {ME_Undo,   ME_Redo,    ME_Cut,     ME_Copy,   ME_Paste,    ME_Del,    ME_Merge,
                                   ME_Insert, Me_TimeDel, Me_TimeIns, ME_SelAll, ME_ClearSel, ME_SelCha, ME_SelFil};
  for (vcl::TMenuItem* item : items) {
    // Items are matched by name; an item the child lacks keeps its current state.
    auto* theirs = dynamic_cast<vcl::TMenuItem*>(FindOwned(child, item->Name()));
    if (theirs == nullptr) continue;
    Live.Enabled(item, theirs->Enabled());
    Live.Caption(item, theirs->Caption());
  }
}

// Takes the largest selection among all forms that implement EntrySelection, not their sum; 0 when
// there are none.
int TMain::EntrySelectionCount() const {
  int count = 0;
  for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
    if (auto* entries = dynamic_cast<const EntrySelection*>(vcl::Screen->Forms(i))) {
      count = std::max(count, entries->SelectedCount());
    }
  }
  return count;
}

// ---------------------------------------------------------------- the tick

void TMain::Ti_CheckTimer(vcl::TObject* /*Sender*/) {
  // The whole tick is skipped while the timer is off, the window closes or the song is busy, so
  // nothing half-updated is shown.
  if (!Ti_Check->Enabled() || Closing) return;
  Sequencer& seq = LiveSequencer();
  Song& song = seq.song;
  if (song.IsSequencerBusy()) return;
  Transport& transport = seq.transport;
  AudioEngine& engine = Engine();
  AudioProject& project = Project();

  // 1, 2
  WriteLog("CheckTimer");
  // The interval follows the redraw setting on every tick, at least 1 ms, and 20 when AppSetting
  // is already gone.
  const int redraw = std::max(1, AppSetting != nullptr ? AppSetting->GetRedrawDelay() : 20);
  Live.Interval(Ti_Check, static_cast<unsigned>(redraw));
  engine.UpdateMeters();
  // One time value serves every panel and the level meter of this tick.
  const int64_t now = timeGetTime();

  // The two halves of the clock's work that need this thread.
  transport.MergeSealedRecording();
  project.StoreMixerValues();
  // An audio recording that ended without this window's buttons (a stop the
  // clock handed over, the chain player's stop) reports what went wrong
  // with it here, once.
  if (engine.FinishedRecordings() > Checks.RecordingsReported) ShowRecordingProblems();
  ShowDeviceFailures();

  // 3: caption
  std::string caption = DisplayName();
  const std::string file = song.GetSongFileName();
  if (!file.empty()) caption += " - " + file;
  if (caption.size() > kMaxCaption) caption.resize(kMaxCaption);
  // The whole caption: one that only begins with the text (the file of the
  // song before a New) is out of date too.
  if (Caption() != caption) {
    SetCaption(caption);
    // Writes that bypass Live's setters (here, the lamp and the record glyph) call Count
    // afterwards.
    Live.Count();
  }

  // 4: a song was loaded
  const int loads = song.GetSongLoadCount();
  // A changed load count means another song: the locator buttons get new captions and each locator
  // checkbox is checked when its index is 0 or more.
  if (loads != Checks.LastSongLoadCount) {
    Checks.LastSongLoadCount = loads;
    CaptionLocatorButtons();
    Live.Checked(Ch_Offset, transport.GetOffsetIndex() >= 0);
    Live.Checked(Ch_LoopStart, transport.GetLoopStartIndex() >= 0);
    Live.Checked(Ch_LoopEnd, transport.GetLoopEndIndex() >= 0);
  }

  // 5: metronome switches
  if (Pa_Metro->Visible()) {
    Live.Checked(Ch_MetroPlay, transport.GetPlayMetro());
    Live.Checked(Ch_MetroRec, transport.GetRecMetro());
  }

  // 6: panels
  UpdateNoteCountPanel(now);
  UpdateSpectrumPanel(now);
  UpdateSignalPanel(now);
  UpdateLoadPanel(now);

  // 7, 8
  const int t = song.GetEditTarget();
  // An audio recording state of 2 is treated as writing takes; the record button shows this only
  // for audio targets and not during count-in.
  const bool writingTakes = engine.GetARecState() == 2;
  if (t > 9) Live.Down(Bu_Rec, writingTakes && !transport.IsCountingIn());
  const int playMode = project.GetPlayMode();
  // The button's tag caches the play mode whose caption is shown.
  if (playMode != Bu_PlayMode->Tag()) {
    Bu_PlayMode->SetTag(playMode);
    RefreshPlayModeCaption();
  }
  // Changing the button's state resets LastEditTarget to -1, so the Edit menu is recaptioned on
  // this same tick when t is not 13.
  if (Bu_PlayMode->Enabled() != (t != kWaveEditorTarget)) {
    Live.Enabled(Bu_PlayMode, t != kWaveEditorTarget);
    Checks.LastEditTarget = -1;
  }

  // 9, 10: Edit menu
  if (t != kWaveEditorTarget) {
    if (t != Checks.LastEditTarget) {
      Checks.LastEditTarget = t;
      CaptionEditMenu(t);
    }
    EnableEditMenu(t);
    UpdateUndoItems(t);
  } else {
    MirrorWaveEditor();
  }

  // 11: the undo indicator
  if (Pa_Status->PanelCount() >= 2) Live.Text(Pa_Status->Panels(1), ME_Redo->Enabled() ? "Undo" : "");

  // 12: Window menu
  const bool tracks = song.GetSelectedTrackCount() > 0;
  const bool audioTracks = project.GetSelectedATrackCount() > 0;
  // The MIDI editors need a selected MIDI track; the audio control window needs a selected audio
  // track.
  for (vcl::TMenuItem* item : {MWN_EventList, MWN_PianoRoll, MWN_ScoreRoll, MWD_EventList, MWD_PianoRoll, MWD_ScoreRoll}) {
    Live.Enabled(item, tracks);
  }
  Live.Enabled(MWN_AControl, audioTracks);
  Live.Enabled(MWD_AControl, audioTracks);

  // 13, 14
  const bool playing = transport.GetPlaying();
  Live.Down(Bu_Play, playing);
  // Recording can be armed while stopped, or while playing with an audio target that is not
  // writing takes; LastEditTarget is 13 in the wave editor, so it counts as audio here.
  const bool setRec = !playing || (Checks.LastEditTarget > 9 && !writingTakes);
  Live.Enabled(Bu_SetRec, setRec);
  Live.Enabled(MS_SetARec, setRec);
  Live.Enabled(MS_SetMRec, setRec);

  // 15: Do menu
  const bool midiTarget = Checks.LastEditTarget < 10;
  const bool recording = seq.recorder.IsRecording();
  for (vcl::TMenuItem* item : {MD_InsIniA, MD_TNChange, MD_DevChang, MD_MakeATrackForMIDI}) {
    Live.Enabled(item, tracks && midiTarget);
  }
  Live.Enabled(MD_AssignEFX, audioTracks && !midiTarget);
  Live.Enabled(MD_CreateC, !recording && !transport.IsCountingIn() && midiTarget);

  // 16: song length
  const int measures = song.GetEndMeasure();
  if (measures != Checks.LastMaxMeasure) {
    Checks.LastMaxMeasure = measures;
    Live.Position(Sc_MaxMeas, measures);
    Live.Caption(La_MaxMeas, std::to_string(measures));
  }

  // 17: shuttle bar
  int shuttle;
  if (AppSetting != nullptr && AppSetting->GetUseShuttle()) {
    shuttle = song.GetShuttleSpeed();
  } else if (ShuttleDragging) {
    shuttle = Sc_Shattle->Position();
  } else {
    // Maps measure 1 to -80 and the end measure to 80: with 40 measures, measure 21 gives 20 * 160
    // / 40 - 80 = 0. max(1, ...) keeps an empty song from dividing by zero, and the clamp covers
    // positions past the end.
    shuttle = (song.GetCurrentMeasure() - 1) * 160 / std::max(1, measures) - 80;
  }
  shuttle = std::clamp(shuttle, -80, 80);
  // Compared with the bar itself rather than the cache; the tag is 1 only while the tick moves the
  // bar.
  if (shuttle != Sc_Shattle->Position()) {
    Checks.LastShuttle = shuttle;
    Sc_Shattle->SetTag(1);
    Live.Position(Sc_Shattle, shuttle);
    Sc_Shattle->SetTag(0);
  }

  // 18, 19: play speed, conductor
  const int scale = transport.GetTempoScale();
  if (scale != Checks.LastTempoScale) {
    Checks.LastTempoScale = scale;
    Live.ItemIndex(Co_PlayX, scale);
  }
  const int tempo = song.GetTempo();
  if (tempo != Checks.LastTempo) {
    Checks.LastTempo = tempo;
    Live.Caption(La_Tempo, std::to_string(tempo));
  }
  const int num = song.GetMeterNumerator();
  if (num != Checks.LastMeterNum) {
    Checks.LastMeterNum = num;
    Live.Caption(La_MeterT, std::to_string(num));
  }
  const int den = song.GetMeterDenominator();
  if (den != Checks.LastMeterDen) {
    Checks.LastMeterDen = den;
    Live.Caption(La_MeterB, std::to_string(den));
  }
  const int key = song.GetKey();
  // An empty label also forces the write, so the key shows on the first tick even when the cache
  // already equals it.
  if (key != Checks.LastKey || La_Key->Caption().empty()) {
    Checks.LastKey = key;
    Live.Caption(La_Key, KeyName(key));
  }

  // 20: song position
  const bool showLast = engine.GetPrintLast() || !playing;
  const int position = song.GetSongPosition();
  const int timeMap = song.GetTimeMapChangeCount();
  // Also once the transport stands again, so that a tick hidden while
  // playing shows even when the position did not move meanwhile.
  const bool tickHidden = showLast && Checks.LastBeatTick == -1;
  if (position != Checks.LastPosition || timeMap != Checks.LastTimeMapCount || tickHidden) {
    Checks.LastPosition = position;
    Checks.LastMeasure = song.GetCurrentMeasure();
    Live.Caption(La_Measure, song.GetMeasureLabel(transport.GetCountInTicks()));
    ShowDigits(Live, La_Beat, song.GetCurrentBeat(), 2, Checks.LastBeat);
    ShowDigitsOrZeros(Live, La_Tick, showLast, song.GetCurrentBeatTick(), 3, Checks.LastBeatTick);
  }

  // 21: song time
  const int64_t songTime = song.GetSongTime();
  const bool framesHidden = showLast && Checks.LastFrames == -1;
  // Time stays frozen during count-in. Negative times show as zero.
  if ((songTime != Checks.LastSongTime || framesHidden) && !transport.IsCountingIn()) {
    Checks.LastSongTime = songTime;
    const int64_t st = std::max<int64_t>(0, songTime);
    // The divisors give 10000 units per second: 37,215,000 is 1 h, 62 % 60 = 2 min and 3721 % 60 =
    // 1 s.
    const int hours = static_cast<int>(st / 36000000);
    const int minutes = static_cast<int>(st / 600000 % 60);
    const int seconds = static_cast<int>(st / 10000 % 60);
    ShowDigits(Live, La_Hour, hours, 2, Checks.LastHours);
    ShowDigits(Live, La_Minu, minutes, 2, Checks.LastMinutes);
    ShowDigits(Live, La_Sec, seconds, 2, Checks.LastSeconds);
    // The remainder within the second, scaled by the frame rate: 5000 units at 30 fps gives frame
    // 15.
    const int frames = static_cast<int>(transport.GetMtcFps() * (st % 10000) / 10000);
    ShowDigitsOrZeros(Live, La_Clo, showLast, frames, 2, Checks.LastFrames);
  }

  // 22: metronome lamp
  vcl::TColor lamp = vcl::clNone;
  if (playing) {
    const int measure = song.GetCurrentMeasure();
    const int beat = song.GetCurrentBeat();
    const int64_t beatStart = song.TickToTime(song.MBTToTick(measure, beat, 0));
    const int64_t d = songTime - beatStart;
    // The lamp lights only during the first 1500 units after the beat starts, blending from its
    // colour toward the panel's with weight d / 1500 (0.5 at d = 750); beat 1 uses 0x0000FF, red
    // in TColor's blue-green-red order, other beats green.
    if (d >= 0 && d <= 1499) {
      const vcl::TColor base = beat == 1 ? static_cast<vcl::TColor>(0x0000FF) : static_cast<vcl::TColor>(0x00FF00);
      const vcl::TColor panel = vcl::ColorToRGB(Pa_Ctrl->Color());
      lamp = static_cast<vcl::TColor>(BlendColor(base, panel, static_cast<float>(d) / 1500.0f) & 0xFFFFFF);
    }
  }
  if (lamp != Checks.LampColor) {
    Checks.LampColor = lamp;
    // clNone stands for an unlit lamp: the brush is cleared instead of filled.
    if (lamp == vcl::clNone) {
      Sh_Metronome->Brush()->SetStyle(vcl::bsClear);
    } else {
      Sh_Metronome->Brush()->SetStyle(vcl::bsSolid);
      Sh_Metronome->Brush()->SetColor(lamp);
    }
    Live.Count();
  }

  // 23: locator labels
  const bool mapChanged = timeMap != Checks.LastTimeMapCount;
  struct Locator {
    int index;
    int32_t& last;
    vcl::TLabel* label;
  };
  const Locator locators[] = {{10, Checks.LastOffset, La_Offset},
                              {11, Checks.LastLoopStart, La_LoopStart},
                              {12, Checks.LastLoopEnd, La_LoopEnd}};
  for (const Locator& l : locators) {
    const int pos = transport.GetLocator(l.index);
    if (pos == l.last && !mapChanged) continue;
    l.last = pos;
    Live.Caption(l.label, FormatTickPosition(pos, song));
  }
  Checks.LastTimeMapCount = timeMap;

  // 24: record button
  if (t < 10) Live.Down(Bu_Rec, recording);
  const int glyph = t > 9 ? 1 : 0;
  if (glyph != Bu_Rec->Tag()) {
    Bu_Rec->SetTag(glyph);
    Bu_Rec->Glyph()->Assign((glyph != 0 ? Im_AudioRec : Im_MIDIRec)->Picture()->Bitmap());
    Live.Count();
  }

  // 25: automatic audio punch-out
  if (engine.GetAudioPunchOut() && writingTakes && engine.GetAudioPunchOutPos() < song.GetSongPosition()) {
    Bu_ARecClick(Bu_Rec);
  }

  // 26: check marks
  if (AppStatus != nullptr) {
    Live.Checked(MW_Track, AppStatus->TrackWindowOpen);
    Live.Checked(MW_ATrack, AppStatus->ATrackWindowOpen);
    Live.Checked(MW_Mixer, AppStatus->MixerOpen);
    Live.Checked(MW_AMixer, AppStatus->AMixerOpen);
    Live.Checked(MW_CPlay, AppStatus->ChainPlayerOpen);
    Live.Checked(MW_Wave, AppStatus->WaveWindowOpen);
    Live.Checked(MV_SoftKey, AppStatus->SoftKeyOpen);
    Live.Checked(MV_ASpe, AppStatus->SpectrumOpen);
  }
  Live.Checked(MW_XYMixerMIDI, XYMixerMIDIOpen);
  Live.Checked(MW_XYMixerAudio, XYMixerAudioOpen);
  Live.Checked(MW_SCMix, SCMixOpen);
  Live.Checked(MV_Property, PropertyOpen);

  // 27, 28
  Live.Visible(MW_Sep2, M_Window->Count() > 20);
  // The audio device dialog and the ASIO settings are offered by turns, according to the ASIO
  // switch.
  Live.Enabled(MS_ADevice, !engine.GetUseAsio());
  Live.Enabled(MS_ASIO, engine.GetUseAsio());

  // 29: audio overviews
  const int events = project.GetAudioEventChangeCount();
  // The count is stored before the rebuild, and changes are published only when UpdateOverviews
  // reports success; while the wave editor is active the check waits.
  if (events != Checks.LastAEventCount && !WaveEditActive) {
    Checks.LastAEventCount = events;
    if (UpdateOverviews()) project.PublishAudioEventChanges();
  }

  // 30, 31
  UpdateLevelMeter(now);
  WriteLog("CheckTimer(ret)");
}

}  // namespace tw
