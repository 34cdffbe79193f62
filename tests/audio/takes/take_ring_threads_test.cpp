// The take ring between an audio-rate producer and the flushing file pass:
// every byte reaches the file in order; with the pass stalled the producer
// drops whole blocks, counts them and never overwrites what waits; a flush
// that the disk holds up beyond the bounded wait keeps its take until it
// leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/takes/audio_recorder.h"
#include "audio/takes/take_ring.h"
#include "platform/os/safe_file.h"
#include "platform/rt/busy_gate.h"
#include "tests/audio/mix_fakes.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

using test::ReadFile;
using test::TempHome;

// Block b of the producer: its bytes count on from b * size.
void FillBlock(uint8_t* p, int size, int b) {
  for (int i = 0; i < size; ++i) p[i] = static_cast<uint8_t>((b * size + i) * 7 + 3);
}

bool FileHoldsBlocks(const std::string& file, int size, int blocks) {
  if (file.size() != static_cast<size_t>(size) * static_cast<size_t>(blocks)) return false;
  std::vector<uint8_t> want(static_cast<size_t>(size));
  for (int b = 0; b < blocks; ++b) {
    FillBlock(want.data(), size, b);
    if (file.compare(static_cast<size_t>(b * size), static_cast<size_t>(size),
                     reinterpret_cast<const char*>(want.data()), want.size()) != 0)
      return false;
  }
  return true;
}

