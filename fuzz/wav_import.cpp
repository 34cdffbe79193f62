// WAV files of any shape imported into a project: the header checks and
// their result codes, the copy of every channel into its take, the entries.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "audio/audio_project.h"
#include "audio/regions/wav_import_export.h"
#include "fuzz/sample_file_temp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tw::EngineShared engine;
  static tw::AudioProject project(engine);
  const std::string folder = FuzzScratchFolder() + "takes/";
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directory(folder, ec);
  project.SetAudioFolder(folder);
  project.FreeAudioLayer(tw::kLiveLayer);
  engine.ASampleRate.store(48000);
  const std::string path = FuzzScratchFile("input.wav", data, size);
  tw::ImportWaveFile(project, path);
  return 0;
}
