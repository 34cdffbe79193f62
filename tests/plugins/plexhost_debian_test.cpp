// Plexhost with real VST 2 libraries from Debian's packages dpf-plugins-vst
// and dragonfly-reverb-vst (scripts/setup installs them).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/plugins/plexhost_fixture.h"

namespace tw {
namespace {

using test::VstBlock;

class PlexhostDebianVst : public test::PlexhostFixture {};

// Each library is found by name under its folder through tonwerk.ini's VSTFolder, then fed 80
// blocks of 256 frames at 48000 Hz.
TEST_F(PlexhostDebianVst, EffectsPassASineAndTheInstrumentSoundsAfterANoteOn) {
  const struct {
    const char* name;
    const char* folder;
    bool instrument;
  } cases[] = {
      {"3BandEQ-vst", "/usr/lib/vst", false},
      {"DragonflyRoomReverb-vst", "/usr/lib/lxvst", false},
      {"Kars-vst", "/usr/lib/vst", true},
  };
  constexpr int kFrames = 256;
  constexpr int kBlocks = 80;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetVstFolder(c.folder);
    TPlexhost host;
    const std::vector<uint8_t> block = VstBlock(c.name);
    host.SetData(block.data(), kPlexHeaderSize);
    ASSERT_TRUE(host.Loaded()) << c.name << ".so not found below " << c.folder;
    // GetIsSSynth reports 2 for the instrument and 0 for the effects.
    EXPECT_EQ(host.GetIsSSynth(), c.instrument ? 2 : 0);
    if (c.instrument) host.PostMIDIMessage(0x90 | 60 << 8 | 100 << 16);

    std::vector<float> left(kFrames), right(kFrames);
    float* channels[] = {left.data(), right.data()};
    bool finite = true;
    float peak = 0.0f;
    for (int b = 0; b < kBlocks; ++b) {
      for (int i = 0; i < kFrames; ++i) {
        // A 440 Hz sine at amplitude 0.5; the index b * kFrames + i keeps its phase continuous
        // from block to block, while the instrument gets silence and must make its own sound.
        const float x = c.instrument ? 0.0f
                                     : 0.5f * static_cast<float>(std::sin(
                                                  2.0 * M_PI * 440.0 * (b * kFrames + i) / 48000.0));
        left[i] = right[i] = x;
      }
      host.PostWave(channels, 48000, 2, kFrames);
      for (int i = 0; i < kFrames; ++i) {
        finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
        // The peak counts only blocks 40 to 79, so the output must still be sounding in the second
        // half, not just at the start.
        if (b >= kBlocks / 2) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
      }
    }
    EXPECT_TRUE(finite);
    EXPECT_GT(peak, 1e-3f) << "not silent";
    // Destroy unloads the library, so the next case starts with no library held.
    host.Destroy();
    EXPECT_FALSE(host.Loaded());
  }
}

}  // namespace
}  // namespace tw
