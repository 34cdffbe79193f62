/*
 * Implements the helpers the mixer windows share. Preset names move between the combo boxes' UTF-8
 * text and the code page 932 bytes the groupings keep, so the group helpers go through
 * FillPresetCombo on the way in and PresetName on the way out. Both kinds of wheel message are
 * routed to FormMouseWheel, tool-bar controls are made at fixed tops and heights, and ElapsedClock
 * measures the time between timer ticks.
 */
#include "audioedit/mixers/mixer_common.h"

#include <algorithm>

#include "audio/fader_groups.h"
#include "core/settings/app_setting.h"
#include "platform/mm/mm_time.h"
#include "platform/os/cp932.h"
#include "shell/main/main_window.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {
constexpr int kElapsedCap = 100;
}  // namespace

void FillPresetCombo(vcl::TComboBox& box, const std::string& text, const std::vector<std::string>& items) {
  // The items are cleared first so that refilling after a store or delete lists only the current
  // names.
  box.Items()->Clear();
  for (const std::string& item : items) box.Items()->Add(Cp932ToUtf8(item));
  box.SetText(Cp932ToUtf8(text));
}

std::string PresetName(const vcl::TComboBox& box) { return Utf8ToCp932Field(box.GetText(), 255); }

void FillGroupCombo(const TFaderGroups& groups, vcl::TComboBox& box) {
  std::string text;
  std::vector<std::string> items;
  groups.FillCombo(text, items);
  FillPresetCombo(box, text, items);
}

void StoreGroupPreset(TFaderGroups& groups, const vcl::TComboBox& box) {
  const std::string name = PresetName(box);
  if (!name.empty()) groups.StoreGroup(name);
}

void UngroupFader(TFaderGroups& groups, int fader) {
  if (fader < 0 || fader >= kFaderCount) return;
  const int group = groups.Current().GetGroup(fader);
  if (group > 0) groups.Current().Ungroup(group);
}

void FollowRedrawDelay(vcl::TTimer& timer) {
  if (AppSetting == nullptr) return;
  const int delay = AppSetting->GetRedrawDelay();
  // A zero or negative setting leaves the interval alone, and an equal one is not set again, so
  // calling this on every tick changes the timer only when the setting changes.
  if (delay > 0 && static_cast<unsigned>(delay) != timer.Interval()) timer.SetInterval(static_cast<unsigned>(delay));
}

bool WheelMessageDelta(const vcl::TMessage& message, int& delta) {
  if (message.Msg == vcl::WM_MOUSEWHEEL) {
    // The cast keeps the sign: a high word of 0xFF88 becomes -120, one notch rolled toward the
    // user.
    delta = static_cast<int16_t>((static_cast<uint64_t>(message.WParam) >> 16) & 0xFFFF);
    return true;
  }
  // WheelRollMsg is 0 when the message was not registered, and that case is tested first so a
  // message number of 0 can never match it.
  if (WheelRollMsg != 0 && message.Msg == WheelRollMsg) {
    delta = static_cast<int16_t>(static_cast<uint64_t>(message.WParam) & 0xFFFF);
    return true;
  }
  return false;
}

vcl::TSpeedButton* MixerToolButton(vcl::TComponent* owner, vcl::TWinControl* bar, int left, int width,
                                   const std::string& caption, const std::string& hint) {
  auto* b = NewControl<vcl::TSpeedButton>(owner, bar, left, 3, width, 24, caption);
  b->SetHint(hint);
  b->SetShowHint(true);
  return b;
}

vcl::TComboBox* MixerPresetBox(vcl::TComponent* owner, vcl::TWinControl* bar, int left, int width,
                               const std::string& hint) {
  auto* box = NewControl<vcl::TComboBox>(owner, bar, left, 4, width, 22);
  box->SetStyle(vcl::csDropDown);
  box->SetDropDownCount(24);
  box->SetHint(hint);
  box->SetShowHint(true);
  return box;
}

bool TWheelForm::DoMouseWheel(vcl::TShiftState /*shift*/, int wheelDelta, vcl::TPoint /*mousePos*/) {
  // Returning true marks the wheel as handled, so it goes no further than this form.
  FormMouseWheel(wheelDelta);
  return true;
}

void TWheelForm::WndProc(vcl::TMessage& message) {
  int delta = 0;
  if (WheelMessageDelta(message, delta)) {
    FormMouseWheel(delta);
    // Result 0 and the early return keep the message from the default window procedure.
    message.Result = 0;
    return;
  }
  vcl::TForm::WndProc(message);
}

int ElapsedClock::Take() {
  const int64_t now = timeGetTime();
  const int64_t last = last_;
  last_ = now;
  // The first call only primes last_.
  if (last < 0) return 0;
  // A clock that appears to run backwards gives 0 and a long gap is capped; for example, 250 ms
  // between ticks gives 100.
  return static_cast<int>(std::clamp<int64_t>(now - last, 0, kElapsedCap));
}

}  // namespace tw
