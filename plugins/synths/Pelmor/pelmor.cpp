// Pelmor, the polyphonic analog-style synth: a voice of two oscillators, AM,
// FM, amplifier and filter for every note, summed into every channel.
#include "plugins/common/analogsynth/library/analog_module.h"

namespace {

class TPelmor final : public tw::analog::TAnalogModule<tw::analog::TPelmorEngine> {
 public:
  static constexpr tw::plug::TPlugDescription kDescription = tw::plug::LibraryDescription("Pelmor");
  TPelmor() : TAnalogModule(kDescription, tw::analog::TAnalogKind::Pelmor) {}
};

}  // namespace

TW_ANALOG_LIBRARY(TPelmor)
