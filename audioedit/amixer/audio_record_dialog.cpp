/*
 * Builds and runs the recording dialog. BuildControls lays out the controls and wires their
 * events. FormCreate loads the engine's rate, word length, count-in and punch-out into them, and
 * Bu_OKClick writes them back to the engine and sequencer. While the dialog is open it holds a
 * meter-user registration with the engine. Ti_Check's timer feeds TimeOut, which runs ProcessMeter
 * in 13 ms steps to update each channel's meter state. PaintMeters then draws both bars into one
 * offscreen bitmap, and the two paint boxes each copy one half of it. The loading_ and applying_
 * flags keep the edit and checkbox handlers from reacting to the dialog's own changes.
 */
#include "audioedit/amixer/audio_record_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audioedit/amixer/mixer_scales.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/song/song_model.h"
#include "platform/mm/mm_time.h"
#include "platform/os/cp932.h"
#include "shell/fonts.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"
#include "widgets/guidrawmmx.h"

namespace tw {

namespace {

// The dialog's number among the engine's meter users.
constexpr int kARecMeterUser = 2;
constexpr int32_t kARecCaption = 0x40070000;
constexpr int32_t kARecSetupCaption = 0x40070F00;
constexpr int32_t kARecFrequency = 0x40070001;
constexpr int32_t kARecPunchGroup = 0x40070004;
constexpr int32_t kARecPunchOut = 0x40070005;
constexpr int32_t kARecMeasure = 0x40070006;
constexpr int32_t kARecStartGroup = 0x40070007;
constexpr int32_t kARecCountOff = 0x40070008;
constexpr int32_t kARecStart = 0x40070009;
constexpr int32_t kARecMonitor = 0x4007000A;
constexpr int32_t kARecBits = 0x4007000B;
constexpr int32_t kARecOffline = 0x4007000C;
// The length in milliseconds of one meter step; TimeOut runs ProcessMeter once per whole step.
constexpr int kARecStepMs = 13;
// The longest bar in pixels; RecBarLength results are clamped to 0..201.
constexpr int kARecMaxBar = 201;
// Raw peaks above this count as a clip; RecRawPeak maps a level of 1.0 to 0x800000, so this sits
// just under full scale.
constexpr int32_t kARecFullScale = 0x7FFFFE;
// Width in pixels of each meter box and of the offscreen bitmap.
constexpr int kARecWidth = 202;
// Height of one meter; the bitmap stacks left over right in 2 * 13 rows.
constexpr int kARecHalf = 13;

}  // namespace

// Every control is built here; FormCreate, wired as OnCreate, then fills them from the engine.
TFo_ARec::TFo_ARec(vcl::TComponent* owner, AudioEngine& engine, int mode)
    : vcl::TForm(owner), Mode(mode), engine_(engine) {
  BuildControls();
  OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
  OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyDown(s, k, sh); };
}

// A dialog destroyed without a close (never shown, or its owner freed first)
// leaves the meters too.
TFo_ARec::~TFo_ARec() { ReleaseMeterUser(); }

void TFo_ARec::TakeMeterUser() {
  // A second take while registered does nothing, so FormCreate followed by FormShow registers
  // once.
  if (meterToken_ != 0) return;
  meterToken_ = engine_.TakeLevelMeterUser(kARecMeterUser);
}

void TFo_ARec::ReleaseMeterUser() {
  if (meterToken_ == 0) return;
  engine_.DropLevelMeterUser(kARecMeterUser, meterToken_);
  // Clearing the token makes FormClose followed by the destructor drop the registration only once.
  meterToken_ = 0;
}

