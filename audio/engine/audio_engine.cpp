// The engine's life: open, close, start and stop, suspend and resume; the
// ring of buffers and the audio clock (BeginMixPass, EndMixPass, APlay); the
// device callbacks; the settings and what the sequencer asks.

#include "audio/engine/audio_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "audio/samplefiles/buffer_kernels.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "core/texts/log.h"
#include "platform/mm/mm_time.h"
#include "platform/rt/bounded_wait.h"
#include "platform/rt/status_messages.h"

namespace tw {

namespace {

// Calls call() again every 1 ms while it answers WAVERR_STILLPLAYING, at most
// boundMs, then leaves text in the status ring; its last answer.
template <class Call>
int RetryWhileStillPlaying(Call call, std::string_view text, int boundMs = kWaitBoundMs) {
  int r = call();
  if (r != WAVERR_STILLPLAYING) return r;
  BoundedWait(
      [&] {
        r = call();
        return r != WAVERR_STILLPLAYING;
      },
      text, boundMs);
  return r;
}

// The ring of a wave slot: count buffers of stereo frames at bits, their
// headers pointing at them.
template <class Slot>
void MakeSlotRing(Slot& s, int bits, int frames, int count) {
  s.Bits = bits;
  s.BufBytes = 2 * frames * (bits / 8);
  s.Headers.reset(new WaveHeader[static_cast<size_t>(count)]);
  s.Data.reset(new uint8_t[static_cast<size_t>(s.BufBytes) * static_cast<size_t>(count)]());
  for (int i = 0; i < count; ++i) {
    s.Headers[static_cast<size_t>(i)].data = s.Buffer(i);
    s.Headers[static_cast<size_t>(i)].bufferLength = static_cast<uint32_t>(s.BufBytes);
  }
  s.HasRing = true;
}

double BufferMs(int64_t buffers, int32_t frames, int32_t rate) {
  return rate > 0 ? static_cast<double>(buffers) * frames * 1000.0 / rate : 0.0;
}

}  // namespace

AudioEngine::AudioEngine(AudioProject& project, Sequencer& seq)
    : project_(project),
      seq_(seq),
      e_(project.Engine()),
      autos_(&project.Mix()),
      plugins_(project.Engine().ASampleRate),
      takes_(project, project.Engine()),
      runtime_(project.Mix()) {
  uiThread_.store(std::this_thread::get_id());
  recordFormat_ = MakeWaveFormat(44100, 16);
  for (int k = 0; k < kWaveOutSlots; ++k) {
    waveOut_[static_cast<size_t>(k)].Engine = this;
    waveOut_[static_cast<size_t>(k)].Index = k;
  }
  for (int n = 0; n < kWaveInSlots; ++n) {
    waveIn_[static_cast<size_t>(n)].Engine = this;
    waveIn_[static_cast<size_t>(n)].Index = n;
  }
  project_.SetPluginSlots(&plugins_);
}

AudioEngine::~AudioEngine() {
  if (e_.EngineOpen()) {
    if (e_.AEngineState.load() > kEngineOpen) {
      APlayBeginStop();
      APlayEndStop();
    }
    APlayDestroy();
  }
  plugins_.FreeAll();
  project_.SetPluginSlots(nullptr);
}

void AudioEngine::SetAsio(EngineAsio* asio) { asio_.store(asio ? asio : &noAsio_); }

// ---------------------------------------------------------------- buffers

void AudioEngine::AllocateMixBuffers(int frames, int channels, int ringCount) {
  buf_ = MixBuffers{};
  buf_.Frames = frames;
  buf_.Channels = channels;
  buf_.RingCount = ringCount;
  const size_t f = static_cast<size_t>(frames);
  for (int b = 0; b < kBusCount; ++b)
    if (busActive_[static_cast<size_t>(b + kMasterCount)]) buf_.Bus[static_cast<size_t>(b)].reset(new float[f * static_cast<size_t>(channels)]());
  buf_.Out.reset(new float[f * static_cast<size_t>(channels)]());
  buf_.Scratch.reset(new double[f * static_cast<size_t>(channels)]());
  buf_.Zero.reset(new float[f]());
  buf_.SpectrumSum.reset(new float[f]());
}

void AudioEngine::FreeEngineBuffers(bool nothingHoldsThem) {
  // A pass still runs on them, or a device still holds their headers: they
  // stay until the next open.
  if (!nothingHoldsThem) return;
  buf_ = MixBuffers{};
  for (WaveOutSlotRec& s : waveOut_) {
    s.Headers.reset();
    s.Data.reset();
    s.HasRing = false;
  }
  for (WaveInSlotRec& s : waveIn_) {
    s.Headers.reset();
    s.Data.reset();
    s.HasRing = false;
  }
  takes_.FreeRings();
}

// ---------------------------------------------------------------- open

void AudioEngine::SetUseAsio(bool on) {
  useAsio_.store(on);
  if (!e_.EngineOpen()) e_.UseAsio.store(on);
}

void AudioEngine::APlayInitialize() {
  if (e_.PlayModeValue.load() <= 0) return;
  // 1. A running engine or recorder closes first; a recording ends as at a
  // stop before.
  FinishRecordingBeforeClose();
  if (e_.EngineOpen() || e_.ARecState.load() > 0) {
    if (e_.AEngineClosing.load()) {
      BoundedWait([&] { return !e_.AEngineClosing.load(); }, "Timeout at APlayInitialize() WaitDestroy");
    } else {
      if (e_.AEngineState.load() > kEngineOpen) {
        APlayBeginStop();
        APlayEndStop();
      }
      APlayDestroy();
    }
  }
  if (e_.EngineOpen()) return;
  e_.UseAsio.store(useAsio_.load());

  const bool offline = e_.OfflineMix.load() != 0;
  const bool asio = e_.UseAsio.load() && !offline;
  const bool live = project_.EngineLayerIndex() == kLiveLayer;

  // 2. No pass may run while the engine is made: the four gates up, every
  // pass out. A pass that does not leave holds the old buffers: the engine
  // stays closed.
  BusyGate* gates[kBusyCounterCount] = {&e_.Busy(0), &e_.Busy(1), &e_.Busy(2), &e_.Busy(3)};
  for (BusyGate* g : gates) g->Hold();
  bool inFlight = false;
  for (BusyGate* g : gates) {
    g->WaitOut("Timeout at APlayInitialize()");
    inFlight = inFlight || g->PassesInFlight() > 0;
  }
  if (inFlight) {
    for (BusyGate* g : gates) g->Lower();
    return;
  }
  FreeEngineBuffers(true);
  {
    EditGuard projectBusy(e_.ProjectBusy, "Timeout at APlayInitialize()");
    e_.AEngineState.store(kEngineOpen);
    project_.PublishAllMix();
    project_.ClearMixRuntime();

    if (!offline) deviceFailures_.clear();
    // 3. The ring.
    int frames = 0, count = 0;
    if (offline) {
      frames = kOfflineFrames;
      count = kOfflineBuffers;
    } else if (e_.UseAsio.load()) {
      frames = std::clamp(e_.AsioDriverBufSamples.load() / 2, 1, kMaxEngineFrames);
      count = 2;
    } else {
      frames = std::clamp(settings_.PlayBufSize.load() / 2, 8, kMaxEngineFrames);
      count = std::clamp(settings_.PlayBufNum.load(), 2, kMaxRingBuffers);
    }
    e_.EngineBufSamples.store(2 * frames);
    e_.EngineBufCount.store(count);
    if (asio) Asio().UpdateChannelsEnabled();

    AudioLayer& L = project_.EngineLayer();
    if (!L.BusesExist) project_.CreateABuses();
    const int rate = e_.ASampleRate.load();

    // 4. The recorder, the wave-in devices and the record slots.
    busRecord_.fill(false);
    if (live) {
      e_.ARecState.store(1);
      if (!asio && !offline) {
        for (int n = 0; n < kWaveInSlots; ++n) {
          WaveInSlotRec& s = waveIn_[static_cast<size_t>(n)];
          const int device = project_.GetWaveInSlot(n);
          if (device < 0 || device >= waveInGetNumDevs()) continue;
          MakeSlotRing(s, project_.GetWaveInSlotBits(n), frames, count);
          s.Current = 0;
          s.FilledCount.store(count);
          WaveInHandle* h = nullptr;
          const WaveFormat format = MakeWaveFormat(rate, s.Bits);
          const int r = RetryWhileStillPlaying(
              [&] { return waveInOpen(&h, device, format, &AudioEngine::WaveInCallback, reinterpret_cast<uintptr_t>(&s)); },
              "Timeout at APlayInitialize() WaveInOpen");
          s.Handle = h;
          // A device busy elsewhere (WAVE_ALLOCATED) leaves the slot closed:
          // it would wait for buffers that never come.
          s.Open = r == WAVE_NOERROR;
          if (!s.Open) NoteDeviceFailure("Wave In " + std::to_string(n + 1), waveInGetDevName(device), r, format);
        }
      }
      takes_.ClearSlots();
    }
    // 5. The output layout.
    const int mode = project_.GetSurroundMode();
    const int channels = ChannelsOfSurroundMode(mode);
    e_.OutChannelCount.store(channels);
    e_.OutPortCount.store(mode == 0 ? kMasterCount : 1);

    // 6. The read-ahead, the active tracks, the monitor rings, the queues.
    takes_.OpenRings(frames, takes_.FileBufSize());
    takes_.ResetAStreams();
    trackActive_.fill(false);
    for (int t = 0; t < kAudioTrackCount; ++t) {
      const TATrackData* rec = L.Track(t);
      if (rec == nullptr || !(rec->Flags & ATF_ENABLED)) continue;
      trackActive_[static_cast<size_t>(t)] = true;
      takes_.ActivateTrack(t);
      if ((rec->RecArm || (rec->Flags & ATF_MONITOR)) && live) {
        const int input = rec->Input;
        if (input >= 0 && input < 64) {
          const bool deviceValid = asio || (project_.GetWaveInSlot(input / 2) >= 0);
          if (rec->RecArm && !offline && deviceValid) takes_.SetSlotActive(input, true, t);
        } else if (input >= 64 && input <= kMaxInputChannel) {
          const int bus = input < 80 ? (input - 64) / 2 : (input - 80) / 2 - kMasterCount;
          const TABusData* brec = L.Bus(bus);
          busRecord_[static_cast<size_t>(bus + kMasterCount)] = brec != nullptr && brec->Enabled;
          if (rec->RecArm) takes_.SetSlotActive(input, true, t);
        }
      }
    }
    // 7. Buses and masters.
    for (int k = 0; k < kMasterCount; ++k) {
      const bool enabled = e_.UseAsio.load() ? Asio().IsPairAssigned(k) : GetWaveOutSlotActive(k);
      for (int layer : {kLiveLayer, project_.EngineLayerIndex()})
        if (TABusData* m = project_.Layer(layer).Bus(k - kMasterCount)) m->Enabled = enabled;
      // A master's record flag follows its enabled state.
      if (busRecord_[static_cast<size_t>(k)]) busRecord_[static_cast<size_t>(k)] = enabled;
    }
    busActive_.fill(false);
    for (int bus = -kMasterCount; bus < kBusCount; ++bus) {
      const TABusData* rec = L.Bus(bus);
      busActive_[static_cast<size_t>(bus + kMasterCount)] = rec != nullptr && rec->Enabled;
      for (int s = 0; s < kEffectSlotCount; ++s) project_.Mix().Bus(bus).SlotPending[s].store(0);
    }
    for (int t = 0; t < kAudioTrackCount; ++t)
      for (int s = 0; s < kEffectSlotCount; ++s) project_.Mix().Track(t).SlotPending[s].store(0);
    project_.PublishAllMix();
    AllocateMixBuffers(frames, channels, count);
    for (int t = 0; t < kAudioTrackCount; ++t) {
      if (!trackActive_[static_cast<size_t>(t)]) continue;
      buf_.Track[static_cast<size_t>(t)].reset(new float[static_cast<size_t>(frames)]());
      const TATrackData* rec = L.Track(t);
      if (live && !offline && (rec->Flags & ATF_MONITOR)) {
        buf_.Input[static_cast<size_t>(t)].reset(new float[static_cast<size_t>(frames) * static_cast<size_t>(count)]());
        buf_.InputFilled[static_cast<size_t>(t)].reset(new std::atomic<uint8_t>[static_cast<size_t>(count)]());
      }
    }
    seq_.synths.ResetSoftSynthQueues();

    // 8. The wave-out slots.
    outputActive_.fill(false);
    playRef_.store(nullptr);
    idleRef_.store(nullptr);
    WaveOutHandle* firstOpen = nullptr;
    for (int k = 0; k < kWaveOutSlots; ++k) {
      WaveOutSlotRec& s = waveOut_[static_cast<size_t>(k)];
      const int device = project_.GetWaveOutSlot(k);
      const bool valid = GetWaveOutSlotActive(k) && device >= 0 && device < waveOutGetNumDevs();
      if (!(valid || e_.UseAsio.load())) continue;
      outputActive_[static_cast<size_t>(k)] = true;
      MakeSlotRing(s, project_.GetWaveOutSlotBits(k), frames, count);
      s.FreeCount.store(count);
      if (offline) continue;
      if (e_.UseAsio.load()) {
        s.Open = true;
        continue;
      }
      WaveOutHandle* h = nullptr;
      const WaveFormat format = MakeWaveFormat(rate, s.Bits);
      const int r = RetryWhileStillPlaying(
          [&] { return waveOutOpen(&h, device, format, &AudioEngine::WaveOutCallback, reinterpret_cast<uintptr_t>(&s)); },
          "Timeout at APlayInitialize() WaveOutOpen");
      s.Handle = h;
      // A device busy elsewhere (WAVE_ALLOCATED) leaves the slot closed: a
      // slot that waits for buffers that never come would stall every output.
      s.Open = r == WAVE_NOERROR;
      if (!s.Open) NoteDeviceFailure("Wave Out " + std::to_string(k + 1), waveOutGetDevName(device), r, format);
      if (h != nullptr && firstOpen == nullptr) firstOpen = h;
    }
    auto reference = [&](int slot) {
      WaveOutHandle* h = slot >= 0 && slot < kWaveOutSlots ? waveOut_[static_cast<size_t>(slot)].Handle : nullptr;
      return h ? h : firstOpen;
    };
    playRef_.store(reference(e_.SyncRefPlayDevice.load()));
    idleRef_.store(reference(e_.SyncRefIdleDevice.load()));

    // 9. Every slot's effect, the gains snapped.
    SetupAllSlotEffects();
    project_.SnapAllGainRamps();

    // 10. Counters, meters, flags and the clock.
    mixRingIndex_.store(0);
    submitIndex_.store(0);
    mixedCount_.store(0);
    inputRingIndex_.store(0);
    holdCount_.store(count - 1);
    e_.APlayPos.store(seq_.song.SongTimeExact());
    for (auto& t : ringSongTimes_) t.store(0);
    lamps_.fill(0);
    for (auto& l : signalLamps_) l.store(0);
    meters_.ResetAll();
    for (auto& s : trackHasSignal_) s.store(false);
    trackSilence_.fill(0);
    busHasSignal_.fill(false);
    busSilence_.fill(0);
    outputHasSignal_.fill(false);
    outputSilence_.fill(0);
    for (auto& e : noiseShapeError_) e = {0, 0};
    e_.AClockBaseMs.store(0);
    e_.AClockBuffers.store(0);
    e_.AStartTimeMs.store(0);
    e_.ADropoutCount.store(0);
    e_.ASyncCountdown.store(0);
    // The devices opened now count their positions from 0: the clock's
    // millisecond counter starts again at their first position. Kept from
    // the devices closed before, it would stand ahead of them, and its
    // correction would hold the MIDI clock back until they caught up.
    e_.AClockMsRunning.store(false);
    takes_.SetRecordStartBuffer(2147483647);
  }
  for (BusyGate* g : gates) g->Lower();
  seq_.synths.ResyncCursors();

  // 11. Offline ends here; else the streams go to the song position.
  if (offline) return;
  e_.AFileRepositionRequest.store(true);
  takes_.APlayStandby1File();
  BoundedWait([&] { return !e_.AFileRepositionRequest.load(); }, "Timeout at APlayInitialize() APlayJumped");

  // 12. Pre-fill the ring, or start the driver.
  if (e_.UseAsio.load()) {
    Asio().Start(asioDriver_, e_.ASampleRate.load(), &AudioEngine::AsioSwitch, this);
    asioGuard_.store(0);
  } else {
    const int count = e_.EngineBufCount.load();
    for (int i = mixedCount_.load(); i < count; ++i) MixAudioBuffer();
  }
  // 13. The wave-in devices start; buffers go out.
  if (e_.ARecState.load() == 1 && !e_.UseAsio.load()) {
    for (WaveInSlotRec& s : waveIn_)
      if (s.Open && s.Handle)
        RetryWhileStillPlaying([&] { return waveInStart(s.Handle); }, "Timeout at ARecStart() WaveInStart");
  }
  flowing_.store(true);
  flowingCheckMs_ = timeGetTime();
  flowingSeen_ = submitted_.load();
  APlay();
}

void AudioEngine::SetupAllSlotEffects() {
  for (int t = 0; t < kAudioTrackCount; ++t)
    if (trackActive_[static_cast<size_t>(t)])
      for (int s = 0; s < kEffectSlotCount; ++s) project_.SetupATrackSlotEffect(t, s);
  for (int bus = -kMasterCount; bus < kBusCount; ++bus)
    if (busActive_[static_cast<size_t>(bus + kMasterCount)])
      for (int s = 0; s < kEffectSlotCount; ++s) project_.SetupBusSlotEffect(bus, s);
}

void AudioEngine::FreeAllSlotEffects() {
  const int pairs = (e_.OutChannelCount.load() + 1) / 2;
  for (int bus = -kMasterCount; bus < kBusCount; ++bus) {
    if (!busActive_[static_cast<size_t>(bus + kMasterCount)]) continue;
    for (int s = 0; s < kEffectSlotCount; ++s)
      for (int p = 0; p < pairs; ++p) project_.Effects().FreeSE(bus, s, p);
  }
  for (int t = 0; t < kAudioTrackCount; ++t) {
    if (!trackActive_[static_cast<size_t>(t)]) continue;
    for (int s = 0; s < kEffectSlotCount; ++s) project_.Effects().FreeIE(t, s);
  }
  // Every plug-in slot: one put into a slot while the engine was open was
  // started also in a track or bus the engine does not run, and must not
  // keep its instance past the close (it may be unloaded before the next
  // open, or the engine's end, calls it).
  plugins_.FreeAll();
}

// ---------------------------------------------------------------- close

void AudioEngine::FinishRecordingBeforeClose() {
  // A close from a file command, a song load or a window would cut the takes
  // off without entries: the recording ends as a stop ends it, so its takes
  // become entries. Its finish closes and opens the engine again; the close
  // goes on from there. Off the user-interface thread the finish cannot run
  // here: the takes are then kept whole and reported by the close.
  if (e_.ARecState.load() != kARecWriting || !OnUiThread() || finishing_.load()) return;
  if (seq_.transport.GetPlaying()) seq_.transport.SetPlaying(false);
  if (e_.ARecState.load() == kARecWriting) FinishRecordingNow(seq_.song.SongTimeExact());
}

void AudioEngine::APlayDestroy() {
  // 1. A recording still writing its takes ends first.
  FinishRecordingBeforeClose();
  // Closing is claimed first, then the state checked; a start claims the
  // state first, then checks closing: one of the two always sees the other.
  if (e_.AEngineClosing.exchange(true)) return;
  if (e_.AEngineState.load() != kEngineOpen) {
    e_.AEngineClosing.store(false);
    return;
  }
  e_.AFileRepositionRequest.store(false);
  BusyGate* gates[kBusyCounterCount] = {&e_.Busy(0), &e_.Busy(1), &e_.Busy(2), &e_.Busy(3)};
  for (BusyGate* g : gates) g->Hold();
  bool inFlight = false;
  for (BusyGate* g : gates) {
    g->WaitOut("Timeout at APlayDestroy()");
    inFlight = inFlight || g->PassesInFlight() > 0;
  }
  const bool offline = e_.OfflineMix.load() != 0;
  // A device that still answers "still playing" when the wait gives up may
  // hand its headers back later: their buffers stay until the next open, as
  // for a pass in flight.
  bool deviceHolds = false;
  auto retry = [&](auto call, std::string_view text) {
    if (RetryWhileStillPlaying(call, text, e_.WaitBoundMs.load()) == WAVERR_STILLPLAYING) deviceHolds = true;
  };
  // 2. The driver. A driver thread the stop gave up on may still be inside
  // the buffer switch: what it uses stays, as for a pass in flight.
  if (e_.UseAsio.load() && !offline) {
    if (!Asio().Stop()) inFlight = true;
    asioGuard_.store(0x40000000);
  }
  // 3. The wave-in devices and the record slots.
  if (project_.EngineLayerIndex() == kLiveLayer) {
    for (WaveInSlotRec& s : waveIn_) {
      if (!s.Open) continue;
      if (s.Handle) {
        retry([&] { return waveInStop(s.Handle); }, "Timeout at APlayDestroy() WaveInStop");
        retry([&] { return waveInReset(s.Handle); }, "Timeout at APlayDestroy() WaveInReset");
        for (int i = 0; i < e_.EngineBufCount.load(); ++i)
          retry([&] { return waveInUnprepareHeader(s.Handle, &s.Headers[static_cast<size_t>(i)]); },
                "Timeout at APlayDestroy() UnPrepareHeader");
        retry([&] { return waveInClose(s.Handle); }, "Timeout at APlayDestroy() WaveInClose");
      }
      s.Open = false;
      s.Handle = nullptr;
    }
    if (!inFlight) takes_.ClearSlots();
  }
  // 4. Effects, streams, soft-synth queues: what a pass still in flight may
  // use is left as it is.
  if (!inFlight) {
    takes_.CloseAStreams();
    seq_.synths.FlushSoftSynthQueues();
    FreeAllSlotEffects();
  }
  // 5. The wave-out devices: what they still hold comes back at once.
  for (WaveOutSlotRec& s : waveOut_) {
    if (s.Open && s.Handle && !e_.UseAsio.load() && !offline) {
      waveOutReset(s.Handle);
      for (int i = 0; i < e_.EngineBufCount.load(); ++i)
        retry([&] { return waveOutUnprepareHeader(s.Handle, &s.Headers[static_cast<size_t>(i)]); },
              "Timeout at APlayDestroy() WavOutUnPrepareHeader");
      retry([&] { return waveOutClose(s.Handle); }, "Timeout at APlayDestroy() WaveOutClose");
    }
    s.Open = false;
    s.Handle = nullptr;
  }
  playRef_.store(nullptr);
  idleRef_.store(nullptr);
  FreeEngineBuffers(!inFlight && !deviceHolds);
  // 6. Closed; instances nobody refers to any more are unloaded. A driver
  // chosen while it was open is the one in effect from now.
  e_.AEngineState.store(kEngineClosed);
  e_.UseAsio.store(useAsio_.load());
  e_.ARecState.store(0);
  trackActive_.fill(false);
  busActive_.fill(false);
  outputActive_.fill(false);
  for (auto& l : signalLamps_) l.store(0);
  if (!inFlight) project_.CheckPlugIn(false, false);
  for (BusyGate* g : gates) g->Lower();
  e_.AEngineClosing.store(false);
}

// ---------------------------------------------------------------- start and stop

void AudioEngine::ApplyAutomationToSongTime() {
  const TAEventList& events = project_.EngineLayer().Events;
  const double songTime = seq_.song.SongTimeExact();
  int cursor = 0;
  for (int i = 0; i < events.Count(); ++i) {
    const TAEvent& ev = *events.GetItem(i);
    if (ev.Start > songTime) break;
    cursor = i + 1;
    if (IsAutomationEvent(ev) && IsValidTrack(ev.Track) && trackActive_[static_cast<size_t>(ev.Track)])
      runtime_.ApplyAutomation(ev.Track, ev.NextWord, 1, -1);
  }
  e_.AudioEventCursor.store(cursor);
}

void AudioEngine::APlayStandby1() {
  EndStopBeforeStart();
  int idle = kEngineOpen;
  if (e_.IsBusy(kBusyStandby) || !e_.AEngineState.compare_exchange_strong(idle, kEngineStarting)) return;
  if (e_.AEngineClosing.load()) {
    e_.AEngineState.store(kEngineOpen);
    return;
  }
  WaitUntilLowered({&e_.Busy(kBusySlot), &e_.ProjectBusy}, "Timeout at APlayInitialize() APlayStandby1",
                   e_.WaitBoundMs.load());
  {
    EditGuard standby(e_.Busy(kBusyStandby), "Timeout at APlayInitialize() APlayStandby1");
    // The event list is read below: edits of it are held off too.
    EditGuard slots(e_.Busy(kBusySlot), "Timeout at APlayInitialize() APlayStandby1");
    // The mix pass is out: its runtime is this thread's while the gate is up.
    runtime_.BeginPass();
    ApplyAutomationToSongTime();
    const double songTime = seq_.song.SongTimeExact();
    e_.APlayPos.store(songTime);
    for (auto& t : ringSongTimes_) t.store(0);
    if (e_.OfflineMix.load() != 0) {
      e_.AClockBuffers.store(0);
      e_.AClockBaseMs.store(0);
      e_.AStartTimeMs.store(0);
    }
    e_.AStartPending.store(true);
    e_.AStreamPreroll.store(true);
    e_.AEngineState.store(kEngineRunning);
  }
  seq_.synths.ResyncCursors();
  e_.ARepositionRequest.store(false);
}

void AudioEngine::APlayBeginStop() {
  int s = e_.AEngineState.load();
  while ((s == kEngineStarting || s == kEngineRunning) &&
         !e_.AEngineState.compare_exchange_weak(s, kEngineStopRequested)) {
  }
}

void AudioEngine::NoteDeviceFailure(const std::string& slot, const std::string& device, int result,
                                    const WaveFormat& format) {
  std::string why;
  switch (result) {
    case WAVE_ALLOCATED: why = "it is in use by another program"; break;
    case WAVERR_BADFORMAT:
      why = "it does not play " + std::to_string(format.bitsPerSample) + "-bit stereo at " +
            std::to_string(format.samplesPerSec) + " Hz";
      break;
    default: why = "it cannot be opened (it may have gone, or its server may not run)"; break;
  }
  const std::string text = slot + ": " + device + " - " + why;
  WriteLog(text);
  deviceFailures_.push_back(text);
}

void AudioEngine::APlayEndStop() {
  int s = kEngineStopRequested;
  if (e_.AEngineState.compare_exchange_strong(s, kEngineOpen)) e_.AStopRequest.store(false);
}

// ---------------------------------------------------------------- the clock

double AudioEngine::BeginMixPass(bool playing) {
  const int32_t frames = buf_.Frames;
  const int32_t rate = e_.ASampleRate.load();
  const double pos = e_.APlayPos.load();
  const double horizon = playing && rate > 0 ? pos + static_cast<double>(frames) * 10000.0 / rate : pos;
  if (e_.OfflineMix.load() != 0) return horizon;
  const int32_t ring = mixRingIndex_.load();
  if (project_.EngineLayerIndex() == kLiveLayer && !e_.UseAsio.load()) {
    for (WaveInSlotRec& s : waveIn_) {
      if (!s.Open) continue;
      s.FilledCount.fetch_sub(1);
      if (s.Handle) waveInUnprepareHeader(s.Handle, &s.Headers[static_cast<size_t>(ring)]);
    }
  }
  for (WaveOutSlotRec& s : waveOut_) {
    if (!s.Open) continue;
    s.FreeCount.fetch_sub(1);
    if (e_.UseAsio.load() || !s.Handle) continue;
    WaveHeader& h = s.Headers[static_cast<size_t>(ring)];
    waveOutUnprepareHeader(s.Handle, &h);
    h.bufferLength = static_cast<uint32_t>(s.BufBytes);
    h.bytesRecorded.store(0);
    h.flags.store(0);
  }
  return horizon;
}

void AudioEngine::EndMixPass(double startMs, bool playing, double horizon) {
  const int count = std::max(1, e_.EngineBufCount.load());
  const bool offline = e_.OfflineMix.load() != 0;
  const int32_t next = (mixRingIndex_.load() + 1) % count;
  mixRingIndex_.store(next);
  if (!offline) mixedCount_.fetch_add(1);
  e_.APlayPos.store(horizon);
  ringSongTimes_[static_cast<size_t>(next)].store(horizon);
  if (playing)
    takes_.AdvanceStream();
  else
    takes_.AddRecordStartBuffer(1);
  inputRingIndex_.store((inputRingIndex_.load() + 1) % count);
  if (playing) {
    const TAEventList& events = project_.EngineLayer().Events;
    int cursor = std::clamp(e_.AudioEventCursor.load(), 0, events.Count());
    while (cursor < events.Count() && events.GetItem(cursor)->Start < horizon) ++cursor;
    e_.AudioEventCursor.store(cursor);
    if (e_.AStartPending.exchange(false) && !offline) {
      const int32_t frames = buf_.Frames;
      const int32_t rate = e_.ASampleRate.load();
      const int64_t buffers = e_.AClockBuffers.load();
      e_.AStartTimeMs.store(e_.AClockBaseMs.load() + BufferMs(buffers, frames, rate));
      e_.AStartSongTime.store(seq_.song.SongTimeExact());
      e_.AStartBuffers.store(buffers);
      e_.ASyncCountdown.fetch_add(500);
      seq_.transport.SwitchPlaying(true);
    }
  }
  const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count() - startMs;
  mixMs_.store(mixMs_.load() + elapsed);
  mixCount_.fetch_add(1);
}

void AudioEngine::APlay() {
  if (e_.OfflineMix.load() != 0 || e_.AEngineClosing.load() || !e_.EngineOpen()) return;
  // The ring and the devices' headers are the open engine's: a pass on the
  // slot gate keeps a close from freeing them meanwhile.
  ReadPass slots(e_.Busy(kBusySlot));
  if (!slots) return;
  if (submitClaim_.exchange(true)) return;
  const bool asio = e_.UseAsio.load();
  const bool live = project_.EngineLayerIndex() == kLiveLayer;
  const int count = std::max(1, e_.EngineBufCount.load());
  const int32_t frames = buf_.Frames;
  const int32_t rate = e_.ASampleRate.load();
  while (mixedCount_.load() > holdCount_.load()) {
    // 1. One buffer goes.
    mixedCount_.fetch_sub(1);
    if (holdCount_.load() > 0) holdCount_.fetch_sub(1);
    submitted_.fetch_add(1);
    const int32_t index = submitIndex_.load();
    e_.APlayedPos.store(ringSongTimes_[static_cast<size_t>(index)].load());
    // 2. To every open device.
    if (!asio) {
      for (WaveOutSlotRec& s : waveOut_) {
        if (!s.Open) continue;
        WaveHeader& h = s.Headers[static_cast<size_t>(index)];
        // A slot without a device of its own (opened by someone else) plays
        // nowhere: its buffer is free again at once.
        if (s.Handle == nullptr || waveOutPrepareHeader(s.Handle, &h) != WAVE_NOERROR ||
            waveOutWrite(s.Handle, &h) != WAVE_NOERROR)
          s.FreeCount.fetch_add(1);
      }
      if (live) {
        for (WaveInSlotRec& s : waveIn_) {
          if (!s.Open || s.Handle == nullptr) continue;
          WaveHeader& h = s.Headers[static_cast<size_t>(index)];
          h.flags.store(0);
          h.bytesRecorded.store(0);
          if (waveInPrepareHeader(s.Handle, &h) != WAVE_NOERROR || waveInAddBuffer(s.Handle, &h) != WAVE_NOERROR)
            s.FilledCount.fetch_add(1);
        }
      }
    }
    // 3.
    submitIndex_.store((index + 1) % count);
    // 4. How far ahead of real time the ring is.
    const int64_t now = timeGetTime();
    const double base = e_.AClockBaseMs.load();
    const int64_t buffers = e_.AClockBuffers.load();
    const double due = rate > 0 ? base + BufferMs(buffers, frames, rate) : static_cast<double>(now);
    if (count <= 1) {
      e_.ABufferFill.store(100);
    } else {
      const double span = BufferMs(count - 1, frames, rate);
      const double fill = span > 0 ? std::nearbyint((due - now) * 100.0 / span) : 100.0;
      e_.ABufferFill.store(static_cast<int32_t>(std::clamp(fill, 0.0, 100.0)));
    }
    // 5. A late buffer re-anchors the clock.
    if (!asio && due <= static_cast<double>(now)) {
      if (buffers == 0) {
        e_.AClockBuffers.store(1);
        e_.AClockBaseMs.store(static_cast<double>(now));
        continue;
      }
      e_.ADropoutCount.store(std::min(e_.ADropoutCount.load() + 200, 400));
      e_.ASyncCountdown.store(std::min(e_.ASyncCountdown.load() + 1000, 2000));
      e_.AClockBaseMs.store(static_cast<double>(now) - BufferMs(buffers, frames, rate));
    }
    // 6.
    e_.AClockBuffers.fetch_add(1);
  }
  submitClaim_.store(false);
}

// ---------------------------------------------------------------- devices

void AudioEngine::WaveOutCallback(WaveOutHandle*, uint32_t message, uintptr_t instance, uintptr_t, uintptr_t) {
  auto* slot = reinterpret_cast<WaveOutSlotRec*>(instance);
  if (slot == nullptr) return;
  AudioEngine& en = *slot->Engine;
  switch (message) {
    case WOM_DONE:
      if (slot->Open && en.e_.EngineOpen() && !en.e_.AEngineClosing.load()) slot->FreeCount.fetch_add(1);
      break;
    case WOM_OPEN:
      WriteLog("WOM_OPEN");
      break;
    case WOM_CLOSE:
      WriteLog("WOM_CLOSE");
      break;
    default:
      break;
  }
}

void AudioEngine::WaveInCallback(WaveInHandle*, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t) {
  auto* slot = reinterpret_cast<WaveInSlotRec*>(instance);
  if (slot == nullptr || message != WIM_DATA) return;
  AudioEngine& en = *slot->Engine;
  if (en.e_.ARecState.load() <= 0) return;
  en.WaveInDone(*slot, reinterpret_cast<WaveHeader*>(param1));
}

// One filled wave-in buffer: the monitoring tracks of its pair get their
// channel, the recorder its frames.
void AudioEngine::WaveInDone(WaveInSlotRec& slot, WaveHeader* header) {
  if (e_.AEngineClosing.load() || project_.EngineLayerIndex() != kLiveLayer) return;
  const int state = e_.ARecState.load();
  if (state != 1 && state != 2) return;
  if (!slot.HasRing || header != &slot.Headers[static_cast<size_t>(slot.Current)]) return;
  const int width = slot.Bits == 24 ? 6 : 4;
  const int32_t frames = static_cast<int32_t>(header->bytesRecorded.load() / static_cast<uint32_t>(width));
  const int count = std::max(1, e_.EngineBufCount.load());
  const int block = slot.Current;
  if (frames > 3 && slot.Open) {
    const int32_t n = std::min(frames, buf_.Frames);
    for (int t = 0; t < kAudioTrackCount; ++t) {
      float* ring = buf_.Input[static_cast<size_t>(t)].get();
      if (ring == nullptr) continue;
      const MixTrackShared& v = project_.Mix().Track(t);
      if (!(v.Flags.load() & ATF_MONITOR) || v.Input.load() / 2 != slot.Index) continue;
      DecodeStereoSideToFloat(slot.Bits, ring + static_cast<size_t>(block) * buf_.Frames, header->data,
                              v.Input.load() & 1, n);
      buf_.InputFilled[static_cast<size_t>(t)][static_cast<size_t>(block)].store(1, std::memory_order_release);
    }
    const bool writeOn = state == 2 && e_.AClockBuffers.load() >= takes_.RecordStartBuffer();
    // Frames the device lost before this buffer (the mix was held off longer
    // than the device's buffers last): silence keeps their place in the take.
    const uint32_t lost = header->framesLost.load();
    if (lost > 0) takes_.RecordInputGap(slot.Index, static_cast<int64_t>(lost), writeOn);
    takes_.RecordInputPair(slot.Index, header->data, slot.Bits, frames, writeOn);
  }
  slot.Current = (slot.Current + 1) % count;
  slot.FilledCount.fetch_add(1);
}

int32_t AudioEngine::AsioSwitch(void* context, int32_t frames, int32_t inCount, float* const* in, int32_t outCount,
                                float* const* out) {
  return static_cast<AudioEngine*>(context)->AsioBufferSwitch(frames, inCount, in, outCount, out);
}

// ---------------------------------------------------------------- suspend

void AudioEngine::SuspendPlaying(bool wait) {
  // A start under way (the engine started, the transport not yet running:
  // it runs from the first mixed buffer on) counts as playing, and is
  // stopped with it: else the wait below would wait for nothing.
  const int state = e_.AEngineState.load();
  const bool starting = !seq_.transport.GetPlaying() && (state == kEngineStarting || state == kEngineRunning);
  const bool playing = seq_.transport.GetPlaying() || starting;
  wasPlaying_.store(playing);
  if (e_.PlayModeValue.load() == 0) {
    seq_.transport.SwitchPlaying(false);
    return;
  }
  if (wait && e_.EngineOpen() && !OnUiThread()) {
    // The clock (a driver whose buffer size changed) asks for a reopen.
    RequestUi(kUiReopen);
    return;
  }
  if (playing) {
    seq_.transport.SetPlaying(false);
    if (starting) {
      APlayBeginStop();
      APlayEndStop();
    }
    e_.AFileRepositionRequest.store(false);
  }
  if (!wait || !e_.EngineOpen()) return;
  BoundedWait(
      [&] {
        CompleteStopRequest();
        return e_.AEngineState.load() <= kEngineOpen;
      },
      "Timeout at SuspendPlaying()");
  APlayDestroy();
}

void AudioEngine::ResumePlaying() {
  if (!OnUiThread()) return;  // the reopen the clock asked for resumes itself
  if (e_.PlayModeValue.load() > 0) {
    if (!e_.EngineOpen()) APlayInitialize();
    if (wasPlaying_.load()) e_.ARepositionRequest.store(true);
  } else if (wasPlaying_.load()) {
    e_.Playing.store(true);
  }
}

// ---------------------------------------------------------------- settings

void AudioEngine::SetNoiseShape(bool on) {
  settings_.NoiseShape.store(on);
  takes_.SetNoiseShape(on);
}

void AudioEngine::SetWaveOutSlotActive(int slot, bool on) {
  if (slot >= 0 && slot < kWaveOutSlots) settings_.WaveOutSlotActive[static_cast<size_t>(slot)].store(on);
}

bool AudioEngine::GetWaveOutSlotActive(int slot) const {
  return slot >= 0 && slot < kWaveOutSlots && settings_.WaveOutSlotActive[static_cast<size_t>(slot)].load();
}

void AudioEngine::SetAudioFormat(const WaveFormat& format) {
  const bool newRate = static_cast<int32_t>(format.samplesPerSec) != e_.ASampleRate.load();
  recordFormat_ = format;
  takes_.SetRecordBits(format.blockAlign == 6 ? 24 : 16);
  if (!newRate || format.samplesPerSec == 0) return;
  project_.ClearAudioUndo();
  for (int target = 0; target <= 5; ++target) {
    project_.SetAudioCanPaste(target, false);
    project_.SetAudioCanInsert(target, false);
  }
  SuspendPlaying(true);
  e_.ASampleRate.store(static_cast<int32_t>(format.samplesPerSec));
  ResumePlaying();
}

void AudioEngine::SetAudioLabelType(int type) {
  settings_.AudioLabelType.store(type);
  project_.PublishAudioEventChanges();
}

void AudioEngine::SetAudioEditTarget(int target) {
  settings_.AudioEditTarget.store(target);
  seq_.song.SetEditTarget(target + 10);
}

int AudioEngine::GetEditTarget() const { return seq_.song.GetEditTarget(); }

// ---------------------------------------------------------------- what the sequencer asks

bool AudioEngine::WaveOutPositionMs(int device, int64_t& ms) {
  if (e_.UseAsio.load()) return Asio().PositionMs(ms);
  // The clock asks by the sync reference slots: their devices' handles were
  // kept when the engine opened (a handle stays valid for the whole run).
  WaveOutHandle* h = device == e_.SyncRefPlayDevice.load() ? playRef_.load() : idleRef_.load();
  const int32_t rate = e_.ASampleRate.load();
  int64_t frames = 0;
  if (h == nullptr || rate <= 0 || waveOutGetPosition(h, frames) != WAVE_NOERROR) return false;
  ms = frames * 1000 / rate;
  return true;
}

void AudioEngine::ShrinkRecordStartOffsets(int64_t samples) { takes_.ShrinkStartOffsets(samples); }

bool AudioEngine::AudioTrackInUse(int track) { return project_.EngineLayer().Used(track); }

const TPlugRec* AudioEngine::SynthSlotPlugin(int track, int slot) {
  if (!IsValidTrack(track) || slot < 0 || slot >= kEffectSlotCount) return nullptr;
  const TATrackData* rec = project_.EngineLayer().Track(track);
  if (rec == nullptr) return nullptr;
  const TEffectSlot& s = rec->Slots[slot];
  if (!s.On || s.EffectType != EFX_PLUGIN || !s.Plug.Loaded) return nullptr;
  return &s.Plug;
}

void AudioEngine::SetAudioSelection(int64_t fromTime, int64_t toTime) {
  project_.SetAudioSelection(static_cast<int32_t>(std::clamp<int64_t>(fromTime, INT32_MIN, INT32_MAX)),
                             static_cast<int32_t>(std::clamp<int64_t>(toTime, INT32_MIN, INT32_MAX)));
}

bool AudioEngine::IsOutputUsable(int output) {
  if (output < 0 || output >= kMasterCount) return false;
  if (e_.UseAsio.load()) return Asio().IsPairAssigned(output);
  return GetWaveOutSlotActive(output);
}

bool AudioEngine::IsWaveInDeviceOpen(int slot) {
  return slot >= 0 && slot < kWaveInSlots && waveIn_[static_cast<size_t>(slot)].Open;
}

bool AudioEngine::IsWaveOutDeviceOpen(int slot) {
  return slot >= 0 && slot < kWaveOutSlots && waveOut_[static_cast<size_t>(slot)].Open;
}

const uint8_t* AudioEngine::OutputRingBuffer(int k, int ringIndex) const {
  if (k < 0 || k >= kWaveOutSlots) return nullptr;
  const WaveOutSlotRec& s = waveOut_[static_cast<size_t>(k)];
  if (!s.HasRing || ringIndex < 0 || ringIndex >= e_.EngineBufCount.load()) return nullptr;
  return s.Buffer(ringIndex);
}

// ---------------------------------------------------------------- meters

void AudioEngine::UpdateMeters() {
  meters_.UpdateMeters();
  // The MIDI tracks' activity meters fall by a step per 16 ms.
  const int fall = static_cast<int>(meters_.LastStepMs() / 16);
  for (int i = 0; fall > 0 && i < kTrackSlots - kFirstMusicTrack; ++i) {
    if (!seq_.song.TrackHeader(kFirstMusicTrack + i)) continue;
    const int level = seq_.output.GetTrackMeter(i);
    if (level > 0) seq_.output.SetTrackMeter(i, std::max(0, level - fall));
  }
  const int64_t now = timeGetTime();
  if (now - flowingCheckMs_ >= 1000) {
    const int64_t seen = submitted_.load();
    flowing_.store(seen != flowingSeen_);
    flowingSeen_ = seen;
    flowingCheckMs_ = now;
  }
}

namespace {
bool MetersShown(const EngineShared& e, int hold, int count) { return e.EngineOpen() && hold != count - 1; }
}  // namespace

float AudioEngine::GetAudioPeakHold(int m) const {
  if (m < -32 || m > 255 || !MetersShown(e_, holdCount_.load(), e_.EngineBufCount.load())) return 0;
  return meters_.Meter(m + 32).PeakHold();
}

float AudioEngine::GetAudioLevel(int m) {
  if (m < -32 || m > 255) return 0;
  if (m >= 0 && e_.ARecState.load() > 1 && project_.EngineLayerIndex() == kLiveLayer) {
    const TATrackData* rec = project_.Live().Track(m);
    if (rec && rec->RecArm && rec->Input >= 0 && rec->Input <= kMaxInputChannel) {
      const float peak = takes_.TakePeak(rec->Input);
      if (peak > 0) meters_.Meter(m + 32).Take(peak);
    }
  }
  if (!MetersShown(e_, holdCount_.load(), e_.EngineBufCount.load())) return 0;
  return meters_.Meter(m + 32).Level();
}

uint8_t AudioEngine::GetAudioSignal(int r) const {
  if (r < -16 || r > 255 || !MetersShown(e_, holdCount_.load(), e_.EngineBufCount.load())) return 0;
  return signalLamps_[static_cast<size_t>(r + 16)].load();
}

bool AudioEngine::GetSpectrumPeaks(float* values) const {
  if (!meters_.SpectrumActive() || !MetersShown(e_, holdCount_.load(), e_.EngineBufCount.load())) return false;
  for (int i = 0; i < kSpectrumBands; ++i) values[i] = meters_.Spectrum(i).PeakHold();
  return true;
}

bool AudioEngine::GetSpectrumLevels(float* values) const {
  if (!meters_.SpectrumActive() || !MetersShown(e_, holdCount_.load(), e_.EngineBufCount.load())) return false;
  for (int i = 0; i < kSpectrumBands; ++i) values[i] = meters_.Spectrum(i).Level();
  return true;
}

void AudioEngine::SetSpectrumActive(bool on) { meters_.SetSpectrumActive(on); }

void AudioEngine::SetLevelMeterUser(int user, bool on) { MeterUsersChanged(meters_.SetLevelMeterUser(user, on)); }

uint64_t AudioEngine::TakeLevelMeterUser(int user) {
  bool first = false;
  const uint64_t token = meters_.TakeLevelMeterUser(user, first);
  MeterUsersChanged(first);
  return token;
}

void AudioEngine::DropLevelMeterUser(int user, uint64_t token) {
  if (meters_.DropLevelMeterUser(user, token)) MeterUsersChanged(false);
}

void AudioEngine::MeterUsersChanged(bool first) {
  takes_.SetMetering(meters_.LevelMetersInUse());
  if (first && e_.ARecState.load() > 0)
    for (int slot = 0; slot <= kMaxInputChannel; ++slot) takes_.TakePeak(slot);
}

bool AudioEngine::IsRecPairActive(int pair) const {
  if (pair < 0 || 2 * pair + 1 >= kRecordSlotCount || e_.ARecState.load() < kARecOpen) return false;
  return takes_.SlotActive(2 * pair) || takes_.SlotActive(2 * pair + 1);
}

float AudioEngine::TakeRecPeak(int pair, int channel) {
  if (channel < 0 || channel > 1 || !IsRecPairActive(pair)) return 0;
  const int slot = 2 * pair + channel;
  return takes_.SlotActive(slot) ? takes_.TakePeak(slot) : 0.0f;
}

// ---------------------------------------------------------------- figures

int AudioEngine::GetMixLoad() {
  const double total = mixMs_.exchange(0);
  const int64_t count = mixCount_.exchange(0);
  const int32_t samples = e_.EngineBufSamples.load();
  if (count <= 0 || samples <= 0) return 0;
  return static_cast<int>(std::nearbyint(total / count * e_.ASampleRate.load() / samples * 0.1));
}

int AudioEngine::GetFileLoad() {
  double ms = 0;
  int64_t buffers = 0;
  takes_.TakeFileStats(ms, buffers);
  const int32_t samples = e_.EngineBufSamples.load();
  if (buffers <= 0 || samples <= 0) return 0;
  return static_cast<int>(std::nearbyint(ms / buffers * e_.ASampleRate.load() / samples * 0.1));
}

}  // namespace tw
