// Seeded consistency of the nineteen plug-in libraries as the program meets
// them: built into the program folder, loaded through the host (a private
// copy each), set up on the user-interface thread and played on a thread of
// its own, as the host's audio side does. For seeded state blocks and seeded
// signals (noise into the effects, notes into the synths): a stored block
// loads back the same into a fresh copy and sounds the same there; settings
// set within their ranges read back as set; the output does not depend on how
// a stream is cut into calls, nor on PostWave or PostWaveData; Clear leaves
// no tail; a change of sample rate in mid-stream leaves every sample a
// number; and the audio side allocates nothing.
//
// TW_PLUGIN_SEEDS=n runs n seeds per library instead of the few below.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/plugins/bitmap_fx_support.h"
#include "tests/plugins/counting_allocator.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/plugins/seeded_signal.h"
#include "tests/plugins/synth_signal.h"

namespace tw::test {
namespace {

// How far two renderings of one stream may differ.
enum class TSameness {
  kBits,  // bit for bit, however the stream is cut into calls
  // Bit for bit between copies; across call lengths within kFlushTolerance:
  // the reverbs' filter states and Bandwell's band states are set to 0 below
  // their threshold after every call, so where a call ends moves the flush.
  kFlushed,
  // The synths work out pitch, filter and LFO steps once per call (or per
  // piece of a call between envelope stages) and draw their noise waves
  // from one generator that the voices take from in turn, so the samples
  // follow the lengths of the calls: only the level of each stretch agrees.
  kLevel,
  // Vastroom's cores wander by draws from a generator that every
  // recalculation seeds from the clock: two copies agree in level only.
  kClockLevel,
  // Wobbet's random sources are seeded from the clock at every set-up: two
  // copies never sound alike.
  kClockRandom,
};
// Of the larger of 1 and the peak (a band may boost by 96 dB).
constexpr float kFlushTolerance = 1e-5f;

// What Clear leaves.
enum class TClearing {
  kFresh,      // the copy sounds as a fresh one with the same block
  kKeepsGain,  // Levelward keeps its stages' gain states, Triclamp its gain
               // speeds: only the silence after Clear is checked
  kNothing,    // Clear does nothing (the synths, Wobbet)
};

// Settings that a seeded block draws within their ranges (the defaults
// leave much of the DSP idle: no band, no tap, no stage on): count fields of
// one type (b byte, s int16, i int32, f float32, w float32 that the library
// rounds to a whole number) from offset, stride bytes apart.
struct TSeedField {
  int offset, count, stride;
  char type;
  float lo, hi;
};

struct TLibraryCase {
  const char* name;
  bool synth;
  int channels;  // the channels a slot hands it (the surround reverbs take six)
  TSameness sameness;
  TClearing clearing;
  std::vector<TSeedField> fields = {};
};

constexpr auto kBits = TSameness::kBits, kFlushed = TSameness::kFlushed, kLevel = TSameness::kLevel;
constexpr auto kFresh = TClearing::kFresh, kKeepsGain = TClearing::kKeepsGain, kNothing = TClearing::kNothing;
const TLibraryCase kLibraries[] = {
    {"Kalvex", true, 2, kLevel, kNothing},
    {"Dorine", true, 2, kLevel, kNothing},
    {"Pelmor", true, 2, kLevel, kNothing, {{0, 100, 4, 'f', 0, 1}}},  // the values (100, Active, stays)
    {"Quillet", true, 2, kLevel, kNothing, {{0, 100, 4, 'f', 0, 1}}},
    {"Noramb", true, 2, kBits, kNothing},
    {"Amberhall", false, 2, kFlushed, kFresh, {{0, 22, 4, 'f', 0, 1}}},  // the 22 values
    {"Ambermote", false, 2, kFlushed, kFresh, {{0, 22, 4, 'f', 0, 1}}},
    {"Vastroom", false, 6, TSameness::kClockLevel, kFresh, {{0, 22, 4, 'f', 0, 1}}},
    {"Vastnook", false, 6, kFlushed, kFresh, {{0, 22, 4, 'f', 0, 1}}},
    {"Vastbase", false, 6, kFlushed, kFresh, {{0, 22, 4, 'f', 0, 1}}},
    {"Bandwell", false, 2, kFlushed, kFresh,
     // band flags; type, frequency, gain and taps of the ten bands
     {{164, 10, 1, 'b', 0, 1}, {0, 10, 16, 'w', 0, 4}, {4, 10, 16, 'f', 20, 20000}, {8, 10, 16, 'f', -24, 24},
      {12, 10, 16, 'f', 1, 4}}},
    {"Wobbet", false, 2, TSameness::kClockRandom, kNothing, {{0, 7, 4, 'f', 0, 1}}},
    {"Panwise", false, 2, kBits, kFresh, {{0, 6, 4, 'f', 0, 1}, {25, 2, 1, 'b', 0, 1}}},  // values, Split, Stereo
    {"Keyslide", false, 2, kBits, kFresh, {{0, 4, 4, 'f', 0, 1}}},
    {"Levelward", false, 2, kBits, kKeepsGain, {{68, 3, 1, 'b', 0, 1}, {0, 16, 4, 'f', 0, 1}}},  // stages, knobs
    {"Triclamp", false, 2, kFlushed, kKeepsGain,
     // crossovers, thresholds, ratios, attack, release, response, detector, link, output, modes
     {{0, 2, 4, 'i', 20, 20000}, {8, 3, 4, 'i', -480, 0}, {20, 3, 4, 'i', 0, 128}, {32, 2, 4, 'i', 0, 10000},
      {40, 1, 4, 'i', 1, 100}, {44, 1, 4, 'i', 0, 1000}, {48, 1, 4, 'i', 0, 100}, {52, 1, 4, 'i', -180, 180},
      {56, 3, 4, 'i', 0, 3}}},
    {"Specsieve", false, 2, kBits, kFresh,
     // range, exponent, output; the curve's points
     {{4, 1, 4, 'i', 0, 36}, {8, 1, 4, 'i', 0, 3}, {12, 1, 4, 'i', -180, 180}, {16, 2048, 2, 's', -64, 64}}},
    {"Echoloom", false, 2, kBits, kFresh,
     // dry, wet, loop time, feedback, filters, tap count; the taps' times and levels
     {{0, 2, 4, 'i', -100, 100}, {8, 1, 4, 'i', 10, 1000}, {12, 1, 4, 'i', -100, 100}, {16, 2, 4, 'i', 20, 20000},
      {24, 1, 4, 'i', 1, 32}, {28, 32, 8, 'i', 0, 65536}, {32, 32, 8, 'i', -100, 100}}},
    {"Crestgrit", false, 2, kBits, kFresh,
     // drop, speed, input, output; the curve
     {{0, 1, 4, 'i', 0, 100}, {4, 1, 4, 'i', 1, 100}, {8, 1, 4, 'i', 0, 480}, {12, 1, 4, 'i', -180, 180},
      {16, 13, 4, 'i', -240, 0}}},
};

using Bytes = std::vector<uint8_t>;

// One timed MIDI message.
struct TNoteEvent {
  int frame;
  uint32_t msg;
};

// The first stretch of kStretch frames where the levels (RMS) of two signals
// part by more than a tenth (and more than a floor of -80 dB), as a message.
std::string LevelDifference(const Signal& a, const Signal& b) {
  constexpr size_t kStretch = 3000;
  for (size_t c = 0; c < a.size() && c < b.size(); ++c) {
    for (size_t from = 0; from < a[c].size(); from += kStretch) {
      double sa = 0.0, sb = 0.0;
      const size_t to = std::min(a[c].size(), from + kStretch);
      for (size_t i = from; i < to; ++i) {
        sa += static_cast<double>(a[c][i]) * a[c][i];
        sb += static_cast<double>(b[c][i]) * b[c][i];
      }
      const double ra = std::sqrt(sa / (to - from)), rb = std::sqrt(sb / (to - from));
      if (std::fabs(ra - rb) > 0.1 * std::max(ra, rb) + 1e-4) {
        return "channel " + std::to_string(c) + " frames " + std::to_string(from) + "..: level " +
               std::to_string(ra) + " vs " + std::to_string(rb);
      }
    }
  }
  return {};
}

float Peak(const Signal& s) {
  float peak = 0.0f;
  for (const auto& ch : s) peak = std::max(peak, test::Peak(ch));
  return peak;
}

bool AllFinite(const Signal& s) {
  return std::all_of(s.begin(), s.end(), [](const std::vector<float>& ch) { return bfx::AllFinite(ch); });
}

// The largest difference between two signals of one shape.
float MaxDifference(const Signal& a, const Signal& b) {
  float most = 0.0f;
  for (size_t c = 0; c < a.size() && c < b.size(); ++c) {
    for (size_t i = 0; i < a[c].size() && i < b[c].size(); ++i) most = std::max(most, std::fabs(a[c][i] - b[c][i]));
  }
  return most;
}

// How two renderings of one stream differ beyond what the library allows
// (empty: they agree). acrossCalls: the two were cut into calls differently.
std::string Mismatch(const TLibraryCase& lib, const Signal& a, const Signal& b, bool acrossCalls = false) {
  switch (lib.sameness) {
    case TSameness::kBits: return FirstDifference(a, b);
    case TSameness::kFlushed: {
      if (!acrossCalls) return FirstDifference(a, b);
      const float apart = MaxDifference(a, b);
      return apart <= kFlushTolerance * std::max(1.0f, Peak(b)) ? std::string()
                                                                : "apart by " + std::to_string(apart);
    }
    case TSameness::kLevel:
    case TSameness::kClockLevel: return LevelDifference(a, b);
    case TSameness::kClockRandom: return {};
  }
  return {};
}

class PluginConsistency : public PluginFixture {
 protected:
  PluginConsistency() { allocations_ = 0; }
  ~PluginConsistency() override {
    for (TPlugRec& rec : loaded_) host.UnloadPlugin(rec, true);
    EXPECT_EQ(allocations_, 0u) << "allocations on the audio side";
  }

