// The RtAudio wave devices against a real JACK server (dummy backend): the
// listing after the virtual devices, an output that plays its queued buffers
// in order and hands each back, playing silence (counted) when the queue runs
// dry, and an input that fills its buffers in order.

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mm/rtaudio_wave.h"
#include "platform/mm/virtual_wave.h"
#include "platform/mm/wave_devices.h"
#include "tests/support/device_lookup.h"
#include "tests/support/jack_audio_client.h"
#include "tests/support/jack_client.h"
#include "tests/support/jack_server.h"

namespace tw {
namespace {

using test::FirstJackAudioPort;
using test::JackAudioClient;
using test::JackServer;
using test::JackTestClient;
using test::WaveInNamed;
using test::WaveOutNamed;

// What the callback of the program saw.
struct RtCalls {
  std::atomic<int> done{0};
  std::atomic<int> outOfOrder{0};
  std::atomic<uintptr_t> next{0};  // the user value the next header should carry
};

void RtOutDone(WaveOutHandle*, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t) {
  if (message != WOM_DONE) return;
  RtCalls& c = *reinterpret_cast<RtCalls*>(instance);
  const WaveHeader* h = reinterpret_cast<const WaveHeader*>(param1);
  if (h->user != c.next.fetch_add(1)) c.outOfOrder.fetch_add(1);
  c.done.fetch_add(1);
}

void RtInData(WaveInHandle*, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t) {
  if (message != WIM_DATA) return;
  RtCalls& c = *reinterpret_cast<RtCalls*>(instance);
  const WaveHeader* h = reinterpret_cast<const WaveHeader*>(param1);
  if (h->user != c.next.fetch_add(1)) c.outOfOrder.fetch_add(1);
  c.done.fetch_add(1);
}

class RtAudioWaveJack : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Running()) << server.Error();
    AddSystemWaveDevices();
  }
  JackServer server;
};

