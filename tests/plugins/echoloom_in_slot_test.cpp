// Echoloom in the insert slot of a track, through the mix pass: the slot's
// set-up primes it with a zero-frame call that brings the rate and the
// channel count, so that it lays its loop out there, on the user-interface
// thread, and echoes from the first pass on (the mix-down runs no message
// loop that its window's timer could lay it out from), sample for sample as
// the library on its own.
//
// Echoloom and Crestgrit export PostWaveData alone. In the slot of a 5.1
// master the mix pass hands them all six channels interleaved, once a pass,
// and they sound sample for sample as the library on its own given the same
// six channels: a mono track straight behind (angle 180, radius 256) reaches
// the rear pair and the LFE at full level, and nothing else.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "audio/mix_records.h"
#include "audio/regions/audio_regions.h"
#include "plugins/effects/Crestgrit/dsp/crestgrit_dsp.h"
#include "plugins/effects/Echoloom/dsp/echoloom_dsp.h"
#include "tests/plugins/engine_slot_fixture.h"

namespace tw::test {
namespace {

constexpr int kPasses = 3;
constexpr int kTakeFrames = kPasses * 8192;

// A 100 ms loop with feedback and two taps.
std::vector<uint8_t> EchoBlock() {
  echoloom::TTapDelayParams p = echoloom::DefaultTapDelayParams();
  p.LoopTime = 100;
  p.Feedback = 40;
  p.TapCount = 2;
  p.Taps[0] = {16384, 80};
  p.Taps[1] = {49152, -50};
  std::vector<uint8_t> block(echoloom::kBlockSize);
  std::memcpy(block.data(), &p, block.size());
  return block;
}

class EcholoomInSlot : public EngineSlotTest {
 protected:
  void SetUp() override { RegisterBuilt("plugin/Effects/Echoloom.tfx", "Echoloom |Echoloom"); }
};

TEST_F(EcholoomInSlot, AMonoTrackEchoesFromTheFirstPass) {
  const std::vector<int16_t> take = NoiseBurst(3000, kTakeFrames, 41);
  const std::vector<uint8_t> block = EchoBlock();
  project.PlaceAudioRegion(0, 0, 0, AddTake("M.WAF", take), kTakeFrames * 10000 / kRate);
  project.SetATrackPan(0, -256, 0);
  InsertPlugin(0, 0, "Echoloom", block);
  project.Regions().SortAudioEvents(kLiveLayer);
  const auto alone = RunAlone("plugin/Effects/Echoloom.tfx", block, {Floats(take)}, kPasses);
  ASSERT_NE(alone[0][3000 + 2400], 0.0f) << "an echo after the burst";
  PlayOffline();
  ExpectPasses(kPasses, {alone[0], std::vector<float>(alone[0].size(), 0.0f)}, {{0, 0}});
}

// A linked stereo track: the lead's slot runs both channels at once, primed
// for two; when the second track's slot holds an Echoloom of its own
// (parameter true), the pass runs each track's slot on its own channel, each
// primed for one.
class EcholoomOnALinkedPair : public EcholoomInSlot, public ::testing::WithParamInterface<bool> {};

TEST_P(EcholoomOnALinkedPair, EchoesFromTheFirstPass) {
  const bool slotEach = GetParam();
  const std::vector<int16_t> left = NoiseBurst(3000, kTakeFrames, 42);
  const std::vector<int16_t> right = NoiseBurst(5000, kTakeFrames, 43, 5000);
  const std::vector<uint8_t> block = EchoBlock();
  StereoTrackWithPlugin(0, AddTake("L.WAF", left), AddTake("R.WAF", right), kTakeFrames * 10000 / kRate,
                        "Echoloom", block);
  if (slotEach) InsertPlugin(1, 0, "Echoloom", block);
  project.Regions().SortAudioEvents(kLiveLayer);
  std::vector<std::vector<float>> alone;
  if (slotEach) {
    alone = {RunAlone("plugin/Effects/Echoloom.tfx", block, {Floats(left)}, kPasses)[0],
             RunAlone("plugin/Effects/Echoloom.tfx", block, {Floats(right)}, kPasses)[0]};
  } else {
    alone = RunAlone("plugin/Effects/Echoloom.tfx", block, {Floats(left), Floats(right)}, kPasses);
  }
  ASSERT_NE(alone[1][5000 + 2400], 0.0f) << "an echo after the burst";
  PlayOffline();
  ExpectPasses(kPasses, alone, {{0, 0}}, slotEach ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(SlotOnEachTrack, EcholoomOnALinkedPair, ::testing::Bool());

// Driven 12 dB into the default curve.
std::vector<uint8_t> DriveBlock() {
  crestgrit::TPeakLimiterParams p = crestgrit::DefaultPeakLimiterParams();
  p.Input = 120;
  std::vector<uint8_t> block(crestgrit::kBlockSize);
  std::memcpy(block.data(), &p, block.size());
  return block;
}

struct Library {
  const char* file;      // below the program folder
  const char* fullName;  // as registered
  const char* longName;  // as a slot names it
  std::vector<uint8_t> (*block)();
};

void PrintTo(const Library& lib, std::ostream* out) { *out << lib.longName; }

class InAFivePointOneMaster : public EngineSlotTest, public ::testing::WithParamInterface<Library> {};

TEST_P(InAFivePointOneMaster, AllSixChannelsSoundAsTheLibraryOnItsOwn) {
  const Library& lib = GetParam();
  RegisterBuilt(lib.file, lib.fullName);
  project.SetSurroundMode(1);
  project.SetWaveOutSlot(2, 1);
  engine.SetWaveOutSlotActive(2, true);
  const std::vector<int16_t> take = NoiseBurst(7000, kTakeFrames, 31, 12000);
  project.PlaceAudioRegion(0, 0, 0, AddTake("S.WAF", take), kTakeFrames * 10000 / kRate);
  project.SetATrackParam(0, kParamAngle, 180, 0);
  project.SetATrackParam(0, kParamRadius, 256, 0);
  project.SetBusEffect(-kMasterCount, 0, PluginSlot(lib.longName));
  const std::vector<uint8_t> block = lib.block();
  TEffectSlot slot;
  ASSERT_TRUE(project.GetBusEffect(-kMasterCount, 0, slot));
  ASSERT_EQ(slot.Plug.Loaded, 1);
  ASSERT_EQ(slot.Plug.PostWave, nullptr) << "a library without PostWave";
  SetPluginData(slot.Plug, block.data(), static_cast<int32_t>(block.size()));
  project.Regions().SortAudioEvents(kLiveLayer);

  const std::vector<float> x = Floats(take);
  const std::vector<float> none(x.size(), 0.0f);
  const auto want = RunAlone(lib.file, block, {none, none, none, x, x, x}, kPasses);
  bool changed = false;
  for (size_t i = 0; i < x.size() && !changed; ++i) changed = want[4][i] != x[i];
  ASSERT_TRUE(changed) << "the library changes what it is given";
  PlayOffline();
  ASSERT_EQ(shared.OutChannelCount.load(), 6);
  ExpectPasses(kPasses, want, {{0, 0}, {2, 4}});
}

INSTANTIATE_TEST_SUITE_P(PostWaveDataAlone, InAFivePointOneMaster,
                         ::testing::Values(Library{"plugin/Effects/Echoloom.tfx", "Echoloom |Echoloom", "Echoloom",
                                                   &EchoBlock},
                                           Library{"plugin/Effects/Crestgrit.tfx", "Crestgrt|Crestgrit", "Crestgrit",
                                                   &DriveBlock}),
                         [](const ::testing::TestParamInfo<Library>& info) {
                           return std::string(info.param.longName);
                         });

}  // namespace
}  // namespace tw::test