void TFo_ARec::BuildControls() {
  SetName("Fo_ARec");
  SetCaption("Audio Recording");
  SetBorderStyle(vcl::bsDialog);
  SetFormStyle(vcl::fsStayOnTop);
  SetPosition(vcl::poOwnerFormCenter);
  SetKeyPreview(true);
  SetClientSize(664, 188);

  // The items follow kRates' order, so an item index is an index into kRates; item 5 is 44100.
  RG_Freq = NewControl<vcl::TRadioGroup>(this, this, 8, 4, 180, 112, "Frequency");
  RG_Freq->SetColumns(2);
  for (const char* item : {"192kHz", "176.4kHz", "96kHz", "88.2kHz", "48kHz", "44.1kHz", "32kHz"})
    RG_Freq->Items()->Add(item);
  RG_Freq->SetItemIndex(5);
  // Item 0 is 24 bit and item 1 is 16 bit; SetFormat and ShowPeak test for index 0.
  RG_Bits = NewControl<vcl::TRadioGroup>(this, this, 8, 120, 180, 60, "Bit");
  for (const char* item : {"24bit", "16bit"}) RG_Bits->Items()->Add(item);
  RG_Bits->SetItemIndex(1);

  La_MDevice = NewControl<vcl::TLabel>(this, this, 200, 8, 100, 16, "Monitor device:");
  Co_InDev = NewControl<vcl::TComboBox>(this, this, 300, 4, 200, 21);
  Co_InDev->SetStyle(vcl::csDropDownList);
  Co_InDev->SetHint("Choose the input device to monitor");
  Co_InDev->SetShowHint(true);
  Co_InDev->OnChange = [this](vcl::TObject*) {
    // A new input pair resets all meter state and redraws the meters empty, so the old pair's bar,
    // mark and held peak do not carry over.
    meters_ = {};
    PaintMeters();
  };
  // Each box is one half of the offscreen bitmap: Pb_L takes rows 0..12, Pb_R rows 13..25.
  Pb_L = NewControl<vcl::TPaintBox>(this, this, 200, 36, kARecWidth, kARecHalf);
  Pb_R = NewControl<vcl::TPaintBox>(this, this, 200, 54, kARecWidth, kARecHalf);
  Pb_L->OnPaint = [this](vcl::TObject* s) { Pb_LPaint(s); };
  Pb_R->OnPaint = [this](vcl::TObject* s) { Pb_RPaint(s); };
  La_PeakL = NewControl<vcl::TLabel>(this, this, 406, 34, 40, 16, "-96.0");
  La_PeakR = NewControl<vcl::TLabel>(this, this, 406, 52, 40, 16, "-96.0");
  for (vcl::TLabel* l : {La_PeakL, La_PeakR}) {
    // A fixed width (sized to its first caption it could not take a longer
    // peak, nor the dialog's font), the figures at its right edge.
    l->SetAutoSize(false);
    l->SetWidth(40);
    l->SetAlignment(vcl::taRightJustify);
  }
  NewControl<vcl::TLabel>(this, this, 448, 34, 20, 16, "db");
  NewControl<vcl::TLabel>(this, this, 448, 52, 20, 16, "db");
  NewControl<vcl::TLabel>(this, this, 470, 34, 10, 16, "(");
  NewControl<vcl::TLabel>(this, this, 470, 52, 10, 16, "(");
  La_BitL = NewControl<vcl::TLabel>(this, this, 478, 34, 20, 16, "16");
  La_BitR = NewControl<vcl::TLabel>(this, this, 478, 52, 20, 16, "16");
  NewControl<vcl::TLabel>(this, this, 500, 34, 80, 16, "bits free)");
  NewControl<vcl::TLabel>(this, this, 500, 52, 80, 16, "bits free)");

  Gr_AutoPunch = NewControl<vcl::TGroupBox>(this, this, 200, 76, 300, 72, "Auto punch out");
  Ch_PunchOut = NewControl<vcl::TCheckBox>(this, Gr_AutoPunch, 8, 18, 280, 18, "Enable auto punch out");
  La_Meas = NewControl<vcl::TLabel>(this, Gr_AutoPunch, 8, 44, 70, 16, "Measure:");
  Ed_Meas = NewControl<vcl::TEdit>(this, Gr_AutoPunch, 80, 40, 44, 21);
  // Each up-down is bound to the edit before it; FormCreate clamps the loaded positions to these
  // same ranges, and Bu_OKClick reads them through UpDownValue.
  Sc_Meas = AddUpDown(this, Gr_AutoPunch, Ed_Meas, 1, 9999, 1);
  Ed_Beat = NewControl<vcl::TEdit>(this, Gr_AutoPunch, 148, 40, 28, 21);
  Sc_Beat = AddUpDown(this, Gr_AutoPunch, Ed_Beat, 1, 99, 1);
  Ed_Tick = NewControl<vcl::TEdit>(this, Gr_AutoPunch, 200, 40, 40, 21);
  Sc_Tick = AddUpDown(this, Gr_AutoPunch, Ed_Tick, 0, 3839, 0);

  GB_RecStart = NewControl<vcl::TGroupBox>(this, this, 508, 76, 148, 72, "Recording start");
  La_CountOff = NewControl<vcl::TLabel>(this, GB_RecStart, 8, 20, 130, 16, "Count off measure:");
  Me_CountOff = NewControl<vcl::TEdit>(this, GB_RecStart, 8, 40, 30, 21);
  // The count-off changes only through Sc_CountOff, within 0..9.
  Me_CountOff->SetReadOnly(true);
  Sc_CountOff = AddUpDown(this, GB_RecStart, Me_CountOff, 0, 9, 2);

  Ch_OfflineMix = NewControl<vcl::TCheckBox>(this, this, 200, 158, 200, 18, "Offline mixing");
  Bu_OK = NewControl<vcl::TButton>(this, this, 500, 156, 75, 25, "Start");
  Bu_OK->SetDefault(true);
  Bu_Cancel = NewControl<vcl::TButton>(this, this, 581, 156, 75, 25, "Cancel");
  Bu_Cancel->SetCancel(true);
  Bu_Cancel->SetModalResult(vcl::mrCancel);
  Ti_Check = new vcl::TTimer(this);
  // A positive redraw delay from the settings replaces this interval at each tick.
  Ti_Check->SetInterval(30);

  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
  Ti_Check->OnTimer = [this](vcl::TObject* s) { Ti_CheckTimer(s); };
  // Editing the measure starts at its first beat, editing the beat at its
  // first tick; an offline mix needs an end, so it takes auto punch-out.
  Ed_Meas->OnChange = [this](vcl::TObject*) {
    // FormCreate sets measure, beat and tick with loading_ set, so loading the punch-out position
    // does not reset the beat and tick it has just set.
    if (!loading_) Ed_Beat->SetText("1");
  };
  Ed_Beat->OnChange = [this](vcl::TObject*) {
    if (!loading_) Ed_Tick->SetText("0");
  };
  Ch_OfflineMix->OnClick = [this](vcl::TObject*) {
    if (!applying_ && Ch_OfflineMix->Checked()) Ch_PunchOut->SetChecked(true);
  };
  // Together the two handlers keep an offline mix tied to auto punch-out; Bu_OKClick sets
  // applying_ while it changes the punch-out itself.
  Ch_PunchOut->OnClick = [this](vcl::TObject*) {
    if (!applying_ && !Ch_PunchOut->Checked()) Ch_OfflineMix->SetChecked(false);
  };
}