TEST(TakeRingThreads, AnAudioRateProducerAgainstTheFlushingPassLosesNothing) {
  TempHome home;
  TAudioRecFile take;
  // A ring of 256 KiB holds 170 blocks, 1.8 seconds at the producer's rate:
  // the 300 blocks go round it almost twice, and only a pass held up for
  // longer than that would drop any (that overrun has a test of its own).
  ASSERT_TRUE(take.Create(home.File("REC0.WAF"), 1 << 18));
  constexpr int kBlock = 1536;  // 512 frames of 24-bit samples
  constexpr int kBlocks = 300;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    uint8_t block[kBlock];
    const auto period = std::chrono::microseconds(512 * 1000000 / 48000);  // 48 kHz
    auto next = std::chrono::steady_clock::now();
    for (int b = 0; b < kBlocks; ++b) {
      FillBlock(block, kBlock, b);
      EXPECT_EQ(take.Put(block, kBlock), kBlock) << b;
      next += period;
      std::this_thread::sleep_until(next);
    }
    done.store(true);
  });
  std::thread pass([&] {
    while (!done.load()) {
      take.Flush();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  producer.join();
  pass.join();
  EXPECT_TRUE(take.Destroy());
  EXPECT_EQ(take.DroppedBytes(), 0);
  EXPECT_TRUE(FileHoldsBlocks(ReadFile(home.File("REC0.WAF")), kBlock, kBlocks));
}

TEST(TakeRingThreads, WithThePassStalledTheOverrunIsCountedAndNothingOverwritten) {
  TempHome home;
  TAudioRecFile take;
  constexpr int kBlock = 1000;
  ASSERT_TRUE(take.Create(home.File("REC0.WAF"), 10500));
  std::atomic<bool> stalled{true};
  std::atomic<int> taken{0};
  std::thread producer([&] {
    uint8_t block[kBlock];
    int next = 0;
    for (int i = 0; i < 40; ++i) {
      FillBlock(block, kBlock, next);
      if (take.Put(block, kBlock) == kBlock) ++next;
    }
    taken.store(next);
    stalled.store(false);
  });
  std::thread pass([&] {
    while (stalled.load()) std::this_thread::yield();
    take.Flush();
  });
  producer.join();
  pass.join();
  EXPECT_EQ(taken.load(), 10);  // ten blocks fit the ring of 10500 bytes
  EXPECT_EQ(take.DroppedBytes(), 30 * kBlock);
  EXPECT_EQ(take.Pending(), 0);
  EXPECT_TRUE(take.Destroy());
  EXPECT_TRUE(FileHoldsBlocks(ReadFile(home.File("REC0.WAF")), kBlock, 10));
}

// The file pass is inside a flush that the disk holds up far beyond the
// bounded wait when the user-interface thread closes the takes (the end of a
// recording) or clears the slots (the engine's close): the take is freed
// only after the flush left, and every byte it held reaches the file.
TEST(TakeRingThreads, ATakeIsNeverFreedUnderAFlushThatOutlastsTheWait) {
  struct Case {
    const char* name;
    std::function<void(AudioRecorder&)> close;
  };
  const Case cases[] = {
      {"close the takes", [](AudioRecorder& r) { r.ARecCloseTakes(); }},
      {"clear the slots", [](AudioRecorder& r) { r.ClearSlots(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    test::MixFixture f;
    test::UseTakesFolder(f.project, home);
    f.engine.ASampleRate.store(48000);
    f.engine.ARecState.store(kARecOpen);
    f.engine.WaitBoundMs.store(20);
    AudioRecorder rec(f.project, f.engine);
    rec.SetSlotActive(2 * kBusRecordPair, true, 0);
    rec.ARecOpenTakes();
    const std::vector<float> block(1000, 0.5f);
    rec.RecordBusOutput(0, block.data(), block.data(), 1000);

    std::atomic<bool> inPass{false};
    bool takeThere = false;
    std::thread files([&] {
      ReadPass pass(rec.TakesGate());
      inPass.store(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the write hangs on the disk
      TAudioRecFile* take = rec.Slot(2 * kBusRecordPair).Take.get();
      takeThere = take != nullptr && take->IsOpen();
      if (takeThere) take->Flush();
    });
    while (!inPass.load()) std::this_thread::yield();
    c.close(rec);
    files.join();
    EXPECT_TRUE(takeThere);
    EXPECT_EQ(ReadFile(home.Path() + "takes/REC0.WAF").size(), 8u + 2000u);
  }
}

TEST(TakeRing, PutWrapsAtTheEndAndFlushWritesBothParts) {
  TempHome home;
  TAudioRecFile take;
  ASSERT_TRUE(take.Create(home.File("t.WAF"), 10));
  EXPECT_EQ(take.Put("abcdef", 6), 6);
  EXPECT_EQ(take.Pending(), 6);
  EXPECT_TRUE(take.Flush());
  EXPECT_EQ(take.Put("ghijklmn", 8), 8);  // wraps after 4 bytes
  EXPECT_EQ(take.Put("op", 2), 2);        // exactly full
  EXPECT_EQ(take.Put("q", 1), 0);
  EXPECT_EQ(take.Pending(), 10);
  EXPECT_TRUE(take.Destroy());
  EXPECT_EQ(ReadFile(home.File("t.WAF")), "abcdefghijklmnop");
  EXPECT_EQ(take.FileBytes(), 16);
  EXPECT_EQ(take.DroppedBytes(), 1);
}

// Blocks dropped between taken ones leave silence of their size where they
// were (those after the last bytes taken leave nothing): several gaps, more
// gaps than the queue holds between two flushes, and a write that fails
// after a gap.
TEST(TakeRing, DroppedBlocksLeaveTheirSilenceWhereTheyWere) {
  TempHome home;
  // "a" and "b": blocks of 4 bytes taken; "-": one of 8, dropped (the ring
  // holds 4); "|": a flush.
  auto record = [](TAudioRecFile& take, const std::string& pattern) {
    for (char c : pattern) {
      if (c == '|') {
        take.Flush();
      } else if (c == '-') {
        EXPECT_EQ(take.Put("zzzzzzzz", 8), 0);
      } else {
        EXPECT_EQ(take.Put(std::string(4, c).data(), 4), 4);
      }
    }
  };
  {
    TAudioRecFile take;
    ASSERT_TRUE(take.Create(home.File("gaps.WAF"), 4));
    record(take, "a--|b|-|-|a|--");
    EXPECT_TRUE(take.Destroy());
    EXPECT_EQ(take.FileBytes(), 44);
    EXPECT_EQ(take.DroppedBytes(), 48);
    const std::string z(16, '\0');
    EXPECT_EQ(ReadFile(home.File("gaps.WAF")), "aaaa" + z + "bbbb" + z + "aaaa");
  }
  {
    // 70 gaps between two flushes, each a block too large for the ring
    // between small ones: the queue holds 64, and the silence of the other
    // six goes before the first bytes taken after the flush.
    TAudioRecFile take;
    ASSERT_TRUE(take.Create(home.File("many.WAF"), 300));
    const std::string large(1000, 'z');
    for (int i = 0; i < 70; ++i) {
      ASSERT_EQ(take.Put("abcd", 4), 4);
      ASSERT_EQ(take.Put(large.data(), 1000), 0);
    }
    ASSERT_EQ(take.Put("abcd", 4), 4);
    take.Flush();
    ASSERT_EQ(take.Put("efgh", 4), 4);
    EXPECT_TRUE(take.Destroy());
    const std::string gap(1000, '\0');
    std::string want;
    for (int i = 0; i < 64; ++i) want += "abcd" + gap;
    for (int i = 0; i < 7; ++i) want += "abcd";
    want += std::string(6000, '\0') + "efgh";
    EXPECT_TRUE(ReadFile(home.File("many.WAF")) == want);
    EXPECT_EQ(take.FileBytes(), static_cast<int64_t>(want.size()));
  }
  {
    // A write fails after a gap: the file holds what reached it, counted so.
    TAudioRecFile take;
    ASSERT_TRUE(take.Create(home.File("full.WAF"), 4));
    record(take, "a-|");
    {
      test::FileSizeLimit limit(6);
      record(take, "b|");
    }
    EXPECT_FALSE(take.Destroy());
    EXPECT_TRUE(take.WriteFailed());
    const std::string file = ReadFile(home.File("full.WAF"));
    EXPECT_EQ(take.FileBytes(), static_cast<int64_t>(file.size()));
    EXPECT_EQ(file.substr(0, 4), "aaaa");
  }
}

// The close syncs the take to the disk; a disk that fails only there makes
// the close fail, and the bytes written stay counted as on the file.
TEST(TakeRing, TheCloseSyncsTheTakeAndASyncThatFailsIsAFailure) {
  for (const int error : {0, EIO, ENOSPC}) {
    SCOPED_TRACE(error);
    TempHome home;
    TAudioRecFile take;
    ASSERT_TRUE(take.Create(home.File("sync.WAF"), 64));
    EXPECT_EQ(take.Put("abcdefgh", 8), 8);
    std::optional<SafeFileFault> fault;
    if (error != 0) fault.emplace(SafeFileStep::kSync, error);
    EXPECT_EQ(take.Destroy(), error == 0);
    EXPECT_EQ(take.WriteFailed(), error != 0);
    EXPECT_EQ(take.FileBytes(), 8);
    EXPECT_EQ(ReadFile(home.File("sync.WAF")), "abcdefgh");
  }
}

TEST(TakeRing, ATakeIsAlwaysANewFile) {
  TempHome home;
  ASSERT_TRUE(test::WriteFile(home.File("old.WAF"), "keep"));
  TAudioRecFile take;
  EXPECT_FALSE(take.Create(home.File("old.WAF"), 64));
  EXPECT_FALSE(take.Create(home.File("missing/x.WAF"), 64));
  EXPECT_FALSE(take.Create(home.File("new.WAF"), 0));
  EXPECT_EQ(ReadFile(home.File("old.WAF")), "keep");
  EXPECT_EQ(take.Put("x", 1), 0);  // no ring: nothing taken
}

}  // namespace
}  // namespace tw
