// The settings file "tonwerk.ini" of any bytes, as start-up reads it: every
// value lies in its range, the first-run rules keep it there, the named
// presets of every section read (the quantize presets through their pages,
// the effect and pitch/time presets through their words), the effect presets
// seed from "PreEFX.Ini" of the same bytes, and the same bytes as an ASIO
// driver's channel map give channels of -1..63 only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/settings/app_setting.h"
#include "core/settings/asio_map.h"
#include "core/settings/settings_file.h"
#include "effects/editors/kit/effect_values.h"
#include "fuzz/sample_file_temp.h"
#include "midiedit/dialogs/quantize_presets.h"
#include "platform/os/program_folder.h"

namespace {

bool In(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

void CheckRanges(const tw::SettingsValues& v) {
  for (int32_t d : v.InDevice) if (!In(d, -1, 63)) std::abort();
  for (int32_t d : v.OutDevice) if (!In(d, -1, 63)) std::abort();
  for (int32_t d : v.WInDevice) if (!In(d, -1, 31)) std::abort();
  for (int32_t d : v.WOutDevice) if (!In(d, -1, 31)) std::abort();
  for (int32_t b : v.WInBit) if (b != 16 && b != 24) std::abort();
  for (int32_t b : v.WOutBit) if (b != 16 && b != 24) std::abort();
  for (int32_t c : v.CC) if (!In(c, 0, 128)) std::abort();
  for (const tw::MetroNoteSetting& m : v.MetroNote) {
    if (!In(m.Device, 0, 63) || !In(m.Channel, 0, 15) || !In(m.Note, 0, 127) || !In(m.Velocity, 0, 127))
      std::abort();
  }
  for (int32_t t : v.MetroType) if (!In(t, 0, 1)) std::abort();
  if (!In(v.ClockInDev, -1, 63) || !In(v.DefaultDevice, 0, 319) || !In(v.MTCFrame, 0, 3) || !In(v.RecMode, 0, 4) ||
      !In(v.RecCountOff, 0, 9) || !In(v.ClockType, 0, 1) || !In(v.ScrollType, 0, 1) || !In(v.StepWindowType, 0, 1) ||
      !In(v.WOpenWindowOnDblClick, 0, 1) || !In(v.OpenWindowOnDblClick, 0, 2) || v.AOpenWindowOnDblClick != 0 ||
      !In(v.ALabelType, 0, 3) || !In(v.PlayMode, 0, 2) || !In(v.ASyncMode, 0, 2) || !In(v.ASyncRefDevice, 0, 7) ||
      !In(v.LevelResolution, 24, 96) || !In(v.TimeOutDelay, 1, 999) || !In(v.RedrawDelay, 1, 999) ||
      !In(v.ATimeOutDelay, 1, 999) || !In(v.PlayBufSize, 16, 16384) || !In(v.PlayBufNum, 3, 8) ||
      !In(v.FileBufSize, 65536, 4194304))
    std::abort();
  if (v.MtaInput.size() != 1024 || v.MtaMode.size() != 1024) std::abort();
  for (int32_t d : v.MtaInput) if (!In(d, 0, 63)) std::abort();
  for (int32_t d : v.MtaMode) if (!In(d, 0, 1)) std::abort();
}

void ReadPresets(const tw::TIniFileB& ini) {
  for (const char* section : {tw::kQuantizePresetSection, tw::kPitchPresetSection, tw::kEffectPresetSection,
                              tw::kScreenPresetSection}) {
    for (const std::string& name : tw::ListPresets(ini, section)) {
      const std::string text = tw::ReadPreset(ini, section, name);
      if (section == tw::kQuantizePresetSection) {
        const tw::GrooveQuantize g = tw::ReadGroovePreset(text);
        if (g.steps < 1 || g.steps > tw::GrooveQuantize::kMaxSteps) std::abort();
        (void)tw::ReadNormalPreset(text);
        (void)tw::ReadNotePreset(text);
        (void)tw::ReadChordPreset(text);
      } else {
        const tw::PresetWords words = tw::DecodePreset(text);
        if (tw::DecodePreset(tw::EncodePreset(words)).Type != words.Type) std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TONWERK_HOME", FuzzScratchFolder().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzScratchFile(tw::kSettingsFileName, data, size);
  {
    tw::TIniFileB ini(tw::SettingsFileName());
    tw::SettingsValues v = tw::ReadSettings(ini);
    CheckRanges(v);
    tw::ApplyFirstRunRules(v);
    CheckRanges(v);
    (void)tw::ReadInfoSize(ini);
    (void)tw::ReadNewsHost(ini);
    (void)tw::ReadLibraryHost(ini);
    (void)tw::ReadWindowInt(ini, tw::WindowKey::StepNote, tw::kDefaultStepNote);
    ReadPresets(ini);
    // Written back as the main window does at close, it reads the same.
    tw::WriteCloseSettings(ini, v);
    const tw::SettingsValues again = tw::ReadSettings(ini);
    if (again.PlayMode != v.PlayMode || again.LevelResolution != v.LevelResolution || again.Panels != v.Panels)
      std::abort();
  }
  // The effect presets seeded into an empty settings file.
  FuzzScratchFile(tw::kFactoryEffectFileName, data, size);
  FuzzScratchFile(tw::kSettingsFileName, nullptr, 0);
  {
    tw::TIniFileB ini(tw::SettingsFileName());
    (void)tw::SeedEffectPresets(ini);
    ReadPresets(ini);
  }
  // An ASIO driver's channel map.
  FuzzScratchFile(tw::AsioMapFileName("fuzz").substr(FuzzScratchFolder().size()), data, size);
  const tw::AsioChannelMap map = tw::ReadAsioMap("fuzz");
  for (int32_t c : map.In) if (!In(c, -1, 63)) std::abort();
  for (int32_t c : map.Out) if (!In(c, -1, 63)) std::abort();
  return 0;
}