void TFo_ARec::FormCreate(vcl::TObject* /*Sender*/) {
  SetDialogFont(*Font());
  loading_ = true;
  BuildMeterPicture();
  // Canceled starts true, so closing without OK reports a cancel.
  Canceled = true;
  FillInputs();
  Sequencer& seq = engine_.Seq();
  Sc_CountOff->SetPosition(std::clamp(seq.transport.GetCountInBars(), 0, 9));
  const AudioProject& p = engine_.Project();
  const auto rate = std::find(kRates.begin(), kRates.end(), p.GetSampleRate());
  // A project rate not in kRates falls back to item 5 (44.1 kHz).
  RG_Freq->SetItemIndex(rate != kRates.end() ? static_cast<int>(rate - kRates.begin()) : 5);
  // A block align of 6 is the two 3-byte channels SetFormat writes for 24 bit, so the engine's
  // current format wins over the project's play bits.
  const int bits = engine_.GetAudioFormat().blockAlign == 6 ? 24 : p.GetPlayBits();
  RG_Bits->SetItemIndex(bits == 24 ? 0 : 1);
  // The rate can change only while the project has no audio entries.
  RG_Freq->SetEnabled(p.GetAudioEntryCount() == 0);
  Ch_PunchOut->SetChecked(engine_.GetAudioPunchOut());
  int measure = 1;
  int beat = 1;
  int tick = 0;
  seq.song.TickToMBT(engine_.GetAudioPunchOutPos(), measure, beat, tick);
  Sc_Meas->SetPosition(std::clamp(measure, 1, 9999));
  Sc_Beat->SetPosition(std::clamp(beat, 1, 99));
  Sc_Tick->SetPosition(std::clamp(tick, 0, 3839));
  loading_ = false;
  // The timer's time bank restarts here, so the first tick runs no steps for the time before the
  // dialog existed.
  lastRun_ = timeGetTime();
  pending_ = 0;
  TakeMeterUser();
}

