// The reverbs as the mix pass runs them: Amberhall in the insert slot of a
// linked stereo track, Vastroom in the slot of a 5.1 master, rendered offline
// pass by pass, each against the same library loaded on its own, given the
// same preset and the same input in blocks of the same length. The outputs
// are read back at 24 bits.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/mix_records.h"
#include "audio/regions/audio_regions.h"
#include "plugins/common/reverb/reverb_params.h"
#include "tests/plugins/engine_slot_fixture.h"

namespace tw::test {
namespace {

using reverb::ReverbFactoryPresets;
using reverb::kReverbBlockSize;

// A factory preset's block, from its registry text.
std::vector<uint8_t> PresetBlock(int index) {
  const std::string text = ReverbFactoryPresets()[static_cast<size_t>(index)].text;
  std::vector<uint8_t> block;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    block.push_back(static_cast<uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
  EXPECT_EQ(block.size(), static_cast<size_t>(kReverbBlockSize));
  return block;
}

using ReverbInSlot = EngineSlotTest;

constexpr int kPasses = 5;
constexpr int kTakeFrames = kPasses * 8192;

TEST_F(ReverbInSlot, AmberhallInTheInsertSlotOfAStereoTrackSoundsAsOnItsOwn) {
  RegisterBuilt("plugin/Effects/Amberhall.tfx", "Amberhal|Amberhall");
  const std::vector<int16_t> left = NoiseBurst(6000, kTakeFrames, 11);
  const std::vector<int16_t> right = NoiseBurst(9000, kTakeFrames, 12, 4000);
  const std::vector<uint8_t> preset = PresetBlock(1);  // "01_Ambience"
  StereoTrackWithPlugin(0, AddTake("L.WAF", left), AddTake("R.WAF", right), kTakeFrames * 10000 / kRate,
                        "Amberhall", preset);
  project.Regions().SortAudioEvents(kLiveLayer);

  const auto want = RunAlone("plugin/Effects/Amberhall.tfx", preset, {Floats(left), Floats(right)}, kPasses);
  ASSERT_NE(want[0][20000], 0.0f) << "the reverb rings after the burst";
  PlayOffline();
  ExpectPasses(kPasses, want, {{0, 0}});
}

// In 5.1 a mono track straight behind (angle 180, radius 256) reaches the
// rear pair and the LFE at full level, and nothing else. Spread sets how far
// Vastroom's lines wander, from generators seeded by the clock at every
// recalculation; without it two instances sound alike sample for sample.
TEST_F(ReverbInSlot, VastroomInTheSlotOfAFivePointOneMasterSoundsAsOnItsOwn) {
  RegisterBuilt("plugin/Effects/Vastroom.tfx", "Vastroom|Vastroom");
  project.SetSurroundMode(1);
  project.SetWaveOutSlot(2, 1);
  engine.SetWaveOutSlotActive(2, true);
  const std::vector<int16_t> take = NoiseBurst(7000, kTakeFrames, 21);
  const int e = AddTake("S.WAF", take);
  project.PlaceAudioRegion(0, 0, 0, e, kTakeFrames * 10000 / kRate);
  project.SetATrackParam(0, kParamAngle, 180, 0);
  project.SetATrackParam(0, kParamRadius, 256, 0);
  project.SetBusEffect(-kMasterCount, 0, PluginSlot("Vastroom"));
  std::vector<uint8_t> preset = PresetBlock(2);  // "02_Long", without wandering
  reverb::TReverbParams p = reverb::TReverbParams::Decode(preset.data());
  p.Spread = 0.0f;
  p.Encode(preset.data());
  TEffectSlot slot;
  ASSERT_TRUE(project.GetBusEffect(-kMasterCount, 0, slot));
  ASSERT_EQ(slot.Plug.Loaded, 1);
  SetPluginData(slot.Plug, preset.data(), static_cast<int32_t>(preset.size()));
  project.Regions().SortAudioEvents(kLiveLayer);

  const std::vector<float> x = Floats(take);
  const std::vector<float> none(x.size(), 0.0f);
  const auto want = RunAlone("plugin/Effects/Vastroom.tfx", preset, {none, none, none, x, x, x}, kPasses);
  ASSERT_NE(want[0][20000], 0.0f) << "the reverb reaches the front";
  PlayOffline();
  ASSERT_EQ(shared.OutChannelCount.load(), 6);
  ExpectPasses(kPasses, want, {{0, 0}, {2, 4}});
}

}  // namespace
}  // namespace tw::test
