#pragma once
// The patch picker TFo_Patch: the sound (bank and program) of one MIDI track
// chosen by name from the instrument definition assigned to the track's
// output port and channel. Its groups (banks) fill a combo box, the chosen
// group's patches a list in three columns. Choosing a patch sends it to the
// track at once; a preview note can be played (a click on the note's
// up-down or a typed note name, 100 ms; held while Space is held in the
// list); the note can be learnt from MIDI input. A search lists the patches
// of every group whose names hold a text.
//
// The caller's protocol (ShowPatchPicker does it): create the window, set
// TrackNo, show it modally; when Canceled is still true afterwards, send
// OldPatch back to the track (SendTrackBankProgram); release the window.
// The track property window, the track sheet, the event list and the MIDI
// mixer open it for a track on a MIDI port.
//
// User-interface thread only.

#include <cstdint>
#include <vector>

#include "platform/vcl/vcl.h"

namespace tw {

class Sequencer;
struct TImdDefinition;

constexpr int kPatchGroupSlots = 128;
constexpr int kMaxSearchHits = 1024;

class TFo_Patch : public vcl::TForm {
 public:
  explicit TFo_Patch(vcl::TComponent* owner, Sequencer* seq = nullptr);

  int16_t TrackNo = 0;
  bool Canceled = true;
  // The track's bank and program when the picker opened: program << 16 |
  // bank LSB << 8 | bank MSB, a byte 0xFF unset, 0xFFFFFF nothing stored.
  int32_t OldPatch = 0xFFFFFF;
  // The definition used: the entry port * 16 + channel of the assignment.
  int32_t DefIndex = 0;
  // Per group the list index last chosen in it (0 none).
  std::vector<int32_t> GroupSel;
  int32_t CurGroup = 0;
  // The hits of the last search, group << 16 | patch index.
  std::vector<int32_t> SearchHits;
  bool SearchMode = false;
  bool FirstShow = true;
  bool Loading = false;
  // The preview note that sounds (0 none) and its track.
  int32_t NoteTrack = 0;
  uint32_t SoundingNote = 0;

  vcl::TLabel* La_Group;
  vcl::TComboBox* Co_List;  // the groups
  vcl::TListBox* Li_Data;   // "-" and the group's patches (or the search hits)
  vcl::TEdit* Ed_Search;
  vcl::TButton* Bu_Search;
  vcl::TButton* Bu_Setup;
  vcl::TLabel* La_Note;
  vcl::TEdit* Ed_NoteNO;    // read-only: the preview note's name
  vcl::TUpDown* Sc_NoteNO;  // 0..127
  vcl::TLabel* La_OnVel;
  vcl::TEdit* Ed_NoteOnVel;
  vcl::TUpDown* Sc_NoteOnVel;  // 1..127
  vcl::TButton* Bu_OK;
  vcl::TButton* Bu_Cancel;
  vcl::TTimer* Ti_NoteOff;  // 100 ms: ends a timed preview note
  vcl::TTimer* Ti_NoteIn;   // 30 ms: takes the last note played in

  void FormShow(vcl::TObject* Sender);
  void Co_ListChange(vcl::TObject* Sender);
  void Li_DataClick(vcl::TObject* Sender);
  void Li_DataKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void Li_DataKeyUp(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void Bu_SearchClick(vcl::TObject* Sender);
  void Bu_SetupClick(vcl::TObject* Sender);
  void Ed_NoteNOKeyPress(vcl::TObject* Sender, char& Key);
  void Ti_NoteInTimer(vcl::TObject* Sender);

  // The preview note: on the track with the chosen velocity, ended after
  // 100 ms when timed; nothing while one sounds or while loading.
  void NoteOn(bool timed);
  void NoteOff();
  // The note number changed: the sounding note ends, the name is shown and
  // the new note sounds for 100 ms.
  void NoteNumberChanged();

 private:
  const TImdDefinition* Definition() const;
  void SetNote(int note, bool sound);

  Sequencer& seq_;
};

// The caller's protocol: the picker for the track, modal; after a cancel the
// track's sound when it opened is sent again. True when OK was pressed.
bool ShowPatchPicker(vcl::TComponent* owner, int track);

}  // namespace tw
