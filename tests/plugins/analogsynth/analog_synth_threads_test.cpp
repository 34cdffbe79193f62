// Pelmor and Quillet under both sides at once: an audio thread plays notes,
// controllers and bends and renders, while the user-interface thread edits
// values in the window, replaces the whole patch, copies it as the Library
// does, and at last destroys the library under a running audio side.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/analogsynth/library/analog_editor.h"
#include "plugins/common/analogsynth/library/analog_module.h"
#include "tests/plugins/analogsynth/analog_test_support.h"
#include "tests/plugins/synth_threads_support.h"
#include "tests/support/temp_home.h"

namespace tw::analog {
namespace {

// The library's own SetData and GetData, as its exports hand them to the
// Library; the tests run one module at a time.
TAnalogModuleBase* gModule = nullptr;
void TW_STDCALL SetDataThunk(void* block, int32_t size) { gModule->EntrySetData(block, size); }
void TW_STDCALL GetDataThunk(void** block, int32_t* size) { gModule->EntryGetData(block, size); }

template <class TEngine>
void RunBothSides(const plug::TPlugDescription& description, TAnalogKind kind) {
  test::TempHome home;
  setenv("XDG_CONFIG_HOME", home.File("config").c_str(), 1);
  vcl::testkit::EnsureApplication();
  TAnalogModule<TEngine> module(description, kind);
  gModule = &module;
  module.StartUp(&SetDataThunk, &GetDataThunk);
  TFo_VeskDisp* window = module.Window();
  ASSERT_NE(window, nullptr);

  std::vector<float> left(256), right(256);
  float* chans[2] = {left.data(), right.data()};
  const auto render = [&] { module.EntryPostWave(chans, 48000, 2, 256); };
  render();  // the rate

  std::atomic<bool> done{false};
  std::thread audio([&] {
    const uint32_t controllers[] = {1, 7, 74, 120, 121};
    for (uint32_t i = 0; i < 1500; ++i) {
      const uint32_t key = 36 + i % 48;
      module.EntryPostMIDIMessage(Msg(0x90, key, 1 + i % 127));
      module.EntryPostMIDIMessage(Msg(0xB0, controllers[i % 5], i % 128));
      module.EntryPostMIDIMessage(Msg(0xE0, i % 128, (i * 7) % 128));
      render();
      module.EntryPostMIDIMessage(Msg(i % 2 ? 0x80 : 0x90, key, 0));
      if (i % 3 == 0) render();
    }
    done = true;
  });
  uint8_t copy[kPatchSize];
  for (int round = 0; !done; ++round) {
    const int index = round % kSettingCount;
    if (index != kMasterOn) window->EditValue(index, static_cast<float>(round % 11) / 10.0f);
    if (round % 7 == 0) {
      const TFactoryPreset& p = FactoryPreset(kind, round % FactoryPresetCount(kind));
      WritePatch(p.Patch, copy);
      module.EntrySetData(copy, kPatchSize);
    }
    void* live = nullptr;
    int32_t size = 0;
    module.EntryGetData(&live, &size);
    ASSERT_EQ(size, kPatchSize);
    WritePatch(*static_cast<const TAnalogSynthPatch*>(live), copy);  // the Library's copy
    window->TakeRedrawRequest();
  }
  audio.join();

  // Every note-on had its note-off: once the releases have run, nothing sounds.
  window->EditValue(kMasterOn, 1);
  for (int i = 0; i < 48000 * 8 / 256; ++i) render();
  EXPECT_EQ(module.Engine().SoundingVoices(), 0);

  // Destroy under a running audio side.
  tw::test::DestroyUnderRunningAudio(module);
  gModule = nullptr;
  unsetenv("XDG_CONFIG_HOME");
}

TEST(AnalogSynthThreads, PelmorBothSides) { RunBothSides<TPelmorEngine>(kPelmor, TAnalogKind::Pelmor); }

TEST(AnalogSynthThreads, QuilletBothSides) { RunBothSides<TQuilletEngine>(kQuillet, TAnalogKind::Quillet); }

}  // namespace
}  // namespace tw::analog