  static std::string Built(const TLibraryCase& lib) {
    std::string path = TW_BIN_DIR;
    path.append(lib.synth ? "/plugin/" : "/plugin/Effects/").append(lib.name).append(".tfx");
    return path;
  }
  TPlugRec& Open(const TLibraryCase& lib) {
    TPlugRec& rec = loaded_.emplace_back();
    EXPECT_TRUE(host.LoadPlugin(rec, Built(lib), true)) << Reports();
    return rec;
  }
  // Ends a copy early (many copies per test).
  void Close(TPlugRec& rec) { host.UnloadPlugin(rec, true); }

  static Bytes Data(const TPlugRec& rec) {
    Bytes b;
    EXPECT_TRUE(GetPluginData(rec, b));
    return b;
  }
  // A library that hands out its own block of one size (the others answer
  // a first GetData with the size only).
  static bool FixedSize(const TPlugRec& rec) {
    void* block = nullptr;
    int32_t size = 0;
    rec.GetData(&block, &size);
    return block != nullptr;
  }
  static void Put(const TPlugRec& rec, const Bytes& b) { SetPluginData(rec, b.data(), b.size()); }

  // The seeded fields of a block, each drawn in its range.
  static Bytes Drawn(Bytes b, const std::vector<TSeedField>& fields, std::mt19937& rng) {
    for (const TSeedField& f : fields) {
      for (int k = 0; k < f.count; ++k) {
        const size_t at = static_cast<size_t>(f.offset + k * f.stride);
        std::uniform_real_distribution<float> d(f.lo, f.hi);
        uint32_t v = 0;
        size_t bytes = 4;
        switch (f.type) {
          case 'b': v = static_cast<uint32_t>(std::nearbyint(d(rng))), bytes = 1; break;
          case 's': v = static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(d(rng)))), bytes = 2; break;
          case 'i': v = static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(d(rng)))); break;
          default: v = std::bit_cast<uint32_t>(d(rng)); break;
        }
        PutWord(b, at, v, bytes);
      }
    }
    return b;
  }

  // A seeded block: the defaults with a few words written over, each as a
  // float in and beyond any range, a small count, a byte or raw bits.
  static Bytes Mutated(const Bytes& defaults, std::mt19937& rng) {
    Bytes b = defaults;
    if (b.empty()) return b;
    const int changes = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < changes; ++k) {
      const size_t words = std::max<size_t>(1, b.size() / 4);
      const size_t at = (rng() % words) * 4;
      uint32_t value = 0;
      switch (rng() % 5) {
        case 0: {
          std::uniform_real_distribution<float> d(-2.0f, 3.0f);
          value = std::bit_cast<uint32_t>(d(rng));
          break;
        }
        case 1: {
          std::uniform_real_distribution<float> d(-30000.0f, 30000.0f);
          value = std::bit_cast<uint32_t>(d(rng));
          break;
        }
        case 2: value = rng() % 24; break;
        case 3: {
          b[at + rng() % std::min<size_t>(4, b.size() - at)] = static_cast<uint8_t>(rng());
          continue;
        }
        default: value = static_cast<uint32_t>(rng()); break;
      }
      PutWord(b, at, value);
    }
    return b;
  }

  // Seeded input: noise for the effects, silence for the synths.
  static Signal Input(const TLibraryCase& lib, int frames, uint32_t seed) {
    Signal s(lib.channels, std::vector<float>(frames, 0.0f));
    if (lib.synth) return s;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    for (auto& ch : s) {
      for (float& x : ch) x = d(rng);
    }
    return s;
  }
  // Seeded notes for the synths: note-ons, controllers and bends early,
  // their note-offs later, every note ended.
  static std::vector<TNoteEvent> Notes(const TLibraryCase& lib, int frames, uint32_t seed) {
    std::vector<TNoteEvent> events;
    if (!lib.synth) return events;
    std::mt19937 rng(seed);
    const int count = 1 + static_cast<int>(rng() % 6);
    for (int n = 0; n < count; ++n) {
      const uint32_t key = 36 + rng() % 48, velocity = 1 + rng() % 127;
      const int on = static_cast<int>(rng() % (frames / 2));
      const int off = on + 1 + static_cast<int>(rng() % (frames / 2 - 1));
      events.push_back({on, 0x90u | key << 8 | velocity << 16});
      events.push_back({off, 0x80u | key << 8 | 64u << 16});
      if (rng() % 2) events.push_back({on + 3, 0xB0u | 1u << 8 | static_cast<uint32_t>(rng() % 128) << 16});
      if (rng() % 2) events.push_back({on + 5, 0xE0u | static_cast<uint32_t>(rng() % 128) << 8 | static_cast<uint32_t>(rng() % 128) << 16});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const TNoteEvent& a, const TNoteEvent& b) { return a.frame < b.frame; });
    return events;
  }

  // Allocations made inside the entry points that Run called (the host's
  // audio side: none are allowed).
  static inline uint64_t allocations_ = 0;

  // Runs a signal through a copy in calls of the given lengths (cycled; a
  // call is also cut where a MIDI message falls due), as the host's slot
  // does: PostWave with every channel where exported, else PostWaveData
  // with one interleaved buffer.
  // interleave: PostWaveData also where PostWave is exported.
  static Signal Run(const TPlugRec& rec, Signal s, const std::vector<int>& lengths, int rate = 48000,
                    const std::vector<TNoteEvent>& events = {}, bool interleave = false) {
    const int channels = static_cast<int>(s.size());
    const int frames = static_cast<int>(s[0].size());
    const int longest = *std::max_element(lengths.begin(), lengths.end());
    std::vector<float> interleaved(static_cast<size_t>(std::min(longest, frames)) * channels);
    std::vector<float*> ptrs(channels);
    std::thread audio([&] {
      const uint64_t before = ThreadAllocations();
      size_t next = 0, which = 0;
      for (int pos = 0; pos < frames;) {
        while (next < events.size() && events[next].frame <= pos) {
          CallPlug(rec.PostMIDIMessage, events[next++].msg);
        }
        int n = std::min(lengths[which++ % lengths.size()], frames - pos);
        if (next < events.size()) n = std::min(n, events[next].frame - pos);
        if (rec.PostWave != nullptr && !interleave) {
          for (int c = 0; c < channels; ++c) ptrs[c] = s[c].data() + pos;
          rec.PostWave(ptrs.data(), rate, channels, n);
        } else {
          for (int i = 0; i < n; ++i) {
            for (int c = 0; c < channels; ++c) interleaved[i * channels + c] = s[c][pos + i];
          }
          rec.PostWaveData(interleaved.data(), rate, channels, n);
          for (int i = 0; i < n; ++i) {
            for (int c = 0; c < channels; ++c) s[c][pos + i] = interleaved[i * channels + c];
          }
        }
        pos += n;
      }
      allocations_ += ThreadAllocations() - before;
    });
    audio.join();
    return s;
  }

  // Runs check(lib, seed) for every library and each of its seeds (committed,
  // or TW_PLUGIN_SEEDS), both named in the failures.
  template <class Check>
  static void ForEachSeed(int committed, Check check) {
    const int seeds = SeedCount(committed);
    for (const TLibraryCase& lib : kLibraries) {
      for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE(std::string(lib.name) + " seed " + std::to_string(seed));
        check(lib, seed);
      }
    }
  }

  // A copy with a seeded block set; the block it reads back.
  TPlugRec& Seeded(const TLibraryCase& lib, uint32_t seed, Bytes& stored) {
    TPlugRec& rec = Open(lib);
    std::mt19937 rng(seed);
    Bytes block = Drawn(Data(rec), lib.fields, rng);
    block = Mutated(block, rng);
    if (!FixedSize(rec)) WithSamples(block, rng);
    Put(rec, block);
    stored = Data(rec);
    return rec;
  }

  // The sample player's block carries its samples after the key records:
  // one to three seeded samples of every kind it plays, which the keys'
  // records (mostly 0) name.
  static void WithSamples(Bytes& block, std::mt19937& rng) {
    constexpr size_t kKeysEnd = 3596;
    if (block.size() < kKeysEnd) return;
    block.resize(kKeysEnd);
    const int samples = 1 + static_cast<int>(rng() % 3);
    for (int n = 0; n < samples; ++n) {
      const int32_t frames = 200 + static_cast<int32_t>(rng() % 6000);
      const int32_t bits = 8 * (1 + static_cast<int32_t>(rng() % 3));
      const int32_t channels = 1 + static_cast<int32_t>(rng() % 2);
      const int32_t header[6] = {frames, bits, channels, rng() % 2 ? 44100 : 22050,
                                 static_cast<int32_t>(rng() % 100) - 10, static_cast<int32_t>(rng() % 101) - 50};
      std::string name = "seed" + std::to_string(n) + ".wav";
      name.resize(20, '\0');
      block.insert(block.end(), name.begin(), name.end());
      for (int32_t v : header) {
        for (int i = 0; i < 4; ++i) block.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
      }
      for (int64_t i = 0; i < int64_t{frames} * (bits / 8) * channels; ++i) block.push_back(static_cast<uint8_t>(rng()));
    }
  }

 private:
  std::deque<TPlugRec> loaded_;
};

