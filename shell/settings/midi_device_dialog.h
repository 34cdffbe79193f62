#pragma once
// The MIDI device dialog (TFo_Device): a MIDI device for each of the 64
// output and 64 input ports, the default output port of new tracks, the
// output ports that send MIDI clock and the input port that receives it,
// and whether the ports are released while the program is inactive. The
// dialog works on copies; OK stops playback, closes the MIDI ports, hands
// every port its device, writes the keys and opens the ports again.

#include <array>
#include <cstdint>

#include "core/song/song_types.h"
#include "platform/vcl/vcl.h"

namespace tw {

class TFo_Device : public vcl::TForm {
 public:
  explicit TFo_Device(vcl::TComponent* owner);

  // Columns of the grids.
  enum { kColPort = 0, kColDevice = 1, kColDefault = 2, kColClockOut = 3 };
  enum { kColClockIn = 2 };

  vcl::TLabel *La_Out, *La_In, *La_Default, *La_ClockOut, *La_ClockIn;
  vcl::TStringGrid* Gr_MidiOut;  // port, device, "Yes" default, "ON" clock out
  vcl::TStringGrid* Gr_MidiIn;   // port, device, "ON" clock in
  vcl::TComboBox *Co_OutDev, *Co_InDev;  // placed over a device cell while choosing
  vcl::TCheckBox* Ch_CMOD;
  vcl::TButton *Bu_OK, *Bu_Cancel;

  // The working copies.
  std::array<int32_t, kMidiPortCount> InDevice{}, OutDevice{};  // -1 none
  std::array<bool, kMidiPortCount> ClockOut{};
  int32_t ClockInPort = -1;
  int32_t DefaultPort = 0;

  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void Gr_MidiOutMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Gr_MidiInMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Co_OutDevClick(vcl::TObject* Sender);
  void Co_InDevClick(vcl::TObject* Sender);
  void Bu_OKClick(vcl::TObject* Sender);

 private:
  void RedrawGrids();
  int outRow_ = -1;
  int inRow_ = -1;
};

}  // namespace tw
