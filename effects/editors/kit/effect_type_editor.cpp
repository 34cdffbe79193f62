/*
 * Builds and drives the effect-type editor window. The constructor lays out the header controls,
 * hidden row templates and a disabled polling timer, and wires their handlers. A derived window
 * then calls OpenHeader (texts, rows, type list) and later FinishOpening (refresh, presets,
 * background picture). Choosing a type writes its code into the head, loads that type's defaults,
 * rebuilds the rows and writes through. Refresh reads the head's type and fills each row's
 * parameter index, range, scale and texts from the effect-type table, then places the knobs and
 * sizes the window. A preset is the head's type plus its sixteen parameters.
 */
#include "effects/editors/kit/effect_type_editor.h"

#include <algorithm>
#include <utility>

#include "core/texts/ui_text.h"
#include "effects/dsp/effect_types.h"
#include "effects/editors/kit/editor_font.h"
#include "widgets/fdib.h"
#include "widgets/guidib.h"
#include "widgets/guidraw.h"

namespace tw {

namespace {

// Text ids handed to GetUIText for the header captions and the type list's first entry.
constexpr int32_t kTextNoEffect = 0x40180001;
constexpr int32_t kTextActive = 0x40180002;
constexpr int32_t kTextPreview = 0x40180003;
constexpr int32_t kTextType = 0x7F000004;
// The background picture's height in pixels and the number of lanes drawn on it; kCheckInterval is
// the timer's interval in milliseconds.
constexpr int kBackgroundHeight = 254;
constexpr int kBackgroundLanes = 10;
constexpr unsigned kCheckInterval = 20;

}  // namespace

int32_t EffectTypeList::IndexToCode(int index) const {
  // Guards a list index taken from the combo box (after the "No effect" entry is subtracted); for
  // example an index equal to Codes.size() gives -1.
  if (index < 0 || index >= static_cast<int>(Codes.size())) return -1;
  return Codes[static_cast<size_t>(index)];
}

int EffectTypeList::CodeToIndex(int32_t code) const {
  if (code == -1) return -1;
  // Searching backwards returns the last match when a code is listed twice. Refresh adds 1 to the
  // result, so -1 (a code not found) selects item 0, "No effect".
  for (int i = static_cast<int>(Codes.size()) - 1; i >= 0; --i) {
    if (Codes[static_cast<size_t>(i)] == code) return i;
  }
  return -1;
}

// Both sides share section "EFX"; the key prefix "IE" or "SE" keeps each side's presets apart
// within it.
TEffectTypeEditor::TEffectTypeEditor(vcl::TComponent* owner, EffectSide side, const EffectEditorLayout& layout,
                                     TIniFile* settings)
    : TEffectRowsForm(owner, settings, "EFX", side == EffectSide::kInsert ? "IE" : "SE"),
      side_(side),
      layout_(layout) {
  BuildControls();
}

TEffectTypeEditor::~TEffectTypeEditor() = default;

void TEffectTypeEditor::BuildControls() {
  const EffectEditorLayout& l = layout_;
  SetBorderStyle(vcl::bsToolWindow);
  SetFormStyle(vcl::fsStayOnTop);
  SetClientSize(l.ClientWidth, l.ClientHeight);

  // Pa_E is docked at the top and Im_BG fills the rest, so the picture starts kHeaderHeight pixels
  // down; PaintBackground relies on this.
  Im_BG = NewEditorControl<vcl::TImage>(this, this, 0, 0, l.ClientWidth, l.ClientHeight);
  Im_BG->SetAlign(vcl::alClient);
  Pa_E = NewEditorControl<vcl::TPanel>(this, this, 0, 0, l.ClientWidth, kHeaderHeight);
  Pa_E->SetAlign(vcl::alTop);
  Pa_E->SetBevelOuter(vcl::bvNone);

  La_Recall = NewEditorControl<vcl::TLabel>(this, Pa_E, 8, 10, 45, 13);
  Co_Preset = NewEditorControl<vcl::TComboBox>(this, Pa_E, 56, 6, 185, 21);
  // The preset box takes typed text, while the type list (csDropDownList) accepts only its items.
  Co_Preset->SetStyle(vcl::csDropDown);
  Co_Preset->SetDropDownCount(24);
  Bu_Store = NewEditorControl<vcl::TSpeedButton>(this, Pa_E, l.StoreLeft, 6, 23, 23);
  Bu_Store->SetCaption("S");
  // Refresh enables Store once the head holds a type other than kEfxNone, and a full refresh
  // disables Delete again.
  Bu_Store->SetEnabled(false);
  Bu_Delete = NewEditorControl<vcl::TSpeedButton>(this, Pa_E, l.StoreLeft + 24, 6, 23, 23);
  Bu_Delete->SetCaption("D");
  Bu_Delete->SetEnabled(false);
  La_Type = NewEditorControl<vcl::TLabel>(this, Pa_E, 8, 35, 45, 13);
  Co_IE = NewEditorControl<vcl::TComboBox>(this, Pa_E, 56, 31, 185, 21);
  Co_IE->SetStyle(vcl::csDropDownList);
  Co_IE->SetDropDownCount(24);
  Ch_Enabled = NewEditorControl<vcl::TCheckBox>(this, Pa_E, l.SwitchLeft, 33, 64, 17);
  Bu_Preview = NewEditorControl<vcl::TSpeedButton>(this, Pa_E, l.SwitchLeft, 6, 80, 23);
  // A group index together with AllowAllUp makes Preview a toggle that stays down until it is
  // clicked again.
  Bu_Preview->SetGroupIndex(1);
  Bu_Preview->SetAllowAllUp(true);
  Bu_OK = NewEditorControl<vcl::TButton>(this, Pa_E, l.ButtonLeft, 6, 65, 19);
  Bu_OK->SetCaption("OK");
  Bu_Cancel = NewEditorControl<vcl::TButton>(this, Pa_E, l.ButtonLeft, 31, 65, 19);
  // Outside the client area: the default button that takes Enter.
  Bu_Enter = NewEditorControl<vcl::TButton>(this, this, l.ClientWidth + 40, 0, 17, 17);
  Bu_Enter->SetDefault(true);
  Bu_Enter->SetTabStop(false);

  // The templates are never shown: CreateRows copies their places to rows kRowPitch apart, and
  // PaintBackground draws lanes at Be_Param0's place.
  La_Param0 = NewEditorControl<vcl::TLabel>(this, this, 8, 72, 80, 13);
  Be_Param0 = NewEditorControl<vcl::TPanel>(this, this, 96, 75, l.LaneWidth, 3);
  Pa_Param0 = NewEditorControl<vcl::TPanel>(this, this, 88, 68, 13, 17);
  Ed_Param0 = NewEditorControl<vcl::TEdit>(this, this, l.EditLeft, 65, 41, 20);
  La_Param1 = NewEditorControl<vcl::TLabel>(this, this, l.UnitLeft, 72, 30, 13);
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{La_Param0, Be_Param0, Pa_Param0, Ed_Param0, La_Param1})
    c->SetVisible(false);

