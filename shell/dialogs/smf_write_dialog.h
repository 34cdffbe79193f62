#pragma once
// The Standard MIDI File export options TFo_SMFWrite: the file format, where
// the tempo, meter and key tracks go, the written resolution and whether the
// tracks' transpose and velocity offset are applied. OK stores the conductor
// layout and the offset switch in the sequencer's options and closes with
// mrOk; the caller then reads the format and the resolution divisor (the
// file's division is 960 / divisor). Made for each export through the window
// registry (WindowKind::SmfWriteDialog).
//
// User-interface thread only.

#include <array>

#include "core/song/song_model.h"
#include "platform/vcl/vcl.h"
#include "shell/main/smf_write_choice.h"

namespace tw {

class WindowRegistry;

// The resolutions offered, in the order of the list: ticks per quarter note
// and the divisor that gives them.
struct SmfResolution {
  int ticks;
  int divisor;
};
constexpr std::array<SmfResolution, 11> kSmfResolutions = {{{960, 1},
                                                             {480, 2},
                                                             {320, 3},
                                                             {240, 4},
                                                             {192, 5},
                                                             {160, 6},
                                                             {120, 8},
                                                             {96, 10},
                                                             {80, 12},
                                                             {60, 16},
                                                             {48, 20}}};

class TFo_SMFWrite : public vcl::TForm, public SmfWriteChoice {
 public:
  // The song whose tracks a merge target must be one of.
  explicit TFo_SMFWrite(vcl::TComponent* owner, const Song& song = LiveSong());

  // ---- what the caller reads after the dialog closed
  // True until OK was accepted.
  bool Cancelled = true;
  int Format = 1;             // 0 or 1
  int ResolutionDivisor = 1;  // one of kSmfResolutions' divisors

  int SmfFormat() const override { return Format; }
  int SmfDivisor() const override { return ResolutionDivisor; }

  // ---- the form
  vcl::TGroupBox* GB_Format;
  vcl::TRadioButton* Ra_Format0;
  vcl::TRadioButton* Ra_Format1;
  vcl::TGroupBox* GB_TMK;
  vcl::TRadioButton* Ra_Direct;
  vcl::TRadioButton* Ra_Merge;
  vcl::TRadioButton* Ra_One;
  vcl::TLabel* La_MergeT;
  vcl::TEdit* Ed_Track;
  vcl::TUpDown* Sc_Track;  // the music track to merge into, 1..256
  vcl::TCheckBox* Ch_SMFMath;
  vcl::TRadioGroup* Ra_Rez;
  vcl::TButton* Bu_OK;
  vcl::TButton* Bu_Cancel;

  void FormShow(vcl::TObject* Sender);
  void Bu_OKClick(vcl::TObject* Sender);

 private:
  const Song& song_;
};

// Registers the dialog for WindowKind::SmfWriteDialog.
void RegisterSmfWriteDialog(WindowRegistry& windows);

}  // namespace tw
