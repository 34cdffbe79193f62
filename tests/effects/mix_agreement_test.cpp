// Small projects made from a seed (mono tracks playing regions of generated
// takes, abutting, apart or overlapping; the test Synth on a linked pair
// played by a music track; two buses with pan, sends between them, mutes and
// solos; phases, volumes, pans and sends; volume, pan and send automation;
// sums in single or double precision; a built-in delay in a track's insert
// slot and a built-in chorus without depth in a bus slot)
// mixed in ways that must give the same samples:
//   - the offline mix-down (8192 frames a pass, master 0 recorded into 24-bit
//     takes) and the engine playing on a real JACK server (dummy backend)
//     through the ASIO bridge at 256 and at 384 frames a pass, captured by a
//     client of the server. The capture runs from before the engine starts;
//     the two are lined up at their first sample that is not zero (before
//     it both are exactly silent);
//   - the offline mix-down from the song's start and from a located position
//     (near a region's edge, where the crossfades of abutting regions run):
//     from that position on, the two agree;
//   - the song played with a loop by the program's clocks and services, on
//     the virtual wave device (the time moved by hand) and on the JACK
//     server: up to the loop's end it is the whole mix-down, and every turn
//     plays the mix-down located at the loop's start.
// Only what a jump cannot bring back is left out of the projects of the last
// two: notes held across the position, the echoes of effects, and automation
// points before it (a locate applies the value a point is heading for at
// once, where playing glides towards it; the values stay in the tracks).
// Located positions are whole multiples of 12.5 ms, so the song time falls
// on a sample. Every sample is finite; a dropped or doubled buffer or region
// block, an automation point or a note at another sample, or a ramp that
// restarts shows as a difference. The committed seeds run in a few seconds;
// TW_MIX_SEEDS=n runs seeds 1..n (from TW_MIX_FIRST when that is set).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "audio/devices/asio_engine_side.h"
#include "audio/devices/asio_host.h"
#include "audio/engine/automation_capture.h"
#include "audio/regions/audio_regions.h"
#include "effects/dsp/effect_types.h"
#include "effects/effect_states.h"
#include "core/playback/transport.h"
#include "platform/mm/virtual_wave.h"
#include "platform/mm/wave_devices.h"
#include "tests/audio/devices/asio_world.h"
#include "tests/audio/engine/engine_fixture.h"
#include "tests/support/jack_audio_client.h"
#include "tests/support/jack_client.h"
#include "tests/support/jack_server.h"

namespace tw::test {
namespace mixagree {
namespace {

constexpr int kMixRate = JackServer::kRate;
constexpr int kSongTicks = 2880;                    // 1.5 s at 120 beats a minute
constexpr int32_t kSongTime = 15000;                // the same in 0.1 ms
constexpr int kMixFrames = kSongTime * kMixRate / 10000;
constexpr int kTakeFrames = 80000;                  // a little more than the song
constexpr int32_t kTakeTime = kTakeFrames * 10000 / kMixRate;
constexpr int32_t kDelayType = 0x1800;
constexpr int32_t kChorusType = 0x2000;
constexpr int kRecordTrack = 12;                    // and 13: master 0's pair

// What a project may hold.
struct Options {
  bool synth = true;
  bool effects = true;
  int32_t automationFrom = 0;  // no point before this song time
};

// The built-in effects' runtime, the sequencer's while it lives; the engine
// closes before it goes.
class BuiltInEffects {
 public:
  explicit BuiltInEffects(EngineWorld& w) : w_(w), states_(w.shared) {
    w.sequencer.SetServices({.engine = &w.engine, .effects = &states_});
  }
  ~BuiltInEffects() {
    if (w_.shared.AEngineState.load() > kEngineOpen) {
      w_.engine.APlayBeginStop();
      w_.engine.APlayEndStop();
    }
    w_.engine.APlayDestroy();
    states_.FreeAll();
    w_.sequencer.SetServices({.engine = &w_.engine});
  }
  BuiltInEffects(const BuiltInEffects&) = delete;
  BuiltInEffects& operator=(const BuiltInEffects&) = delete;

