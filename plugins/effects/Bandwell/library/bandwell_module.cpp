#include "plugins/effects/Bandwell/library/bandwell_module.h"

#include <algorithm>

#include "platform/vcl/forms.h"
#include "plugins/effects/Bandwell/library/bandwell_editor.h"

namespace tw::bandwell {

// Pure arithmetic: the audio side may run it on a new rate.
bool TBandwellModule::Rebuild(int32_t rate, bool) {
  for (int i = 0; i < kBandCount; ++i) {
    const TBandRecord& b = State.Bands[i];
    for (TBandwell& f : filters_[i]) f.Setup(BandType(b), b.Gain, b.Taps, b.Frequency, static_cast<float>(rate));
    on_[i] = State.BandOn[i] != 0;
  }
  return true;
}

void TBandwellModule::Process(plug::TWavBuffer* channels, int channelCount) {
  if (channelCount >= kFilterChannels) return;
  // Channels two by two: both filters of a band run in step.
  for (int c = 0; c < channelCount; c += 2) {
    for (int i = 0; i < kBandCount; ++i) {
      if (!on_[i]) continue;
      if (c + 1 < channelCount) {
        const int frames = std::min(channels[c].Count(), channels[c + 1].Count());
        filters_[i][c].ProcessPair(filters_[i][c + 1], channels[c].Data(), channels[c + 1].Data(), frames);
      } else {
        filters_[i][c].Process(channels[c]);
      }
    }
  }
}

void TBandwellModule::ClearDsp() {
  for (auto& band : filters_)
    for (TBandwell& f : band) f.Clear();
}

plug::TPlugEditor* TBandwellModule::CreateEditor() { return vcl::CreateForm<TFo_VeskDisp>(*this); }

}  // namespace tw::bandwell
