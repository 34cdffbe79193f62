#pragma once
// What the mixer windows share: the named-preset combo boxes (names kept as
// code page 932 bytes, shown as UTF-8), the timer that takes RedrawDelay,
// the wheel messages, the tool-bar buttons and the elapsed-time clock.
//
// User-interface thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/vcl.h"

namespace tw {

class TFaderGroups;

// The tool bar's height, and the hint of the name view button (the view
// buttons' hints follow it).
constexpr int kMixerToolBarHeight = 30;
// The width of the mixers' vertical scroll bars.
constexpr int kScrollWidth = 17;
constexpr int32_t kMixerHintViewName = 0x401C0800;

// The box's items := items, its text := text (both code page 932 bytes).
void FillPresetCombo(vcl::TComboBox& box, const std::string& text, const std::vector<std::string>& items);
// The box's text as code page 932 bytes, at most 255 of them.
std::string PresetName(const vcl::TComboBox& box);
// The timer takes the setting RedrawDelay as its interval when it differs.
void FollowRedrawDelay(vcl::TTimer& timer);
// The wheel delta of a message: the high word of WParam for WM_MOUSEWHEEL,
// the low word for the registered "MSWHEEL_ROLLMSG"; false for any other.
bool WheelMessageDelta(const vcl::TMessage& message, int& delta);
// The fader-group box and buttons that the mixers share: the box filled
// from the groupings, the current grouping stored under the box's name (not
// when it is empty), and the group of one fader (0..255) ungrouped (nothing
// for a fader outside or in no group).
void FillGroupCombo(const TFaderGroups& groups, vcl::TComboBox& box);
void StoreGroupPreset(TFaderGroups& groups, const vcl::TComboBox& box);
void UngroupFader(TFaderGroups& groups, int fader);
// A speed button on a tool bar with a hint (as stored text).
vcl::TSpeedButton* MixerToolButton(vcl::TComponent* owner, vcl::TWinControl* bar, int left, int width,
                                   const std::string& caption, const std::string& hint);
// A combo box of 24 lines on a tool bar.
vcl::TComboBox* MixerPresetBox(vcl::TComponent* owner, vcl::TWinControl* bar, int left, int width,
                               const std::string& hint);

// A mixer window that scrolls by the wheel: both the wheel message and the
// registered "MSWHEEL_ROLLMSG" reach FormMouseWheel and go no further.
class TWheelForm : public vcl::TForm {
 public:
  using vcl::TForm::TForm;
  virtual void FormMouseWheel(int WheelDelta) = 0;

 protected:
  bool DoMouseWheel(vcl::TShiftState shift, int wheelDelta, vcl::TPoint mousePos) override;
  void WndProc(vcl::TMessage& message) override;
};

// Milliseconds since the previous call (timeGetTime), at most 100; the first
// call answers 0.
class ElapsedClock {
 public:
  int Take();

 private:
  int64_t last_ = -1;
};

}  // namespace tw
