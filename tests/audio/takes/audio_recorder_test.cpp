// The recorder: take names, widths and headers, the skip count, bus and
// master recordings with and without noise shaping, wave-in pairs, a take
// that cannot be made, overruns and failed writes, and the takes a pass
// leaves.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/takes/audio_recorder.h"
#include "platform/os/safe_file.h"
#include "tests/audio/mix_fakes.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

using test::MixFixture;
using test::ReadFile;
using test::TempHome;
using test::WriteFile;

int32_t Le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(b[at + i])} << (8 * i);
  return static_cast<int32_t>(v);
}

std::vector<int32_t> Samples16(const std::string& take) {
  std::vector<int32_t> out;
  for (size_t i = 8; i + 1 < take.size(); i += 2)
    out.push_back(static_cast<int16_t>(static_cast<uint8_t>(take[i]) | static_cast<uint8_t>(take[i + 1]) << 8));
  return out;
}

std::vector<int32_t> Samples24(const std::string& take) {
  std::vector<int32_t> out;
  for (size_t i = 8; i + 2 < take.size(); i += 3) {
    const uint32_t u = uint32_t{static_cast<uint8_t>(take[i])} | uint32_t{static_cast<uint8_t>(take[i + 1])} << 8 |
                       uint32_t{static_cast<uint8_t>(take[i + 2])} << 16;
    out.push_back(static_cast<int32_t>(u << 8) >> 8);
  }
  return out;
}

struct RecorderTest : ::testing::Test {
  TempHome home;
  MixFixture f;
  AudioRecorder rec{f.project, f.engine};

  RecorderTest() {
    test::UseTakesFolder(f.project, home);
    f.engine.ASampleRate.store(48000);
    f.engine.ARecState.store(kARecOpen);
    f.engine.EngineBufCount.store(4);
    f.engine.AClockBuffers.store(10);
  }
  std::string Take(const std::string& name) { return ReadFile(home.Path() + "takes/" + name); }
  void Arm(std::initializer_list<int> slots) {
    for (int s : slots) rec.SetSlotActive(s, true, s / 2);
  }
  // The files of the takes folder.
  std::vector<std::string> TakesInFolder() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(home.Path() + "takes/", ec))
      names.push_back(e.path().filename().string());
    return names;
  }
};

TEST_F(RecorderTest, TakesGetTheFirstFreeNumbersAndTheirHeaders) {
  ASSERT_TRUE(WriteFile(home.Path() + "takes/REC0.WAF", "old"));
  ASSERT_TRUE(WriteFile(home.Path() + "takes/REC1.WAF", "old"));
  rec.SetRecordBits(24);
  Arm({2 * kBusRecordPair, 2 * kBusRecordPair + 1});
  rec.ARecOpenTakes();
  EXPECT_EQ(rec.GetARecState(), kARecWriting);
  EXPECT_EQ(rec.RecordStartBuffer.load(), 14);  // clock + buffers in flight
  EXPECT_EQ(rec.Slot(64).FileName, home.Path() + "takes/REC2.WAF");
  EXPECT_EQ(rec.Slot(65).FileName, home.Path() + "takes/REC3.WAF");
  rec.ARecCloseTakes();
  EXPECT_EQ(rec.GetARecState(), kARecTakesClosed);
  EXPECT_EQ(rec.RecordStartBuffer.load(), kNoRecordStart);
  const std::string take = Take("REC2.WAF");
  ASSERT_EQ(take.size(), 8u);
  EXPECT_EQ(Le32(take, 0), 48000);
  EXPECT_EQ(Le32(take, 4), 24);  // a bus pair takes the engine's width
  EXPECT_EQ(Take("REC0.WAF"), "old");
  rec.ARecReset();
  EXPECT_EQ(rec.GetARecState(), kARecOpen);
  EXPECT_EQ(rec.TakeNumber(), 4);
}

