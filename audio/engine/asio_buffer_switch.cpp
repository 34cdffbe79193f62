// The ASIO driver's buffer switch: once per driver buffer it brings the audio
// clock to the driver's sample position, lets the MIDI clock follow the
// audio, records the inputs, mixes one buffer and submits it. A driver whose
// buffer size differs from the engine's renders nothing until the engine is
// opened again with that size (the MIDI clock asks for it while playing).

#include <algorithm>

#include "audio/engine/audio_engine.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "platform/mm/mm_time.h"

namespace tw {

int32_t AudioEngine::AsioBufferSwitch(int32_t frames, int32_t inCount, float* const* in, int32_t outCount,
                                      float* const* out) {
  // 1. Blocked, or nothing to mix for.
  const int32_t rate = e_.ASampleRate.load();
  if (asioGuard_.load() > 0 || e_.EngineBufSamples.load() == 0 || rate <= 0) return 0;
  // Held off by an edit of the slots: nothing is mixed, but the driver's
  // input of this buffer still goes to the takes (the recorder has a gate
  // of its own); else it would be lost and the take would close up over it.
  if (e_.IsBusy(kBusySlot)) {
    RecordHeldAsioInputs(frames, inCount, in);
    return 0;
  }
  // 2. Another buffer size: nothing until the engine opens with it.
  if (2 * frames != e_.AsioDriverBufSamples.load() || 2 * frames != e_.EngineBufSamples.load()) {
    if (frames > 0 && frames <= kMaxEngineFrames) e_.AsioDriverBufSamples.store(2 * frames);
    return 0;
  }
  // 3. One switch at a time.
  int32_t idle = 0;
  if (!asioGuard_.compare_exchange_strong(idle, 1)) return 0;
  EngineAsio& asio = Asio();
  const int64_t now = timeGetTime();
  const double bufferMs = static_cast<double>(frames) * 1000.0 / rate;
  uint32_t position = 0;
  const bool known = asio.SamplePositionLow(position);
  const bool playing = e_.AEngineState.load() == kEngineRunning;
  // 4. Behind the driver: the clock jumps ahead by whole buffers.
  if (known) {
    const int64_t lag = e_.AClockBuffers.load() * frames - static_cast<int64_t>(position);
    if (playing && lag < 0) {
      if (e_.ADropoutCount.load() < 400) e_.ADropoutCount.fetch_add(100);
      const int64_t a = -lag / frames;
      e_.AClockBuffers.fetch_add(a);
      takes_.AddRecordStartBuffer(a);
      e_.AClockBaseMs.store(static_cast<double>(now) - e_.AClockBuffers.load() * bufferMs);
      if (static_cast<double>(now) > e_.AStartTimeMs.load()) e_.AStartTimeMs.store(static_cast<double>(now));
      e_.AStartTimeMs.store(e_.AStartTimeMs.load() + static_cast<double>(a) * bufferMs);
    } else if (!playing) {
      // While nothing plays the clock follows the driver: the buffers it
      // played before the engine took them (while the engine opened) are no
      // drop-out at the next start.
      if (lag < 0) {
        const int64_t a = -lag / frames;
        e_.AClockBuffers.fetch_add(a);
        takes_.AddRecordStartBuffer(a);
      }
      e_.AClockBaseMs.store(static_cast<double>(now) - e_.AClockBuffers.load() * bufferMs);
    }
  }
  // 5. The MIDI clock follows the audio by +-1 ms.
  if (playing) {
    const double d = e_.APlayPos.load() / 10.0 - (bufferMs + seq_.song.SongTimeExact() / 10.0);
    e_.ClockCorrection.store(d > 0 ? 1 : (d < 0 ? -1 : 0));
  }
  // 6. The driver's buffers; a closed engine leaves the guard up.
  asio.KeepBuffers(frames, outCount, out);
  if (!e_.EngineOpen() || e_.AEngineClosing.load()) return 0;
  // 7. Inputs, one buffer mixed and submitted.
  WriteAsioRecordedSamples(frames, inCount, in);
  for (WaveOutSlotRec& s : waveOut_)
    if (s.Open) s.FreeCount.fetch_add(1);
  MixAudioBuffer();
  APlay();
  asioGuard_.store(0);
  return 0;
}

// A buffer switch while the slot gate is held: the inputs to the recorder
// only, one switch at a time, on an open engine of this buffer size.
void AudioEngine::RecordHeldAsioInputs(int32_t frames, int32_t inCount, float* const* in) {
  if (in == nullptr || 2 * frames != e_.EngineBufSamples.load()) return;
  int32_t idle = 0;
  if (!asioGuard_.compare_exchange_strong(idle, 1)) return;
  // A closed engine leaves the guard up, as the switch itself does.
  if (!e_.EngineOpen() || e_.AEngineClosing.load()) return;
  if (project_.EngineLayerIndex() == kLiveLayer) {
    const int state = e_.ARecState.load();
    const bool writeOn = state == 2 && e_.AClockBuffers.load() - 1 >= takes_.RecordStartBuffer();
    EngineAsio& asio = Asio();
    for (int input = 0; input < 64 && (state == 1 || state == 2); ++input) {
      const int channel = asio.InputChannelOf(input);
      if (channel < 0 || channel >= inCount || in[channel] == nullptr) continue;
      takes_.RecordInputFloats(input, in[channel], frames, writeOn);
    }
  }
  asioGuard_.store(0);
}

// The ASIO inputs to the monitoring tracks and the recorder.
void AudioEngine::WriteAsioRecordedSamples(int32_t frames, int32_t inCount, float* const* in) {
  if (project_.EngineLayerIndex() != kLiveLayer || in == nullptr) return;
  EngineAsio& asio = Asio();
  const int32_t n = std::min(frames, buf_.Frames);
  const int32_t block = inputRingIndex_.load();
  const int state = e_.ARecState.load();
  const bool writeOn = state == 2 && e_.AClockBuffers.load() - 1 >= takes_.RecordStartBuffer();
  for (int input = 0; input < 64; ++input) {
    const int channel = asio.InputChannelOf(input);
    if (channel < 0 || channel >= inCount || in[channel] == nullptr) continue;
    for (int t = 0; t < kAudioTrackCount; ++t) {
      float* ring = buf_.Input[static_cast<size_t>(t)].get();
      if (ring == nullptr || !trackActive_[static_cast<size_t>(t)]) continue;
      const MixTrackShared& v = project_.Mix().Track(t);
      if (!(v.Flags.load() & ATF_MONITOR) || v.Input.load() != input) continue;
      std::copy_n(in[channel], n, ring + static_cast<size_t>(block) * buf_.Frames);
      buf_.InputFilled[static_cast<size_t>(t)][static_cast<size_t>(block)].store(1, std::memory_order_release);
    }
    if (state == 1 || state == 2) takes_.RecordInputFloats(input, in[channel], frames, writeOn);
  }
}

}  // namespace tw
