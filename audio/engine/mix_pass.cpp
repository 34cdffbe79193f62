// One pass of the mix: the soft synths and insert effects of the tracks, the
// tracks into buses and outputs through their gain ramps (with automation
// points splitting the buffer), the bus and master effects, meters, spectrum
// and lamps, the recorder's bus and output pairs, and the conversion of each
// output into its ring slot (wave devices, offline) or the driver's buffers
// (ASIO). Nothing here allocates, locks, logs, waits or touches a file.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <span>

#include "audio/engine/audio_engine.h"
#include "audio/samplefiles/buffer_kernels.h"
#include "core/playback/level_table.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"

namespace tw {

namespace {

constexpr float kSilenceSeconds = 0.2f;
constexpr int kMaxPassPoints = 4096;

double SteadyMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool RampMoving(const TGainRamp& r) { return r.StepsLeft > 0 || r.ChanStepsLeft > 0; }

// Stores q, saturated to n bits, little-endian.
inline void StoreSaturated(uint8_t* p, double q, int bits) {
  const double top = bits == 24 ? 8388607.0 : 32767.0;
  const double bottom = -top - 1.0;
  const int32_t v = static_cast<int32_t>(q > top ? top : (q < bottom ? bottom : q));
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  if (bits == 24) p[2] = static_cast<uint8_t>(v >> 16);
}

}  // namespace

// The pass's working state and its steps; a friend of the engine.
class MixPassRunner {
 public:
  explicit MixPassRunner(AudioEngine& e)
      : en(e), sh(e.e_), rt(e.runtime_), b(e.buf_), F(e.buf_.Frames), N(e.buf_.Channels) {}

  void Run(bool playing, double horizon);

 private:
  struct Group {
    int lead = 0;
    int count = 0;
  };

  // ---- steps
  void TrackSources(bool playing);
  void TrackGroup(Group g);
  void ProcessSlot(Group g, int s, int32_t first, int32_t last);
  void MeterGroup(Group g, bool anyData);
  void Buses();
  void BusMeters();
  void Outputs();
  void MasterGain(int k);
  void HandOver(int k);
  void Spectrum();

  // ---- helpers
  void CollectPoints(double horizon);
  bool PointBelongs(const TAEvent& e, int t) const;
  // Without destinations the ramp only advances through the points.
  void MixTrackThrough(int t, int r, float* const* dst, double* const* dstD);
  void MixBusThrough(int w, int r, float* const* dst, double* const* dstD);
  float* Buf(int t) const { return b.Track[static_cast<size_t>(t)].get(); }
  // What the track sounds this pass: its buffer, or the slot of the ring it
  // read when nothing processes it (then no copy is made).
  const float* In(int t) const { return direct[t] ? direct[t] : Buf(t); }
  void EnsureFilled(int t) {
    if (!filled[t]) {
      ZeroFloats(Buf(t), 0, F - 1);
      filled[t] = true;
    }
  }
  // Whether any insert slot of the track runs this pass.
  bool SlotsRun(int t) const {
    for (int s = 0; s < kEffectSlotCount; ++s)
      if (!rt.SlotPending(t, s) && (SlotRuns(t, s) || en.BuiltInIEActive(t, s))) return true;
    return false;
  }
  void Post(int meter, float peak) {
    en.meters_.Meter(meter).Post(NewLevelEntry(clockBuffers, sh.EngineBufSamples.load(), rate, peak, baseMs));
  }
  bool SlotRuns(int t, int s) const { return en.plugins_.IE(t, s).Active; }
  bool Silent(float& silence, float sum, bool anySource) {
    // The silence timer; true when the tail is over.
    if (sum > 0) silence = 0;
    if (!anySource && sum == 0) {
      silence += static_cast<float>(F) / static_cast<float>(rate);
      return silence > kSilenceSeconds;
    }
    return false;
  }