// A folder or a dangling link that bears a take's name takes the number as a
// file does: the slot records into the next free name.
TEST_F(RecorderTest, AFolderOrADanglingLinkOfATakesNameIsPassedOver) {
  std::filesystem::create_directory(home.Path() + "takes/REC0.WAF");
  std::filesystem::create_symlink(home.Path() + "nowhere", home.Path() + "takes/REC1.WAF");
  Arm({64});
  rec.ARecOpenTakes();
  EXPECT_TRUE(rec.Problems().empty());
  EXPECT_EQ(rec.Slot(64).FileName, home.Path() + "takes/REC2.WAF");
  const float x[] = {0.25f};
  rec.RecordBusOutput(0, x, x, 1);
  rec.ARecCloseTakes();
  EXPECT_EQ(Take("REC2.WAF").size(), 10u);
  EXPECT_FALSE(std::filesystem::exists(home.Path() + "nowhere")) << "the link is not followed";
}

TEST_F(RecorderTest, OpeningNeedsAnOpenRecorderOrAnOfflineMixdown) {
  Arm({64});
  f.engine.ARecState.store(kARecClosed);
  rec.ARecOpenTakes();
  EXPECT_EQ(rec.GetARecState(), kARecClosed);
  EXPECT_TRUE(rec.Slot(64).FileName.empty());
  f.engine.OfflineMix.store(100000);
  rec.ARecOpenTakes();
  EXPECT_EQ(rec.GetARecState(), kARecWriting);
  EXPECT_FALSE(rec.Slot(64).FileName.empty());
}

