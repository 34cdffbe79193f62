/*
 * Draws and runs the window of an analog synth. Build runs once before the first show. It lays out
 * the controls with BuildSynthLayout, paints an unlit face kept in Im_Face, and cuts lit wave
 * buttons, a lit switch and the knob images from further drawing. A paint copies the face into
 * backBuffer_ and draws each control's state from the live patch over it; a single control is
 * redrawn by restoring only its strip. Clicks and drags write settings straight into synth_.State
 * with relaxed stores and then ask the synth to recalculate. A timer picks up values changed on
 * the audio side by watching a redraw counter.
 */
#include "plugins/common/analogsynth/library/analog_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/os/safe_file.h"
#include "platform/vcl/extctrls.h"
#include "plugins/common/analogsynth/library/analog_module.h"
#include "plugins/common/preset/pluglib.h"
#include "plugins/common/synthground/relaxed.h"
#include "plugins/common/widgets/plugin_widgets.h"
#include "widgets/guidrawmmx.h"

namespace tw::analog {

namespace {

// How often the window looks for values the audio side changed.
constexpr unsigned kRedrawPollMs = 40;

// The face's colours (0xRRGGBB).
constexpr TPixel kFaceLight = 0xCCCCC0u;
constexpr TPixel kFaceDark = 0x999990u;
constexpr TPixel kFaceNoise1 = 0x333330u;
constexpr TPixel kFaceNoise2 = 0x262624u;
constexpr TPixel kCaptionColor = 0xF0F0F0u;
constexpr TPixel kTitleColor = 0xFFFFF0u;
constexpr TPixel kTitleShadow = 0x666660u;
constexpr TPixel kButtonFace = 0xBBBBB0u;
constexpr TPixel kKeyFace = 0xCCCCC0u;
constexpr TPixel kUnlitFace = 0x888880u;
constexpr TPixel kLitFace = 0x666660u;
constexpr TPixel kKnob = 0x888880u;
constexpr TPixel kCentreKnob = 0x777770u;
// These are in button-index order, and MouseDown's index b follows the same order, so 0 is Library
// and 3 is Clear.
constexpr const char* kHeaderCaptions[4] = {"Library", "Save", "Load", "Clear"};
constexpr int kHeaderWidth = 64;
constexpr int kHeaderBottom = 24;
constexpr int kWaveStep = 14;
// The knob's left edge moves from X−6 at value 0 to X+69 at value 1, and a drag of one pixel
// changes the value by 1/75.
constexpr int kSliderTravel = 75;
constexpr int kKnobSize = 11;
constexpr int kWaveLit = 13;
constexpr int kSwitchSize = 18;

// The strip of the face a control's state covers.
vcl::TRect ControlStrip(const TSynthControl& c) { return vcl::Rect(c.X - 6, c.Y, c.X + 81, c.Y + 15); }

int RoundToInt(double v) { return static_cast<int>(std::nearbyint(v)); }

// Copies the pixels of a rectangle of one bitmap to (x, y) of another, both
// clipped.
void CopyPixels(const vcl::TBitmap& from, vcl::TRect r, vcl::TBitmap& to, int x, int y) {
  // A negative source edge shifts the destination by the same amount, and a negative destination
  // edge trims the source. The rectangle is then cut to the source bitmap and to what fits in the
  // destination. Example: r.Left = −3 and x = 10 copy from source column 0 to destination column
  // 13. Rows are copied with memcpy as whole TPixels.
  if (r.Left < 0) {
    x -= r.Left;
    r.Left = 0;
  }
  if (r.Top < 0) {
    y -= r.Top;
    r.Top = 0;
  }
  if (x < 0) {
    r.Left -= x;
    x = 0;
  }
  if (y < 0) {
    r.Top -= y;
    y = 0;
  }
  r.Right = std::min({r.Right, from.Width(), r.Left + to.Width() - x});
  r.Bottom = std::min({r.Bottom, from.Height(), r.Top + to.Height() - y});
  // When clipping leaves an empty rectangle, nothing is copied.
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  const size_t n = static_cast<size_t>(r.Right - r.Left) * sizeof(TPixel);
  for (int row = r.Top; row < r.Bottom; ++row)
    std::memcpy(to.ScanLine(y + row - r.Top) + x, from.ScanLine(row) + r.Left, n);
}

// A box of black at 20 % opacity.
void ShadeBox(TGUIDIB& face, int x, int y, int w, int h) {
  TGUIDIB box(w, h);
  box.FillColor(0x000000u);
  box.MakeOpaque();
  box.ScaleAlpha(0.2f);
  box.DrawTo(&face, x, y);
}

// Text in "Arial" of the given colour, through the alpha channel of a layer
// as large as the text's box.
void FaceText(TGUIDIB& face, int x, int y, const char* text, int size, TPixel color) {
  // Empty captions return early, which is how the unnamed groups and the single-control rows skip
  // their text. The layer is size × chars wide and 2 × size high.
  const int chars = static_cast<int>(std::strlen(text));
  if (chars == 0) return;
  TGUIDIB layer(size * chars, 2 * size);
  layer.Canvas()->Font()->SetName("Arial");
  layer.AlphaText(0, 0, text, size, 4, 1);
  layer.FillColor(color);
  layer.DrawTo(&face, x, y);
}

// The title on a 160 × 24 layer: a blurred shadow one pixel down and right,
// then the name.
void DrawTitle(TGUIDIB& face, const char* name) {
  TGUIDIB title(160, 24);
  struct Pass {
    int at, blur;
    TPixel color;
  };
  // The shadow is drawn first, one pixel down and right with blur 5, and the name is drawn over it
  // with blur 1. Both go into the title layer, which is composited onto the face once, at (8, 4).
  for (const Pass& p : {Pass{1, 5, kTitleShadow}, Pass{0, 1, kTitleColor}}) {
    TGUIDIB layer(160, 24);
    layer.Canvas()->Font()->SetName("Arial");
    layer.AlphaText(p.at, p.at, name, 18, 4, p.blur);
    layer.FillColor(p.color);
    layer.DrawTo(&title, 0, 0);
  }
  title.DrawTo(&face, 8, 4);
}

// The noise of each face is the same every time it is built.
uint32_t FaceSeed(TAnalogKind kind) { return kind == TAnalogKind::Pelmor ? 0x7E1u : 0x9A1u; }

// All hex texts are made before any entry points at them, because each preset entry keeps a
// c_str() pointer that a later push_back could leave dangling by moving the strings. The pairs of
// name and hex text go to plug::WriteFactoryPresets under the synth's section name. The window's
// constructor calls this each time a window is made.
void WriteFactoryPresetsOnce(TAnalogKind kind) {
  const int count = FactoryPresetCount(kind);
  std::vector<std::string> texts;
  std::vector<plug::TFactoryPreset> presets;
  texts.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const TFactoryPreset& p = FactoryPreset(kind, i);
    uint8_t bytes[kPatchSize];
    WritePatch(p.Patch, bytes);
    texts.push_back(HexText(bytes, kPatchSize));
  }
  for (int i = 0; i < count; ++i) {
    presets.push_back({FactoryPreset(kind, i).Name, texts[static_cast<size_t>(i)].c_str()});
  }
  plug::WriteFactoryPresets(SectionName(kind), presets);
}

}  // namespace

