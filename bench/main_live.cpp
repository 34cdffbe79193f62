// The main window's check timer: one idle tick (nothing changed since the
// last one) with every control-bar panel, the metronome switches and a
// master level meter of one output shown, on the real window, song and
// engine. The goal is under 1 % of the 20 ms timer interval (200 us); the
// counter "of_interval_pct" gives the share.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "core/services.h"
#include "core/sequencer.h"
#include "effects/effect_states.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/main/main_window.h"
#include "shell/program_shell.h"

namespace tw {
namespace {

class BenchMain : public TMain {
 public:
  explicit BenchMain(MainContext context) : TMain(vcl::Application, std::move(context)) {}
  void Tick() { Ti_CheckTimer(Ti_Check); }
};

void BM_IdleCheckTimerTick(benchmark::State& state) {
  // A fresh program folder of its own, removed at the end.
  char folder[] = "/tmp/tw_bench_main_XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  setenv("TONWERK_HOME", (std::string(folder) + "/").c_str(), 1);
  vcl::testkit::EnsureApplication();
  vcl::testkit::TakeMessageBoxes();
  ProgramShell shell;
  MainContext context;
  context.startSequencer = [&shell] {
    AddAudioEngineSteps();
    InitSequencer({.engine = &LiveAudioEngine(), .shell = &shell, .effects = &LiveEffectStates()});
  };
  context.shell = &shell;
  auto* m = new BenchMain(std::move(context));
  m->DoCreate();
  m->FormShow(m);
  vcl::testkit::ProcessEvents();
  // The timer runs from here by hand only.
  for (vcl::TPanel* p : {m->Pa_NoteNum, m->Pa_Spectrum, m->Pa_Sig, m->Pa_CPU, m->Pa_Metro, m->Pa_Screen}) {
    p->SetVisible(true);
  }
  m->PB_Level->SetVisible(true);
  m->LevelMeter.Built = true;
  m->LevelMeter.MeterMasters = {0};
  m->LevelMeter.MeterColumns = 2;
  m->BuildLevelMeterImages();
  m->Tick();
  m->Tick();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) m->Tick();
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  state.counters["of_interval_pct"] =
      spent.count() / static_cast<double>(std::max<int64_t>(1, state.iterations())) / 20e-3 * 100.0;
  m->Close();
  vcl::testkit::ProcessEvents();
  m->Free();
  vcl::testkit::ProcessEvents();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_IdleCheckTimerTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
