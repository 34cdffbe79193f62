/*
 * Draws and runs the start-up splash window. BuildSplashPicture paints a brushed, bevelled
 * background, the title and notice texts and a progress plate into a bitmap. TFo_First shows that
 * bitmap with a label that follows the application's hint text. The main window keeps at most one
 * splash through ShowSplash and ends it at once with ReleaseSplash or a second later with
 * CloseSplashLater. A shared flag lets the application's hint handler, which outlives the form,
 * skip calls once the form is gone.
 */
#include "shell/dialogs/splash_window.h"

#include <utility>

#include "shell/main/main_window.h"
#include "shell/main/ui_captions.h"
#include "widgets/guidraw.h"

namespace tw {

const char kCopyrightNotice[] = "Copyright (C) 2026 The Tonwerk developers";
const char kWebAddress[] = "https://tonwerk.example.org/";

// True from a splash's construction until its destruction.
bool SplashExists = false;

namespace {

// The one splash the main window shows.
TFo_First* Fo_First = nullptr;

// ColorToRGB's 0x00BBGGRR as the kit's 0xAARRGGBB.
TPixel ToPixel(vcl::TColor color) {
  const uint32_t c = static_cast<uint32_t>(vcl::ColorToRGB(color));
  // Swaps the red and blue bytes: 0x00112233 becomes 0x00332211, with the top byte left 0.
  return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

void TextFont(TGUIDIB& layer, vcl::TFontStyles style) {
  vcl::TFont* font = layer.Canvas()->Font();
  font->SetName("Arial");
  font->SetCharset(vcl::ANSI_CHARSET);
  font->SetPitch(vcl::fpDefault);
  font->SetStyle(style);
}

}  // namespace

void BuildSplashPicture(TGUIDIB& picture, const std::string& title, const std::string& version, TKitRandom& rng) {
  // Every colour scales one base, the button face darkened to 0.875, so the picture follows the
  // system colour scheme.
  const TPixel base = ScaleBrightness(ToPixel(vcl::clBtnFace), 0.875f);
  auto times = [base](float f) { return ScaleBrightness(base, f); };

  // The brushed background in its bevel.
  picture.NewSize(kSplashWidth, kSplashHeight);
  picture.MakeOpaque();
  picture.MetalGradient(192, 0, 320, 256, times(1.2f), times(1.1f), times(0.1f), times(0.05f), rng);
  picture.BevelFrame(times(1.5f), times(0.5f));

  // The texts with their shadows, in the layer's white.
  TGUIDIB text(kSplashWidth, 256);
  TextFont(text, vcl::fsBold);
  // This pass sits 3 pixels right and down of the next one and serves as the title's shadow.
  text.AlphaText(24, 51, title, 26, 4, 4);
  text.AlphaText(21, 48, title, 26, 4, 2);
  text.AlphaText(23, 20, "Osmerk", 20, 4, 1);
  TextFont(text, 0);
  text.AlphaText(23, 129, "Integrated Music Software " + version, 10, 4, 1);
  text.AlphaText(23, 144, std::string(kCopyrightNotice) + "  " + kWebAddress, 10, 4, 1);
  text.DrawTo(&picture, 0, 0);

  // The title once more, sharp, in a radial white.
  text.ClearPixels();
  TextFont(text, vcl::fsBold);
  text.AlphaText(21, 48, title, 26, 4, 1);
  text.RadialGradient(0xFFFFFFFFu, ScaleBrightness(0xFFFFFFFFu, 0.95f), 128, 64, 512);
  text.DrawTo(&picture, 0, 0);

  // The progress plate.
  const TDisplay plate(464, 16, 0x4080, 0x2040, 0, 0x80A0C0);
  plate.DrawTo(&picture, 24, 100);
}

TFo_First::TFo_First(vcl::TComponent* owner, const std::string& title, const std::string& version)
    : vcl::TForm(owner), title_(title), version_(version), alive_(std::make_shared<bool>(true)) {
  SplashExists = true;
  SetBorderStyle(vcl::bsNone);
  SetFormStyle(vcl::fsStayOnTop);
  SetPosition(vcl::poScreenCenter);
  Im_Pict = new vcl::TImage(this);
  Im_Pict->SetParent(this);
  Im_Pict->SetBounds(0, 0, kSplashWidth, kSplashHeight);
  La_First = new vcl::TLabel(this);
  La_First->SetParent(this);
  La_First->SetAutoSize(false);
  La_First->SetAlignment(vcl::taCenter);
  La_First->SetBounds(0, 154, kSplashWidth, 16);
  La_First->SetTransparent(true);
  Ti_Check = new vcl::TTimer(this);
  Ti_Check->SetEnabled(false);
  Ti_Check->SetInterval(50);
  Ti_Check->OnTimer = [this](vcl::TObject* s) { Ti_CheckTimer(s); };
  Ti_Free = new vcl::TTimer(this);
  Ti_Free->SetEnabled(false);
  // Ti_Free fires once: it disables itself, then Release frees the form after the current message.
  Ti_Free->OnTimer = [this](vcl::TObject*) {
    Ti_Free->SetEnabled(false);
    Release();
  };
  SetClientSize(kSplashWidth, kSplashHeight);
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnClose = [this](vcl::TObject*, vcl::TCloseAction&) { Ti_Check->SetEnabled(false); };
}

TFo_First::~TFo_First() {
  *alive_ = false;
  SplashExists = false;
  if (Fo_First == this) Fo_First = nullptr;
}

void TFo_First::FormShow(vcl::TObject* /*Sender*/) {
  TGUIDIB picture(kSplashWidth, kSplashHeight);
  BuildSplashPicture(picture, title_, version_, KitRandom());
  Im_Pict->Picture()->Assign(&picture);
  La_First->SetCaption(UITextOr(0x40170000, "Starting " + title_ + "..."));
  std::weak_ptr<bool> alive = alive_;
  // This handler replaces the application's OnHint and stays installed after the splash is freed;
  // the weak flag makes it do nothing then.
  vcl::Application->OnHint = [this, alive](vcl::TObject* s) {
    const std::shared_ptr<bool> here = alive.lock();
    if (here && *here) AppHint(s);
  };
  Ti_Check->SetEnabled(true);
}

void TFo_First::AppHint(vcl::TObject* /*Sender*/) {
  La_First->SetCaption(vcl::Application->Hint());
  // ProcessMessages paints the new caption at once, even while start-up work holds the message
  // loop.
  vcl::Application->ProcessMessages();
}

void TFo_First::Ti_CheckTimer(vcl::TObject* /*Sender*/) {
  const bool active = vcl::Application->Active();
  // Checked every 50 ms: the splash stays on top only while the application is active, so it does
  // not cover other programs' windows after the user switches away.
  if (FormStyle() == vcl::fsStayOnTop && !active) {
    SetFormStyle(vcl::fsNormal);
  } else if (FormStyle() == vcl::fsNormal && active) {
    SetFormStyle(vcl::fsStayOnTop);
  }
}

void TFo_First::CloseLater() {
  Ti_Free->SetInterval(1000);
  Ti_Free->SetEnabled(true);
}

// ---- the main window's start-up and shutdown

void TMain::ShowSplash() {
  // Only one splash at a time; a call while one exists does nothing.
  if (Fo_First != nullptr) return;
  Fo_First = new TFo_First(vcl::Application, DisplayName(), VersionText());
  Fo_First->Show();
  Fo_First->Update();
}

void TMain::CloseSplashLater() {
  if (Fo_First != nullptr) Fo_First->CloseLater();
}

void TMain::ReleaseSplash() {
  // Fo_First is cleared before Free, so a later ShowSplash or CloseSplashLater never reaches the
  // freed form.
  TFo_First* splash = Fo_First;
  Fo_First = nullptr;
  if (splash != nullptr) splash->Free();
}

}  // namespace tw
