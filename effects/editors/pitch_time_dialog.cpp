/*
 * Builds a fixed modal dialog in code and drives its four visible rows from the kRows table
 * through the shared rows form, with presets kept under section and prefix "PT". The type box is
 * hidden and EffectType is set to 0 on each show, so the same five values are always edited, and
 * InitPSTS resets them to the table defaults. Rows read and write the public value fields through
 * Param. Nothing is written elsewhere until the caller reads those fields, and a result counts
 * only when Bu_OKClick has turned a positive Mode into 2.
 */
#include "effects/editors/pitch_time_dialog.h"

#include <algorithm>
#include <cmath>

#include "core/texts/ui_text.h"
#include "effects/editors/kit/editor_font.h"

namespace tw {

namespace {

// Text id used for both the dialog caption and the caption of its messages.
constexpr int32_t kTextPitchCaption = 0x40180F47;

// The rows: label, unit, left and right ends, code. Four are shown; the
// fifth (Level) is kept and stored only.
struct PstsRow {
  // label is a text id for GetUIText; scale is a display scale code. Pitch uses 100, so -1200
  // shows as -12.00, and Fade uses 10, so 10..100 shows as 1.0..10.0.
  int32_t label;
  const char* unit;
  int32_t min, max, scale, defaultValue;
};
constexpr PstsRow kRows[] = {
    {0x40180F48, "", -1200, 1200, 100, 0},   // Pitch
    {0x40180F15, "%", 50, 200, 0, 100},       // Time
    {0x40180F49, "", 128, 16384, 0, 4096},    // Process Smpl.
    {0x40180F4A, "^X", 10, 100, 10, 10},      // Fade. curve
    {0x40180F0F, "db", -180, 180, 10, 0},     // Level
};
// Only rows 0..3 are placed; Level at index 4 still gets its range set in Refresh but has no row.
constexpr int kShownRows = 4;

}  // namespace

TFo_PSTS::TFo_PSTS(vcl::TComponent* owner, EffectEditorHost& host)
    : TEffectRowsForm(owner, host.Settings(), "PT", "PT") {
  SetName("Fo_PSTS");
  BuildControls();
  OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
}

void TFo_PSTS::BuildControls() {
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poOwnerFormCenter);
  SetClientSize(313, 175);

  La_Recall = NewEditorControl<vcl::TLabel>(this, this, 8, 12, 45, 13);
  Co_Preset = NewEditorControl<vcl::TComboBox>(this, this, 56, 8, 193, 21);
  Co_Preset->SetStyle(vcl::csDropDown);
  Co_Preset->SetDropDownCount(24);
  Bu_Store = NewEditorControl<vcl::TSpeedButton>(this, this, 256, 6, 25, 25);
  Bu_Store->SetCaption("S");
  Bu_Store->SetEnabled(false);
  Bu_Delete = NewEditorControl<vcl::TSpeedButton>(this, this, 282, 6, 25, 25);
  Bu_Delete->SetCaption("D");
  Bu_Delete->SetEnabled(false);
  Be_Separator = NewEditorControl<vcl::TPanel>(this, this, 0, 36, 313, 2);
  Be_Separator->SetBevelOuter(vcl::bvLowered);
  // The type label and box are created but kept hidden; their only handler re-runs InitPSTS and
  // Refresh.
  La_PSTS = NewEditorControl<vcl::TLabel>(this, this, 8, 150, 40, 13);
  La_PSTS->SetVisible(false);
  Co_PSTS = NewEditorControl<vcl::TComboBox>(this, this, 8, 146, 40, 21);
  Co_PSTS->SetStyle(vcl::csDropDownList);
  Co_PSTS->SetVisible(false);

  // These controls are all hidden; the visible rows come from CreateRows on show.
  La_Param0 = NewEditorControl<vcl::TLabel>(this, this, 8, 52, 78, 13);
  Be_Param0 = NewEditorControl<vcl::TPanel>(this, this, 88, 56, 129, 2);
  Pa_Param0 = NewEditorControl<vcl::TPanel>(this, this, 88, 48, 9, 17);
  Ed_Param0 = NewEditorControl<vcl::TEdit>(this, this, 232, 44, 41, 20);
  La_Param1 = NewEditorControl<vcl::TLabel>(this, this, 280, 52, 30, 13);
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{La_Param0, Be_Param0, Pa_Param0, Ed_Param0, La_Param1})
    c->SetVisible(false);

  Bu_OK = NewEditorControl<vcl::TButton>(this, this, 136, 142, 81, 25);
  Bu_OK->SetCaption("OK");
  Bu_Cancel = NewEditorControl<vcl::TButton>(this, this, 224, 142, 81, 25);
  // A default button placed beyond the 313-pixel client width, so pressing Enter reaches
  // Bu_EnterClick without a visible button.
  Bu_Enter = NewEditorControl<vcl::TButton>(this, this, 360, 0, 17, 17);
  Bu_Enter->SetDefault(true);
  Bu_Enter->SetTabStop(false);

  Co_Preset->OnClick = [this](vcl::TObject* s) { Co_PresetClick(s); };
  Co_PSTS->OnClick = [this](vcl::TObject* s) { Co_PSTSClick(s); };
  Bu_Store->OnClick = [this](vcl::TObject* s) { Bu_StoreClick(s); };
  Bu_Delete->OnClick = [this](vcl::TObject* s) { Bu_DeleteClick(s); };
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
  Bu_Cancel->OnClick = [this](vcl::TObject* s) { Bu_CancelClick(s); };
  Bu_Enter->OnClick = [this](vcl::TObject* s) { Bu_EnterClick(s); };
}

