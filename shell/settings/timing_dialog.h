#pragma once
// The system timing dialog (TFo_SysConf): the MIDI clock (multimedia timer
// or timer thread, its period, the thread's priority), the display refresh
// and the audio service threads (interval and priority each). The clock's
// values are only written to the settings file and take effect at the next
// start; the display and audio values also go to the settings object at
// once. The opener reads Canceled after the dialog has closed: false means
// OK, and the restart message follows.

#include "platform/vcl/vcl.h"

namespace tw {

class TFo_SysConf : public vcl::TForm {
 public:
  explicit TFo_SysConf(vcl::TComponent* owner);

  // True from showing until OK is pressed.
  bool Canceled = true;

  vcl::TGroupBox *GB_Timer, *GB_Display, *GB_Audio;
  vcl::TRadioButton *Ra_MM, *Ra_Thread;
  vcl::TLabel *La_Delay, *La_Priority, *La_Thread, *La_DPriority, *La_AThread, *La_APriority;
  vcl::TEdit *Ed_Delay, *Ed_Thread, *Ed_AThread;
  vcl::TUpDown *Sc_Delay, *Sc_Thread, *Sc_AThread;
  vcl::TComboBox *Co_Priority, *Co_DPriority, *Co_APriority;
  vcl::TButton *Bu_OK, *Bu_Cancel;

  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void Bu_OKClick(vcl::TObject* Sender);
};

}  // namespace tw