 private:
  EngineWorld& w_;
  EffectStates states_;
};

TEffectSlot BuiltIn(EffectSide side, int32_t code, std::initializer_list<int32_t> params) {
  TEffectSlot s;
  s.On = 1;
  s.EffectType = code;
  EXPECT_TRUE(EffectTypes().ApplyDefaults(side, code, false, s.Params)) << code;
  int i = 0;
  for (int32_t p : params) s.Params[i++] = p;
  return s;
}

// The three takes, 16-bit: two rising sweeps and a noise, none starting at
// zero and none repeating within itself.
void WriteTakes(EngineWorld& w) {
  auto take = [&](const std::string& name, auto sample) {
    std::string b;
    auto put = [&](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) b += static_cast<char>(v >> (8 * i));
    };
    put(kMixRate, 4);
    put(0, 4);
    for (int n = 0; n < kTakeFrames; ++n)
      put(static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(sample(n) * 32767.0))), 2);
    ASSERT_TRUE(WriteFile(w.home.File(name), b));
    ASSERT_TRUE(w.project.AddAudioEntry(name));
  };
  const auto sweep = [](int n, double from, double rise) {
    const double s = static_cast<double>(n) / kMixRate;
    return 2 * std::numbers::pi * (from * s + rise * s * s);
  };
  take("SWEEP1.WAF", [&](int n) { return 0.3 * std::sin(sweep(n, 200, 150) + 0.5); });
  take("SWEEP2.WAF", [&](int n) { return 0.25 * std::sin(sweep(n, 330, 90) + 1.0) + 0.05; });
  uint32_t noise = 12345;
  take("NOISE.WAF", [&](int) {
    noise = noise * 1664525u + 1013904223u;
    return 0.2 * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0) + 0.01;
  });
}

class Dice {
 public:
  explicit Dice(uint32_t seed) : rng_(seed) {}
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(int percent) { return Int(0, 99) < percent; }

 private:
  std::mt19937 rng_;
};