constexpr int kFrames = 12000;

// A block read from one copy loads into a fresh copy unchanged, and both
// sound the same on the same notes or noise, bit for bit.
TEST_F(PluginConsistency, AStoredBlockLoadsBackTheSameAndSoundsTheSameInAFreshCopy) {
  ForEachSeed(2, [&](const TLibraryCase& lib, int seed) {
    Bytes stored;
    TPlugRec& first = Seeded(lib, seed, stored);
    ASSERT_TRUE(first.Loaded);
    // The block as read back is the block as checked: set again, it stays.
    Put(first, stored);
    EXPECT_EQ(Data(first), stored) << "a checked block changed when it was set again";

    // A block of another size changes nothing.
    if (FixedSize(first)) {
      std::mt19937 rng(seed);
      for (size_t size : {stored.size() - 1, stored.size() + 1, size_t{0}}) {
        Bytes other = Mutated(stored, rng);
        other.resize(size, 0x55);
        Put(first, other);
        EXPECT_EQ(Data(first), stored) << "a block of " << size << " bytes";
      }
    }

    TPlugRec& second = Open(lib);
    Put(second, stored);
    EXPECT_EQ(Data(second), stored);

    const Signal in = Input(lib, kFrames, 100 + seed);
    const auto notes = Notes(lib, kFrames, 200 + seed);
    // Start and Stop change nothing that sounds.
    first.Start();
    first.Stop();
    const Signal a = Run(first, in, {512}, 48000, notes);
    const Signal b = Run(second, in, {512}, 48000, notes);
    EXPECT_EQ(Mismatch(lib, a, b), "");
    EXPECT_TRUE(AllFinite(a));
    Close(first);
    Close(second);
  });
}

