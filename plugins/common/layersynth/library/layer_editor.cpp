/*
 * The editor window for a layered synth's live block, in either the Kalvex or the Dorine panel
 * layout. BindLayer points each panel group at bytes of the current layer, at the master bytes, or
 * at the record the selected envelope, LFO or pattern button chose. Every parameter read and write
 * then goes through those pointers with relaxed accesses. Drawing goes first into a back bitmap
 * restored from the face image, then is copied to the screen, either whole (FormPaint) or one
 * rectangle at a time ("direct"). Nothing is drawn or hit-tested until BeforeShow has built the
 * images. Most edits end with Recalculate; layer switches and pattern points do not.
 */
#include "plugins/common/layersynth/library/layer_editor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/os/plugin_abi.h"
#include "platform/os/program_folder.h"
#include "platform/vcl/extctrls.h"
#include "effects/editors/kit/synth_effect_editor.h"
#include "plugins/common/layersynth/layer_patch.h"
#include "plugins/common/layersynth/library/layer_effect_names.h"
#include "plugins/common/layersynth/string_patch.h"
#include "plugins/common/preset/pluglib2.h"
#include "plugins/common/shell/plug_module.h"
#include "plugins/common/synthground/relaxed.h"
#include "plugins/common/widgets/plugin_draw.h"

