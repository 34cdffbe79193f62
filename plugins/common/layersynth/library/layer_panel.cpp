/*
 * Lays out a layered synth's front panel and paints its face. The constructor fills Groups and
 * Params for the chosen layout, each group and parameter appended at the next index. Prepare later
 * draws the whole face into one image, appending the ADSR group and its sixteen sliders as it
 * draws. It then cuts the lit images (wave keys, switch, pressed buttons, knobs) from a copy of
 * that face. The place helpers turn a control's stored byte into pixel positions and wave choices,
 * and back.
 */
#include "plugins/common/layersynth/library/layer_panel.h"

#include <algorithm>
#include <cmath>

#include "plugins/common/widgets/layer_paint.h"
#include "plugins/common/widgets/plugin_draw.h"
#include "plugins/common/widgets/plugin_widgets.h"
#include "widgets/guidraw.h"
#include "widgets/guidrawmmx.h"

namespace tw::layer {

namespace {

constexpr TPixel kPanelWhite = 0xFFFFFFu;
constexpr TPixel kGroupCaption = 0xFFF8F0u;
constexpr TPixel kTabColor = 0xFFC080u;
constexpr TPixel kPressedText = 0xC00000u;
// Vertical pitch of parameter rows; AddRows places row r at top + 17·r.
constexpr int kRowStep = 17;
// Horizontal pitch of the four ADSR columns.
constexpr int kEnvelopeColumn = 111;
constexpr const char* kEnvelopeColumns[4] = {"Attack", "Decay", "Sustain", "Release"};

int PanelRound(double v) { return static_cast<int>(std::nearbyint(v)); }

// The width of a text in Arial of a pixel height.
int ArialWidth(const std::string& text, int height) {
  // The 8×8 image exists only for its canvas; the result is at least 1, so an empty caption still
  // gives a tab one pixel wide.
  TGUIDIB probe(8, 8);
  probe.Canvas()->Font()->SetName("Arial");
  probe.Canvas()->Font()->SetHeight(-height);
  return std::max(1, probe.Canvas()->TextWidth(text));
}

void PanelText(TGUIDIB& dib, int x, int y, const std::string& text, int size, TPixel color, int blur = 0) {
  LayerText(dib, x, y, text, size, vcl::TFontStyles{}, color, blur);
}

// Copies a w × h rectangle at (x, y) of a picture into a new image.
std::unique_ptr<TGUIDIB> CutOut(const TGUIDIB& from, int x, int y, int w, int h) {
  // Source pixels outside the picture are skipped and keep what the new image starts with, so a
  // cut near an edge still returns a full w × h image.
  auto image = std::make_unique<TGUIDIB>(w, h);
  for (int row = 0; row < h; ++row) {
    if (y + row < 0 || y + row >= from.Height()) continue;
    for (int col = 0; col < w; ++col) {
      if (x + col < 0 || x + col >= from.Width()) continue;
      image->ScanLine(row)[col] = from.ScanLine(y + row)[x + col];
    }
  }
  return image;
}

TPixel Shade(TPixel base, float f) { return ScaleColor(base, f); }

// The groups both layouts hold, alike but for their places.
constexpr TGUIRow kFilterRows[] = {{"ON/OFF", kKindSwitch},  {"Cutoff", kKindSlider, 0, 1.0f}, {"Reso", kKindSlider},
                                   {"Cutoff ADSR", 40200},   {"Cutoff LFO", 40100},            {"Reso ADSR", 40201},
                                   {"Reso LFO", 40101}};
constexpr TGUIRow kLfoRows[] = {{"Wave", kKindWave},     {"Phase", kKindSlider}, {"Depth1", kKindSlider},
                                {"Depth2", kKindSlider}, {"Pitch", kKindSlider}};
constexpr TGUIRow kPanRows[] = {{"LR ADSR", 50200}, {"LR LFO", 50100},  {"FR ADSR", 50201}, {"FR LFO", 50101},
                                {"C ADSR", 50202},  {"SC ADSR", 50203}, {"SW ADSR", 50204}};

}  // namespace

// Only the lists of groups and parameters are filled here; no image exists until Prepare runs.
TPlugGUI::TPlugGUI(PanelLayout layout) : layout_(layout) {
  if (layout_ == PanelLayout::Kalvex)
    SetupLayout();
  else
    SetupLayout2();
}

TPlugGUI::~TPlugGUI() = default;

int TPlugGUI::AddGroup(const std::string& caption, int left, int top, int right, int bottom) {
  // The setups start LastGroup at -1, so the first group gets index 0 and indices follow the order
  // of the calls; the layouts address groups by these numbers.
  ++LastGroup;
  Groups[LastGroup] = TGUIGroup{caption, vcl::Rect(left, top, right, bottom), nullptr};
  return LastGroup;
}

void TPlugGUI::AddParam(int group, const std::string& caption, int x, int y, int kind, int steps, float def,
                        int index) {
  // Counts the parameters already in the group, so without an explicit index a parameter's
  // ParamIndex is its position in the group: FM's Level ADSR, the sixth added to group 3, gets 5.
  int row = 0;
  for (int i = 0; i <= LastParam; ++i)
    if (Params[i].GroupIndex == group) ++row;
  ++LastParam;
  TGUIParam& p = Params[LastParam];
  p.Caption = caption;
  p.X = x;
  p.Y = y;
  p.Kind = kind;
  // Kept in a byte; the largest count the layouts pass is 128.
  p.Steps = static_cast<uint8_t>(steps);
  p.Default = def;
  p.ParamIndex = index < 0 ? row : index;
  p.GroupIndex = group;
}

void TPlugGUI::AddRows(int group, int x, int top, std::span<const TGUIRow> rows) {
  for (size_t r = 0; r < rows.size(); ++r)
    AddParam(group, rows[r].Caption, x, top + kRowStep * static_cast<int>(r), rows[r].Kind, rows[r].Steps,
             rows[r].Default);
}

// Kalvex: eight groups, indices 0 to 7 in the order added.
void TPlugGUI::SetupLayout() {
  LastGroup = -1;
  LastParam = -1;
  AddGroup("Oscillator 1", 8, 32, 168, 251);
  AddGroup("Oscillator 2", 176, 32, 336, 251);
  AddGroup("AM", 344, 32, 504, 251);
  AddGroup("FM", 512, 32, 672, 166);
  AddGroup("Filter", 512, 174, 672, 325);
  AddGroup("LFO", 512, 333, 672, 450);
  AddGroup("Pan", 680, 32, 840, 183);
  AddGroup("Master", 680, 191, 840, 342);

  // Osc1, Osc2 and AM share their rows; Osc1 has no switch and no sync.
  for (int g = 0; g < 3; ++g) {
    // Columns at x 16, 184 and 352; unit shifts the editor codes by 10000 per group, so Osc 2's
    // Level ADSR is 10200 and AM's Pitch LFO is 20100.
    const int x = 16 + 168 * g;
    const int unit = 10000 * g;
    // Osc1's ON/OFF and Sync rows are still added, with kind kKindNone, so each row keeps the same
    // ParamIndex in all three groups.
    const int onKind = g == 0 ? kKindNone : kKindSwitch;
    const TGUIRow rows[11] = {{"ON/OFF", onKind},
                              {"Wave", kKindWave},
                              {"Level", kKindSlider},
                              {"PWM", kKindSlider, 0, 0.5f},
                              {"Sync", onKind},
                              {"Detune", kKindSlider, 0, 0.5f},
                              {"Transpose", kKindSlider, 25, 0.5f},
                              {"Prtmnt Time", kKindSlider},
                              {"Level ADSR", unit + 200},
                              {"Pitch ADSR", unit + 201},
                              {"Pitch LFO", unit + 100}};
    AddRows(g, x, 56, rows);
  }
  // FM is placed by hand; its rows still step by 17 from y 56, as AddRows would place them.
  AddParam(3, "ON/OFF", 520, 56, kKindSwitch);
  AddParam(3, "Wave", 520, 73, kKindWave);
  AddParam(3, "Level", 520, 90, kKindSlider);
  AddParam(3, "Detune", 520, 107, kKindSlider);
  AddParam(3, "Phase", 520, 124, kKindSlider);
  AddParam(3, "Level ADSR", 520, 141, 30200);
  AddRows(4, 520, 198, kFilterRows);
  AddRows(5, 520, 357, kLfoRows);
  AddRows(6, 688, 56, kPanRows);
  AddParam(7, "Master Level", 688, 215, kKindSlider);
  AddParam(7, "Poly", 688, 232, kKindSwitch);
  AddParam(7, "PB Range", 688, 249, kKindSlider, 13);
  AddParam(7, "Master Tune", 688, 266, kKindSlider, 0, 0.5f);
  AddParam(7, "EFX1", 688, 283, 50300);
  AddParam(7, "EFX2", 688, 300, 50301);
  AddParam(7, "Mix Mode", 688, 317, kKindMixMode);
}

// Dorine: seven groups; Pattern is group 2, whose rectangle BuildImages2 uses for the pattern
// editor.
void TPlugGUI::SetupLayout2() {
  LastGroup = -1;
  LastParam = -1;
  AddGroup("Oscillator", 8, 32, 504, 200);
  AddGroup("Filter", 512, 32, 672, 183);
  AddGroup("Pattern", 512, 191, 672, 308);
  AddGroup("LFO", 512, 316, 672, 433);
  AddGroup("Assign", 680, 32, 840, 132);
  AddGroup("Pan", 680, 140, 840, 291);
  AddGroup("Master", 680, 299, 840, 433);

  // The oscillator group's 23 parameters run in three columns at x 16, 184 and 352; each takes its
  // position in the group, 0 to 22, as ParamIndex.
  AddParam(0, "Hit", 16, 56, kKindSwitch);
  AddParam(0, "Atk.127", 16, 73, 400);
  AddParam(0, "Atk.127 Gain", 16, 90, kKindSlider);
  AddParam(0, "Atk.0", 16, 107, 401);
  AddParam(0, "Atk.0 Gain", 16, 124, kKindSlider);
  AddParam(0, "Rls.Mut.Pat.", 16, 141, 402);
  AddParam(0, "Rls.Mut.Thrs.", 16, 158, kKindSlider, 0, 1.0f);
  AddParam(0, "Rls.Mut.Dist.", 16, 175, kKindSlider);
  AddParam(0, "Dcy.Lin.Pat.", 184, 56, 403);
  AddParam(0, "Dcy.Lin.Gain", 184, 73, kKindSlider);
  AddParam(0, "Dcy.Mut.Pat.", 184, 90, 404);
  AddParam(0, "Dcy.Mut.Thrs.", 184, 107, kKindSlider, 0, 1.0f);
  AddParam(0, "Dcy.Mut.Dist.", 184, 124, kKindSlider);
  AddParam(0, "Dcy.Avg.Pat.", 184, 141, 405);
  AddParam(0, "Dcy.Avg.Gain", 184, 158, kKindSlider);
  AddParam(0, "Pickup Pat.", 352, 56, 406);
  AddParam(0, "Pickup Gain", 352, 73, kKindSlider);
  AddParam(0, "Detune", 352, 90, kKindSlider, 0, 0.5f);
  AddParam(0, "Transpose", 352, 107, kKindSlider, 25, 0.5f);
  AddParam(0, "Portamento", 352, 124, kKindSlider);
  AddParam(0, "Level ADSR", 352, 141, 200);
  AddParam(0, "Pitch ADSR", 352, 158, 201);
  AddParam(0, "Pitch LFO", 352, 175, 100);
  AddRows(1, 520, 56, kFilterRows);
  AddRows(3, 520, 340, kLfoRows);
  // Key and velocity ranges use 128 steps; the Hi sliders default to 1.0, which DefaultByte turns
  // into byte 128.
  AddParam(4, "Key Lo", 688, 56, kKindSlider, 128);
  AddParam(4, "Key Hi", 688, 73, kKindSlider, 128, 1.0f);
  AddParam(4, "Vel.Lo", 688, 90, kKindSlider, 128);
  AddParam(4, "Vel.Hi", 688, 107, kKindSlider, 128, 1.0f);
  AddRows(5, 688, 164, kPanRows);
  AddParam(6, "Master Level", 688, 323, kKindSlider);
  AddParam(6, "PB Range", 688, 340, kKindSlider, 13);
  AddParam(6, "Master Tune", 688, 357, kKindSlider, 0, 0.5f);
  AddParam(6, "EFX1", 688, 374, 50300);
  AddParam(6, "EFX2", 688, 391, 50301);
  AddParam(6, "Mix Mode", 688, 408, kKindMixMode);
}

// ---------------------------------------------------------------- places

vcl::TRect TPlugGUI::ControlRect(const TGUIParam& p) {
  // A switch's hit area is 16 pixels wide and any other control's 99, both 13 high starting at
  // Y-1.
  if (p.Kind == kKindSwitch) return vcl::Rect(p.X + 46, p.Y - 1, p.X + 62, p.Y + 12);
  return vcl::Rect(p.X + 46, p.Y - 1, p.X + 145, p.Y + 12);
}

int TPlugGUI::KnobLeft(const TGUIParam& p, int byte) {
  // Input is clamped to 0..128; byte 0 puts the knob at X+47 and byte 127 at X+47+kSliderTravel.
  return p.X + 47 + PanelRound(std::clamp(byte, 0, 128) / 127.0 * kSliderTravel);
}

// Splits 0..128 among six waves: byte 77 gives 77/128·5 ≈ 3.008, wave 3, and WaveByte(3) gives
// 76.8, rounded to 77, so the two round-trip.
int TPlugGUI::WaveOf(int byte) { return std::clamp(PanelRound(std::clamp(byte, 0, 128) / 128.0 * 5), 0, 5); }

int TPlugGUI::WaveByte(int wave) { return PanelRound(std::clamp(wave, 0, 5) * 128.0 / 5); }

// Default is a fraction of 128: 0.5 gives 64 and 1.0 gives 128.
int TPlugGUI::DefaultByte(const TGUIParam& p) { return PanelRound(p.Default * 128.0); }

// ---------------------------------------------------------------- drawing

void TPlugGUI::DrawGroup(TGUIDIB& dib, const vcl::TRect& rect, const std::string& caption) {
  const TPixel base = BaseColor();
  const int w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
  // An empty or inverted rectangle draws nothing.
  if (w <= 0 || h <= 0) return;
  TGUIDIB box(w, h);
  box.FillColor(Shade(base, 0.5f));
  box.MakeOpaque();
  box.BevelFrame(Shade(base, 1.3f), Shade(base, 0.2f));
  // The box is faded to 0.6 alpha before blending, so the noise background shows through it.
  box.ScaleAlpha(0.6f);
  box.DrawTo(&dib, rect.Left, rect.Top);

  // The tab under the caption is as wide as the caption in 8-pixel Arial.
  TGUIDIB tab(ArialWidth(caption, 8), 7);
  tab.FillColor(kTabColor);
  SoftEdges(tab, 4);
  tab.ScaleAlpha(0.3f);
  tab.DrawTo(&dib, rect.Left + 8, rect.Top + 11);
  PanelText(dib, rect.Left + 8, rect.Top + 6, caption, 8, kGroupCaption);
}

void TPlugGUI::DrawControl(TGUIDIB& dib, const TGUIParam& p) {
  const TPixel base = BaseColor();
  // The unlit look of each kind; a kind matching no branch gets no control picture, only the
  // caption DrawPanel writes.
  if (p.Kind == kKindSwitch) {
    const TSoftSW off(0, Shade(base, 0.8f));
    off.DrawTo(&dib, p.X + 43, p.Y - 4);
  } else if (p.Kind == kKindSlider) {
    const TSliderLane2 lane(kSliderTravel + 2, 9, Shade(base, 1.2f), Shade(base, 0.4f), Shade(base, 0.9f));
    lane.DrawTo(&dib, p.X + 52, p.Y);
  } else if (p.Kind == kKindWave) {
    // Six wave keys, one for each value WaveOf can return, spaced by kWaveStep.
    for (int i = 0; i < 6; ++i) {
      const TOSCSelectSW key(i, 0, base, Shade(base, 0.7f));
      key.DrawTo(&dib, p.X + 43 + kWaveStep * i, p.Y - 4);
    }
  } else if (p.Kind >= 11 && p.Kind <= 99) {
    const TDisplay display(kEditWidth, kEditHeight, 0x202018u, 0x101008u, Shade(base, 0.3f), Shade(base, 1.2f));
    display.DrawTo(&dib, p.X + 48, p.Y - 2);
  } else if (p.Kind >= kKindEditor) {
    const TGUIButton edit(kEditWidth, kEditHeight, Shade(base, 0.8f), Shade(base, 0.1f), false, "Edit", -10, 0);
    edit.DrawTo(&dib, p.X + 48, p.Y - 2);
  }
}

void TPlugGUI::DrawPanel(TGUIDIB& dib) {
  const TPixel base = BaseColor();
  // A fixed seed per layout makes the noise identical on every build.
  TKitRandom rng(layout_ == PanelLayout::Kalvex ? 0x4B1u : 0x0D1u);
  dib.MakeOpaque();
  dib.NoiseGradient(0, 0, dib.Width(), dib.Height(), Shade(base, 0.15f), base, Shade(base, 0.2f), Shade(base, 0.7f),
                    true, rng);
  dib.BevelFrame(kPanelWhite, Shade(base, 0.3f));
  for (int g = 0; g <= LastGroup; ++g) DrawGroup(dib, Groups[g].Rect, Groups[g].Caption);
  for (int i = 0; i <= LastParam; ++i) {
    // Each caption is rendered into a 48×9 image of its own and then blended at the parameter's X
    // and Y.
    TGUIDIB caption(48, 9);
    caption.Canvas()->Font()->SetName("Arial");
    caption.AlphaText(0, 0, Params[i].Caption, 6, 4, 1);
    caption.FillColor(kPanelWhite);
    caption.DrawTo(&dib, Params[i].X, Params[i].Y);
  }
  // The title is drawn twice: a blurred, darker copy one pixel right and down as a shadow, then
  // white on top.
  PanelText(dib, 8, 5, Title(), 18, Shade(base, 0.5f), 5);
  PanelText(dib, 7, 4, Title(), 18, kPanelWhite);
  // Controls come after captions and title so they sit on top of them.
  for (int i = 0; i <= LastParam; ++i) DrawControl(dib, Params[i]);
  constexpr const char* kHeaderCaptions[4] = {"Library", "Save", "Load", "Clear"};
  for (int b = 0; b < 4; ++b) {
    const TGUIButton button(kHeaderButtonWidth, 16, Shade(base, 0.9f), 0x000000u, false, kHeaderCaptions[b], -10, 0);
    button.DrawTo(&dib, kHeaderLeft[b], kHeaderTop);
  }
}

void TPlugGUI::DrawToneButtons(TGUIDIB& dib) {
  const TPixel base = BaseColor();
  // Unpressed tone buttons and unlit layer switches; the pressed and lit forms come from
  // CutImages.
  for (int i = 0; i < 4; ++i) {
    const std::string caption = "Tone " + std::to_string(i + 1);
    const TGUIButton up(kHeaderButtonWidth, 16, Shade(base, 0.95f), Shade(base, 0.1f), false, caption, -10, 0);
    up.DrawTo(&dib, kToneLeft + kLayerStep * i, kHeaderTop);
    const TSoftSW off(0, Shade(base, 0.8f));
    off.DrawTo(&dib, kLayerSwitchLeft + kLayerStep * i, kHeaderTop);
  }
}

void TPlugGUI::AddEnvelopeEditor(TGUIDIB& dib, const vcl::TRect& rect) {
  const TPixel base = BaseColor();
  // Appends the ADSR group after the layout's own groups, so each build would add another; Prepare
  // guards against a second build.
  const int g = AddGroup("ADSR", rect.Left, rect.Top, rect.Right, rect.Bottom);
  DrawGroup(dib, Groups[g].Rect, Groups[g].Caption);
  // The graph area is 75 pixels tall. For Kalvex the editor rect is (8, 259, 504, 472), giving
  // AdsrRect (16, 283, 496, 358) and AdsrTop 380.
  AdsrRect = vcl::Rect(rect.Left + 8, rect.Top + 24, rect.Right - 8, rect.Top + 99);
  {
    const int w = AdsrRect.Right - AdsrRect.Left, h = AdsrRect.Bottom - AdsrRect.Top;
    TGUIDIB display(w, h);
    display.MakeOpaque();
    display.RadialGradient(0x302820u, 0x080604u, w / 2.0f, h / 2.0f, std::max(w, h) / 1.5f);
    display.BevelFrame(Shade(base, 0.3f), Shade(base, 1.2f));
    display.ScaleAlpha(0.9f);
    display.DrawTo(&dib, AdsrRect.Left, AdsrRect.Top);
  }
  AdsrLeft = rect.Left + 56;
  AdsrTop = AdsrRect.Bottom + 22;
  // Two rows under Level and two under Time; the step between the pairs is 34, leaving room for
  // the Time heading at AdsrTop+34. With AdsrTop 380 the rows are 380, 397, 431 and 448.
  const int rowY[4] = {AdsrTop, AdsrTop + 17, AdsrTop + 51, AdsrTop + 68};
  const TSliderLane2 lane(kSliderTravel + 2, 9, Shade(base, 1.2f), Shade(base, 0.4f), Shade(base, 0.9f));
  for (int row = 0; row < 4; ++row)
    for (int c = 0; c < 4; ++c) {
      // Sliders get ParamIndex 4·row + column, so row 2 under Release is 11; the lane is drawn at
      // X+52, the place DrawControl uses for any slider.
      AddParam(g, "", 16 + kEnvelopeColumn * c, rowY[row], kKindSlider, 0, 0.5f, 4 * row + c);
      lane.DrawTo(&dib, 68 + kEnvelopeColumn * c, rowY[row]);
    }
  PanelText(dib, 8, AdsrTop - 17, "Level", 7, kGroupCaption);
  PanelText(dib, 8, AdsrTop + 34, "Time", 7, kGroupCaption);
  PanelText(dib, 8, AdsrTop, "Value", 6, kPanelWhite);
  PanelText(dib, 8, AdsrTop + 51, "Sense", 6, kPanelWhite);
  for (int c = 0; c < 4; ++c) {
    PanelText(dib, 56 + kEnvelopeColumn * c, AdsrTop - 17, kEnvelopeColumns[c], 6, kPanelWhite);
    PanelText(dib, 56 + kEnvelopeColumn * c, AdsrTop + 34, kEnvelopeColumns[c], 6, kPanelWhite);
  }
}

void TPlugGUI::CutImages(TGUIDIB& dib) {
  const TPixel base = BaseColor();
  // The lit images are drawn over a place of the finished face and cut out,
  // so that their edges blend with the face around them.
  int firstWave = -1;
  // Only the first wave parameter's place is drawn on; all wave controls share the cut key
  // pictures.
  for (int i = 0; i <= LastParam && firstWave < 0; ++i)
    if (Params[i].Kind == kKindWave) firstWave = i;
  // A copy of the finished face takes the lit drawings, so Face itself stays unlit.
  TGUIDIB scratch(dib.Width(), dib.Height());
  for (int row = 0; row < dib.Height(); ++row)
    std::copy(dib.ScanLine(row), dib.ScanLine(row) + dib.Width(), scratch.ScanLine(row));
  if (firstWave >= 0) {
    const TGUIParam& p = Params[firstWave];
    for (int i = 0; i < 6; ++i) {
      const TOSCSelectSW key(i, 1, base, Shade(base, 1.1f));
      key.DrawTo(&scratch, p.X + 43 + kWaveStep * i, p.Y - 4);
    }
    // Cut from the same origin and height as ControlRect, X+46 and Y-1, 13 high.
    WaveGlyphs = CutOut(scratch, p.X + 46, p.Y - 1, 88, 13);
  }
  const TSoftSW on(1, Shade(base, 0.8f));
  on.DrawTo(&scratch, kLayerSwitchLeft, kHeaderTop);
  // Both images are cut from the same 18×18 place over the first layer switch, after the lit
  // switch is drawn there.
  SwitchOn = CutOut(scratch, kLayerSwitchLeft, kHeaderTop, 18, 18);
  LayerLed = CutOut(scratch, kLayerSwitchLeft, kHeaderTop, 18, 18);
  for (int i = 0; i < 4; ++i) {
    const std::string caption = "Tone " + std::to_string(i + 1);
    // Pressed forms of the four tone buttons, with the pressed caption colour.
    ToneButtons[i] =
        std::make_unique<TGUIButton>(kHeaderButtonWidth, 16, Shade(base, 0.95f), kPressedText, true, caption, -10, 0);
  }
  EditButton = std::make_unique<TGUIButton>(kEditWidth, kEditHeight, Shade(base, 0.9f), kPressedText, true, "Edit", -10, 0);
  Knob = std::make_unique<TSliderT>(Shade(base, 0.66f));
  // Two knob shades; the darker one is for a value at its default.
  KnobAtDefault = std::make_unique<TSliderT>(Shade(base, 0.5f));
}

void TPlugGUI::BuildImages() {
  auto face = std::make_unique<TGUIDIB>(kFaceWidth, FaceHeight());
  // Order matters: the panel, then the tone buttons and ADSR editor on it, and only then
  // CutImages, whose cut-outs take in everything drawn beneath them.
  DrawPanel(*face);
  DrawToneButtons(*face);
  AddEnvelopeEditor(*face, vcl::Rect(Groups[0].Rect.Left, Groups[0].Rect.Bottom + 8, Groups[2].Rect.Right, 472));
  CutImages(*face);
  // Face is set only after the whole build, so it never holds a half-drawn image.
  Face = std::move(face);
}

void TPlugGUI::BuildImages2() {
  auto face = std::make_unique<TGUIDIB>(kFaceWidth, FaceHeight());
  DrawPanel(*face);
  DrawToneButtons(*face);
  // Dorine's ADSR editor sits in a fixed rectangle under the oscillator group, giving AdsrRect
  // (16, 232, 496, 307) and AdsrTop 329.
  AddEnvelopeEditor(*face, vcl::Rect(8, 208, 504, 433));
  const vcl::TRect& pattern = Groups[2].Rect;
  // An 80-pixel-high editor 56 pixels in and 22 down in the Pattern group; with that group at
  // (512, 191) it starts at (568, 213).
  PatternRect = vcl::Rect(pattern.Left + 56, pattern.Top + 22, pattern.Left + 56 + kEditWidth, pattern.Top + 22 + 80);
  const TDisplay editor(kEditWidth, 80, 0x000060u, 0x000040u, 0x000000u, 0x0000A0u);
  editor.DrawTo(face.get(), PatternRect.Left, PatternRect.Top);
  CutImages(*face);
  Face = std::move(face);
}

void TPlugGUI::Prepare() {
  // Returns at once when Prepared() is true, which keeps the ADSR group and its sliders from being
  // appended again.
  if (Prepared()) return;
  if (layout_ == PanelLayout::Kalvex)
    BuildImages();
  else
    BuildImages2();
}

}  // namespace tw::layer
