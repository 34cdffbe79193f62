#pragma once
// The device-change dialog TFo_DevChang asks for a new output port for the
// selected tracks: the 64 MIDI output ports and the 256 soft-synth ports, the
// default MIDI port chosen first. The caller shows it modally and, when
// Canceled is false, gives the tracks SelectedPort.
//
// User-interface thread only.

#include <cstdint>

#include "platform/vcl/vcl.h"

namespace tw {

class TFo_DevChang : public vcl::TForm {
 public:
  explicit TFo_DevChang(vcl::TComponent* owner);

  bool Canceled = true;
  int32_t SelectedPort = 0;  // 0..319

  vcl::TLabel* La_Change;
  vcl::TComboBox* Co_Dev;
  vcl::TButton* Bu_OK;
  vcl::TButton* Bu_Cancel;

  void FormShow(vcl::TObject* Sender);
  void Bu_OKClick(vcl::TObject* Sender);
};

}  // namespace tw
