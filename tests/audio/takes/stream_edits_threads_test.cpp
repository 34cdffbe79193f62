// The file pass and the mix pass's ring reader on threads of their own while
// the user-interface thread edits the regions they play: every edit holds
// the passes off while it changes the list, so nothing reads a list that is
// being changed, nor the entries while an import adds some
// (ThreadSanitizer), and afterwards the streams play the edited
// list exactly.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "audio/regions/audio_regions.h"
#include "audio/regions/wav_import_export.h"
#include "audio/takes/take_streams.h"
#include "tests/audio/takes/stream_rig.h"

namespace tw {
namespace {

using test::StreamRig;

TEST(StreamEditsThreads, TheFilePassAndTheReaderRunWhileRegionsAreEdited) {
  StreamRig rig(512, 65536);
  rig.AddTake("A.WAF", 48000, 16, 4 * 48000, 1);
  rig.AddTake("B.WAF", 48000, 16, 4 * 48000, 2);
  for (int t = 0; t < 3; ++t) {
    rig.Event(t, 1000 * t, 0, t % 2);
    rig.Event(t, 30000, 0, kStopMarker);
  }
  rig.Link();
  rig.Start(0);
  AudioProject& p = rig.project();
  AudioRegions& regions = p.Regions();
  EngineShared& engine = rig.engine();
  engine.AEngineState.store(kEngineRunning);

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread files([&] {
    while (!stop.load()) {
      rig.streams.APlayStandby1File();
      const int32_t before = rig.streams.EmptyCount();
      rig.streams.APlayStreamFiles();
      if (rig.streams.EmptyCount() < before) blocks.fetch_add(1);
      std::this_thread::yield();
    }
  });
  std::atomic<int> passes{0};
  std::thread mix([&] {
    float sum = 0;
    while (!stop.load()) {
      StreamRingReader r(rig.streams);
      if (!r.Empty()) {
        for (int t = 0; t < 3; ++t) {
          if (const float* slot = r.Slot(t)) sum += slot[0] + slot[rig.streams.SlotFrames() - 1];
        }
        if (r.Advance()) passes.fetch_add(1);
      }
      std::this_thread::yield();
    }
    EXPECT_TRUE(sum == sum);
  });

  for (int round = 0; round < 60; ++round) {
    for (int t = 0; t < kAudioTrackCount; ++t) p.SetATrackSelected(t, t == round % 3);
    p.SetAudioSelection(2000 + 100 * round, 6000 + 100 * round);
    switch (round % 5) {
      case 0: regions.CopyAudioRange(); break;
      case 1: regions.PasteAudioRange(); break;
      case 2: regions.DeleteAudioRange(); break;
      case 3: regions.ShiftAudioTime(kShiftInsertTime); break;
      case 4:
        p.InsertAudioEvent(round % 3, 500 * round, 0, 0, kAutomationWord | 300);
        regions.SortAudioEvents(kLiveLayer);
        break;
    }
    if (round % 7 == 0) engine.AFileRepositionRequest.store(true);
    // New entries while the file pass reads the list of them.
    if (round % 20 == 10) {
      EXPECT_EQ(ImportWaveFile(p, test::DataDir() + "wav/import/pcm24_stereo_48000.wav"), kImportDone);
    }
  }
  while (blocks.load() < 10 || passes.load() < 10) std::this_thread::yield();
  stop.store(true);
  files.join();
  mix.join();

  // The streams, positioned again, play the edited list exactly.
  rig.Start(0);
  const std::vector<float> got = rig.Play(1, 4 * 48000);
  const std::vector<float> want = rig.Reference(1, 0, 4 * 48000);
  EXPECT_TRUE(test::SameSamples(got, want));
}

}  // namespace
}  // namespace tw
