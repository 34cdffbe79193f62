/*
 * Implements the channel dialog and the song edit it leads to. The dialog shows the track's
 * channel as 1..16 in an edit tied to an up-down, and its OK handler turns that back into 0..15 in
 * NewChannel, with the check box's state in ChangeEvents. ChangeTrackChannel then applies the
 * choice to the song inside one guarded block and commits it afterwards.
 */
#include "shell/pickers/channel_dialog.h"

#include "platform/rt/busy_gate.h"
#include "shell/dialogs/dialog_parts.h"
#include "shell/fonts.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

bool ChangeTrackChannel(Song& song, int track, int channel, bool changeEvents) {
  // Checked before the guard is taken, so bad input neither holds the song busy nor changes
  // anything.
  if (!song.TrackExists(track) || channel < 0 || channel > 15) return false;
  {
    // The inner braces end the guard before CommitSongChanges runs, so the commit happens with the
    // busy counter released.
    EditGuard guard(song.SequencerBusy, "Timeout at ChangeTrackChannel()");
    song.SetTrackChannel(track, channel);
    if (changeEvents) {
      const int count = song.GetEventCount();
      for (int i = 0; i < count; ++i) {
        EventPack* e = song.GetEvent(i);
        if (e == nullptr || e->Track != track) continue;
        // Only channel voice statuses 0x80..0xEF are changed; data bytes (below 0x80) and system
        // messages (0xF0 and up) are left alone.
        const uint32_t status = e->Message & 0xFF;
        if (status < 0x80 || status >= 0xF0) continue;
        // Only the low nibble of the status byte is replaced and the data bytes above it are kept,
        // e.g. 0x00403C91 with channel 5 becomes 0x00403C95.
        e->Message = (e->Message & ~0x0Fu) | static_cast<uint32_t>(channel);
      }
    }
    song.MarkTrackDataChanged(track);
  }
  song.CommitSongChanges();
  return true;
}

TFo_ChCh::TFo_ChCh(vcl::TComponent* owner, Song& song) : vcl::TForm(owner), song_(song) {
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poOwnerFormCenter);
  SetCaption("Change Channel");
  SetClientSize(260, 100);
  La_Ch = AddLabel(this, 8, 12, "Channel:");
  Ed_Ch = new vcl::TEdit(this);
  Ed_Ch->SetBounds(88, 8, 48, 21);
  Ed_Ch->SetMaxLength(2);
  Sc_Ch = new vcl::TUpDown(this);
  Sc_Ch->SetWidth(16);
  Sc_Ch->SetMin(1);
  Sc_Ch->SetMax(16);
  Sc_Ch->SetAssociate(Ed_Ch);
  Ch_Change = new vcl::TCheckBox(this);
  Ch_Change->SetBounds(8, 38, 244, 17);
  Ch_Change->SetCaption("Change the events' channel too");
  Ch_Change->SetHint("Leave this checked unless the track uses several channels");
  Ch_Change->SetShowHint(true);
  Ch_Change->SetChecked(true);
  const OkCancel buttons = AddOkCancel(this, 252, 67);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
  OnCreate = [this](vcl::TObject*) { SetDialogFont(*Font()); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
}

void TFo_ChCh::FormShow(vcl::TObject* /*Sender*/) {
  CaptionFromText(*this, 0x400A0000);
  CaptionFromText(*La_Ch, 0x7F000003);
  CaptionFromText(*Ch_Change, 0x400A0001);
  CaptionFromText(*Bu_Cancel, 0x7F000000);
  // Reset on every show, so only an OK click in this showing clears it.
  Canceled = true;
  // The stored 0..15 is shown as 1..16, e.g. channel 9 appears as 10.
  Sc_Ch->SetPosition(song_.GetTrackChannelOrZero(TrackNo) + 1);
  SetActiveControl(Ed_Ch);
  Ed_Ch->SelectAll();
}

void TFo_ChCh::Bu_OKClick(vcl::TObject* /*Sender*/) {
  Canceled = false;
  ChangeEvents = Ch_Change->Checked();
  // Back to 0..15 for ChangeTrackChannel, e.g. 10 in the edit gives 9.
  NewChannel = UpDownValue(*Sc_Ch) - 1;
}

}  // namespace tw
