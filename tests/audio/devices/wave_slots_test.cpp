// The engine's wave slots on devices another program holds: a device that
// answers "already allocated" leaves its slot closed (its path silent), so no
// slot waits for buffers that never come; once the device is free again the
// next open takes it.

#include <gtest/gtest.h>

#include "platform/mm/wave_devices.h"
#include "tests/audio/engine/engine_fixture.h"

namespace tw::test {
namespace {

class WaveSlots : public EngineTest {};

TEST_F(WaveSlots, ADeviceHeldElsewhereLeavesItsSlotClosed) {
  project.SetWaveInSlot(0, 0);
  WaveOutHandle* out = nullptr;
  WaveInHandle* in = nullptr;
  ASSERT_EQ(waveOutOpen(&out, 0, MakeWaveFormat(44100, 16), nullptr, 0), WAVE_NOERROR);
  ASSERT_EQ(waveInOpen(&in, 0, MakeWaveFormat(44100, 16), nullptr, 0), WAVE_NOERROR);
  engine.APlayInitialize();
  ASSERT_EQ(shared.AEngineState.load(), kEngineOpen);
  EXPECT_FALSE(engine.IsWaveOutDeviceOpen(0)) << "already allocated is a refusal";
  EXPECT_FALSE(engine.IsWaveInDeviceOpen(0));
  // Nothing waits on the closed slot: passes go on.
  const int64_t before = shared.AClockBuffers.load();
  for (int i = 0; i < 4; ++i) engine.ServiceAudioMix();
  EXPECT_GT(shared.AClockBuffers.load(), before);
  engine.APlayDestroy();
  EXPECT_EQ(waveOutClose(out), WAVE_NOERROR);
  EXPECT_EQ(waveInClose(in), WAVE_NOERROR);
  engine.APlayInitialize();
  EXPECT_TRUE(engine.IsWaveOutDeviceOpen(0));
  EXPECT_TRUE(engine.IsWaveInDeviceOpen(0));
}

}  // namespace
}  // namespace tw::test
