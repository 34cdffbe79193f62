#pragma once
// The one-time information box TFo_ShowInfo and ShowInfoOnce: a notice shown
// until the user unticks its show-again box; the choice is kept per message
// key, one boolean of section "ShowInfo" of the settings file.
//
// User-interface thread only.

#include <string>

#include "core/settings/app_setting.h"
#include "platform/vcl/vcl.h"

namespace tw {

class TFo_ShowInfo : public vcl::TForm {
 public:
  explicit TFo_ShowInfo(vcl::TComponent* owner);

  vcl::TMemo* Me_Info;    // the text, read-only
  vcl::TCheckBox* Ch_Show;  // show the message again; ticked when made
  vcl::TButton* Bu_OK;

  void FormShow(vcl::TObject* Sender);
};

// Unless the key reads false in section "ShowInfo" of settings (default
// true), shows text in a TFo_ShowInfo modally and writes the state of its
// show-again box to the key.
void ShowInfoOnce(TIniFileB& settings, const std::string& text, const std::string& key);
// The same on the program's settings file (IniFile); without one the text is
// shown and nothing is remembered.
void ShowInfoOnce(const std::string& text, const std::string& key);

}  // namespace tw