void TFo_ARec::FormShow(vcl::TObject* /*Sender*/) {
  // Shown again after a close: the meters are taken again.
  TakeMeterUser();
  // Mode 1 only sets things up, so its caption and OK button differ from recording mode.
  SetCaption(Mode == 1 ? UITextOr(kARecSetupCaption, "Audio recording setup") : UITextOr(kARecCaption, "Audio Recording"));
  Bu_OK->SetCaption(Mode == 1 ? std::string("OK") : UITextOr(kARecStart, "Start"));
  CaptionFromText(*RG_Freq, kARecFrequency);
  CaptionFromText(*RG_Bits, kARecBits);
  CaptionFromText(*La_MDevice, kARecMonitor);
  CaptionFromText(*Gr_AutoPunch, kARecPunchGroup);
  CaptionFromText(*Ch_PunchOut, kARecPunchOut);
  CaptionFromText(*La_Meas, kARecMeasure);
  CaptionFromText(*GB_RecStart, kARecStartGroup);
  CaptionFromText(*La_CountOff, kARecCountOff);
  CaptionFromText(*Ch_OfflineMix, kARecOffline);
  CaptionFromText(*Bu_Cancel, kCancelTextId);
}

void TFo_ARec::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& /*Action*/) {
  // The timer stops before the registration is dropped, so no meter step reads peaks after the
  // close.
  Ti_Check->SetEnabled(false);
  ReleaseMeterUser();
}

void TFo_ARec::FormKeyDown(vcl::TObject* /*Sender*/, vcl::WORD& Key, vcl::TShiftState /*Shift*/) {
  // KeyPreview is set in BuildControls, so Escape reaches here from any focused control.
  if (Key == vcl::VK_ESCAPE) Close();
}

void TFo_ARec::FillInputs() {
  Co_InDev->Items()->Clear();
  pairs_.clear();
  // Lists each active pair among 0..31, named after its first input channel (2 * pair) and
  // numbered from 1; with pairs 3 and 7 active the entries read "1|…" and "2|…", and pairs_ is {3,
  // 7}.
  for (int pair = 0; pair < 32; ++pair) {
    if (!engine_.IsRecPairActive(pair)) continue;
    pairs_.push_back(pair);
    Co_InDev->Items()->Add(std::to_string(pairs_.size()) + "|" + engine_.Project().GetAudioInputName(2 * pair));
  }
  // With no pair, -1 selects nothing; ProcessMeter then reads peaks of 0.
  Co_InDev->SetItemIndex(pairs_.empty() ? -1 : 0);
}

void TFo_ARec::SetFormat() {
  const int item = RG_Freq->ItemIndex();
  const int rate = item >= 0 && item < static_cast<int>(kRates.size()) ? kRates[static_cast<size_t>(item)] : 32000;
  WaveFormat format;
  // Tag 1 is PCM. 24 bit gives 6-byte frames and 16 bit 4-byte frames; 48 kHz at 24 bit gives
  // 48000 × 6 = 288000 bytes per second.
  format.formatTag = 1;
  format.channels = 2;
  format.samplesPerSec = static_cast<uint32_t>(rate);
  format.blockAlign = RG_Bits->ItemIndex() == 0 ? 6 : 4;
  format.bitsPerSample = RG_Bits->ItemIndex() == 0 ? 24 : 16;
  format.avgBytesPerSec = static_cast<uint32_t>(rate) * format.blockAlign;
  engine_.SetAudioFormat(format);
}