TEST_F(RecorderTest, AWaveInPairTakesItsOwnWidthAndA24BitDeviceFillsA16BitTakeWithItsTopBytes) {
  f.project.SetWaveInSlotBits(0, 24);
  f.project.SetWaveInSlotBits(1, 16);
  rec.SetRecordBits(16);
  Arm({0, 1});
  rec.ARecOpenTakes();
  EXPECT_EQ(rec.Slot(0).Bits, 16);
  // Two frames of 24-bit stereo: L 0x123456, R 0xFEDCBA; L -1, R 0x7FFFFF.
  const uint8_t frames[] = {0x56, 0x34, 0x12, 0xBA, 0xDC, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  rec.RecordInputPair(0, frames, 24, 2, true);
  rec.ARecCloseTakes();
  const std::string left = Take("REC0.WAF");
  EXPECT_EQ(Le32(left, 4), 0);  // a 16-bit take's header word
  EXPECT_EQ(Samples16(left), (std::vector<int32_t>{0x1234, -1}));
  EXPECT_EQ(Samples16(Take("REC1.WAF")), (std::vector<int32_t>{static_cast<int16_t>(0xFEDC), 0x7FFF}));

  // With the engine at 24 bits the same device gives 24-bit takes; a 16-bit
  // device still gives 16-bit ones.
  rec.ARecReset();
  rec.SetRecordBits(24);
  Arm({0, 2});
  rec.ARecOpenTakes();
  EXPECT_EQ(rec.Slot(0).Bits, 24);
  EXPECT_EQ(rec.Slot(2).Bits, 16);
  rec.RecordInputPair(0, frames, 24, 2, true);
  rec.ARecCloseTakes();
  EXPECT_EQ(Samples24(Take("REC2.WAF")), (std::vector<int32_t>{0x123456, -1}));
  EXPECT_EQ(rec.Slot(0).BytesWritten.load(), 6);
}

TEST_F(RecorderTest, TheSkipCountDropsTheFirstFramesAndOfflineRenderingNone) {
  rec.SetRecDeviceDelay(0, 2);
  Arm({0, 64});
  rec.ARecOpenTakes();
  rec.ARecSetStartOffset(3);
  EXPECT_EQ(rec.Slot(0).Skip.load(), 5);  // the device delay is added for wave-in pairs
  EXPECT_EQ(rec.Slot(64).Skip.load(), 3);
  rec.ShrinkStartOffsets(1);
  EXPECT_EQ(rec.Slot(64).Skip.load(), 2);
  rec.ARecSetStartOffset(-10);
  EXPECT_EQ(rec.Slot(64).Skip.load(), 0);  // never below 0
  rec.ARecSetStartOffset(3);
  const float left[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
  rec.RecordBusOutput(0, left, left, 2);
  rec.RecordBusOutput(0, left + 2, left + 2, 3);
  rec.ARecCloseTakes();
  EXPECT_EQ(Samples16(Take("REC1.WAF")), (std::vector<int32_t>{13107, 16384}));  // 0.4, 0.5
  EXPECT_EQ(rec.Slot(64).BytesWritten.load(), 4);

  rec.ARecReset();
  f.engine.OfflineMix.store(1);
  rec.ARecOpenTakes();
  rec.ARecSetStartOffset(3);
  EXPECT_EQ(rec.Slot(64).Skip.load(), 0);
  EXPECT_EQ(rec.Slot(0).Skip.load(), 0);
}

TEST_F(RecorderTest, BusSamplesAreRoundedAndSaturatedWithAndWithoutNoiseShaping) {
  struct Case {
    bool shape;
    int bits;
    std::vector<float> in;
    std::vector<int32_t> out;
  };
  const float nan = std::nanf("");
  const std::vector<Case> cases = {
      // nearest(x * 32768 - 0.5), ties to even; 1.2 would wrap: it saturates.
      {false, 16, {0.5f, 0.25f, 1.2f, -1.5f, nan, 1.0f}, {16384, 8192, 32767, -32768, -32768, 32767}},
      {true, 16, {1.2f}, {32767}},
      {true, 16, {-3.0f}, {-32768}},
      {false, 24, {-1.0f, 1.2f}, {-8388608, 8388607}},
      {true, 24, {1.2f, 0.0f}, {8388607, 0}},
  };
  for (const Case& c : cases) {
    rec.ARecReset();
    rec.ClearSlots();
    rec.SetRecordBits(c.bits);
    rec.SetNoiseShape(c.shape);
    Arm({2 * kMasterRecordPair - 16});  // master -8, left
    rec.ARecOpenTakes();
    const std::string name = rec.Slot(2 * kMasterRecordPair - 16).FileName;
    rec.RecordBusOutput(-8, c.in.data(), c.in.data(), static_cast<int32_t>(c.in.size()));
    rec.ARecCloseTakes();
    const std::string take = ReadFile(name);
    EXPECT_EQ(c.bits == 24 ? Samples24(take) : Samples16(take), c.out) << c.shape << " " << c.bits;
  }
}

TEST_F(RecorderTest, NoiseShapingCarriesTheErrorToTheNextSample) {
  rec.SetNoiseShape(true);
  double e = 0.0;
  const float in[] = {0.3f / 32768, 0.3f / 32768, 0.3f / 32768, 0.3f / 32768};
  uint8_t out[8];
  ASSERT_EQ(AudioRecorder::FloatsToPcm(in, 4, 16, true, e, out), 8);
  // e grows by 0.3 LSB a sample; nearest(e * s - 0.5) first gives 1 at 1.2.
  std::vector<int32_t> got;
  for (int i = 0; i < 4; ++i) got.push_back(static_cast<int16_t>(out[2 * i] | out[2 * i + 1] << 8));
  EXPECT_EQ(got, (std::vector<int32_t>{0, 0, 0, 1}));
}

// A take that cannot be made refuses the whole recording: the takes made
// before it are gone, every slot stays armed for the next try, nothing is
// written, and the reason names the folder.
TEST_F(RecorderTest, ATakeThatCannotBeMadeRefusesTheWholeRecording) {
  struct Case {
    const char* what;
    int skip;  // the creates that succeed before the refused one
    std::string folder;
    const char* reason;
  };
  const Case cases[] = {
      {"the first refused", 0, "", "cannot be created in the folder "},
      {"the second refused", 1, "", "cannot be created in the folder "},
      {"no audio folder", 0, "none", "No audio folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.project.SetAudioFolder(c.folder == "none" ? std::string() : home.Path() + "takes/");
    Arm({64, 65});
    bool opened = true;
    {
      SafeFileFault refused(SafeFileStep::kCreate, EACCES, c.skip, 1);
      opened = rec.ARecOpenTakes();
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(f.engine.ARecState.load(), kARecOpen) << "nothing writes";
    for (int slot : {64, 65}) {
      EXPECT_TRUE(rec.Slot(slot).Active.load()) << "still armed";
      EXPECT_TRUE(rec.Slot(slot).FileName.empty());
      EXPECT_EQ(rec.Slot(slot).Take, nullptr);
    }
    ASSERT_EQ(rec.Problems().size(), 1u);
    EXPECT_NE(rec.Problems()[0].find(c.reason), std::string::npos) << rec.Problems()[0];
    if (c.folder.empty()) EXPECT_NE(rec.Problems()[0].find(home.Path() + "takes/"), std::string::npos);
    const std::vector<std::string> left = TakesInFolder();
    EXPECT_TRUE(left.empty()) << left.front();
  }
  // The next try, with nothing in the way, records into both.
  f.project.SetAudioFolder(home.Path() + "takes/");
  ASSERT_TRUE(rec.ARecOpenTakes());
  EXPECT_EQ(f.engine.ARecState.load(), kARecWriting);
  EXPECT_FALSE(rec.Slot(64).FileName.empty());
  EXPECT_FALSE(rec.Slot(65).FileName.empty());
  rec.ARecCloseTakes();
}

TEST_F(RecorderTest, ATakeThatGotNoDataIsDeletedAndTheOthersAreListed) {
  rec.SetSlotActive(2 * kBusRecordPair, true, 7);      // bus 0 left: REC0
  rec.SetSlotActive(2 * kBusRecordPair + 2, true, 9);  // bus 1 left: REC1
  rec.ARecOpenTakes();
  const float x[] = {0.25f};
  rec.RecordBusOutput(1, x, x, 1);
  rec.ARecCloseTakes();
  const auto done = rec.CollectFinishedTakes();
  EXPECT_FALSE(std::filesystem::exists(home.Path() + "takes/REC0.WAF"));
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].FileName, "REC1.WAF");
  EXPECT_EQ(done[0].DataBytes, 2);
  EXPECT_EQ(done[0].Bits, 16);
  EXPECT_EQ(done[0].Track, 9);
}

// A block that finds no room is dropped whole and reported; silence stands
// in for it, so what comes after keeps its time in the take.
TEST_F(RecorderTest, WhatFindsNoRoomIsDroppedWholeCountedReportedAndBecomesSilence) {
  rec.SetFileBufSize(4096);
  Arm({64});
  rec.ARecOpenTakes();
  std::vector<float> block(1000, 0.5f);  // 2000 bytes a block
  std::vector<float> later(1000, -0.25f);
  rec.RecordBusOutput(0, block.data(), block.data(), 1000);
  rec.RecordBusOutput(0, block.data(), block.data(), 1000);  // 8 + 4000 bytes pending
  rec.RecordBusOutput(0, block.data(), block.data(), 1000);  // no room: dropped whole
  EXPECT_EQ(rec.Slot(64).BytesWritten.load(), 6000);
  rec.FlushTakes();
  rec.RecordBusOutput(0, later.data(), later.data(), 1000);
  rec.ARecCloseTakes();
  EXPECT_EQ(rec.Slot(64).BytesWritten.load(), 8000);
  const std::vector<int32_t> samples = Samples16(Take("REC0.WAF"));
  ASSERT_EQ(samples.size(), 4000u);
  for (size_t i = 0; i < samples.size(); ++i) {
    const int32_t want = i < 2000 ? 16384 : i < 3000 ? 0 : -8192;
    ASSERT_EQ(samples[i], want) << "sample " << i;
  }
  ASSERT_EQ(rec.Problems().size(), 1u);
  EXPECT_NE(rec.Problems()[0].find("2000 bytes found no room"), std::string::npos);
  const auto done = rec.CollectFinishedTakes();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].DataBytes, 8000);
}

