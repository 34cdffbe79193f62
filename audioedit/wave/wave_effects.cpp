// Built-in effects over the wave editor's takes (see wave_effects.h).

#include "audioedit/wave/wave_effects.h"

#include <memory>
#include <vector>

#include "audio/samplefiles/flex_buf.h"
#include "effects/dsp/effect_slot.h"

namespace tw {

WaveEditResult WaveApplyEffect(WaveTakes& t, int32_t s, int32_t e, const EffectSetting& setting, bool system,
                               const EffectContext& cx, const WaveProgress& progress) {
  const int channels = t.Channels();
  // For example, a system effect on 3 channels goes ahead, while an insertion effect on a stereo
  // take returns Nothing.
  if (system ? (channels < 2 || channels > 8) : channels != 1) return WaveEditResult::Nothing;
  // This is a copy, so fit can set the block size each time without changing the caller's context.
  EffectContext c = cx;
  bool running = true, produced = true;
  // A type with a tail may clear EngineBufSamples / 2 floats of its buffer:
  // each call names the block it is given.
  auto fit = [&c](const TFlexBuf& b) { c.EngineBufSamples = 2 * int64_t{b.Frames()}; };
  if (!system) {
    auto state = std::make_unique<TIEState>();
    SetupIE(setting, *state, c);
    // WaveProcessFloat passes in each block of the range, and channel 0 is processed in place
    // before it is clipped back to the take's bits.
    const WaveEditResult r = WaveProcessFloat(
        t, s, e,
        [&](TFlexBuf& b) {
          fit(b);
          ProcessIEBlock(b.FloatChannel(0), *state, 0, b.Frames() - 1, running, produced, true, c);
        },
        progress);
    // The state carries across blocks, so it is freed only after the whole range.
    FreeIE(*state);
    return r;
  }
  // Channels are grouped in pairs, rounding up: 3 channels give 2 pairs, and 8 give 4.
  const int pairs = (channels - 1) / 2 + 1;
  std::vector<std::unique_ptr<TSEState>> states;
  for (int p = 0; p < pairs; ++p) {
    states.push_back(std::make_unique<TSEState>());
    SetupSE(setting, *states.back(), p, c);
  }
  std::vector<float> partner;
  const WaveEditResult r = WaveProcessFloat(
      t, s, e,
      [&](TFlexBuf& b) {
        fit(b);
        const int32_t n = b.Frames();
        for (int p = 0; p < pairs; ++p) {
          float* chans[2] = {b.FloatChannel(2 * p), nullptr};
          if (2 * p + 1 < channels) {
            chans[1] = b.FloatChannel(2 * p + 1);
          } else {
            // The partner is zeroed again each block, so the odd last channel always runs against
            // silence.
            partner.assign(static_cast<size_t>(n), 0.0f);
            chans[1] = partner.data();
          }
          ProcessSEBlock(chans, *states[static_cast<size_t>(p)], 0, n - 1, running, produced, true, c);
        }
      },
      progress);
  // Every pair's state is freed after the rewrite, whatever its result.
  for (auto& st : states) FreeSE(*st);
  return r;
}

}  // namespace tw