namespace tw::layer {

namespace {

constexpr int kKalvexLayerSize = static_cast<int>(sizeof(TSynthLayerParams));
constexpr int kDorineLayerSize = static_cast<int>(sizeof(TStringLayerParams));
constexpr int kKalvexMaster = static_cast<int>(offsetof(TLayerSynthPatch, MasterLevel));
constexpr int kDorineMaster = static_cast<int>(offsetof(TStringSynthPatch, MasterLevel));
constexpr int kKnobSize = 11;
constexpr vcl::TColor kMixModeText = 0xFFE0C0;  // canvas colour
constexpr vcl::TColor kPatternPen = 0xFFE0C0;   // canvas colour: red C0, green E0, blue FF
constexpr TPixel kGraphColor = 0xFFE0C0u;

// nearbyint follows the current rounding mode. In the default mode halves go to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4.
int EditorRound(double v) { return static_cast<int>(std::nearbyint(v)); }

// Offsets within a layer of the records the editor kinds select.
int KalvexRecord(int kind) {
  using L = TSynthLayerParams;
  // The kinds encode the unit in the ten-thousands (0 Osc1, 1 Osc2, 2 AM, 3 FM) and the record
  // below it (100 the pitch LFO, 200 the level envelope, 201 the pitch envelope). Any other kind
  // gives -1, which lets RecordOffset fall back to the shared filter and pan records.
  switch (kind) {
    case 200: return offsetof(L, Osc1) + offsetof(TOscParams, LevelADSR);
    case 201: return offsetof(L, Osc1) + offsetof(TOscParams, PitchADSR);
    case 100: return offsetof(L, Osc1) + offsetof(TOscParams, PitchLFO);
    case 10200: return offsetof(L, Osc2) + offsetof(TOscParams, LevelADSR);
    case 10201: return offsetof(L, Osc2) + offsetof(TOscParams, PitchADSR);
    case 10100: return offsetof(L, Osc2) + offsetof(TOscParams, PitchLFO);
    case 20200: return offsetof(L, AM) + offsetof(TOscParams, LevelADSR);
    case 20201: return offsetof(L, AM) + offsetof(TOscParams, PitchADSR);
    case 20100: return offsetof(L, AM) + offsetof(TOscParams, PitchLFO);
    case 30200: return offsetof(L, FM) + offsetof(TFMParams, LevelADSR);
    default: break;
  }
  return -1;
}

int DorineRecord(int kind) {
  using L = TStringLayerParams;
  // Pattern kinds count from 400, one pattern record apart. For example, kind 402 gives Patterns +
  // 2 * kPatternSize.
  if (kind >= 400 && kind < 400 + kStringPatterns) return offsetof(L, Patterns) + kPatternSize * (kind - 400);
  switch (kind) {
    case 200: return offsetof(L, LevelADSR);
    case 201: return offsetof(L, PitchADSR);
    case 100: return offsetof(L, PitchLFO);
    default: break;
  }
  return -1;
}

// The records of the filter and the pan units, laid out alike in both layers.
int CommonRecord(int kind, int filter, int pan) {
  // The caller passes the layer's own filter and pan offsets. Kinds 40xxx select filter records
  // and 50xxx select pan records.
  switch (kind) {
    case 40200: return filter + offsetof(TFilterParams, CutoffADSR);
    case 40100: return filter + offsetof(TFilterParams, CutoffLFO);
    case 40201: return filter + offsetof(TFilterParams, ResoADSR);
    case 40101: return filter + offsetof(TFilterParams, ResoLFO);
    case 50200: return pan + offsetof(TPanParams, LR);
    case 50100: return pan + offsetof(TPanParams, LRLfo);
    case 50201: return pan + offsetof(TPanParams, FR);
    case 50101: return pan + offsetof(TPanParams, FRLfo);
    case 50202: return pan + offsetof(TPanParams, C);
    case 50203: return pan + offsetof(TPanParams, SC);
    case 50204: return pan + offsetof(TPanParams, SW);
    default: break;
  }
  return -1;
}

// All four edges are inclusive. Callers that want exclusive right and bottom edges pass them minus
// 1.
bool Inside(int x, int y, int left, int top, int right, int bottom) {
  return x >= left && x <= right && y >= top && y <= bottom;
}

}  // namespace

// The panel layout, the file extension and the programs folder follow StringModel. The timer calls
// AnswerEffectRequest every kEffectPollMs while the window exists.
TFo_VeskDisp::TFo_VeskDisp(plug::TPlugModule& module, LayerSynthControl& synth)
    : TPlugEditor(module), synth_(synth) {
  panel_ = std::make_unique<TPlugGUI>(synth.StringModel() ? PanelLayout::Dorine : PanelLayout::Kalvex);
  Font()->SetName("Arial");
  Font()->SetHeight(-9);
  effectTimer_ = new vcl::TTimer(this);
  effectTimer_->SetInterval(kEffectPollMs);
  effectTimer_->OnTimer = [this](vcl::TObject*) { synth_.AnswerEffectRequest(); };
  effectTimer_->SetEnabled(true);

  const std::string ext = synth.StringModel() ? "dorine" : "kalvex";
  OD_Open = new vcl::TOpenDialog(this);
  SD_Save = new vcl::TSaveDialog(this);
  // Both dialogs get the same default extension and filter. Only the save dialog also asks before
  // overwriting.
  for (vcl::TOpenDialog* d : {OD_Open, static_cast<vcl::TOpenDialog*>(SD_Save)}) {
    d->SetDefaultExt(ext);
    d->SetFilter("*." + ext + "|*." + ext);
  }
  SD_Save->SetOptions(SD_Save->Options() | vcl::ofOverwritePrompt);

  PM_MixMode = new vcl::TPopupMenu(this);
  for (int m = 0; m < kMixModes; ++m) {
    auto* item = new vcl::TMenuItem(PM_MixMode);
    item->SetCaption(kMixModeNames[m]);
    // The tag holds the mode index, which Po_MixModeClick reads back.
    item->SetTag(m);
    item->OnClick = [this](vcl::TObject* s) { Po_MixModeClick(s); };
    PM_MixMode->Items()->Add(item);
  }

  OnPaint = [this](vcl::TObject*) { FormPaint(); };
  OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState, int x, int y) { MouseDown(b, x, y); };
  OnMouseMove = [this](vcl::TObject*, vcl::TShiftState, int x, int y) { MouseMove(x, y); };
  OnMouseUp = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState, int, int) { MouseUp(b); };
  // The envelope group may not exist until BeforeShow prepares the panel, and that call binds
  // again.
  BindLayer();
}

TFo_VeskDisp::~TFo_VeskDisp() = default;

void TFo_VeskDisp::Recalculate() { Module().Recalculate(); }

// ------------------------------------------------------------ the block

uint8_t* TFo_VeskDisp::LayerData() const {
  // Layer n starts at the Layers offset plus n layer sizes. For example, a Kalvex layer 2 starts
  // at 4 + 2 * 292 = 588.
  const int size = synth_.StringModel() ? kDorineLayerSize : kKalvexLayerSize;
  return Module().Block() + offsetof(TLayerSynthPatch, Layers) + static_cast<size_t>(size) * currentLayer_;
}