// The project of a seed; what it holds, for the messages.
std::string MakeProject(EngineWorld& w, uint32_t seed, const Options& o) {
  Dice d(seed);
  std::ostringstream says;
  w.shared.ASampleRate.store(kMixRate);
  w.Register("Synth", "TstSynth|Test Synth", 2);
  WriteTakes(w);
  const int tracks = d.Int(2, 4);
  for (int t = 0; t < tracks; ++t) {
    w.project.CreateATrack(t);
    int32_t start = d.Int(0, 3000);
    const int regions = d.Int(1, 3);
    says << "track " << t << ":";
    for (int r = 0; r < regions && start < kSongTime - 500; ++r) {
      const int entry = d.Int(0, 2);
      const int32_t offset = d.Int(0, 4000);
      const int32_t length = std::min(d.Int(500, 6000), kTakeTime - offset - 10);
      w.project.PlaceAudioRegion(t, start, offset, entry, length);
      says << " [" << start << "+" << length << " of " << entry << "@" << offset << "]";
      // Abutting, apart, or laid over the end of the one before.
      const int next = d.Int(0, 99);
      start += length + (next < 35 ? 0 : next < 80 ? d.Int(1, 1500) : -d.Int(1, std::min(length - 1, 400)));
    }
    const int pan = d.Int(-256, 256);
    const int volume = d.Int(100, 220);
    w.project.SetATrackPan(t, pan, 0);
    w.project.SetATrackVolume(t, volume, 0);
    if (d.Chance(15)) w.project.SetATrackPhase(t, -1, 0);
    if (d.Chance(10)) w.project.SetATrackMute(t, true);
    if (d.Chance(10)) w.project.SetATrackSolo(t, true);
    if (d.Chance(15)) w.project.SetATrackOutput(t, 1);  // no device offline, not captured on JACK
    for (int bus = 0; bus < 2; ++bus) {
      if (!d.Chance(50)) continue;
      w.project.SetATrackSend(t, bus, d.Int(100, 220), 0);
      if (d.Chance(20)) w.project.SetATrackSendPhase(t, bus, -1, 0);
    }
    says << " pan " << pan << " vol " << volume << " mute " << w.project.GetATrackMute(t) << " solo "
         << w.project.GetATrackSolo(t) << " out " << w.project.GetATrackOutput(t) << " sends "
         << w.project.GetATrackSend(t, 0) << "/" << w.project.GetATrackSend(t, 1) << "\n";
  }
  if (o.synth) {
    // Audio tracks 6 and 7 (linked) play the synth; music track 3 plays it.
    w.project.SetATrackEffect(6, 0, EngineWorld::PluginSlot("Test Synth"));
    w.SynthTrack(3, 6);
    const int notes = d.Int(2, 4);
    says << "synth:";
    for (int n = 0; n < notes; ++n) {
      const int tick = d.Int(0, 2400);
      const int gate = d.Int(60, 900);
      w.Note(3, tick, d.Int(55, 80), d.Int(40, 120), gate);
      says << " " << tick << "+" << gate;
    }
    w.project.SetATrackVolume(6, d.Int(140, 200), 0);
    w.project.SetATrackPan(7, d.Int(-256, 256), 0);
    if (d.Chance(50)) w.project.SetATrackSend(6, 1, d.Int(100, 200), 0);
    says << "\n";
  }
  for (int bus = 0; bus < 2; ++bus) {
    w.project.SetBusEnabled(bus, true);
    w.project.SetBusPan(bus, d.Int(-256, 256), 0);
    w.project.SetBusVolume(bus, d.Int(120, 200), 0);
    if (d.Chance(10)) w.project.SetBusMute(bus, true);
    if (d.Chance(10)) w.project.SetBusSolo(bus, true);
  }
  if (d.Chance(40)) w.project.SetBusSend(0, 1, d.Int(100, 200), 0);
  if (o.effects) {
    // A delay of 5 to 60 ms with feedback.
    const TEffectSlot delay =
        BuiltIn(EffectSide::kInsert, kDelayType, {d.Int(5, 60), d.Int(0, 60), 100, d.Int(20, 80)});
    w.project.SetATrackEffect(0, 1, delay);
    // Without depth: the sweep stands (see the JACK test below).
    w.project.SetBusEffect(0, 0, BuiltIn(EffectSide::kSystem, kChorusType, {d.Int(10, 90), 0, d.Int(50, 300)}));
  }
  // Automation on one or two tracks.
  const int automated = d.Int(1, 2);
  for (int k = 0; k < automated; ++k) {
    const int t = d.Int(0, tracks - 1);
    const int params[] = {kAutoVolume, kAutoPan, kAutoSend0, kAutoSend0 + 1};
    const int param = params[d.Int(0, 3)];
    int32_t time = std::max(o.automationFrom, d.Int(0, 4000));
    const int points = d.Int(2, 4);
    says << "automation of track " << t << ", " << param << ":";
    for (int p = 0; p < points && time < kSongTime; ++p) {
      int value = param == kAutoPan ? d.Int(-256, 256) : d.Int(60, 230);
      if (param == kAutoVolume && d.Chance(10)) value = -value;
      w.project.InsertAudioEvent(t, time, 0, 0, AutomationPointWord(param, value));
      says << " " << time << "=" << value;
      time += d.Int(1, 4000);
    }
    says << "\n";
  }
  w.project.SetBusVolume(-8, d.Int(150, 200), 0);
  if (d.Chance(30)) w.engine.SetHiResMix(true);  // sums in double precision
  w.project.Regions().SortAudioEvents(kLiveLayer);
  return says.str();
}

struct Mix {
  std::vector<float> left, right;
};

// The offline mix-down of the world's project from the song position to the
// song's end: master 0 as two tracks armed on its pair recorded it.
Mix MixDown(EngineWorld& w) {
  for (int side = 0; side < 2; ++side) {
    w.project.CreateATrack(kRecordTrack + side);
    w.project.SetATrackInput(kRecordTrack + side, 80 + side);
    w.project.SetATrackRecArm(kRecordTrack + side, true);
  }
  w.sequencer.transport.SetCountInBars(0);
  w.engine.SetAudioFormat(MakeWaveFormat(kMixRate, 24));
  w.engine.SetAudioPunchOutPos(kSongTicks);
  w.engine.APlayInitialize();
  Mix m;
  EXPECT_TRUE(w.engine.RunOfflineMixdown({}, 0));
  const int n = w.project.GetAudioEntryCount();
  if (n < 5) {
    ADD_FAILURE() << "no takes recorded";
    return m;
  }
  for (int side = 0; side < 2; ++side) {
    const std::string b = ReadFile(w.home.File(w.project.GetAudioEntry(n - 2 + side).FileName.Str()));
    std::vector<float>& out = side == 0 ? m.left : m.right;
    for (size_t i = 8; i + 2 < b.size(); i += 3) {
      const auto u = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(b[i + k])); };
      const int32_t v = static_cast<int32_t>((u(0) | u(1) << 8 | u(2) << 16) << 8) >> 8;
      out.push_back(static_cast<float>(v / 8388608.0));
    }
  }
  return m;
}