  Ti_CheckPlaying = new vcl::TTimer(this);
  Ti_CheckPlaying->SetInterval(kCheckInterval);
  Ti_CheckPlaying->SetEnabled(false);

  // The virtual handlers (OK, Cancel, Preview, timer) dispatch to the derived window's overrides.
  Co_IE->OnClick = [this](vcl::TObject* s) { Co_IEClick(s); };
  Ch_Enabled->OnClick = [this](vcl::TObject* s) { Ch_EnabledClick(s); };
  Co_Preset->OnClick = [this](vcl::TObject* s) { Co_PresetClick(s); };
  Bu_Store->OnClick = [this](vcl::TObject* s) { Bu_StoreClick(s); };
  Bu_Delete->OnClick = [this](vcl::TObject* s) { Bu_DeleteClick(s); };
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
  Bu_Cancel->OnClick = [this](vcl::TObject* s) { Bu_CancelClick(s); };
  Bu_Enter->OnClick = [this](vcl::TObject* s) { Bu_EnterClick(s); };
  Bu_Preview->OnClick = [this](vcl::TObject* s) { Bu_PreviewClick(s); };
  Ti_CheckPlaying->OnTimer = [this](vcl::TObject* s) { Ti_CheckPlayingTimer(s); };
}

int32_t& TEffectTypeEditor::Param(int row) {
  // Both clamps keep indexes inside the arrays: row 20 reads RowParam[15], and a table Param of 18
  // edits P15.
  const int p = std::clamp(RowParam[static_cast<size_t>(std::clamp(row, 0, kRowCount - 1))], 0, 15);
  return HeadParams()[p];
}

void TEffectTypeEditor::OpenHeader(EffectTypeList types, const std::string& caption) {
  La_Recall->SetCaption(GetUIText(kEditorTextRecall));
  La_Type->SetCaption(GetUIText(kTextType));
  Ch_Enabled->SetCaption(GetUIText(kTextActive));
  Bu_Preview->SetCaption(GetUIText(kTextPreview));
  Bu_Cancel->SetCaption(GetUIText(kEditorTextCancel));
  SetCaption(caption);
  // Rows are made without lanes, because the lanes are painted into the background picture
  // instead.
  CreateRows(false);
  types_ = std::move(types);
  // Item 0 is "No effect" and item i+1 is Names[i]; Co_IEClick and Refresh undo this offset.
  Co_IE->Items()->Clear();
  Co_IE->Items()->Add(GetUIText(kTextNoEffect));
  for (const std::string& name : types_.Names) Co_IE->Items()->Add(name);
}

void TEffectTypeEditor::FinishOpening() {
  // Clears any knob drag state before the full refresh.
  DragRow = -1;
  Refresh(true);
  RefreshPreset();
  PaintBackground();
}

