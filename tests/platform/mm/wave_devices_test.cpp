// The multimedia layer's wave devices on the virtual backend: the device
// lists, the header protocol, an output that plays at its format's pace on the
// program's time source and captures to a WAV file, and an input that
// captures silence, a tone or a WAV file.

#include "platform/mm/wave_devices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/mm/mm_time.h"
#include "platform/mm/virtual_wave.h"
#include "platform/rt/bounded_wait.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

// The simulated clock in milliseconds. Once SetTimeSource installs WaveTestTime, the devices read
// it. It is atomic because the pump-thread test stores it on the test thread while the pump thread
// reads it.
std::atomic<int64_t> gWaveNow{0};
// Ignores its context pointer and returns whatever the test last stored, so device time moves only
// when a test moves it.
int64_t WaveTestTime(void*) { return gWaveNow.load(); }

// What the callbacks of one open device saw.
struct WaveLog {
  std::atomic<int> opens{0};
  std::atomic<int> closes{0};
  std::atomic<int> done{0};
  // With the pump thread switched off in SetUp, the pump runs inside At() on the test thread, so
  // these tests read the vector right after At() returns.
  std::vector<WaveHeader*> order;  // filled on the pumping thread
};

// The output callback handed to waveOutOpen. Instance is the WaveLog address the test passed at
// open, and for WOM_DONE p1 is the header that finished playing.
void OutProc(WaveOutHandle*, uint32_t msg, uintptr_t instance, uintptr_t p1, uintptr_t) {
  auto* log = reinterpret_cast<WaveLog*>(instance);
  if (msg == WOM_OPEN) ++log->opens;
  if (msg == WOM_CLOSE) ++log->closes;
  if (msg == WOM_DONE) {
    log->order.push_back(reinterpret_cast<WaveHeader*>(p1));
    ++log->done;
  }
}

// The input counterpart of OutProc: WIM_DATA carries the header that was just filled.
void InProc(WaveInHandle*, uint32_t msg, uintptr_t instance, uintptr_t p1, uintptr_t) {
  auto* log = reinterpret_cast<WaveLog*>(instance);
  if (msg == WIM_OPEN) ++log->opens;
  if (msg == WIM_CLOSE) ++log->closes;
  if (msg == WIM_DATA) {
    log->order.push_back(reinterpret_cast<WaveHeader*>(p1));
    ++log->done;
  }
}

// Buffers with their headers.
struct Buffers {
  // Makes count buffers of bytes each and points each header at its own buffer. The inner vectors
  // are never resized afterwards, so the data pointers stay valid. The headers' flags are left as
  // constructed, so every header starts unprepared.
  Buffers(int count, size_t bytes) : data(static_cast<size_t>(count), std::vector<uint8_t>(bytes)), headers(count) {
    for (int i = 0; i < count; ++i) {
      headers[static_cast<size_t>(i)].data = data[static_cast<size_t>(i)].data();
      headers[static_cast<size_t>(i)].bufferLength = static_cast<uint32_t>(bytes);
    }
  }
  std::vector<std::vector<uint8_t>> data;
  std::vector<WaveHeader> headers;
};

// Simulated time, hand pumping.
class WaveDevices : public ::testing::Test {
 protected:
  // The clock starts at 1000 ms, so a test's At() times count from 1000 as the moment of opening.
  // With the pump thread off, devices advance only inside At().
  void SetUp() override {
    gWaveNow.store(1000);
    SetTimeSource(&WaveTestTime, nullptr);
    SetVirtualWavePumpThread(false);
  }
  // Turns the pump thread back on and drops the test's time source, so later tests see the default
  // setup.
  void TearDown() override {
    SetVirtualWavePumpThread(true);
    SetTimeSource(nullptr, nullptr);
  }
  // Sets the clock and runs one pump pass on this thread, so any done or data callbacks have run
  // by the time At() returns.
  void At(int64_t ms) {
    gWaveNow.store(ms);
    PumpVirtualWaveDevices();
  }
};