size_t FirstSound(const Mix& m) {
  for (size_t i = 0; i < m.left.size() && i < m.right.size(); ++i)
    if (m.left[i] != 0.0f || m.right[i] != 0.0f) return i;
  return m.left.size();
}

bool AllFinite(const Mix& m) {
  for (const std::vector<float>* v : {&m.left, &m.right})
    for (float x : *v)
      if (!std::isfinite(x)) return false;
  return true;
}

// The first frame of `frames` from which a (from aAt) and b (from bAt) differ
// by more than `within`, with both values; "" when they agree.
std::string Differ(const Mix& a, size_t aAt, const Mix& b, size_t bAt, size_t frames, double within) {
  if (aAt + frames > a.left.size() || bAt + frames > b.left.size() || aAt + frames > a.right.size() ||
      bAt + frames > b.right.size())
    return "too short: " + std::to_string(a.left.size()) + " from " + std::to_string(aAt) + ", " +
           std::to_string(b.left.size()) + " from " + std::to_string(bAt) + " for " + std::to_string(frames);
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      const float x = (c == 0 ? a.left : a.right)[aAt + i];
      const float y = (c == 0 ? b.left : b.right)[bAt + i];
      if (std::fabs(static_cast<double>(x) - y) > within) {
        std::ostringstream s;
        s << "frame " << i << " channel " << c << ": " << x << " and " << y;
        return s.str();
      }
    }
  }
  return "";
}

// The loop from tick 960 to 2400 (0.5 s to 1.25 s).
constexpr int kLoopStart = 960, kLoopEnd = 2400;

void SetLoop(Transport& tr) {
  tr.SetLocator(kLoopStartLocator, kLoopStart);
  tr.SetLocator(kLoopEndLocator, kLoopEnd);
  tr.SetLoopStartIndex(kLoopStartLocator);
  tr.SetLoopEndIndex(kLoopEndLocator);
}

// Seeds: the committed ones, or TW_MIX_FIRST (1)..TW_MIX_SEEDS.
std::vector<uint32_t> Seeds(std::vector<uint32_t> committed) {
  const char* n = std::getenv("TW_MIX_SEEDS");
  if (n == nullptr) return committed;
  std::vector<uint32_t> all;
  const char* first = std::getenv("TW_MIX_FIRST");
  for (int s = first ? std::atoi(first) : 1; s <= std::atoi(n); ++s) all.push_back(static_cast<uint32_t>(s));
  return all;
}

// 24 bits: the offline mix-down's takes hold the mix rounded to a step of
// 2^-23; the float sums agree far closer than a few steps.
constexpr double kWithin = 4.0 / 8388608.0;

Mix RenderOffline(uint32_t seed, const Options& o, int locateTick = 0, std::string* says = nullptr) {
  auto world = std::make_unique<EngineWorld>();  // too large for the stack
  EngineWorld& w = *world;
  BuiltInEffects effects(w);
  const std::string what = MakeProject(w, seed, o);
  if (says) *says = what;
  if (locateTick > 0) w.sequencer.transport.Locate(locateTick, false);
  return MixDown(w);
}