// Writes the factory presets, starts the polling timer and sets up the dialogs and the paint and
// mouse handlers. The face itself is not built until BeforeShow.
TFo_VeskDisp::TFo_VeskDisp(TAnalogModuleBase& module) : TPlugEditor(module), synth_(module) {
  WriteFactoryPresetsOnce(module.Kind());
  redrawTimer_ = new vcl::TTimer(this);
  redrawTimer_->SetInterval(kRedrawPollMs);
  redrawTimer_->OnTimer = [this](vcl::TObject*) { TakeRedrawRequest(); };
  redrawTimer_->SetEnabled(true);

  // The program files: ".ov0" (the filter matches in any case).
  OD_Open = new vcl::TOpenDialog(this);
  // Both dialogs get the same extension, file name and filter, and the save dialog also asks
  // before overwriting a file.
  SD_Save = new vcl::TSaveDialog(this);
  for (vcl::TOpenDialog* d : {OD_Open, static_cast<vcl::TOpenDialog*>(SD_Save)}) {
    d->SetDefaultExt("ov0");
    d->SetFileName("*.ov0");
    d->SetFilter("*.ov0|*.ov0");
  }
  SD_Save->SetOptions(SD_Save->Options() | vcl::ofOverwritePrompt);

  OnPaint = [this](vcl::TObject*) { FormPaint(); };
  OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState, int x, int y) { MouseDown(b, x, y); };
  OnMouseMove = [this](vcl::TObject*, vcl::TShiftState, int x, int) { MouseMove(x); };
  OnMouseUp = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState, int, int) { MouseUp(b); };
}

