#pragma once
// The special-event editor TFo_SpEdit: lists the song's bank of 1024 special
// entries (SysEx with variable bytes, the text kinds of song files, a wave
// file to play, a media command), shows and edits one, registers the edit
// into the bank (Register), frees the selected entries (Delete, after a
// question) and answers the chosen entry on OK. OK itself registers
// nothing. SysEx data is edited as text: two hexadecimal digits a byte,
// "V1", "V2" and "Ch" for the event's two values and the track's channel.
//
// The window registry's SpecialEventsDialog kind makes it; through
// SpecialEventChoice the caller presets the entry shown first and reads the
// chosen one after OK. User-interface thread only.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/sequencer.h"
#include "platform/vcl/vcl.h"
#include "shell/main/do_choices.h"

namespace tw {

constexpr int kSpecialKinds = 10;
// Bytes of an entry's data and name.
constexpr size_t kSpecialDataBytes = 255;
constexpr size_t kSpecialNameBytes = 18;

// The memo lines of SysEx data: byte groups of three characters, a line
// closed past 60 characters (21 groups), "F7" appended to the last line.
std::vector<std::string> SysExMemoLines(std::string_view data);
// The bytes of SysEx text lines, read up to the first empty line: characters
// other than hexadecimal digits and "V" are skipped; from a digit (or V) two
// characters form a token: "V1", "V2", "CH" the value places F7 01, F7 02,
// F7 03, "F7" nothing, else a hexadecimal byte (0 when it is none); a single
// character at a line's end is read alone. At most 255 bytes.
std::string ParseSysExText(const std::vector<std::string>& lines);

class TFo_SpEdit : public vcl::TForm, public SpecialEventChoice {
 public:
  explicit TFo_SpEdit(vcl::TComponent* owner, Sequencer& seq = LiveSequencer());

  int32_t Cancelled = 1;
  // The entry shown first, and after OK the list's item index.
  int32_t& SelectedIndex() override { return selectedIndex_; }

  vcl::TListBox* Li_Special;
  vcl::TLabel* La_Name;
  vcl::TEdit* Ed_Name;
  vcl::TGroupBox* GB_SpType;
  // Ra_SysEx, Ra_Text, Ra_Copyright, Ra_TrackName, Ra_Instrument, Ra_Lyrics,
  // Ra_Marker, Ra_CuePoint, Ra_WaveFile, Ra_MCI: by kind.
  std::array<vcl::TRadioButton*, kSpecialKinds> Ra_Kind{};
  vcl::TMemo* Me_Data;
  vcl::TButton *Bu_refer, *Bu_PreEx, *Bu_Register, *Bu_Delete, *Bu_OK, *Bu_Cancel;

  void FormShow(vcl::TObject* Sender);
  void Li_SpecialClick(vcl::TObject* Sender);
  void Bu_RegisterClick(vcl::TObject* Sender);
  void Bu_DeleteClick(vcl::TObject* Sender);
  void Bu_referClick(vcl::TObject* Sender);
  void Bu_PreExClick(vcl::TObject* Sender);
  void Bu_OKClick(vcl::TObject* Sender);
  void Li_SpecialKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);

 private:
  std::string LineOf(int index) const;
  int CheckedKind() const;
  void BankChanged();

  Sequencer& seq_;
  int32_t selectedIndex_ = 0;
};

}  // namespace tw
