/*
 * Builds the parameter rows of an effect editor and handles their input. Each row is a label,
 * lane, knob, value box and unit label, copied in position from template controls and stepped down
 * by kRowPitch per row. Knob drags and typed values change Param, then call Refresh and
 * WriteThrough, which the derived editors implement. Named presets are listed, loaded, stored and
 * deleted through presets_ in the settings file.
 */
#include "effects/editors/kit/effect_rows_form.h"

#include <algorithm>

#include "core/texts/ui_text.h"
#include "platform/os/ini_file.h"

namespace tw {

namespace {

constexpr int32_t kTextNoName = 0x40180F31;     // "Input effect name"
constexpr int32_t kTextOverwrite = 0x40180F32;  // "\"*\" already exists. overwrite?"

}  // namespace

TEffectRowsForm::TEffectRowsForm(vcl::TComponent* owner, TIniFile* settings, std::string presetSection,
                                 std::string presetPrefix)
    : vcl::TForm(owner), presets_(settings, std::move(presetSection), std::move(presetPrefix)) {
  // Key preview routes Escape to FormKeyDown before the focused control sees it.
  SetKeyPreview(true);
  OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyDown(s, k, sh); };
  OnMouseMove = [this](vcl::TObject* s, vcl::TShiftState sh, int x, int y) { FormMouseMove(s, sh, x, y); };
  OnMouseUp = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    FormMouseUp(s, b, sh, x, y);
  };
}

TEffectRowsForm::~TEffectRowsForm() = default;

void TEffectRowsForm::PlaceLike(vcl::TControl* c, const vcl::TControl* tmpl, int row) {
  // Each row is offset vertically only: row 2 sits at the template's top plus 2 * kRowPitch.
  c->SetBounds(tmpl->Left(), tmpl->Top() + kRowPitch * row, tmpl->Width(), tmpl->Height());
}

void TEffectRowsForm::CreateRows(bool lanesShown) {
  // Freeing first means a second call replaces the old rows. New rows start hidden; ShowRows
  // reveals the first RowCount.
  FreeRows();
  lanesShown_ = lanesShown;
  for (int i = 0; i < kRowCount; ++i) {
    const size_t r = static_cast<size_t>(i);
    auto* label = new vcl::TLabel(this);
    label->SetParent(this);
    PlaceLike(label, La_Param0, i);
    label->SetTransparent(true);
    auto* lane = new vcl::TPanel(this);
    lane->SetParent(this);
    PlaceLike(lane, Be_Param0, i);
    lane->SetBevelOuter(vcl::bvLowered);
    auto* knob = new vcl::TPanel(this);
    knob->SetParent(this);
    PlaceLike(knob, Pa_Param0, i);
    knob->SetBevelOuter(vcl::bvRaised);
    // The tag is the row index, read back by the mouse-down and enter handlers.
    knob->SetTag(i);
    knob->OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
      Pa_Param0MouseDown(s, b, sh, x, y);
    };
    // The knob may keep the mouse itself while it is dragged: its moves count
    // as the window's.
    knob->OnMouseMove = [this, knob](vcl::TObject* s, vcl::TShiftState sh, int x, int y) {
      // Knob-relative coordinates are shifted by the knob's left and top into window coordinates.
      FormMouseMove(s, sh, x + knob->Left(), y + knob->Top());
    };
    knob->OnMouseUp = [this, knob](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
      FormMouseUp(s, b, sh, x + knob->Left(), y + knob->Top());
    };
    auto* edit = new vcl::TEdit(this);
    edit->SetParent(this);
    PlaceLike(edit, Ed_Param0, i);
    edit->SetTag(i);
    edit->OnEnter = [this](vcl::TObject* s) { Ed_Param0Enter(s); };
    edit->OnExit = [this](vcl::TObject* s) { Ed_Param0Exit(s); };
    auto* unit = new vcl::TLabel(this);
    unit->SetParent(this);
    PlaceLike(unit, La_Param1, i);
    unit->SetTransparent(true);
    RowLabels[r] = label;
    RowLanes[r] = lane;
    RowKnobs[r] = knob;
    RowEdits[r] = edit;
    RowUnits[r] = unit;
  }
  HideRows();
}

