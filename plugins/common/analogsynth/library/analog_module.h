#pragma once
// The plug-in glue of the analog synths Pelmor and Quillet on the library
// shell: the live patch is the state block; the engine renders inside the
// shell's audio pass; MIDI that arrives while the user-interface side holds
// the synth waits in the MIDI gate; every block that enters passes the
// library's check; the editor window TFo_VeskDisp carries the patch routines.
//
// Threads: the user-interface side replaces the whole patch only inside the
// shell's exclusive section (SetData, the Library's recall and Cancel, Load,
// Clear); single values (window edits) and every read outside it use relaxed
// atomic accesses. A controller that changes a patch value recalculates on
// the audio side, inside the pass, without waiting, and only raises a redraw
// request for the window.

#include "plugins/common/analogsynth/analog_engine.h"
#include "plugins/common/shell/plug_exports.h"
#include "plugins/common/shell/plug_shell.h"
#include "plugins/common/synthground/synth_module.h"

namespace tw::analog {

class TFo_VeskDisp;

class TAnalogModuleBase : public TSynthModuleOf<TAnalogSynthPatch> {
 public:
  TAnalogModuleBase(const plug::TPlugDescription& description, TAnalogKind kind);

  virtual TAnalogEngine& Engine() = 0;
  TAnalogKind Kind() const { return kind_; }
  TFo_VeskDisp* Window() const;

  // The GetData the window hands to the registry preset Library: the Library
  // copies what it is given outside any hold, while controllers may write the
  // live patch, so it gets a copy taken field by field with relaxed loads
  // (user-interface thread). Each library binds its own routine
  // (TW_ANALOG_LIBRARY), which calls LibraryGetData.
  void LibraryGetData(void** block, int32_t* size);
  TPlugGetDataProc LibraryGetDataProc() const { return libraryGetData_; }
  bool SetLibraryGetData(TPlugGetDataProc proc) {
    libraryGetData_ = proc;
    return true;
  }

 protected:
  void InitDefaults() override;
  void CheckState(TAnalogSynthPatch& block) override { CheckPatch(block); }
  bool Rebuild(int32_t rate, bool mayAllocate) override;
  void Process(plug::TWavBuffer* channels, int channelCount) override;
  // One message applied by the engine, with what it asks for.
  void ApplyMidi(uint32_t msg) override;
  void FreeDsp() override;
  plug::TPlugEditor* CreateEditor() override;

 private:
  TAnalogKind kind_;
  TPlugGetDataProc libraryGetData_ = nullptr;
  uint8_t libraryCopy_[kPatchSize] = {};
};

template <class TEngine>
class TAnalogModule : public TAnalogModuleBase {
 public:
  TAnalogModule(const plug::TPlugDescription& description, TAnalogKind kind)
      : TAnalogModuleBase(description, kind), engine_(State) {}
  TAnalogEngine& Engine() override { return engine_; }
  TEngine& OwnEngine() { return engine_; }

 private:
  TEngine engine_;
};

}  // namespace tw::analog

// At file scope of a synth library's main source: the module object and the
// exports (TW_PLUG_LIBRARY, 18 entries), and the Library's GetData bound to
// the module.
#define TW_ANALOG_LIBRARY(ModuleClass)                                                   \
  TW_PLUG_LIBRARY(ModuleClass, 18)                                                       \
  static void TW_STDCALL twAnalogLibraryGetData(void** block, int32_t* size) {           \
    twPlugModule.LibraryGetData(block, size);                                            \
  }                                                                                      \
  [[maybe_unused]] static const bool twAnalogLibraryBound =                              \
      twPlugModule.SetLibraryGetData(&twAnalogLibraryGetData);