TFo_VeskDisp::~TFo_VeskDisp() = default;

// ------------------------------------------------------------ the patch routines

float TFo_VeskDisp::Value(int index) const {
  // Index 100 returns Active's bits reinterpreted as a float, not converted, so its bits can be
  // compared like the others. Any index outside 0..100 reads as 0.
  const TAnalogSynthPatch& p = synth_.State;
  if (index >= 0 && index < kValueCount) return LoadRelaxed(p.Values[index]);
  if (index == kValueCount) {
    const int32_t bits = LoadRelaxed(p.Active);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  return 0;
}

void TFo_VeskDisp::EditValue(int index, float value) {
  // Only settings 0..78 are edited; other indices are ignored. The store comes before the
  // recalculation so that the new value is in the state first.
  if (index < 0 || index >= kSettingCount) return;
  StoreRelaxed(synth_.State.Values[index], value);
  ApplyPatch();
}

void TFo_VeskDisp::ApplyPatch() { synth_.Recalculate(); }

// The default and Clear patches are both set through the engine inside synth_.Edit.
void TFo_VeskDisp::SetDefaultPatch() {
  synth_.Edit([this] { synth_.Engine().SetDefaultPatch(); });
}

void TFo_VeskDisp::SetInitPatch() {
  synth_.Edit([this] { synth_.Engine().SetInitPatch(); });
}

// Serialises the live state and writes it through SaveFileAtomic, and returns that call's answer.
bool TFo_VeskDisp::SavePatchFile(const std::string& path) const {
  uint8_t bytes[kPatchSize];
  WritePatch(synth_.State, bytes);
  return SaveFileAtomic(path, std::span<const uint8_t>(bytes, kPatchSize));
}

bool TFo_VeskDisp::LoadPatchFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t bytes[kPatchSize];
  const size_t got = std::fread(bytes, 1, kPatchSize, f);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return false;  // a folder, a read error: nothing changes
  // The bytes read are laid over the current block. A file shorter than 404 bytes keeps the
  // current values after its end, and bytes beyond 404 are never read. An empty file leaves the
  // values unchanged, though they are still checked. The buffer always holds kPatchSize bytes, so
  // ReadPatch cannot fail, and CheckPatch bounds the settings before the block replaces
  // synth_.State inside Edit.
  synth_.Edit([&] {
    uint8_t whole[kPatchSize];
    WritePatch(synth_.State, whole);
    std::memcpy(whole, bytes, got);
    TAnalogSynthPatch loaded;
    ReadPatch(whole, kPatchSize, loaded);
    CheckPatch(loaded);
    synth_.State = loaded;
  });
  // A hidden window is repainted in full by SetVisible when it is next shown.
  if (Visible()) BlockChanged();
  return true;
}

// ------------------------------------------------------------ the face

void TFo_VeskDisp::BeforeShow() {
  if (!built_) Build();
  SetClientSize(kFaceWidth, kFaceHeight);
}

void TFo_VeskDisp::SetVisible(bool visible) {
  TPlugEditor::SetVisible(visible);
  // Showing the window repaints it in full, so it shows the current patch.
  if (visible) FormPaint();
}

