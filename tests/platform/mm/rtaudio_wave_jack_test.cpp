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

// Connects our first output port to the listener's input, starts its
// capture, then plays every header and waits until all came back.
void PlayToListener(WaveOutHandle* h, std::vector<WaveHeader>& headers, RtCalls& calls, JackAudioClient& listener) {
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
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return calls.done.load() == static_cast<int>(headers.size()); }));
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
  PlayToListener(h, headers, calls, listener);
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
  for (const WaveHeader& hd : headers) EXPECT_EQ(hd.framesLost.load(), 0u);
  // With no buffer queued the device loses what comes in; the next buffer
  // says how much was lost before its first frame.
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return GetRtAudioWaveInStats(d, stats) && stats.framesLost > 4 * kFrames; }));
  ASSERT_EQ(waveInAddBuffer(h, &headers[0]), WAVE_NOERROR);
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return calls.done.load() == kBuffers + 1; }));
  ASSERT_TRUE(GetRtAudioWaveInStats(d, stats));
  EXPECT_GT(headers[0].framesLost.load(), 4u * kFrames);
  EXPECT_LE(headers[0].framesLost.load(), static_cast<uint64_t>(stats.framesLost));
  EXPECT_EQ(waveInReset(h), WAVE_NOERROR);
  for (WaveHeader& hd : headers) EXPECT_EQ(waveInUnprepareHeader(h, &hd), WAVE_NOERROR);
  EXPECT_EQ(waveInClose(h), WAVE_NOERROR);
}

// A tone's level (peak, after its first frames) and pitch (from its rising
// zero crossings).
void MeasureTone(const std::vector<float>& x, double rate, double& peak, double& frequency) {
  peak = 0.0;
  frequency = 0.0;
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = 64; i < x.size(); ++i) {
    peak = std::max(peak, static_cast<double>(std::fabs(x[i])));
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      if (crossings++ == 0) first = i;
      last = i;
    }
  }
  if (crossings > 1) frequency = (crossings - 1) * rate / static_cast<double>(last - first);
}