void TEffectRowsForm::FreeRows() {
  // Drag and edit state are reset so that no handler acts on a row that is about to go.
  DragRow = -1;
  EditRow = -1;
  // A value box that loses the focus while the rows go must not apply its
  // text (a Cancel has just written the old slot back).
  for (vcl::TEdit* edit : RowEdits) {
    if (edit == nullptr) continue;
    edit->OnEnter = nullptr;
    edit->OnExit = nullptr;
  }
  // Hidden first, so that the focus leaves a value box while it is whole:
  // the window layer would report the focus leaving a box being destroyed.
  HideRows();
  for (int i = 0; i < kRowCount; ++i) {
    const size_t r = static_cast<size_t>(i);
    // Null controls are skipped, so freeing rows that were never made does nothing.
    vcl::TControl* controls[] = {RowLabels[r], RowKnobs[r], RowLanes[r], RowEdits[r], RowUnits[r]};
    for (vcl::TControl* c : controls) {
      if (c != nullptr) c->Free();
    }
    RowLabels[r] = nullptr;
    RowKnobs[r] = nullptr;
    RowLanes[r] = nullptr;
    RowEdits[r] = nullptr;
    RowUnits[r] = nullptr;
  }
}

void TEffectRowsForm::HideRows() {
  for (int i = 0; i < kRowCount; ++i) {
    const size_t r = static_cast<size_t>(i);
    // A null label marks a row not made; CreateRows makes all five controls of a row together.
    if (RowLabels[r] == nullptr) continue;
    RowLabels[r]->SetVisible(false);
    RowKnobs[r]->SetVisible(false);
    RowLanes[r]->SetVisible(false);
    RowEdits[r]->SetVisible(false);
    RowUnits[r]->SetVisible(false);
  }
}

void TEffectRowsForm::ShowRows(bool lanes) {
  for (int i = 0; i < kRowCount; ++i) {
    const size_t r = static_cast<size_t>(i);
    if (RowLabels[r] == nullptr) continue;
    const bool shown = i < RowCount;
    RowLabels[r]->SetVisible(shown);
    RowKnobs[r]->SetVisible(shown);
    // The lane appears only when lanes are asked for; the knob is raised above its lane.
    RowLanes[r]->SetVisible(shown && lanes);
    RowEdits[r]->SetVisible(shown);
    RowUnits[r]->SetVisible(shown);
    if (shown) RowKnobs[r]->BringToFront();
  }
}

void TEffectRowsForm::ParamToText(int row) {
  // Rows out of range or not made are ignored; when ScaleText yields no text, the box keeps its
  // old text.
  if (row < 0 || row >= kRowCount || RowEdits[static_cast<size_t>(row)] == nullptr) return;
  const size_t r = static_cast<size_t>(row);
  if (auto text = ScaleText(Param(row), RowScale[r])) RowEdits[r]->SetText(*text);
}

void TEffectRowsForm::PlaceRow(int row) {
  const size_t r = static_cast<size_t>(row);
  if (RowKnobs[r] == nullptr) return;
  RowKnobs[r]->SetLeft(KnobLeft(Param(row), RowMin[r], RowMax[r], Be_Param0->Left(), Be_Param0->Width(),
                                Pa_Param0->Width()));
  ParamToText(row);
  // Scales that cannot be typed make the box read-only and greyed.
  const bool typable = ScaleTypable(RowScale[r]);
  RowEdits[r]->SetReadOnly(!typable);
  RowEdits[r]->SetColor(typable ? vcl::clWindow : vcl::clBtnFace);
}

void TEffectRowsForm::RefreshPreset() {
  Co_Preset->Items()->Clear();
  for (const std::string& name : presets_.Names()) Co_Preset->Items()->Add(name);
}

// ---- keys and mouse

void TEffectRowsForm::FormKeyDown(vcl::TObject* /*Sender*/, vcl::WORD& Key, vcl::TShiftState /*Shift*/) {
  if (Key == vcl::VK_ESCAPE) {
    Key = 0;
    // Escape acts as Cancel.
    Bu_CancelClick(this);
  }
}

void TEffectRowsForm::Pa_Param0MouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState /*Shift*/,
                                         int X, int /*Y*/) {
  auto* knob = dynamic_cast<vcl::TPanel*>(Sender);
  // Only the left button starts a drag; DragOffset keeps the grab point inside the knob.
  if (knob == nullptr || Button != vcl::mbLeft) return;
  DragRow = knob->Tag();
  DragOffset = X;
  // Capture keeps the moves coming while the pointer leaves the knob.
  SetMouseCapture(true);
}

