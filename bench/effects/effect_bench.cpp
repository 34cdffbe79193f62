/*
 * Runs the built-in effects' benchmark cases. EffectCase builds the effect's state once, then
 * feeds it 256-frame blocks copied from a looped seeded signal and turns the thread's CPU time
 * into a core share. SoxCase runs four child processes per round, effect_wav_run with the effect
 * and with "none", and sox with and without the effects, all on one shared WAV, and reports each
 * side's median less its pass-through median.
 */
#include "bench/effects/effect_bench.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "bench/peer_runs.h"
#include "effects/dsp/effect_slot.h"

namespace bench {

// The state steps by a linear congruential rule, so one seed always gives the same samples.
// Samples come in 12000-sample sections (a quarter second at 48 kHz), eight to a cycle: noise plus
// a sine, louder in section 3, very quiet in 7, silent in 5.
std::vector<float> SeededSignal(int64_t count, uint32_t seed) {
  std::vector<float> x(static_cast<size_t>(count));
  uint32_t s = seed;
  auto next = [&] {
    s = s * 1664525u + 1013904223u;
    // The 32-bit state, read as signed, divided by 2^31 lands in [-1, 1).
    return static_cast<float>(static_cast<int32_t>(s)) / 2147483648.0f;
  };
  double phase = 0.0;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t section = (i / 12000) % 8;  // a quarter second each
    float v = 0.0f;
    if (section != 5) {
      // The tone rises with the section: 0.02 rad per sample in section 0 is about 153 Hz at 48
      // kHz. Section 5 leaves the phase alone, so the tone picks up where it stopped.
      phase += 0.02 + 0.01 * static_cast<double>(section);
      v = 0.3f * next() + 0.4f * static_cast<float>(std::sin(phase));
      // Peaks otherwise reach 0.3 + 0.4 = 0.7, so 2.2 times that (1.54) passes full scale and is
      // cut to +-1 below.
      if (section == 3) v *= 2.2f;  // a burst past full scale, clipped below
      if (section == 7) v *= 0.01f;
    }
    x[static_cast<size_t>(i)] = std::clamp(v, -1.0f, 1.0f);
  }
  return x;
}

// The audio time run is iterations x frames / 48000: 1000 iterations of 256 frames are 5.33 s, so
// 0.01 CPU seconds is 0.1875 %. With no iterations the counter is 0.
void ReportCoreShare(benchmark::State& st, const char* name, double cpuSeconds, double frames) {
  const double iterations = static_cast<double>(st.iterations());
  st.counters[name] = iterations > 0 ? cpuSeconds / (iterations * frames / kEffectRate) * 100.0 : 0.0;
}

namespace {

// Values past kEffectParams are dropped; unset slots keep EffectSetting's own values.
tw::EffectSetting SettingOf(int32_t code, const std::vector<int32_t>& params) {
  tw::EffectSetting s;
  s.On = 1;
  s.EffectType = code;
  for (size_t i = 0; i < params.size() && i < static_cast<size_t>(tw::kEffectParams); ++i) s.Params[i] = params[i];
  return s;
}

tw::EffectContext Context() {
  tw::EffectContext cx;
  cx.SampleRate = kEffectRate;
  cx.EngineBufSamples = 2 * kEffectBlock;
  return cx;
}

}  // namespace