// The model's own records are tried first; any kind still unknown goes to the shared filter and
// pan lookup.
int TFo_VeskDisp::RecordOffset(int kind) const {
  if (synth_.StringModel()) {
    const int own = DorineRecord(kind);
    return own >= 0 ? own
                    : CommonRecord(kind, offsetof(TStringLayerParams, Filter), offsetof(TStringLayerParams, Pan));
  }
  const int own = KalvexRecord(kind);
  return own >= 0 ? own : CommonRecord(kind, offsetof(TSynthLayerParams, Filter), offsetof(TSynthLayerParams, Pan));
}

uint8_t* TFo_VeskDisp::SelectedRecord(int kind) const {
  const int offset = RecordOffset(kind);
  // An unknown or unset kind gives nullptr. Through a group, that makes GetParamByte read 0 and
  // SetParamByte do nothing.
  return offset < 0 ? nullptr : LayerData() + offset;
}

void TFo_VeskDisp::BindLayer() {
  TPlugGUI& p = *panel_;
  uint8_t* layer = LayerData();
  uint8_t* block = Module().Block();
  if (p.Layout() == PanelLayout::Kalvex) {
    using L = TSynthLayerParams;
    // Group 5 gets offset 0, the start of the layer itself.
    const size_t at[7] = {offsetof(L, Osc1), offsetof(L, Osc2), offsetof(L, AM), offsetof(L, FM),
                          offsetof(L, Filter), 0, offsetof(L, Pan)};
    for (int g = 0; g < 7; ++g) p.Groups[g].Data = layer + at[g];
    p.Groups[7].Data = block + kKalvexMaster;
  } else {
    using L = TStringLayerParams;
    p.Groups[0].Data = layer + offsetof(L, Hit);
    p.Groups[1].Data = layer + offsetof(L, Filter);
    p.Groups[2].Data = SelectedRecord(selectedPattern_);
    p.Groups[4].Data = layer + offsetof(L, KeyLo);
    p.Groups[5].Data = layer + offsetof(L, Pan);
    p.Groups[6].Data = block + kDorineMaster;
  }
  // These two assignments come last, so they win over any fixed group set above at the same index.
  p.Groups[p.LfoGroup()].Data = SelectedRecord(selectedLfo_);
  p.Groups[p.EnvelopeGroup()].Data = SelectedRecord(selectedEnvelope_);
}

void TFo_VeskDisp::SelectLayer(int layer) {
  // An out-of-range index is clamped, so 7 selects layer 3 and -1 selects layer 0.
  currentLayer_ = std::clamp(layer, 0, kLayers - 1);
  BindLayer();
  FormPaint();
}

uint8_t TFo_VeskDisp::GetParamByte(int i) const {
  const TGUIParam& p = panel_->Params[i];
  const uint8_t* data = panel_->Groups[p.GroupIndex].Data;
  return data == nullptr ? 0 : LoadRelaxed(data[p.ParamIndex]);
}

void TFo_VeskDisp::SetParamByte(int i, uint8_t b) {
  const TGUIParam& p = panel_->Params[i];
  uint8_t* data = panel_->Groups[p.GroupIndex].Data;
  if (data != nullptr) StoreRelaxed(data[p.ParamIndex], b);
}

int32_t TFo_VeskDisp::MixMode() const { return LoadRelaxed(*synth_.MixModeField()); }

// ------------------------------------------------------------ painting

void TFo_VeskDisp::BeforeShow() {
  // This runs only once: the face images are prepared and the back bitmap is sized to the face.
  if (!imagesBuilt_) {
    panel_->Prepare();
    back_.SetPixelFormat(vcl::pf32bit);
    back_.SetSize(TPlugGUI::kFaceWidth, panel_->FaceHeight());
    back_.Canvas()->Font()->Assign(*Font());
    imagesBuilt_ = true;
    BindLayer();  // the envelope group exists now
  }
  SetClientSize(TPlugGUI::kFaceWidth, panel_->FaceHeight());
}

void TFo_VeskDisp::SetVisible(bool visible) {
  TPlugEditor::SetVisible(visible);
  if (visible) FormPaint();
}