void TFo_VeskDisp::Build() {
  built_ = true;
  // layout_ must be built first, because everything below reads it.
  layout_ = BuildSynthLayout(synth_.Kind());

  TGUIDIB face(kFaceWidth, kFaceHeight);
  TKitRandom rng(FaceSeed(synth_.Kind()));
  face.MakeOpaque();
  // The fixed seed gives the same noise every time the face is built.
  face.NoiseGradient(0, 0, kFaceWidth, kFaceHeight, kFaceLight, kFaceDark, kFaceNoise1, kFaceNoise2, true, rng);
  face.BevelFrame(0xFFFFFFu, 0x404040u);

  // Group and row boxes, then the captions.
  for (const TSynthGroup& g : layout_.Groups) {
    // Group boxes come first. Each row's box sits 4 px in, 120 wide, and is as high as its
    // controls plus the caption line: an oscillator row is 7×17+18 = 137 high, leaving 8 px before
    // the next row.
    ShadeBox(face, g.X, g.Y, g.Width, g.Height);
    for (int r = 0; r < g.RowCount; ++r) {
      const TSynthRow& row = g.Rows[static_cast<size_t>(r)];
      ShadeBox(face, g.X + 4, row.Y, 120, row.ControlCount * 17 + 18);
    }
  }
  // Captions are drawn after all the boxes so that no box shades text. A control's caption sits at
  // row.Y + 17l + 20, two pixels below the control's Y.
  for (const TSynthGroup& g : layout_.Groups) {
    FaceText(face, g.X + 18, g.Y + 4, g.Caption, 7, 0x000000u);
    for (int r = 0; r < g.RowCount; ++r) {
      const TSynthRow& row = g.Rows[static_cast<size_t>(r)];
      FaceText(face, g.X + 8, row.Y + 4, row.Caption, 7, kCaptionColor);
      for (int l = 0; l < row.ControlCount; ++l)
        FaceText(face, g.X + 8, row.Y + 17 * l + 20, row.Controls[static_cast<size_t>(l)].ControlCaption, 6,
                 kCaptionColor);
    }
  }
  DrawTitle(face, SectionName(synth_.Kind()));

  // The controls, unlit.
  const TSoftSW switchOff(0, kButtonFace);
  for (const TSynthGroup& g : layout_.Groups)
    if (g.HasSwitch) switchOff.DrawTo(&face, g.X, g.Y);
  std::vector<std::unique_ptr<TGUIDIB>> waves;
  // The six unlit wave buttons are made once and reused; a five-choice selector draws only the
  // first five.
  for (int w = 0; w < 6; ++w) waves.push_back(std::make_unique<TOSCSelectSW>(w, 0, kKeyFace, kUnlitFace));
  const TSliderLane2 lane(kSliderTravel, 9, kUnlitFace, kButtonFace, 0xAAAAAAu);
  // Each numbered control gets its unlit image: a wave selector draws as many buttons as it has
  // choices, and a slider gets a lane at Y+2. Switches are already drawn, and the hidden control
  // gets nothing.
  for (int i = 0; i < layout_.ControlCount; ++i) {
    const TSynthControl& c = Control(i);
    const int n = WaveChoices(c.WidgetKind);
    for (int e = 0; e < n; ++e) waves[static_cast<size_t>(e)]->DrawTo(&face, c.X - 6 + kWaveStep * e, c.Y - 2);
    if (c.WidgetKind == kWidgetSlider) lane.DrawTo(&face, c.X, c.Y + 2);
  }
  for (int b = 0; b < 4; ++b) {
    const TGUIButton button(kHeaderWidth, 16, kButtonFace, 0x000000u, false, kHeaderCaptions[b], -10, 0);
    button.DrawTo(&face, kHeaderLeft[b], kHeaderTop);
  }
  // Im_Face is copied here, before the lit images are drawn onto face, so it holds only the unlit
  // state.
  Im_Face = std::make_unique<TGUIDIB>(kFaceWidth, kFaceHeight);
  CopyPixels(face, vcl::Rect(0, 0, kFaceWidth, kFaceHeight), *Im_Face, 0, 0);

  // The lit images, cut from further drawing on the face: the six lit wave
  // buttons over the first selector of group 0, and a lit switch over the
  // switch of group 1.
  const TSynthControl& firstWave = Control(layout_.Groups[0].Rows[0].Controls[0].Item);
  for (int w = 0; w < 6; ++w) {
    const TOSCSelectSW lit(w, 1, kKeyFace, kLitFace);
    lit.DrawTo(&face, firstWave.X - 6 + kWaveStep * w, firstWave.Y - 2);
  }
  // Image column 0 is face column X−4, so choice k's lit part is the 13 px from 14k, which
  // DrawControlState copies back to X−4+14k.
  Im_WaveBtn = std::make_unique<TGUIDIB>(88, kWaveLit);
  CopyPixels(face, vcl::Rect(firstWave.X - 4, firstWave.Y, firstWave.X + 84, firstWave.Y + kWaveLit), *Im_WaveBtn, 0,
             0);
  // Group 1 (oscillator 2) has a switch in both synths, so its corner serves for drawing the lit
  // switch.
  const TSynthGroup& g1 = layout_.Groups[1];
  const TSoftSW switchOn(1, kLitFace);
  switchOn.DrawTo(&face, g1.X, g1.Y);
  Im_SoftSW = std::make_unique<TGUIDIB>(kSwitchSize, kSwitchSize);
  CopyPixels(face, vcl::Rect(g1.X, g1.Y, g1.X + kSwitchSize, g1.Y + kSwitchSize), *Im_SoftSW, 0, 0);
  // The second knob image marks a slider whose value is exactly its Center.
  Im_SliderT = std::make_unique<TSliderT>(kKnob);
  Im_SliderT2 = std::make_unique<TSliderT>(kCentreKnob);

  // The back buffer is the size of the face, and each full paint starts by copying Im_Face into
  // it.
  backBuffer_.SetPixelFormat(vcl::pf32bit);
  backBuffer_.SetSize(kFaceWidth, kFaceHeight);
}

