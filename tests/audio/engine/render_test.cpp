// A generated project rendered through the offline mix-down: mono and linked
// stereo tracks on 16- and 24-bit takes, abutting regions, stop markers, a
// MIDI track playing the test Synth on a stereo pair, the test Gain in insert
// slots of tracks and of a bus, sends to buses and from bus to bus, mutes,
// solos, volume and pan automation; two tracks armed on master 0's pair
// record it, and ExportWaveFiles writes their takes as one stereo WAV.
//
// A reduced copy (one unit of twelve tracks) is checked against the numpy
// model beside this file (render_model.py), which computes the same mix in
// float32 in the engine's order: the 16- and 24-bit WAVs within one step
// of their width at every sample, and the output meters' readings at their
// due times. The full project (21 units and two more tracks, 254 playing,
// the 255th and 256th recording) renders to the same bytes twice.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "audio/regions/audio_regions.h"
#include "audio/regions/wav_import_export.h"
#include "core/playback/level_table.h"
#include "tests/audio/engine/engine_fixture.h"

namespace tw::test {
namespace {

constexpr int kRate = 48000;
constexpr int kTakeFrames = 3 * kRate;

// The takes: A16 a sine of 220 Hz, BL24 and BR24 a sine of 330 Hz and a
// cosine of 331 Hz, C16 a saw of 100 Hz; three seconds each.
void WriteTakes(const std::string& folder) {
  auto take = [&](const std::string& name, int bits, auto sample) {
    std::string b;
    auto put = [&](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) b += static_cast<char>(v >> (8 * i));
    };
    put(kRate, 4);
    put(bits == 24 ? 24 : 0, 4);
    for (int n = 0; n < kTakeFrames; ++n) {
      const double full = bits == 24 ? 8388607.0 : 32767.0;
      put(static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(sample(n) * full))), bits / 8);
    }
    ASSERT_TRUE(WriteFile(folder + name, b));
  };
  const double w = 2 * std::numbers::pi / kRate;
  take("A16.WAF", 16, [&](int n) { return 0.3 * std::sin(w * 220 * n); });
  take("BL24.WAF", 24, [&](int n) { return 0.25 * std::sin(w * 330 * n); });
  take("BR24.WAF", 24, [&](int n) { return 0.25 * std::cos(w * 331 * n); });
  take("C16.WAF", 16, [&](int n) { return 0.2 * ((n % 480) / 240.0 - 1.0); });
}

enum { kA16 = 0, kBL24 = 1, kBR24 = 2, kC16 = 3 };

class Render : public EngineTest {
 protected:
  void SetUp() override {
    shared.ASampleRate.store(kRate);
    Register("Synth", "TstSynth|Test Synth", 2);
    Register("Gain", "TstGain|Test Gain");
    WriteTakes(home.Path());
    for (const char* name : {"A16.WAF", "BL24.WAF", "BR24.WAF", "C16.WAF"}) ASSERT_TRUE(project.AddAudioEntry(name));
  }

  void GainIn(TEffectSlot& slot, float gain) {
    struct {
      float gain;
      int32_t tag;
      uint8_t power, reserved[3];
    } block{gain, 0, 1, {}};
    static_assert(sizeof block == 12);
    SetPluginData(slot.Plug, &block, sizeof block);
  }
  void TrackGain(int t, int slot, float gain) {
    project.SetATrackEffect(t, slot, PluginSlot("Test Gain"));
    TEffectSlot s;
    project.GetATrackEffect(t, slot, s);
    GainIn(s, gain);
  }
  void Region(int t, int entry, int32_t start, int32_t offset, int32_t length) {
    if (!project.ATrackExists(t)) project.CreateATrack(t);
    project.PlaceAudioRegion(t, start, offset, entry, length);
  }
  void Point(int t, int32_t time, int param, int value) {
    project.InsertAudioEvent(t, time, 0, 0, AutomationPointWord(param, value));
  }