// A project runs at 44100 Hz, the server at 48000 Hz, which is the only rate
// a JACK device has: the device opens all the same and converts, so what
// is played is heard at its pitch and level, and what comes in is recorded
// so; the position counts the program's frames.
TEST_F(RtAudioWaveJack, AnOutputAndAnInputAtAnotherRateThanTheServersOpenAndConvert) {
  constexpr double kPi = 3.14159265358979323846;
  constexpr int kRate = 44100;
  const int out = WaveOutNamed("JACK: system");
  ASSERT_GE(out, 0);
  constexpr int kBuffers = 4;
  constexpr int kFrames = kRate / 4;  // one second in all
  std::vector<std::vector<int16_t>> data(kBuffers, std::vector<int16_t>(2 * kFrames));
  std::vector<WaveHeader> headers(kBuffers);
  for (int b = 0; b < kBuffers; ++b) {
    for (int f = 0; f < kFrames; ++f) {
      const double t = static_cast<double>(b * kFrames + f) / kRate;
      data[b][2 * f] = data[b][2 * f + 1] = static_cast<int16_t>(std::lround(16384.0 * std::sin(2 * kPi * 440.0 * t)));
    }
    headers[b].data = reinterpret_cast<uint8_t*>(data[b].data());
    headers[b].bufferLength = 4 * kFrames;
    headers[b].user = static_cast<uintptr_t>(b);
  }
  RtCalls calls;
  WaveOutHandle* h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, out, MakeWaveFormat(kRate, 16), &RtOutDone, reinterpret_cast<uintptr_t>(&calls)),
            WAVE_NOERROR);
  JackAudioClient listener("twlisten", 1, 0, 96000);
  PlayToListener(h, headers, calls, listener);
  int64_t frames = -1;
  EXPECT_EQ(waveOutGetPosition(h, frames), WAVE_NOERROR);
  EXPECT_EQ(frames, kBuffers * kFrames) << "the program's frames";
  EXPECT_EQ(calls.outOfOrder.load(), 0);
  for (WaveHeader& hd : headers) EXPECT_EQ(waveOutUnprepareHeader(h, &hd), WAVE_NOERROR);
  EXPECT_EQ(waveOutClose(h), WAVE_NOERROR);
  std::vector<float> heard = listener.Captured(0);
  const auto sound = std::find_if(heard.begin(), heard.end(), [](float v) { return v != 0.0f; });
  ASSERT_NE(sound, heard.end()) << "the tone was heard";
  const size_t start = static_cast<size_t>(sound - heard.begin());
  ASSERT_GE(heard.size(), start + 40000);
  heard = std::vector<float>(heard.begin() + static_cast<std::ptrdiff_t>(start), heard.begin() + static_cast<std::ptrdiff_t>(start + 40000));
  double peak = 0, frequency = 0;
  MeasureTone(heard, 48000, peak, frequency);
  EXPECT_NEAR(frequency, 440.0, 0.5);
  EXPECT_NEAR(20 * std::log10(peak / 0.5), 0.0, 0.1);

  // The input: the server's 48000 Hz tone comes in at 44100 Hz.
  const int in = WaveInNamed("JACK: system");
  ASSERT_GE(in, 0);
  JackAudioClient player("twplayer", 0, 1, 0);
  std::vector<float> tone(96000);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(0.5 * std::sin(2 * kPi * 440.0 * i / 48000.0));
  player.SetPlay(0, tone);
  std::vector<std::vector<int16_t>> rec(kBuffers, std::vector<int16_t>(2 * kFrames));
  RtCalls inCalls;
  WaveInHandle* hi = nullptr;
  ASSERT_EQ(waveInOpen(&hi, in, MakeWaveFormat(kRate, 16), &RtInData, reinterpret_cast<uintptr_t>(&inCalls)),
            WAVE_NOERROR);
  std::vector<WaveHeader> inHeaders(kBuffers);
  for (int b = 0; b < kBuffers; ++b) {
    inHeaders[b].data = reinterpret_cast<uint8_t*>(rec[b].data());
    inHeaders[b].bufferLength = 4 * kFrames;
    inHeaders[b].user = static_cast<uintptr_t>(b);
    ASSERT_EQ(waveInPrepareHeader(hi, &inHeaders[b]), WAVE_NOERROR);
    ASSERT_EQ(waveInAddBuffer(hi, &inHeaders[b]), WAVE_NOERROR);
  }
  const std::string inPort = FirstJackAudioPort("^Tonwerk.*:inport 0$");
  ASSERT_FALSE(inPort.empty());
  ASSERT_TRUE(player.Activate());
  ASSERT_TRUE(player.Connect(player.OutPort(0), inPort));
  const uint64_t cycles = player.Cycles();
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return player.Cycles() > cycles + 4; }));
  ASSERT_EQ(waveInStart(hi), WAVE_NOERROR);
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return inCalls.done.load() == kBuffers; }));
  EXPECT_EQ(inCalls.outOfOrder.load(), 0);
  std::vector<float> got;
  for (int b = 0; b < kBuffers; ++b) {
    EXPECT_EQ(inHeaders[b].bytesRecorded.load(), 4u * kFrames);
    for (int f = 0; f < kFrames; ++f) got.push_back(static_cast<float>(rec[b][2 * f]) / 32768.0f);
  }
  // The played tone loops: the recording holds it from some frame on.
  const auto first = std::find_if(got.begin(), got.end(), [](float v) { return v != 0.0f; });
  ASSERT_NE(first, got.end());
  got.erase(got.begin(), first);
  ASSERT_GT(got.size(), 20000u);
  MeasureTone(got, kRate, peak, frequency);
  EXPECT_NEAR(frequency, 440.0, 0.5);
  EXPECT_NEAR(20 * std::log10(peak / 0.5), 0.0, 0.1);
  EXPECT_EQ(waveInReset(hi), WAVE_NOERROR);
  for (WaveHeader& hd : inHeaders) EXPECT_EQ(waveInUnprepareHeader(hi, &hd), WAVE_NOERROR);
  EXPECT_EQ(waveInClose(hi), WAVE_NOERROR);
}

}  // namespace
}  // namespace tw