  AudioEngine& en;
  EngineShared& sh;
  MixRuntime& rt;
  MixBuffers& b;
  const int32_t F;
  const int32_t N;
  int32_t rate = 44100;
  bool offline = false;
  bool useAsio = false;
  bool live = true;
  bool preview = false;
  bool playing_ = false;
  bool hiRes = false;
  bool metering = false;
  int64_t clockBuffers = 0;
  double baseMs = 0;
  double playPos = 0;
  int trackSolo = 0, busSolo = 0, masterSolo = 0;
  bool audible[kAudioTrackCount] = {};
  bool filled[kAudioTrackCount] = {};
  bool gotData[kAudioTrackCount] = {};
  bool busMixed[kBusCount] = {};
  bool hasPoints[kAudioTrackCount] = {};
  const float* direct[kAudioTrackCount] = {};
  bool outputWritten = false;
  const TAEventList* events = nullptr;
  int pointCount = 0;
  int points[kMaxPassPoints];
};

void MixPassRunner::CollectPoints(double horizon) {
  pointCount = 0;
  std::fill(std::begin(hasPoints), std::end(hasPoints), false);
  if (!playing_) return;
  const int n = events->Count();
  for (int i = std::clamp(sh.AudioEventCursor.load(), 0, n); i < n && pointCount < kMaxPassPoints; ++i) {
    const TAEvent& e = *events->GetItem(i);
    if (e.Start >= horizon) break;
    if (!IsAutomationEvent(e) || !IsValidTrack(e.Track)) continue;
    points[pointCount++] = i;
    hasPoints[e.Track] = true;
    for (int t = e.Track + 1; t < kAudioTrackCount && PointBelongs(e, t); ++t) hasPoints[t] = true;
  }
}

// A point of track u belongs to track t when u is t; volume and send points
// also when u is an earlier track of t's linked group with every track from
// u + 1 to t switched on.
bool MixPassRunner::PointBelongs(const TAEvent& e, int t) const {
  if (e.Track == t) return true;
  const int param = AutomationParamOf(e);
  if (!(param == 0 || (param >= 5 && param <= 12)) || e.Track > t || e.Track < 0) return false;
  for (int u = t; u > e.Track; --u) {
    const MixTrackView& v = rt.Track(u).View;
    if (!v.Exists || !(v.Flags & ATF_LINKED) || !(v.Flags & ATF_ENABLED)) return false;
  }
  return true;
}

void MixPassRunner::Run(bool playing, double horizon) {
  rate = sh.ASampleRate.load();
  offline = sh.OfflineMix.load() != 0;
  useAsio = sh.UseAsio.load();
  preview = en.project_.EngineLayerIndex() == kPreviewLayer;
  live = !preview;
  playing_ = playing;
  hiRes = en.settings_.HiResMix.load();
  metering = en.meters_.LevelMetersInUse();
  clockBuffers = sh.AClockBuffers.load();
  baseMs = sh.AClockBaseMs.load();
  playPos = sh.APlayPos.load();
  trackSolo = rt.TrackSoloCount();
  busSolo = rt.BusSoloCount();
  masterSolo = rt.MasterSoloCount();
  events = &en.project_.EngineLayer().Events;
  en.lamps_.fill(0);
  CollectPoints(horizon);

  TrackSources(playing);
  for (int t = 0; t < kAudioTrackCount;) {
    if (!en.trackActive_[static_cast<size_t>(t)]) {
      ++t;
      continue;
    }
    Group g{t, 1};
    while (t + g.count < kAudioTrackCount && en.trackActive_[static_cast<size_t>(t + g.count)] &&
           (rt.Track(t + g.count).View.Flags & ATF_LINKED))
      ++g.count;
    TrackGroup(g);
    t += g.count;
  }
  Buses();
  BusMeters();
  Outputs();
  for (size_t i = 0; i < en.lamps_.size(); ++i) en.signalLamps_[i].store(en.lamps_[i], std::memory_order_relaxed);
  Spectrum();
}

// ---------------------------------------------------------------- tracks

void MixPassRunner::TrackSources(bool playing) {
  const bool taking = sh.ARecState.load() >= 2;
  const int32_t ring = en.inputRingIndex_.load();
  int previous = -2;      // the last active track
  bool leadRuns = false;  // a slot of the linked group's lead runs
  for (int t = 0; t < kAudioTrackCount; ++t) {
    filled[t] = false;
    gotData[t] = false;
    direct[t] = nullptr;
    if (!en.trackActive_[static_cast<size_t>(t)]) continue;
    const bool runs = SlotsRun(t);
    if (!(t - 1 == previous && (rt.Track(t).View.Flags & ATF_LINKED))) leadRuns = runs;
    previous = t;
    const MixTrackView& v = rt.Track(t).View;
    audible[t] = (trackSolo == 0 && !v.Mute) || (trackSolo > 0 && v.Solo);
    bool signal = en.trackHasSignal_[static_cast<size_t>(t)].load(std::memory_order_relaxed) && audible[t];
    const bool armed = v.RecArm && taking;
    const float* input = nullptr;
    if ((v.Flags & ATF_MONITOR) && live && b.Input[static_cast<size_t>(t)] &&
        b.InputFilled[static_cast<size_t>(t)][static_cast<size_t>(ring)].load(std::memory_order_acquire))
      input = b.Input[static_cast<size_t>(t)].get() + static_cast<size_t>(ring) * F;
    const bool monitors = (v.Flags & ATF_MONITOR) && live && b.Input[static_cast<size_t>(t)];
    const float* src = nullptr;
    if (audible[t]) {
      if (playing && !armed)
        src = monitors ? input : en.takes_.StreamSlot(t);
      else if (monitors)
        src = input;
    }
    if (src) {
      // A track that no slot of its own (or of its group's lead) processes
      // is mixed straight from the ring.
      if (runs || leadRuns)
        CopyFloats(src, Buf(t), F);
      else
        direct[t] = src;
      signal = true;
      gotData[t] = true;
      filled[t] = true;
    }
    if (signal) EnsureFilled(t);
    en.trackHasSignal_[static_cast<size_t>(t)].store(signal, std::memory_order_relaxed);
  }
}

void MixPassRunner::ProcessSlot(Group g, int s, int32_t first, int32_t last) {
  if (last < first) return;
  const int a = g.lead;
  bool running = true, produced = true;
  if (g.count > 1 && SlotRuns(a, s) && !rt.SlotPending(a, s)) {
    bool othersIdle = true;
    for (int m = 1; m < g.count; ++m)
      if (SlotRuns(a + m, s) || en.BuiltInIEActive(a + m, s)) othersIdle = false;
    if (othersIdle) {
      float* chans[kMaxPluginChannels];
      const int n = std::min(g.count, kMaxPluginChannels);
      for (int m = 0; m < n; ++m) chans[m] = Buf(a + m);
      en.plugins_.ProcessIEPlugin(chans, n, audible[a], running, produced, last, first, a, s);
      return;
    }
  }
  for (int m = 0; m < g.count; ++m) {
    const int t = a + m;
    if (rt.SlotPending(t, s)) continue;
    if (SlotRuns(t, s)) {
      en.plugins_.ProcessIEBlock(t, s, Buf(t), first, audible[a], running, produced, last);
    } else {
      en.RunBuiltInIE(t, s, Buf(t), first, last, audible[a]);
    }
  }
}

void MixPassRunner::TrackGroup(Group g) {
  const int a = g.lead;
  // Every member's events: a synth may sit on any track of the group.
  int members[kAudioTrackCount];
  const int count = std::min(g.count, kAudioTrackCount);
  for (int m = 0; m < count; ++m) members[m] = a + m;
  // Soft-synth events due before the end of this buffer, earliest first.
  const double bufStart = static_cast<double>(clockBuffers) * F;
  const int n = en.seq_.synths.TakeDueEvents(std::span<const int>(members, static_cast<size_t>(count)),
                                             bufStart + F, std::span<TakenSSEvent>(en.taken_));
  auto hasSignal = [&](int t) { return en.trackHasSignal_[static_cast<size_t>(t)].load(std::memory_order_relaxed); };
  if (n == 0 && !hasSignal(a)) return;

  if (hasSignal(a))
    for (int m = 0; m < g.count; ++m) EnsureFilled(a + m);
  for (int s = 0; s < kEffectSlotCount; ++s) {
    const TPlugRec& plug = en.plugins_.IE(a, s).Plug;
    const bool wholeBuffer = en.plugins_.IE(a, s).Active && plug.IsSSynth > 0 && plug.PostMIDIMessage2 != nullptr;
    int32_t first = 0;
    for (int k = 0; k <= n; ++k) {
      int32_t last = F - 1;
      int32_t at = F;
      if (k < n) {
        at = static_cast<int32_t>(std::nearbyint(en.taken_[static_cast<size_t>(k)].Entry.Due - bufStart));
        last = std::clamp(at - 1, first - 1, F - 1);
      }
      if (hasSignal(a) && (!wholeBuffer || k == n)) ProcessSlot(g, s, wholeBuffer ? 0 : first, last);
      if (k == n) break;
      if (s == 0 && k == 0) {
        // An incoming event wakes a silent synth track.
        for (int m = 0; m < g.count; ++m) {
          const int t = a + m;
          EnsureFilled(t);
          if (audible[t]) {
            en.trackHasSignal_[static_cast<size_t>(t)].store(true, std::memory_order_relaxed);
            en.trackSilence_[static_cast<size_t>(t)] = 0;
          }
        }
      }
      const TakenSSEvent& ev = en.taken_[static_cast<size_t>(k)];
      en.seq_.synths.SendSoftSynthMessage(ev.AudioTrack, ev.Entry, s, std::clamp(last + 1, 0, F - 1));
      if (s == kEffectSlotCount - 1 && (ev.Entry.Msg & 0xF0) == 0xB0) rt.ApplySynthController(ev.AudioTrack, ev.Entry.Msg);
      if (!wholeBuffer) first = last + 1;
    }
  }
  bool anyData = false;
  for (int m = 0; m < g.count; ++m) anyData = anyData || gotData[a + m];
  MeterGroup(g, anyData);
}

void MixPassRunner::MeterGroup(Group g, bool anyData) {
  const int a = g.lead;
  const MixTrackView& lead = rt.Track(a).View;
  if (!live || !en.trackHasSignal_[static_cast<size_t>(a)].load(std::memory_order_relaxed) ||
      !(busSolo == 0 || lead.Solo))
    return;
  for (int m = 0; m < g.count; ++m) {
    const int t = a + m;
    EnsureFilled(t);
    en.trackHasSignal_[static_cast<size_t>(t)].store(true, std::memory_order_relaxed);
    en.lamps_[static_cast<size_t>(16 + t)] = 1;
  }
  float& silence = en.trackSilence_[static_cast<size_t>(a)];
  if (!metering && anyData) {
    silence = 0;
    return;
  }
  float sum = 0;
  for (int m = 0; m < g.count; ++m) {
    float peak = 0;
    PeakFloatRange(In(a + m), 0, F - 1, peak);
    if (metering) Post(32 + a + m, peak);
    sum += peak;
  }
  if (Silent(silence, sum, anyData))
    for (int m = 0; m < g.count; ++m) en.trackHasSignal_[static_cast<size_t>(a + m)].store(false, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- mixing

// Track t into the destinations through its ramp r, the buffer split at the
// track's automation points. A path that is not heard (dst null) mixes
// nothing, but its ramp still takes the points and glides as it would.
void MixPassRunner::MixTrackThrough(int t, int r, float* const* dst, double* const* dstD) {
  TGainRamp& ramp = rt.Track(t).Ramps[r];
  const float* src = In(t);
  const float* sources[kMaxOutChannels];
  for (int c = 0; c < N; ++c) sources[c] = src;
  const bool segmented = !(rt.Track(t).View.RecArm && sh.ARecState.load() >= 2);
  int32_t first = 0;
  auto mix = [&](int32_t last) {
    if (last < first) return;
    if (!dst)
      AdvanceGainRamp(ramp, first, last);
    else if (hiRes)
      MixRampDouble(sources, dstD, first, ramp, N, last);
    else
      MixRampFloat(sources, dst, first, ramp, N, last);
    first = last + 1;
  };
  if (segmented) {
    for (int i = 0; i < pointCount; ++i) {
      const TAEvent& e = *events->GetItem(points[i]);
      if (!PointBelongs(e, t)) continue;
      int32_t at = static_cast<int32_t>(std::nearbyint((e.Start - playPos) / 10000.0 * rate));
      if (at < 0) at = 0;
      mix(at >= F ? F - 1 : at - 1);
      int ramp = 1;
      if (e.NextStart != kNoNextStart)
        ramp = std::max(1, static_cast<int>(std::nearbyint((static_cast<double>(e.NextStart) - e.Start) / 10000.0 * rate)));
      rt.ApplyAutomation(t, e.NextWord, ramp, r);
    }
  }
  mix(F - 1);
}

void MixPassRunner::MixBusThrough(int w, int r, float* const* dst, double* const* dstD) {
  TGainRamp& ramp = rt.Bus(w).Ramps[r];
  const float* sources[kMaxOutChannels];
  for (int c = 0; c < N; ++c) sources[c] = b.BusChan(w, c);
  if (hiRes)
    MixRampDouble(sources, dstD, 0, ramp, N, F - 1);
  else
    MixRampFloat(sources, dst, 0, ramp, N, F - 1);
}

void MixPassRunner::Buses() {
  float* dst[kMaxOutChannels];
  double* dstD[kMaxOutChannels];
  for (int bus = 0; bus < kBusCount; ++bus) {
    busMixed[bus] = false;
    const MixBusView& v = rt.Bus(bus).View;
    const bool surround = N > 2;
    const bool takesPart = v.Exists && v.Enabled && en.busActive_[static_cast<size_t>(bus + kMasterCount)] &&
                           (surround || (v.Output >= 0 && v.Output < kMasterCount && en.outputActive_[static_cast<size_t>(v.Output)]));
    if (!takesPart) continue;
    const bool busAudible = (busSolo == 0 && !v.Mute) || v.Solo;
    for (int c = 0; c < N; ++c) {
      dst[c] = b.BusChan(bus, c);
      dstD[c] = b.ScratchChan(c);
    }
    auto arrive = [&] {
      if (busMixed[bus]) return;
      busMixed[bus] = true;
      for (int c = 0; c < N; ++c) {
        if (hiRes)
          ZeroDoubles(dstD[c], 0, F - 1);
        else
          ZeroFloats(dst[c], 0, F - 1);
      }
    };
    // Tracks through their send ramps. A bus that is not heard mixes none,
    // but the send ramps of tracks with points in this pass take them, so
    // the sends carry their values when the bus is heard again.
    const bool heard = busAudible || preview;
    if (heard || pointCount > 0) {
      for (int t = 0; t < kAudioTrackCount; ++t) {
        if (!en.trackActive_[static_cast<size_t>(t)]) continue;
        const TGainRamp& ramp = rt.Track(t).Ramps[bus];
        const bool signal = en.trackHasSignal_[static_cast<size_t>(t)].load(std::memory_order_relaxed);
        // Nothing to mix into a bus not heard, nor from a silent track with a
        // still ramp; the send ramp still takes this pass's points.
        if (!heard || (!signal && !RampMoving(ramp))) {
          if (hasPoints[t]) MixTrackThrough(t, bus, nullptr, nullptr);
          continue;
        }
        // A send that is off, and stays off this buffer, carries nothing.
        if (rt.Track(t).View.Sends[bus] == 0 && !GainRampActive(ramp) && !hasPoints[t]) continue;
        EnsureFilled(t);
        arrive();
        MixTrackThrough(t, bus, dst, dstD);
      }
    }
    // Lower buses through their sends to this one.
    for (int w = 0; w < bus; ++w) {
      const MixBusView& wv = rt.Bus(w).View;
      if (!en.busActive_[static_cast<size_t>(w + kMasterCount)] || wv.Sends[bus] == 0 || !en.busHasSignal_[static_cast<size_t>(w)])
        continue;
      const bool wAudible = (busSolo == 0 && !wv.Mute) || wv.Solo;
      if (!((busAudible && wAudible) || preview)) continue;
      arrive();
      MixBusThrough(w, bus, dst, dstD);
    }
    if (busMixed[bus]) {
      if (hiRes)
        for (int c = 0; c < N; ++c) DoublesToFloats(dstD[c], dst[c], 0, F - 1);
      en.busHasSignal_[static_cast<size_t>(bus)] = true;
    } else if (en.busHasSignal_[static_cast<size_t>(bus)]) {
      for (int c = 0; c < N; ++c) ZeroFloats(dst[c], 0, F - 1);  // a tail rings on silence
    }
    if (!en.busHasSignal_[static_cast<size_t>(bus)]) continue;
    for (int s = 0; s < kEffectSlotCount; ++s) {
      if (rt.BusSlotPending(bus, s)) continue;
      bool running = true, produced = true;
      if (en.plugins_.SE(bus, s).Active)
        en.plugins_.ProcessSEBlock(dst, N, bus, s, 0, busAudible, running, produced, F - 1);
      else
        en.RunBuiltInSE(bus, s, dst, N, 0, F - 1);
    }
  }
}

void MixPassRunner::BusMeters() {
  for (int bus = 0; bus < kBusCount; ++bus) {
    const MixBusView& v = rt.Bus(bus).View;
    if (!v.Exists || !v.Enabled || !en.busActive_[static_cast<size_t>(bus + kMasterCount)]) continue;
    float& silence = en.busSilence_[static_cast<size_t>(bus)];
    if (!en.busHasSignal_[static_cast<size_t>(bus)] || !(metering || !busMixed[bus])) {
      silence = 0;
      if (en.busHasSignal_[static_cast<size_t>(bus)]) en.lamps_[static_cast<size_t>(8 + bus)] = 1;
      continue;
    }
    float p0 = 0, p1 = 0;
    PeakFloatRange(b.BusChan(bus, 0), 0, F - 1, p0);
    PeakFloatRange(b.BusChan(bus, 1), 0, F - 1, p1);
    if (metering) {
      Post(16 + 2 * bus, p0);
      Post(17 + 2 * bus, p1);
    }
    if (Silent(silence, p0 + p1, busMixed[bus])) en.busHasSignal_[static_cast<size_t>(bus)] = false;
    if (en.busHasSignal_[static_cast<size_t>(bus)]) en.lamps_[static_cast<size_t>(8 + bus)] = 1;
  }
}

// ---------------------------------------------------------------- outputs

void MixPassRunner::MasterGain(int k) {
  TGainRamp& r = rt.Bus(k - kMasterCount).Ramps[kMainRamp];
  float* out0 = b.OutChan(0);
  float* out1 = b.OutChan(1);
  if (r.StepsLeft > 0 || r.ChanStepsLeft > 0) {
    for (int32_t i = 0; i < F; ++i) {
      StepChanRamp(r, N);
      StepMainRamp(r);
      out0[i] *= r.ChanGain[0] * r.Gain;
      out1[i] *= r.ChanGain[1] * r.Gain;
    }
    return;
  }
  ScaleFloats(out0, 0, F - 1, r.ChanGain[0] * r.Gain);
  ScaleFloats(out1, 0, F - 1, r.ChanGain[1] * r.Gain);
}

// The output's two channels into its ring slot as interleaved integers.
void MixPassRunner::HandOver(int k) {
  const float* ch[2] = {b.OutChan(0), b.OutChan(1)};
  if (useAsio) {
    if (en.outputHasSignal_[static_cast<size_t>(k)]) {
      EngineAsio& asio = en.Asio();
      asio.WriteOutput(ch[0], 2 * k, 0, F - 1);
      asio.WriteOutput(ch[1], 2 * k + 1, 0, F - 1);
    }
    return;
  }
  WaveOutSlotRec& slot = en.waveOut_[static_cast<size_t>(k)];
  if (!slot.HasRing) return;
  const int bits = slot.Bits;
  const double scale = bits == 24 ? 8388608.0 : 32768.0;
  const int width = bits / 8;
  uint8_t* p = slot.Buffer(en.mixRingIndex_.load());
  const bool shape = en.settings_.NoiseShape.load();
  std::array<double, 2>& err = en.noiseShapeError_[static_cast<size_t>(k)];
  for (int32_t i = 0; i < F; ++i) {
    for (int c = 0; c < 2; ++c, p += width) {
      const double x = ch[c][i];
      double q;
      if (shape) {
        double& e = err[static_cast<size_t>(c)];
        e += x;
        if (!(e >= -1.0)) e = -1.0;  // NaN too
        if (e > 0.99999994) e = 0.99999994;
        q = std::nearbyint(e * scale - 0.5);
        e -= q / scale;
      } else {
        q = std::nearbyint(x * scale - 0.5);
      }
      StoreSaturated(p, q, bits);
    }
  }
}

void MixPassRunner::Outputs() {
  const bool surround = N > 2;
  const int portCount = sh.OutPortCount.load();
  float* dst[kMaxOutChannels];
  double* dstD[kMaxOutChannels];
  for (int c = 0; c < N; ++c) {
    dst[c] = b.OutChan(c);
    dstD[c] = b.ScratchChan(c);
  }
  outputWritten = false;
  for (int k = 0; k < kMasterCount; ++k) {
    if (!en.outputActive_[static_cast<size_t>(k)]) continue;
    const MixBusView& mv = rt.Bus(k - kMasterCount).View;
    if (!mv.Exists || !mv.Enabled) continue;
    bool& hasSignal = en.outputHasSignal_[static_cast<size_t>(k)];
    bool mixed = false;
    if (!surround || k == 0) {
      for (int c = 0; c < N; ++c) {
        if (hiRes)
          ZeroDoubles(dstD[c], 0, F - 1);
        else
          ZeroFloats(dst[c], 0, F - 1);
      }
    }
    const bool masterAudible = (masterSolo == 0 && !mv.Mute) || mv.Solo;
    if (k < portCount) {
      for (int t = 0; t < kAudioTrackCount; ++t) {
        if (!en.trackActive_[static_cast<size_t>(t)]) continue;
        const MixTrackView& v = rt.Track(t).View;
        if (!(surround || v.Output == k)) continue;
        const TGainRamp& ramp = rt.Track(t).Ramps[kMainRamp];
        const bool signal = en.trackHasSignal_[static_cast<size_t>(t)].load(std::memory_order_relaxed);
        // Nothing to mix from a track a soloed bus silences, nor from a silent
        // track with a still ramp; the main ramp still takes this pass's
        // points.
        if (!(busSolo == 0 || v.Solo) || (!signal && !RampMoving(ramp))) {
          if (hasPoints[t]) MixTrackThrough(t, kMainRamp, nullptr, nullptr);
          continue;
        }
        EnsureFilled(t);
        mixed = true;
        MixTrackThrough(t, kMainRamp, dst, dstD);
      }
      for (int bus = 0; bus < kBusCount; ++bus) {
        if (!en.busActive_[static_cast<size_t>(bus + kMasterCount)]) continue;
        const MixBusView& bv = rt.Bus(bus).View;
        if (!(surround || bv.Output == k)) continue;
        const bool busSignal = en.busHasSignal_[static_cast<size_t>(bus)];
        if (busSignal) {
          mixed = true;
          MixBusThrough(bus, kMainRamp, dst, dstD);
        }
        if (playing_ && en.busRecord_[static_cast<size_t>(bus + kMasterCount)]) {
          const float* l = busSignal ? b.BusChan(bus, 0) : b.Zero.get();
          const float* r = busSignal ? b.BusChan(bus, 1) : b.Zero.get();
          en.takes_.RecordBusOutput(bus, l, r, F);
        }
      }
      if (hiRes)
        for (int c = 0; c < N; ++c) DoublesToFloats(dstD[c], dst[c], 0, F - 1);
      if (mixed) hasSignal = true;
      if (hasSignal) {
        for (int s = 0; s < kEffectSlotCount; ++s) {
          if (rt.BusSlotPending(k - kMasterCount, s)) continue;
          bool running = true, produced = true;
          if (en.plugins_.SE(k - kMasterCount, s).Active)
            en.plugins_.ProcessSEBlock(dst, N, k - kMasterCount, s, 0, masterAudible, running, produced, F - 1);
          else
            en.RunBuiltInSE(k - kMasterCount, s, dst, N, 0, F - 1);
        }
      }
    } else if (k < (N + 1) / 2) {
      CopyFloatRange(b.OutChan(2 * k), dst[0], 0, F - 1);
      if (2 * k + 1 < N)
        CopyFloatRange(b.OutChan(2 * k + 1), dst[1], 0, F - 1);
      else
        ZeroFloats(dst[1], 0, F - 1);
      hasSignal = en.outputHasSignal_[0];
      mixed = hasSignal;
    } else {
      ZeroFloats(dst[0], 0, F - 1);
      ZeroFloats(dst[1], 0, F - 1);
      hasSignal = false;
    }
    const bool record = playing_ && en.busRecord_[static_cast<size_t>(k)];
    if (!masterAudible) {
      WaveOutSlotRec& slot = en.waveOut_[static_cast<size_t>(k)];
      if (!useAsio && !offline && slot.HasRing)
        std::fill_n(slot.Buffer(en.mixRingIndex_.load()), static_cast<size_t>(slot.BufBytes), uint8_t{0});
      if (record) en.takes_.RecordBusOutput(k - kMasterCount, b.Zero.get(), b.Zero.get(), F);
      continue;
    }
    MasterGain(k);
    // Meters and silence.
    float p0 = 0, p1 = 0;
    if (hasSignal) {
      PeakFloatRange(dst[0], 0, F - 1, p0);
      PeakFloatRange(dst[1], 0, F - 1, p1);
      Post(2 * k, p0);
      Post(2 * k + 1, p1);
    }
    float& silence = en.outputSilence_[static_cast<size_t>(k)];
    if (!hasSignal)
      silence = 0;
    else if (Silent(silence, p0 + p1, mixed))
      hasSignal = false;
    en.lamps_[static_cast<size_t>(k)] = hasSignal ? 1 : 0;
    if (en.settings_.AntiClip.load() && !en.settings_.NoiseShape.load()) {
      ClipFloatRange(dst[0], 0, F - 1);
      ClipFloatRange(dst[1], 0, F - 1);
    }
    HandOver(k);
    if (en.meters_.SpectrumActive()) {
      float* sum = b.SpectrumSum.get();
      if (!outputWritten) {
        for (int32_t i = 0; i < F; ++i) sum[i] = dst[0][i] + dst[1][i];
      } else {
        AddFloats(dst[0], sum, F);
        AddFloats(dst[1], sum, F);
      }
    }
    outputWritten = true;
    if (record) en.takes_.RecordBusOutput(k - kMasterCount, dst[0], dst[1], F);
  }
}

void MixPassRunner::Spectrum() {
  if (!en.meters_.SpectrumActive() || offline || F < 1024 || F % 1024 != 0 || !outputWritten) return;
  const StereoFFT512& fft = en.meters_.Fft();
  const float* sum = b.SpectrumSum.get();
  double a[512], c[512];
  std::complex<double> A[256], B[256];
  for (int32_t block = 0; block < F; block += 1024) {
    for (int m = 0; m < 512; ++m) {
      a[m] = fft.Window(m) * sum[block + m];
      c[m] = fft.Window(m) * sum[block + 512 + m];
    }
    fft.Transform(a, c, A, B);
    for (const std::complex<double>* half : {static_cast<const std::complex<double>*>(A), static_cast<const std::complex<double>*>(B)}) {
      for (int i = 0; i < kSpectrumBands; ++i) {
        const float magnitude = static_cast<float>(std::abs(half[i]) / 512.0);
        en.meters_.Spectrum(i).Post(NewLevelEntry(clockBuffers, sh.EngineBufSamples.load(), rate, magnitude, baseMs));
      }
    }
  }
}

// ---------------------------------------------------------------- the pass

void AudioEngine::MixAudioBuffer() {
  const int state = e_.AEngineState.load();
  if (state < kEngineOpen || state > kEngineRunning || e_.AEngineClosing.load()) return;
  if (mixClaim_.exchange(true)) return;  // another thread mixes this buffer
  struct Unclaim {
    std::atomic<bool>& c;
    ~Unclaim() { c.store(false); }
  } unclaim{mixClaim_};

  const bool offline = e_.OfflineMix.load() != 0;
  const bool live = project_.EngineLayerIndex() == kLiveLayer;
  for (const WaveOutSlotRec& s : waveOut_)
    if (s.Open && s.FreeCount.load() <= 0) return;
  if (!e_.UseAsio.load() && live && !offline)
    for (const WaveInSlotRec& s : waveIn_)
      if (s.Open && s.FilledCount.load() <= 0) return;
  ReadPass standby(e_.Busy(kBusyStandby));
  if (!standby) return;
  ReadPass slots(e_.Busy(kBusySlot));
  if (!slots) return;
  if (buf_.Frames <= 0) return;

  const double startMs = SteadyMs();
  takes_.BeginPass();
  const int now = e_.AEngineState.load();
  // A stop the transport asked for while the engine plays (a locate, the
  // loop's turn) ends the playing at once, also for the driver's passes that
  // come before the mix service carries it out: the file service may have
  // re-positioned the streams already, and a pass would play the blocks of
  // the new position early, with the restart going on after them. A start
  // whose first buffer is still to come plays as before.
  const bool stopAsked = e_.AStopRequest.load() && !e_.AStartPending.load();
  const bool playing =
      now >= kEngineStarting && !stopAsked && !e_.AStreamPreroll.load() && !takes_.StreamEmpty();
  runtime_.BeginPass();
  const double horizon = BeginMixPass(playing);
  // The first buffer of a start plays its soft-synth events too (the pending
  // start only holds the MIDI clock until this buffer is mixed).
  if (playing) seq_.synths.ScheduleSoftSynthEvents(horizon);

  MixPassRunner runner(*this);
  runner.Run(playing, horizon);

  EndMixPass(startMs, playing, horizon);
  takes_.EndPass();
  passes_.fetch_add(1);
}

}  // namespace tw