// A block of any bytes (at the library's size; for the sample player any
// key records before seeded samples) is taken as the library's check makes
// it: it reads back alike when set again, and plays with every sample a number.
TEST_F(PluginConsistency, ABlockOfAnyBytesIsTakenSafely) {
  ForEachSeed(2, [&](const TLibraryCase& lib, int seed) {
    TPlugRec& rec = Open(lib);
    std::mt19937 rng(seed);
    Bytes block = Data(rec);
    for (uint8_t& b : block) b = static_cast<uint8_t>(rng());
    if (!FixedSize(rec)) WithSamples(block, rng);
    Put(rec, block);
    const Bytes taken = Data(rec);
    Put(rec, taken);
    EXPECT_EQ(Data(rec), taken);
    for (int rate : {48000, 44100}) {
      EXPECT_TRUE(AllFinite(Run(rec, Input(lib, 4000, seed), {700}, rate, Notes(lib, 4000, seed)))) << rate;
    }
    Close(rec);
  });
}

// Settings set within their ranges read back as set, or as the library
// rounds them.
TEST_F(PluginConsistency, SettingsSetInRangeReadBackAsSet) {
  const int seeds = SeedCount(3);
  for (const TLibraryCase& lib : kLibraries) {
    for (int seed = 1; seed <= seeds && !lib.fields.empty(); ++seed) {
      SCOPED_TRACE(std::string(lib.name) + " seed " + std::to_string(seed));
      TPlugRec& rec = Open(lib);
      std::mt19937 rng(seed);
      const Bytes drawn = Drawn(Data(rec), lib.fields, rng);
      Put(rec, drawn);
      const Bytes got = Data(rec);
      ASSERT_EQ(got.size(), drawn.size());
      for (const TSeedField& f : lib.fields) {
        for (int k = 0; k < f.count; ++k) {
          const size_t at = static_cast<size_t>(f.offset + k * f.stride);
          if (f.type == 'w') {
            EXPECT_EQ(FloatAt(got, at), std::nearbyint(FloatAt(drawn, at))) << "at " << at;
          } else {
            const size_t bytes = f.type == 'b' ? 1 : f.type == 's' ? 2 : 4;
            EXPECT_TRUE(std::equal(drawn.begin() + at, drawn.begin() + at + bytes, got.begin() + at)) << "at " << at;
          }
        }
      }
      Close(rec);
    }
  }
}