void TFo_VeskDisp::BlockChanged() { FormPaint(); }

void TFo_VeskDisp::CopyFace(const vcl::TRect& r) { back_.Canvas()->CopyRect(r, panel_->Face->Canvas(), r); }

void TFo_VeskDisp::ShowRect(const vcl::TRect& r) { Canvas()->CopyRect(r, back_.Canvas(), r); }

void TFo_VeskDisp::FormPaint() {
  // A hidden window, or one whose images are not built yet, skips all drawing; SetVisible repaints
  // once it is shown.
  if (!Visible() || !imagesBuilt_) return;
  const vcl::TRect all = vcl::Rect(0, 0, TPlugGUI::kFaceWidth, panel_->FaceHeight());
  CopyFace(all);
  // These draws go only into the back bitmap; the single ShowRect at the end puts the whole face
  // on screen.
  for (int i = 0; i <= panel_->LastParam; ++i) DrawParam(i, false);
  // The selected layer's tone button is copied over the face at its header position.
  const TGUIDIB& tone = *panel_->ToneButtons[currentLayer_];
  back_.Canvas()->CopyRect(vcl::Rect(kToneLeft + kLayerStep * currentLayer_, kHeaderTop,
                                     kToneLeft + kLayerStep * currentLayer_ + tone.Width(), kHeaderTop + tone.Height()),
                           const_cast<TGUIDIB&>(tone).Canvas(), vcl::Rect(0, 0, tone.Width(), tone.Height()));
  DrawLayerLeds();
  DrawEnvelopeGraph();
  DrawPatternGraph();
  ShowRect(all);
}

void TFo_VeskDisp::DrawParam(int i, bool direct) {
  if (!imagesBuilt_ || i < 0 || i > panel_->LastParam) return;
  TPlugGUI& g = *panel_;
  const TGUIParam& p = g.Params[i];
  vcl::TRect r = TPlugGUI::ControlRect(p);
  // Editor kinds cover the wider button area rather than the control rectangle.
  if (p.Kind >= kKindEditor) r = vcl::Rect(p.X + 46, p.Y - 2, p.X + 146, p.Y + 12);
  // A direct draw first restores the face under the rectangle, so the old knob or glyph does not
  // stay behind.
  if (direct) CopyFace(r);
  const uint8_t b = GetParamByte(i);
  vcl::TCanvas* c = back_.Canvas();
  if (p.Kind == kKindSwitch) {
    if (b != 0) c->CopyRect(vcl::Rect(p.X + 46, p.Y - 1, p.X + 57, p.Y + 10), g.SwitchOn->Canvas(), vcl::Rect(3, 3, 14, 14));
  } else if (p.Kind == kKindSlider) {
    // A knob sitting at its default byte uses its own image.
    const TGUIDIB& knob = b == TPlugGUI::DefaultByte(p) ? *g.KnobAtDefault : *g.Knob;
    knob.DrawTo(&back_, TPlugGUI::KnobLeft(p, b), p.Y - 1);
  } else if (p.Kind == kKindWave) {
    const int w = TPlugGUI::WaveOf(b);
    c->CopyRect(vcl::Rect(p.X + 46 + kWaveStep * w, p.Y - 1, p.X + 57 + kWaveStep * w, p.Y + 10),
                g.WaveGlyphs->Canvas(), vcl::Rect(kWaveStep * w + 3, 0, kWaveStep * w + 14, 11));
  } else if (p.Kind == kKindMixMode) {
    const int32_t m = MixMode();
    // A Mix Mode outside 0..5 shows empty text.
    const std::string name = m >= 0 && m < kMixModes ? kMixModeNames[m] : "";
    c->Font()->SetName("Arial");
    c->Font()->SetHeight(-10);
    c->Font()->SetColor(kMixModeText);
    c->Brush()->SetStyle(vcl::bsClear);
    const int w = c->TextWidth(name);
    c->TextOut(r.Left + (r.Right - r.Left - w) / 2, p.Y - 2, name);
  } else if (p.Kind >= kKindEditor) {
    // Only the buttons of the currently selected envelope, LFO and pattern show the edit image.
    if (p.Kind == selectedEnvelope_ || p.Kind == selectedLfo_ || p.Kind == selectedPattern_)
      c->CopyRect(vcl::Rect(p.X + 48, p.Y - 2, p.X + 48 + kEditWidth, p.Y - 2 + kEditHeight), g.EditButton->Canvas(),
                  vcl::Rect(0, 0, kEditWidth, kEditHeight));
  }
  if (direct && Visible()) ShowRect(r);
}