void TEffectRowsForm::FormMouseMove(vcl::TObject* /*Sender*/, vcl::TShiftState /*Shift*/, int X, int /*Y*/) {
  // Moves count only while a shown row is being dragged.
  if (DragRow < 0 || DragRow >= RowCount) return;
  const size_t r = static_cast<size_t>(DragRow);
  const int width = Be_Param0->Width();
  // d is the knob centre's distance from the lane's left, clamped to 0..width. With the lane at
  // 100, width 200 and a knob 10 wide grabbed at 5, window X 155 gives 155 + 5 - 100 - 5 = 55.
  const int d = std::clamp(X + Pa_Param0->Width() / 2 - Be_Param0->Left() - DragOffset, 0, width);
  const int32_t v = LaneValue(d, RowMin[r], RowMax[r], width);
  // An unchanged value skips both the refresh and the write.
  if (v == Param(DragRow)) return;
  Param(DragRow) = v;
  Refresh(false);
  WriteThrough(true);
}

void TEffectRowsForm::FormMouseUp(vcl::TObject* /*Sender*/, vcl::TMouseButton /*Button*/, vcl::TShiftState /*Shift*/,
                                  int /*X*/, int /*Y*/) {
  if (DragRow < 0) return;
  DragRow = -1;
  SetMouseCapture(false);
}

// ---- typed entry

void TEffectRowsForm::Ed_Param0Enter(vcl::TObject* Sender) {
  if (auto* edit = dynamic_cast<vcl::TEdit*>(Sender)) EditRow = edit->Tag();
}

void TEffectRowsForm::Ed_Param0Exit(vcl::TObject* /*Sender*/) {
  EditRow = -1;
  // Leaving any box applies the text of all of them.
  Bu_EnterClick(this);
}

void TEffectRowsForm::Bu_EnterClick(vcl::TObject* /*Sender*/) {
  if (RowCount <= 0) return;
  // Rows whose text parses and is accepted are marked; unparsed or rejected rows keep their value.
  std::array<bool, kRowCount> accepted{};
  for (int i = 0; i < RowCount && i < kRowCount; ++i) {
    const size_t r = static_cast<size_t>(i);
    if (RowEdits[r] == nullptr) continue;
    const auto x = ParseTypedNumber(RowEdits[r]->Text());
    if (!x) continue;
    const auto v = TypedValue(*x, RowScale[r], RowMin[r], RowMax[r], OtherCodesTakeNumber());
    if (!v) continue;
    Param(i) = *v;
    accepted[r] = true;
  }
  Refresh(false);
  // The box being edited gets its text selected only if its own value was taken.
  if (EditRow >= 0 && EditRow < kRowCount && accepted[static_cast<size_t>(EditRow)])
    RowEdits[static_cast<size_t>(EditRow)]->SelectAll();
  WriteThrough(true);
}

// ---- presets

void TEffectRowsForm::Bu_StoreClick(vcl::TObject* /*Sender*/) {
  const std::string name = Co_Preset->Text();
  if (name.empty()) {
    vcl::Application->MessageBox(GetUIText(kTextNoName), MessageCaption(), vcl::MB_OK);
    return;
  }
  // Names the settings file cannot hold are refused with the reason.
  if (const IniNameFault fault = presets_.NameFault(name); fault != IniNameFault::None) {
    vcl::Application->MessageBox(IniNameFaultText(fault), MessageCaption(), vcl::MB_OK);
    return;
  }
  // An existing non-empty preset is replaced only on Yes.
  if (!presets_.Value(name).empty() &&
      vcl::Application->MessageBox(GetUITextArg(kTextOverwrite, name), MessageCaption(), vcl::MB_YESNO) !=
          vcl::IDYES)
    return;
  presets_.Store(name, EncodePreset(PresetFromValues()));
  RefreshPreset();
  Co_Preset->SetText(name);
  Bu_Store->SetEnabled(false);
  Bu_Delete->SetEnabled(true);
}

void TEffectRowsForm::Co_PresetClick(vcl::TObject* /*Sender*/) {
  const int index = Co_Preset->ItemIndex();
  // The selected item's name is used, else the typed text; only an exact match loads values, yet
  // the refresh and write happen in either case.
  const std::string name = index >= 0 ? Co_Preset->Items()->Get(index) : Co_Preset->Text();
  if (const auto value = presets_.ExactValue(name)) ValuesFromPreset(DecodePreset(*value));
  Refresh(true);
  // The full refresh empties the box; the chosen name stays shown, so that
  // Delete acts on it.
  Co_Preset->SetText(name);
  WriteThrough(true);
  Bu_Store->SetEnabled(false);
  Bu_Delete->SetEnabled(true);
}

void TEffectRowsForm::Bu_DeleteClick(vcl::TObject* /*Sender*/) {
  // Deletes whatever name the box shows.
  presets_.Delete(Co_Preset->Text());
  RefreshPreset();
  Bu_Store->SetEnabled(true);
  Bu_Delete->SetEnabled(false);
}

}  // namespace tw
