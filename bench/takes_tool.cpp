// Tonwerk's side of the whole-process comparisons in bench_takes_wav: one run
// of this program does one job, as one run of sox does.
//
//   bench_takes_tool import IN.wav FOLDER     imports the file into an empty
//                                             project whose audio folder is
//                                             FOLDER (one take per channel)
//   bench_takes_tool export OUT.wav TAKE...   exports the takes, one per
//                                             channel, whole, to OUT.wav
//
// Exit status 0 on success.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_project.h"
#include "audio/regions/wav_import_export.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  tw::EngineShared engine;
  tw::AudioProject project(engine);
  if (std::strcmp(argv[1], "import") == 0) {
    project.SetAudioFolder(argv[3]);
    const int32_t code = tw::ImportWaveFile(project, argv[2]);
    if (code != tw::kImportDone) std::fprintf(stderr, "import: %d\n", code);
    return code == tw::kImportDone ? 0 : 1;
  }
  if (std::strcmp(argv[1], "export") == 0) {
    const std::vector<std::string> takes(argv + 3, argv + argc);
    const int32_t channels = static_cast<int32_t>(takes.size());
    return tw::ExportWaveFiles(project, argv[2], takes, -1, 0, channels) == -1 ? 0 : 1;
  }
  return 2;
}