void TFo_VeskDisp::DrawLayerLeds(bool direct) {
  if (!imagesBuilt_) return;
  const int layerSize = synth_.StringModel() ? kDorineLayerSize : kKalvexLayerSize;
  const uint8_t* layers = Module().Block() + offsetof(TLayerSynthPatch, Layers);
  for (int i = 0; i < kLayers; ++i) {
    const int x = kLayerSwitchLeft + 3 + kLayerStep * i;
    const vcl::TRect r = vcl::Rect(x, 11, x + 12, 23);
    if (direct) CopyFace(r);
    // The first byte of each layer is read as its on switch: nonzero lights the LED.
    if (LoadRelaxed(layers[static_cast<size_t>(layerSize) * i]) != 0)
      back_.Canvas()->CopyRect(r, panel_->LayerLed->Canvas(), vcl::Rect(3, 3, 15, 15));
    if (direct && Visible()) ShowRect(r);
  }
}

void TFo_VeskDisp::DrawEnvelopeGraph(bool direct) {
  if (!imagesBuilt_) return;
  const uint8_t* rec = panel_->Groups[panel_->EnvelopeGroup()].Data;
  const vcl::TRect& a = panel_->AdsrRect;
  if (direct) CopyFace(a);
  if (rec != nullptr) {
    uint8_t r[16];
    // The 16 bytes are copied in TEnvParams order: levels, level sensitivities, times, time
    // sensitivities.
    for (int k = 0; k < 16; ++k) r[k] = LoadRelaxed(rec[k]);
    double level[2][4], at[2][4];
    // Two curves are built, one with the sensitivities subtracted (j 0) and one with them added (j
    // 1). For example, L = 64 with sens = 96 gives levels 0.25 and 0.75. T = 24 with sens = 64
    // gives t = 0.1875, so the attack lasts 0.035 s and a decay 31 * 0.1875^4 ≈ 0.038 s. The times
    // are summed into end points.
    for (int j = 0; j < 2; ++j) {
      const double sign = j == 0 ? -1.0 : 1.0;
      double sum = 0;
      for (int k = 0; k < 4; ++k) {
        level[j][k] = std::clamp(r[k] / 128.0 + sign * (r[4 + k] - 64) / 128.0, 0.0, 1.0);
        const double t = std::max(0.01, r[8 + k] / 128.0 + sign * (r[12 + k] - 64) / 128.0);
        sum += (k == 0 || k == 3) ? t * t : 31 * t * t * t * t;
        at[j][k] = sum;
      }
    }
    // Both curves share one time axis, never shorter than 3 seconds, so short envelopes do not
    // fill the whole width.
    const double scale = std::max({at[0][3], at[1][3], 3.0});
    const int w = a.Right - a.Left, h = a.Bottom - a.Top;
    const int s = selectedEnvelope_;
    const bool levelForm = s == 200 || s == 10200 || s == 20200 || s == 30200 || (s >= 50202 && s <= 50204);
    // Level-form envelopes and the C, SC and SW pan envelopes start at the bottom, the FR envelope
    // at the top, and all others in the middle.
    const int y0 = levelForm ? a.Bottom - 3 : s == 50201 ? a.Top + 3 : (a.Top + a.Bottom) / 2;
    vcl::TCanvas* c = back_.Canvas();
    // 81 lines blend from the first curve to the second, each brighter than the last, from 0.3 to
    // 1.0 of the graph colour.
    for (int i = 0; i <= 80; ++i) {
      const double f = i / 80.0;
      c->Pen()->SetColor(ScaleColor(kGraphColor, static_cast<float>(0.3 + i * 0.7 / 80)) & 0xFFFFFFu);
      c->MoveTo(a.Left + 3, y0);
      for (int k = 0; k < 4; ++k) {
        const int x = a.Left + 3 + EditorRound((f * at[1][k] + (1 - f) * at[0][k]) * (w - 6) / scale);
        const int y = a.Bottom - 3 - EditorRound((f * level[1][k] + (1 - f) * level[0][k]) * (h - 6));
        c->LineTo(x, y);
      }
    }
  }
  if (direct && Visible()) ShowRect(a);
}

