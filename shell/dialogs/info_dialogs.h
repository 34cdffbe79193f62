#pragma once
// The about box TFo_About and the device information dialog TFo_SysInfo,
// both modal and closed by OK or Escape. The Help menu's commands show them
// with ShowAboutBox and ShowDeviceInformation.
//
// User-interface thread only.

#include <string>

#include "platform/vcl/vcl.h"

namespace tw {

class TFo_About : public vcl::TForm {
 public:
  TFo_About(vcl::TComponent* owner, const std::string& title, const std::string& version);

  vcl::TImage* Im_Icon;
  vcl::TLabel* La_AppTitle;
  vcl::TLabel* La_AppCopyright;
  vcl::TLabel* La_AppURL;
  vcl::TLabel* La_VST;
  vcl::TLabel* La_ASIO;
  vcl::TButton* Bu_OK;

  void FormShow(vcl::TObject* Sender);

 private:
  std::string title_;
  std::string version_;
};

constexpr int kMidiDeviceRows = 64;
constexpr int kWaveDeviceRows = 32;

// Every MIDI and wave device with whether the program has it open.
class TFo_SysInfo : public vcl::TForm {
 public:
  explicit TFo_SysInfo(vcl::TComponent* owner);

  vcl::TStringGrid *Gr_MidiIn, *Gr_MidiOut, *Gr_WaveIn, *Gr_WaveOut;
  vcl::TLabel *La_MidiIn, *La_MidiOut, *La_WaveIn, *La_WaveOut;
  vcl::TButton* Bu_OK;

  void FormShow(vcl::TObject* Sender);
};

void ShowAboutBox(vcl::TComponent* owner);
void ShowDeviceInformation(vcl::TComponent* owner);

}  // namespace tw
