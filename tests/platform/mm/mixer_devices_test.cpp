// The mixer devices of the multimedia layer: the virtual mixer listed first
// with its lines and controls, values kept within range, the calls' answers
// for bad handles and lines, and the ALSA cards where the machine has any.

#include <gtest/gtest.h>

#include <set>

#include "platform/mm/alsa_mixer.h"
#include "platform/mm/mixer_devices.h"
#include "platform/mm/virtual_mixer.h"

namespace tw {
namespace {

TEST(MixerDevices, TheVirtualMixerIsListedFirstWithItsLines) {
  ASSERT_GE(mixerGetNumDevs(), 1);
  MixerCaps caps;
  ASSERT_EQ(mixerGetDevCaps(0, caps), MIXER_NOERROR);
  EXPECT_EQ(caps.productName, "Virtual Mixer");
  EXPECT_EQ(caps.destinations, 2);
  MixerHandle* h = nullptr;
  ASSERT_EQ(mixerOpen(&h, 0, 0), MIXER_NOERROR);
  EXPECT_EQ(mixerDevice(h), 0);
  MixerLine line;
  ASSERT_EQ(mixerGetLineInfo(h, 0, -1, line), MIXER_NOERROR);
  EXPECT_EQ(line.name, "Master");
  EXPECT_EQ(line.connections, 2);
  EXPECT_EQ(line.controls, 4);
  ASSERT_EQ(mixerGetLineInfo(h, 1, 0, line), MIXER_NOERROR);
  EXPECT_EQ(line.name, "Microphone");
  EXPECT_EQ(mixerGetLineInfo(h, 2, -1, line), MIXER_INVALLINE);
  EXPECT_EQ(mixerGetLineInfo(h, 0, 2, line), MIXER_INVALLINE);
  std::vector<MixerControlInfo> controls;
  ASSERT_EQ(mixerGetLineControls(h, 0, 0, controls), MIXER_NOERROR);
  ASSERT_EQ(controls.size(), 3u);
  EXPECT_EQ(controls[2].type, MixerControlType::kSigned);
  EXPECT_EQ(controls[2].minimum, -32768);
  EXPECT_EQ(controls[2].maximum, 32767);
  // Values stay within the control's range.
  int64_t v = 0;
  EXPECT_EQ(mixerSetControlDetails(h, kVmWaveTrim, 100000), MIXER_NOERROR);
  EXPECT_EQ(mixerGetControlDetails(h, kVmWaveTrim, v), MIXER_NOERROR);
  EXPECT_EQ(v, 32767);
  EXPECT_EQ(mixerSetControlDetails(h, 999, 1), MIXER_INVALCONTROL);
  EXPECT_EQ(mixerClose(h), MIXER_NOERROR);
  EXPECT_EQ(mixerClose(h), MIXER_INVALHANDLE);
  EXPECT_EQ(mixerGetControlDetails(h, kVmWaveTrim, v), MIXER_INVALHANDLE);
  EXPECT_EQ(mixerOpen(&h, mixerGetNumDevs(), 0), MIXER_BADDEVICEID);
  EXPECT_EQ(h, nullptr);
}

// Only where the machine has sound cards: each is a mixer of two
// destinations whose ids are the same when listed again.
TEST(MixerDevices, AlsaCardsAreMixersOfPlaybackAndCapture) {
  const int before = mixerGetNumDevs();
  const int added = AddAlsaMixerDevices();
  if (added == 0) GTEST_SKIP() << "no ALSA card on this machine";
  EXPECT_EQ(AddAlsaMixerDevices(), 0) << "listed once";
  for (int d = before; d < before + added; ++d) {
    MixerCaps caps;
    ASSERT_EQ(mixerGetDevCaps(d, caps), MIXER_NOERROR);
    MixerHandle* h = nullptr;
    ASSERT_EQ(mixerOpen(&h, d, 0), MIXER_NOERROR);
    MixerLine line;
    ASSERT_EQ(mixerGetLineInfo(h, 0, -1, line), MIXER_NOERROR);
    EXPECT_EQ(line.name, "Playback");
    ASSERT_EQ(mixerGetLineInfo(h, 1, -1, line), MIXER_NOERROR);
    EXPECT_EQ(line.name, "Capture");
    std::set<uint32_t> ids;
    size_t count = 0;
    for (int dest : {0, 1}) {
      mixerGetLineInfo(h, dest, -1, line);
      for (int s = 0; s < line.connections; ++s) {
        std::vector<MixerControlInfo> controls;
        ASSERT_EQ(mixerGetLineControls(h, dest, s, controls), MIXER_NOERROR);
        for (const MixerControlInfo& c : controls) {
          ids.insert(c.id);
          ++count;
          int64_t v = 0;
          EXPECT_EQ(mixerGetControlDetails(h, c.id, v), MIXER_NOERROR);
        }
      }
    }
    EXPECT_EQ(ids.size(), count) << "ids unique within a card";
    mixerClose(h);
  }
}

}  // namespace
}  // namespace tw