// The output does not depend on the lengths of the calls a stream is cut into.
TEST_F(PluginConsistency, CallsOfAnyLengthSoundAsOneLongCall) {
  const std::vector<std::vector<int>> cuts = {{1}, {7}, {64}, {1000}, {4096}, {1, 7, 64, 1000, 4096}};
  ForEachSeed(1, [&](const TLibraryCase& lib, int seed) {
    Bytes stored;
    TPlugRec& whole = Seeded(lib, seed, stored);
    const Signal in = Input(lib, kFrames, 300 + seed);
    const auto notes = Notes(lib, kFrames, 400 + seed);
    const Signal reference = Run(whole, in, {kFrames}, 48000, notes);
    Close(whole);
    for (const auto& cut : cuts) {
      SCOPED_TRACE("calls of " + std::to_string(cut[0]) + (cut.size() > 1 ? " and more" : ""));
      TPlugRec& rec = Open(lib);
      Put(rec, stored);
      const Signal got = Run(rec, in, cut, 48000, notes);
      EXPECT_EQ(Mismatch(lib, got, reference, true), "");
      Close(rec);
    }
  });
}

// PostWaveData runs the same DSP as PostWave on one interleaved buffer.
TEST_F(PluginConsistency, OneInterleavedBufferSoundsAsSeparateChannels) {
  const int seeds = SeedCount(1);
  for (TLibraryCase lib : kLibraries) {
    for (int channels : {1, 2}) {
      lib.channels = channels;
      for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE(std::string(lib.name) + " seed " + std::to_string(seed) + " channels " +
                     std::to_string(channels));
        Bytes stored;
        TPlugRec& separate = Seeded(lib, seed, stored);
        if (separate.PostWave == nullptr) {
          Close(separate);
          break;
        }
        TPlugRec& interleaved = Open(lib);
        Put(interleaved, stored);
        const Signal in = Input(lib, kFrames, 900 + seed);
        const auto notes = Notes(lib, kFrames, 1000 + seed);
        EXPECT_EQ(Mismatch(lib, Run(interleaved, in, {512}, 48000, notes, true),
                           Run(separate, in, {512}, 48000, notes)),
                  "");
        Close(separate);
        Close(interleaved);
      }
    }
  }
}