// Device ids run from 0, so a name asked for at -1 or at the count is empty. Opening the id equal
// to the count fails with WAVE_BADDEVICEID and leaves the handle null.
TEST_F(WaveDevices, TheVirtualDevicesAreAlwaysListedFirst) {
  ASSERT_GE(waveOutGetNumDevs(), kVirtualWaveOutCount);
  ASSERT_GE(waveInGetNumDevs(), kVirtualWaveInCount);
  EXPECT_EQ(waveOutGetDevName(0), "Virtual Wave Out 1");
  EXPECT_EQ(waveOutGetDevName(1), "Virtual Wave Out 2");
  EXPECT_EQ(waveInGetDevName(1), "Virtual Wave In 2");
  EXPECT_EQ(waveOutGetDevName(-1), "");
  EXPECT_EQ(waveInGetDevName(waveInGetNumDevs()), "");
  WaveOutHandle* h = nullptr;
  EXPECT_EQ(waveOutOpen(&h, waveOutGetNumDevs(), MakeWaveFormat(48000, 16), nullptr, 0), WAVE_BADDEVICEID);
  EXPECT_EQ(h, nullptr);
}

// Each refused format is rejected before the callback is used, so a refused open sends no
// WOM_OPEN; the check of opens after the loop proves it.
TEST_F(WaveDevices, OpenTakesPlayableFormatsOnceAndReportsOpenAndClose) {
  WaveLog log;
  WaveOutHandle* h = nullptr;
  struct Case {
    WaveFormat format;
    int result;
  };
  // Same as an accepted 16-bit format except for format tag 3, so only the tag can be what is
  // refused.
  WaveFormat noPcm = MakeWaveFormat(48000, 16);
  noPcm.formatTag = 3;
  // A 24-bit stereo frame is 6 bytes, so a block alignment of 8 disagrees with the other fields.
  WaveFormat badAlign = MakeWaveFormat(48000, 24);
  badAlign.blockAlign = 8;
  const Case refused[] = {{MakeWaveFormat(48000, 8), WAVERR_BADFORMAT},
                          {MakeWaveFormat(48000, 32), WAVERR_BADFORMAT},
                          {MakeWaveFormat(48000, 16, 6), WAVERR_BADFORMAT},
                          {MakeWaveFormat(4000, 16), WAVERR_BADFORMAT},
                          {noPcm, WAVERR_BADFORMAT},
                          {badAlign, WAVERR_BADFORMAT}};
  for (const Case& c : refused) {
    EXPECT_EQ(waveOutOpen(&h, 0, c.format, OutProc, reinterpret_cast<uintptr_t>(&log)), c.result);
    EXPECT_EQ(h, nullptr);
  }
  EXPECT_EQ(log.opens.load(), 0);

  ASSERT_EQ(waveOutOpen(&h, 0, MakeWaveFormat(44100, 24), OutProc, reinterpret_cast<uintptr_t>(&log)), WAVE_NOERROR);
  EXPECT_TRUE(waveOutIsOpen(h));
  EXPECT_EQ(waveOutDevice(h), 0);
  EXPECT_EQ(log.opens.load(), 1);
  WaveOutHandle* again = nullptr;
  // One open per device: a second open of device 0 while it is open fails with WAVE_ALLOCATED and
  // sends no callback.
  EXPECT_EQ(waveOutOpen(&again, 0, MakeWaveFormat(44100, 16), nullptr, 0), WAVE_ALLOCATED);
  EXPECT_EQ(waveOutClose(h), WAVE_NOERROR);
  EXPECT_EQ(log.closes.load(), 1);
  EXPECT_FALSE(waveOutIsOpen(h));
  // The handle object is still there after close: waveOutIsOpen answers false for it, and a second
  // close gets WAVE_INVALHANDLE.
  EXPECT_EQ(waveOutClose(h), WAVE_INVALHANDLE);
}

