// Take files of any content played through the read-ahead: the header and
// width checks of a stream side, short reads, crossfades into and out of
// the take, a re-position inside it.
#include <cstddef>
#include <cstdint>

#include "audio/audio_project.h"
#include "audio/regions/audio_regions.h"
#include "audio/takes/take_streams.h"
#include "fuzz/sample_file_temp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tw::EngineShared engine;
  static tw::AudioProject project(engine);
  static tw::AudioStreams streams(project, engine);
  FuzzScratchFile("take.WAF", data, size);
  project.SetAudioFolder(FuzzScratchFolder());
  project.FreeAudioLayer(tw::kLiveLayer);
  engine.ASampleRate.store(48000);
  engine.AEngineState.store(tw::kEngineOpen);
  tw::TAudioEntry e;
  e.FileName = "take.WAF";
  project.Live().Entries.Add(e);
  // The take twice on one track, crossfading, then a stop marker; the
  // offsets come from the input so reads start anywhere in the file.
  const int32_t offset = size > 9 ? data[8] * 37 + data[9] : 0;
  project.InsertAudioEvent(0, 0, offset, 0, 0);
  project.InsertAudioEvent(0, 1000, offset / 2, 0, 0);
  project.InsertAudioEvent(0, 3000, 0, 0, tw::kStopMarker);
  project.Regions().SortAudioEvents(tw::kLiveLayer);
  streams.OpenRings(1000, 64000);
  streams.ActivateTrack(0);
  engine.AFileRepositionRequest.store(true);
  streams.APlayStandby1File();
  for (int pass = 0; pass < 6; ++pass) {
    streams.APlayStreamFiles();
    tw::StreamRingReader r(streams);
    if (const float* slot = r.Slot(0)) {
      volatile float sink = slot[0] + slot[999];
      (void)sink;
    }
    r.Advance();
  }
  streams.FreeRings();
  return 0;
}
