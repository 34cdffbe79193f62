// Echoloom in the insert slot of a track, through the mix pass: the slot's
// set-up primes it with a zero-frame call that brings the rate and the
// channel count, so that it lays its loop out there, on the user-interface
// thread, and echoes from the first pass on (the mix-down runs no message
// loop that its window's timer could lay it out from), sample for sample as
// the library on its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/regions/audio_regions.h"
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

}  // namespace
}  // namespace tw::test
