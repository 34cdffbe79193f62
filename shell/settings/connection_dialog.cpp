/*
 * Lets the user assign each MIDI port-channel an engine audio input and a mono or stereo mode.
 * FormShow copies both values for every port-channel from AppSetting into ConnInput and ConnMode.
 * A click in either right-hand control writes the choice to every port-channel selected in Li_DC.
 * Clicking a single row shows that row's values, with showing_ stopping this display from counting
 * as a choice. OK writes the copies back to AppSetting and saves the map to the settings file.
 */
#include "shell/settings/connection_dialog.h"

#include "audio/audio_project.h"
#include "audio/engine/live_engine.h"
#include "core/settings/app_setting.h"
#include "core/settings/settings_file.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {

constexpr int32_t kConnectionTitle = 0x40390000;
constexpr int32_t kPortChannelLabel = 0x40100001;
constexpr int32_t kWaveInLabel = 0x40100002;
constexpr int32_t kChannelText = 0x7F000003;
constexpr int32_t kMonoText = 0x7F000030;
constexpr int32_t kStereoText = 0x7F000031;
constexpr int kEngineInputs = 64;

// Engine input j: the pair number 1..32 right-aligned in 2 characters, "-",
// "L" or "R", "|" and the input's name.
std::string EngineInputRow(int j) {
  std::string name = LiveAudioProject().GetAudioInputName(j);
  if (name.empty()) name = "----";
  // For example, input 5 belongs to pair 5 / 2 + 1 = 3 and, being odd, to the right side, so its
  // row begins with pair 3, "-R|". An input without a name shows "----".
  return RightAligned(j / 2 + 1, 2) + "-" + (j % 2 == 0 ? "L" : "R") + "|" + name;
}

}  // namespace

TFo_Connection::TFo_Connection(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetUpDialogFrame(*this, "MIDI-to-Audio Connections", 473, 369, /*fixedFont=*/true);
  SetPosition(vcl::poMainFormCenter);
  // The text before "|" is the short hint and the text after it is the long one, following the
  // usual VCL hint format.
  const std::string hint =
      "Choose ports and channels on the left|Choose ports and channels on the left, then the audio input that "
      "carries their sound and whether it is mono or stereo";
  SetHint(hint);
  SetShowHint(true);

  La_DC = NewControl<vcl::TLabel>(this, this, 8, 6, 200, 16, "Port-Channel:");
  Li_DC = NewControl<vcl::TListBox>(this, this, 8, 24, 250, 305);
  // With multi-selection, one choice of input or mode applies to several port-channels at once.
  Li_DC->SetMultiSelect(true);
  Li_DC->SetExtendedSelect(true);
  Li_DC->SetHint(hint);
  Li_DC->SetShowHint(true);

  RG_Channel = NewControl<vcl::TRadioGroup>(this, this, 266, 20, 199, 40, "Channel:");
  RG_Channel->SetColumns(2);
  RG_Channel->Items()->Add("Mono");
  RG_Channel->Items()->Add("Stereo");

  La_IMap = NewControl<vcl::TLabel>(this, this, 266, 66, 100, 16, "Wave In:");
  Li_IMap = NewControl<vcl::TListBox>(this, this, 266, 84, 199, 245);
  Li_IMap->SetHint(hint);
  Li_IMap->SetShowHint(true);

  const DialogButtons buttons = AddDialogButtons(*this, 307, 337);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;

  OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  Li_DC->OnClick = [this](vcl::TObject* s) { Li_DCClick(s); };
  Li_IMap->OnClick = [this](vcl::TObject* s) { Li_IMapClick(s); };
  RG_Channel->OnClick = [this](vcl::TObject* s) { RG_ChannelClick(s); };
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
}

void TFo_Connection::FormCreate(vcl::TObject* /*Sender*/) {
  // Both copies hold one entry per port-channel, indexed in the order of Li_DC's rows.
  ConnInput.assign(kPortChannelCount, 0);
  ConnMode.assign(kPortChannelCount, 0);
}

void TFo_Connection::FormShow(vcl::TObject* /*Sender*/) {
  CaptionFromText(*this, kConnectionTitle);
  CaptionFromText(*La_DC, kPortChannelLabel);
  CaptionFromText(*La_IMap, kWaveInLabel);
  CaptionFromText(*RG_Channel, kChannelText);
  // If there is no text for an id, the item keeps the caption set in the constructor.
  RG_Channel->Items()->Put(0, UITextOr(kMonoText, RG_Channel->Items()->Get(0)));
  RG_Channel->Items()->Put(1, UITextOr(kStereoText, RG_Channel->Items()->Get(1)));
  CaptionFromText(*Bu_Cancel, kCancelTextId);

  FillPortChannelList(Li_DC);
  vcl::TStrings* inputs = Li_IMap->Items();
  inputs->BeginUpdate();
  inputs->Clear();
  for (int j = 0; j < kEngineInputs; ++j) inputs->Add(EngineInputRow(j));
  inputs->EndUpdate();

  for (int n = 0; n < kPortChannelCount; ++n) {
    ConnInput[static_cast<size_t>(n)] = AppSetting->GetMtaInput(n);
    ConnMode[static_cast<size_t>(n)] = AppSetting->GetMtaMode(n);
  }
  Li_IMap->SetItemIndex(0);
  ShowRow(0);
}

void TFo_Connection::ShowRow(int row) {
  // A row of -1 (nothing focused) or any row beyond the port-channels shows nothing.
  if (row < 0 || row >= kPortChannelCount) return;
  // Setting the radio group's index can fire RG_ChannelClick. showing_ makes that handler ignore
  // it, so the displayed mode is not written to every selected row.
  showing_ = true;
  Li_IMap->SetItemIndex(ConnInput[static_cast<size_t>(row)]);
  RG_Channel->SetItemIndex(ConnMode[static_cast<size_t>(row)]);
  showing_ = false;
}

void TFo_Connection::Li_DCClick(vcl::TObject* /*Sender*/) {
  if (Li_IMap->ItemIndex() < 0) return;
  // Only the focused row's values are shown, even when several rows are selected.
  ShowRow(Li_DC->ItemIndex());
}

void TFo_Connection::Li_IMapClick(vcl::TObject* /*Sender*/) {
  const int input = Li_IMap->ItemIndex();
  if (input < 0) return;
  for (int n = 0; n < kPortChannelCount; ++n) {
    // Every selected port-channel takes the clicked input, including those whose input differed
    // from the one shown.
    if (Li_DC->Selected(n)) ConnInput[static_cast<size_t>(n)] = input;
  }
}

void TFo_Connection::RG_ChannelClick(vcl::TObject* /*Sender*/) {
  // Showing a row's mode is no choice of the user's.
  if (showing_) return;
  const int mode = RG_Channel->ItemIndex();
  if (mode < 0) return;
  for (int n = 0; n < kPortChannelCount; ++n) {
    if (Li_DC->Selected(n)) ConnMode[static_cast<size_t>(n)] = mode;
  }
}

void TFo_Connection::Bu_OKClick(vcl::TObject* /*Sender*/) {
  {
    // The hourglass covers the updates to AppSetting and WriteMtaMap and ends before the dialog
    // closes.
    HourGlass busy;
    for (int n = 0; n < kPortChannelCount; ++n) {
      AppSetting->SetMtaInput(n, ConnInput[static_cast<size_t>(n)]);
      AppSetting->SetMtaMode(n, ConnMode[static_cast<size_t>(n)]);
    }
    WriteMtaMap(*IniFile, *AppSetting);
  }
  SetModalResult(vcl::mrOk);
}

}  // namespace tw
