// The fade dialog (see fade_dialog.h).

#include "audioedit/wave/fade_dialog.h"

#include <cmath>
#include <cstdlib>

#include "core/texts/ui_text.h"
#include "shell/fonts.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {

// Text ids for the two radio captions. FormShow looks them up each time the dialog is shown, so
// the English design captions set in the constructor show only until then.
constexpr int32_t kFadeLineText = 0x40160000;
constexpr int32_t kFadeCurveText = 0x40160001;

}  // namespace

// Validates by hand before calling strtod, so strtod only ever sees an accepted form. Worked
// example: "-6.0" gives x = -6, and (2^(1/6))^-6 = 2^-1 = 0.5.
double FadeFactorOfText(const std::string& text) {
  // A plain decimal with an optional sign and fraction; anything else
  // (empty, letters, exponents, trailing garbage) is no number.
  const char* s = text.c_str();
  while (*s == ' ') ++s;
  // s stays at the first non-blank character for strtod, while p walks ahead to check the form.
  const char* p = s;
  if (*p == '+' || *p == '-') ++p;
  bool digits = false;
  while (*p >= '0' && *p <= '9') ++p, digits = true;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p, digits = true;
  }
  while (*p == ' ') ++p;
  // A lone sign or a lone "." sets no digit and so falls back to 1.0, as does anything left after
  // trailing blanks.
  if (!digits || *p != '\0') return 1.0;
  const double x = std::strtod(s, nullptr);
  // Each unit of x scales the level by 2^(1/6), so 6 units double it: "6.0" gives 2.0.
  const double f = std::pow(std::pow(2.0, 1.0 / 6.0), x);
  // A huge x can overflow to infinity or underflow to 0; both fall back to 1.0, so callers always
  // get a finite positive factor.
  return std::isfinite(f) && f > 0 ? f : 1.0;
}

TFo_Fade::TFo_Fade(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetName("Fo_Fade");
  SetBorderStyle(vcl::bsDialog);
  SetClientSize(183, 104);
  SetPosition(vcl::poOwnerFormCenter);
  SetKeyPreview(true);
  SetDialogFont(*Font());
  // Both radio buttons have the form as parent, so they form one exclusive pair, and Linear starts
  // checked.
  Ra_Lin = NewControl<vcl::TRadioButton>(this, this, 8, 8, 80, 17, "Linear");
  Ra_Lin->SetHint("Fade along a straight line");
  Ra_Lin->SetShowHint(true);
  Ra_Lin->SetChecked(true);
  Ra_Log = NewControl<vcl::TRadioButton>(this, this, 96, 8, 80, 17, "Curve");
  Ra_Log->SetHint("Fade along a curve of the given coefficient");
  Ra_Log->SetShowHint(true);
  GroupBox1 = NewControl<vcl::TGroupBox>(this, this, 8, 28, 167, 40);
  La_Log = NewControl<vcl::TLabel>(this, GroupBox1, 8, 16, 40, 14, "Coef.");
  Ed_Log = NewControl<vcl::TEdit>(this, GroupBox1, 52, 12, 60, 21);
  Ed_Log->SetText("-6.0");
  La_Log2 = NewControl<vcl::TLabel>(this, GroupBox1, 118, 16, 44, 14, "db/sec");
  // The coefficient controls start disabled to match the checked Linear button; Ra_LinClick and
  // Ra_LogClick switch them off and on.
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{La_Log, Ed_Log, La_Log2}) c->SetEnabled(false);
  Bu_OK = NewControl<vcl::TButton>(this, this, 16, 74, 72, 24, "OK");
  Bu_OK->SetDefault(true);
  // A click on OK first runs Bu_OKClick, which stores the results, and then ends ShowModal with
  // mrOk.
  Bu_OK->SetModalResult(vcl::mrOk);
  Bu_Cancel = NewControl<vcl::TButton>(this, this, 96, 74, 72, 24, "Cancel");
  Bu_Cancel->SetCancel(true);
  Bu_Cancel->SetModalResult(vcl::mrCancel);
  Ra_Lin->OnClick = [this](vcl::TObject* s) { Ra_LinClick(s); };
  Ra_Log->OnClick = [this](vcl::TObject* s) { Ra_LogClick(s); };
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  // KeyPreview lets the form see Escape before the focused control does.
  OnKeyDown = [this](vcl::TObject*, vcl::WORD& key, vcl::TShiftState) {
    if (key == vcl::VK_ESCAPE) Close();
  };
}

// Must be called before ShowModal. The value replaces the "-6.0" set in the constructor, and
// FormShow does not touch the caption or the label.
void TFo_Fade::SetTexts(const std::string& caption, const std::string& label, const std::string& value) {
  SetCaption(caption);
  La_Log->SetCaption(label);
  Ed_Log->SetText(value);
}

void TFo_Fade::FormShow(vcl::TObject* /*Sender*/) {
  Ra_Lin->SetCaption(GetUIText(kFadeLineText));
  Ra_Log->SetCaption(GetUIText(kFadeCurveText));
  Bu_Cancel->SetCaption(GetUIText(kCancelTextId));
}

void TFo_Fade::Ra_LinClick(vcl::TObject* /*Sender*/) {
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{La_Log, Ed_Log, La_Log2}) c->SetEnabled(false);
}

void TFo_Fade::Ra_LogClick(vcl::TObject* /*Sender*/) {
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{La_Log, Ed_Log, La_Log2}) c->SetEnabled(true);
}

// Both fields are written even when Linear is chosen, and nothing is written on Cancel, which
// leaves the header's defaults.
void TFo_Fade::Bu_OKClick(vcl::TObject* /*Sender*/) {
  FadeFactor = FadeFactorOfText(Ed_Log->Text());
  FadeCurve = Ra_Lin->Checked() ? 0 : 1;
}

}  // namespace tw
