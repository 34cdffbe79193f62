// Kalvex under both sides at once: an audio thread plays notes, controllers
// and bends and renders, while the user-interface thread replaces the block,
// edits single values as the window does, writes effect records with their
// flags raised, runs the window's timer and recalculates; at last the library
// is destroyed under a running audio side.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "plugins/common/synthground/relaxed.h"
#include "tests/plugins/kalvex/kalvex_module_fixture.h"
#include "tests/plugins/kalvex/kalvex_test_effects.h"
#include "tests/plugins/synth_threads_support.h"

namespace tw::layer {
namespace {

using test::KalvexModuleTest;
using test::Msg;

using KalvexThreads = KalvexModuleTest;

// A window edit: one byte of the live block, then the recalculation.
void EditByte(LayerModule<KalvexEngine>& synth, uint8_t& field, uint8_t value) {
  StoreRelaxed(field, value);
  synth.Recalculate();
}

TEST_F(KalvexThreads, BothSidesThenDestroy) {
  synth.Engine().Effects().SetEffects(test::TestSystemEffects());
  std::vector<float> left(256), right(256), c2(256), c3(256);
  float* chans[4] = {left.data(), right.data(), c2.data(), c3.data()};
  const auto render = [&](int channels) { synth.EntryPostWave(chans, 48000, channels, 256); };
  render(2);  // the rate

  std::atomic<bool> done{false};
  std::atomic<int> rounds{0};  // of the user-interface side
  std::thread audio([&] {
    const uint32_t controllers[] = {1, 2, 7, 74, 120, 121, 123};
    for (uint32_t i = 0; i < 2000 || rounds.load() < 400; ++i) {
      const uint32_t key = 36 + i % 48;
      synth.EntryPostMIDIMessage(Msg(0x90, key, 1 + i % 127));
      synth.EntryPostMIDIMessage(Msg(0xB0, controllers[i % 7], 1 + i % 127));
      synth.EntryPostMIDIMessage(Msg(0xE0, i % 128, (i * 7) % 128));
      render(i % 3 == 0 ? 4 : 2);
      synth.EntryPostMIDIMessage(Msg(i % 2 ? 0x80 : 0x90, key, 0));
      if (i % 3 == 0) render(2);
    }
    done = true;
  });
  TLayerSynthPatch& live = synth.State;
  uint8_t copy[kLayerPatchSize];
  for (int round = 0; !done; rounds.store(++round)) {
    TSynthLayerParams& layer = live.Layers[round % kLayers];
    switch (round % 8) {
      case 0: EditByte(synth, layer.Osc1.Wave, static_cast<uint8_t>(round % 129)); break;
      case 1: EditByte(synth, layer.On, round % 3 ? 128 : 0); break;
      case 2: EditByte(synth, layer.Filter.On, round % 2 ? 128 : 0); break;
      case 3: EditByte(synth, layer.Osc2.Sync, round % 2 ? 128 : 0); break;
      case 4: {  // an effect record, as the effect editor writes it
        EffectRecord& e = EffectRecordOf(live, round % 2);
        StoreRelaxed(e.On, uint8_t{1});
        StoreRelaxed(e.EffectType, int32_t{1 + round % 4});
        StoreRelaxed(e.P[0], int32_t{1 + round % 20});
        StoreRelaxed(e.P[1], int32_t{50});
        synth.EffectSetupPending(round % 2).store(1);
        break;
      }
      case 5: {  // the window's Mix Mode
        StoreRelaxed(live.MixMode, static_cast<int32_t>(round % kMixModes));
        synth.Recalculate();
        break;
      }
      case 6: {  // a program from the host
        WriteLayerPatch(live, copy);
        copy[4 + 292 + 1] = static_cast<uint8_t>(round % 2 ? 128 : 0);  // layer 1 on or off
        synth.EntrySetData(copy, kLayerPatchSize);
        break;
      }
      default:
        synth.Recalculate();
        break;
    }
    vcl::Application->ProcessMessages();  // the window's timer makes the effect states
    void* block = nullptr;
    int32_t size = 0;
    synth.EntryGetData(&block, &size);
    ASSERT_EQ(size, kLayerPatchSize);
    WriteLayerPatch(*static_cast<const TLayerSynthPatch*>(block), copy);  // the host's copy
  }
  audio.join();

  // Every note-on had its note-off: once the releases have run, nothing sounds.
  synth.EntryPostMIDIMessage(Msg(0xB0, 7, 100));
  for (int i = 0; i < 48000 * 8 / 256; ++i) render(2);
  EXPECT_EQ(synth.Engine().VoiceCount(), 0);

  // Destroy under a running audio side.
  tw::test::DestroyUnderRunningAudio(synth);
}

}  // namespace
}  // namespace tw::layer
