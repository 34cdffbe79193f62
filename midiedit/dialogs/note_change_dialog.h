#pragma once
// The event change dialog TFo_NoteC: changes the channel and, on its note
// page, the note number, velocities and duration of notes, or, on its
// control page, the value of one kind of controller-like event (optionally
// rewriting it as another kind), for the selected tracks (Tag 0), their
// measure range (1) or the selected events (2). Each value is set, limited
// from above or below, scaled or offset by a percentage, optionally at
// random between old and new. A live trial (live_trial.h).
//
// Callers make it owned by themselves, set Tag, show it modally and free it;
// the window registry's NoteChangeDialog kind does that with
// WindowRequest::target as Tag.
//
// User-interface thread only.

#include <array>

#include "midiedit/dialogs/live_trial.h"
#include "midiedit/dialogs/note_field.h"
#include "platform/vcl/vcl.h"

namespace tw {

class TFo_NoteC : public vcl::TForm {
 public:
  explicit TFo_NoteC(vcl::TComponent* owner, Sequencer& seq = LiveSequencer());

  LiveTrial Trial;  // Applied, Loading, PreviewTick

  // Modes of a row: set, maximum, minimum, scale, add (+ 10 at random).
  enum Mode { kSet, kMax, kMin, kScale, kAdd };
  // Rows of the note page, the indexes of the core's parameter arrays.
  enum Row { kChannelRow, kNoteRow, kOnVelocityRow, kDurationRow, kOffVelocityRow };

  vcl::TGroupBox* GB_Channel;
  vcl::TRadioButton* Ra_SetCh;
  vcl::TRadioButton* Ra_AddCh;
  ValueField Ch;
  vcl::TPageControl* PC_EC;
  vcl::TTabSheet* TS_Note;
  vcl::TTabSheet* TS_Ctrl;
  // Note page, indexed by Row (entry 0 unused): group, the five mode
  // buttons, the random box, the value and the percentage.
  std::array<vcl::TGroupBox*, 5> RowGroup{};
  std::array<std::array<vcl::TRadioButton*, 5>, 5> RowMode{};
  std::array<vcl::TCheckBox*, 5> RowRandom{};
  std::array<ValueField, 5> RowValue{};  // the note row's is the note field (Notes 0)
  std::array<ValueField, 5> RowPercent{};
  ValueField NoteNO2;  // the note offset of mode add
  // Control page.
  vcl::TComboBox* Co_EFrom;
  vcl::TComboBox* Co_ETo;
  std::array<vcl::TRadioButton*, 5> CtrlMode{};
  vcl::TCheckBox* Ch_RndVal;
  ValueField Val;
  ValueField Scale;
  vcl::TButton* Bu_OK;
  vcl::TButton* Bu_Cancel;
  // Note fields: 0 the note number, 1 the source note, 2 the destination note
  // of poly aftertouch.
  NoteFields Notes;

  void Apply();
  void EditChange();
  void FormShow(vcl::TObject* Sender);
  void Bu_OKClick(vcl::TObject* Sender);
  void Bu_CancelClick(vcl::TObject* Sender);

 private:
  void Build();
  void BuildNotePage();
  void BuildControlPage();
  static int ModeOf(const std::array<vcl::TRadioButton*, 5>& buttons, const vcl::TCheckBox* random);
  void ShowNoteValueField();

  Sequencer& seq_;
};

}  // namespace tw