// Example: v = 0.5 gives X − 6 + round(37.5) = X + 32.
int TFo_VeskDisp::KnobLeft(const TSynthControl& c, float v) {
  return c.X - 6 + RoundToInt(kSliderTravel * static_cast<double>(v));
}

// Maps v to the nearest choice: with n = 6, v = 0.6 gives round(3.0) = 3. Values above 1 count as
// 1, and anything not above 0, NaN included, is choice 0.
int TFo_VeskDisp::WaveChoice(const TSynthControl& c, float v) {
  const int n = WaveChoices(c.WidgetKind);
  if (n == 0 || !(v > 0)) return 0;  // NaN too
  return std::min(RoundToInt((n - 1) * static_cast<double>(std::min(v, 1.0f))), n - 1);
}

// Draws into backBuffer_ only; the caller copies the result to the screen. The value is recorded
// as LastDrawn so that RefreshControls sees it as current. A wave selector draws only its lit
// choice. A knob uses the centre image only on an exact match with Center, which DragTo's snapping
// produces, and an out-of-range value puts the knob at an end. A switch is drawn lit for any
// positive value, from the inner 12×12 of the lit image.
void TFo_VeskDisp::DrawControlState(int i) {
  TSynthControl& c = layout_.Controls[static_cast<size_t>(i)];
  const float v = Value(i);
  c.LastDrawn = v;
  switch (c.WidgetKind) {
    case kWidgetWave5:
    case kWidgetWave6: {
      const int k = WaveChoice(c, v);
      CopyPixels(*Im_WaveBtn, vcl::Rect(kWaveStep * k, 0, kWaveStep * k + kWaveLit, kWaveLit), backBuffer_,
                 c.X - 4 + kWaveStep * k, c.Y);
      break;
    }
    case kWidgetSlider: {
      const TGUIDIB& knob = v == c.Center ? *Im_SliderT2 : *Im_SliderT;
      CopyPixels(knob, vcl::Rect(0, 0, kKnobSize, kKnobSize), backBuffer_, KnobLeft(c, std::clamp(v, 0.0f, 1.0f)),
                 c.Y + 1);
      break;
    }
    case kWidgetSwitch:
      if (v > 0) CopyPixels(*Im_SoftSW, vcl::Rect(3, 3, 15, 15), backBuffer_, c.X + 3, c.Y + 3);
      break;
    default: break;  // the hidden control draws nothing
  }
}