// After Clear silence stays silent, and where Clear resets every DSP object
// the copy sounds as a fresh one with the same block: no tail of what it
// played before survives.
TEST_F(PluginConsistency, AfterClearNoTailSurvives) {
  constexpr int kSilence = 3000;
  ForEachSeed(2, [&](const TLibraryCase& lib, int seed) {
      if (lib.clearing == kNothing) return;
    Bytes stored;
    TPlugRec& used = Seeded(lib, seed, stored);
    Run(used, Input(lib, kFrames, 500 + seed), {512});
    used.Clear();
    // Silence, then new noise.
    Signal next = Input(lib, kFrames, 600 + seed);
    for (auto& ch : next) std::fill(ch.begin(), ch.begin() + kSilence, 0.0f);
    const Signal afterClear = Run(used, next, {512});
    float tail = 0.0f;
    for (const auto& ch : afterClear) {
      for (int i = 0; i < kSilence; ++i) tail = std::max(tail, std::fabs(ch[i]));
    }
    EXPECT_EQ(tail, 0.0f);
    if (lib.clearing == kFresh) {
      TPlugRec& fresh = Open(lib);
      Put(fresh, stored);
      EXPECT_EQ(Mismatch(lib, afterClear, Run(fresh, next, {512})), "");
      Close(fresh);
    }
    Close(used);
  });
}

