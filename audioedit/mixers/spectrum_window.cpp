/*
 * Shows the master-output spectrum in a stay-on-top window. The constructor marks the window open,
 * switches the engine's spectrum analysis on and paints a fixed frame into an off-screen bitmap
 * once: the shaded level scale, the black label strip, and the dB and frequency labels. A 30 ms
 * timer then pulls peaks and levels from the engine, repaints only the plot area over that frame
 * and copies the bitmap into the image. The open flag and the analysis are released on close or in
 * the destructor, only by the window that set the flag last.
 */
#include "audioedit/mixers/spectrum_window.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "core/settings/app_status.h"
#include "shell/fonts.h"
#include "shell/main/ui_captions.h"
#include "audioedit/mixers/mixer_common.h"

namespace tw {

namespace {

// AppStatus->SpectrumOpen, cleared only by the window that set it last.
OwnedOpenFlag spectrumOpenFlag{&TAppStatus::SpectrumOpen};

constexpr int32_t kSpectrumTitle = 0x40080000;
constexpr int kWidth = 320;
constexpr int kHeight = 144;
constexpr int kLeft = 64;
constexpr int kBottom = 128;
constexpr double kBandScale = 46.19884939847;          // 256 / ln 255
constexpr double kLn512 = 6.2383246250395077833;
constexpr double kLevelScale = 12.310997682252487742;  // 128 / ln 32768

std::string Kilo(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1fk", value);
  return text;
}

}  // namespace

// Example: band 0 gives ln 1 = 0, so x 64 at the left axis; band 254 gives ln 255 × 256 / ln 255 =
// 256, so x 320, the right edge.
int SpectrumBandX(int band) {
  return kLeft + static_cast<int>(std::nearbyint(std::log(static_cast<double>(band) + 1.0) * kBandScale));
}

int SpectrumLevelY(float magnitude) {
  const double a = 512.0 * static_cast<double>(magnitude);
  if (!(a > 1.0 / 64.0)) return kBottom;
  const int q = static_cast<int>(std::nearbyint((std::log(a) - kLn512) * kLevelScale + 128.0));
  return kBottom - q;
}

// The divisions truncate. For example, 44100 gives "86", "344", "1.4k", "5.5k" and "22k".
std::array<std::string, 5> SpectrumFrequencyLabels(int rate) {
  return {std::to_string(rate / 512), std::to_string(rate / 128), Kilo(rate / 32.0 / 1000.0),
          Kilo(rate / 8.0 / 1000.0), std::to_string(rate / 2000) + "k"};
}

// A null engine or project falls back to the live ones, held by reference for the window's life.
TFo_ASpe::TFo_ASpe(vcl::TComponent* owner, AudioEngine* engine, AudioProject* project)
    : vcl::TForm(owner),
      engine_(engine != nullptr ? *engine : LiveAudioEngine()),
      project_(project != nullptr ? *project : LiveAudioProject()),
      bitmap_(std::make_unique<vcl::TBitmap>(kWidth, kHeight)) {
  SetName("Fo_ASpe");
  SetCaption("Spectrum");
  SetBorderStyle(vcl::bsToolWindow);
  SetFormStyle(vcl::fsStayOnTop);
  SetClientSize(kWidth, kHeight);
  SetHint("The spectrum of the master output as it plays");
  Im_ASpe = new vcl::TImage(this);
  Im_ASpe->SetParent(this);
  Im_ASpe->SetBounds(0, 0, kWidth, kHeight);
  Im_ASpe->SetAlign(vcl::alClient);
  Ti_Check = new vcl::TTimer(this);
  Ti_Check->SetInterval(30);
  Ti_Check->OnTimer = [this](vcl::TObject* s) { Ti_CheckTimer(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnPaint = [this](vcl::TObject* s) { FormPaint(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };

  SetDialogFont(*Font());
  Font()->SetColor(vcl::clWhite);
  spectrumOpenFlag.Set(this);
  engine_.SetSpectrumActive(true);
  // The frame is drawn once here. Redraw fills only the plot rectangle right of kLeft and above
  // kBottom, so the scale and labels persist.
  DrawFrame();
  redraw_ = true;
}

TFo_ASpe::~TFo_ASpe() {
  // An older window destroyed late leaves the newer one's flag and analysis.
  if (spectrumOpenFlag.Clear(this)) engine_.SetSpectrumActive(false);
}

void TFo_ASpe::DrawFrame() {
  vcl::TCanvas* c = bitmap_->Canvas();
  c->Font()->Assign(*Font());
  // Each of the 64 left columns gets a vertical line with red falling from 128 to 65, a gradient
  // behind the dB labels.
  for (int i = 0; i < kLeft; ++i) {
    c->Pen()->SetColor(vcl::RGB(128 - i, 0, 0));
    c->MoveTo(i, 0);
    c->LineTo(i, kBottom);
  }
  c->Brush()->SetColor(vcl::clBlack);
  c->FillRect(vcl::Rect(0, kBottom, kWidth, kHeight));
  c->Brush()->SetStyle(vcl::bsClear);
  c->TextOut(16, 2, "96db");
  c->TextOut(16, 59, "48db");
  c->TextOut(16, 114, " 0db");
  const std::array<std::string, 5> labels = SpectrumFrequencyLabels(project_.GetSampleRate());
  constexpr int kLabelX[5] = {57, 118, 179, 243, 298};
  for (size_t i = 0; i < labels.size(); ++i) c->TextOut(kLabelX[i], 130, labels[i]);
  c->Brush()->SetStyle(vcl::bsSolid);
}

void TFo_ASpe::Redraw() {
  vcl::TCanvas* c = bitmap_->Canvas();
  c->Brush()->SetColor(vcl::clNavy);
  c->FillRect(vcl::Rect(kLeft, 0, kWidth, kBottom));
  auto line = [&](vcl::TColor colour, int x1, int y1, int x2, int y2) {
    c->Pen()->SetColor(colour);
    c->MoveTo(x1, y1);
    c->LineTo(x2, y2);
  };
  line(vcl::clWhite, kLeft, 0, kLeft, kBottom);
  line(vcl::clWhite, 0, kBottom, kWidth, kBottom);
  line(vcl::clSilver, kLeft, 64, kWidth, 64);
  line(vcl::clSilver, kLeft, kBottom, kWidth, kBottom);
  for (int x : {128, 192, 256}) line(vcl::clSilver, x, 0, x, kBottom);
  auto plot = [&](const std::array<float, kSpectrumBandCount>& values, vcl::TColor colour) {
    std::vector<vcl::TPoint> points;
    points.reserve(kSpectrumBandCount);
    for (int k = 0; k < kSpectrumBandCount; ++k) {
      points.push_back(vcl::Point(SpectrumBandX(k), SpectrumLevelY(values[static_cast<size_t>(k)])));
    }
    c->Pen()->SetColor(colour);
    c->Polyline(points);
  };
  // Peaks are drawn after levels, so where they coincide the red line shows.
  plot(Levels, vcl::clAqua);
  plot(Peaks, vcl::clRed);
  Im_ASpe->Picture()->Bitmap()->Assign(bitmap_.get());
}

void TFo_ASpe::Ti_CheckTimer(vcl::TObject* /*Sender*/) {
  if (closing_) return;
  FollowRedrawDelay(*Ti_Check);
  // Levels are read only when peaks were available. Setting redraw_ here guarantees one more
  // picture once data stops.
  if (engine_.GetSpectrumPeaks(Peaks.data())) {
    engine_.GetSpectrumLevels(Levels.data());
    redraw_ = true;
    Redraw();
    return;
  }
  // No analysis: one more picture with the levels at the bottom, then the
  // picture stays until data comes back or the window is painted.
  Levels.fill(0.0f);
  if (redraw_) {
    redraw_ = false;
    Redraw();
  }
}

// Paint only requests a picture; the next tick without data draws it.
void TFo_ASpe::FormPaint(vcl::TObject* /*Sender*/) { redraw_ = true; }

void TFo_ASpe::FormShow(vcl::TObject* /*Sender*/) { CaptionFromText(*this, kSpectrumTitle); }

void TFo_ASpe::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& Action) {
  // The timer stops and closing_ is set first, so a queued tick does nothing while the form is
  // being freed.
  Ti_Check->SetEnabled(false);
  closing_ = true;
  if (spectrumOpenFlag.Clear(this)) engine_.SetSpectrumActive(false);
  Action = vcl::caFree;
}

}  // namespace tw
