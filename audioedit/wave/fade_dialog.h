#pragma once
// The fade dialog TFo_Fade: asks the wave editor's fade in and fade out for
// the shape of the fade, a straight line or a curve with a level change in
// dB per second. The caller sets the texts (SetTexts), shows it modally and
// reads FadeFactor and FadeCurve after OK (modal result mrOk).
//
// User-interface thread only.

#include <string>

#include "platform/vcl/vcl.h"

namespace tw {

// The level factor per second of a text in dB per second: 2^(x/6); 1.0
// when the text is not a number.
double FadeFactorOfText(const std::string& text);

class TFo_Fade : public vcl::TForm {
 public:
  explicit TFo_Fade(vcl::TComponent* owner);

  vcl::TRadioButton *Ra_Lin, *Ra_Log;
  vcl::TGroupBox* GroupBox1;
  vcl::TLabel *La_Log, *La_Log2;
  vcl::TEdit* Ed_Log;
  vcl::TButton *Bu_OK, *Bu_Cancel;

  // Set only by OK.
  double FadeFactor = 1.0;
  int32_t FadeCurve = 0;  // 0 straight line, 1 curve

  void SetTexts(const std::string& caption, const std::string& label, const std::string& value);
  void FormShow(vcl::TObject* Sender);
  void Ra_LinClick(vcl::TObject* Sender);
  void Ra_LogClick(vcl::TObject* Sender);
  void Bu_OKClick(vcl::TObject* Sender);
};

}  // namespace tw
