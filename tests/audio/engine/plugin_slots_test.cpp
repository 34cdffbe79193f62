// The plug-in branch of the slots with a plug-in that exports PostWaveData
// alone: what its priming and processing calls are handed, by the kind of
// slot and the channel count. A track's slot hands it one channel in place or
// a linked pair interleaved and passes a larger group; a bus's or a master's
// slot hands it every channel of the output interleaved.

#include "audio/engine/plugin_slots.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <vector>

namespace tw::test {
namespace {

// The calls the plug-in got: channels and frames of each.
struct Call {
  int32_t channels, frames;
  bool operator==(const Call&) const = default;
};
std::vector<Call> gCalls;

// Adds (c + 1) / 16 to channel c of every interleaved frame.
int32_t TW_STDCALL Weave(float* data, int32_t, int32_t channels, int32_t frames) {
  gCalls.push_back({channels, frames});
  for (int32_t i = 0; i < frames; ++i)
    for (int32_t c = 0; c < channels; ++c) data[i * channels + c] += static_cast<float>(c + 1) / 16.0f;
  return 0;
}

TEST(PluginSlotsInterleaving, APluginWithoutPostWaveGetsWhatItsSlotCanInterleave) {
  struct Case {
    bool system;
    int channels;
    bool processed;
  };
  const Case cases[] = {{false, 1, true}, {false, 2, true}, {false, 3, false}, {false, 8, false},
                        {true, 2, true},  {true, 6, true},  {true, 7, true},   {true, 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.system ? "bus slot, " : "track slot, ") << c.channels << " channels");
    std::atomic<int32_t> rate{48000};
    PluginSlots slots(rate);
    TEffectSlot rec;
    rec.On = 1;
    rec.EffectType = EFX_PLUGIN;
    rec.Plug.Loaded = 1;
    rec.Plug.PostWaveData = &Weave;
    gCalls.clear();
    if (c.system)
      slots.SetupSE(2, 1, rec, c.channels);
    else
      slots.SetupIE(4, 1, rec, c.channels);
    // The priming call: no frames, as many channels as the slot will hand it.
    const int primed = c.system ? c.channels : std::min(c.channels, 2);
    ASSERT_EQ(gCalls, (std::vector<Call>{{primed, 0}}));

    constexpr int32_t kFrames = 64, kFirst = 10, kLast = 49;
    std::array<std::vector<float>, kMaxOutChannels> bufs;
    float* chans[kMaxOutChannels];
    for (int ch = 0; ch < c.channels; ++ch) {
      bufs[ch].assign(kFrames, 0.0f);
      chans[ch] = bufs[ch].data();
    }
    bool running = true, produced = true;
    if (c.system)
      slots.ProcessSEBlock(chans, c.channels, 2, 1, kFirst, true, running, produced, kLast);
    else
      slots.ProcessIEPlugin(chans, c.channels, true, running, produced, kLast, kFirst, 4, 1);
    if (c.processed)
      EXPECT_EQ(gCalls.back(), (Call{c.channels, kLast - kFirst + 1}));
    else
      EXPECT_EQ(gCalls.size(), 1u) << "passed untouched";
    for (int ch = 0; ch < c.channels; ++ch) {
      for (int i = 0; i < kFrames; ++i) {
        const bool inside = c.processed && i >= kFirst && i <= kLast;
        ASSERT_EQ(bufs[ch][i], inside ? static_cast<float>(ch + 1) / 16.0f : 0.0f) << "channel " << ch << ", frame " << i;
      }
    }
    slots.FreeAll();
  }
}

}  // namespace
}  // namespace tw::test
