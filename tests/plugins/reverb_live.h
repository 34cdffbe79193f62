#pragma once
// One reverb library's module run in-process with its editor window, for the
// editor and thread tests: started as the library starts, given a first call
// at 48000 Hz, and reached by the preset Library through its own SetData and
// GetData (one live module at a time).

#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/reverb/plugin/reverb_editor.h"
#include "plugins/common/reverb/plugin/reverb_module.h"
#include "tests/plugins/reverb_test_support.h"

namespace tw::reverb::test {

// The Library reaches the module through its own entries.
inline TReverbModule* g_live = nullptr;
inline void TW_STDCALL LiveSetData(void* block, int32_t size) { g_live->EntrySetData(block, size); }
inline void TW_STDCALL LiveGetData(void** block, int32_t* size) { g_live->EntryGetData(block, size); }

// One library's module in-process, with its editor.
struct LiveReverb {
  explicit LiveReverb(TReverbKind kind)
      : module(*plug::FindPlugLibrary(ReverbName(kind)), kind, MakeReverb(kind)) {
    g_live = &module;
    module.StartUp(LiveSetData, LiveGetData);
    Block first(MainChannels(kind), 1);
    module.EntryPostWave(const_cast<float**>(first.Data()), 48000, first.Channels(), 1);
  }
  ~LiveReverb() {
    module.EntryDestroy();
    vcl::testkit::ProcessEvents();
    g_live = nullptr;
  }
  TReverbEditor& Editor() { return *static_cast<TReverbEditor*>(module.Editor()); }
  TReverbParams& State() { return module.State; }
  void Show() {
    module.EntryShow();
    vcl::testkit::ProcessEvents();
  }
  void Post(Block& b) { module.EntryPostWave(const_cast<float**>(b.Data()), 48000, b.Channels(), b.Frames()); }
  void Set(const TReverbParams& p) {
    uint8_t block[kReverbBlockSize];
    p.Encode(block);
    module.EntrySetData(block, sizeof block);
  }

  TReverbModule module;
};

}  // namespace tw::reverb::test