void TFo_ARec::Bu_OKClick(vcl::TObject* /*Sender*/) {
  SetFormat();
  Sequencer& seq = engine_.Seq();
  // The count-in and punch-out position are written to the engine even when the offline check
  // below refuses.
  const int bars = UpDownValue(*Sc_CountOff);
  seq.transport.SetCountInBars(bars);
  const int32_t position = seq.song.MBTToTick(UpDownValue(*Sc_Meas), UpDownValue(*Sc_Beat), UpDownValue(*Sc_Tick));
  engine_.SetAudioPunchOutPos(position);
  // An offline mix runs from the song position to the punch-out: without a
  // punch-out after the position it would mix nothing and say nothing.
  // Clearing the tick instead would start a live recording: nothing starts.
  const bool noEnd = !Ch_PunchOut->Checked() || seq.song.GetSongPosition() >= position;
  // Mode 1 only stores settings, so the offline check applies only to mode 0.
  if (Mode != 1 && Ch_OfflineMix->Checked() && noEnd) {
    vcl::Application->MessageBox("An offline mix needs an automatic punch-out after the song position.",
                                 UITextOr(kARecCaption, "Audio Recording"), vcl::MB_OK | vcl::MB_ICONWARNING);
    Canceled = true;
    return;
  }
  // A punch-out that is not after the song position is switched off; the
  // offline choice stays as the user made it.
  applying_ = true;
  if (Ch_PunchOut->Checked() && seq.song.GetSongPosition() >= position) Ch_PunchOut->SetChecked(false);
  applying_ = false;
  engine_.SetAudioPunchOut(Ch_PunchOut->Checked());
  // The count-off is also kept in the ini file when one is open.
  if (IniFile != nullptr) IniFile->WriteInteger("Tonwerk", "RecCountOff", bars);
  Canceled = false;
  // A dialog run through AcceptWithoutShowing is not modal, so there only Canceled reports the
  // result.
  if (Modal()) SetModalResult(vcl::mrOk);
}

bool TFo_ARec::AcceptWithoutShowing() {
  // Runs the OK action on the dialog as built; the result is false when the offline check refused.
  Bu_OKClick(nullptr);
  return !Canceled;
}

bool TFo_ARec::OfflineMix() const { return Ch_OfflineMix->Checked(); }

// ------------------------------------------------------------------ meters

void TFo_ARec::BuildMeterPicture() {
  // The unlit and lit meter pictures are the sources PaintMeters samples per pixel; the 32-bit
  // bitmap lets it write whole pixels through ScanLine.
  unlit_ = std::make_unique<TLevelM>(false);
  lit_ = std::make_unique<TLevelM>(true);
  meterBitmap_ = std::make_unique<vcl::TBitmap>(kARecWidth, 2 * kARecHalf);
  meterBitmap_->SetPixelFormat(vcl::pf32bit);
}

void TFo_ARec::Ti_CheckTimer(vcl::TObject* /*Sender*/) {
  if (AppSetting != nullptr) {
    const int delay = AppSetting->GetRedrawDelay();
    if (delay > 0 && static_cast<unsigned>(delay) != Ti_Check->Interval()) Ti_Check->SetInterval(delay);
  }
  TimeOut();
}

void TFo_ARec::TimeOut() {
  const int64_t now = timeGetTime();
  // Below zero means never run: the first call then adds no time.
  if (lastRun_ < 0) lastRun_ = now;
  // Elapsed time goes into pending_, capped at 100 ms, and a clock that goes back adds nothing;
  // with 5 ms pending and 30 ms elapsed, two steps run and 9 ms carries over.
  pending_ = std::min<int64_t>(pending_ + std::max<int64_t>(now - lastRun_, 0), 100);
  lastRun_ = now;
  bool ran = false;
  // At most 7 steps run per tick.
  for (int i = 0; i < 7 && pending_ >= kARecStepMs; ++i) {
    pending_ -= kARecStepMs;
    ProcessMeter();
    ran = true;
  }
  // Painting happens only when at least one step ran.
  if (ran) PaintMeters();
}

