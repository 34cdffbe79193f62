// The widget kit per frame and per face: a 256-strip meter bridge (its lit and
// unlit pictures drawn, then frames copied from them as the level meter does),
// and a full set of knob states (the knob cell in both states with every
// pointer position, drawn and copied onto a strip).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "widgets/guidrawmmx.h"

namespace tw {
namespace {

constexpr int kStrips = 256;
constexpr int kBridgeHeight = 200;
constexpr int kRangeDB = 48;
constexpr int kPointerSteps = 129;  // display positions 0..128

// Drawing both pictures of a 256-strip bridge.
void BM_MeterBridgeDraw(benchmark::State& state) {
  KitRandSeed(1);
  { TLevelBox warm(80, 2, kRangeDB, true); }  // the font files are read once
  for (auto _ : state) {
    TLevelBox lit(kBridgeHeight, kStrips, kRangeDB, true);
    TLevelBox unlit(kBridgeHeight, kStrips, kRangeDB, false);
    benchmark::DoNotOptimize(lit.ScanLine(0));
    benchmark::DoNotOptimize(unlit.ScanLine(0));
  }
  state.counters["pixels"] = 2.0 * (kStrips * 12 + 20) * kBridgeHeight;
}
BENCHMARK(BM_MeterBridgeDraw)->Unit(benchmark::kMillisecond);

struct Bridge {
  Bridge()
      : lit(kBridgeHeight, kStrips, kRangeDB, true),
        unlit(kBridgeHeight, kStrips, kRangeDB, false),
        frame(lit.Width(), lit.Height()) {}
  TLevelBox lit;
  TLevelBox unlit;
  TGUIDIB frame;
};

// One frame: every strip's column copied from the unlit picture above its
// level and from the lit one below, plus a 3-pixel peak mark, with the window
// layer's rectangle copy (the levels move every frame).
void BM_MeterBridgeFrame(benchmark::State& state) {
  KitRandSeed(1);
  Bridge b;
  b.unlit.DrawTo(&b.frame, 0, 0);
  vcl::TCanvas* dest = b.frame.Canvas();
  const int top = b.lit.ScaleTop;
  const int height = b.lit.ScaleHeight;
  int frame = 0;
  for (auto _ : state) {
    for (int k = 0; k < kStrips; ++k) {
      const int x = 12 * k;
      const int level = static_cast<int>((0.5 + 0.5 * std::sin(0.05 * frame + 0.3 * k)) * height);
      const int peak = std::min(height, level + 5);
      dest->CopyRect(vcl::Rect(x + 23, top, x + 29, top + height - level), b.unlit.Canvas(),
                     vcl::Rect(x + 23, top, x + 29, top + height - level));
      dest->CopyRect(vcl::Rect(x + 23, top + height - level, x + 29, top + height), b.lit.Canvas(),
                     vcl::Rect(x + 23, top + height - level, x + 29, top + height));
      dest->CopyRect(vcl::Rect(x + 23, top + height - peak, x + 29, top + height - peak + 3), b.lit.Canvas(),
                     vcl::Rect(x + 23, top + height - peak, x + 29, top + height - peak + 3));
    }
    ++frame;
    benchmark::DoNotOptimize(b.frame.ScanLine(0));
  }
}
BENCHMARK(BM_MeterBridgeFrame)->Unit(benchmark::kMicrosecond);

// One frame composited whole: the lit picture over the frame with DrawTo.
void BM_MeterBridgeComposite(benchmark::State& state) {
  KitRandSeed(1);
  Bridge b;
  for (auto _ : state) {
    b.lit.DrawTo(&b.frame, 0, 0);
    benchmark::DoNotOptimize(b.frame.ScanLine(0));
  }
  state.SetItemsProcessed(state.iterations() * b.frame.Width() * b.frame.Height());
}
BENCHMARK(BM_MeterBridgeComposite)->Unit(benchmark::kMicrosecond);

// A knob state: the cell with its pointer at one of the display positions,
// a line from the centre over 300 degrees of travel.
std::unique_ptr<TGUIDIB> KnobState(const TRotaryE& cell, int position) {
  auto s = std::make_unique<TGUIDIB>(cell.Width(), cell.Height());
  cell.DrawTo(s.get(), 0, 0);
  const double angle = (-150.0 + 300.0 * position / (kPointerSteps - 1)) * 3.14159265358979 / 180.0;
  TGUIDIB pointer(cell.Width(), cell.Height());
  pointer.AlphaLine(9, 8, static_cast<float>(9 + 6 * std::sin(angle)), static_cast<float>(8 - 6 * std::cos(angle)), 2,
                    1);
  pointer.FillColor(0xFFFFFFu);
  pointer.DrawTo(s.get(), 0, 0);
  return s;
}

void BM_KnobStatesDraw(benchmark::State& state) {
  KitRandSeed(1);
  for (auto _ : state) {
    std::vector<std::unique_ptr<TGUIDIB>> states;
    for (const bool lit : {false, true}) {
      const TRotaryE cell(lit);
      for (int p = 0; p < kPointerSteps; ++p) states.push_back(KnobState(cell, p));
    }
    benchmark::DoNotOptimize(states.back()->ScanLine(0));
  }
  state.counters["states"] = 2 * kPointerSteps;
}
BENCHMARK(BM_KnobStatesDraw)->Unit(benchmark::kMicrosecond);

// Copying every knob state onto a strip, as a mixer repaints its knobs.
void BM_KnobStatesCopy(benchmark::State& state) {
  KitRandSeed(1);
  std::vector<std::unique_ptr<TGUIDIB>> states;
  for (const bool lit : {false, true}) {
    const TRotaryE cell(lit);
    for (int p = 0; p < kPointerSteps; ++p) states.push_back(KnobState(cell, p));
  }
  TGUIDIB strip(20 * static_cast<int>(states.size()), 18);
  for (auto _ : state) {
    for (std::size_t i = 0; i < states.size(); ++i) states[i]->DrawTo(&strip, 20 * static_cast<int>(i), 0);
    benchmark::DoNotOptimize(strip.ScanLine(0));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(states.size()));
}
BENCHMARK(BM_KnobStatesCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
