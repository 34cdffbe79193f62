/*
 * Builds the system timing dialog's controls in code and moves values between them, the settings
 * object and the settings file. FormCreate fills the three priority lists. FormShow sets captions
 * from the text table, loads the current values and marks the dialog canceled. OK clears that
 * mark, and FormClose then writes. The clock's timer type, period and priority go only to the
 * settings file. The display and audio intervals and priorities go through the settings object's
 * setters and are then read back into the file.
 */
#include "shell/settings/timing_dialog.h"

#include "core/settings/app_setting.h"
#include "core/settings/settings_file.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {

// Text ids for CaptionFromText; FormShow sets the captions from them each time the dialog is
// shown, over the English ones given at construction.
constexpr int32_t kTimingTitle = 0x40310000;
constexpr int32_t kTimingTimerGroup = 0x40310001;
constexpr int32_t kTimingMultimedia = 0x40310002;
constexpr int32_t kTimingThread = 0x40310003;
constexpr int32_t kTimingPriority = 0x40310004;
constexpr int32_t kTimingInterval = 0x40310005;
constexpr int32_t kTimingDisplayGroup = 0x40310006;
constexpr int32_t kTimingAudioGroup = 0x40310007;

// Range of every interval; the edits take at most three characters, which fits 999.
constexpr int kIntervalMin = 1;
constexpr int kIntervalMax = 999;
// A list position is the stored priority value, so SetItemIndex(3) shows Normal and picking Idle
// stores 6.
constexpr const char* kPriorityItems[] = {"TimeCritical", "Highest", "Higher", "Normal", "Lower", "Lowest", "Idle"};

// A drop-down list, so the user can only pick an item and ItemIndex stays a position in
// kPriorityItems.
vcl::TComboBox* PriorityList(vcl::TComponent* owner, vcl::TWinControl* parent, int left, int top) {
  auto* combo = NewControl<vcl::TComboBox>(owner, parent, left, top, 105, 20);
  combo->SetStyle(vcl::csDropDownList);
  return combo;
}

vcl::TEdit* IntervalEdit(vcl::TComponent* owner, vcl::TWinControl* parent, int left, int top) {
  auto* edit = NewControl<vcl::TEdit>(owner, parent, left, top, 40, 20);
  edit->SetMaxLength(3);
  return edit;
}

}  // namespace

TFo_SysConf::TFo_SysConf(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetUpDialogFrame(*this, "System Timing", 337, 217);
  SetFormStyle(vcl::fsStayOnTop);
  SetPosition(vcl::poScreenCenter);

  GB_Timer = NewControl<vcl::TGroupBox>(this, this, 8, 4, 321, 80, "MIDI clock");
  Ra_MM = NewControl<vcl::TRadioButton>(this, GB_Timer, 12, 18, 140, 18, "Multimedia timer");
  Ra_Thread = NewControl<vcl::TRadioButton>(this, GB_Timer, 160, 18, 140, 18, "Thread timer");
  La_Delay = NewControl<vcl::TLabel>(this, GB_Timer, 12, 48, 80, 16, "Interval (ms):");
  Ed_Delay = IntervalEdit(this, GB_Timer, 96, 44);
  Sc_Delay = AddUpDown(this, GB_Timer, Ed_Delay, kIntervalMin, kIntervalMax, kIntervalMin);
  La_Priority = NewControl<vcl::TLabel>(this, GB_Timer, 160, 48, 50, 16, "Priority:");
  Co_Priority = PriorityList(this, GB_Timer, 210, 44);

  GB_Display = NewControl<vcl::TGroupBox>(this, this, 8, 88, 321, 48, "Display");
  La_Thread = NewControl<vcl::TLabel>(this, GB_Display, 12, 22, 80, 16, "Interval (ms):");
  Ed_Thread = IntervalEdit(this, GB_Display, 96, 18);
  Sc_Thread = AddUpDown(this, GB_Display, Ed_Thread, kIntervalMin, kIntervalMax, kIntervalMin);
  La_DPriority = NewControl<vcl::TLabel>(this, GB_Display, 160, 22, 50, 16, "Priority:");
  Co_DPriority = PriorityList(this, GB_Display, 210, 18);

  // Laid out as the display group: its title stands clear above its row.
  GB_Audio = NewControl<vcl::TGroupBox>(this, this, 8, 140, 321, 48, "Audio");
  La_AThread = NewControl<vcl::TLabel>(this, GB_Audio, 12, 22, 80, 16, "Interval (ms):");
  Ed_AThread = IntervalEdit(this, GB_Audio, 96, 18);
  Sc_AThread = AddUpDown(this, GB_Audio, Ed_AThread, kIntervalMin, kIntervalMax, kIntervalMin);
  La_APriority = NewControl<vcl::TLabel>(this, GB_Audio, 160, 22, 50, 16, "Priority:");
  Co_APriority = PriorityList(this, GB_Audio, 210, 18);

  // Only OK gets a handler below, so closing with Cancel leaves Canceled true.
  const DialogButtons buttons = AddDialogButtons(*this, 171, 193);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;

  OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
}

