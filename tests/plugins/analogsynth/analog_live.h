#pragma once
// One analog synth's module run in-process with its window, for the window
// and thread tests: a fresh program and registry folder, started as the
// library starts (its own SetData and GetData, and the Library's GetData, bound
// as the library binds them; one live module at a time), and a first call at
// 48000 Hz.

#include <memory>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/analogsynth/library/analog_editor.h"
#include "plugins/common/analogsynth/library/analog_module.h"
#include "tests/plugins/analogsynth/analog_test_support.h"
#include "tests/support/temp_home.h"

namespace tw::analog::test {

inline TAnalogModuleBase* g_liveAnalog = nullptr;
inline void TW_STDCALL LiveAnalogSetData(void* block, int32_t size) { g_liveAnalog->EntrySetData(block, size); }
inline void TW_STDCALL LiveAnalogGetData(void** block, int32_t* size) { g_liveAnalog->EntryGetData(block, size); }
inline void TW_STDCALL LiveAnalogLibraryGetData(void** block, int32_t* size) {
  g_liveAnalog->LibraryGetData(block, size);
}

inline const char* KindName(TAnalogKind kind) { return SectionName(kind); }

struct LiveAnalog {
  explicit LiveAnalog(TAnalogKind kind) : config(home) {
    vcl::testkit::EnsureApplication();
    if (kind == TAnalogKind::Pelmor) {
      module = std::make_unique<TAnalogModule<TPelmorEngine>>(kPelmor, kind);
    } else {
      module = std::make_unique<TAnalogModule<TQuilletEngine>>(kQuillet, kind);
    }
    g_liveAnalog = module.get();
    module->SetLibraryGetData(&LiveAnalogLibraryGetData);
    module->StartUp(&LiveAnalogSetData, &LiveAnalogGetData);
    Block(1);
  }
  ~LiveAnalog() {
    module->EntryDestroy();
    vcl::testkit::ProcessEvents();
    g_liveAnalog = nullptr;
  }
  TFo_VeskDisp& Window() const { return *module->Window(); }
  void Show() {
    module->EntryShow();
    vcl::testkit::ProcessEvents();
  }
  // One PostWave of frames into two zeroed channels.
  void Block(int frames = 256) {
    std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
    float* chans[2] = {l.data(), r.data()};
    module->EntryPostWave(chans, 48000, 2, frames);
  }
  void Midi(uint32_t status, uint32_t d1, uint32_t d2) { module->EntryPostMIDIMessage(Msg(status, d1, d2)); }
  float Value(int i) const { return Window().Value(i); }

  tw::test::TempHome home;
  tw::test::TempConfig config;
  std::unique_ptr<TAnalogModuleBase> module;
};

}  // namespace tw::analog::test