// An insertion effect keeps a state per channel, hence ieA and ieB; the system side runs both
// channels through one state.
void EffectCase(benchmark::State& st, tw::EffectSide side, int32_t code, std::vector<int32_t> params) {
  const tw::EffectContext cx = Context();
  const tw::EffectSetting setting = SettingOf(code, params);
  // 65536 is a whole number of 256-frame blocks, so the read position wraps to 0 and each copy_n
  // stays inside the signal.
  constexpr int64_t kLoop = 1 << 16;  // frames of signal the blocks run round
  const std::vector<float> left = SeededSignal(kLoop, 7), right = SeededSignal(kLoop, 11);
  std::vector<float> a(kEffectBlock), b(kEffectBlock);
  tw::TIEState ieA, ieB;
  tw::TSEState se;
  if (side == tw::EffectSide::kInsert) {
    tw::SetupIE(setting, ieA, cx);
    tw::SetupIE(setting, ieB, cx);
  } else {
    tw::SetupSE(setting, se, 0, cx);
  }
  int64_t at = 0;
  // Timing starts after setup, so the state's construction is not counted; the per-block copies
  // are.
  const double start = ThreadCpuSeconds();
  for (auto _ : st) {
    std::copy_n(left.begin() + at, kEffectBlock, a.begin());
    std::copy_n(right.begin() + at, kEffectBlock, b.begin());
    at = (at + kEffectBlock) % kLoop;
    bool running = true, produced = true;
    if (side == tw::EffectSide::kInsert) {
      tw::ProcessIEBlock(a.data(), ieA, 0, kEffectBlock - 1, running, produced, false, cx);
      tw::ProcessIEBlock(b.data(), ieB, 0, kEffectBlock - 1, running, produced, false, cx);
    } else {
      float* pair[2] = {a.data(), b.data()};
      tw::ProcessSEBlock(pair, se, 0, kEffectBlock - 1, running, produced, false, cx);
    }
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  // One iteration is one 256-frame block of both channels, so the share covers the stereo pair.
  ReportCoreShare(st, "core%", ThreadCpuSeconds() - start, kEffectBlock);
  tw::FreeIE(ieA);
  tw::FreeIE(ieB);
  tw::FreeSE(se);
}

// ----------------------------------------------------------- against sox

namespace {

// Five rounds, so each median is the third-smallest time.
constexpr int kRuns = 5;

// The 60-s file both sides read, in a folder of its own removed at exit.
class BenchWav {
 public:
  BenchWav() {
    char pattern[] = "/tmp/tw_effect_bench_XXXXXX";
    // When mkdtemp fails folder_ stays empty and Ready() reports false.
    if (const char* made = mkdtemp(pattern)) folder_ = made;
    if (folder_.empty()) return;
    // A minute at 48 kHz is 2,880,000 frames, 5,760,000 interleaved samples.
    const int64_t frames = 60 * int64_t{kEffectRate};
    const std::vector<float> l = SeededSignal(frames, 1), r = SeededSignal(frames, 2);
    std::vector<float> data(static_cast<size_t>(2 * frames));
    for (int64_t i = 0; i < frames; ++i) {
      data[static_cast<size_t>(2 * i)] = l[static_cast<size_t>(i)];
      data[static_cast<size_t>(2 * i + 1)] = r[static_cast<size_t>(i)];
    }
    SF_INFO info{};
    info.samplerate = kEffectRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(In().c_str(), SFM_WRITE, &info);
    if (f == nullptr || sf_writef_float(f, data.data(), frames) != frames) folder_.clear();
    if (f != nullptr) sf_close(f);
  }
  ~BenchWav() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  bool Ready() const { return !folder_.empty(); }
  std::string In() const { return folder_ + "/in.wav"; }
  std::string Out() const { return folder_ + "/out.wav"; }

 private:
  std::string folder_;
};

// A function-local static, so the WAV is written on the first SoxCase only, and the folder is
// removed when the program exits.
BenchWav& Wav() {
  static BenchWav wav;
  return wav;
}

// If /proc/self/exe can't be read the path is empty and only the name comes back, which execvp
// then looks up on PATH.
std::string BesideThisProgram(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / name).string();
}

}  // namespace

void SoxCase(benchmark::State& st, tw::EffectSide side, int32_t code, std::vector<int32_t> params,
             std::string soxEffects) {
  BenchWav& wav = Wav();
  if (!wav.Ready()) {
    st.SkipWithError("the benchmark's WAV file could not be written");
    return;
  }
  const std::string runner = BesideThisProgram("effect_wav_run");
  std::vector<std::string> ours = {runner, wav.In(), wav.Out(), side == tw::EffectSide::kInsert ? "ie" : "se",
                                   std::to_string(code)};
  for (int32_t p : params) ours.push_back(std::to_string(p));
  const std::vector<std::string> oursPlain = {runner, wav.In(), wav.Out(), "none", "-1"};
  std::vector<std::string> sox = {"sox", "-V1", wav.In(), wav.Out()};
  // Copied before the effect words are added, so it is sox reading and writing only.
  const std::vector<std::string> soxPlain = sox;
  std::istringstream words(soxEffects);
  for (std::string w; words >> w;) sox.push_back(w);

  double oursSeconds = 0.0, soxSeconds = 0.0;
  for (auto _ : st) {
    std::vector<double> t[4];
    // Interleaving the four programs spreads any change in machine load over all of them alike.
    for (int run = 0; run < kRuns; ++run) {  // the four side by side, round after round
      t[0].push_back(ChildCpuSeconds(ours));
      t[1].push_back(ChildCpuSeconds(oursPlain));
      t[2].push_back(ChildCpuSeconds(sox));
      t[3].push_back(ChildCpuSeconds(soxPlain));
    }
    for (const auto& times : t) {
      // ChildCpuSeconds gives a negative time for a run that failed to start or exited non-zero;
      // one such run skips the whole case.
      if (std::any_of(times.begin(), times.end(), [](double s) { return s < 0.0; })) {
        st.SkipWithError("a run failed (is sox installed?)");
        return;
      }
    }
    // Subtracting the pass-through median leaves the effect's own cost, without reading, writing
    // or starting the process.
    oursSeconds = tw::bench::Median(t[0]) - tw::bench::Median(t[1]);
    soxSeconds = tw::bench::Median(t[2]) - tw::bench::Median(t[3]);
  }
  // Set after the loop, so with more than one iteration only the last one's values are reported.
  st.counters["ours_s"] = oursSeconds;
  st.counters["sox_s"] = soxSeconds;
  // The file is 60 s of audio: 0.6 CPU seconds is 1 % of a core.
  st.counters["ours_core%"] = oursSeconds / 60.0 * 100.0;
  // The ratio is 0 when the sox side's time is not above zero.
  st.counters["ratio"] = soxSeconds > 0.0 ? oursSeconds / soxSeconds : 0.0;
}

}  // namespace bench

BENCHMARK_MAIN();
