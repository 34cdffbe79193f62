#pragma once
// The spectrum window TFo_ASpe: a small stay-on-top tool window that shows
// the spectrum of the master output while it is open: 256 bands on a
// logarithmic frequency axis against a logarithmic level axis, the current
// levels as one line (aqua) and the held peaks as another (red). The
// analysis is the audio engine's; the window switches it on while it lives
// and copies the levels and peaks on every tick.
//
// User-interface thread only.

#include <array>
#include <memory>
#include <string>

#include "platform/vcl/vcl.h"

namespace tw {

class AudioEngine;
class AudioProject;

constexpr int kSpectrumBandCount = 256;

// x of band k: 64 + ln(k + 1) * 256 / ln 255, rounded.
int SpectrumBandX(int band);
// y of a linear magnitude (1.0 full scale at y 0, 1/32768 of it and less at
// the bottom, y 128).
int SpectrumLevelY(float magnitude);
// The five frequency labels under the grid lines for a sample rate.
std::array<std::string, 5> SpectrumFrequencyLabels(int sampleRate);

class TFo_ASpe : public vcl::TForm {
 public:
  explicit TFo_ASpe(vcl::TComponent* owner, AudioEngine* engine = nullptr, AudioProject* project = nullptr);
  ~TFo_ASpe() override;

  vcl::TImage* Im_ASpe;
  vcl::TTimer* Ti_Check;
  std::array<float, kSpectrumBandCount> Peaks{};
  std::array<float, kSpectrumBandCount> Levels{};

  void FormShow(vcl::TObject* Sender);
  void FormPaint(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void Ti_CheckTimer(vcl::TObject* Sender);
  // The plot drawn from Levels and Peaks and shown.
  void Redraw();
  vcl::TBitmap* Picture() const { return bitmap_.get(); }

 private:
  void DrawFrame();

  AudioEngine& engine_;
  AudioProject& project_;
  std::unique_ptr<vcl::TBitmap> bitmap_;
  bool redraw_ = true;
  bool closing_ = false;
};

}  // namespace tw
