// The synths as the program runs them: built libraries loaded through its
// plug-in host, 48 kHz, 256-frame blocks into two channels (Kalvex's 6.1
// patch into seven). The counter "core" is the share of one core the synth
// takes in real time (1 % = 208 ns a frame); "allocations" counts the
// allocations made inside PostWave and PostMIDIMessage, which must stay 0.
// Kalvex's goals: 64 voices of the default patch at most 5 %, 16 voices of a
// heavy patch (four layers, every unit and LFO, 6.1 panning with envelopes)
// at most 30 %, a recalculation that changes no wave (a controller, a drag)
// at most 20 µs with those 16 voices sounding. Dorine, the string-model
// synth on the same engine, is measured beside it: 64 voices of its default
// patch, and 16 voices of a heavy patch (four layers, every loss stage, pitch
// envelope and LFO, the filter with its LFOs, 6.1 panning with envelopes).
// Noramb, the sample player: 64 voices of a 16-bit stereo sample, at its
// root key (whole frames, steady level) and spread over other pitches with a
// decay (interpolated, the gain stepped every sample).
//
// The drag step of the synth window: a value changed and the recalculation
// run with 16 Pelmor voices sounding, which holds the audio side off (a
// PostWave that meets the hold renders nothing for its block; the goal is at
// most 30 µs). Measured twice: on Pelmor's module in this process, the value
// stored and the recalculation alone (the hold lies inside it); and on the
// loaded library, a knob dragged one pixel through the window layer (the whole
// step: the mouse event, the knob redrawn, the recalculation).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/counting_allocator.h"
#include "bench/sox_run.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/analogsynth/analog_layout.h"
#include "plugins/common/analogsynth/analog_patch.h"
#include "plugins/common/analogsynth/library/analog_editor.h"
#include "plugins/common/analogsynth/library/analog_module.h"
#include "plugins/common/layersynth/dorine_engine.h"
#include "plugins/common/layersynth/kalvex_engine.h"
#include "plugins/common/layersynth/library/layer_module.h"
#include "plugins/common/sampleplayer/sample_player.h"
#include "plugins/common/synthground/relaxed.h"
#include "plugins/common/synthground/harness/synth_harness.h"

