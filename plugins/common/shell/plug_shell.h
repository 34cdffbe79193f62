#pragma once
// The plug-in library shell: everything a plug-in library of the program is
// built on. One include:
//
//   plug_description.h  TPlugDescription (what a library says about itself)
//                       and the table of the nineteen libraries
//   plug_module.h       TPlugModule / TPlugModuleOf<TBlock>: the module state
//                       and the common behaviour of every entry point
//   plug_guard.h        the busy and hold guard between the audio side and
//                       the user-interface side
//   plug_editor.h       TPlugEditor: the editor window shell
//   plug_exports.h      TW_PLUG_LIBRARY: the export glue and the start-up
//   effectlib.h         TWavBuffer and TEffect
//   pluglib.h           the registry preset Library (ShowPlugLibrary) and
//                       the factory presets
//
// A whole small effect library (CMake: tw_add_plugin(Gainy SOURCES gainy.cpp
// DEPS tw_plug_shell OUTPUT_DIR ${TW_BIN_DIR}/plugin/Effects)):
//
//   #include "plugins/common/shell/plug_shell.h"
//
//   #pragma pack(push, 1)
//   struct TGainyParams { float Gain; uint8_t Power; uint8_t Reserved[3]; };
//   #pragma pack(pop)
//
//   class TGainy : public tw::plug::TPlugModuleOf<TGainyParams> {
//    public:
//     static constexpr tw::plug::TPlugDescription kDescription{
//         .Name = "Gainy", .PlugName = "Gainy|Gainy", .Version = 100, .Exports = 15,
//         .PostWaveChannels = tw::plug::ChannelCounts({1, 2}),
//         .PostWaveDataChannels = tw::plug::ChannelCounts({1, 2}),
//         .BlockType = "TGainyParams", .BlockSize = 8, .PowerByte = 4,
//         .RegistrySection = "Gainy"};
//     // (a library of the program takes its description from the table:
//     //  = tw::plug::LibraryDescription("Amberhall");)
//     TGainy() : TPlugModuleOf(kDescription) {}
//
//    protected:
//     void InitDefaults() override { State = {1.0f, 1, {}}; }
//     // Every entering block is clamped here first (any bytes may come).
//     void CheckState(TGainyParams& b) override {
//       if (!(b.Gain >= 0.0f && b.Gain <= 4.0f)) b.Gain = 1.0f;
//     }
//     // Derived settings only; the audio side never reads State.
//     bool Rebuild(int32_t rate, bool mayAllocate) override { gain_ = State.Gain; return true; }
//     void Process(tw::plug::TWavBuffer* ch, int n) override {
//       for (int c = 0; c < n; ++c) ch[c].Scale(gain_);
//     }
//     tw::plug::TPlugEditor* CreateEditor() override;  // optional: a window of its own,
//                                                      // derived from TPlugEditor
//    private:
//     float gain_ = 1.0f;
//   };
//
//   TW_PLUG_LIBRARY(TGainy, 15)   // at file scope, last in the main source
//
// The editor (derived from TPlugEditor) changes the block only through
// Module().Edit([&] { ... }) (the audio side is held off meanwhile, then the
// DSP is rebuilt and PlugChanged raised); its power button calls
// TogglePower(), its library button OpenLibrary(). A DSP whose objects
// depend on the rate makes them in CreateDsp for rates up to kMaxStartRate,
// so that a rate change seen on the audio side can rebuild there; Rebuild
// answers false when mayAllocate is false and it would need new memory.
// The guard's rules, the hooks and the threads: plug_module.h.

#include "platform/os/plugin_abi.h"
#include "plugins/common/effectlib/effectlib.h"
#include "plugins/common/preset/pluglib.h"
#include "plugins/common/shell/plug_description.h"
#include "plugins/common/shell/plug_editor.h"
#include "plugins/common/shell/plug_exports.h"
#include "plugins/common/shell/plug_guard.h"
#include "plugins/common/shell/plug_module.h"