TEST_F(RecorderTest, AFailedWriteLeavesTheEntryWhatTheFileHolds) {
  Arm({64});
  rec.ARecOpenTakes();
  std::vector<float> block(4096, 0.5f);
  rec.RecordBusOutput(0, block.data(), block.data(), 4096);
  {
    test::FileSizeLimit limit(1000);
    rec.FlushTakes();
  }
  rec.RecordBusOutput(0, block.data(), block.data(), 4096);
  rec.ARecCloseTakes();
  EXPECT_EQ(Take("REC0.WAF").size(), 1000u);
  EXPECT_EQ(rec.Slot(64).BytesWritten.load(), 992);
  ASSERT_EQ(rec.Problems().size(), 1u);
  EXPECT_NE(rec.Problems()[0].find("writing"), std::string::npos);
}

// Every write went through, but the disk fails the sync at the close: the
// take and its entry keep what was written, and the failure is reported.
TEST_F(RecorderTest, ASyncThatFailsAtTheCloseIsReportedAndTheTakeKept) {
  Arm({64});
  rec.ARecOpenTakes();
  const float x[] = {0.5f, 0.5f};
  rec.RecordBusOutput(0, x, x, 2);
  {
    SafeFileFault failing(SafeFileStep::kSync, EIO);
    rec.ARecCloseTakes();
  }
  EXPECT_EQ(Samples16(Take("REC0.WAF")), (std::vector<int32_t>{16384, 16384}));
  ASSERT_EQ(rec.Problems().size(), 1u);
  EXPECT_NE(rec.Problems()[0].find("writing " + home.Path() + "takes/REC0.WAF failed, the disk may not hold all of it"),
            std::string::npos)
      << rec.Problems()[0];
  const auto done = rec.CollectFinishedTakes();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].DataBytes, 4);
}

