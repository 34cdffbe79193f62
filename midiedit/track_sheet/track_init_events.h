#pragma once
// Track-initialisation events: a track's sound set-up (bank and program, the
// mixer values, a reset of the controllers, the track and device names)
// written into the song as ordinary events at one position. The dialog
// TFo_InsIni chooses the position, the spacing between tracks and which
// events to write; InsertTrackInitEvents (core) writes them for one track. The main
// window's command of the same name opens the dialog as
// WindowKind::InsertSetupDialog (an InsertSetupChoice); the event list uses
// it for its current track.
//
// User-interface thread only.

#include <array>
#include <cstdint>

#include "core/ports/track_init_events.h"  // InsertTrackInitEvents
#include "core/song/song_model.h"
#include "platform/vcl/vcl.h"
#include "shell/main/do_choices.h"

namespace tw {

class WindowRegistry;

class TFo_InsIni : public vcl::TForm, public InsertSetupChoice {
 public:
  explicit TFo_InsIni(vcl::TComponent* owner, Song& song = LiveSong());

  // Input: the proposed tick; output: the chosen tick.
  int32_t InsertTick = 0;
  // Output: ticks between one track's events and the next's.
  int32_t TrackInterval = 0;
  uint8_t Cancelled = 1;

  vcl::TLabel* La_Pos;
  vcl::TEdit *Ed_Meas, *Ed_Beat, *Ed_Tick;
  vcl::TUpDown *Sc_Meas, *Sc_Beat, *Sc_Tick;
  vcl::TLabel* La_Interval;
  vcl::TEdit* Ed_Pitch;
  vcl::TUpDown* Sc_Pitch;
  vcl::TCheckBox *Ch_Patch, *Ch_ATT, *Ch_Pitch, *Ch_RAC, *Ch_TN, *Ch_Dev;
  // The seventeen mixer boxes in the MIDI mixer's slot order: VOL, PAN, EXP,
  // REV, CHO, EFX, MOD, BRS, FOT, F, RES, HLD, HL2, STN, SFT, PRT, TIM.
  std::array<vcl::TCheckBox*, 17> Mixer{};
  vcl::TCheckBox *Ch_Vol, *Ch_Pan, *Ch_Exp, *Ch_Rev, *Ch_Cho, *Ch_EFX, *Ch_Mod, *Ch_Brs, *Ch_FOT, *Ch_F, *Ch_Res,
      *Ch_Hld, *Ch_HL2, *Ch_STN, *Ch_SFT, *Ch_PRT, *Ch_TIM;
  vcl::TButton* Bu_OK;
  vcl::TButton* Bu_Cancel;

  void FormShow(vcl::TObject* Sender);
  void Bu_OKClick(vcl::TObject* Sender);
  // The interval fields are hidden for a single track (the event list).
  void HideInterval();

  // The boxes as options (position and interval as chosen); before the
  // dialog shows, a caller may set the proposed position in it.
  InsertSetupOptions& SetupOptions() override;
  // The options the boxes show now.
  InsertSetupOptions ReadOptions() const;

 private:
  Song& song_;
  InsertSetupOptions options_;
};

// WindowKind::InsertSetupDialog.
void RegisterTrackInitDialog(WindowRegistry& windows);

}  // namespace tw
