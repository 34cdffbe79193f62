// The take read-ahead: the file pass run by hand and the ring read as the
// mix pass's EndMixPass consumes it, against a reference that works out
// every sample of a track from its regions (crossfades, hard ends, cuts,
// re-positions); the ring's geometry, the pre-roll, the fill, and what a
// region of a missing or foreign take gives.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/regions/audio_regions.h"
#include "audio/takes/take_streams.h"
#include "tests/audio/takes/stream_rig.h"

namespace tw {
namespace {

using test::StreamRig;

// The samples of 3 ms at 48 kHz and half of them.
constexpr int64_t kH3 = 144;
constexpr int64_t kH = 72;

int64_t S(int32_t time) { return static_cast<int64_t>(std::nearbyint(48000.0 * time / 10000.0)); }

struct StreamCase {
  const char* name;
  int frames;
  // Events of track 0: start, offset, word (take index, or the stop marker).
  std::vector<std::array<int32_t, 3>> events;
  int32_t startTime = 0;  // song time the streams are positioned at
};

class StreamCases : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamCases, TheRingHoldsWhatTheReferenceWorksOutPerSample) {
  const StreamCase& c = GetParam();
  StreamRig rig(c.frames, 131072);
  rig.AddTake("A.WAF", 48000, 16, 2 * 48000, 1);
  rig.AddTake("B.WAF", 48000, 16, 2 * 48000, 2);
  rig.AddTake("C.WAF", 48000, 24, 2 * 48000, 3);
  for (const auto& e : c.events) rig.Event(0, e[0], e[1], e[2]);
  rig.Link();
  rig.Start(c.startTime);
  const int64_t from = rig.StartSample();
  const int64_t length = 3 * 48000 - from;
  const std::vector<float> got = rig.Play(0, length);
  const std::vector<float> want = rig.Reference(0, from, length);
  ASSERT_EQ(got.size(), want.size());
  int bad = 0;
  for (size_t i = 0; i < got.size() && bad < 5; ++i) {
    if (got[i] != want[i]) {
      ++bad;
      ADD_FAILURE() << c.name << ": sample " << from + static_cast<int64_t>(i) << " is " << got[i] << ", not " << want[i];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    TakeStreams, StreamCases,
    ::testing::Values(
        // Two regions that abut at 1 s: the first fades out over s - h .. s + h
        // while the second fades in over the same samples; a stop marker at
        // 1.6 s ends the second hard.
        StreamCase{"abutting", 1024, {{5000, 2000, 0}, {10000, 3000, 1}, {16000, 0, kStopMarker}}},
        // A region whose next event is a stop marker ends at the marker.
        StreamCase{"stop marker", 1024, {{5000, 1000, 0}, {10000, 0, kStopMarker}}},
        // Take offset 0: no real fade-in, while the region before fades out.
        StreamCase{"offset 0", 1024, {{5000, 1000, 0}, {10000, 0, 1}, {15000, 0, kStopMarker}}},
        // A region 2 ms after the previous one cuts it exactly at its start.
        StreamCase{"cut", 512, {{5000, 0, 0}, {5020, 4000, 1}, {9000, 0, kStopMarker}}},
        // A region shorter than 3 ms gets no fade-in either.
        StreamCase{"short", 512, {{5000, 2000, 0}, {10000, 3000, 1}, {10020, 0, 0}, {14000, 0, kStopMarker}}},
        // A 24-bit take between two 16-bit ones, a small offset (< h).
        StreamCase{"24 bit", 2048, {{3000, 5, 0}, {9000, 10, 2}, {15000, 7000, 1}}},
        // A boundary just after a block boundary: its crossfade begins in the
        // block before (blocks of 8192 frames from 0).
        StreamCase{"at a block", 2048, {{2000, 0, 0}, {6834, 0, 1}}},
        // The last region plays to its take's end when no event follows.
        StreamCase{"open end", 1024, {{4000, 9000, 0}}},
        // Streams positioned inside a crossfade and inside a region.
        StreamCase{"locate in a fade", 1024, {{5000, 2000, 0}, {10000, 3000, 1}, {16000, 0, kStopMarker}}, 9990},
        StreamCase{"locate in a region", 1000, {{5000, 2000, 0}, {10000, 3000, 1}, {16000, 0, kStopMarker}}, 12345},
        // F = 3000 does not divide 8192: blocks of 6000 frames in 2 slots.
        StreamCase{"F 3000", 3000, {{5000, 2000, 0}, {10000, 3000, 1}, {16000, 0, kStopMarker}}}),
    [](const ::testing::TestParamInfo<StreamCase>& info) {
      std::string n = info.param.name;
      for (char& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

TEST(TakeStreams, AbuttingRegionsCrossfadeOverTheSamplesAroundTheBoundary) {
  StreamRig rig(1024, 131072);
  rig.AddTake("A.WAF", 48000, 16, 2 * 48000, 1);
  rig.AddTake("B.WAF", 48000, 16, 2 * 48000, 2);
  rig.Event(0, 5000, 0, 0);      // offset 0: no real fade-in
  rig.Event(0, 10000, 3000, 1);  // from 0.3 s into take B
  rig.Link();
  rig.Start(0);
  const std::vector<float> got = rig.Play(0, 60000);
  const int64_t s = 48000, o = S(3000);
  auto at = [&](int64_t x) { return got[static_cast<size_t>(x)]; };
  EXPECT_EQ(at(24000 - 1), 0.0f);
  EXPECT_EQ(at(24000), rig.TakeValue(0, 0));
  EXPECT_EQ(at(s - kH - 1), rig.TakeValue(0, s - kH - 1 - 24000));  // before the crossfade
  EXPECT_EQ(at(s - kH), rig.TakeValue(0, s - kH - 24000));          // A at 1, B at 0
  EXPECT_FLOAT_EQ(at(s), rig.TakeValue(0, s - 24000) * 0.5f + rig.TakeValue(1, o) * 0.5f);
  EXPECT_FLOAT_EQ(at(s + kH / 2), rig.TakeValue(0, s + kH / 2 - 24000) * 0.25f + rig.TakeValue(1, o + kH / 2) * 0.75f);
  EXPECT_EQ(at(s + kH), rig.TakeValue(1, o + kH));  // after it
  EXPECT_EQ(kH3, 2 * kH);
}

TEST(TakeStreams, ATakeOfAnotherRateOrNoneAtAllIsSilentAndItsSlotsHoldNoData) {
  StreamRig rig(1024, 131072);
  rig.AddTake("A44.WAF", 44100, 16, 48000, 1);
  rig.AddMissingTake("gone.WAF");
  rig.Event(0, 0, 0, 0);
  rig.Event(1, 0, 0, 1);
  rig.Link();
  rig.Start(0);
  for (int pass = 0; pass < 20; ++pass) {
    rig.streams.APlayStreamFiles();
    StreamRingReader r(rig.streams);
    ASSERT_FALSE(r.Empty());
    EXPECT_EQ(r.Slot(0), nullptr);
    EXPECT_EQ(r.Slot(1), nullptr);
    EXPECT_EQ(r.Slot(2), nullptr);  // a track that takes no part
    EXPECT_TRUE(r.Advance());
  }
}

TEST(TakeStreams, TheGeometryKeepsEveryBlockInsideItsSlotsAndTheRing) {
  struct Case {
    int frames, fileBuf, slots, perBlock;
  };
  for (const Case c : {Case{1024, 131072, 32, 8}, Case{8192, 131072, 4, 1}, Case{3000, 4 * 3000 * 11, 10, 2},
                       Case{3000, 131072, 10, 2}, Case{100, 4 * 100 * 200, 162, 81}, Case{16, 2048, 0, 0},
                       Case{9000, 1 << 20, 0, 0}}) {
    StreamRig rig(c.frames, c.fileBuf);
    EXPECT_EQ(rig.streams.RingSlots(), c.slots) << c.frames << " " << c.fileBuf;
    EXPECT_EQ(rig.streams.SlotsPerBlock(), c.perBlock) << c.frames << " " << c.fileBuf;
    EXPECT_EQ(rig.streams.GetFileBufferFill(), c.slots > 0 ? 0 : -1);
  }
}

TEST(TakeStreams, TheRingFillsBlockByBlockAndThePrerollEndsAtHalfFull) {
  StreamRig rig(1024, 131072);  // 32 slots, blocks of 8
  rig.AddTake("A.WAF", 48000, 16, 48000, 1);
  rig.Event(0, 0, 0, 0);
  rig.Link();
  rig.Start(0);
  rig.engine().AStreamPreroll.store(true);
  const int want[] = {25, 50, 75, 100, 100};
  for (int pass = 0; pass < 5; ++pass) {
    rig.streams.APlayStreamFiles();
    EXPECT_EQ(rig.streams.GetFileBufferFill(), want[pass]) << pass;
    EXPECT_EQ(rig.engine().AStreamPreroll.load(), pass < 1) << pass;  // empty 16 after the second block
  }
  EXPECT_EQ(rig.streams.WriteIndex(), 0);  // wrapped after four blocks
  StreamRingReader r(rig.streams);
  EXPECT_TRUE(r.Advance());
  EXPECT_FALSE(r.Advance());  // one slot a pass
  EXPECT_EQ(rig.streams.EmptyCount(), 1);
  EXPECT_EQ(rig.streams.ReadIndex(), 1);
}

TEST(TakeStreams, ARepositionWaitsForTheReaderAndItsAdvanceComesBeforeTheReset) {
  StreamRig rig(1024, 131072);
  rig.AddTake("A.WAF", 48000, 16, 48000, 1);
  rig.Event(0, 0, 0, 0);
  rig.Link();
  rig.Start(0);
  rig.streams.APlayStreamFiles();
  auto reader = std::make_unique<StreamRingReader>(rig.streams);
  ASSERT_NE(reader->Slot(0), nullptr);
  rig.engine().AFileRepositionRequest.store(true);
  std::thread repos([&] { EXPECT_TRUE(rig.streams.APlayStandby1File()); });
  while (!rig.engine().IsBusy(kBusyFileStandby)) std::this_thread::yield();
  EXPECT_EQ(rig.streams.EmptyCount(), 24);  // not reset under the reader
  EXPECT_TRUE(reader->Advance());
  EXPECT_EQ(rig.streams.EmptyCount(), 25);
  reader.reset();  // the pass ends: the re-position goes on
  repos.join();
  EXPECT_EQ(rig.streams.EmptyCount(), 32);
  EXPECT_EQ(rig.streams.ReadIndex(), 0);
  StreamRingReader next(rig.streams);
  EXPECT_TRUE(next.Empty());
  EXPECT_FALSE(next.Advance());
}

TEST(TakeStreams, NothingIsReadWhileTheEngineIsClosedOrARepositionIsPending) {
  StreamRig rig(1024, 131072);
  rig.AddTake("A.WAF", 48000, 16, 48000, 1);
  rig.Event(0, 0, 0, 0);
  rig.Link();
  rig.Start(0);
  rig.engine().AFileRepositionRequest.store(true);
  rig.streams.APlayStreamFiles();
  EXPECT_EQ(rig.streams.EmptyCount(), 32);
  EXPECT_TRUE(rig.streams.APlayStandby1File());
  rig.engine().AEngineState.store(kEngineClosed);
  rig.streams.APlayStreamFiles();
  EXPECT_EQ(rig.streams.EmptyCount(), 32);
  EXPECT_EQ(rig.streams.GetFileBufferFill(), -1);
  rig.engine().AEngineState.store(kEngineRunning);
  {
    EditGuard busy(rig.engine().ProjectBusy);
    rig.streams.APlayStreamFiles();
    EXPECT_EQ(rig.streams.EmptyCount(), 32);
  }
  rig.streams.APlayStreamFiles();
  EXPECT_EQ(rig.streams.EmptyCount(), 24);
  double ms = -1;
  int64_t buffers = 0;
  rig.streams.TakeFileStats(ms, buffers);
  EXPECT_EQ(buffers, 8);
  EXPECT_GE(ms, 0.0);
  rig.streams.TakeFileStats(ms, buffers);
  EXPECT_EQ(buffers, 0);
}

TEST(TakeStreams, AnEventInsertedWhilePlayingNeitherRepeatsNorSkipsAnyOther) {
  StreamRig rig(1024, 131072);
  rig.AddTake("A.WAF", 48000, 16, 2 * 48000, 1);
  rig.AddTake("B.WAF", 48000, 16, 2 * 48000, 2);
  rig.Event(0, 2000, 0, 0);
  rig.Event(0, 10000, 500, 1);
  rig.Event(0, 16000, 0, kStopMarker);
  rig.Link();
  rig.Start(0);
  std::vector<float> got = rig.Play(0, 20 * 1024);  // whole slots
  // Automation points of another track land before the stream's place.
  for (int i = 0; i < 5; ++i) rig.project().InsertAudioEvent(3, 100 * i, 0, 0, kAutomationWord | 1 << 16 | 256);
  rig.project().Regions().SortAudioEvents(0);
  const std::vector<float> rest = rig.Play(0, 3 * 48000 - 20 * 1024);
  got.insert(got.end(), rest.begin(), rest.end());
  const std::vector<float> want = rig.Reference(0, 0, 3 * 48000);
  EXPECT_TRUE(test::SameSamples(got, want));
}

}  // namespace
}  // namespace tw
