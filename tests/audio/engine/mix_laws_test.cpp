// What the mix makes of simple projects, worked out by hand: takes of a
// constant (16-bit 8192: 0.25 exactly) on tracks, through bus 0 or straight
// to output 0, mixed offline and read back at 24 bits. The balance law of
// tracks and buses (no centre attenuation), a send taken after the track's
// pan and before its volume and phase, the mute and solo rules of tracks,
// buses and masters, and volume automation: each point starts a glide
// towards the next point's value that ends on it exactly, across the
// passes' boundaries.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/engine/automation_capture.h"
#include "audio/regions/audio_regions.h"
#include "core/playback/level_table.h"
#include "tests/audio/engine/engine_fixture.h"

namespace tw::test {
namespace {

constexpr int kLawRate = 48000;
constexpr int kLawFrames = 8192;
constexpr int kTakeLength = 4 * kLawFrames;

// An engine world with the constant's take and bus 0 on.
struct LawWorld : EngineWorld {
  LawWorld() {
    shared.ASampleRate.store(kLawRate);
    project.SetWaveOutSlotBits(0, 24);
    std::string b;
    auto put = [&](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) b += static_cast<char>(v >> (8 * i));
    };
    put(kLawRate, 4);
    put(0, 4);
    for (int i = 0; i < kTakeLength; ++i) put(8192, 2);
    EXPECT_TRUE(WriteFile(home.File("DC.WAF"), b));
    EXPECT_TRUE(project.AddAudioEntry("DC.WAF"));
    project.SetBusEnabled(0, true);
  }
  // Track t plays the constant from the song's start for the whole take.
  void Constant(int t, int pan, int output) {
    project.CreateATrack(t);
    project.PlaceAudioRegion(t, 0, 0, 0, kTakeLength * 10000 / kLawRate);
    project.SetATrackPan(t, pan, 0);
    project.SetATrackOutput(t, output);
  }
  // Frame i of the pass's output 0 as a value (24 bits).
  double Out(int i, int c) const { return OutSample(0, i, c) / 8388608.0; }
};

// What a 24-bit output holds for a mix value x.
double Held(double x) { return std::nearbyint(static_cast<float>(x) * 8388608.0 - 0.5) / 8388608.0; }

double G(int step) { return GetLevelTableValue(step); }

constexpr double kStep = 1.5 / 8388608.0;  // a step of 24 bits, and the rounding

// One track of 0.25 into bus 0 (and, where output is 0, straight to
// output 0), the bus to output 0.
TEST(MixLaws, PanIsABalanceLawAndASendIsTakenAfterPanBeforeVolumeAndPhase) {
  struct Case {
    const char* what;
    int pan, volume, phase, output, send, sendPhase, busPan, busVolume, master;
    double left, right;
  };
  const Case cases[] = {
      {"centre, unity, through the bus", 0, 192, 1, 1, 192, 1, 0, 192, 192, 0.25, 0.25},
      {"half left", -128, 192, 1, 1, 192, 1, 0, 192, 192, 0.25, 0.125},
      {"hard right", 256, 192, 1, 1, 192, 1, 0, 192, 192, 0.0, 0.25},
      {"bus half right", 0, 192, 1, 1, 192, 1, 128, 192, 192, 0.125, 0.25},
      {"bus hard left after track half right", 128, 192, 1, 1, 192, 1, -256, 192, 192, 0.125, 0.0},
      {"the send ignores the track's volume", 0, 0, 1, 1, 192, 1, 0, 192, 192, 0.25, 0.25},
      {"send level", 0, 192, 1, 1, 160, 1, 0, 192, 192, 0.25 * G(160), 0.25 * G(160)},
      {"send phase", 0, 192, 1, 1, 192, -1, 0, 192, 192, -0.25, -0.25},
      {"track phase leaves the send", 0, 192, -1, 0, 192, 1, 0, 192, 192, 0.0, 0.0},
      {"volume straight out, unity through the bus", 0, 160, 1, 0, 192, 1, 0, 192, 192, 0.25 * G(160) + 0.25,
       0.25 * G(160) + 0.25},
      {"bus volume", -256, 192, 1, 1, 192, 1, 0, 128, 192, 0.25 * G(128), 0.0},
      {"master volume", 0, 192, 1, 0, 0, 1, 0, 192, 150, 0.25 * G(150), 0.25 * G(150)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto world = std::make_unique<LawWorld>();  // too large for the stack
    LawWorld& w = *world;
    w.Constant(0, c.pan, c.output);
    w.project.SetATrackVolume(0, c.volume, 0);
    w.project.SetATrackPhase(0, c.phase, 0);
    w.project.SetATrackSend(0, 0, c.send, 0);
    w.project.SetATrackSendPhase(0, 0, c.sendPhase, 0);
    w.project.SetBusPan(0, c.busPan, 0);
    w.project.SetBusVolume(0, c.busVolume, 0);
    w.project.SetBusVolume(-8, c.master, 0);
    w.project.Regions().SortAudioEvents(kLiveLayer);
    w.PlayOffline();
    w.Pass(2);
    for (int i : {0, 4000, kLawFrames - 1}) {
      EXPECT_NEAR(w.Out(i, 0), Held(c.left), kStep) << "frame " << i;
      EXPECT_NEAR(w.Out(i, 1), Held(c.right), kStep) << "frame " << i;
    }
  }
}

// Track 0 (0.25, hard left) straight to output 0; track 1 (0.25 at send
// level 128, hard right) only through bus 0.
TEST(MixLaws, MuteAndSoloOfTracksBusesAndTheMaster) {
  struct Case {
    const char* what;
    bool mute0, solo0, solo1, busMute, busSolo, masterMute;
    bool left, right;  // track 0 heard, track 1 heard
  };
  const Case cases[] = {
      {"nothing", false, false, false, false, false, false, true, true},
      {"track 0 muted", true, false, false, false, false, false, false, true},
      {"track 0 soloed", false, true, false, false, false, false, true, false},
      {"track 1 soloed", false, false, true, false, false, false, false, true},
      {"track 0 muted and soloed", true, true, false, false, false, false, true, false},
      {"bus muted", false, false, false, true, false, false, true, false},
      {"bus soloed", false, false, false, false, true, false, false, true},
      {"bus soloed, track 0 soloed", false, true, false, false, true, false, true, false},
      {"bus soloed, track 1 soloed", false, false, true, false, true, false, false, true},
      {"bus muted and soloed", false, false, false, true, true, false, false, true},
      {"master muted", false, false, false, false, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto world = std::make_unique<LawWorld>();  // too large for the stack
    LawWorld& w = *world;
    w.Constant(0, -256, 0);
    w.Constant(1, 256, 1);
    w.project.SetATrackSend(1, 0, 128, 0);
    w.project.SetATrackMute(0, c.mute0);
    w.project.SetATrackSolo(0, c.solo0);
    w.project.SetATrackSolo(1, c.solo1);
    w.project.SetBusMute(0, c.busMute);
    w.project.SetBusSolo(0, c.busSolo);
    w.project.SetBusMute(-8, c.masterMute);
    w.project.Regions().SortAudioEvents(kLiveLayer);
    w.PlayOffline();
    w.Pass(2);
    for (int i : {0, kLawFrames - 1}) {
      EXPECT_NEAR(w.Out(i, 0), c.left ? Held(0.25) : 0.0, kStep) << "frame " << i;
      EXPECT_NEAR(w.Out(i, 1), c.right ? Held(0.25 * G(128)) : 0.0, kStep) << "frame " << i;
    }
  }
}

// Volume points at 0.1 ms 500 (192), 1706 (128), 1707 (160) and 3500 (100):
// samples 2400, 8189, 8194 and 16800, the second pass beginning at 8192.
// Until the first point the track plays at its own volume (200); each point
// glides, sample by sample by one factor, towards the next point's value and
// reaches it at the next point; the last one holds its own.
TEST(MixLaws, VolumeAutomationGlidesFromPointToPointAcrossThePasses) {
  auto world = std::make_unique<LawWorld>();
  LawWorld& w = *world;
  w.Constant(0, 0, 0);
  w.project.SetATrackVolume(0, 200, 0);
  const int points[][2] = {{500, 192}, {1706, 128}, {1707, 160}, {3500, 100}};
  for (const auto& p : points) w.project.InsertAudioEvent(0, p[0], 0, 0, AutomationPointWord(kAutoVolume, p[1]));
  w.project.Regions().SortAudioEvents(kLiveLayer);
  w.PlayOffline();
  std::vector<double> gain;  // of every frame, from the left channel
  for (int pass = 0; pass < 3; ++pass) {
    w.Pass();
    for (int i = 0; i < kLawFrames; ++i) gain.push_back(w.Out(i, 0) / 0.25);
  }
  const double g200 = Held(0.25 * G(200)) / 0.25;
  EXPECT_EQ(gain[0], g200);
  EXPECT_EQ(gain[2399], g200) << "the track's own volume until the first point";
  // 2400 .. 8189: from G(200) to G(128), halfway at the geometric mean.
  EXPECT_NEAR(gain[(2400 + 8189) / 2] / std::sqrt(G(200) * G(128)), 1.0, 1e-3);
  EXPECT_NEAR(gain[8188] / G(128), 1.0, 1e-3) << "the glide arrives at the next point";
  // 8189 .. 8194: five factors of (G(160)/G(128))^(1/5), across the boundary.
  const double factor = std::pow(G(160) / G(128), 1.0 / 5);
  for (size_t i = 8189; i <= 8193; ++i) EXPECT_NEAR(gain[i] / gain[i - 1], factor, 1e-4) << i;
  EXPECT_NEAR(gain[8193] / G(160), 1.0, 1e-4);
  // 8194 .. 16800 towards G(100), then held exactly.
  EXPECT_NEAR(gain[(8194 + 16800) / 2] / std::sqrt(G(160) * G(100)), 1.0, 1e-3);
  for (size_t i = 8195; i < 16800; ++i) ASSERT_LT(gain[i], gain[i - 1]) << "falls steadily at " << i;
  const double g100 = Held(0.25 * G(100)) / 0.25;
  EXPECT_NEAR(gain[16799] / G(100), 1.0, 1e-3);
  EXPECT_EQ(gain[16800], g100);
  EXPECT_EQ(gain[3 * kLawFrames - 1], g100) << "the last point holds its own value";
}

// Regions at 0 .. 0.2 s and from 1 s on; points at 0.6 s, while the track
// is silent between them (the silence has been counted for more than 0.2 s
// by then). The track is straight to output 0, or only through bus 0. Where
// the track's path is held silent (bus 0 muted, or bus 0 soloed so that a
// track straight to an output is not heard) from the start until 1 s, the
// path stays silent while held and plays with the points' values after.
// A path that only a stop can restore (bus 0 disabled, bus 0 on output 1,
// the track straight to output 1: output 1 has no device) is restored with
// the transport stopped, and the song played on from 1 s.
TEST(MixLaws, PointsThatPassWhileTheTrackIsSilentTakeEffect) {
  enum Hold { kNone, kBusMuted, kBusSoloed, kBusDisabled, kBusOutputless, kOutputless };
  struct Case {
    const char* what;
    int output;
    std::vector<std::pair<int, int>> points;  // parameter, value
    Hold hold;
    double left, right;
  };
  const Case cases[] = {
      {"volume and pan", 0, {{kAutoVolume, 100}, {kAutoPan, 256}}, kNone, 0.0, 0.25 * G(100)},
      {"pan alone", 0, {{kAutoPan, -128}}, kNone, 0.25, 0.125},
      {"the send and pan", 1, {{kAutoSend0, 160}, {kAutoPan, -256}}, kNone, 0.25 * G(160), 0.0},
      {"no point", 0, {}, kNone, 0.25, 0.25},
      {"the send and pan, bus muted", 1, {{kAutoSend0, 160}, {kAutoPan, -256}}, kBusMuted, 0.25 * G(160), 0.0},
      {"pan alone, bus muted", 1, {{kAutoPan, 128}}, kBusMuted, 0.125, 0.25},
      {"no point, bus muted", 1, {}, kBusMuted, 0.25, 0.25},
      {"volume and pan, bus soloed", 0, {{kAutoVolume, 100}, {kAutoPan, 256}}, kBusSoloed, 0.0, 0.25 * G(100)},
      {"pan alone, bus soloed", 0, {{kAutoPan, -128}}, kBusSoloed, 0.25, 0.125},
      {"no point, bus soloed", 0, {}, kBusSoloed, 0.25, 0.25},
      {"the send and pan, bus disabled", 1, {{kAutoSend0, 160}, {kAutoPan, -256}}, kBusDisabled, 0.25 * G(160), 0.0},
      {"no point, bus disabled", 1, {}, kBusDisabled, 0.25, 0.25},
      {"the send and pan, bus without a device", 1, {{kAutoSend0, 160}, {kAutoPan, -256}}, kBusOutputless, 0.25 * G(160), 0.0},
      {"no point, bus without a device", 1, {}, kBusOutputless, 0.25, 0.25},
      {"volume and pan, output without a device", 1, {{kAutoVolume, 100}, {kAutoPan, 256}}, kOutputless, 0.0, 0.25 * G(100)},
      {"no point, output without a device", 1, {}, kOutputless, 0.25, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto world = std::make_unique<LawWorld>();
    LawWorld& w = *world;
    w.project.CreateATrack(0);
    w.project.PlaceAudioRegion(0, 0, 0, 0, 2000);
    w.project.PlaceAudioRegion(0, 10000, 0, 0, 5000);
    w.project.SetATrackPan(0, 0, 0);
    w.project.SetATrackOutput(0, c.output);
    if (c.output != 0 && c.hold != kOutputless) w.project.SetATrackSend(0, 0, 192, 0);
    for (const auto& [param, value] : c.points)
      w.project.InsertAudioEvent(0, 6000, 0, 0, AutomationPointWord(param, value));
    w.project.Regions().SortAudioEvents(kLiveLayer);
    w.project.SetBusMute(0, c.hold == kBusMuted);
    w.project.SetBusSolo(0, c.hold == kBusSoloed);
    w.project.SetBusEnabled(0, c.hold != kBusDisabled);
    w.project.SetBusOutput(0, c.hold == kBusOutputless ? 1 : 0);
    w.PlayOffline();
    w.Pass();  // 0 .. 0.17 s, the first region sounding
    if (c.hold != kNone) {
      EXPECT_EQ(w.Out(100, 0), 0.0) << "held silent";
      EXPECT_EQ(w.Out(100, 1), 0.0) << "held silent";
    }
    w.Pass(5);  // to 1.02 s, the points at 0.6 s
    w.project.SetBusMute(0, false);
    w.project.SetBusSolo(0, false);
    if (c.hold >= kBusDisabled) {
      w.engine.APlayBeginStop();
      w.engine.APlayEndStop();
      w.engine.APlayDestroy();
      w.project.SetBusEnabled(0, true);
      w.project.SetBusOutput(0, 0);
      if (c.hold == kOutputless) w.project.SetATrackOutput(0, 0);
      w.song.ChasePosition(1920);  // 1 s
      w.PlayOffline();
    }
    w.Pass();  // 1.03 .. 1.19 s, or 1 .. 1.17 s
    EXPECT_NEAR(w.Out(100, 0), Held(c.left), kStep);
    EXPECT_NEAR(w.Out(100, 1), Held(c.right), kStep);
  }
}

}  // namespace
}  // namespace tw::test
