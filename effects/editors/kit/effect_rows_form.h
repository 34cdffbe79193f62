#pragma once
// The part the effect editors share: a window with rows of label, slider
// lane and knob, value box and unit, one row per parameter; the knobs are
// dragged, the value boxes typed into (Enter applies every row), the values
// shown by their display scale codes (effect_values.h); and named presets in
// one section of the settings file, chosen, stored and deleted from the
// preset box at the top.
//
// A derived window says which value each row edits (Param), how its rows and
// header refresh (Refresh), what a change writes where (WriteThrough), and
// what a preset holds.
//
// User-interface thread only.

#include <array>
#include <cstdint>
#include <string>

#include "effects/editors/kit/effect_values.h"
#include "platform/vcl/vcl.h"

namespace tw {

// Texts every effect editor shows.
inline constexpr int32_t kEditorTextRecall = 0x40180000;  // "Recall:"
inline constexpr int32_t kEditorTextCancel = 0x7F000000;  // "Cancel"

// A new control of the form, on parent, at its place.
template <class T>
T* NewEditorControl(vcl::TForm* form, vcl::TWinControl* parent, int left, int top, int width, int height) {
  auto* c = new T(form);
  c->SetParent(parent);
  c->SetBounds(left, top, width, height);
  return c;
}

class TEffectRowsForm : public vcl::TForm {
 public:
  static constexpr int kRowCount = 16;
  static constexpr int kRowPitch = 24;

  TEffectRowsForm(vcl::TComponent* owner, TIniFile* settings, std::string presetSection, std::string presetPrefix);
  ~TEffectRowsForm() override;

  // Preset line.
  vcl::TLabel* La_Recall = nullptr;
  vcl::TComboBox* Co_Preset = nullptr;
  vcl::TSpeedButton* Bu_Store = nullptr;
  vcl::TSpeedButton* Bu_Delete = nullptr;
  vcl::TButton* Bu_OK = nullptr;
  vcl::TButton* Bu_Cancel = nullptr;
  // The default button, outside the visible area: takes the Enter key.
  vcl::TButton* Bu_Enter = nullptr;
  // Hidden templates of the first row.
  vcl::TLabel* La_Param0 = nullptr;
  vcl::TPanel* Be_Param0 = nullptr;
  vcl::TPanel* Pa_Param0 = nullptr;
  vcl::TEdit* Ed_Param0 = nullptr;
  vcl::TLabel* La_Param1 = nullptr;

  // The rows (made when the window is shown, freed when it closes).
  std::array<vcl::TLabel*, kRowCount> RowLabels{};
  std::array<vcl::TPanel*, kRowCount> RowKnobs{};
  std::array<vcl::TPanel*, kRowCount> RowLanes{};
  std::array<vcl::TEdit*, kRowCount> RowEdits{};
  std::array<vcl::TLabel*, kRowCount> RowUnits{};
  std::array<int32_t, kRowCount> RowMax{};
  std::array<int32_t, kRowCount> RowMin{};
  std::array<int32_t, kRowCount> RowScale{};
  int RowCount = 0;
  int DragRow = -1;
  int DragOffset = 0;
  int EditRow = -1;

  // The value row i edits.
  virtual int32_t& Param(int row) = 0;
  // Rows from the current values; a full refresh also lays the rows out anew.
  virtual void Refresh(bool full) = 0;

  // Shows row i's value in its box by its code.
  void ParamToText(int row);
  // Puts row i's knob at its value and its box's read-only state by its code.
  void PlaceRow(int row);
  // The preset box's list from the settings file.
  void RefreshPreset();

  // ---- handlers
  void FormKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void FormMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void FormMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Pa_Param0MouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Ed_Param0Enter(vcl::TObject* Sender);
  void Ed_Param0Exit(vcl::TObject* Sender);
  void Bu_EnterClick(vcl::TObject* Sender);
  void Bu_StoreClick(vcl::TObject* Sender);
  void Bu_DeleteClick(vcl::TObject* Sender);
  void Co_PresetClick(vcl::TObject* Sender);
  virtual void Bu_CancelClick(vcl::TObject* Sender) = 0;

 protected:
  // After a drag, typed values or a recalled preset (pump: let pending
  // window messages run afterwards).
  virtual void WriteThrough(bool pump) = 0;
  // A preset's words from the current values, and back.
  virtual PresetWords PresetFromValues() = 0;
  virtual void ValuesFromPreset(const PresetWords& words) = 0;
  // The caption of the preset message boxes.
  virtual std::string MessageCaption() const = 0;
  // Typed numbers of codes the table does not know are taken as they are.
  virtual bool OtherCodesTakeNumber() const { return false; }

  // Makes the 16 rows at the templates' places, 24 pixels apart, hidden.
  void CreateRows(bool lanesShown);
  // Frees the 80 row controls.
  void FreeRows();
  // Hides every row's controls.
  void HideRows();
  // Shows the first RowCount rows' label, knob, box and unit (and lane).
  void ShowRows(bool lanes);
  // Places a control at a template's place, rows below.
  static void PlaceLike(vcl::TControl* c, const vcl::TControl* tmpl, int row);

  PresetStore presets_;
  bool lanesShown_ = false;
};

}  // namespace tw
