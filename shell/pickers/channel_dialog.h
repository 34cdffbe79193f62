#pragma once
// The channel dialog TFo_ChCh asks for a new MIDI channel for a track; the
// caller applies the choice (ChangeTrackChannel): create it, set TrackNo, show
// it modally and, when Canceled is false, give the track NewChannel, and the
// track's channel messages too when ChangeEvents is true.
//
// User-interface thread only.

#include <cstdint>

#include "core/song/song_model.h"
#include "platform/vcl/vcl.h"

namespace tw {

class TFo_ChCh : public vcl::TForm {
 public:
  explicit TFo_ChCh(vcl::TComponent* owner, Song& song = LiveSong());

  int16_t TrackNo = 0;
  bool Canceled = true;
  int32_t NewChannel = 0;     // 0..15
  bool ChangeEvents = false;  // the track's events take the channel too

  vcl::TLabel* La_Ch;
  vcl::TEdit* Ed_Ch;  // 1..16
  vcl::TUpDown* Sc_Ch;
  vcl::TCheckBox* Ch_Change;
  vcl::TButton* Bu_OK;
  vcl::TButton* Bu_Cancel;

  void FormShow(vcl::TObject* Sender);
  void Bu_OKClick(vcl::TObject* Sender);

 private:
  Song& song_;
};

// Gives an existing track the MIDI channel (0..15) and, with changeEvents,
// puts it into every channel message of the track; as one edit of the song
// (its busy counter held up, so that neither the clock nor the input sees the
// track half changed), then marks the track's data changed and commits.
// False, changing nothing, for a track that does not exist or a channel
// outside 0..15.
bool ChangeTrackChannel(Song& song, int track, int channel, bool changeEvents);

}  // namespace tw
