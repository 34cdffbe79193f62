// The plug-in editors' drawing: one 50 ms tick of the largest bitmap-faced
// window (875 x 110: the face, the lit lamp, fifteen knob pointers and two
// meter rows copied from the sprite sheet, put on the window), and every
// widget addition drawn once at the sizes the libraries use.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/bitmapface/bitmap_face.h"
#include "plugins/common/shell/plug_shell.h"
#include "plugins/common/widgets/plugin_draw.h"
#include "plugins/common/widgets/plugin_widgets.h"

namespace tw::plug {
namespace {

#pragma pack(push, 1)
// Packed so that the fields have no padding: 16 floats take 64 bytes, and the 4 reserved and 4
// switch bytes bring the block to 72. Switch[3] sits at offset 64 + 4 + 3 = 71, which is the
// PowerByte that kBench names.
struct TBenchParams {
  float Knob[16];
  std::uint8_t Reserved[4];
  std::uint8_t Switch[4];  // the last one is the power
};
#pragma pack(pop)
// Holds the struct to the BlockSize of 72 that kBench declares, which TBenchWindow::Block relies
// on when it reinterprets the module's block.
static_assert(sizeof(TBenchParams) == 72);

// BlockSize and PowerByte restate the layout of TBenchParams, so they must change with it.
constexpr TPlugDescription kBench{.Name = "Facebench",
                                  .PlugName = "Facebench|Facebench",
                                  .Version = 100,
                                  .Exports = 15,
                                  .PostWaveChannels = ChannelCounts({1, 2}),
                                  .PostWaveDataChannels = ChannelCounts({1, 2}),
                                  .BlockType = "TBenchParams",
                                  .BlockSize = 72,
                                  .PowerByte = 71,
                                  .RegistrySection = "Facebench"};

// The largest face: fifteen knobs in three groups on two rows, a power lamp,
// two meter rows of 268 pixels per channel.
TFaceLayout BenchLayout() {
  TFaceLayout l;
  // The face and the sprite sheet have the same size, and PaintDisplays copies each meter sprite
  // to the same coordinates it has on the sheet.
  l.FaceWidth = l.SheetWidth = 875;
  l.FaceHeight = l.SheetHeight = 110;
  l.Timer = TFaceTimer::kRepaint;
  l.DisplayImage = false;
  l.RepaintOnDrag = false;
  l.Lamp = {831, 4, 870, 23};
  l.LitLamp = vcl::Rect(835, 8, 867, 20);
  l.LitLampAt = vcl::Point(835, 8);
  l.Library = {750, 4, 800, 23};
  const int xs[15] = {29, 67, 104, 142, 179, 236, 274, 311, 349, 386, 443, 481, 518, 556, 593};
  // Knob kinds run from 1 to 15 and map to Knob[0] through Knob[14] by way of KnobT. Even-numbered
  // k sit at y 56 and odd-numbered k at y 28, which gives the two staggered rows.
  for (int k = 0; k < 15; ++k) l.Knobs.push_back({k + 1, xs[k], k % 2 == 0 ? 56 : 28, 22, false, 0, 0});
  // The sheet's gradient runs along x only, so a meter bar copied from it changes colour with its
  // length.
  l.DrawArt = [](TGUIDIB& face, TGUIDIB& sheet) {
    face.MakeOpaque();
    face.MetalGradient(0, 0, 875, 110, 0x404448u, 0x606468u, 0x141414u, 0x141414u);
    sheet.MakeOpaque();
    sheet.LinearGradient(0, 0, 875, 0, 0x40FF40u, 0xFF4040u);
  };
  return l;
}

class TBenchWindow : public TBitmapFaceEditor {
 public:
  explicit TBenchWindow(TPlugModule& module) : TBitmapFaceEditor(module, BenchLayout()) {}
  // Treats the module's raw block bytes as TBenchParams. This is valid only while the
  // static_assert above holds.
  TBenchParams& Block() const { return *reinterpret_cast<TBenchParams*>(Module().Block()); }
  // Fractions from 0 to 1. Entries 0 and 1 hold each channel's input level, and entries 2 and 3
  // hold its gain reduction.
  float Levels[4] = {};

