/*
 * Maps Panwise's state onto its two processing stages and runs them on stereo audio. Rebuild sizes
 * the frame stage from the quality value and sets both stages from State, and Process runs split
 * then width on two channels.
 */
#include "plugins/effects/Panwise/library/panwise_module.h"

#include <numbers>

#include "platform/vcl/forms.h"
#include "plugins/effects/Panwise/library/panwise_editor.h"

namespace tw::panwise {

bool TPanwiseModule::Rebuild(int32_t, bool mayAllocate) {
  // The frame size changes only when quality does. A larger size without allowed allocation
  // returns false and leaves every stage as it was.
  const int n = FrameSize(State.Value[kQuality]);
  if (n != split_.Size()) {
    if (n > split_.Room()) {
      if (!mayAllocate) return false;
      split_.Reserve(n);
    }
    split_.SetSize(n);
  }
  const float* v = State.Value;
  // The threshold becomes 0 .. pi radians, the fade 0 .. pi/2, and both gains 0 .. 2.
  split_.SetGains(v[kThreshold] * std::numbers::pi, v[kFade] * std::numbers::pi / 2.0, 2.0 * v[kCenter], 2.0 * v[kSide]);
  // A value of 0.5 gives width 0; the ends give −2 and 2.
  width_.SetWidth(4.0 * v[kImageWidth] - 2.0);
  splitOn_ = State.Split != 0;
  stereoOn_ = State.Stereo != 0;
  return true;
}

void TPanwiseModule::Process(plug::TWavBuffer* channels, int channelCount) {
  // Any other channel count passes through untouched.
  if (channelCount != 2) return;
  const int frames = std::min(channels[0].Count(), channels[1].Count());
  if (splitOn_) split_.ProcessStereo(channels[0].Data(), channels[1].Data(), frames);
  if (stereoOn_) width_.ProcessStereo(channels[0].Data(), channels[1].Data(), frames);
}

plug::TPlugEditor* TPanwiseModule::CreateEditor() { return vcl::CreateForm<TFo_VeskDisp>(*this); }

}  // namespace tw::panwise
