#pragma once
// The pitch-shift and time-stretch dialog TFo_PSTS: the modal dialog in which
// the user sets the pitch shift, time stretch, processing window and fade
// curve that the wave editor then applies to its selection. Rows, typed and
// dragged values and presets work as in the effect editors (section "PT",
// keys "PT" + name); nothing is written to a slot and there is no preview.
//
// The wave editor creates it (vcl::CreateForm<TFo_PSTS>(waveEditor)), sets
// Mode := 1, shows it modally and, when Mode is 2 afterwards (OK), reads
// PitchCents, TimePercent, WindowSize and Curve (PitchRatio, TimeFactor and
// FadeValue give them as the processing takes them); then frees it.
//
// User-interface thread only.

#include "effects/editors/editor_host.h"
#include "effects/editors/kit/effect_rows_form.h"

namespace tw {

class TFo_PSTS : public TEffectRowsForm {
 public:
  explicit TFo_PSTS(vcl::TComponent* owner, EffectEditorHost& host = LiveEditorHost());

  vcl::TPanel* Be_Separator = nullptr;
  vcl::TLabel* La_PSTS = nullptr;    // hidden
  vcl::TComboBox* Co_PSTS = nullptr;  // hidden type box

  int32_t PitchCents = 0;     // -1200 .. 1200
  int32_t TimePercent = 100;  // 50 .. 200
  int32_t WindowSize = 4096;  // 128 .. 16384 samples
  int32_t Curve = 10;         // 10 .. 100, tenths
  int32_t Level = 0;          // -180 .. 180, kept, not shown
  int32_t EffectType = 0;     // 0: rows shown
  int Mode = 0;               // 1 opened by the wave editor, 2 after OK

  // 1.059463094359 ^ (PitchCents / 100), TimePercent / 100, (110 - Curve) / 100.
  double PitchRatio() const;
  double TimeFactor() const;
  double FadeValue() const;

  int32_t& Param(int row) override;
  void InitPSTS();
  void Refresh(bool full) override;

  // ---- handlers
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void Co_PSTSClick(vcl::TObject* Sender);
  void Bu_OKClick(vcl::TObject* Sender);
  void Bu_CancelClick(vcl::TObject* Sender) override;

 protected:
  void WriteThrough(bool /*pump*/) override {}
  PresetWords PresetFromValues() override;
  void ValuesFromPreset(const PresetWords& words) override;
  std::string MessageCaption() const override;
  bool OtherCodesTakeNumber() const override { return true; }

 private:
  void BuildControls();
  int32_t scratch_ = 0;
};

}  // namespace tw