// The engine on the JACK server through the ASIO bridge, `period` frames a
// pass; what a client of the server captured of output 0, `frames` frames
// from before the start. Without a loop the engine starts at the song's start
// by itself. With the loop the transport plays the song, the MIDI clock (on
// the program's time, which moves on with the frames the server has run: the
// driver's position corrects it) and the mix service (every mixEveryMs
// milliseconds) on threads of their own.
// With `enough`, the capture ends once it says the frames captured so far
// (asked every half second of them) show what the test waits for.
Mix RenderOnJack(const std::string& server, uint32_t seed, const Options& o, int period, bool loop, size_t frames,
                 const std::function<bool(const Mix&)>& enough = {}, int mixEveryMs = 1) {
  Mix m;
  JackAudioClient capture("twmixcapture", 2, 0, frames);
  if (!capture.Activate() || capture.SetBufferSize(static_cast<uint32_t>(period)) != 0) {
    ADD_FAILURE() << "capture client, period " << period;
    return m;
  }
  auto world = std::make_unique<AsioWorld>(server);
  AsioWorld& w = *world;
  BuiltInEffects effects(w);
  MakeProject(w, seed, o);
  if (loop) SetLoop(w.sequencer.transport);
  if (!w.OpenForDriver(period)) {
    ADD_FAILURE() << "open for " << period << " frames: " << w.host.LastError();
    return m;
  }
  int32_t dropouts = 0;
  size_t asked = 0;
  bool said = false;  // (asked again after it said so, it still says so)
  const auto enoughSoFar = [&] {
    if (said || !enough || capture.CapturedFrames() < asked + kMixRate / 2) return said;
    asked = capture.CapturedFrames();
    Mix so;
    so.left = capture.Captured(0);
    so.right = capture.Captured(1);
    said = enough(so);
    return said;
  };
  if (loop) {
    w.StartServices(true, mixEveryMs);
    dropouts = w.PlayCaptured(capture, frames, [&] { w.sequencer.transport.SetPlaying(true); }, enoughSoFar);
    w.StopServices();
  } else {
    dropouts = w.PlayCaptured(capture, frames, {}, enoughSoFar);
  }
  EXPECT_EQ(dropouts, 0) << "-1: not connected or not captured";
  m.left = capture.Captured(0);
  m.right = capture.Captured(1);
  return m;
}

// The server's periods: 256 frames divide the read-ahead's blocks of 8192,
// 384 do not (the read-ahead then reads blocks of 21 x 384 frames).
//
// The chorus in the projects has no depth. A bus's effects run while the bus
// has signal: from the pass in which a source first reaches it (a track
// takes part from the start of the read-ahead block that holds its region's
// start, and any track with an automation point in the pass is walked
// through every bus) until 0.2 s of silence have been counted in whole
// passes. A sweeping chorus moves on only while it runs, so where its sweep
// stands when the sound comes follows the pass and block grid, and the two
// mixes differ by design; its wet signal at a fixed delay does not.
TEST(MixAgreementJack, TheOfflineMixDownEqualsTheEngineOnJack) {
  JackServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  const struct {
    int period;
    std::vector<uint32_t> seeds;
  } cases[] = {{256, {3}}, {384, {7}}};
  for (const auto& c : cases) {
    for (uint32_t seed : Seeds(c.seeds)) {
      std::string says;
      const Mix offline = RenderOffline(seed, {}, 0, &says);
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << c.period << " frames\n" << says);
      // The song and half a second for the start.
      const Mix live = RenderOnJack(server.Name(), seed, {}, c.period, false, kMixFrames + kMixRate / 2);
      EXPECT_TRUE(AllFinite(offline));
      EXPECT_TRUE(AllFinite(live));
      const size_t a = FirstSound(offline);
      const size_t b = FirstSound(live);
      if (a >= static_cast<size_t>(kMixFrames)) {  // (all muted, say)
        EXPECT_EQ(b, live.left.size()) << "silent on JACK too";
        continue;
      }
      EXPECT_EQ(Differ(offline, a, live, b, static_cast<size_t>(kMixFrames) - a, kWithin), "");
    }
  }
}

// Located positions lie before the first automation point: 1 s.
constexpr int kLocateBefore = 1920;
constexpr int32_t kAutomationFrom = 10000;

// Positions near the edges of the project's regions and one anywhere, on
// whole multiples of 24 ticks (12.5 ms, 600 samples).
std::vector<int> LocateTicks(uint32_t seed, const Options& o) {
  auto world = std::make_unique<EngineWorld>();
  EngineWorld& w = *world;
  MakeProject(w, seed, o);
  std::vector<int> ticks;
  for (int i = 0; i < w.project.GetAudioEventCount(); ++i) {
    const TAEvent e = w.project.GetAudioEvent(i);
    if (IsAutomationEvent(e)) continue;
    const int tick = static_cast<int>(std::lround(e.Start * 120.0 / 625.0 / 24.0)) * 24;
    if (tick > 0 && tick < kLocateBefore && std::find(ticks.begin(), ticks.end(), tick) == ticks.end())
      ticks.push_back(tick);
  }
  Dice d(seed * 7919u + 1u);
  ticks.push_back(24 * d.Int(1, kLocateBefore / 24 - 1));
  return ticks;
}