void TFo_SysConf::FormCreate(vcl::TObject* /*Sender*/) {
  // Cleared first so the seven names are never listed twice in one box.
  for (vcl::TComboBox* combo : {Co_Priority, Co_DPriority, Co_APriority}) {
    combo->Items()->Clear();
    for (const char* item : kPriorityItems) combo->Items()->Add(item);
  }
}

void TFo_SysConf::FormShow(vcl::TObject* /*Sender*/) {
  CaptionFromText(*this, kTimingTitle);
  CaptionFromText(*GB_Timer, kTimingTimerGroup);
  CaptionFromText(*Ra_MM, kTimingMultimedia);
  CaptionFromText(*Ra_Thread, kTimingThread);
  for (vcl::TLabel* label : {La_Priority, La_DPriority, La_APriority}) CaptionFromText(*label, kTimingPriority);
  for (vcl::TLabel* label : {La_Thread, La_AThread}) CaptionFromText(*label, kTimingInterval);
  CaptionFromText(*GB_Display, kTimingDisplayGroup);
  CaptionFromText(*GB_Audio, kTimingAudioGroup);
  CaptionFromText(*Bu_Cancel, kCancelTextId);

  // Reset on every show, so that any close that doesn't go through Bu_OKClick writes nothing.
  Canceled = true;
  // The clock's period as the file holds it: the settings object keeps none.
  Sc_Delay->SetPosition(ReadSettings(*IniFile).TimeOutDelay);
  Sc_Thread->SetPosition(AppSetting->GetRedrawDelay());
  Sc_AThread->SetPosition(AppSetting->GetATimeOutDelay());
  Co_Priority->SetItemIndex(AppSetting->Priority);
  Co_DPriority->SetItemIndex(AppSetting->GetRedrawPriority());
  Co_APriority->SetItemIndex(AppSetting->GetATimeOutPriority());
  // A TimerType other than 0 or 1 leaves both radio buttons unchecked.
  Ra_MM->SetChecked(AppSetting->TimerType == 0);
  Ra_Thread->SetChecked(AppSetting->TimerType == 1);
}

void TFo_SysConf::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& /*Action*/) {
  // Canceled is still true unless OK was pressed, so the settings object and the file stay as they
  // were.
  if (Canceled) return;
  // Starts from what the file holds, so values not set below are written back as read.
  SettingsValues v = ReadSettings(*IniFile);
  // TimerType, the clock's period and its priority wait for the next start;
  // the settings object keeps what it runs on.
  v.TimerType = Ra_Thread->Checked() ? 1 : 0;
  v.TimeOutDelay = UpDownValue(*Sc_Delay);
  v.Priority = Co_Priority->ItemIndex();
  // The setters come first and the values are then read back, so the file gets what the settings
  // object kept.
  AppSetting->SetRedrawDelay(UpDownValue(*Sc_Thread));
  AppSetting->SetRedrawPriority(Co_DPriority->ItemIndex());
  AppSetting->SetATimeOutDelay(UpDownValue(*Sc_AThread));
  AppSetting->SetATimeOutPriority(Co_APriority->ItemIndex());
  v.RedrawDelay = AppSetting->GetRedrawDelay();
  v.RedrawPriority = AppSetting->GetRedrawPriority();
  v.ATimeOutDelay = AppSetting->GetATimeOutDelay();
  v.ATimeOutPriority = AppSetting->GetATimeOutPriority();
  WriteTimingSettings(*IniFile, v);
}

// The flag is cleared before the modal result is set, because setting it closes the form and
// FormClose reads the flag.
void TFo_SysConf::Bu_OKClick(vcl::TObject* /*Sender*/) {
  Canceled = false;
  SetModalResult(vcl::mrOk);
}

}  // namespace tw