// The engine closes while the takes are still open (a recording never
// ended): every take is flushed and kept whole in the audio folder, and the
// problems name it; a pass that ended leaves nothing to report.
TEST_F(RecorderTest, ClearingTheSlotsDuringARecordingKeepsTheTakesAndSaysSo) {
  Arm({64, 65});
  rec.ARecOpenTakes();
  const float x[] = {0.5f, 0.5f};
  rec.RecordBusOutput(0, x, x, 2);
  rec.ClearSlots();
  EXPECT_EQ(Samples16(Take("REC0.WAF")), (std::vector<int32_t>{16384, 16384}));
  EXPECT_EQ(Samples16(Take("REC1.WAF")), (std::vector<int32_t>{16384, 16384}));
  ASSERT_EQ(rec.Problems().size(), 2u);
  EXPECT_NE(rec.Problems()[0].find("REC0.WAF kept without an entry"), std::string::npos);

  f.engine.ARecState.store(kARecOpen);
  Arm({64});
  rec.ARecOpenTakes();
  rec.RecordBusOutput(0, x, x, 2);
  rec.ARecCloseTakes();
  rec.ClearSlots();
  EXPECT_TRUE(rec.Problems().empty());
}

TEST_F(RecorderTest, PeaksAreMeasuredWhileMeteringAndTakenByExchange) {
  Arm({0, 1, 64});
  const int16_t pcm[] = {-16384, 8192, 100, -200};
  rec.RecordInputPair(0, reinterpret_cast<const uint8_t*>(pcm), 16, 2, false);  // monitoring only
  EXPECT_FLOAT_EQ(rec.TakePeak(0), 0.5f);
  EXPECT_FLOAT_EQ(rec.TakePeak(1), 0.25f);
  EXPECT_FLOAT_EQ(rec.TakePeak(0), 0.0f);
  rec.SetMetering(false);
  rec.RecordInputPair(0, reinterpret_cast<const uint8_t*>(pcm), 16, 2, false);
  EXPECT_FLOAT_EQ(rec.TakePeak(0), 0.0f);
  rec.SetMetering(true);
  const float x[] = {-0.75f, 0.5f};
  rec.ARecOpenTakes();
  rec.RecordBusOutput(0, x, x, 2);
  EXPECT_FLOAT_EQ(rec.TakePeak(64), 0.75f);
}

TEST_F(RecorderTest, AnAsioInputIsWrittenAtTheTakesWidthWithoutTheHalfStep) {
  rec.SetRecordBits(24);
  f.engine.UseAsio.store(true);
  Arm({4});
  rec.ARecOpenTakes();
  EXPECT_EQ(rec.Slot(4).Bits, 24);  // an ASIO pair does not ask the wave-in width
  const float x[] = {0.5f, -1.0f, 2.0f};
  rec.RecordInputFloats(4, x, 3, true);
  rec.ARecCloseTakes();
  EXPECT_EQ(Samples24(Take("REC0.WAF")), (std::vector<int32_t>{4194304, -8388608, 8388607}));
}

}  // namespace
}  // namespace tw
