// The names the project gives the wave devices of a real JACK server (dummy
// backend): a client with a Japanese name longer than 32 bytes reads the same
// in the device list and through the project, cut to 32 whole characters.

#include <gtest/gtest.h>

#include <string>

#include "platform/mm/rtaudio_wave.h"
#include "platform/mm/wave_devices.h"
#include "tests/audio/engine/engine_fixture.h"
#include "tests/support/jack_audio_client.h"
#include "tests/support/jack_server.h"

namespace tw::test {
namespace {

TEST(WaveDeviceNamesJack, AJapaneseNameReadsTheSameInTheListAndThroughTheProject) {
  JackServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  // 27 characters in 41 bytes; listed with "JACK: " in front, 33 characters.
  JackAudioClient client("monitor-abcdefghijkl録音機モニター", 2, 2, 0);
  ASSERT_TRUE(client.Ok());
  ASSERT_TRUE(client.Activate());
  AddSystemWaveDevices();
  EngineWorld w;
  const std::string listed = "JACK: monitor-abcdefghijkl録音機モニタ";
  int outs = 0, ins = 0;
  for (int d = 0; d < waveOutGetNumDevs(); ++d) {
    EXPECT_EQ(w.project.GetWaveOutDeviceName(d), waveOutGetDevName(d));
    outs += waveOutGetDevName(d) == listed;
  }
  for (int d = 0; d < waveInGetNumDevs(); ++d) {
    EXPECT_EQ(w.project.GetWaveInDeviceName(d), waveInGetDevName(d));
    ins += waveInGetDevName(d) == listed;
  }
  EXPECT_EQ(outs, 1);
  EXPECT_EQ(ins, 1);
  EXPECT_EQ(w.project.GetWaveOutDeviceName(waveOutGetNumDevs()), "----");
}

}  // namespace
}  // namespace tw::test
