// Reading the whole settings file at start-up: a file as a long-used
// installation has it (every device key, the MIDI-to-audio and instrument
// maps, effect presets), read key by key through the settings-file class.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/settings/settings_file.h"
#include "platform/os/program_folder.h"

namespace {

std::string MakeHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tonwerk-bench-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  setenv("TONWERK_HOME", made, 1);
  return std::string(made) + "/";
}

void BM_ReadSettings(benchmark::State& state) {
  const std::string home = MakeHome();
  {
    tw::TIniFileB ini(tw::SettingsFileName());
    tw::IniBatch batch(ini);
    tw::SettingsValues v;
    tw::WriteEnvironmentSettings(ini, v);
    tw::WriteMidiDeviceSettings(ini, v);
    tw::WriteAudioDeviceSettings(ini, v);
    tw::WriteTimingSettings(ini, v);
    tw::WriteCloseSettings(ini, v);
    for (int n = 0; n < 1024; ++n) {
      ini.WriteInteger(tw::kMtaSection, "DC" + std::to_string(n), n % 64);
      ini.WriteInteger(tw::kMtaSection, "DCC" + std::to_string(n), n % 2);
      ini.WriteString(tw::kImdSection, "DC" + std::to_string(n), "SC88");
    }
    for (int n = 0; n < 200; ++n) ini.WriteString(tw::kEffectPresetSection, "Preset" + std::to_string(n), "0100,20,30");
  }
  tw::TIniFileB ini(tw::SettingsFileName());
  for (auto _ : state) benchmark::DoNotOptimize(tw::ReadSettings(ini));
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_ReadSettings)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
