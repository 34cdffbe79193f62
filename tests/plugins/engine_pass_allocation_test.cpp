// The mix pass allocates nothing: a project using the pass's paths (a take
// on a mono track with a plug-in in an insert slot and volume and pan
// automation, a linked pair played by the test synth through MIDI notes, a
// send to a bus with a plug-in in its slot, a muted and a soloed track, the
// meters of an output and the spectrum watched) rendered offline pass after
// pass on a thread of its own, whose allocations the counting allocator
// counts; then the same played live on the virtual device, the mix service
// counted. The read-ahead of the takes and the device's pump run outside the
// count, as the file service and the device run them on other threads.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "audio/mix_records.h"
#include "audio/regions/audio_regions.h"
#include "tests/audio/engine/engine_fixture.h"
#include "tests/plugins/counting_allocator.h"

namespace tw::test {
namespace {

constexpr int kRate = 48000;

class EnginePassAllocation : public EngineTest {
 protected:
  void SetUp() override {
    shared.ASampleRate.store(kRate);
    Register("Synth", "TstSynth|Test Synth", 2);
    Register("Gain", "TstGain|Test Gain");
    std::string b;
    auto put = [&](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) b += static_cast<char>(v >> (8 * i));
    };
    put(kRate, 4);
    put(0, 4);
    for (int i = 0; i < 4 * kRate; ++i) put(static_cast<uint16_t>(static_cast<int16_t>((i % 960) * 20 - 9600)), 2);
    ASSERT_TRUE(WriteFile(home.File("T.WAF"), b));
    ASSERT_TRUE(project.AddAudioEntry("T.WAF"));
  }

  void Gain(TEffectSlot& slot) {
    struct {
      float gain;
      int32_t tag;
      uint8_t power, reserved[3];
    } block{0.5f, 0, 1, {}};
    SetPluginData(slot.Plug, &block, sizeof block);
  }

  void Build() {
    project.CreateATrack(0);
    project.PlaceAudioRegion(0, 0, 0, 0, 30000);
    project.SetATrackEffect(0, 0, PluginSlot("Test Gain"));
    TEffectSlot s;
    project.GetATrackEffect(0, 0, s);
    Gain(s);
    project.InsertAudioEvent(0, 2000, 0, 0, AutomationPointWord(kAutoVolume, 150));
    project.InsertAudioEvent(0, 9000, 0, 0, AutomationPointWord(kAutoPan, -200));
    project.SetATrackSend(0, 0, 150, 0);

    project.SetATrackEffect(2, 0, PluginSlot("Test Synth"));  // makes 3, linked
    SynthTrack(1, 2);
    for (int k = 0; k < 8; ++k) Note(1, 240 * k, 60 + k, 100, 200);

    project.CreateATrack(5);
    project.PlaceAudioRegion(5, 1000, 0, 0, 20000);
    project.SetATrackMute(5, true);
    project.CreateATrack(6);
    project.PlaceAudioRegion(6, 500, 0, 0, 20000);
    project.SetATrackSolo(6, true);
    project.SetATrackSolo(0, true);

    project.SetBusEnabled(0, true);
    project.SetBusEffect(0, 0, PluginSlot("Test Gain"));
    project.GetBusEffect(0, 0, s);
    Gain(s);
    project.Regions().SortAudioEvents(kLiveLayer);
    engine.SetLevelMeterUser(0, true);
    engine.SetSpectrumActive(true);
  }
};

TEST_F(EnginePassAllocation, OfflinePassesAllocateNothing) {
  Build();
  PlayOffline();
  Pass();  // the ring fills and the first sound plays
  std::vector<uint64_t> made;
  int sounding = 0;  // passes with sound on output 0
  std::thread mix([&] {
    for (int p = 0; p < 20; ++p) {
      const double before = shared.APlayPos.load();
      uint64_t count = 0;
      for (int k = 0; k < 16 && shared.APlayPos.load() == before; ++k) {
        engine.Takes().APlayStreamFiles();
        const uint64_t at = ThreadAllocations();
        engine.MixAudioBuffer();
        count += ThreadAllocations() - at;
      }
      made.push_back(count);
      bool sound = false;
      for (int i = 0; i < 8192 && !sound; ++i) sound = OutSample(0, i, 0) != 0 || OutSample(0, i, 1) != 0;
      sounding += sound;
    }
  });
  mix.join();
  EXPECT_EQ(made, std::vector<uint64_t>(20, 0));
  EXPECT_GE(sounding, 15);
  EXPECT_GT(engine.Plugins().Calls(), 40);
}

TEST_F(EnginePassAllocation, LiveMixServicesOnTheVirtualDeviceAllocateNothing) {
  Build();
  engine.SetPlayBufSize(4096);  // 1024 frames: the spectrum posts too
  engine.APlayInitialize();
  sequencer.transport.SetPlaying(true);
  std::vector<uint64_t> made;
  bool heard = false;
  std::thread mix([&] {
    for (int round = 0; round < 60; ++round) {
      clock.Advance(50);
      PumpVirtualWaveDevices();
      engine.ServiceAudioFiles();
      const uint64_t at = ThreadAllocations();
      engine.ServiceAudioMix();
      made.push_back(ThreadAllocations() - at);
      heard = heard || engine.TrackHasSignal(0);
    }
  });
  mix.join();
  sequencer.transport.SetPlaying(false);
  EXPECT_EQ(made, std::vector<uint64_t>(60, 0));
  EXPECT_TRUE(heard);
  EXPECT_GT(engine.Plugins().Calls(), 40);
}

}  // namespace
}  // namespace tw::test
