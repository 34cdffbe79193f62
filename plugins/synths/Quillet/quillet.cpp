// Quillet, the monophonic analog-style synth: one voice played from a stack
// of held keys, last note first, with legato envelopes and portamento.
#include "plugins/common/analogsynth/library/analog_module.h"

namespace {

class TQuillet final : public tw::analog::TAnalogModule<tw::analog::TQuilletEngine> {
 public:
  static constexpr tw::plug::TPlugDescription kDescription = tw::plug::LibraryDescription("Quillet");
  TQuillet() : TAnalogModule(kDescription, tw::analog::TAnalogKind::Quillet) {}
};

}  // namespace

TW_ANALOG_LIBRARY(TQuillet)
