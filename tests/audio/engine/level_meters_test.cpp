// Level meters and the spectrum: a meter's delay, decay and hold, its full
// queue, the resets that leave the producer's index alone, the due time of a
// reading, StereoFFT512 against numpy, and the spectrum a pass posts on the
// virtual device.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "audio/engine/level_meters.h"
#include "tests/audio/engine/engine_fixture.h"

namespace tw::test {
namespace {

// A reading due at 0 is taken by the update at 10 even though it is above 1.0; both the level and
// the peak hold then read exactly 1.0, so anything above full scale is stored as full scale.
TEST(LevelMeter, AReadingAboveFullScaleIsStoredAsFullScale) {
  TLevel m;
  EXPECT_TRUE(m.Post({0, 1.7f}));
  m.Update(1, 10);
  EXPECT_FLOAT_EQ(m.Level(), 1.0f);
  EXPECT_FLOAT_EQ(m.PeakHold(), 1.0f);
}

// Each case posts a full-scale reading, takes it, then decays it over the given elapsed time at a
// factor of 0.998 per millisecond.
TEST(LevelMeter, ALevelDecaysByTheElapsedTimeCountingAtMost100Ms) {
  struct Case {
    int64_t elapsed;
    double want;
  };
  // 250 ms decays like 100 ms, to 0.998^100 ≈ 0.819, because a longer gap is counted as 100 ms; 16
  // ms gives about 0.968, and 0 ms leaves the level at 1.
  const Case cases[] = {{100, std::pow(0.998, 100)}, {250, std::pow(0.998, 100)}, {16, std::pow(0.998, 16)}, {0, 1.0}};
  for (const Case& c : cases) {
    TLevel m;
    m.Post({0, 1.0f});
    m.Update(1, 1);  // taken: level 1 (decayed before, from 0)
    m.Update(c.elapsed, 2);
    EXPECT_FLOAT_EQ(m.Level(), static_cast<float>(c.want)) << c.elapsed;
  }
}

// The peak taken at now = 1 stays at 0.5 through twenty 100 ms updates, up to now = 2001. The next
// update falls by the whole 100 ms at 0.9995 per millisecond, to about 0.476.
TEST(LevelMeter, APeakHoldsForTwoSecondsThenFalls) {
  TLevel m;
  m.Post({0, 0.5f});
  m.Update(1, 1);
  int64_t now = 1;
  for (int i = 0; i < 20; ++i) {
    m.Update(100, now += 100);
    EXPECT_FLOAT_EQ(m.PeakHold(), 0.5f) << i;
  }
  m.Update(100, now += 100);
  EXPECT_FLOAT_EQ(m.PeakHold(), static_cast<float>(0.5f * std::pow(0.9995, 100)));
}

// A reading is taken only once now is strictly after its due time: 1300 leaves it pending, and
// 1301 shows it.
TEST(LevelMeter, AReadingWaitsUntilItsBufferIsHeard) {
  TLevel m;
  m.Post({1300, 0.8f});  // due 300 ms after now = 1000
  m.Update(16, 1000);
  EXPECT_EQ(m.Level(), 0.0f);
  m.Update(16, 1300);
  EXPECT_EQ(m.Level(), 0.0f) << "due is not before now";
  m.Update(16, 1301);
  EXPECT_FLOAT_EQ(m.Level(), 0.8f);
}

// The queue keeps kQueue - 1 readings. One more post returns false and is discarded, while the
// oldest reading stays at the front.
TEST(LevelMeter, AFullQueueDropsTheNewReading) {
  TLevel m;
  for (int i = 0; i < TLevel::kQueue - 1; ++i) ASSERT_TRUE(m.Post({i, 0.1f})) << i;
  EXPECT_FALSE(m.Post({999, 0.9f}));
  EXPECT_EQ(m.Pending(), TLevel::kQueue - 1);
  EXPECT_EQ(m.PendingAt(0).DueMs, 0) << "the oldest kept";
  // The level of 0.1 after taking shows that the rejected 0.9 reading was never queued.
  m.Update(1, 1000);
  EXPECT_FLOAT_EQ(m.Level(), 0.1f) << "the dropped reading never shows";
  EXPECT_TRUE(m.Post({2000, 0.2f})) << "room again once taken";
}

// Clear empties the pending queue and zeroes both the level and the peak. A post made afterwards
// is counted as one pending reading and is taken normally, so posting still works after the
// consumer's reset.
TEST(LevelMeter, TheConsumersResetLeavesTheProducersIndexAlone) {
  TLevel m;
  for (int i = 0; i < 3; ++i) m.Post({5000, 0.5f});
  m.Take(0.7f);
  m.Clear();
  EXPECT_EQ(m.Pending(), 0);
  EXPECT_EQ(m.Level(), 0.0f);
  EXPECT_EQ(m.PeakHold(), 0.0f);
  EXPECT_TRUE(m.Post({10, 0.3f}));
  EXPECT_EQ(m.Pending(), 1);
  m.Update(1, 11);
  EXPECT_FLOAT_EQ(m.Level(), 0.3f);
}

// The numbers fit due = base + buffers × (bufSamples / 2) samples at the given rate, in
// milliseconds, rounded down. For example, 500 × 2048 / 48000 s gives 21333 ms, and a base of
// 1000.4 gives 22333. Zero buffers is due at the base itself.
TEST(LevelMeter, AReadingIsDueWhenItsBufferWillBeHeard) {
  struct Case {
    int64_t buffers;
    int32_t bufSamples;
    int32_t rate;
    double base;
    int64_t want;
  };
  const Case cases[] = {{500, 4096, 48000, 0, 21333}, {500, 4096, 48000, 1000.4, 22333},
                        {3, 16384, 44100, 0, 557},     {0, 4096, 48000, 77, 77}};
  for (const Case& c : cases)
    EXPECT_EQ(NewLevelEntry(c.buffers, c.bufSamples, c.rate, 0.5f, c.base).DueMs, c.want) << c.buffers;
}

// A registration with a token is dropped by its own token only: a stale
// token (an older window's, or one whose registration a newer one took over)
// drops nothing; the first registration clears the meters as without one.
TEST(LevelMeter, OnlyTheOwningTokenDropsARegistration) {
  LevelMeters meters;
  bool first = false;
  // The meter is filled beforehand so that the first registration can be seen clearing it.
  meters.Meter(100).Take(0.5f);
  const uint64_t older = meters.TakeLevelMeterUser(3, first);
  EXPECT_TRUE(first);
  EXPECT_EQ(meters.Meter(100).Level(), 0.0f);
  const uint64_t newer = meters.TakeLevelMeterUser(3, first);
  EXPECT_FALSE(first) << "already in use";
  EXPECT_NE(older, newer);
  // Taking a second token for the same user makes the first token stale.
  EXPECT_FALSE(meters.DropLevelMeterUser(3, older)) << "the older token no longer owns it";
  EXPECT_TRUE(meters.LevelMetersInUse());
  EXPECT_FALSE(meters.DropLevelMeterUser(2, newer)) << "another user's registration";
  EXPECT_FALSE(meters.DropLevelMeterUser(3, 0));
  EXPECT_TRUE(meters.DropLevelMeterUser(3, newer));
  EXPECT_FALSE(meters.LevelMetersInUse());
  EXPECT_FALSE(meters.DropLevelMeterUser(3, newer)) << "dropped once";
  // A registration without a token is not a token's to drop.
  const uint64_t token = meters.TakeLevelMeterUser(3, first);
  // A registration made without a token takes over this user's slot, so the token taken just
  // before it no longer drops it.
  meters.SetLevelMeterUser(3, true);
  EXPECT_FALSE(meters.DropLevelMeterUser(3, token));
  EXPECT_TRUE(meters.LevelMetersInUse());
  meters.SetLevelMeterUser(3, false);
  EXPECT_FALSE(meters.LevelMetersInUse());
  // Users outside 0 .. kMeterUsers - 1 get token 0 and never count as first.
  for (int user : {-1, kMeterUsers}) {
    EXPECT_EQ(meters.TakeLevelMeterUser(user, first), 0u) << user;
    EXPECT_FALSE(first);
  }
}

// Meters 0 and 15 survive the first user's registration, while 16, 100 and 287 are cleared.
// Activating the spectrum likewise clears the spectrum meters.
TEST(LevelMeter, TheFirstMeterWindowClearsTheBusAndTrackMeters) {
  LevelMeters meters;
  for (int i : {0, 15, 16, 100, 287}) meters.Meter(i).Take(0.5f);
  EXPECT_TRUE(meters.SetLevelMeterUser(2, true));
  EXPECT_FLOAT_EQ(meters.Meter(0).Level(), 0.5f) << "outputs stay";
  EXPECT_FLOAT_EQ(meters.Meter(15).Level(), 0.5f);
  for (int i : {16, 100, 287}) EXPECT_EQ(meters.Meter(i).Level(), 0.0f) << i;
  meters.Meter(100).Take(0.5f);
  EXPECT_FALSE(meters.SetLevelMeterUser(3, true)) << "a second user clears nothing";
  EXPECT_FLOAT_EQ(meters.Meter(100).Level(), 0.5f);
  EXPECT_TRUE(meters.LevelMetersInUse());
  meters.SetLevelMeterUser(2, false);
  meters.SetLevelMeterUser(3, false);
  EXPECT_FALSE(meters.LevelMetersInUse());
  meters.Spectrum(8).Take(0.5f);
  meters.SetSpectrumActive(true);
  EXPECT_EQ(meters.Spectrum(8).Level(), 0.0f);
}

// The check timer's meter update moves the MIDI tracks' activity meters too:
// a step per 16 ms, the rest carried to the next update.
TEST_F(EngineTest, TheMeterUpdateLetsTheMidiActivityMetersFall) {
  song.CreateTrack(3);
  sequencer.output.SetTrackMeter(0, 100);
  sequencer.output.SetTrackMeter(1, 100);  // track 4 does not exist
  // This update runs before the clock moves, so each step below counts its elapsed time from here.
  engine.UpdateMeters();
  struct Step {
    int64_t ms;
    int level;
  };
  // Steps of 16 ms, with the remainder carried: 40 ms gives two steps with 8 carried, then 18
  // gives one step with 2 carried, and 17 gives one step with 1 carried. 2000 ms brings the meter
  // down to 0 and no lower.
  const Step steps[] = {{40, 98}, {10, 97}, {15, 96}, {2000, 0}};
  for (const Step& s : steps) {
    clock.Advance(s.ms);
    engine.UpdateMeters();
    EXPECT_EQ(sequencer.output.GetTrackMeter(0), s.level) << s.ms;
  }
  // Meter 1 stays at 100 because its track was never created.
  EXPECT_EQ(sequencer.output.GetTrackMeter(1), 100);
}

// The transform against numpy's FFT of each half, windowed by the periodic
// window 0.5 - 0.5 cos(2 pi m / 512).
TEST(StereoFft, ItsSpectraAreNumpysOfTheWindowedHalves) {
  TempHome home;
  StereoFFT512 fft;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> block(1024);
  for (double& v : block) v = u(rng);
  {
    FILE* f = fopen(home.File("block.f64").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(block.data(), sizeof(double), block.size(), f);
    fclose(f);
  }
  // The script reads block.f64 from the home directory and writes mags.f64 there: 256 magnitudes
  // for each half, each divided by 512.
  ASSERT_EQ(RunEngineModel("spectrum_model.py", "'" + home.Path() + "'"), "ok");
  std::vector<double> want(512);
  {
    FILE* f = fopen(home.File("mags.f64").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fread(want.data(), sizeof(double), want.size(), f), want.size());
    fclose(f);
  }
  double a[512], b[512];
  for (int m = 0; m < 512; ++m) {
    a[m] = fft.Window(m) * block[static_cast<size_t>(m)];
    b[m] = fft.Window(m) * block[static_cast<size_t>(512 + m)];
  }
  std::complex<double> A[256], B[256];
  // Transform takes two real 512-sample signals and yields 256 bins for each.
  fft.Transform(a, b, A, B);
  for (int k = 0; k < 256; ++k) {
    EXPECT_NEAR(std::abs(A[k]) / 512, want[static_cast<size_t>(k)], 1e-12) << k;
    EXPECT_NEAR(std::abs(B[k]) / 512, want[static_cast<size_t>(256 + k)], 1e-12) << k;
  }
}

TEST(StereoFft, ACosineAtBandEightInTheFirstSignalShowsThereAlone) {
  StereoFFT512 fft;
  double a[512], b[512] = {};
  for (int m = 0; m < 512; ++m) a[m] = std::cos(2 * std::numbers::pi * 8 * m / 512);
  std::complex<double> A[256], B[256];
  fft.Transform(a, b, A, B);
  // An unwindowed cosine on bin 8 gives a magnitude of 512 / 2. Every other bin of A, and all of
  // B, stays at zero, so neither signal leaks into the other.
  EXPECT_NEAR(std::abs(A[8]), 256.0, 1e-9);
  for (int k = 0; k < 256; ++k) {
    if (k != 8) {
      EXPECT_NEAR(std::abs(A[k]), 0.0, 1e-9) << k;
    }
    EXPECT_NEAR(std::abs(B[k]), 0.0, 1e-9) << k;
  }
}

// On the virtual device: the spectrum needs buffers of 1024 frames or a
// multiple; each 1024 frames post two spectra.
class SpectrumPass : public EngineTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(SpectrumPass, EachBlockOf1024FramesPostsTwoSpectra) {
  // frames is the buffer length in frames, set as 2 * frames samples. spectra is how many spectra
  // one more pass is expected to post.
  const auto [frames, spectra] = GetParam();
  shared.ASampleRate.store(48000);
  Register("Dc", "TstDc|Test Dc", 1);
  PluginTrack(0, "Test Dc");
  SetPluginValue(0, 0, 0.25f);
  SynthTrack(3, 0);
  Note(3, 0, 60, 100, 96000);
  engine.SetPlayBufSize(2 * frames);
  engine.SetSpectrumActive(true);
  engine.APlayInitialize();
  sequencer.transport.SetPlaying(true);
  for (int i = 0; i < 4; ++i) {
    clock.Advance(100);
    PumpVirtualWaveDevices();
    engine.ServiceAudioFiles();
    engine.ServiceAudioMix();
  }
  // The four warm-up rounds must already sound on track 0 before any spectra are counted.
  ASSERT_TRUE(engine.TrackHasSignal(0));
  const int before = engine.Meters().Spectrum(0).Pending();
  clock.Advance(100);
  PumpVirtualWaveDevices();
  engine.ServiceAudioMix();
  EXPECT_EQ(engine.Meters().Spectrum(0).Pending() - before, spectra);
  EXPECT_EQ(engine.Meters().Spectrum(255).Pending() - before, spectra);
}

INSTANTIATE_TEST_SUITE_P(Frames, SpectrumPass,
                         ::testing::Values(std::make_pair(512, 0), std::make_pair(1024, 2), std::make_pair(2048, 4)));

}  // namespace
}  // namespace tw::test
