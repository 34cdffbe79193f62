// The noise types, which have no processing here: N.Reduct has insertion
// rows and defaults only; N.Shaper's system set-up clears cells 1 to 4 and
// shows no rows. Slots holding either pass their samples.

#include "effects/dsp/effect_types.h"
#include "effects/dsp/tone/tone_parts.h"

namespace tw {
namespace {
namespace noise {

constexpr int32_t kNReduct = 0x5000, kNShaper = 0x5800;

void NShaperSetup(const EffectSetting&, TSEState& s, int32_t, const EffectContext&) {
  for (int i = 1; i <= 4; ++i) s.SetCoefI(i, 0);
}

constexpr EffectRow kNReductRows[] = {
    {.Param = 0, .LabelId = 0x40180F02, .Unit = "db", .Min = -960, .Max = 0, .Scale = 10},
    {.Param = 1, .LabelId = 0x40180F0D, .Unit = "%", .Min = -100, .Max = 200},
    {.Param = 2, .LabelId = 0x40180F0E, .Unit = "%", .Min = -100, .Max = 100},
};
constexpr int32_t kNReductDefaults[] = {-50, 50, 5};

}  // namespace noise
}  // namespace

void AddNoiseTypes(EffectTypeTable& t) {
  using namespace noise;
  t.Add(IEType{kNReduct, nullptr, nullptr, kNReductRows, kNReductDefaults});
  t.Add(SEType{kNShaper, NShaperSetup, nullptr, {}, {}});
}

}  // namespace tw