// A change of sample rate in mid-stream (and back) leaves every sample a
// number, whatever the block. A rate above the memory a library reserved at
// load waits for the user-interface thread: a block set there rebuilds it.
TEST_F(PluginConsistency, ARateChangeInMidStreamLeavesEverySampleANumber) {
  ForEachSeed(2, [&](const TLibraryCase& lib, int seed) {
    Bytes stored;
    TPlugRec& rec = Seeded(lib, seed, stored);
    const auto notes = Notes(lib, 4000, 700 + seed);
    for (int rate : {44100, 96000, 22050, 192000, 48000}) {
      SCOPED_TRACE(rate);
      const Signal in = Input(lib, 4000, 800 + rate + seed);
      const int32_t changed = Changed(rec);
      EXPECT_TRUE(AllFinite(Run(rec, in, {333}, rate, notes)));
      // One recalculation for the new rate (the first rate may be the one a
      // library starts with); the synths' counter stays 0.
      if (rate != 44100) {
        EXPECT_EQ(Changed(rec), lib.synth ? 0 : changed + 1);
      }
      Put(rec, stored);
      EXPECT_TRUE(AllFinite(Run(rec, in, {333}, rate, notes)));
    }
    Close(rec);
  });
}

}  // namespace
}  // namespace tw::test