// Does nothing before Build or while hidden. Otherwise it draws every control over a fresh copy of
// the face and then shows the buffer.
void TFo_VeskDisp::FormPaint() {
  if (!Visible() || !built_) return;
  CopyPixels(*Im_Face, vcl::Rect(0, 0, kFaceWidth, kFaceHeight), backBuffer_, 0, 0);
  for (int i = 0; i < layout_.ControlCount; ++i) DrawControlState(i);
  Canvas()->Draw(0, 0, &backBuffer_);
}

void TFo_VeskDisp::RedrawControl(int i) {
  // Out-of-range numbers, such as an Item of −1, are ignored.
  if (i < 0 || i >= layout_.ControlCount) return;
  TSynthControl& c = layout_.Controls[static_cast<size_t>(i)];
  if (c.WidgetKind == kWidgetHidden) {
    // Its place is the bend range's: restoring the strip would hide that knob.
    c.LastDrawn = Value(i);
    return;
  }
  // The strip, from X−6 to X+81 and 15 px high, covers the knob's whole travel (X−6 to X+80) and
  // the lit wave buttons. Restoring it from Im_Face erases the old state before the new one is
  // drawn, and only that strip goes to the screen.
  if (!Visible() || !built_) return;
  const vcl::TRect strip = ControlStrip(c);
  CopyPixels(*Im_Face, strip, backBuffer_, strip.Left, strip.Top);
  DrawControlState(i);
  Canvas()->CopyRect(strip, backBuffer_.Canvas(), strip);
}

void TFo_VeskDisp::RefreshControls() {
  for (int i = 0; i < layout_.ControlCount; ++i) {
    const float v = Value(i);
    // Compares bits, not values, so an unchanged NaN is not redrawn on every poll, and 0 and −0
    // count as different.
    if (std::memcmp(&v, &Control(i).LastDrawn, sizeof v) != 0) RedrawControl(i);
  }
}

// Refreshes only when the engine's counter has moved since the last look and reports whether it
// did. The acquire load keeps the value reads that follow after it. Because the counter is only
// tested for inequality, its wrapping does not matter.
bool TFo_VeskDisp::TakeRedrawRequest() {
  const uint32_t now = synth_.Engine().RedrawRequests.load(std::memory_order_acquire);
  if (now == redrawSeen_) return false;
  redrawSeen_ = now;
  RefreshControls();
  return true;
}

void TFo_VeskDisp::BlockChanged() { FormPaint(); }

// ------------------------------------------------------------ the mouse

