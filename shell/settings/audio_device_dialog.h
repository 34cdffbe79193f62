#pragma once
// The audio device dialog (TFo_ADevice): the wave devices of the engine's
// 8 output and 32 input slots with their bit depths, each input's recording
// delay, the default output and input of new tracks, the output that is the
// synchronisation reference, the playback buffers, the MIDI-to-audio
// synchronisation, dithering and the sound-card mixer. It only stores
// values: its opener closes the engine before and opens it again after.

#include <array>
#include <cstdint>

#include "core/settings/settings_file.h"
#include "platform/vcl/vcl.h"

namespace tw {

class TFo_ADevice : public vcl::TForm {
 public:
  explicit TFo_ADevice(vcl::TComponent* owner);

  // Columns of the grids.
  enum { kOutColSlot, kOutColDevice, kOutColActive, kOutColBits, kOutColSyncRef, kOutColDefault };
  enum { kInColSlot, kInColDevice, kInColDelay, kInColBits, kInColDefault };
  // The buffer sizes offered, in sample frames, and the buffer counts.
  static constexpr int kBufferFrames[] = {8,   12,  16,  24,   32,   48,   64,   96,   128,  192, 256,
                                          384, 512, 768, 1024, 1536, 2048, 3072, 4096, 6144, 8192};
  static constexpr int kBufferCounts[] = {3, 4, 6, 8};

  vcl::TLabel *La_Out, *La_In, *La_SyncRef, *La_DefaultOut, *La_DefaultIn;
  vcl::TStringGrid* Gr_WaveOut;  // slot, device, ON/OFF, bits, sync reference, default
  vcl::TStringGrid* Gr_WaveIn;   // slot, device, delay, bits, default
  vcl::TComboBox *Co_OutDev, *Co_InDev;
  vcl::TEdit* Ed_Delay;
  vcl::TButton* Bu_Enter;  // the default button while Ed_Delay is in use
  vcl::TGroupBox* GB_Buffer;
  vcl::TLabel *La_BufSize, *La_BufNum;
  vcl::TComboBox *Co_BufSize, *Co_BufNum;
  vcl::TGroupBox* GB_Sync;
  vcl::TRadioButton *Ra_NoSync, *Ra_SyncWithOut, *Ra_SetSync;
  vcl::TLabel* La_Sync;
  vcl::TEdit* Ed_Sync;
  vcl::TUpDown* Sc_Sync;
  vcl::TCheckBox *Ch_NS, *Ch_UseAudioCardMixer;
  vcl::TButton *Bu_OK, *Bu_Cancel;

  // The working copies.
  std::array<int32_t, kWaveInSlotCount> InDevice{}, InDelay{}, InBits{};
  std::array<int32_t, kWaveOutSlotCount> OutDevice{}, OutBits{};
  std::array<bool, kWaveOutSlotCount> OutActive{};
  int32_t DefaultIn = 0, DefaultOut = 0, SyncRef = 0;

  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void Gr_WaveOutMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Gr_WaveInMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Co_OutDevClick(vcl::TObject* Sender);
  void Co_InDevClick(vcl::TObject* Sender);
  void Ed_DelayExit(vcl::TObject* Sender);
  void Bu_EnterClick(vcl::TObject* Sender);
  void Bu_OKClick(vcl::TObject* Sender);

 private:
  void RedrawGrids();
  // The slot of the grid takes the list's item; a device that another slot
  // of the same grid uses is refused with a message, and the slot gets none.
  void TakeDevice(vcl::TComboBox* list, int32_t* devices, int count, int& row);
  int outRow_ = -1;
  int inRow_ = -1;
  int delayRow_ = -1;
};

}  // namespace tw
