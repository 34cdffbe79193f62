/*
 * Drives two pitch shifters, one per channel, for the library shell: CreateDsp reserves stores for
 * plug::kMaxStartRate, Rebuild lays out rings and settings for a rate, and Process hands each
 * channel to its own shifter.
 */
#include "plugins/effects/Keyslide/library/keyslide_module.h"

#include "platform/vcl/forms.h"
#include "plugins/effects/Keyslide/library/keyslide_editor.h"

namespace tw::keyslide {

void TKeyslideModule::CreateDsp() {
  for (TPitchShift& s : shifters_) s.Reserve(plug::kMaxStartRate);
}

bool TKeyslideModule::Rebuild(int32_t rate, bool mayAllocate) {
  if (!shifters_[0].Fits(rate) || !shifters_[1].Fits(rate)) {
    if (!mayAllocate) return false;
    for (TPitchShift& s : shifters_) s.Reserve(rate);
    // Zeroing ringRate_ makes the ring length below be set again on the new stores, even when the
    // rate itself is unchanged.
    ringRate_ = 0;
  }
  if (rate != ringRate_) {
    for (TPitchShift& s : shifters_) s.SetLength(rate / 2);
    ringRate_ = rate;
  }
  const float ratio = ShiftRatio(ShiftCents(State));
  const int window = WindowSamples(State.Quality, rate);
  const int fade = FadeSamples(State.XFade, window, rate);
  for (TPitchShift& s : shifters_) s.Configure(ratio, window, fade);
  return true;
}

void TKeyslideModule::Process(plug::TWavBuffer* channels, int channelCount) {
  // Any other channel count leaves the buffers untouched; channel c always uses shifters_[c].
  if (channelCount < 1 || channelCount > 2) return;
  for (int c = 0; c < channelCount; ++c) shifters_[static_cast<size_t>(c)].Process(channels[c]);
}

void TKeyslideModule::ClearDsp() {
  for (TPitchShift& s : shifters_) s.Clear();
}

void TKeyslideModule::FreeDsp() {
  for (TPitchShift& s : shifters_) s.Clear();
}

plug::TPlugEditor* TKeyslideModule::CreateEditor() { return vcl::CreateForm<TKeyslideEditor>(*this); }

}  // namespace tw::keyslide