TEST(MixAgreement, AMixDownFromALocatedPositionGoesOnAsTheWholeOne) {
  const Options o{.synth = false, .effects = false, .automationFrom = kAutomationFrom};
  for (uint32_t seed : Seeds({5, 11, 19})) {
    std::string says;
    const Mix whole = RenderOffline(seed, o, 0, &says);
    for (int tick : LocateTicks(seed, o)) {
      const int32_t at = tick * 625 / 120;
      const Mix located = RenderOffline(seed, o, tick);
      SCOPED_TRACE(testing::Message() << "seed " << seed << " from tick " << tick << "\n" << says);
      EXPECT_TRUE(AllFinite(located));
      const size_t from = static_cast<size_t>(at) * kMixRate / 10000;
      EXPECT_EQ(Differ(whole, from, located, 0, static_cast<size_t>(kMixFrames) - from, kWithin), "");
    }
  }
}

// A WAV file of 24-bit stereo frames as a mix.
Mix ReadWav24(const std::string& path) {
  const std::string b = ReadFile(path);
  Mix m;
  for (size_t i = 44; i + 5 < b.size(); i += 6) {
    for (int c = 0; c < 2; ++c) {
      const auto u = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(b[i + 3 * c + k])); };
      const int32_t v = static_cast<int32_t>((u(0) | u(1) << 8 | u(2) << 16) << 8) >> 8;
      (c == 0 ? m.left : m.right).push_back(static_cast<float>(v / 8388608.0));
    }
  }
  return m;
}

// The song played on the virtual wave device (24 bits, 2048 frames a
// buffer, four buffers) by the program's clocks and services, moved by hand,
// with the loop for five seconds; what the device played. The device plays
// what the engine mixed ahead of the clock (the ring, 0.17 s) past the loop's
// end before the turn, then the buffers mixed while the read-ahead fills
// again after the jump, which hold silence.
Mix PlayLooped(uint32_t seed, const Options& o) {
  auto world = std::make_unique<EngineWorld>();
  EngineWorld& w = *world;
  MakeProject(w, seed, o);
  w.project.SetWaveOutSlotBits(0, 24);
  const std::string path = w.home.File("played.wav");
  SetVirtualWaveOutCapture(0, path);
  Transport& tr = w.sequencer.transport;
  SetLoop(tr);
  w.engine.APlayInitialize();
  w.RunFor(20);
  tr.SetPlaying(true);
  w.RunFor(5000);
  tr.SetPlaying(false);
  w.RunFor(20);
  w.engine.APlayDestroy();
  SetVirtualWaveOutCapture(0, "");
  return ReadWav24(path);
}

// Where a stretch of `frames` frames of `want` from wantAt turns up whole in
// `got` from `from` on (lined up at want's first sound after wantAt: regions
// of one take may hold the same samples for a while); got's size when
// nowhere.
size_t Find(const Mix& got, size_t from, const Mix& want, size_t wantAt, size_t frames) {
  size_t sound = wantAt;
  while (sound < wantAt + frames && want.left[sound] == 0.0f && want.right[sound] == 0.0f) ++sound;
  if (sound == wantAt + frames) return got.left.size();
  for (size_t p = from + (sound - wantAt); p < got.left.size(); ++p) {
    if (std::fabs(static_cast<double>(got.left[p]) - want.left[sound]) > kWithin ||
        std::fabs(static_cast<double>(got.right[p]) - want.right[sound]) > kWithin)
      continue;
    const size_t at = p - (sound - wantAt);
    if (Differ(got, at, want, wantAt, frames, kWithin).empty()) return at;
  }
  return got.left.size();
}

// played[from, to) goes on with want from wantAt for a while, then holds
// silence; "" when it does, else where not.
std::string GoesOnThenSilence(const Mix& played, size_t from, size_t to, const Mix& want, size_t wantAt) {
  size_t i = from;
  for (; i < to && wantAt + (i - from) < want.left.size(); ++i) {
    const size_t k = wantAt + (i - from);
    if (std::fabs(static_cast<double>(played.left[i]) - want.left[k]) > kWithin ||
        std::fabs(static_cast<double>(played.right[i]) - want.right[k]) > kWithin)
      break;
  }
  for (; i < to; ++i)
    if (played.left[i] != 0.0f || played.right[i] != 0.0f) return "frame " + std::to_string(i) + " is neither";
  return "";
}

