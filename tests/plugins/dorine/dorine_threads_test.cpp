// Dorine under both sides at once: an audio thread plays notes across the
// layers' zones, controllers and bends and renders, while the user-interface
// thread edits patterns (read at the next note-on, no recalculation), zones
// and the Hit switch as the window does, and gives whole blocks as the host
// does; at last the library is destroyed under a running audio side.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "plugins/common/layersynth/dorine_engine.h"
#include "plugins/common/synthground/relaxed.h"
#include "tests/plugins/kalvex/kalvex_module_fixture.h"
#include "tests/plugins/synth_threads_support.h"

namespace tw::layer::dorine_threads_test {
namespace {

using test::Msg;

using DorineThreads = test::LayerModuleTest<DorineEngine, test::kDorine>;

TEST_F(DorineThreads, BothSidesThenDestroy) {
  std::vector<float> left(256), right(256);
  float* chans[2] = {left.data(), right.data()};
  const auto render = [&] { synth.EntryPostWave(chans, 48000, 2, 256); };
  render();  // the rate

  std::atomic<bool> done{false};
  std::atomic<int> rounds{0};  // of the user-interface side
  std::thread audio([&] {
    const uint32_t controllers[] = {1, 7, 74, 121, 123};
    for (uint32_t i = 0; i < 1500 || rounds.load() < 300; ++i) {
      const uint32_t key = 24 + i % 80;
      synth.EntryPostMIDIMessage(Msg(0x90, key, 1 + i % 127));
      synth.EntryPostMIDIMessage(Msg(0xB0, controllers[i % 5], 1 + i % 127));
      synth.EntryPostMIDIMessage(Msg(0xE0, i % 128, (i * 7) % 128));
      render();
      synth.EntryPostMIDIMessage(Msg(i % 2 ? 0x80 : 0x90, key, 0));
    }
    done = true;
  });
  TStringSynthPatch& live = synth.State;
  uint8_t copy[kStringPatchSize];
  for (int round = 0; !done; rounds.store(++round)) {
    TStringLayerParams& layer = live.Layers[round % kLayers];
    const auto value = static_cast<uint8_t>(round % 129);
    switch (round % 5) {
      case 0: StoreRelaxed(layer.Patterns[round % kStringPatterns][round % kPatternUsed], value); break;
      case 1:
        StoreRelaxed(layer.KeyLo, static_cast<uint8_t>(round % 60));
        StoreRelaxed(layer.On, static_cast<uint8_t>(round % 3 ? 128 : 0));
        synth.Recalculate();
        break;
      case 2:
        StoreRelaxed(layer.Hit, static_cast<uint8_t>(round % 2 ? 128 : 0));
        StoreRelaxed(layer.AverageGain, value);
        StoreRelaxed(layer.DecayMuteDistance, value);
        StoreRelaxed(layer.DecayMuteThreshold, value);
        synth.Recalculate();
        break;
      case 3:  // a program from the host
        WriteStringPatch(live, copy);
        copy[4 + 309 + 215] = value;  // layer 1's Key Lo
        synth.EntrySetData(copy, kStringPatchSize);
        break;
      default:
        StoreRelaxed(live.MixMode, static_cast<int32_t>(round % kMixModes));
        synth.Recalculate();
        break;
    }
    vcl::Application->ProcessMessages();
  }
  audio.join();
  tw::test::DestroyUnderRunningAudio(synth);
}

}  // namespace
}  // namespace tw::layer::dorine_threads_test
