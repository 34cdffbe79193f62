#pragma once
// The recording dialog: the recording rate and word length, auto punch-out,
// the count-off and the offline mix-down, with input meters of one recording
// input pair while it is open. Mode 0 prepares a recording (its OK button
// reads "Start", and the caller then records or mixes down offline), mode 1
// only sets these up. The main window runs its OK action without showing it
// when the setting QuickARec is on (AudioRecordChoice).
//
// User-interface thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vcl/vcl.h"
#include "shell/main/do_choices.h"

namespace tw {

class AudioEngine;

class TFo_ARec : public vcl::TForm, public AudioRecordChoice {
 public:
  // The rates of RG_Freq's items.
  static constexpr std::array<int, 7> kRates{192000, 176400, 96000, 88200, 48000, 44100, 32000};

  TFo_ARec(vcl::TComponent* owner, AudioEngine& engine, int mode);
  ~TFo_ARec() override;

  // 0 record, 1 settings only.
  int Mode = 0;
  // True until OK is taken.
  bool Canceled = true;

  vcl::TRadioGroup* RG_Freq;
  vcl::TRadioGroup* RG_Bits;
  vcl::TLabel* La_MDevice;
  vcl::TComboBox* Co_InDev;
  vcl::TPaintBox* Pb_L;
  vcl::TPaintBox* Pb_R;
  vcl::TLabel* La_PeakL;
  vcl::TLabel* La_PeakR;
  vcl::TLabel* La_BitL;
  vcl::TLabel* La_BitR;
  vcl::TGroupBox* Gr_AutoPunch;
  vcl::TCheckBox* Ch_PunchOut;
  vcl::TLabel* La_Meas;
  vcl::TEdit* Ed_Meas;
  vcl::TUpDown* Sc_Meas;
  vcl::TEdit* Ed_Beat;
  vcl::TUpDown* Sc_Beat;
  vcl::TEdit* Ed_Tick;
  vcl::TUpDown* Sc_Tick;
  vcl::TGroupBox* GB_RecStart;
  vcl::TLabel* La_CountOff;
  vcl::TEdit* Me_CountOff;
  vcl::TUpDown* Sc_CountOff;
  vcl::TCheckBox* Ch_OfflineMix;
  vcl::TButton* Bu_OK;
  vcl::TButton* Bu_Cancel;
  vcl::TTimer* Ti_Check;

  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void FormKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  // Applies the format, the count-off and the punch-out, and closes with OK.
  void Bu_OKClick(vcl::TObject* Sender);
  // The recording format of RG_Freq and RG_Bits to the engine.
  void SetFormat();
  void Ti_CheckTimer(vcl::TObject* Sender);
  // Runs the meter once per whole 13 ms since the last run (at most 100 ms).
  void TimeOut();
  // One 13 ms step of both meters.
  void ProcessMeter();
  void Pb_LPaint(vcl::TObject* Sender);
  void Pb_RPaint(vcl::TObject* Sender);

  // AudioRecordChoice
  bool AcceptWithoutShowing() override;
  bool OfflineMix() const override;

  // The meters as shown (channel 0 left, 1 right; tests).
  struct MeterChannel {
    int bar = 0;        // 0..201 pixels
    int mark = 0;       // a multiple of 3
    int markHold = 0;
    int32_t maximum = 0;  // the held raw peak
    int maximumHold = 0;
    int clip = 0;
  };
  const MeterChannel& Meter(int channel) const { return meters_[static_cast<size_t>(channel)]; }
  // The recording input pair of each entry of Co_InDev.
  const std::vector<int>& InputPairs() const { return pairs_; }

 private:
  void BuildControls();
  void FillInputs();
  void ShowPeak(int channel);
  void PaintMeters();
  void BuildMeterPicture();
  // Registers the dialog as meter user 2 unless it is; drops the
  // registration once: a later call does nothing. The registration's token
  // drops only this dialog's own: a dialog destroyed late (closed or not)
  // never drops a newer dialog's.
  void TakeMeterUser();
  void ReleaseMeterUser();

  AudioEngine& engine_;
  std::array<MeterChannel, 2> meters_{};
  std::vector<int> pairs_;
  int step_ = 0;
  int64_t lastRun_ = -1;
  int64_t pending_ = 0;
  bool loading_ = true;
  bool applying_ = false;
  // The token of its registration as meter user 2 (from FormCreate, or a
  // later show, until it closes or is destroyed, whichever comes first); 0
  // while not registered.
  uint64_t meterToken_ = 0;
  std::unique_ptr<vcl::TBitmap> meterBitmap_;
  std::unique_ptr<vcl::TBitmap> unlit_;
  std::unique_ptr<vcl::TBitmap> lit_;
};

}  // namespace tw