TEST_F(WaveDevices, HeadersMustBePreparedAndStayWithTheDeviceUntilPlayed) {
  WaveLog log;
  WaveOutHandle* h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, 1, MakeWaveFormat(48000, 16), OutProc, reinterpret_cast<uintptr_t>(&log)), WAVE_NOERROR);
  // 16-bit stereo is 4 bytes a frame, so 480 frames make 1920 bytes: 10 ms at 48 kHz.
  Buffers b(1, 480 * 4);
  WaveHeader& hd = b.headers[0];
  EXPECT_EQ(waveOutWrite(h, &hd), WAVERR_UNPREPARED);
  EXPECT_EQ(waveOutPrepareHeader(h, &hd), WAVE_NOERROR);
  EXPECT_EQ(hd.flags.load() & WHDR_PREPARED, WHDR_PREPARED);
  EXPECT_EQ(waveOutWrite(h, &hd), WAVE_NOERROR);
  // A header that is already queued cannot be queued twice, and waveOutQueued counts it once.
  EXPECT_EQ(waveOutWrite(h, &hd), WAVERR_STILLPLAYING) << "queued already";
  EXPECT_EQ(waveOutQueued(h), 1);
  EXPECT_EQ(waveOutUnprepareHeader(h, &hd), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutClose(h), WAVERR_STILLPLAYING);
  // Written at 1000, the 10 ms buffer ends at 1010, so it comes back with WHDR_DONE set and
  // WHDR_INQUEUE cleared. Only then may it be unprepared and the device closed.
  At(1010);
  EXPECT_EQ(hd.flags.load() & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
  EXPECT_EQ(waveOutUnprepareHeader(h, &hd), WAVE_NOERROR);
  EXPECT_EQ(waveOutClose(h), WAVE_NOERROR);
}

// 48 kHz, buffers of 480 frames: 10 ms each.
TEST_F(WaveDevices, AnOutputPlaysItsBuffersOneAfterAnotherAtItsRate) {
  WaveLog log;
  WaveOutHandle* h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, 0, MakeWaveFormat(48000, 16), OutProc, reinterpret_cast<uintptr_t>(&log)), WAVE_NOERROR);
  Buffers b(4, 480 * 4);
  for (WaveHeader& hd : b.headers) {
    waveOutPrepareHeader(h, &hd);
    ASSERT_EQ(waveOutWrite(h, &hd), WAVE_NOERROR);
  }
  struct Step {
    int64_t at;
    int done;
    int64_t position;
  };
  // The position is the elapsed time times 48 frames a ms. At 1009 that is 9 × 48 = 432 frames
  // with no buffer done. At 1025 it is 1200 frames and two buffers are done (they end at 1010 and
  // 1020). At 1039 it is 1872 and three are done. At 1040 it is 1920 = 4 × 480 and all are done.
  // At 1100 it stays at 1920 because nothing is queued.
  const Step steps[] = {{1000, 0, 0},    {1009, 0, 432},  {1010, 1, 480},  {1025, 2, 1200},
                        {1039, 3, 1872}, {1040, 4, 1920}, {1100, 4, 1920}};
  for (const Step& s : steps) {
    At(s.at);
    EXPECT_EQ(log.done.load(), s.done) << s.at;
    int64_t pos = -1;
    EXPECT_EQ(waveOutGetPosition(h, pos), WAVE_NOERROR);
    EXPECT_EQ(pos, s.position) << s.at;
  }
  ASSERT_EQ(log.order.size(), 4u);
  // WOM_DONE arrives in the order the headers were written.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(log.order[i], &b.headers[i]) << "in the order written";

  // Run dry, a buffer written later starts when it was written.
  waveOutWrite(h, &b.headers[0]);
  // Header 0 is still prepared, so it can be written again. Written at 1100 onto an idle device,
  // it runs from 1100 to 1110, so at 1105 the count is still 4.
  At(1105);
  EXPECT_EQ(log.done.load(), 4);
  At(1110);
  EXPECT_EQ(log.done.load(), 5);
  // The per-device totals cover all five plays: 5 × 480 = 2400 frames.
  EXPECT_EQ(VirtualWaveOutBuffersPlayed(0), 5);
  EXPECT_EQ(VirtualWaveOutFramesPlayed(0), 2400);
  EXPECT_EQ(waveOutClose(h), WAVE_NOERROR);
}

// 24-bit stereo is 6 bytes a frame, so 480 × 6 bytes is again 10 ms. After the first buffer ends
// at 1010, the reset returns the other two at once, inside the call, with no pump needed.
TEST_F(WaveDevices, ResetHandsEveryQueuedBufferBack) {
  WaveLog log;
  WaveOutHandle* h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, 0, MakeWaveFormat(48000, 24), OutProc, reinterpret_cast<uintptr_t>(&log)), WAVE_NOERROR);
  Buffers b(3, 480 * 6);
  for (WaveHeader& hd : b.headers) {
    waveOutPrepareHeader(h, &hd);
    waveOutWrite(h, &hd);
  }
  At(1010);
  EXPECT_EQ(log.done.load(), 1);
  EXPECT_EQ(waveOutReset(h), WAVE_NOERROR);
  EXPECT_EQ(log.done.load(), 3);
  EXPECT_EQ(waveOutQueued(h), 0);
  EXPECT_EQ(waveOutClose(h), WAVE_NOERROR);
}