void TFo_ARec::ProcessMeter() {
  const int entry = Co_InDev->ItemIndex();
  const int pair = entry >= 0 && entry < static_cast<int>(pairs_.size()) ? pairs_[static_cast<size_t>(entry)] : -1;
  // step_ runs 0..7; the mark decays once every 8 steps (about 104 ms).
  step_ = (step_ + 1) % 8;
  for (int c = 0; c < 2; ++c) {
    MeterChannel& m = meters_[static_cast<size_t>(c)];
    // Without a valid pair the peak reads as 0, so the bar falls and the mark decays.
    const int32_t a = pair >= 0 ? amixer::RecRawPeak(engine_.TakeRecPeak(pair, c)) : 0;
    const int n = std::clamp(amixer::RecBarLength(a), 0, kARecMaxBar);
    // A louder peak lifts the bar at once; a quieter one lets it fall 2 pixels per step, so a bar
    // of 150 reads 148 after a new 60.
    m.bar = n < m.bar ? std::max(0, m.bar - 2) : n;
    if (m.bar > 0 && m.bar >= m.mark) {
      // The mark follows the bar, rounded to a multiple of 3, and holds for 17 decay periods; a
      // bar of 100 gives (101) / 3 * 3 = 99.
      m.mark = (m.bar + 1) / 3 * 3;
      m.markHold = 17;
    }
    vcl::TLabel* label = c == 0 ? La_PeakL : La_PeakR;
    // A clip shows for 255 steps; when it ends, the label's look and the held maximum reset.
    if (m.clip > 0 && --m.clip == 0) {
      label->Font()->SetColor(vcl::clBlack);
      label->Font()->SetStyle(0);
      m.maximum = 0;
      m.maximumHold = 0;
    }
    // While clipped, the label keeps "Clip" and the maximum is not updated.
    if (m.clip == 0) {
      // The held maximum lasts 256 steps unless a higher peak restarts it.
      if (m.maximumHold > 0 && --m.maximumHold == 0) m.maximum = 0;
      if (a > m.maximum) {
        m.maximum = a;
        m.maximumHold = 256;
      }
      ShowPeak(c);
    }
    if (step_ == 0) {
      if (m.markHold == 0) {
        // Once its hold is spent, the mark moves down 3 pixels per decay and stops at 0.
        m.mark = m.mark < 3 ? 0 : m.mark - 3;
      } else {
        --m.markHold;
      }
    }
    // The clip test follows ShowPeak, so "Clip" replaces the figure in the same step.
    if (a > kARecFullScale) {
      m.clip = 255;
      label->SetCaption("Clip");
      label->Font()->SetColor(vcl::clRed);
      label->Font()->SetStyle(vcl::fsBold);
    }
  }
}

void TFo_ARec::ShowPeak(int channel) {
  const MeterChannel& m = meters_[static_cast<size_t>(channel)];
  // With no peak held, the figure reads the floor of the chosen word length: -144 for 24 bit, -96
  // for 16 bit.
  const double db = amixer::RecPeakDb(m.maximum, RG_Bits->ItemIndex() == 0);
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", db);
  (channel == 0 ? La_PeakL : La_PeakR)->SetCaption(text);
  (channel == 0 ? La_BitL : La_BitR)->SetCaption(std::to_string(static_cast<int>(std::floor(db / -6.0))));
}

void TFo_ARec::PaintMeters() {
  if (!meterBitmap_) return;
  vcl::TBitmap& b = *meterBitmap_;
  for (int c = 0; c < 2; ++c) {
    const MeterChannel& m = meters_[static_cast<size_t>(c)];
    const int top = c * kARecHalf;
    // Each channel's 13 rows come from rows 2..14 of a meter picture.
    for (int y = 0; y < kARecHalf; ++y) {
      uint32_t* row = b.ScanLine(top + y);
      const uint32_t* off = unlit_->ScanLine(2 + y);
      const uint32_t* on = lit_->ScanLine(2 + y);
      const int last = unlit_->Width() - 1;
      for (int x = 0; x < kARecWidth; ++x) {
        // Lit pixels fall only in rows 5..9, where x lies under the bar or within the 2-pixel-wide
        // mark.
        const bool lit = y >= 5 && y < 10 && (x < m.bar || (m.mark > 0 && x >= m.mark && x < m.mark + 2));
        // The source x is shifted by 2 and clamped to the picture's last column; the alpha byte is
        // forced opaque.
        const int from = x + 2 < last ? x + 2 : last;
        row[x] = (lit ? on : off)[from] | 0xFF000000u;
      }
    }
  }
  // Both boxes are repainted together from the new bitmap.
  Pb_LPaint(Pb_L);
  Pb_RPaint(Pb_R);
}

void TFo_ARec::Pb_LPaint(vcl::TObject* /*Sender*/) {
  // Copies the top half (left channel), skipped while the box is not showing.
  if (meterBitmap_ && Pb_L->Showing())
    Pb_L->Canvas()->CopyRect(vcl::Rect(0, 0, kARecWidth, kARecHalf), meterBitmap_->Canvas(),
                             vcl::Rect(0, 0, kARecWidth, kARecHalf));
}

void TFo_ARec::Pb_RPaint(vcl::TObject* /*Sender*/) {
  // Copies the bottom half (right channel), skipped while the box is not showing.
  if (meterBitmap_ && Pb_R->Showing())
    Pb_R->Canvas()->CopyRect(vcl::Rect(0, 0, kARecWidth, kARecHalf), meterBitmap_->Canvas(),
                             vcl::Rect(0, kARecHalf, kARecWidth, 2 * kARecHalf));
}

}  // namespace tw
