#pragma once
// A project with takes and audio events, its streams opened as the engine
// opens them, the file pass run by hand and the ring read as the mix pass's
// EndMixPass consumes it; and a reference that works out every sample of a
// track from its events, one region at a time.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio_project.h"
#include "audio/regions/audio_regions.h"
#include "audio/takes/take_streams.h"
#include "tests/audio/mix_fakes.h"
#include "tests/support/temp_home.h"

namespace tw::test {

// got holds want's samples to the bit, or the first sample where they part.
inline ::testing::AssertionResult SameSamples(const std::vector<float>& got, const std::vector<float>& want) {
  if (got.size() != want.size()) return ::testing::AssertionFailure() << got.size() << " samples, not " << want.size();
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i])
      return ::testing::AssertionFailure() << "sample " << i << " is " << got[i] << ", not " << want[i];
  }
  return ::testing::AssertionSuccess();
}

struct RigTake {
  int32_t rate = 48000;
  int bits = 16;
  std::vector<int32_t> samples;
  bool readable = true;
};

class StreamRig {
 public:
  StreamRig(int frames, int fileBufSize) {
    UseTakesFolder(fix.project, home);
    fix.engine.ASampleRate.store(48000);
    fix.engine.AEngineState.store(kEngineOpen);
    fix.seam.closeOnSuspend = false;
    streams.OpenRings(frames, fileBufSize);
  }

  EngineShared& engine() { return fix.engine; }
  AudioProject& project() { return fix.project; }