// A close that the program's writing thread races: once the close has
// succeeded the device holds none of the program's headers, so the program
// may free them; a write that lost the race is refused, not left queued on
// the closed device for its next opener to hand back.
TEST_F(WaveDevices, ASuccessfulCloseLeavesNoHeaderWithTheDeviceWhileAnotherThreadWrites) {
  WaveOutHandle* const device = [] {
    WaveOutHandle* h = nullptr;
    EXPECT_EQ(waveOutOpen(&h, 1, MakeWaveFormat(48000, 16), nullptr, 0), WAVE_NOERROR);
    EXPECT_EQ(waveOutClose(h), WAVE_NOERROR);
    return h;
  }();
  ASSERT_NE(device, nullptr);
  // Eight buffers of 48 frames, 1 ms each. They are marked prepared by hand because the device is
  // closed when the writer first uses them.
  Buffers b(8, 48 * 4);
  for (WaveHeader& hd : b.headers) hd.flags.store(WHDR_PREPARED);
  // Each round the writer sweeps over the headers a few times (a header
  // handed back is written again), while the test resets and closes.
  std::atomic<bool> quit{false};
  // The handshake: the test stores the round after opening, the writer then makes its sweeps and
  // stores that round into swept, and the test waits for swept before counting.
  std::atomic<int> round{0};
  std::atomic<int> swept{0};
  std::thread writer([&] {
    int seen = 0;
    while (!quit.load()) {
      const int r = round.load();
      if (r == seen) {
        std::this_thread::yield();
        continue;
      }
      // Four sweeps, so a header handed back by a reset in the middle of a round can be written
      // again within the same round.
      for (int sweep = 0; sweep < 4; ++sweep)
        for (WaveHeader& hd : b.headers) waveOutWrite(device, &hd);
      seen = r;
      swept.store(r);
    }
  });
  int leftBehind = 0;
  // Up to 3000 rounds of the race. The loop stops at the first round that leaves a header queued,
  // so a single failure is reported rather than thousands.
  for (int r = 1; r <= 3000 && leftBehind == 0; ++r) {
    WaveOutHandle* h = nullptr;
    ASSERT_EQ(waveOutOpen(&h, 1, MakeWaveFormat(48000, 16), nullptr, 0), WAVE_NOERROR);
    ASSERT_EQ(h, device);
    round.store(r);
    int result = WAVERR_STILLPLAYING;
    // Writes that keep arriving make close answer WAVERR_STILLPLAYING. Reset and close are
    // repeated until the close finds the queue empty.
    while (result == WAVERR_STILLPLAYING) {
      waveOutReset(h);
      result = waveOutClose(h);
    }
    ASSERT_EQ(result, WAVE_NOERROR);
    while (swept.load() != r) std::this_thread::yield();
    // Once the writer has finished the round, a header still flagged WHDR_INQUEUE is one that a
    // write put on the closed device.
    for (WaveHeader& hd : b.headers) leftBehind += (hd.flags.load() & WHDR_INQUEUE) ? 1 : 0;
    EXPECT_EQ(waveOutQueued(h), 0) << "round " << r;
    // Clears WHDR_INQUEUE so the next round counts only the headers it leaves behind.
    for (WaveHeader& hd : b.headers) hd.flags.fetch_and(~WHDR_INQUEUE);
  }
  quit.store(true);
  writer.join();
  EXPECT_EQ(leftBehind, 0) << "headers still queued on a closed device";
  // Nothing the closed device kept comes back to its next opener.
  WaveLog log;
  WaveOutHandle* h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, 1, MakeWaveFormat(48000, 16), OutProc, reinterpret_cast<uintptr_t>(&log)), WAVE_NOERROR);
  // A whole second of pumping with a new opener: any header left from the race would come back as
  // WOM_DONE here.
  At(gWaveNow.load() + 1000);
  EXPECT_EQ(log.done.load(), 0);
  EXPECT_EQ(waveOutClose(h), WAVE_NOERROR);
}

