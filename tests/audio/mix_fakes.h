/*
 * FakeEngineSeam, FakePluginHost and FakeEffectStates record each call they receive as text in a
 * public list, and they answer queries from fields a test can set. MixFixture builds a real
 * Sequencer and AudioProject over one EngineShared. It hands the seam and the effect recorder to
 * the sequencer as services, while the project takes the plug-in host directly. Because the seam's
 * suspend and resume write that same EngineShared state, a test sees the engine closed between the
 * two calls unless it sets closeOnSuspend to false.
 */
#pragma once
// Recording stand-ins for the parts the audio mix model calls elsewhere: the
// engine (suspend, resume, devices), the plug-in host and the effect states;
// and a sequencer of the fixture's own for the project to serve.

#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio_project.h"
#include "audio/effect_runtime.h"
#include "audio/plugin_host.h"
#include "core/ports/midi_out_ports.h"
#include "core/sequencer.h"
#include "core/services.h"
#include "core/song/song_model.h"
#include "tests/support/temp_home.h"

namespace tw::test {

class FakeEngineSeam : public SequencerEngine {
 public:
  explicit FakeEngineSeam(EngineShared& engine) : engine_(engine) {}

  void SuspendPlaying(bool wait) override {
    calls.push_back(wait ? "Suspend(true)" : "Suspend(false)");
    // Remembers whether the engine was open, so ResumePlaying reopens only an engine that this
    // suspend closed. Each suspend overwrites the flag.
    reopen_ = engine_.EngineOpen();
    if (closeOnSuspend && reopen_) engine_.AEngineState.store(kEngineClosed);
  }
  void ResumePlaying() override {
    calls.push_back("Resume");
    if (closeOnSuspend && reopen_) engine_.AEngineState.store(kEngineOpen);
  }
  // With the default of -1, no output is usable.
  bool IsOutputUsable(int output) override { return output == usableOutput; }
  // Fixed answers: three inputs named "In 0" to "In 2" and two outputs, with only input slot 0
  // reporting open.
  int WaveInDeviceCount() override { return 3; }
  int WaveOutDeviceCount() override { return 2; }
  std::string WaveInDeviceName(int device) override { return "In " + std::to_string(device); }
  std::string WaveOutDeviceName(int device) override { return "Out " + std::to_string(device); }
  bool IsWaveInDeviceOpen(int slot) override { return slot == 0; }

  // Counts exact matches only, so "Suspend(true)" and "Suspend(false)" are counted separately.
  int Count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call;
    return n;
  }

  std::vector<std::string> calls;
  bool closeOnSuspend = true;
  int usableOutput = -1;

 private:
  EngineShared& engine_;
  bool reopen_ = false;
};

// Plug-in instances are told apart by their Hide entry, one function per
// instance number.
inline int gHides[8];
// Each instantiation has its own address and its own counter, so a test can tell which instance's
// Hide ran. LoadPlugin hands these out by copy number modulo 8, so the ninth load shares the first
// one's counter.
template <int N>
void TW_STDCALL FakeHide() {
  ++gHides[N];
}
inline std::string gLastText;
inline void TW_STDCALL FakeSetText(const char* text) { gLastText = text; }

class FakePluginHost : public PluginHost {
 public:
  struct Entry {
    std::string path, longName;
    int synth;
  };
  std::vector<Entry> registry;
  std::vector<TPlugRec> copies;
  std::vector<std::string> loads;    // "path copy"
  std::vector<std::string> unloads;  // LoadedPath
  int nextCopy = 0;

  int PluginCount() const override { return static_cast<int>(registry.size()); }
  std::string GetPluginPath(int i) const override { return registry[static_cast<size_t>(i)].path; }
  std::string GetPluginLongName(int i) const override { return registry[static_cast<size_t>(i)].longName; }
  int32_t PluginIsSynth(int i) const override { return registry[static_cast<size_t>(i)].synth; }
  bool LoadPlugin(TPlugRec& rec, std::string_view path, bool makeCopy) override {
    loads.push_back(std::string(path) + (makeCopy ? " copy" : ""));
    rec.LibraryPath = path;
    // nextCopy only grows, so every load gets a new LoadedPath, even after unloads.
    rec.LoadedPath = "plugtemp/plug" + std::to_string(nextCopy) + ".dll";
    rec.Hide = kHides[nextCopy % 8];
    rec.SetText = FakeSetText;
    rec.Loaded = 1;
    ++nextCopy;
    // The copy is stored after every field is set, so PluginCopy returns the same record the
    // caller got.
    copies.push_back(rec);
    return true;
  }
  bool UnloadPlugin(TPlugRec& rec, bool deleteCopy) override {
    unloads.push_back(rec.LoadedPath.Str() + (deleteCopy ? " delete" : ""));
    // Every copy with that LoadedPath is dropped whatever deleteCopy says; the flag shows only in
    // unloads.
    std::erase_if(copies, [&](const TPlugRec& c) { return c.LoadedPath == rec.LoadedPath; });
    return true;
  }
  int PluginCopyCount() const override { return static_cast<int>(copies.size()); }
  TPlugRec PluginCopy(int i) const override { return copies[static_cast<size_t>(i)]; }

  static constexpr TPlugVoidProc kHides[8] = {FakeHide<0>, FakeHide<1>, FakeHide<2>, FakeHide<3>,
                                              FakeHide<4>, FakeHide<5>, FakeHide<6>, FakeHide<7>};
};

class FakeEffectStates : public EffectRuntime {
 public:
  // Entries such as "SetupIE 2 1" or "FreeSE 0 3 1", in call order; the slot contents passed in
  // are not kept.
  std::vector<std::string> calls;
  void FreeIE(int t, int s) override { calls.push_back("FreeIE " + std::to_string(t) + " " + std::to_string(s)); }
  void SetupIE(int t, int s, const TEffectSlot&) override {
    calls.push_back("SetupIE " + std::to_string(t) + " " + std::to_string(s));
  }
  void FreeSE(int b, int s, int p) override {
    calls.push_back("FreeSE " + std::to_string(b) + " " + std::to_string(s) + " " + std::to_string(p));
  }
  void SetupSE(int b, int s, const TEffectSlot&, int p) override {
    calls.push_back("SetupSE " + std::to_string(b) + " " + std::to_string(s) + " " + std::to_string(p));
  }
};

// A project with its own control block, serving a sequencer of its own, with
// the fakes handed over as the sequencer's services.
struct MixFixture {
  // Members are built in this order, so engine, song and ports exist before the sequencer that
  // takes them, and the sequencer exists before the project that points at it.
  EngineShared engine;
  Song song;
  MidiOutPorts ports;
  Sequencer sequencer{song, engine, ports};
  FakeEngineSeam seam{engine};
  FakePluginHost host;
  FakeEffectStates effects;
  AudioProject project{engine, &sequencer, &host};

  // Only the engine and effects services are set here.
  MixFixture() { sequencer.SetServices({.engine = &seam, .effects = &effects}); }
  // Call this when the engine must count as open; the seam's suspend closes and reopens only an
  // open engine.
  void Open() { engine.AEngineState.store(kEngineOpen); }
};

// The folder "takes" made in home and made the project's audio folder.
inline void UseTakesFolder(AudioProject& project, const TempHome& home) {
  std::filesystem::create_directory(home.Path() + "takes");
  project.SetAudioFolder(home.Path() + "takes");
}

}  // namespace tw::test
