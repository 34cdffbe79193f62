#pragma once
// The quantize dialog TFo_Quantize: grid (Normal), groove, note-parameter and
// chord quantize of the selected tracks, the measure range or the selected
// events, as a live trial (live_trial.h); in its input mode (Scope -1) it
// edits the quantize settings that recording applies to incoming events.
// Named presets of every page are kept in section "Quantize" of the settings
// file (quantize_presets.h).
//
// Callers make it owned by themselves, set Scope, show it modally and free
// it; the window registry's QuantizeDialog kind does that with
// WindowRequest::target as the scope.
//
// User-interface thread only.

#include <array>
#include <cstdint>
#include <memory>

#include "core/settings/app_setting.h"
#include "midiedit/dialogs/live_trial.h"
#include "midiedit/dialogs/note_field.h"
#include "midiedit/dialogs/quantize_presets.h"
#include "platform/vcl/vcl.h"

namespace tw {

class TFo_Quantize : public vcl::TForm {
 public:
  // ini holds the presets (none without one).
  explicit TFo_Quantize(vcl::TComponent* owner, Sequencer& seq = LiveSequencer(), TIniFileB* ini = IniFile);
  ~TFo_Quantize() override;

  // 0 selected tracks, 1 their measure range, 2 selected events, -1 the
  // input quantize settings. Set before showing.
  int32_t Scope = 0;

  int32_t NoteCol = 4, NoteRow = 1;
  int32_t DurNoteCol = 4, DurNoteRow = 1;
  int32_t GrooveNoteCol = 2, GrooveNoteRow = 1;
  int32_t GrooveSteps = 16;
  uint8_t GrooveTooLong = 0;
  std::array<uint8_t, kGrooveTableSize> GrooveCurves{};
  std::unique_ptr<vcl::TBitmap> GrooveBitmap;
  uint8_t GrooveMouseDown = 0;
  int32_t LastMouseX = 0;
  int32_t LastStep = -1;
  // Which note value the palette's keys change: 0 timing, 1 duration.
  int32_t PaletteTarget = 0;
  LiveTrial Trial;  // Applied, Loading, PreviewTick (the start position)

  // ---- the form
  vcl::TLabel* La_Recall;
  vcl::TComboBox* Co_Preset;
  vcl::TSpeedButton* Bu_Store;
  vcl::TSpeedButton* Bu_Delete;
  vcl::TPageControl* PC_Quantize;
  vcl::TTabSheet* TS_Normal;
  vcl::TTabSheet* TS_Groove;
  vcl::TTabSheet* TS_Note;
  vcl::TTabSheet* TS_Chord;
  // Normal page.
  vcl::TGroupBox* GB_Timing;
  vcl::TGroupBox* GB_Duration;
  vcl::TPaintBox* Pa_Onpu;
  vcl::TUpDown* SC_Onpu;
  vcl::TPaintBox* Pa_OnpuD;
  vcl::TUpDown* Sc_OnpuD;
  ValueField STick, Quan, Shift, Sense, Rnd;
  ValueField STickD, QuanD, ShiftD, SenseD, RndD;
  vcl::TCheckBox* Ch_DurQuan;
  // Groove page.
  ValueField Meas, Meter;
  vcl::TComboBox* Co_Meter;
  vcl::TPaintBox* Pa_OnpuG;
  vcl::TUpDown* Sc_OnpuG;
  vcl::TPaintBox* Pa_GQ;
  vcl::TScrollBar* Sc_Groove;
  vcl::TSpeedButton* Bu_Pos;
  vcl::TSpeedButton* Bu_Vel;
  vcl::TSpeedButton* Bu_Dul;
  ValueField Pos, Vel, Dul;
  vcl::TLabel* La_info;
  // Note page: per axis (NoteQuantize::Axis) its switch and two lines; the
  // note numbers are note fields (Notes 0 left, 1 right).
  std::array<vcl::TCheckBox*, 4> AxisOn{};
  std::array<ValueField, 4> AxisL{}, AxisR{}, AxisSL{}, AxisSR{};
  NoteFields Notes;
  // Chord page.
  ValueField Pitch, APitch, ShiftC;
  vcl::TCheckBox* Ch_Input;
  vcl::TButton* Bu_OK;
  vcl::TButton* Bu_Cancel;

  // ---- operations
  void DoQuantize(bool Final);
  void EditChange();
  void FormShow(vcl::TObject* Sender);
  void Bu_OKClick(vcl::TObject* Sender);
  void Bu_CancelClick(vcl::TObject* Sender);
  // A note-value key (0..9, P, the keypad's point) for the timing (0) or
  // duration (1) note value.
  void NoteValueKey(int target, vcl::WORD key);
  void StepNoteValue(int target, vcl::TUDBtnType button);
  void OpenPalette(int target);
  void CheckSTick();
  void CheckSTickD();
  // Groove page.
  void CheckSTickG();
  void CheckGQ();
  void PaintGroove();
  void GrooveMouseMove(int X, int Y);
  void StepGrooveNote(vcl::TUDBtnType button);
  // Presets.
  void RefreshPreset();
  void StorePreset();
  void DeletePreset();
  void RecallPreset(const std::string& name);

  // The settings of each page as the controls hold them.
  NormalQuantize NormalSettings() const;
  GrooveQuantize GrooveSettings() const;
  NoteQuantize NoteSettings() const;
  ChordQuantize ChordSettings() const;
  int ActivePage() const;

 private:
  void Build();
  void BuildNormalPage();
  void BuildGroovePage();
  void BuildNotePage();
  void BuildChordPage();
  void DrawNotePicture(vcl::TPaintBox* box, int col, int row);
  void LoadNormal(const NormalQuantize& q);
  int CurveIndex() const;

  Sequencer& seq_;
  TIniFileB* ini_;
  std::unique_ptr<vcl::TBitmap> glyphs_;  // the note-value pictures (Im_Onpu)
};

}  // namespace tw