TEST_F(WaveDevices, AnOutputCapturesWhatItPlaysToAWavFile) {
  test::TempHome home;
  const std::string path = home.File("out.wav");
  // From here on, what device 1 plays is written to path.
  SetVirtualWaveOutCapture(1, path);
  WaveOutHandle* h = nullptr;
  // 24-bit stereo at 44.1 kHz: 100 frames of 6 bytes make 600 bytes, 100 / 44100 s ≈ 2.27 ms.
  ASSERT_EQ(waveOutOpen(&h, 1, MakeWaveFormat(44100, 24), nullptr, 0), WAVE_NOERROR);
  Buffers b(2, 100 * 6);
  for (size_t i = 0; i < b.data.size(); ++i)
    for (size_t k = 0; k < b.data[i].size(); ++k) b.data[i][k] = static_cast<uint8_t>(i * 7 + k);
  for (WaveHeader& hd : b.headers) {
    waveOutPrepareHeader(h, &hd);
    waveOutWrite(h, &hd);
  }
  // The buffers are written at 1000, so by 1003 the first has played out (it ends near 1002.27)
  // and the second has not.
  At(1003);  // the first buffer (2.27 ms) is played, the second not yet
  waveOutReset(h);
  EXPECT_EQ(waveOutClose(h), WAVE_NOERROR);
  SetVirtualWaveOutCapture(1, "");

  const std::string wav = test::ReadFile(path);
  // A 44-byte header plus the 600 bytes of the first buffer only, since the reset hands the second
  // back unplayed.
  ASSERT_EQ(wav.size(), 44u + 600u) << "what was played, not what was handed back by the reset";
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  // Reads n bytes at offset at as an unsigned little-endian number.
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t{static_cast<uint8_t>(wav[at + static_cast<size_t>(i)])} << (8 * i);
    return v;
  };
  // In order: the RIFF size (36 + data bytes), format tag 1 (PCM), 2 channels, 44100 Hz, block
  // alignment 6, 24 bits a sample, and the data size of 600.
  EXPECT_EQ(le(4, 4), 36u + 600u);
  EXPECT_EQ(le(20, 2), 1u);
  EXPECT_EQ(le(22, 2), 2u);
  EXPECT_EQ(le(24, 4), 44100u);
  EXPECT_EQ(le(32, 2), 6u);
  EXPECT_EQ(le(34, 2), 24u);
  EXPECT_EQ(le(40, 4), 600u);
  EXPECT_EQ(std::memcmp(wav.data() + 44, b.data[0].data(), 600), 0);
}

// Joins two little-endian bytes and casts to int16_t to get the sign.
int32_t Sample16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
// Joins three little-endian bytes and shifts them left by 8 so that bit 23 lands in the sign bit.
// The arithmetic shift back sign-extends, so 0xFFFFFF reads as -1.
int32_t Sample24(const uint8_t* p) { return static_cast<int32_t>((p[0] | p[1] << 8 | p[2] << 16) << 8) >> 8; }

