#pragma once
// Select by filter: the criteria dialog TFo_SeFilter and the step that
// applies its criteria to the song's selection.
//
// The piano roll, the score and the event list run it through
// RunSelectByFilter with the tracks they show; the step walks the whole song
// once and writes every event's selected byte: in mode "New" and "And" the
// events of tracks the window does not show are deselected, in mode "Or" they
// keep their state.
//
// User-interface thread only.

#include <array>
#include <cstdint>

#include "core/song/song_model.h"
#include "midiedit/dialogs/note_field.h"
#include "platform/vcl/vcl.h"

namespace tw {

// What the dialog collects. Every criterion is an inclusive range; its "Not"
// flag inverts it.
struct SelectFilter {
  // Kinds, in this order.
  enum Kind { kNote, kPolyPressure, kControl, kProgram, kPressure, kPitchBend, kSpecial, kTempo, kMeter, kKey };
  static constexpr int kKinds = 10;
  // Criteria (also the order of NotFlags).
  enum Criterion {
    kTrack,         // track slot
    kPosition,      // tick
    kChannel,       // channel nibble of the message
    kBeat,          // beat within the measure
    kTickInBeat,    // tick within the beat
    kNoteNumber,    // notes: data 1
    kDuration,      // notes: gate
    kOnVelocity,    // notes: data 2
    kOffVelocity,   // notes: bits 24..31
    kPolyNote,      // poly pressure: data 1
    kPolyValue,     // poly pressure: data 2
    kControlNumber, // control change: data 1
    kControlValue,  // control change: data 2
    kProgramNumber, // program change: data 1
    kPressureValue, // channel pressure: data 1
    kBend,          // pitch bend: data 1 + data 2 * 128 - 8192
    kTempoValue,    // tempo events: gate (beats per minute)
    kSpecialKind,   // special events: the kind of the bank entry
  };
  static constexpr int kCriteria = 18;
  static constexpr int kBoundSlots = 31;  // entries 18..30 are not used

  std::array<uint8_t, kKinds> KindFlags{};
  std::array<uint8_t, kCriteria> NotFlags{};
  std::array<int32_t, kBoundSlots> FilterLo{};
  std::array<int32_t, kBoundSlots> FilterHi{};
  // 0 a new selection, 1 add to it, 2 narrow it.
  int32_t SelectMode = 0;
};

// Which tracks a window shows: a byte per track slot, non-zero shown.
using ShownTracks = std::array<uint8_t, kTrackSlots>;

// Writes every event's selected byte by the filter (nothing for an empty
// song) and commits the change.
void ApplySelectFilter(Song& song, const SelectFilter& filter, const ShownTracks& shown);

class TFo_SeFilter : public vcl::TForm {
 public:
  // song converts the positions (measure, beat, tick).
  explicit TFo_SeFilter(vcl::TComponent* owner, Song& song = LiveSong());

  // ---- read by the caller after ShowModal
  uint8_t Cancelled = 1;  // 1 until OK
  SelectFilter Filter;    // valid after OK

  // ---- the form
  // A range: its two edits and their up-downs.
  struct Range {
    vcl::TEdit* editL = nullptr;
    vcl::TUpDown* upDownL = nullptr;
    vcl::TEdit* editR = nullptr;
    vcl::TUpDown* upDownR = nullptr;
  };
  vcl::TEdit* Ed_TrackL;
  vcl::TUpDown* Sc_TrackL;
  vcl::TEdit* Ed_TrackR;
  vcl::TUpDown* Sc_TrackR;
  Range Channel;                                // 1..16
  std::array<Range, 3> Position;                // measure, beat, tick
  Range Beat2;                                  // 1..99
  Range Tick2;                                  // 0..3839
  Range NoteNO, Dur, OnVel, OffVel;             // the note page
  Range PATTNO, PATT;                           // poly pressure
  Range CNO, Con;                               // control change
  Range PRG, ATT, Pitch, Tempo;
  vcl::TComboBox* Co_CNOL;
  vcl::TComboBox* Co_CNOR;
  vcl::TComboBox* Co_SpL;
  vcl::TComboBox* Co_SpR;
  // The "Not" boxes in the order of SelectFilter::Criterion.
  std::array<vcl::TCheckBox*, SelectFilter::kCriteria> NotBoxes{};
  // The kind boxes in the order of SelectFilter::Kind.
  std::array<vcl::TCheckBox*, SelectFilter::kKinds> KindBoxes{};
  vcl::TGroupBox* Gr_Event;
  vcl::TButton* Bu_AllON;
  vcl::TButton* Bu_AllOff;
  vcl::TRadioButton* Ra_All;
  vcl::TRadioButton* Ra_Or;
  vcl::TRadioButton* Ra_Only;
  vcl::TPageControl* PC_;
  enum Page { kNotePage, kPolyPage, kCtrlPage, kProgPage, kPressurePage, kPitchPage, kSpecialPage, kTempoPage };
  std::array<vcl::TTabSheet*, 8> Pages{};
  vcl::TButton* Bu_OK;
  vcl::TButton* Bu_Cancel;
  NoteFields Notes;  // NoteNO left, right; PATTNO left, right

  void FormShow(vcl::TObject* Sender);
  void Reset(bool kindsOn);
  void Bu_OKClick(vcl::TObject* Sender);

 private:
  void Build();
  Range MakeRange(vcl::TWinControl* parent, int left, int top, int min, int max, int editWidth = 48);
  void StepTrack(vcl::TEdit* edit, vcl::TUDBtnType button);
  void SetRange(const Range& r, int lo, int hi);
  static int Value(vcl::TUpDown* upDown);

  Song& song_;
};

// Shows the dialog owned by owner and, after OK, applies it to song with the
// window's shown tracks. True when OK was pressed.
bool RunSelectByFilter(vcl::TComponent* owner, const ShownTracks& shown, Song& song = LiveSong());

}  // namespace tw
