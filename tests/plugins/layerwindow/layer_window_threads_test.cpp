// Kalvex's window driven with the mouse while an audio thread plays: every
// control of every layer edited, layers switched, the Mix Mode changed, the
// defaults restored, with notes and renders running all the while.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "effects/editors/kit/synth_effect_editor.h"
#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/layersynth/library/layer_editor.h"
#include "plugins/common/layersynth/library/layer_effect_names.h"
#include "plugins/common/preset/pluglib2.h"
#include "tests/plugins/kalvex/kalvex_module_fixture.h"

namespace tw::layer::test {
namespace {

using LayerWindowThreads = KalvexModuleTest;

TEST_F(LayerWindowThreads, MouseEditsWhileTheAudioSidePlays) {
  synth.EntryShow();
  vcl::testkit::ProcessEvents();
  TFo_VeskDisp& w = *synth.Window();
  std::vector<float> left(256), right(256);
  float* chans[2] = {left.data(), right.data()};
  synth.EntryPostWave(chans, 48000, 2, 256);  // the rate

  std::atomic<bool> stop{false};
  std::thread audio([&] {
    for (uint32_t i = 0; !stop.load(); ++i) {
      const uint32_t key = 36 + i % 48;
      synth.EntryPostMIDIMessage(0x90 | key << 8 | (1 + i % 127) << 16);
      synth.EntryPostWave(chans, 48000, 2, 256);
      synth.EntryPostMIDIMessage(0x80 | key << 8);
      std::this_thread::sleep_for(std::chrono::microseconds(500));  // a device's pace, roughly
    }
  });
  const TPlugGUI& p = w.Panel();
  for (int round = 0; round < 2; ++round) {
    for (int layer = 0; layer < kLayers; ++layer) {
      vcl::testkit::Click(&w, kToneLeft + kLayerStep * layer + 30, 14);
      vcl::testkit::Click(&w, kLayerSwitchLeft + 3 + kLayerStep * layer + 5, 16);
      for (int i = (layer + round) % 4; i <= p.LastParam; i += 4) {
        const TGUIParam& c = p.Params[i];
        if (c.Kind == kKindSwitch) {
          vcl::testkit::Click(&w, c.X + 50, c.Y + 4);
        } else if (c.Kind == kKindWave) {
          vcl::testkit::Click(&w, c.X + 46 + 14 * ((i + round) % 6) + 5, c.Y + 4);
        } else if (c.Kind == kKindSlider) {
          const int x = TPlugGUI::KnobLeft(c, w.GetParamByte(i)) + 5;
          vcl::testkit::Drag(&w, vcl::Point(x, c.Y + 4), vcl::Point(x + (i % 2 ? 37 : -37), c.Y + 4), 0, 3);
        } else if (c.Kind >= kKindEditor && EditorOf(c.Kind) != kEditorEffect) {
          vcl::testkit::Click(&w, c.X + 60, c.Y + 3);
        }
      }
      w.Po_MixModeClick(w.PM_MixMode->Items()->Items((layer + round) % kMixModes));
    }
    vcl::testkit::Click(&w, kHeaderLeft[3] + 30, 14);  // Clear
  }
  stop = true;
  audio.join();
  EXPECT_EQ(LoadRelaxed(synth.State.MixMode), 1);  // the defaults' Stereo after Clear
}

// The program Library copies the live block (its snapshot, every store)
// while the audio side's controllers write fields of it, and recalls
// programs into it meanwhile. The dialog's handlers run without showing it.
struct LibraryEntries {
  static inline LayerModule<KalvexEngine>* synth = nullptr;
  static void TW_STDCALL SetData(void* block, int32_t size) { synth->EntrySetData(block, size); }
  static void TW_STDCALL GetData(void** block, int32_t* size) { synth->EntryGetData(block, size); }
};

TEST_F(LayerWindowThreads, TheLibraryCopiesTheBlockWhileControllersWriteIt) {
  LayerModule<KalvexEngine> lib{kKalvex};
  LibraryEntries::synth = &lib;
  lib.StartUp(&LibraryEntries::SetData, &LibraryEntries::GetData);
  const std::string folder = home.Path() + "plugin/Kalvexprograms/";
  std::filesystem::create_directories(folder + "user");
  std::vector<float> left(256), right(256);
  float* chans[2] = {left.data(), right.data()};
  lib.EntryPostWave(chans, 48000, 2, 256);  // the rate

  std::atomic<bool> stop{false};
  std::thread audio([&] {
    for (uint32_t i = 0; !stop.load(); ++i) {
      lib.EntryPostMIDIMessage(0xB0 | 7u << 8 | (i % 128) << 16);  // Master Level, in the block
      if (i % 64 == 0) lib.EntryPostMIDIMessage(0xB0 | 121u << 8);  // the defaults, in the block
      lib.EntryPostMIDIMessage(0x90 | (36 + i % 48) << 8 | 100u << 16);
      lib.EntryPostWave(chans, 48000, 2, 256);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  auto* d = vcl::CreateForm<plug::files::TFo_PlugLib>(nullptr);
  d->InitFolder(folder, ".kalvex", &LibraryEntries::SetData, &LibraryEntries::GetData);
  d->RefreshBanks();
  EXPECT_EQ(d->Snapshot().size(), static_cast<size_t>(kLayerPatchSize));
  for (int round = 0; round < 30; ++round) {
    d->Ed_Store->SetText("p" + std::to_string(round % 3));
    d->Bu_Store->OnClick(d->Bu_Store);
    d->Li_Recall->SetItemIndex(round % d->Li_Recall->Items()->Count());
    d->Li_Recall->OnClick(d->Li_Recall);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  d->Bu_Cancel->OnClick(d->Bu_Cancel);
  d->Free();
  stop = true;
  audio.join();
  for (const char* name : {"p0", "p1", "p2"}) {
    EXPECT_EQ(std::filesystem::file_size(folder + "user/" + name + ".kalvex"), static_cast<uintmax_t>(kLayerPatchSize))
        << name;
  }
  lib.EntryDestroy();
  LibraryEntries::synth = nullptr;
}

// A 32-bit field that the audio side's thread flips between two values with
// no byte alike: the first effect record's type, 2 as the effect editor
// writes it and -1 by controller 121. The Library's copy of the block (its
// snapshot, what it stores) and the effect editor's copy of the record hold
// one of the two, never a mix of their bytes.
TEST_F(LayerWindowThreads, CopiesTakeTheEffectTypeWhole) {
  LayerModule<KalvexEngine> lib{kKalvex};
  LibraryEntries::synth = &lib;
  lib.StartUp(&LibraryEntries::SetData, &LibraryEntries::GetData);
  std::vector<float> left(256), right(256);
  float* chans[2] = {left.data(), right.data()};
  lib.EntryPostWave(chans, 48000, 2, 256);  // the rate
  EffectRecord& record = *lib.EffectRecordAt(0);
  constexpr size_t kTypeAt = offsetof(TLayerSynthPatch, Effect1) + offsetof(EffectRecord, EffectType);
  const auto whole = [](int32_t v) { return v == 2 || v == -1; };

  std::atomic<bool> stop{false};
  std::atomic<uint32_t> passes{0};  // relaxed: no reading of it may order the two sides
  std::thread audio([&] {
    for (uint32_t i = 0; !stop.load(); ++i) {
      if (i % 2 == 0) {
        StoreRelaxed(record.EffectType, int32_t{2});
      } else {
        lib.EntryPostMIDIMessage(0xB0 | 121u << 8);
      }
      passes.store(i + 1, std::memory_order_relaxed);
    }
  });
  while (passes.load(std::memory_order_relaxed) < 2) std::this_thread::yield();
  auto* d = vcl::CreateForm<plug::files::TFo_PlugLib>(nullptr);
  int mixed = 0;
  int32_t type = 0;
  for (int round = 0; round < 600 || passes.load(std::memory_order_relaxed) < 600; ++round) {
    d->InitFolder(home.Path(), ".kalvex", &LibraryEntries::SetData, &LibraryEntries::GetData);
    ASSERT_EQ(d->Snapshot().size(), static_cast<size_t>(kLayerPatchSize));
    std::memcpy(&type, d->Snapshot().data() + kTypeAt, 4);
    if (!whole(type)) ++mixed;
    if (round % 20 == 0) {
      auto* e = vcl::CreateForm<TFo_SynthSE>(nullptr, SynthEffectTypes());
      e->SynthEffect = reinterpret_cast<uint8_t*>(&record);
      e->FormShow(e);
      std::memcpy(&type, e->OldEffect.data() + offsetof(EffectRecord, EffectType), 4);
      if (!whole(type)) ++mixed;
      e->Free();
    }
  }
  d->Free();
  stop = true;
  audio.join();
  EXPECT_EQ(mixed, 0) << "last seen " << type;
  lib.EntryDestroy();
  LibraryEntries::synth = nullptr;
}

}  // namespace
}  // namespace tw::layer::test