// Buffers added before waveInStart are not filled: nothing arrives at 1005. From the start at
// 1005, a 10 ms buffer is due at 1015, not at 1014.
TEST_F(WaveDevices, AnInputCapturesATestToneAtItsRate) {
  VirtualWaveInSource tone;
  tone.kind = VirtualWaveSource::kTone;
  tone.frequency = 1000;
  tone.amplitude = 0.5;
  SetVirtualWaveInSource(0, tone);
  WaveLog log;
  WaveInHandle* h = nullptr;
  ASSERT_EQ(waveInOpen(&h, 0, MakeWaveFormat(48000, 16), InProc, reinterpret_cast<uintptr_t>(&log)), WAVE_NOERROR);
  EXPECT_EQ(log.opens.load(), 1);
  Buffers b(2, 480 * 4);
  for (WaveHeader& hd : b.headers) {
    waveInPrepareHeader(h, &hd);
    ASSERT_EQ(waveInAddBuffer(h, &hd), WAVE_NOERROR);
  }
  At(1005);
  EXPECT_EQ(log.done.load(), 0) << "not started";
  waveInStart(h);
  At(1014);
  EXPECT_EQ(log.done.load(), 0);
  At(1015);
  ASSERT_EQ(log.done.load(), 1);
  EXPECT_EQ(b.headers[0].bytesRecorded.load(), 480u * 4);
  for (int n = 0; n < 480; ++n) {
    // The expected sample for frame n is round(0.5 × sin(2π·1000·n/48000) × 32768), allowed to
    // differ by 1. The right channel, at byte 2 of each frame, must equal the left.
    const double want = std::nearbyint(0.5 * std::sin(2 * std::numbers::pi * 1000 * n / 48000.0) * 32768);
    EXPECT_NEAR(Sample16(&b.data[0][static_cast<size_t>(n) * 4]), want, 1) << n;
    EXPECT_EQ(Sample16(&b.data[0][static_cast<size_t>(n) * 4 + 2]), Sample16(&b.data[0][static_cast<size_t>(n) * 4]));
  }
  At(1025);
  EXPECT_EQ(log.done.load(), 2);
  // The tone goes on where it was: frame 480 starts the second buffer.
  const double want = std::nearbyint(0.5 * std::sin(2 * std::numbers::pi * 1000 * 481 / 48000.0) * 32768);
  // Byte 4 is frame 1 of the second buffer, which is frame 481 of the tone, matching the 481 in
  // want.
  EXPECT_NEAR(Sample16(&b.data[1][4]), want, 1);
  waveInReset(h);
  EXPECT_EQ(waveInClose(h), WAVE_NOERROR);
  EXPECT_EQ(log.closes.load(), 1);
  // Puts a default-constructed source back on input 0, so the tone does not carry over to other
  // tests.
  SetVirtualWaveInSource(0, {});
}

TEST_F(WaveDevices, AnInputPlaysAWavFileThenSilenceAndLosesFramesNobodyTook) {
  test::TempHome home;
  // A mono 16-bit file of 300 frames: sample n = 100 * n.
  std::string wav = "RIFF";
  // Appends the low n bytes of v, little-endian.
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) wav += static_cast<char>(v >> (8 * i));
  };
  put(36 + 600, 4);
  wav += "WAVEfmt ";
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(48000, 4);
  put(96000, 4);
  put(2, 2);
  put(16, 2);
  wav += "data";
  put(600, 4);
  // The largest sample is 100 × 299 = 29900, which fits in int16.
  for (int n = 0; n < 300; ++n) put(static_cast<uint32_t>(100 * n), 2);
  ASSERT_TRUE(test::WriteFile(home.File("in.wav"), wav));
  VirtualWaveInSource file;
  file.kind = VirtualWaveSource::kFile;
  file.path = home.File("in.wav");
  SetVirtualWaveInSource(1, file);

  WaveLog log;
  WaveInHandle* h = nullptr;
  // The file is mono 16-bit but the device is opened stereo 24-bit: 6 bytes a frame, so 240 frames
  // make 1440 bytes, 5 ms.
  ASSERT_EQ(waveInOpen(&h, 1, MakeWaveFormat(48000, 24), InProc, reinterpret_cast<uintptr_t>(&log)), WAVE_NOERROR);
  waveInStart(h);
  Buffers b(2, 240 * 6);
  waveInPrepareHeader(h, &b.headers[0]);
  waveInAddBuffer(h, &b.headers[0]);
  // Started at 1000 with the buffer already added, so the buffer fills by 1005 with frames 0 to
  // 239 of the file.
  At(1005);
  ASSERT_EQ(log.done.load(), 1);
  for (int n = 0; n < 240; ++n) {
    // Each 16-bit sample is widened to 24 bits by multiplying by 256 and copied to both channels.
    EXPECT_EQ(Sample24(&b.data[0][static_cast<size_t>(n) * 6]), 100 * n * 256) << "both sides, 24 bits";
    EXPECT_EQ(Sample24(&b.data[0][static_cast<size_t>(n) * 6 + 3]), 100 * n * 256);
  }
  // Nothing queued from 5 ms to 20 ms: those frames are lost.
  At(1020);
  waveInPrepareHeader(h, &b.headers[1]);
  waveInAddBuffer(h, &b.headers[1]);
  At(1025);
  ASSERT_EQ(log.done.load(), 2);
  EXPECT_EQ(b.headers[0].framesLost.load(), 0u);
  // From 1005 to 1020 is 15 ms × 48 = 720 frames with no buffer to take them. They are counted in
  // the next buffer's framesLost.
  EXPECT_EQ(b.headers[1].framesLost.load(), 720u) << "the 15 ms before it";
  // Reading resumes at frame 240 + 720 = 960, past the file's 300 frames, so the source has fallen
  // back to silence.
  for (int n = 0; n < 240; ++n) EXPECT_EQ(Sample24(&b.data[1][static_cast<size_t>(n) * 6]), 0) << "past the file";
  waveInStop(h);
  EXPECT_EQ(waveInClose(h), WAVE_NOERROR);
  SetVirtualWaveInSource(1, {});
}