// The characters of UTF-8 text (the bytes that start one).
size_t Utf8Chars(const std::string& s) {
  size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

TEST_F(RtAudioWaveJack, TheServerIsListedAfterTheVirtualDevicesOnce) {
  EXPECT_GE(WaveOutNamed("JACK: system"), kVirtualWaveOutCount);
  EXPECT_GE(WaveInNamed("JACK: system"), kVirtualWaveInCount);
  EXPECT_EQ(AddSystemWaveDevices(), 0) << "nothing new";
  for (int d = 0; d < waveOutGetNumDevs(); ++d) EXPECT_LE(Utf8Chars(waveOutGetDevName(d)), kWaveDeviceNameChars);
}

TEST(WaveDeviceNames, AreCutTo32WholeCharacters) {
  const std::string kana = "録音機モニター";  // 7 characters, 21 bytes
  struct Case {
    const char* what;
    std::string name, listed;
  };
  const std::vector<Case> cases = {
      {"short", "JACK: system", "JACK: system"},
      {"ASCII", std::string(40, 'a'), std::string(32, 'a')},
      {"a two-byte 32nd character stays whole", std::string(31, 'a') + "\xC3\xBC" "b",
       std::string(31, 'a') + "\xC3\xBC"},
      {"Japanese, longer than 32 bytes", "JACK: " + kana + kana, "JACK: " + kana + kana},
      {"Japanese, 32 characters", "JACK: " + kana + kana + kana + "ab" + kana.substr(0, 6) + "c",
       "JACK: " + kana + kana + kana + "ab" + kana.substr(0, 6) + "c"},
      {"Japanese, longer than 32 characters", "JACK: " + kana + kana + kana + kana,
       "JACK: " + kana + kana + kana + kana.substr(0, 15)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutDeviceName(c.name, 32), c.listed) << c.what;
    EXPECT_LE(Utf8Chars(c.listed), 32u) << c.what;
  }
}

// A JACK client with a Japanese name is listed with every character up to
// the 32nd, however many bytes they take, and opens under that name.
TEST_F(RtAudioWaveJack, AJapaneseClientIsListedInWholeCharactersUpTo32) {
  struct Case {
    const char* client;
    const char* listed;
  };
  const std::vector<Case> cases = {
      // 12 characters, 36 bytes: whole.
      {"長い名前の録音機モニター", "JACK: 長い名前の録音機モニター"},
      // 27 characters, 41 bytes: the 33rd character of the listed name is cut.
      {"monitor-abcdefghijkl録音機モニター", "JACK: monitor-abcdefghijkl録音機モニタ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.client);
    JackAudioClient client(c.client, 2, 2, 0);
    ASSERT_TRUE(client.Ok());
    ASSERT_TRUE(client.Activate());
    AddSystemWaveDevices();
    const int out = WaveOutNamed(c.listed), in = WaveInNamed(c.listed);
    ASSERT_GE(out, 0);
    ASSERT_GE(in, 0);
    EXPECT_EQ(Utf8Chars(c.listed), std::min<size_t>(32, Utf8Chars(std::string("JACK: ") + c.client)));
    WaveOutHandle* h = nullptr;
    ASSERT_EQ(waveOutOpen(&h, out, MakeWaveFormat(48000, 16), nullptr, 0), WAVE_NOERROR);
    EXPECT_EQ(waveOutClose(h), WAVE_NOERROR);
  }
}

TEST_F(RtAudioWaveJack, AnOutputPlaysItsBuffersInOrderThenSilence) {
  const int d = WaveOutNamed("JACK: system");
  ASSERT_GE(d, 0);
  // Six buffers of 1000 frames: buffer b holds the value (b + 1) * 1000 on
  // both channels.
  constexpr int kBuffers = 6;
  constexpr int kFrames = 1000;
  std::vector<std::vector<int16_t>> data(kBuffers, std::vector<int16_t>(2 * kFrames));
  std::vector<WaveHeader> headers(kBuffers);
  for (int b = 0; b < kBuffers; ++b) {
    std::fill(data[b].begin(), data[b].end(), static_cast<int16_t>((b + 1) * 1000));
    headers[b].data = reinterpret_cast<uint8_t*>(data[b].data());
    headers[b].bufferLength = 4 * kFrames;
    headers[b].user = static_cast<uintptr_t>(b);
  }
  RtCalls calls;
  WaveOutHandle* h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, d, MakeWaveFormat(48000, 16), &RtOutDone, reinterpret_cast<uintptr_t>(&calls)),
            WAVE_NOERROR);
  JackAudioClient listener("twlisten", 1, 0, 48000);
  ASSERT_TRUE(listener.Activate());
  const std::string ours = FirstJackAudioPort("^Tonwerk.*:outport 0$");
  ASSERT_FALSE(ours.empty());
  ASSERT_TRUE(listener.Connect(ours, listener.InPort(0)));
  // A connection counts from the server's next cycle on: the buffers go out
  // only after cycles that began since it was made.
  const uint64_t connected = listener.Cycles();
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return listener.Cycles() > connected + 4; }));
  listener.StartCapture();
  for (WaveHeader& hd : headers) {
    ASSERT_EQ(waveOutPrepareHeader(h, &hd), WAVE_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &hd), WAVE_NOERROR);
  }
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return calls.done.load() == kBuffers; }));
  // Some periods of silence after the last buffer.
  const uint64_t cycles = listener.Cycles();
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return listener.Cycles() > cycles + 4; }));
  WaveOutStats stats;
  ASSERT_TRUE(GetRtAudioWaveOutStats(d, stats));
  int64_t frames = -1;
  EXPECT_EQ(waveOutGetPosition(h, frames), WAVE_NOERROR);
  EXPECT_EQ(frames, kBuffers * kFrames) << "the position counts the buffers' frames";
  EXPECT_EQ(stats.buffersPlayed, kBuffers);
  EXPECT_GE(stats.silentPeriods, 4);
  EXPECT_EQ(calls.outOfOrder.load(), 0);
  for (WaveHeader& hd : headers) EXPECT_EQ(waveOutUnprepareHeader(h, &hd), WAVE_NOERROR);
  EXPECT_EQ(waveOutClose(h), WAVE_NOERROR);

  // What the listener heard: silence, the six values each for 1000 frames in
  // order, then silence.
  const std::vector<float> heard = listener.Captured(0);
  size_t i = 0;
  while (i < heard.size() && heard[i] == 0.0f) ++i;
  for (int b = 0; b < kBuffers; ++b) {
    for (int f = 0; f < kFrames; ++f, ++i) {
      ASSERT_LT(i, heard.size());
      ASSERT_NEAR(heard[i] * 32768.0f, (b + 1) * 1000.0f, 1.0f) << "buffer " << b << " frame " << f;
    }
  }
  for (; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0.0f);
}