 protected:
  // Two meter rows per channel: the input level and the gain reduction.
  void PaintDisplays(vcl::TBitmap&) override {
    // Input bars grow rightwards from 6 + 305n, and reduction bars grow leftwards from 304 + 306n.
    // For example, n = 0 at level 0.5 gives in = 134, which covers x 6..140. A reduction of 0.5
    // covers x 170..304.
    for (int n = 0; n < 2; ++n) {
      const int in = static_cast<int>(268.0f * Levels[n]);
      CopySprite(vcl::Rect(6 + 305 * n, 88, 6 + 305 * n + in, 96), 6 + 305 * n, 88);
      const int gr = static_cast<int>(268.0f * Levels[2 + n]);
      CopySprite(vcl::Rect(304 + 306 * n - gr, 96, 304 + 306 * n, 104), 304 + 306 * n - gr, 96);
    }
  }
  // Knob values from 0 to 1 map to t from 0 to 300, so 0.5 gives 150. KnobMoved divides by 300 to
  // go back.
  double KnobT(int kind) const override { return 300.0 * Block().Knob[kind - 1]; }
  void KnobMoved(int kind, double t) override { Block().Knob[kind - 1] = static_cast<float>(t / 300.0); }
  // A dot of radius 3 in a ring of radius 5, 18 pixels out.
  void DrawPointer(vcl::TCanvas& canvas, const TFaceKnob& knob, double theta) override {
    // The point lies 18 pixels from the knob centre along theta. With the brush cleared first, the
    // 11-pixel ellipse is only an outline. The brush colour is then set for the 7-pixel dot.
    const vcl::TPoint p = KnobPoint(knob.CX, knob.CY, 18.0, theta);
    canvas.Pen()->SetColor(vcl::clWhite);
    canvas.Brush()->SetStyle(vcl::bsClear);
    canvas.Ellipse(p.X - 5, p.Y - 5, p.X + 6, p.Y + 6);
    canvas.Brush()->SetColor(vcl::clWhite);
    canvas.Ellipse(p.X - 3, p.Y - 3, p.X + 4, p.Y + 4);
  }
};

class TBenchModule : public TPlugModuleOf<TBenchParams> {
 public:
  TBenchModule() : TPlugModuleOf(kBench) {}

