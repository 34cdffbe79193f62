/*
 * Reads the SysEx presets file and lets the user pick one preset. FormShow reads the file on each
 * show through ReadSysExPresets, keeps each preset's parts as UTF-8 in the arrays and adds one
 * list line per preset. The selected preset's comment becomes the list's hint, and OK copies the
 * chosen name and data into the results and clears Cancelled.
 */
#include "midiedit/dialogs/sysex_presets.h"

#include "platform/os/cp932.h"
#include "platform/os/ini_file.h"
#include "platform/os/program_folder.h"
#include "shell/dialogs/dialog_parts.h"
#include "shell/fonts.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {

// Byte limits in the file's code page: a name, the head of a list line, and a whole value.
constexpr size_t kPresetNameBytes = 17;
constexpr size_t kPresetLineHead = 18;
constexpr size_t kPresetValueBytes = 255;

}  // namespace

SysExPreset SplitSysExPreset(std::string_view value) {
  SysExPreset p;
  const size_t first = value.find(',');
  if (first == std::string_view::npos) {
    p.comment = value;
    return p;
  }
  // Only the name is cut; data and comment keep their full length.
  p.name = CutCp932(value.substr(0, first), kPresetNameBytes);
  const std::string_view rest = value.substr(first + 1);
  const size_t second = rest.find(',');
  if (second == std::string_view::npos) {
    p.comment = rest;
  } else {
    p.data = rest.substr(0, second);
    p.comment = rest.substr(second + 1);
  }
  return p;
}

std::vector<SysExPreset> ReadSysExPresets(const std::string& path) {
  std::vector<SysExPreset> presets;
  const TIniFile ini(path);
  for (int n = 0; n < kSysExPresetCount; ++n) {
    // Each value is cut to 255 bytes before it is split, and an empty value ends the list even
    // when later keys hold values.
    const std::string value = CutCp932(ini.ReadString(kSysExPresetSection, std::to_string(n), ""), kPresetValueBytes);
    if (value.empty()) break;
    presets.push_back(SplitSysExPreset(value));
  }
  return presets;
}

std::string SysExPresetLine(const SysExPreset& preset) {
  // The name is already cut to 17 bytes, so with "(" it fits the 18-byte head; for example name
  // "Reset" and data "F0 7E" give "Reset(F0 7E)".
  return CutCp932(preset.name + "(", kPresetLineHead) + preset.data + ")";
}

TFo_PreEx::TFo_PreEx(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetName("Fo_PreEx");
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poOwnerFormCenter);
  SetCaption("Select Preset Exclusive");
  SetClientSize(400, 300);
  Li_PreEx = NewControl<vcl::TListBox>(this, this, 8, 8, 384, 248);
  Li_PreEx->SetShowHint(true);
  Li_PreEx->OnClick = [this](vcl::TObject* s) { Li_PreExClick(s); };
  Li_PreEx->OnDblClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
  const OkCancel buttons = AddOkCancel(this, 392, 266, false);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
  SetDialogFont(*Font());
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  CloseOnEscape(*this);
}

void TFo_PreEx::FormShow(vcl::TObject* /*Sender*/) {
  SetCaption(UITextOr(0x401F0000, "Select Preset Exclusive"));
  CaptionFromText(*Bu_Cancel, 0x7F000000);
  // Reset on each show, so an OK from an earlier showing does not carry over.
  Cancelled = 1;
  Li_PreEx->Clear();
  const std::vector<SysExPreset> presets = ReadSysExPresets(ProgramFolder() + kSysExPresetFileName);
  PresetCount = static_cast<int32_t>(presets.size());
  for (size_t n = 0; n < presets.size(); ++n) {
    PresetNames[n] = Cp932ToUtf8(presets[n].name);
    PresetData[n] = Cp932ToUtf8(presets[n].data);
    PresetComments[n] = Cp932ToUtf8(presets[n].comment);
    Li_PreEx->Items()->Add(Cp932ToUtf8(SysExPresetLine(presets[n])));
  }
  if (PresetCount > 0) {
    Li_PreEx->SetItemIndex(0);
    // The first preset is selected and its comment shown as the hint.
    Li_PreExClick(Li_PreEx);
  }
}

void TFo_PreEx::Li_PreExClick(vcl::TObject* /*Sender*/) {
  const int i = Li_PreEx->ItemIndex();
  Li_PreEx->SetHint(i >= 0 && i < PresetCount ? PresetComments[static_cast<size_t>(i)] : std::string());
}

void TFo_PreEx::Bu_OKClick(vcl::TObject* /*Sender*/) {
  const int i = Li_PreEx->ItemIndex();
  // With nothing to choose OK changes nothing, as Cancel.
  if (i >= 0 && i < PresetCount) {
    ResultName = PresetNames[static_cast<size_t>(i)];
    ResultData = PresetData[static_cast<size_t>(i)];
    Cancelled = 0;
  }
  SetModalResult(Cancelled == 0 ? vcl::mrOk : vcl::mrCancel);
}

}  // namespace tw
