// Noramb, the one-shot sample player: up to 128 PCM samples from WAV files,
// one per MIDI key as each key's record names it, played once from the start
// at the note's pitch; the samples travel inside the state block.
#include "plugins/common/sampleplayer/sampler_module.h"
#include "plugins/common/shell/plug_exports.h"

namespace {

class TNoramb final : public tw::sampler::TSamplerModule {
 public:
  static constexpr tw::plug::TPlugDescription kDescription = tw::plug::LibraryDescription("Noramb");
  TNoramb() : TSamplerModule(kDescription) {}
};

}  // namespace

TW_PLUG_LIBRARY(TNoramb, 19)