void TFo_VeskDisp::DrawPatternGraph(bool direct) {
  if (!imagesBuilt_ || panel_->PatternGroup() < 0) return;
  const vcl::TRect& r = panel_->PatternRect;
  if (direct) CopyFace(r);
  const uint8_t* pattern = panel_->Groups[panel_->PatternGroup()].Data;
  if (pattern != nullptr) {
    vcl::TCanvas* c = back_.Canvas();
    c->Pen()->SetColor(kPatternPen);
    const int w = r.Right - r.Left, h = r.Bottom - r.Top;
    for (int i = 0; i < kPatternUsed; ++i) {
      // Points are an eighth of the inner width apart, inside 8-pixel margins. This matches the
      // columns 0..8 that PatternTo writes.
      const int x = r.Left + 8 + i * (w - 16) / 8;
      // A byte of 128 is drawn at the top and 0 at the bottom.
      const int y = r.Top + 8 + EditorRound((1 - LoadRelaxed(pattern[i]) / 128.0) * (h - 16));
      if (i == 0)
        c->MoveTo(x, y);
      else
        c->LineTo(x, y);
    }
  }
  if (direct && Visible()) ShowRect(r);
}

// ------------------------------------------------------------ handlers

void TFo_VeskDisp::Po_MixModeClick(vcl::TObject* Sender) {
  const auto* item = dynamic_cast<vcl::TComponent*>(Sender);
  if (item == nullptr) return;
  // A tag outside 0..5 is clamped into that range before it is stored.
  const int32_t mode = std::clamp(item->Tag(), 0, kMixModes - 1);
  StoreRelaxed(*synth_.MixModeField(), mode);
  Recalculate();
  // Only the Mix Mode parameters are redrawn, since no other byte changed.
  for (int i = 0; i <= panel_->LastParam; ++i)
    if (panel_->Params[i].Kind == kKindMixMode) DrawParam(i, true);
}

