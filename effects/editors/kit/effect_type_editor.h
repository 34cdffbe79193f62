#pragma once
// The effect-type editor: the window in which the user chooses a built-in
// effect type from a list, switches the effect on and off and sets its
// parameters row by row, with named presets ("IE" or "SE" + name in section
// "EFX"). The header holds the preset box with Store and Delete, the type
// list, the enabled switch, Preview, OK and Cancel; below it one row per
// parameter of the type (its family's rows), over a brushed-metal picture
// with the slider lanes.
//
// What is edited is the head of an effect record (On, EffectType, P0..P15);
// a derived window says where that head lives, what a change writes where
// (WriteThrough), and what OK, Cancel and Preview do.
//
// User-interface thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "effects/dsp/effect_codes.h"
#include "effects/editors/kit/effect_rows_form.h"

namespace tw {

// The types a side offers, in menu order, with their long names.
struct EffectTypeList {
  std::vector<int32_t> Codes;
  std::vector<std::string> Names;
  // -1 for a negative index or one past the list.
  int32_t IndexToCode(int index) const;
  // The last match; -1 for -1 or a code not in the list.
  int CodeToIndex(int32_t code) const;
};

// Places and colours of a type editor's window.
struct EffectEditorLayout {
  int ClientWidth = 481;
  int ClientHeight = 198;
  int LaneWidth = 289;      // Be_Param0 at (96, 75)
  int EditLeft = 400;       // Ed_Param0 at (EditLeft, 65)
  int UnitLeft = 448;       // La_Param1 at (UnitLeft, 72)
  int StoreLeft = 248;      // Bu_Store, Bu_Delete 23 x 23 side by side
  int SwitchLeft = 304;     // Ch_Enabled and Bu_Preview
  int ButtonLeft = 400;     // Bu_OK, Bu_Cancel 65 x 19
  // The picture: gradient colours, noise colours, the lanes' edges (0xRRGGBB).
  uint32_t Gradient1 = 0, Gradient2 = 0, Noise1 = 0, Noise2 = 0, LaneLight = 0, LaneShadow = 0;
};

class TEffectTypeEditor : public TEffectRowsForm {
 public:
  static constexpr int kHeaderHeight = 57;

  TEffectTypeEditor(vcl::TComponent* owner, EffectSide side, const EffectEditorLayout& layout, TIniFile* settings);
  ~TEffectTypeEditor() override;

  vcl::TPanel* Pa_E = nullptr;
  vcl::TLabel* La_Type = nullptr;
  vcl::TComboBox* Co_IE = nullptr;
  vcl::TCheckBox* Ch_Enabled = nullptr;
  vcl::TSpeedButton* Bu_Preview = nullptr;
  vcl::TImage* Im_BG = nullptr;
  vcl::TTimer* Ti_CheckPlaying = nullptr;

  // The parameter each row edits.
  std::array<int32_t, kRowCount> RowParam{};

  int32_t& Param(int row) override;
  // InitIE / InitSE: the defaults of the current type.
  void InitEffect();
  // RefreshIE / RefreshSE.
  void Refresh(bool full) override;

  void Co_IEClick(vcl::TObject* Sender);
  void Ch_EnabledClick(vcl::TObject* Sender);
  virtual void Bu_OKClick(vcl::TObject* Sender) = 0;
  virtual void Bu_PreviewClick(vcl::TObject* /*Sender*/) {}
  virtual void Ti_CheckPlayingTimer(vcl::TObject* /*Sender*/) {}

  EffectSide Side() const { return side_; }
  const EffectTypeList& Types() const { return types_; }

 protected:
  // The head being edited.
  virtual uint8_t& HeadOn() = 0;
  virtual int32_t& HeadType() = 0;
  using ParamArray = int32_t[16];
  virtual ParamArray& HeadParams() = 0;
  // The "Drylevel" defaults of a master output (100) rather than a bus (0).
  virtual bool MasterOutput() const { return false; }

  // Fills the type list ("No effect" first) and the texts of the header, and
  // makes the rows; the derived window's opening calls it first.
  void OpenHeader(EffectTypeList types, const std::string& caption);
  // The picture with the lanes, by the layout's colours.
  void PaintBackground();
  // Ends an opening: rows refreshed, presets listed, the picture painted.
  void FinishOpening();

  PresetWords PresetFromValues() override;
  void ValuesFromPreset(const PresetWords& words) override;

 private:
  void BuildControls();

  EffectSide side_;
  EffectEditorLayout layout_;
  EffectTypeList types_;
};

}  // namespace tw