void TFo_VeskDisp::MouseDown(vcl::TMouseButton button, int x, int y) {
  // Ignores other buttons, a click during a drag and any click before Build.
  if (button != vcl::mbLeft || dragging_ || !built_) return;
  // The header band runs from kHeaderTop to 24 inclusive, and a button takes x from kHeaderLeft[b]
  // to 64 past it. A click in the band between buttons falls through to the controls.
  if (y >= kHeaderTop && y <= kHeaderBottom) {
    for (int b = 0; b < 4; ++b) {
      if (x < kHeaderLeft[b] || x > kHeaderLeft[b] + kHeaderWidth) continue;
      switch (b) {
        case kLibrary: LibraryClick(); break;
        case kSave: SaveClick(); break;
        case kLoad: LoadClick(); break;
        default: ClearClick(); break;
      }
      return;
    }
  }
  // The first control whose area holds the point takes the click, and the rest are not checked.
  for (int i = 0; i < layout_.ControlCount; ++i) {
    const TSynthControl& c = Control(i);
    const float v = Value(i);
    switch (c.WidgetKind) {
      case kWidgetWave5:
      case kWidgetWave6: {
        if (x < c.X - 4 || x > c.X + 85 || y < c.Y || y > c.Y + 14) break;
        const int n = WaveChoices(c.WidgetKind);
        // Example: with n = 6, x = X + 40 gives 44/14 = 3 and value 3/5 = 0.6. The clamp keeps a
        // click near the right edge, up to X+85, at choice n − 1.
        const int d = std::clamp((x - c.X + 4) / kWaveStep, 0, n - 1);
        EditValue(i, static_cast<float>(d) / static_cast<float>(n - 1));
        RedrawControl(i);
        return;
      }
      case kWidgetSlider: {
        const int left = KnobLeft(c, v);
        // Only the 12 px of the knob start a drag, not the lane. The drag keeps its start x and
        // value, and mouse capture keeps moves arriving while the pointer is outside the window.
        if (x < left || x > left + 12 || y < c.Y + 1 || y > c.Y + 15) break;
        dragging_ = true;
        dragItem_ = i;
        dragX_ = x;
        dragValue_ = v;
        SetMouseCapture(true);
        return;
      }
      case kWidgetSwitch:
        if (x < c.X || x > c.X + kSwitchSize || y < c.Y || y > c.Y + kSwitchSize) break;
        // A click flips the switch: any nonzero value becomes 0, and 0 becomes 1.
        EditValue(i, v != 0 ? 0.0f : 1.0f);
        RedrawControl(i);
        return;
      default: break;
    }
  }
}

void TFo_VeskDisp::MouseMove(int x) {
  if (dragging_) DragTo(x);
}

void TFo_VeskDisp::MouseUp(vcl::TMouseButton button) {
  // Only a left-button release ends a drag.
  if (button != vcl::mbLeft || !dragging_) return;
  dragging_ = false;
  dragItem_ = -1;
  SetMouseCapture(false);
}

void TFo_VeskDisp::DragTo(int x) {
  const TSynthControl& c = Control(dragItem_);
  float a = static_cast<float>(static_cast<double>(x - dragX_) / kSliderTravel + dragValue_);
  a = std::clamp(a, 0.0f, 1.0f);
  if (c.Steps > 0) {
    const int last = c.Steps - 1;
    a = static_cast<float>(std::nearbyint(last * static_cast<double>(a)) / last);
  }
  if (c.Center != kNoCenter && c.Center - 1.0 / kSliderTravel < a && a < c.Center + 1.0 / kSliderTravel) a = c.Center;
  StoreRelaxed(synth_.State.Values[dragItem_], a);
  RedrawControl(dragItem_);
  ApplyPatch();
}

// ------------------------------------------------------------ the header buttons

void TFo_VeskDisp::LibraryClick() {
  // The pause lasts for the whole call. The library gets the synth's section and its set-data and
  // get-data procedures, and opens at the window's position.
  const plug::TOnTopPause pause(*this);
  plug::ShowPlugLibrary(SectionName(synth_.Kind()), synth_.SetDataProc(), synth_.LibraryGetDataProc(), Left(), Top());
}

void TFo_VeskDisp::SaveClick() {
  const plug::TOnTopPause pause(*this);
  // A cancelled dialog does nothing, and a failed save names the file in an error box.
  if (!SD_Save->Execute()) return;
  if (!SavePatchFile(SD_Save->FileName()))
    vcl::MessageDlg("The patch could not be saved to " + SD_Save->FileName() + ".", vcl::mtError, vcl::mbOK);
}

void TFo_VeskDisp::LoadClick() {
  const plug::TOnTopPause pause(*this);
  if (!OD_Open->Execute()) return;
  LoadPatchFile(OD_Open->FileName());
}

void TFo_VeskDisp::ClearClick() {
  // Repaints in full because every setting may have changed.
  SetInitPatch();
  FormPaint();
}

}  // namespace tw::analog