void TEffectTypeEditor::PaintBackground() {
  const EffectEditorLayout& l = layout_;
  const int width = ClientWidth();
  TGUIDIB bg(width, kBackgroundHeight);
  bg.MetalGradient(0, 0, width, kBackgroundHeight, l.Gradient1, l.Gradient2, l.Noise1, l.Noise2);
  bg.MakeOpaque();
  TSliderLane lane(Be_Param0->Width(), 3, l.LaneLight, l.LaneShadow);
  // The lanes lie under the rows' knobs; the picture starts below the header.
  for (int i = 0; i < kBackgroundLanes; ++i)
    lane.DrawTo(&bg, Be_Param0->Left(), Be_Param0->Top() + kRowPitch * i - kHeaderHeight);
  Im_BG->Picture()->Assign(&bg);
}

void TEffectTypeEditor::InitEffect() {
  // Fills the head's parameters with the defaults for the side and the current type; MasterOutput
  // selects the dry-level default.
  EffectTypes().ApplyDefaults(side_, HeadType(), MasterOutput(), HeadParams());
}

void TEffectTypeEditor::Refresh(bool full) {
  const int32_t type = HeadType();
  Bu_Store->SetEnabled(type != kEfxNone);
  if (full) {
    HideRows();
    Bu_Delete->SetEnabled(false);
    // A full refresh also empties the preset box's text.
    Co_Preset->SetText("");
  }
  Co_IE->SetItemIndex(types_.CodeToIndex(type) + 1);
  {
    // Showing the state is no click of the user's.
    auto click = std::move(Ch_Enabled->OnClick);
    // Without detaching the handler, SetChecked would run Ch_EnabledClick, writing On back and
    // calling WriteThrough on every refresh.
    Ch_Enabled->OnClick = nullptr;
    Ch_Enabled->SetChecked(HeadOn() != 0);
    Ch_Enabled->OnClick = std::move(click);
  }
  if (type == kEfxNone) {
    // Old row data stays in the arrays, but with RowCount 0 nothing is placed or shown.
    RowCount = 0;
  } else {
    const auto rows = EffectTypes().Rows(side_, type);
    // A type without rows keeps the rows shown before it.
    if (!rows.empty()) {
      // At most kRowCount rows; further table rows are dropped.
      RowCount = std::min(static_cast<int>(rows.size()), static_cast<int>(kRowCount));
      for (int i = 0; i < RowCount; ++i) {
        const size_t r = static_cast<size_t>(i);
        const EffectRow& row = rows[r];
        RowParam[r] = row.Param;
        RowMin[r] = row.Min;
        RowMax[r] = row.Max;
        RowScale[r] = row.Scale;
        // Labels exist only after CreateRows. A label id of 0 means the literal Label is used, and
        // null texts become empty.
        if (RowLabels[r] != nullptr) {
          RowLabels[r]->SetCaption(row.LabelId != 0 ? GetUIText(row.LabelId)
                                                    : std::string(row.Label != nullptr ? row.Label : ""));
          RowUnits[r]->SetCaption(row.Unit != nullptr ? row.Unit : "");
        }
      }
    }
  }
  // Knobs and boxes are repositioned on every refresh, full or not, from RowMin, RowMax and
  // RowScale.
  for (int i = 0; i < RowCount; ++i) PlaceRow(i);
  if (full) {
    ShowRows(false);
    // Header plus 24 pixels per row plus 14; for example 57 + 5 * 24 + 14 = 191 with five rows.
    SetClientHeight(RowCount > 0 ? Pa_E->Height() + RowCount * kRowPitch + 14 : Pa_E->Height());
  }
}

PresetWords TEffectTypeEditor::PresetFromValues() {
  PresetWords w;
  w.Type = HeadType();
  // Copies all sixteen parameters, not just the first RowCount.
  std::copy(std::begin(HeadParams()), std::end(HeadParams()), std::begin(w.Params));
  return w;
}

void TEffectTypeEditor::ValuesFromPreset(const PresetWords& words) {
  // Writes the type and parameters straight into the head; no defaults are applied.
  HeadType() = words.Type;
  std::copy(std::begin(words.Params), std::end(words.Params), std::begin(HeadParams()));
}

void TEffectTypeEditor::Co_IEClick(vcl::TObject* /*Sender*/) {
  const int index = Co_IE->ItemIndex();
  // No selection (-1) and item 0 both give kEfxNone; item i gives Codes[i-1]. WriteThrough then
  // runs with pump set.
  HeadType() = index <= 0 ? kEfxNone : types_.IndexToCode(index - 1);
  InitEffect();
  Refresh(true);
  WriteThrough(true);
}

void TEffectTypeEditor::Ch_EnabledClick(vcl::TObject* /*Sender*/) {
  // Only On changes, so WriteThrough runs without pumping messages.
  HeadOn() = Ch_Enabled->Checked() ? 1 : 0;
  WriteThrough(false);
}

}  // namespace tw