double TFo_PSTS::PitchRatio() const { return std::pow(1.059463094359, PitchCents / 100.0); }
double TFo_PSTS::TimeFactor() const { return TimePercent / 100.0; }
double TFo_PSTS::FadeValue() const { return (110 - Curve) / 100.0; }

// Any row outside 0..4 gets scratch_, so a write to an unknown row changes no real value.
int32_t& TFo_PSTS::Param(int row) {
  switch (row) {
    case 0: return PitchCents;
    case 1: return TimePercent;
    case 2: return WindowSize;
    case 3: return Curve;
    case 4: return Level;
    default: return scratch_;
  }
}

// Resets all five values, Level included, but only while the type is 0.
void TFo_PSTS::InitPSTS() {
  if (EffectType != 0) return;
  for (int i = 0; i < 5; ++i) Param(i) = kRows[i].defaultValue;
}

// Store stays disabled only for type -1, the type DecodePreset gives when the type word is
// missing. A full refresh also clears the preset text and disables Delete. Ranges and scales are
// set for all five rows, and captions only for rows whose label exists.
void TFo_PSTS::Refresh(bool full) {
  Bu_Store->SetEnabled(EffectType != -1);
  if (full) {
    HideRows();
    Bu_Delete->SetEnabled(false);
    Co_Preset->SetText("");
  }
  if (EffectType == 0) {
    RowCount = kShownRows;
    for (int i = 0; i < 5; ++i) {
      const size_t r = static_cast<size_t>(i);
      RowMin[r] = kRows[i].min;
      RowMax[r] = kRows[i].max;
      RowScale[r] = kRows[i].scale;
      if (RowLabels[r] != nullptr) {
        RowLabels[r]->SetCaption(GetUIText(kRows[i].label));
        RowUnits[r]->SetCaption(kRows[i].unit);
      }
    }
  }
  for (int i = 0; i < RowCount; ++i) PlaceRow(i);
  if (full) ShowRows(true);
}

// Parameter words 5..15 stay 0 in the stored preset.
PresetWords TFo_PSTS::PresetFromValues() {
  PresetWords w;
  w.Type = EffectType;
  w.Params[0] = PitchCents;
  w.Params[1] = TimePercent;
  w.Params[2] = WindowSize;
  w.Params[3] = Curve;
  w.Params[4] = Level;
  return w;
}

void TFo_PSTS::ValuesFromPreset(const PresetWords& words) {
  // The type is taken unclamped; for any type other than 0, Refresh leaves the row tables as they
  // were.
  EffectType = words.Type;
  // A hand-edited or damaged value is held to the rows' ranges: the wave
  // editor divides and sizes buffers by these.
  for (int i = 0; i < 5; ++i) Param(i) = std::clamp(words.Params[i], kRows[i].min, kRows[i].max);
}

std::string TFo_PSTS::MessageCaption() const { return GetUIText(kTextPitchCaption); }

// Mode starts at 0 here; Bu_OKClick promotes only a positive Mode.
void TFo_PSTS::FormCreate(vcl::TObject* /*Sender*/) {
  ApplyEditorDialogFont(*Font());
  Mode = 0;
}

// CreateRows must come before Refresh, which captions the row labels. Setting EffectType to 0
// makes InitPSTS reset every value on each show.
void TFo_PSTS::FormShow(vcl::TObject* /*Sender*/) {
  La_Recall->SetCaption(GetUIText(kEditorTextRecall));
  Bu_Cancel->SetCaption(GetUIText(kEditorTextCancel));
  SetCaption(GetUIText(kTextPitchCaption));
  CreateRows(true);
  DragRow = -1;
  EffectType = 0;
  InitPSTS();
  Refresh(true);
  RefreshPreset();
}

void TFo_PSTS::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& Action) {
  SetMouseCapture(false);
  FreeRows();
  RowCount = 0;
  Action = vcl::caHide;
}

void TFo_PSTS::Co_PSTSClick(vcl::TObject* /*Sender*/) {
  InitPSTS();
  Refresh(true);
}

// A dialog opened with Mode 0 stays at 0 after OK, so only a caller that set Mode 1 sees a result.
void TFo_PSTS::Bu_OKClick(vcl::TObject* /*Sender*/) {
  if (Mode > 0) Mode = 2;
  Close();
}

// Mode keeps its value of 1, so the wave editor reads nothing.
void TFo_PSTS::Bu_CancelClick(vcl::TObject* /*Sender*/) { Close(); }

}  // namespace tw