TEST_F(RtAudioWaveJack, AnInputFillsItsBuffersInOrder) {
  const int d = WaveInNamed("JACK: system");
  ASSERT_GE(d, 0);
  JackAudioClient player("twplayer", 0, 1, 0);
  std::vector<float> tone(48000);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(static_cast<float>(i) * 0.05f);
  player.SetPlay(0, tone);
  constexpr int kBuffers = 4;
  constexpr int kFrames = 512;
  std::vector<std::vector<uint8_t>> data(kBuffers, std::vector<uint8_t>(6 * kFrames));
  std::vector<WaveHeader> headers(kBuffers);
  RtCalls calls;
  WaveInHandle* h = nullptr;
  ASSERT_EQ(waveInOpen(&h, d, MakeWaveFormat(48000, 24), &RtInData, reinterpret_cast<uintptr_t>(&calls)),
            WAVE_NOERROR);
  for (int b = 0; b < kBuffers; ++b) {
    headers[b].data = data[b].data();
    headers[b].bufferLength = 6 * kFrames;
    headers[b].user = static_cast<uintptr_t>(b);
    ASSERT_EQ(waveInPrepareHeader(h, &headers[b]), WAVE_NOERROR);
    ASSERT_EQ(waveInAddBuffer(h, &headers[b]), WAVE_NOERROR);
  }
  const std::string ours = FirstJackAudioPort("^Tonwerk.*:inport 0$");
  ASSERT_FALSE(ours.empty());
  ASSERT_TRUE(player.Activate());
  ASSERT_TRUE(player.Connect(player.OutPort(0), ours));
  const uint64_t cycles = player.Cycles();
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return player.Cycles() > cycles + 4; })) << "the connection is in";
  ASSERT_EQ(waveInStart(h), WAVE_NOERROR);
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return calls.done.load() == kBuffers; }));
  EXPECT_EQ(calls.outOfOrder.load(), 0);
  WaveInStats stats;
  ASSERT_TRUE(GetRtAudioWaveInStats(d, stats));
  EXPECT_EQ(stats.buffersFilled, kBuffers);
  EXPECT_EQ(stats.framesCaptured, kBuffers * kFrames);
  int nonZero = 0;
  for (int b = 0; b < kBuffers; ++b) {
    EXPECT_EQ(headers[b].bytesRecorded.load(), 6u * kFrames);
    for (int f = 0; f < kFrames; ++f) nonZero += data[b][6 * f + 2] != 0;
  }
  EXPECT_GT(nonZero, kFrames) << "the tone came in";
  EXPECT_EQ(waveInReset(h), WAVE_NOERROR);
  for (WaveHeader& hd : headers) EXPECT_EQ(waveInUnprepareHeader(h, &hd), WAVE_NOERROR);
  EXPECT_EQ(waveInClose(h), WAVE_NOERROR);
}

}  // namespace
}  // namespace tw