  // A take of count samples of a pattern that tells every sample apart.
  void AddTake(const std::string& name, int32_t rate, int bits, int count, int seed) {
    RigTake t;
    t.rate = rate;
    t.bits = bits;
    const int32_t full = bits == 24 ? 8388607 : 32767;
    for (int i = 0; i < count; ++i) {
      const double x = std::sin(0.001 * (i + 1) * seed + seed) * 0.8 + ((i * 7919 + seed * 104729) % 101) * 1e-3;
      t.samples.push_back(static_cast<int32_t>(std::lround(x * full)));
    }
    std::string bytes(8 + static_cast<size_t>(count) * (bits / 8), '\0');
    auto put = [&](size_t at, int32_t v, int n) {
      for (int k = 0; k < n; ++k) bytes[at + static_cast<size_t>(k)] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * k));
    };
    put(0, rate, 4);
    put(4, bits == 24 ? 24 : 0, 4);
    for (int i = 0; i < count; ++i) put(8 + static_cast<size_t>(i) * (bits / 8), t.samples[static_cast<size_t>(i)], bits / 8);
    EXPECT_TRUE(WriteFile(home.Path() + "takes/" + name, bytes));
    t.readable = rate == 48000;
    Entry(name, static_cast<int32_t>(bytes.size() - 8), bits);
    takes.push_back(std::move(t));
  }
  void AddMissingTake(const std::string& name) {
    RigTake t;
    t.readable = false;
    Entry(name, 1000, 16);
    takes.push_back(std::move(t));
  }
  void Event(int track, int32_t start, int32_t offset, int32_t word) {
    fix.project.InsertAudioEvent(track, start, offset, 0, word);
    if (track >= 0) streams.ActivateTrack(track);
  }
  void Link() { fix.project.Regions().SortAudioEvents(kLiveLayer); }
  // Positions the streams at the tick nearest to song time (0.1 ms; at 120
  // beats a minute a tick is 625 / 120 units); StartSample() tells where.
  void Start(int32_t time) {
    fix.song.ChasePosition(static_cast<int>(std::llround(time * 120.0 / 625.0)));
    startTime = fix.song.SongTimeExact();
    fix.engine.AFileRepositionRequest.store(true);
    EXPECT_TRUE(streams.APlayStandby1File());
  }

  // The next samples of track t as the mix pass takes them, a slot a pass,
  // the file pass running before each one; a slot without data reads as
  // zeros.
  std::vector<float> Play(int t, int64_t samples) {
    std::vector<float> out;
    const int frames = streams.SlotFrames();
    while (static_cast<int64_t>(out.size()) < samples) {
      streams.APlayStreamFiles();
      StreamRingReader r(streams);
      EXPECT_FALSE(r.Empty());
      if (r.Empty()) break;
      const float* slot = r.Slot(t);
      for (int i = 0; i < frames; ++i) out.push_back(slot ? slot[i] : 0.0f);
      EXPECT_TRUE(r.Advance());
    }
    out.resize(static_cast<size_t>(samples));
    return out;
  }

  int64_t StartSample() const { return static_cast<int64_t>(std::nearbyint(48000.0 * startTime / 10000.0)); }

  float TakeValue(int take, int64_t i) const {
    const RigTake& t = takes[static_cast<size_t>(take)];
    if (!t.readable || i < 0 || i >= static_cast<int64_t>(t.samples.size())) return 0.0f;
    const int32_t s = t.samples[static_cast<size_t>(i)];
    return t.bits == 24 ? static_cast<float>(s) / 8388608.0f : static_cast<float>(s) / 32768.0f;
  }

  // Track t's samples from..from+length, worked out region by region from
  // the linked events: each event takes the stream side the previous one
  // did not use (dropping what that side still played, from where the new
  // event is positioned: 1.5 ms before its start, or the start position);
  // a region fades in over 3 ms around its start when it starts 3 ms or
  // more after the previous region and lasts 3 ms or more (and no more
  // than its take offset allows), and fades out over 3 ms around the next
  // event unless that is a stop marker; a region without a fade-in cuts the
  // previous one at its start.
  std::vector<float> Reference(int t, int64_t from, int64_t length) const {
    const int rate = 48000;
    const int64_t h3 = std::llround(rate * 30.0 / 10000.0);
    const int64_t h = h3 / 2;
    auto S = [&](double time) { return static_cast<int64_t>(std::nearbyint(rate * time / 10000.0)); };
    struct Ev {
      int64_t s, o, n;
      bool region, nextStop;
      int word;
      int64_t rs, re, fie, fos, to;
      bool fadeOut;
      int64_t pos, cut;
    };
    std::vector<Ev> evs;
    const AudioLayer& L = const_cast<StreamRig*>(this)->fix.project.Live();
    for (int i = 0; i < L.Events.Count(); ++i) {
      const TAEvent& e = *L.Events.GetItem(i);
      if (e.Track != t || IsAutomationEvent(e)) continue;
      Ev v{};
      v.s = S(e.Start);
      v.o = S(e.Offset);
      v.n = S(e.NextStart);
      v.region = IsRegion(e);
      v.nextStop = e.NextWord == kStopMarker;
      v.word = e.Word;
      v.pos = static_cast<double>(e.Start) < startTime + 15 ? from : std::max(v.s - h, from);
      v.cut = INT64_MAX;
      evs.push_back(v);
    }
    int64_t last = 0;
    for (size_t k = 0; k < evs.size(); ++k) {
      Ev& v = evs[k];
      const bool fadeIn = v.region && v.s - last >= h3 && v.n - v.s >= h3;
      if (fadeIn) {
        v.rs = v.o < h ? v.s - v.o : v.s - h;
        v.fie = v.o < h ? v.s + v.o : v.s + h;
        v.to = v.o < h ? 0 : v.o - h;
      } else {
        v.rs = v.fie = v.s;
        v.to = v.o;
        if (v.region && k > 0) {
          evs[k - 1].re = evs[k - 1].fos = std::min(evs[k - 1].re, v.s);
          evs[k - 1].fadeOut = false;
        }
      }
      if (!v.region || v.nextStop) {
        v.re = v.fos = v.n;
        v.fadeOut = false;
      } else {
        v.re = v.n + h;
        v.fos = v.n - h;
        v.fadeOut = true;
      }
      // The side this event takes stops playing its previous event here;
      // an event opened at the start position was never played at all.
      if (k >= 2) evs[k - 2].cut = std::min(evs[k - 2].cut, v.pos);
      last = v.s;
    }
    std::vector<float> out(static_cast<size_t>(length), 0.0f);
    for (const Ev& v : evs) {
      if (!v.region) continue;
      const int64_t end = std::min({v.re, v.cut, from + length});
      for (int64_t x = std::max({v.rs, v.pos, from}); x < end; ++x) {
        const float value = TakeValue(v.word, v.to + (x - v.rs));
        float add;
        if (x < v.fie) {
          add = value * static_cast<float>(static_cast<double>(x - v.rs) / static_cast<double>(v.fie - v.rs));
        } else if (x < v.fos) {
          add = value;
        } else if (v.fadeOut) {
          add = value * static_cast<float>(1.0 - static_cast<double>(x - v.fos) / static_cast<double>(v.re - v.fos));
        } else {
          continue;
        }
        out[static_cast<size_t>(x - from)] += add;
      }
    }
    return out;
  }

  TempHome home;
  MixFixture fix;
  AudioStreams streams{fix.project, fix.engine};
  std::vector<RigTake> takes;
  double startTime = 0;

 private:
  void Entry(const std::string& name, int32_t dataBytes, int bits) {
    TAudioEntry e;
    e.FileName = name;
    e.DataBytes = dataBytes;
    e.Bits = bits;
    fix.project.Live().Entries.Add(e);
  }
};

}  // namespace tw::test