  // One unit of twelve tracks from track b, its times shifted.
  void Unit(int u, int b) {
    const int32_t shift = 1000 * (u % 7);
    Region(b, kA16, shift, 0, 15000);
    project.SetATrackPan(b, -100, 0);
    TrackGain(b, 1, 0.5f);
    Point(b, shift + 3000, kAutoVolume, 192);
    Point(b, shift + 8000, kAutoVolume, 120);
    Point(b, shift + 12000, kAutoVolume, 160);

    Region(b + 1, kBL24, shift + 2000, 1000, 16000);
    Region(b + 2, kBR24, shift + 2000, 1000, 16000);
    project.SetATrackLinked(b + 2, true);
    project.SetATrackPan(b + 1, -256, 0);
    project.SetATrackPan(b + 2, 256, 0);
    TrackGain(b + 1, 1, 0.7f);
    project.SetATrackSend(b + 1, 0, 150, 0);

    Region(b + 3, kC16, shift, 0, 8000);
    Region(b + 3, kC16, shift + 8000, 5000, 6000);
    Point(b + 3, shift + 4000, kAutoPan, -200);
    Point(b + 3, shift + 10000, kAutoPan, 200);
    project.SetATrackSend(b + 3, 1, 192, 0);
    project.SetATrackVolume(b + 3, 170, 0);

    project.SetATrackEffect(b + 4, 0, PluginSlot("Test Synth"));  // makes b + 5, linked
    const int midi = 3 + u;
    SynthTrack(midi, b + 4);
    Note(midi, 120 * (u % 4), 69, 100, 480);
    Note(midi, 960 + 120 * (u % 4), 76, 80, 960);
    project.SetATrackVolume(b + 4, 180, 0);

    Region(b + 6, kA16, shift, 0, 10000);
    project.SetATrackMute(b + 6, true);
    Region(b + 7, kC16, shift + 500, 0, 9000);
    project.SetATrackSend(b + 7, 2, 192, 0);

    Region(b + 8, kBL24, shift + 500, 2000, 9000);
    project.SetATrackPan(b + 8, 60, 0);
    Region(b + 9, kA16, shift + 6000, 0, 4000);
    project.SetATrackPan(b + 9, -30, 0);
    project.SetATrackVolume(b + 9, 150, 0);
    Region(b + 10, kBR24, shift + 1500, 0, 12000);
    project.SetATrackPan(b + 10, 200, 0);
    Region(b + 11, kC16, shift + 3000, 300, 2500);
    project.SetATrackPan(b + 11, 0, 0);
    for (int t : {0, 1, 3, 4, 8, 9, 10, 11}) project.SetATrackSolo(b + t, true);
  }

  // units of twelve tracks, then extra mono tracks, then the two recording
  // tracks; the buses; the punch-out at 2 s.
  void Build(int units, int extra) {
    for (int u = 0; u < units; ++u) Unit(u, 12 * u);
    int t = 12 * units;
    for (int k = 0; k < extra; ++k, ++t) {
      Region(t, kA16, 0, 0, 10000);
      project.SetATrackPan(t, 0, 0);
      project.SetATrackSolo(t, true);
    }
    for (int side = 0; side < 2; ++side, ++t) {
      project.CreateATrack(t);
      project.SetATrackInput(t, 80 + side);
      project.SetATrackRecArm(t, true);
    }
    for (int bus : {0, 1, 2, 3}) project.SetBusEnabled(bus, true);
    project.SetBusSolo(0, true);
    project.SetBusSend(0, 3, 192, 0);
    project.SetBusVolume(0, 160, 0);
    project.SetBusMute(2, true);
    project.SetBusSolo(3, true);
    project.SetBusPan(3, 100, 0);
    project.SetBusEffect(3, 0, PluginSlot("Test Gain"));
    TEffectSlot s;
    project.GetBusEffect(3, 0, s);
    GainIn(s, 0.8f);
    project.SetBusVolume(-8, 186, 0);
    project.Regions().SortAudioEvents(kLiveLayer);
    engine.SetAudioPunchOutPos(3840);
  }