void TFo_VeskDisp::MouseDown(vcl::TMouseButton button, int x, int y) {
  // Presses are ignored while a slider drag is running or before the images exist.
  if (button != vcl::mbLeft || dragging_ || !imagesBuilt_) return;
  TPlugGUI& g = *panel_;
  // The header buttons sit in a 16-pixel band and are tested in the order save, load, clear,
  // Library.
  if (y >= kHeaderTop && y <= kHeaderTop + 16) {
    if (x >= kHeaderLeft[1] && x <= kHeaderLeft[1] + kHeaderButtonWidth) return SaveClick();
    if (x >= kHeaderLeft[2] && x <= kHeaderLeft[2] + kHeaderButtonWidth) return LoadClick();
    if (x >= kHeaderLeft[3] && x <= kHeaderLeft[3] + kHeaderButtonWidth) return ClearClick();
    if (x >= kHeaderLeft[0] && x <= kHeaderLeft[0] + kHeaderButtonWidth) return LibraryClick();
  }
  for (int i = 0; i < kLayers; ++i) {
    const TGUIDIB& tone = *g.ToneButtons[i];
    const int tx = kToneLeft + kLayerStep * i;
    if (x >= tx && x < tx + tone.Width() && y >= kHeaderTop && y < kHeaderTop + tone.Height()) return SelectLayer(i);
    const int sx = kLayerSwitchLeft + 3 + kLayerStep * i;
    if (x >= sx && x <= sx + g.LayerLed->Width() - 6 && y > 10 && y < g.LayerLed->Height() + 5) {
      // Read only at note-on: no recalculation.
      const int layerSize = synth_.StringModel() ? kDorineLayerSize : kKalvexLayerSize;
      uint8_t& on = Module().Block()[offsetof(TLayerSynthPatch, Layers) + static_cast<size_t>(layerSize) * i];
      // The switch flips between 0 and 128.
      StoreRelaxed(on, static_cast<uint8_t>(LoadRelaxed(on) == 0 ? 128 : 0));
      DrawLayerLeds(true);
      return;
    }
  }
  // The pattern area's right and bottom edges are excluded.
  if (g.PatternGroup() >= 0 && Inside(x, y, g.PatternRect.Left, g.PatternRect.Top, g.PatternRect.Right - 1,
                                       g.PatternRect.Bottom - 1)) {
    patternDrawing_ = true;
    // Starting at -1 lets the first point be written even in column 0.
    patternColumn_ = -1;
    SetMouseCapture(true);
    PatternTo(x, y);
    return;
  }
  for (int i = 0; i <= g.LastParam; ++i) {
    const TGUIParam& p = g.Params[i];
    const uint8_t b = GetParamByte(i);
    if (p.Kind == kKindSwitch) {
      if (!Inside(x, y, p.X + 46, p.Y - 1, p.X + 57, p.Y + 10)) continue;
      // A switch flips between 0 and 128, then the state is recalculated and the switch redrawn.
      SetParamByte(i, b == 0 ? 128 : 0);
      Recalculate();
      DrawParam(i, true);
      return;
    }
    if (p.Kind == kKindSlider) {
      const int left = TPlugGUI::KnobLeft(p, b);
      // A drag starts only on the knob itself. The start value is the byte over 128, so 64 gives
      // 0.5.
      if (!Inside(x, y, left, p.Y - 1, left + kKnobSize, p.Y - 1 + kKnobSize)) continue;
      dragging_ = true;
      dragParam_ = i;
      dragStartX_ = x;
      dragStartValue_ = b / 128.0f;
      SetMouseCapture(true);
      return;
    }
    if (p.Kind == kKindWave) {
      // The glyphs are kWaveStep apart; presses on the gap after the first 12 pixels of a step
      // pick nothing.
      if (!Inside(x, y, p.X + 46, p.Y - 1, p.X + 130, p.Y + 10) || (x - p.X - 46) % kWaveStep >= 12) continue;
      SetParamByte(i, static_cast<uint8_t>(TPlugGUI::WaveByte((x - p.X - 46) / kWaveStep)));
      DrawParam(i, true);
      Recalculate();
      return;
    }
    if (p.Kind == kKindMixMode) {
      if (!Inside(x, y, p.X + 46, p.Y - 1, p.X + 143, p.Y + 10)) continue;
      const vcl::TPoint at = ClientToScreen(vcl::Point(p.X + 46, p.Y - 1));
      PM_MixMode->Popup(at.X, at.Y);
      return;
    }
    if (p.Kind >= kKindEditor) {
      if (!Inside(x, y, p.X + 48, p.Y - 2, p.X + 48 + kEditWidth, p.Y - 2 + kEditHeight)) continue;
      switch (EditorOf(p.Kind)) {
        case kEditorLfo: selectedLfo_ = p.Kind; break;
        case kEditorEnvelope: selectedEnvelope_ = p.Kind; break;
        case kEditorPattern: selectedPattern_ = p.Kind; break;
        // The effect kind's low bit selects slot 0 or 1.
        case kEditorEffect: EffectClick(p.Kind & 1); break;
        default: break;
      }
      // A new selection changes which record the groups point at, so the groups are bound again
      // before repainting.
      BindLayer();
      FormPaint();
      return;
    }
  }
}

void TFo_VeskDisp::MouseMove(int x, int y) {
  if (dragging_) DragTo(x);
  if (patternDrawing_) PatternTo(x, y);
}

void TFo_VeskDisp::MouseUp(vcl::TMouseButton button) {
  // Only the left button ends a slider drag or pattern drawing, and it ends both.
  if (button != vcl::mbLeft || !(dragging_ || patternDrawing_)) return;
  dragging_ = false;
  dragParam_ = -1;
  patternDrawing_ = false;
  SetMouseCapture(false);
}

