#pragma once
// The range and position dialog TFo_Sel: a range of the song (start and end)
// or one position, entered in measures, beats and ticks or in hours, minutes,
// seconds and milliseconds. The transport controls and the editors create it
// owned by themselves, set its fields, show it modally, read the fields
// after OK and release it.
//
// User-interface thread only.

#include <array>
#include <cstdint>

#include "core/song/song_model.h"
#include "platform/vcl/vcl.h"

namespace tw {

class TFo_Sel : public vcl::TForm {
 public:
  // The song whose tempo and meter maps convert the positions.
  explicit TFo_Sel(vcl::TComponent* owner, Song& song = LiveSong());

  // ---- the caller's fields, all 0 when created
  // 0 a range in measures; 1 a range in time; 100, 101, 102 one position in
  // measures with the focus on measure, beat or tick; 200 .. 203 one position
  // in time with the focus on hours, minutes, seconds or milliseconds. After
  // OK it is 0 or 1 by the units chosen.
  int32_t Mode = 0;
  // The ends as song time (0.1 ms) and as ticks. The caller gives each end
  // either as ticks (a tick above 0) or as time (tick 0); after OK both hold.
  int32_t LeftTime = 0;
  int32_t RightTime = 0;
  int32_t LeftTick = 0;
  int32_t RightTick = 0;
  // True unless OK was pressed.
  bool Canceled = true;

  // ---- the form
  // One field: an edit with its up-down.
  struct Field {
    vcl::TEdit* edit = nullptr;
    vcl::TUpDown* updown = nullptr;
  };
  enum { kMeasure, kBeat, kTick };
  enum { kHours, kMinutes, kSeconds, kMilliseconds };
  vcl::TRadioButton* Ra_MBT;
  vcl::TRadioButton* Ra_HMS;
  vcl::TGroupBox* Gr_MBT;
  vcl::TGroupBox* Gr_HMS;
  // Start [0] and end [1] fields.
  std::array<std::array<Field, 3>, 2> MBT;
  std::array<std::array<Field, 4>, 2> HMS;
  vcl::TLabel* La_MBTSep;  // "to" between start and end
  vcl::TLabel* La_HMSSep;
  vcl::TButton* Bu_OK;
  vcl::TButton* Bu_Cancel;

  void FormShow(vcl::TObject* Sender);
  void Bu_OKClick(vcl::TObject* Sender);

 private:
  void StartFieldChanged(bool time, int index);
  void SetField(const Field& f, int value);
  int FieldValue(const Field& f) const;
  void LayOut(bool single);

  Song& song_;
  bool loading_ = false;
};

}  // namespace tw