  // The offline mix-down at bits, exported to dest; the output meters'
  // readings of the passes seen from the progress report.
  std::vector<LevelEntry> RenderTo(int bits, const std::string& dest) {
    played_.clear();
    for (int i = 0; i < project.GetAudioEventCount(); ++i) played_.push_back(project.GetAudioEvent(i));
    engine.SetAudioFormat(MakeWaveFormat(kRate, bits));
    engine.SetLevelMeterUser(0, true);
    engine.APlayInitialize();
    std::vector<LevelEntry> meters;
    int seen = 0;
    engine.RunOfflineMixdown([&](int) {
      const TLevel& m = engine.Meters().Meter(0);
      for (; seen < m.Pending(); ++seen) meters.push_back(m.PendingAt(seen));
    }, 0);
    const int n = project.GetAudioEntryCount();
    EXPECT_GE(n, 6);
    std::vector<std::string> takes = {home.File(project.GetAudioEntry(n - 2).FileName.Str()),
                                      home.File(project.GetAudioEntry(n - 1).FileName.Str())};
    EXPECT_EQ(ExportWaveFiles(project, dest, takes, -1, 0, 2), -1);
    return meters;
  }

  std::vector<TAEvent> played_;

  void WriteLevels() {
    std::vector<float> levels(kLevelSteps);
    for (int i = 0; i < kLevelSteps; ++i) levels[static_cast<size_t>(i)] = GetLevelTableValue(i);
    ASSERT_TRUE(WriteFile(home.File("levels.f32"),
                          std::string(reinterpret_cast<const char*>(levels.data()), levels.size() * sizeof(float))));
  }
};

class RenderModel : public Render, public ::testing::WithParamInterface<int> {};

TEST_P(RenderModel, AUnitOfTwelveTracksAgreesWithTheNumpyModel) {
  const int bits = GetParam();
  Build(1, 0);
  WriteLevels();
  const std::vector<LevelEntry> meters = RenderTo(bits, home.File("render.wav"));
  ASSERT_FALSE(meters.empty());
  char line[64];
  std::string list;
  for (const LevelEntry& m : meters) {
    std::snprintf(line, sizeof line, "%lld %.9g\n", static_cast<long long>(m.DueMs), static_cast<double>(m.Level));
    list += line;
  }
  ASSERT_TRUE(WriteFile(home.File("meters.txt"), list));
  // The events the project played (regions, stop markers, automation).
  std::string events;
  for (const TAEvent& e : played_) {
    std::snprintf(line, sizeof line, "%d %d %d %d %d %d\n", e.Track, e.Start, e.Offset, e.Word, e.NextStart, e.NextWord);
    events += line;
  }
  ASSERT_TRUE(WriteFile(home.File("events.txt"), events));
  EXPECT_EQ(RunEngineModel("render_model.py", "'" + home.Path() + "' " + std::to_string(bits)), "ok");
}

INSTANTIATE_TEST_SUITE_P(Bits, RenderModel, ::testing::Values(16, 24));

TEST_F(Render, The256TrackProjectRendersTheSameTwice) {
  Build(21, 2);
  const auto first = RenderTo(24, home.File("first.wav"));
  const auto second = RenderTo(24, home.File("second.wav"));
  const std::string a = ReadFile(home.File("first.wav"));
  const std::string b = ReadFile(home.File("second.wav"));
  ASSERT_EQ(a.size(), 44u + 12u * 8192u * 6u) << "whole buffers up to the punch-out at 2 s, 24 bits";
  EXPECT_EQ(a.substr(0, 44).substr(34, 2), std::string("\x18\x00", 2)) << "24 bits";
  EXPECT_TRUE(a == b) << "the same bytes";
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].DueMs, second[i].DueMs);
    EXPECT_EQ(first[i].Level, second[i].Level);
  }
}

}  // namespace
}  // namespace tw::test