// Nothing that a jump keeps from before it in the looped projects: no held
// notes, no echoes, no automation (its values stay in the tracks).
constexpr Options kLoopOptions{.synth = false, .effects = false, .automationFrom = kSongTime};
constexpr size_t kLoopFrames = static_cast<size_t>(kLoopEnd - kLoopStart) * 625 / 120 * kMixRate / 10000;
constexpr size_t kLoopEndFrame = static_cast<size_t>(kLoopEnd) * 625 / 120 * kMixRate / 10000;

// The whole turns of the loop in what played so far, unchecked (the
// capture is still going on).
int TurnsSoFar(const Mix& played, const Mix& whole, const Mix& fromStart) {
  size_t at = Find(played, 0, whole, 0, kLoopEndFrame);
  if (at >= played.left.size()) return 0;
  size_t length = kLoopEndFrame;
  int turns = 0;
  for (;;) {
    const size_t next = Find(played, at + length, fromStart, 0, kLoopFrames);
    if (next + kLoopFrames > played.left.size()) return turns;
    ++turns;
    at = next;
    length = kLoopFrames;
  }
}

// What played of a looped song: the whole mix-down up to the loop's end,
// then turns of the mix-down located at the loop's start, each after what
// was mixed ahead and silence. Checks each stretch; the whole turns seen.
int CheckTurns(const Mix& played, const Mix& whole, const Mix& fromStart) {
  EXPECT_TRUE(AllFinite(played));
  const Mix* want = &whole;
  size_t at = Find(played, 0, whole, 0, kLoopEndFrame);
  size_t length = kLoopEndFrame;
  if (at >= played.left.size()) {
    ADD_FAILURE() << "the song from its start is not there";
    return 0;
  }
  int turns = 0;
  for (;;) {
    EXPECT_EQ(Differ(*want, 0, played, at, length, kWithin), "") << "after " << turns << " turns";
    const size_t next = Find(played, at + length, fromStart, 0, kLoopFrames);
    if (next + kLoopFrames > played.left.size()) return turns;
    EXPECT_EQ(GoesOnThenSilence(played, at + length, next, *want, length), "")
        << "before turn " << turns + 1 << " (frames " << at + length << " to " << next << ")";
    ++turns;
    want = &fromStart;
    at = next;
    length = kLoopFrames;
  }
}

// The two mix-downs of a looped seed's project; false when it is silent
// before the loop's end or in the loop (it would show nothing).
bool LoopReferences(uint32_t seed, Mix& whole, Mix& fromStart, std::string& says) {
  whole = RenderOffline(seed, kLoopOptions, 0, &says);
  fromStart = RenderOffline(seed, kLoopOptions, kLoopStart);
  return FirstSound(whole) < kLoopEndFrame && FirstSound(fromStart) < kLoopFrames;
}

TEST(MixAgreement, EveryTurnOfALoopPlaysTheLoopAsALocateToItsStart) {
  for (uint32_t seed : Seeds({13, 17})) {
    Mix whole, fromStart;
    std::string says;
    if (!LoopReferences(seed, whole, fromStart, says)) continue;
    SCOPED_TRACE(testing::Message() << "seed " << seed << "\n" << says);
    EXPECT_GE(CheckTurns(PlayLooped(seed, kLoopOptions), whole, fromStart), 3) << "three turns in five seconds";
  }
}

// At the loop's end the clock locates; the file service re-positions the
// streams, then the mix service stops the engine and starts it again. The
// driver's passes go on meanwhile; a mix service kept waiting longer than a
// buffer (a busy machine) leaves passes between the re-position and the stop.
TEST(MixAgreementJack, EveryTurnOfALoopOnJackPlaysTheLoopAsALocateToItsStart) {
  JackServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  for (const int mixEveryMs : {1, 25}) {
    for (uint32_t seed : Seeds({17})) {
      Mix whole, fromStart;
      std::string says;
      if (!LoopReferences(seed, whole, fromStart, says)) continue;
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", mix service every " << mixEveryMs << " ms\n" << says);
      // Two turns take about three seconds; a busy machine may delay a turn,
      // so the capture goes on until two are there, for up to 30 seconds.
      const Mix played =
          RenderOnJack(server.Name(), seed, kLoopOptions, JackServer::kPeriod, true, 30 * kMixRate,
                       [&](const Mix& so) { return TurnsSoFar(so, whole, fromStart) >= 2; }, mixEveryMs);
      EXPECT_GE(CheckTurns(played, whole, fromStart), 2) << "two turns in 30 seconds";
    }
  }
}

}  // namespace
}  // namespace mixagree
}  // namespace tw::test