namespace tw {
namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 256;
constexpr double kFrameNs = 1e9 / kRate;

// The synth at 48 kHz, the count of allocations at 0; false (the benchmark
// skipped) when it did not load.
bool Start(benchmark::State& state, TSynthHarness& h) {
  bench::ResetAllocations();
  if (!h.Loaded()) {
    state.SkipWithError(h.Failure().c_str());
    return false;
  }
  // The counter sees the library's allocations: a long caption allocates.
  bench::CountAllocations(true);
  h.Rec().SetText("a caption longer than any string kept without an allocation of its own");
  bench::CountAllocations(false);
  if (bench::Allocations() == 0) {
    state.SkipWithError("the counting allocator does not see the library's allocations");
    return false;
  }
  bench::ResetAllocations();
  h.SetRate(kRate);
  return true;
}

void ReportAllocations(benchmark::State& state) {
  state.counters["allocations"] = static_cast<double>(bench::Allocations());
  if (bench::Allocations() != 0) state.SkipWithError("PostWave or PostMIDIMessage allocated");
}

// Renders blocks for the benchmark's iterations, counting allocations.
void RenderBlocks(benchmark::State& state, TSynthHarness& h, int channels = 2) {
  std::vector<std::vector<float>> buffers(static_cast<size_t>(channels), std::vector<float>(kBlock));
  std::vector<float*> chans;
  for (auto& b : buffers) chans.push_back(b.data());
  double cpu = 0;
  for (auto _ : state) {
    bench::CountAllocations(true);
    const double start = bench::ThreadCpuSeconds();
    h.PostWave(chans.data(), channels, kBlock);
    cpu += bench::ThreadCpuSeconds() - start;
    bench::CountAllocations(false);
    benchmark::DoNotOptimize(chans[0]);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["core"] = 100.0 * cpu / (static_cast<double>(state.iterations()) * kBlock / kRate);
  ReportAllocations(state);
}

void Send(TSynthHarness& h, uint32_t status, uint32_t d1, uint32_t d2) {
  bench::CountAllocations(true);
  h.Midi(status, d1, d2);
  bench::CountAllocations(false);
}

// Sixteen voices of Pelmor's default patch, held.
void BM_Pelmor16Voices(benchmark::State& state) {
  TSynthHarness h("Pelmor");
  if (!Start(state, h)) return;
  for (uint32_t k = 0; k < 16; ++k) Send(h, 0x90, 48 + k, 100);
  RenderBlocks(state, h);
}
BENCHMARK(BM_Pelmor16Voices)->Unit(benchmark::kMicrosecond);

// Quillet's voice with every unit on: both oscillators, AM, FM, filter with
// its LFOs, vibrato and warp LFOs running.
void BM_QuilletEveryUnit(benchmark::State& state) {
  TSynthHarness h("Quillet");
  if (!Start(state, h)) return;
  void* live = nullptr;
  int32_t size = 0;
  h.Rec().GetData(&live, &size);
  analog::TAnalogSynthPatch p{};
  analog::ReadPatch(live, analog::kPatchSize, p);
  for (int i : {analog::kOsc2On, analog::kAmOn, analog::kFmOn, analog::kFilterOn}) p.Values[i] = 1;
  p.Values[analog::kResonanceLfo + 1] = 0.3f;
  uint8_t bytes[analog::kPatchSize];
  analog::WritePatch(p, bytes);
  h.Rec().SetData(bytes, analog::kPatchSize);
  Send(h, 0xB0, 1, 127);  // vibrato
  Send(h, 0xB0, 2, 127);  // warp LFOs
  Send(h, 0xD0, 64, 0);
  Send(h, 0x90, 60, 100);
  RenderBlocks(state, h);
}
BENCHMARK(BM_QuilletEveryUnit)->Unit(benchmark::kMicrosecond);

// A note-on, its note-off and a controller that recalculates, as the host
// sends them between blocks.
void BM_PelmorMidiMessages(benchmark::State& state) {
  TSynthHarness h("Pelmor");
  if (!Start(state, h)) return;
  std::vector<float> left(kBlock), right(kBlock);
  float* chans[2] = {left.data(), right.data()};
  uint32_t k = 0;
  for (auto _ : state) {
    Send(h, 0x90, 40 + k % 40, 100);
    Send(h, 0xB0, 74, k % 128);
    Send(h, 0x80, 40 + k % 40, 0);
    bench::CountAllocations(true);
    h.PostWave(chans, 2, kBlock);
    bench::CountAllocations(false);
    ++k;
  }
  ReportAllocations(state);
}
BENCHMARK(BM_PelmorMidiMessages)->Unit(benchmark::kMicrosecond);

// A fresh program and registry folder for an in-process module, for its life.
class TBenchFolders {
 public:
  TBenchFolders() {
    char pattern[] = "/tmp/tw_bench_XXXXXX";
    if (const char* made = mkdtemp(pattern)) path_ = made;
    for (const char* name : {"TONWERK_HOME", "XDG_CONFIG_HOME"}) {
      const char* was = std::getenv(name);
      saved_.push_back({name, was != nullptr ? was : "", was != nullptr});
      setenv(name, path_.c_str(), 1);
    }
  }
  ~TBenchFolders() {
    for (const Saved& s : saved_) {
      if (s.had) {
        setenv(s.name, s.value.c_str(), 1);
      } else {
        unsetenv(s.name);
      }
    }
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TBenchFolders(const TBenchFolders&) = delete;
  TBenchFolders& operator=(const TBenchFolders&) = delete;

 private:
  struct Saved {
    const char* name;
    std::string value;
    bool had;
  };
  std::string path_;
  std::vector<Saved> saved_;
};

// The Master Tune moved back and forth a pixel at a time (a drag step's value).
float DragStepValue(int step) {
  const int phase = step % 60;
  return 0.5f + static_cast<float>(phase < 30 ? phase : 60 - phase) / 75.0f;
}

// The value stored and the recalculation, on Pelmor's module in this process.
void BM_PelmorDragStepHold(benchmark::State& state) {
  vcl::testkit::EnsureApplication();
  TBenchFolders folders;
  analog::TAnalogModule<analog::TPelmorEngine> pelmor(plug::LibraryDescription("Pelmor"), analog::TAnalogKind::Pelmor);
  pelmor.StartUp(nullptr, nullptr);
  std::vector<float> left(kBlock), right(kBlock);
  float* chans[2] = {left.data(), right.data()};
  pelmor.EntryPostWave(chans, kRate, 2, kBlock);
  for (uint32_t k = 0; k < 16; ++k) pelmor.EntryPostMIDIMessage(0x90 | (48 + k) << 8 | 100u << 16);
  for (int b = 0; b < 8; ++b) pelmor.EntryPostWave(chans, kRate, 2, kBlock);
  if (pelmor.Engine().SoundingVoices() != 16) state.SkipWithError("the voices do not sound");
  analog::TFo_VeskDisp& window = *pelmor.Window();
  int step = 0;
  for (auto _ : state) window.EditValue(analog::kMasterTune, DragStepValue(++step));
  pelmor.EntryDestroy();
  vcl::Application->ProcessMessages();
}
BENCHMARK(BM_PelmorDragStepHold)->Unit(benchmark::kMicrosecond);

// The loaded library's window: its Master Tune knob dragged a pixel at a time
// through the window layer.
void BM_PelmorDragStepWindow(benchmark::State& state) {
  vcl::testkit::EnsureApplication();
  TSynthHarness h("Pelmor");
  if (!Start(state, h)) return;
  for (uint32_t k = 0; k < 16; ++k) Send(h, 0x90, 48 + k, 100);
  h.Render(8 * kBlock);
  h.Rec().Show();
  vcl::testkit::ProcessEvents();
  vcl::TForm* form = nullptr;
  for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
    if (vcl::Screen->Forms(i)->Visible() && vcl::Screen->Forms(i)->ClientWidth() == analog::TFo_VeskDisp::kFaceWidth)
      form = vcl::Screen->Forms(i);
  }
  if (form == nullptr) {
    state.SkipWithError("the window is not shown");
    return;
  }
  const analog::TSynthLayout layout = analog::BuildSynthLayout(analog::TAnalogKind::Pelmor);
  const analog::TSynthControl& tune = layout.Controls[analog::kMasterTune];
  const int x = analog::TFo_VeskDisp::KnobLeft(tune, 0.5f) + 6, y = tune.Y + 6;
  vcl::testkit::MouseDown(form, x, y);
  int step = 0;
  for (auto _ : state) {
    const int phase = ++step % 60;
    vcl::testkit::MouseMove(form, x + (phase < 30 ? phase : 60 - phase), y);
  }
  vcl::testkit::MouseUp(form, x, y);
  h.Rec().Hide();
}
BENCHMARK(BM_PelmorDragStepWindow)->Unit(benchmark::kMicrosecond);

// ---- Kalvex ----------------------------------------------------------------------

// The filter of a heavy layer with both LFOs, and its pan with every
// envelope moving and both LFOs running.
void HeavyFilterAndPan(layer::TFilterParams& f, layer::TPanParams& pan) {
  f.On = 128;
  f.Cutoff = 90;
  f.Reso = 60;
  f.CutoffLFO = {0, 0, 30, 64, 100};
  f.ResoLFO = {51, 10, 30, 64, 70};
  for (layer::TEnvParams* e : {&pan.LR, &pan.FR, &pan.C, &pan.SC, &pan.SW}) {
    e->L[0] = 20;
    e->L[1] = 100;
    e->L[2] = 60;
    e->L[3] = 30;
  }
  pan.LRLfo = {0, 0, 64, 0, 100};
  pan.FRLfo = {26, 64, 64, 0, 80};
}

// Kalvex's heavy patch: every layer on with both oscillators hard-synced, the
// AM and FM units, pitch envelopes and LFOs, the filter with both LFOs, and
// in 6.1 every pan envelope moving and both pan LFOs running.
layer::TLayerSynthPatch HeavyKalvexPatch(const layer::TLayerSynthPatch& base) {
  layer::TLayerSynthPatch p = base;
  for (int l = 0; l < layer::kLayers; ++l) {
    layer::TSynthLayerParams& L = p.Layers[l];
    L.On = 128;
    for (layer::TOscParams* o : {&L.Osc1, &L.Osc2, &L.AM}) {
      o->On = 128;
      o->Wave = static_cast<uint8_t>(26 * (l + 1));
      o->Sync = o == &L.Osc1 ? 0 : 128;
      o->PitchADSR.L[0] = 90;
      o->PitchLFO = {77, 32, 10, 64, 90};
    }
    L.FM.On = 128;
    L.FM.Detune = 60;
    HeavyFilterAndPan(L.Filter, L.Pan);
  }
  p.MixMode = 5;
  return p;
}

// Sixteen voices of a layered synth's heavy patch (made from its block by
// heavy), held, past their attacks.
template <class TEngine, class THeavy>
bool StartHeavy(benchmark::State& state, TSynthHarness& h, THeavy heavy) {
  if (!Start(state, h)) return false;
  void* live = nullptr;
  int32_t size = 0;
  h.Rec().GetData(&live, &size);
  typename TEngine::BlockType p{};
  TEngine::ReadBlock(live, static_cast<size_t>(size), p);
  uint8_t bytes[TEngine::kBlockSize];
  TEngine::WriteBlock(heavy(p), bytes);
  h.Rec().SetData(bytes, TEngine::kBlockSize);
  h.Render(kBlock, 7);  // the block given ends the voices at the next call
  for (uint32_t k = 0; k < 16; ++k) Send(h, 0x90, 48 + k, 100);
  h.Render(16 * kBlock, 7);
  return true;
}

bool StartHeavyKalvex(benchmark::State& state, TSynthHarness& h) {
  return StartHeavy<layer::KalvexEngine>(state, h, HeavyKalvexPatch);
}

void BM_Kalvex64DefaultVoices(benchmark::State& state) {
  TSynthHarness h("Kalvex");
  if (!Start(state, h)) return;
  for (uint32_t k = 0; k < 64; ++k) Send(h, 0x90, 30 + k, 100);
  h.Render(16 * kBlock);
  RenderBlocks(state, h);
}
BENCHMARK(BM_Kalvex64DefaultVoices)->Unit(benchmark::kMicrosecond);

void BM_Kalvex16HeavyVoices(benchmark::State& state) {
  TSynthHarness h("Kalvex");
  if (!StartHeavyKalvex(state, h)) return;
  RenderBlocks(state, h, 7);
}
BENCHMARK(BM_Kalvex16HeavyVoices)->Unit(benchmark::kMicrosecond);

// Controller 74 between blocks: the recalculation on the audio side, with the
// sixteen heavy voices sounding.
void BM_KalvexControllerRecalculation(benchmark::State& state) {
  TSynthHarness h("Kalvex");
  if (!StartHeavyKalvex(state, h)) return;
  uint32_t k = 0;
  for (auto _ : state) Send(h, 0xB0, 74, ++k % 128);
  ReportAllocations(state);
}
BENCHMARK(BM_KalvexControllerRecalculation)->Unit(benchmark::kMicrosecond);

// A window drag on Kalvex's module in this process: the Master Tune byte
// stored and the recalculation run, which holds the audio side off.
void BM_KalvexDragRecalculation(benchmark::State& state) {
  vcl::testkit::EnsureApplication();
  TBenchFolders folders;
  layer::LayerModule<layer::KalvexEngine> kalvex(plug::LibraryDescription("Kalvex"));
  kalvex.StartUp(nullptr, nullptr);
  std::vector<std::vector<float>> buffers(7, std::vector<float>(kBlock));
  float* chans[7];
  for (int c = 0; c < 7; ++c) chans[c] = buffers[static_cast<size_t>(c)].data();
  kalvex.EntryPostWave(chans, kRate, 7, kBlock);
  uint8_t bytes[layer::kLayerPatchSize];
  layer::WriteLayerPatch(HeavyKalvexPatch(kalvex.State), bytes);
  kalvex.EntrySetData(bytes, layer::kLayerPatchSize);
  kalvex.EntryPostWave(chans, kRate, 7, kBlock);
  for (uint32_t k = 0; k < 16; ++k) kalvex.EntryPostMIDIMessage(0x90 | (48 + k) << 8 | 100u << 16);
  for (int b = 0; b < 16; ++b) kalvex.EntryPostWave(chans, kRate, 7, kBlock);
  if (kalvex.Engine().VoiceCount() != 16) state.SkipWithError("the voices do not sound");
  int step = 0;
  for (auto _ : state) {
    StoreRelaxed(kalvex.State.MasterTune, static_cast<uint8_t>(DragStepValue(++step) * 128));
    kalvex.Recalculate();
  }
  kalvex.EntryDestroy();
  vcl::Application->ProcessMessages();
}
BENCHMARK(BM_KalvexDragRecalculation)->Unit(benchmark::kMicrosecond);

// ---- Dorine ----------------------------------------------------------------------

// Dorine's heavy patch: every layer on with every loss stage, the pitch
// envelope and LFO, the filter with both LFOs, and in 6.1 every pan envelope
// moving and both pan LFOs running.
layer::TStringSynthPatch HeavyDorinePatch(const layer::TStringSynthPatch& base) {
  layer::TStringSynthPatch p = base;
  for (int l = 0; l < layer::kLayers; ++l) {
    layer::TStringLayerParams& L = p.Layers[l];
    L.On = 128;
    L.Hit = l % 2 == 0 ? 128 : 0;
    L.Attack0Gain = 100;
    L.ReleaseMuteThreshold = 64;
    L.ReleaseMuteDistance = 40;
    L.LinearDecayGain = 20;
    L.DecayMuteThreshold = 30;
    L.DecayMuteDistance = 20;
    L.AverageGain = 30;
    L.Transpose = static_cast<uint8_t>(40 + 16 * l);
    L.PitchADSR.L[0] = 90;
    L.PitchLFO = {77, 32, 10, 64, 90};
    HeavyFilterAndPan(L.Filter, L.Pan);
  }
  p.MixMode = 5;
  return p;
}

void BM_Dorine64DefaultVoices(benchmark::State& state) {
  TSynthHarness h("Dorine");
  if (!Start(state, h)) return;
  for (uint32_t k = 0; k < 64; ++k) Send(h, 0x90, 30 + k, 100);
  h.Render(16 * kBlock);
  RenderBlocks(state, h);
}
BENCHMARK(BM_Dorine64DefaultVoices)->Unit(benchmark::kMicrosecond);

void BM_Dorine16HeavyVoices(benchmark::State& state) {
  TSynthHarness h("Dorine");
  if (!StartHeavy<layer::DorineEngine>(state, h, HeavyDorinePatch)) return;
  RenderBlocks(state, h, 7);
}
BENCHMARK(BM_Dorine16HeavyVoices)->Unit(benchmark::kMicrosecond);

// Noramb with a 16-bit stereo sample of ten seconds on every key, 64 voices:
// at the root key (pitched 0) or two each on the 32 keys below it with a
// decay (pitched 1); 1800 blocks, so that every voice still sounds at the end.
void BM_Noramb64Voices(benchmark::State& state) {
  TSynthHarness h("Noramb");
  if (!Start(state, h)) return;
  const bool pitched = state.range(0) != 0;
  sampler::TSamplePlayerState s;
  auto sample = std::make_unique<sampler::TSampleData>();
  sample->Frames = 10 * kRate;
  sample->Bits = 16;
  sample->Channels = 2;
  sample->Rate = kRate;
  sample->RootKey = 60;
  sample->Data.resize(static_cast<size_t>(sample->PcmBytes()));
  for (size_t i = 0; i < sample->Data.size(); ++i) sample->Data[i] = static_cast<uint8_t>(i * 37 >> 3);
  s.Samples[0] = std::move(sample);
  for (sampler::TKeyParams& k : s.Keys) k.Decay = pitched ? 0.9f : 1.0f;
  std::vector<uint8_t> block(static_cast<size_t>(s.StateSize()));
  s.SaveState(block.data());
  h.Rec().SetData(block.data(), static_cast<int32_t>(block.size()));
  for (uint32_t k = 0; k < 64; ++k) Send(h, 0x90, pitched ? 28 + k / 2 : 60, 100);
  RenderBlocks(state, h);
  if (h.Render(kBlock)[0][kBlock - 1] == 0.0f) state.SkipWithError("the voices ended before the last block");
}
BENCHMARK(BM_Noramb64Voices)->Arg(0)->Arg(1)->Iterations(1800)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
