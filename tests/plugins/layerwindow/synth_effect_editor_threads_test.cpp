// The synths' effect editor on Kalvex's live effect record while the audio
// side's controllers write the block: Master Level (7) and the defaults (121),
// which switch the effect records off with no type. The editor reads the
// record as it opens and writes it at every change and at Cancel. Its
// handlers run without showing it: the window system paints a shown window on
// threads of its own, which the race detector cannot see into.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "effects/editors/kit/synth_effect_editor.h"
#include "platform/vcl/forms.h"
#include "plugins/common/layersynth/library/layer_effect_names.h"
#include "tests/plugins/kalvex/kalvex_module_fixture.h"

namespace tw::layer::test {
namespace {

using SynthEffectEditorThreads = KalvexModuleTest;

TEST_F(SynthEffectEditorThreads, EditsTheRecordWhileControllersResetIt) {
  std::vector<float> left(256), right(256);
  float* chans[2] = {left.data(), right.data()};
  synth.EntryPostWave(chans, 48000, 2, 256);  // the rate
  EffectRecord& live = *synth.EffectRecordAt(0);
  const auto open = [&] {
    auto* e = vcl::CreateForm<TFo_SynthSE>(nullptr, SynthEffectTypes());
    e->SynthEffect = reinterpret_cast<uint8_t*>(&live);
    e->SynthPending = &synth.EffectSetupPending(0);
    e->FormShow(e);
    return e;
  };
  const auto choose = [](TFo_SynthSE* e, int item) {
    e->Co_IE->SetItemIndex(item);
    e->Co_IEClick(e->Co_IE);
  };

  std::atomic<bool> stop{false};
  // Counted relaxed: no reading of it may order the two sides' accesses.
  std::atomic<uint32_t> passes{0};
  // The audio side runs flat out, so that its writes fall between any two of
  // the editor's accesses, not only between the window's timer ticks (which
  // order the two sides).
  std::thread audio([&] {
    for (uint32_t i = 0; !stop.load(); ++i) {
      synth.EntryPostMIDIMessage(0xB0 | 7u << 8 | (i % 128) << 16);  // Master Level, in the block
      synth.EntryPostMIDIMessage(0xB0 | 121u << 8);                  // the defaults, in the block
      if (i % 16 == 0) {  // now and then a note and a block
        synth.EntryPostMIDIMessage(0x90 | (36 + i % 48) << 8 | 100u << 16);
        synth.EntryPostWave(chans, 48000, 2, 256);
      }
      passes.store(i + 1, std::memory_order_relaxed);
    }
  });
  while (passes.load(std::memory_order_relaxed) < 4) std::this_thread::yield();
  for (int session = 0; session < 20 || passes.load(std::memory_order_relaxed) < 200; ++session) {
    TFo_SynthSE* e = open();
    const int items = e->Co_IE->Items()->Count();
    for (int round = 0; round < 5; ++round) {
      choose(e, 1 + (session + round) % (items - 1));
      e->Ch_Enabled->SetChecked(round % 2 == 0);
      e->Ch_EnabledClick(e->Ch_Enabled);
      if (e->RowCount > 0) {
        e->RowEdits[0]->SetText(std::to_string(round * 10));
        e->Bu_EnterClick(e);
      }
    }
    if (session % 2 == 0) {
      e->Bu_CancelClick(e);
    } else {
      e->Bu_OKClick(e);
    }
    e->Free();
  }
  stop = true;
  audio.join();

  // With the audio side still: the defaults open as no effect, switched off,
  // and a change stands in the record as the editor holds it, head and tail.
  synth.EntryPostMIDIMessage(0xB0 | 121u << 8);
  TFo_SynthSE* e = open();
  EXPECT_EQ(e->Co_IE->ItemIndex(), 0);
  EXPECT_FALSE(e->Ch_Enabled->Checked());
  EXPECT_EQ(std::memcmp(&live, e->OldEffect.data(), e->OldEffect.size()), 0);
  choose(e, 1);
  e->Ch_Enabled->SetChecked(true);
  e->Ch_EnabledClick(e->Ch_Enabled);
  EXPECT_EQ(live.EffectType, SynthEffectTypes().IndexToCode(0));
  EXPECT_EQ(live.On, 1);
  EXPECT_EQ(std::memcmp(&live, e->Effect.data(), e->Effect.size()), 0);
  e->Bu_OKClick(e);
  e->Free();
}

}  // namespace
}  // namespace tw::layer::test