void TFo_VeskDisp::DragTo(int x) {
  const TGUIParam& p = panel_->Params[dragParam_];
  // The mouse travel over kSliderTravel is added to the start value, then rounded to 1/128. For
  // example, a start of 0.5 moved a quarter of kSliderTravel gives 0.75, which is byte 96.
  double c = std::nearbyint((static_cast<double>(x - dragStartX_) / kSliderTravel + dragStartValue_) * 128) / 128;
  c = std::clamp(c, 0.0, 1.0);
  // A parameter with Steps 5 only takes multiples of 0.25, so 0.6 gives nearbyint(2.4) / 4 = 0.5.
  if (p.Steps > 1) c = std::nearbyint((p.Steps - 1) * c) / (p.Steps - 1);
  // Values within one pixel's step of the default snap to it exactly, so the default knob image
  // can be reached.
  if (p.Default - 1.0 / kSliderTravel < c && c < p.Default + 1.0 / kSliderTravel) c = p.Default;
  SetParamByte(dragParam_, static_cast<uint8_t>(EditorRound(c * 128)));
  DrawParam(dragParam_, true);
  if (ParamInGroup(dragParam_, panel_->EnvelopeGroup())) DrawEnvelopeGraph(true);
  Recalculate();
}

void TFo_VeskDisp::PatternTo(int x, int y) {
  const vcl::TRect& r = panel_->PatternRect;
  const int w = r.Right - r.Left, h = r.Bottom - r.Top;
  // For example, with an inner width w - 16 = 100, a point 50 pixels in gives column round(50 * 8
  // / 100) = 4. The value falls from 128 at the top margin to 0 at the bottom margin.
  const int column = EditorRound(static_cast<double>(x - r.Left - 8) * 8 / (w - 16));
  int value = 128 - ((y - r.Top - 8) * 128) / (h - 16);
  value = std::clamp(value, 0, 128);
  uint8_t* pattern = panel_->Groups[panel_->PatternGroup()].Data;
  // A point is written only when the mouse enters a new column, so moving within one column keeps
  // the first value. Columns outside 0..8 are remembered but not written.
  if (column != patternColumn_ && column >= 0 && column <= 8 && pattern != nullptr) {
    // Read at the next note-on: no recalculation.
    StoreRelaxed(pattern[column], static_cast<uint8_t>(value));
    DrawPatternGraph(true);
  }
  patternColumn_ = column;
}

std::string TFo_VeskDisp::ProgramsFolder() const {
  // Beside the library's file; beside the program until the host says where.
  const std::string base = Module().PlugPath().empty() ? ProgramFolder() : Module().PlugPath();
  return JoinPath(base, ProgramsFolderName(synth_.StringModel() ? "Dorine" : "Kalvex")) + "/";
}

void TFo_VeskDisp::LibraryClick() {
  const plug::TOnTopPause pause(*this);
  // While the Library runs, a recalled program keeps the Mix Mode in force.
  synth_.SetLibraryOpen(true);
  // The Library flag is cleared both after a normal return and before rethrowing.
  try {
    plug::files::ShowPlugLibrary2(ProgramsFolder(), synth_.StringModel() ? ".dorine" : ".kalvex",
                                  Module().SetDataProc(), Module().GetDataProc(), Left(), Top());
  } catch (...) {
    synth_.SetLibraryOpen(false);
    throw;
  }
  synth_.SetLibraryOpen(false);
  FormPaint();
}

void TFo_VeskDisp::SaveClick() {
  const plug::TOnTopPause pause(*this);
  if (!SD_Save->Execute()) return;
  if (!synth_.SaveProgramFile(SD_Save->FileName()))
    vcl::MessageDlg("The program could not be saved to " + SD_Save->FileName() + ".", vcl::mtError, vcl::mbOK);
}

void TFo_VeskDisp::LoadClick() {
  const plug::TOnTopPause pause(*this);
  if (!OD_Open->Execute()) return;
  // The load result is not checked, and the window repaints either way.
  synth_.LoadProgramFile(OD_Open->FileName());
  FormPaint();
}

void TFo_VeskDisp::ClearClick() {
  InitDefaults();
  FormPaint();
}

void TFo_VeskDisp::EffectClick(int slot) {
  // Any nonzero slot is treated as slot 1.
  slot = slot == 0 ? 0 : 1;
  // The editor gets the live record's bytes and the slot's pending flag, which it raises once it
  // has written the record.
  ShowSynthEffectEditor(this, reinterpret_cast<uint8_t*>(synth_.EffectRecordAt(slot)), &synth_.EffectSetupPending(slot),
                        SynthEffectTypes());
}

}  // namespace tw::layer
