#pragma once
// The MIDI-to-audio connection dialog (TFo_Connection): for every MIDI
// output port and channel, the audio input of the engine that carries the
// sound of the instrument played there, mono or stereo. The map lives in the
// settings object (MtaInput, MtaMode) and in section "MTA" of the settings
// file; nothing changes before OK.

#include <cstdint>
#include <vector>

#include "platform/vcl/vcl.h"

namespace tw {

class TFo_Connection : public vcl::TForm {
 public:
  explicit TFo_Connection(vcl::TComponent* owner);

  vcl::TLabel *La_DC, *La_IMap;
  vcl::TListBox* Li_DC;      // 1024 rows, row n = port * 16 + channel; several may be selected
  vcl::TRadioGroup* RG_Channel;  // 0 mono, 1 stereo
  vcl::TListBox* Li_IMap;    // the 64 engine inputs
  vcl::TButton *Bu_OK, *Bu_Cancel;

  // The working copies, one entry per port/channel.
  std::vector<int32_t> ConnInput, ConnMode;

  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void Li_DCClick(vcl::TObject* Sender);
  void Li_IMapClick(vcl::TObject* Sender);
  void RG_ChannelClick(vcl::TObject* Sender);
  void Bu_OKClick(vcl::TObject* Sender);

 private:
  // Shows the connection of a row without handing it to the selection.
  void ShowRow(int row);
  bool showing_ = false;
};

}  // namespace tw
