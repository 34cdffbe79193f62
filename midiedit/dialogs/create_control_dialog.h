#pragma once
// The create controller data dialog TFo_CreateC: writes controller, poly or
// channel aftertouch, pitch-bend or tempo events into one track between two
// positions, as a ramp along a line or a curve (Normal page) or as an LFO
// wave (LFO page), replacing the track's events of that kind in the range.
// A live trial (live_trial.h).
//
// Callers make it owned by themselves, set Track, Channel, StartTick,
// EndTick, KindPreset and Scope, show it modally and free it. The window
// registry's CreateControlDialog kind makes it with WindowRequest::track,
// slot (the channel) and position (both ends), Scope the request's target
// when it is 0..2 (else 0) and no kind preset; a caller that has a range or a
// kind sets StartTick, EndTick, KindPreset and Scope in ShowModal's prepare.
//
// User-interface thread only.

#include <cstdint>
#include <random>

#include "midiedit/dialogs/live_trial.h"
#include "midiedit/dialogs/note_field.h"
#include "platform/vcl/vcl.h"

namespace tw {

class TFo_CreateC : public vcl::TForm {
 public:
  explicit TFo_CreateC(vcl::TComponent* owner, Sequencer& seq = LiveSequencer());

  // ---- inputs, set before showing
  int32_t Track = 3;      // 0 tempo, 3..258 music tracks
  int32_t Channel = 0;    // replaced by the track's own channel when shown
  int32_t StartTick = 0;
  int32_t EndTick = 0;
  int32_t KindPreset = -1;  // the kind chosen at first; -1 none
  int32_t Scope = 0;        // 0..2: the result is one undo step

  LiveTrial Trial;  // Applied, Loading, PreviewTick

  // ---- the form
  std::array<ValueField, 3> StartMBT{};  // measure, beat, tick
  std::array<ValueField, 3> EndMBT{};
  vcl::TEdit* Ed_Track;
  vcl::TUpDown* Sc_Track;
  ValueField Ch;
  vcl::TEdit* Ed_PATTNoteNO;
  vcl::TUpDown* Sc_PATTNoteNO;
  vcl::TComboBox* Co_Event;
  vcl::TPageControl* PC_CControl;
  vcl::TTabSheet* TS_Normal;
  vcl::TTabSheet* TS_LFO;
  ValueField ValueL, ValueR, NPitch;
  vcl::TComboBox* Co_Type;
  vcl::TComboBox* Co_Wave;
  ValueField Wave, Center, Width, Cycle, Pitch;  // phase, centre, amplitude, period, interval
  vcl::TPaintBox* Pa_Wave;
  vcl::TButton* Bu_OK;
  vcl::TButton* Bu_Cancel;
  NoteFields Notes;  // the poly-aftertouch note

  void Apply();
  void EditChange();
  void FormShow(vcl::TObject* Sender);
  void Ed_TrackChange();
  void RemakeCombo();
  void Co_EventClick();
  void PaintWave();
  void Bu_OKClick(vcl::TObject* Sender);
  void Bu_CancelClick(vcl::TObject* Sender);
  // The track the field names, within 0..258.
  int TrackOfField() const;

 private:
  void Build();
  std::array<ValueField, 3> AddPosition(int top);

  Sequencer& seq_;
  int shownTrack_ = -1;  // the track the kind list was made for
  std::minstd_rand random_;
};

}  // namespace tw