 protected:
  void InitDefaults() override {
    State = {};
    // Knob k defaults to k / 15, so Knob[0] is 0 and Knob[15] is 1.
    for (int k = 0; k < 16; ++k) State.Knob[k] = static_cast<float>(k) / 15.0f;
    // Sets the power byte at offset 71.
    State.Switch[3] = 1;
  }
  void CheckState(TBenchParams&) override {}
  bool Rebuild(int32_t, bool) override { return true; }
  // BM_LevelwardTick static_casts Editor() to TBenchWindow, which depends on this override.
  TPlugEditor* CreateEditor() override { return vcl::CreateForm<TBenchWindow>(*this); }
};

void TW_STDCALL NoSetData(void*, int32_t) {}
// StartUp's get callback reports an empty block.
void TW_STDCALL NoGetData(void** block, int32_t* size) {
  *block = nullptr;
  *size = 0;
}

void BM_LevelwardTick(benchmark::State& state) {
  vcl::testkit::EnsureApplication();
  TBenchModule module;
  module.StartUp(NoSetData, NoGetData);
  module.EntryShow();
  vcl::testkit::ProcessEvents();
  auto& window = *static_cast<TBenchWindow*>(module.Editor());
  // With the paint timer off, only the loop's Paint calls draw.
  window.Ti_Paint->SetEnabled(false);
  int tick = 0;
  for (auto _ : state) {
    // Each level stays in 0..1. Each entry runs 7 ticks of phase apart, so all four bars differ
    // every tick.
    for (int n = 0; n < 4; ++n) window.Levels[n] = 0.5f + 0.5f * std::sin(0.1f * static_cast<float>(tick + 7 * n));
    window.Paint(true);
    benchmark::DoNotOptimize(window.Picture().ScanLine(0));
    // Pending window events are handled once every 64 ticks, so most iterations measure the paint
    // alone.
    if (++tick % 64 == 0) vcl::testkit::ProcessEvents();
  }
  module.EntryDestroy();
  // Handles the events that the destruction posted before the module leaves scope.
  vcl::testkit::ProcessEvents();
}
BENCHMARK(BM_LevelwardTick)->Unit(benchmark::kMicrosecond);

// Every addition once: the primitives on the faces that use them, the
// widgets at the libraries' sizes.
void BM_EveryAdditionOnce(benchmark::State& state) {
  vcl::testkit::EnsureApplication();
  constexpr float kPi = 3.14159265f;
  KitRandSeed(1);
  { TGUIButton warm(64, 16, 0xBBBBB0u, 0, false, "Library", -10, 0); }  // the font files are read once
  for (auto _ : state) {
    // Every object is built inside the loop. Each iteration therefore times construction, drawing
    // and destruction.
    TGUIDIB panel(512, 176);
    panel.MakeOpaque();
    BevelRect(panel, vcl::Rect(0, 0, 512, 176), 2, 1.2f);
    BevelRect(panel, vcl::Rect(128, 32, 384, 96), 2, 0.8f);
    TGUIDIB soft(200, 120);
    SoftEdges(soft, 6.0f);
    SoftRect(soft, vcl::Rect(20, 20, 180, 100), 3.0f);
    TGUIDIB capsule(106, 6);
    AlphaCapsule(capsule);
    TGUIDIB sheen(46, 46);
    ConicalGradient(sheen, 0xD3D0D3u, 0xFFFFFFu, 22.0f, 22.0f, 0.34906584f, 1.2217305f);
    TGUIDIB line(40, 40);
    AlphaLineEx(line, 4, 30, 34, 6, 10, 1, 1.0f);
    const TGUIButton library(64, 16, 0xBBBBB0u, 0, false, "Library", -10, 0);
    const TGUIButton on(40, 16, 0x607080u, 0, true, "ON", -3, 0);
    const TGUIButtonC lib(28, 28, 0xC3C0C0u, 0, false, "LIB", 7, -6, 1);
    const TGUIButtonC pow(28, 28, 0xC3C0C0u, 0x0040FFu, true, "POW", 7, -9, 1);
    const TSliderLane2 lane2(80, 9, 0x808880u, 0xB0B8B0u, 0xAAAAAAu);
    const TSliderT knob(0xB2B0B2u);
    const TSlider slider(106, 6, false, 0, 0xB2B0B2u);
    // Six waves, lit and unlit, make twelve selectors per iteration.
    for (int wave = 0; wave < 6; ++wave) {
      const TOSCSelectSW lit(wave, 1, 0xCCCCC0u, 0x666660u);
      const TOSCSelectSW unlit(wave, 0, 0xCCCCC0u, 0x888880u);
      benchmark::DoNotOptimize(lit.ScanLine(0));
      benchmark::DoNotOptimize(unlit.ScanLine(0));
    }
    const TGUIListBox list(184, 234, 12, 0x606660u, 0xE0EEE0u);
    const TGUITextBox text(32, 12, 0x606660u, 0xE0EEE0u);
    const TGUIHScroll scroll(294, 12);
    // The scale spans 3π/4 to 9π/4, an arc of 3π/2.
    const TDIVLine scale(25, 3.0f * kPi / 4.0f, 9.0f * kPi / 4.0f, 6, 26.0f, 1.5f, 1.5f, 1.5f, 2.5f, 0xFFFFFFu, false);
    const TDial3 dial3(26, 24, 0x828082u, 0xD3D0D3u, 2.0f, 8, 0.5f);
    const TDial2 dial2(22, 21, 20, 0xC0C0C0u, 0x003060u, 2.0f, 8, 1.0f);
    benchmark::DoNotOptimize(panel.ScanLine(0));
    benchmark::DoNotOptimize(dial2.ScanLine(0));
  }
}
BENCHMARK(BM_EveryAdditionOnce)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tw::plug

int main(int argc, char** argv) {
  // The last argument of 0 keeps any QT_QPA_PLATFORM value already set. Offscreen lets the windows
  // paint without a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