TEST_F(WaveDevices, ASilentInputGivesZerosAndResetReturnsEmptyBuffers) {
  WaveLog log;
  WaveInHandle* h = nullptr;
  ASSERT_EQ(waveInOpen(&h, 0, MakeWaveFormat(44100, 16), InProc, reinterpret_cast<uintptr_t>(&log)), WAVE_NOERROR);
  // 441 frames of 16-bit stereo at 44.1 kHz is 10 ms. The 0x55 filler shows that the zeros were
  // written by the device.
  Buffers b(2, 441 * 4);
  for (auto& d : b.data) std::fill(d.begin(), d.end(), uint8_t{0x55});
  for (WaveHeader& hd : b.headers) {
    waveInPrepareHeader(h, &hd);
    waveInAddBuffer(h, &hd);
  }
  // Close is refused while buffers are still added.
  EXPECT_EQ(waveInClose(h), WAVERR_STILLPLAYING);
  waveInStart(h);
  At(1010);
  ASSERT_EQ(log.done.load(), 1);
  for (uint8_t v : b.data[0]) ASSERT_EQ(v, 0);
  waveInReset(h);
  // The reset returns the second buffer through a WIM_DATA callback with bytesRecorded 0.
  EXPECT_EQ(log.done.load(), 2);
  EXPECT_EQ(b.headers[1].bytesRecorded.load(), 0u);
  EXPECT_EQ(waveInClose(h), WAVE_NOERROR);
}

// The pump thread moves the devices on the simulated time as well.
TEST(WaveDevicesThreads, ThePumpThreadPlaysOnTheProgramsTime) {
  // A plain TEST with no fixture, so it sets its own clock and turns the pump thread on. At the
  // end it puts the default time source back itself.
  gWaveNow.store(5000);
  SetTimeSource(&WaveTestTime, nullptr);
  SetVirtualWavePumpThread(true);
  WaveLog log;
  std::atomic<int> done{0};
  WaveOutHandle* h = nullptr;
  // A lambda with no captures converts to a plain function pointer. The counter's address travels
  // as the instance value.
  auto proc = [](WaveOutHandle*, uint32_t msg, uintptr_t instance, uintptr_t, uintptr_t) {
    if (msg == WOM_DONE) reinterpret_cast<std::atomic<int>*>(instance)->fetch_add(1);
  };
  ASSERT_EQ(waveOutOpen(&h, 0, MakeWaveFormat(48000, 16), proc, reinterpret_cast<uintptr_t>(&done)), WAVE_NOERROR);
  Buffers b(8, 480 * 4);
  for (WaveHeader& hd : b.headers) {
    waveOutPrepareHeader(h, &hd);
    waveOutWrite(h, &hd);
  }
  for (int k = 1; k <= 8; ++k) {
    // Each 10 ms step of the program's clock must finish exactly one more buffer. BoundedWait
    // waits for the pump thread to catch up, and the equality that follows rules out an extra
    // buffer.
    gWaveNow.store(5000 + 10 * k);
    EXPECT_TRUE(BoundedWait([&] { return done.load() >= k; }, "wave pump"));
    EXPECT_EQ(done.load(), k) << "one buffer per 10 ms of the program's time";
  }
  EXPECT_EQ(waveOutClose(h), WAVE_NOERROR);
  SetTimeSource(nullptr, nullptr);
}

}  // namespace
}  // namespace tw
