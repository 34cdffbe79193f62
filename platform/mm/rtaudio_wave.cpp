#include "platform/mm/rtaudio_wave.h"

#include <alsa/asoundlib.h>
#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/mm/frame_resampler.h"
#include "platform/mm/wave_devices.h"

namespace tw {

namespace {

// RtAudio reports through this instead of printing: nothing to do, the call
// that failed answers for itself.
void QuietAudioErrors(RtAudioError::Type, const std::string&) {}

// ALSA's library prints its complaints (no card 0 ...) unless told not to.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

struct RtAudioApiOf {
  RtAudio::Api api;
  const char* label;
};
constexpr RtAudioApiOf kRtAudioApis[] = {{RtAudio::LINUX_ALSA, "ALSA: "}, {RtAudio::LINUX_PULSE, "Pulse: "}, {RtAudio::UNIX_JACK, "JACK: "}};

bool RtAudioCompiled(RtAudio::Api api) {
  std::vector<RtAudio::Api> apis;
  RtAudio::getCompiledApi(apis);
  for (RtAudio::Api a : apis) {
    if (a == api) return true;
  }
  return false;
}

std::unique_ptr<RtAudio> MakeRtAudio(RtAudio::Api api) {
  try {
    auto audio = std::make_unique<RtAudio>(api);
    audio->showWarnings(false);
    return audio;
  } catch (const RtAudioError&) {
    return nullptr;
  }
}

// The devices of one API with outputs (output) or inputs: their names and indexes.
std::vector<std::pair<std::string, unsigned>> RtAudioDevicesOf(RtAudio& audio, bool output) {
  std::vector<std::pair<std::string, unsigned>> found;
  try {
    const unsigned count = audio.getDeviceCount();
    for (unsigned i = 0; i < count; ++i) {
      const RtAudio::DeviceInfo info = audio.getDeviceInfo(i);
      if (!info.probed) continue;
      if ((output ? info.outputChannels : info.inputChannels) < 1) continue;
      found.emplace_back(info.name, i);
    }
  } catch (const RtAudioError&) {
  }
  return found;
}

// The rate a device runs at for a format of the given rate: that rate when
// the device takes it (or says nothing of its rates), else the device's own
// (a JACK server runs at its rate only), else the nearest it has.
unsigned DeviceRateFor(const RtAudio::DeviceInfo& info, unsigned rate) {
  if (info.sampleRates.empty()) return rate;
  for (unsigned r : info.sampleRates) {
    if (r == rate) return rate;
  }
  if (info.preferredSampleRate > 0) return info.preferredSampleRate;
  unsigned best = info.sampleRates.front();
  for (unsigned r : info.sampleRates) {
    if ((r > rate ? r - rate : rate - r) < (best > rate ? best - rate : rate - best)) best = r;
  }
  return best;
}

// One PCM sample of 16 or 24 bits (little-endian) as a float of full scale 1.
float PcmToFloat(const uint8_t* p, int bits) {
  if (bits == 24) {
    const uint32_t u = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    return static_cast<float>(static_cast<int32_t>(u << 8) >> 8) / 8388608.0f;
  }
  return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8))) / 32768.0f;
}

// A float sample to 16 or 24-bit PCM, rounded and saturated.
void FloatToPcm(float v, int bits, uint8_t* p) {
  const double scale = bits == 24 ? 8388608.0 : 32768.0;
  double q = std::nearbyint(static_cast<double>(v) * scale);
  if (!(q >= -scale)) q = -scale;  // NaN too
  if (q > scale - 1.0) q = scale - 1.0;
  const auto u = static_cast<uint32_t>(static_cast<int32_t>(q));
  for (int i = 0; i < bits / 8; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// The headers a device holds, in order: queued by the one thread that writes
// at a time (never waiting), taken by the stream's callback.
class RtHeaderRing {
 public:
  static constexpr uint64_t kSize = 256;
  bool Push(WaveHeader* h) {
    const uint64_t t = tail_.load(std::memory_order_relaxed);
    if (t - head_.load(std::memory_order_acquire) >= kSize) return false;
    slots_[t % kSize] = h;
    tail_.store(t + 1, std::memory_order_release);
    return true;
  }
  WaveHeader* Pop() {
    const uint64_t h = head_.load(std::memory_order_relaxed);
    if (h == tail_.load(std::memory_order_acquire)) return nullptr;
    WaveHeader* header = slots_[h % kSize];
    head_.store(h + 1, std::memory_order_release);
    return header;
  }

 private:
  std::array<WaveHeader*, kSize> slots_{};
  std::atomic<uint64_t> head_{0};
  std::atomic<uint64_t> tail_{0};
};

// One stream of a device, of either direction. Open, Reset and Close run on
// the program's threads one at a time; the callback on RtAudio's thread.
class RtAudioStream {
 public:
  RtAudioStream(RtAudio::Api api, std::string deviceName, bool output)
      : api_(api), deviceName_(std::move(deviceName)), output_(output) {}

  int Open(const WaveFormat& format, WaveDoneProc done, void* context, RtAudioCallback callback, void* user) {
    if (!IsPlayableWaveFormat(format)) return WAVERR_BADFORMAT;
    std::lock_guard lock(mutex_);
    if (audio_ && audio_->isStreamOpen()) return WAVE_ALLOCATED;
    audio_ = MakeRtAudio(api_);
    if (!audio_) return WAVE_ERROR;
    int index = -1;
    for (const auto& [name, i] : RtAudioDevicesOf(*audio_, output_)) {
      if (name == deviceName_) index = static_cast<int>(i);
    }
    unsigned rate = format.samplesPerSec;
    try {
      if (index >= 0) rate = DeviceRateFor(audio_->getDeviceInfo(static_cast<unsigned>(index)), rate);
    } catch (const RtAudioError&) {
      index = -1;
    }
    if (index < 0) {
      audio_.reset();
      return WAVE_ERROR;
    }
    format_ = format;
    done_ = done;
    context_ = context;
    // A device at another rate runs on float frames that the stream
    // converts from or to the format's rate.
    deviceRate_ = rate;
    converting_ = rate != format.samplesPerSec;
    ResetResampler();
    RtAudio::StreamParameters params;
    params.deviceId = static_cast<unsigned>(index);
    params.nChannels = format.channels;
    RtAudio::StreamOptions options;
    options.streamName = "Tonwerk";
    options.numberOfBuffers = 4;
    unsigned frames = 256;
    const RtAudioFormat sampleType =
        converting_ ? RTAUDIO_FLOAT32 : format.bitsPerSample == 24 ? RTAUDIO_SINT24 : RTAUDIO_SINT16;
    try {
      audio_->openStream(output_ ? &params : nullptr, output_ ? nullptr : &params, sampleType, rate, &frames,
                         callback, user, &options, &QuietAudioErrors);
    } catch (const RtAudioError&) {
      audio_.reset();
      return WAVE_ERROR;
    }
    if (!audio_->isStreamOpen()) {
      audio_.reset();
      return WAVE_ERROR;
    }
    return WAVE_NOERROR;
  }

  bool Start() {
    std::lock_guard lock(mutex_);
    if (!audio_ || !audio_->isStreamOpen()) return false;
    try {
      if (!audio_->isStreamRunning()) audio_->startStream();
    } catch (const RtAudioError&) {
      return false;
    }
    return true;
  }

  // Stops the stream: its callback has returned and does not run again.
  void Stop() {
    std::lock_guard lock(mutex_);
    StopLocked();
  }

  void Close() {
    std::lock_guard lock(mutex_);
    StopLocked();
    if (audio_) {
      try {
        if (audio_->isStreamOpen()) audio_->closeStream();
      } catch (const RtAudioError&) {
      }
    }
    audio_.reset();
  }

  bool IsOpen() {
    std::lock_guard lock(mutex_);
    return audio_ && audio_->isStreamOpen();
  }

  // Hands a header back to the program (stream's thread, or a stopped
  // stream's caller).
  void HandBack(WaveHeader* h) { done_(context_, h); }
  const WaveFormat& Format() const { return format_; }
  // Whether the device runs at another rate (float frames through the
  // resampler), set by Open; the resampler is the stream callback's.
  bool Converting() const { return converting_; }
  FrameResampler& Resampler() { return resampler_; }
  // A fresh start of the conversion (the callback stopped or not yet run).
  void ResetResampler() {
    if (!converting_) return;
    const double rate = format_.samplesPerSec;
    resampler_.Reset(format_.channels, output_ ? rate : deviceRate_, output_ ? deviceRate_ : rate);
  }

 private:
  void StopLocked() {
    if (!audio_) return;
    try {
      if (audio_->isStreamRunning()) audio_->abortStream();
    } catch (const RtAudioError&) {
    }
  }

  RtAudio::Api api_;
  std::string deviceName_;
  bool output_;
  std::mutex mutex_;  // the program's open, start, stop and close
  std::unique_ptr<RtAudio> audio_;
  WaveFormat format_;
  WaveDoneProc done_ = nullptr;
  void* context_ = nullptr;
  bool converting_ = false;
  double deviceRate_ = 0;
  FrameResampler resampler_;
};

class RtAudioWaveOut;
class RtAudioWaveIn;

// The devices added, by device number, for the statistics.
struct RtAudioRegistry {
  std::mutex mutex;
  std::vector<std::pair<std::string, RtAudioWaveOut*>> outs;  // listed name
  std::vector<std::pair<std::string, RtAudioWaveIn*>> ins;
};
RtAudioRegistry& RtAudioDevices() {
  static RtAudioRegistry* r = new RtAudioRegistry;  // lives to the end, as the devices do
  return *r;
}

class RtAudioWaveOut final : public WaveOutDevice {
 public:
  RtAudioWaveOut(RtAudio::Api api, std::string listed, std::string deviceName)
      : listed_(std::move(listed)), stream_(api, std::move(deviceName), true) {}

  std::string Name() const override { return listed_; }

  int Open(const WaveFormat& format, WaveDoneProc done, void* context) override {
    current_ = nullptr;
    offset_ = 0;
    started_.store(false);
    buffersPlayed_.store(0);
    framesPlayed_.store(0);
    silentPeriods_.store(0);
    silentFrames_.store(0);
    const int r = stream_.Open(format, done, context, &Callback, this);
    if (r != WAVE_NOERROR) return r;
    if (!stream_.Start()) {
      stream_.Close();
      return WAVE_ERROR;
    }
    return WAVE_NOERROR;
  }

  int Write(WaveHeader* header) override { return ring_.Push(header) ? WAVE_NOERROR : WAVE_ERROR; }

  void Reset() override {
    stream_.Stop();
    if (current_) stream_.HandBack(std::exchange(current_, nullptr));
    while (WaveHeader* h = ring_.Pop()) stream_.HandBack(h);
    offset_ = 0;
    started_.store(false);
    stream_.ResetResampler();
    stream_.Start();
  }

  bool Position(int64_t& frames) override {
    frames = framesPlayed_.load();
    return true;
  }

  void Close() override { stream_.Close(); }

  void Stats(WaveOutStats& s) const {
    s.buffersPlayed = buffersPlayed_.load();
    s.framesPlayed = framesPlayed_.load();
    s.silentPeriods = silentPeriods_.load();
    s.silentFrames = silentFrames_.load();
  }

 private:
  // RtAudio's thread: no allocation, no lock, no log.
  static int Callback(void* out, void* /*in*/, unsigned frames, double, RtAudioStreamStatus, void* user) {
    auto* self = static_cast<RtAudioWaveOut*>(user);
    if (self->stream_.Converting()) {
      self->PlayConverted(static_cast<float*>(out), frames);
    } else {
      self->Play(static_cast<uint8_t*>(out), frames);
    }
    return 0;
  }

  // The device's frames at its own rate, interpolated from the buffers'
  // frames; the position and the statistics count the buffers' frames.
  void PlayConverted(float* out, unsigned frames) {
    const WaveFormat& f = stream_.Format();
    const int channels = f.channels;
    const int bytes = f.bitsPerSample / 8;
    int64_t played = 0, silent = 0;
    auto next = [&](float* frame) {
      if (current_ == nullptr) {
        current_ = ring_.Pop();
        offset_ = 0;
        if (current_ == nullptr) {
          if (started_.load(std::memory_order_relaxed)) ++silent;
          return;  // silence
        }
        started_.store(true, std::memory_order_relaxed);
      }
      for (int c = 0; c < channels; ++c) frame[c] = PcmToFloat(current_->data + offset_ + c * bytes, f.bitsPerSample);
      offset_ += f.blockAlign;
      ++played;
      if (offset_ + f.blockAlign > current_->bufferLength) {
        framesPlayed_.fetch_add(played);
        played = 0;
        WaveHeader* done = std::exchange(current_, nullptr);
        buffersPlayed_.fetch_add(1);
        stream_.HandBack(done);
      }
    };
    FrameResampler& r = stream_.Resampler();
    for (unsigned i = 0; i < frames; ++i) r.Pull(out + static_cast<size_t>(i) * channels, next);
    if (played > 0) framesPlayed_.fetch_add(played);
    if (silent > 0) {
      silentPeriods_.fetch_add(1);
      silentFrames_.fetch_add(silent);
    }
  }

  void Play(uint8_t* out, unsigned frames) {
    const size_t block = stream_.Format().blockAlign;
    size_t need = static_cast<size_t>(frames) * block;
    size_t played = 0;
    while (need > 0) {
      if (current_ == nullptr) {
        current_ = ring_.Pop();
        offset_ = 0;
        if (current_ == nullptr) break;
        started_.store(true, std::memory_order_relaxed);
      }
      const size_t n = std::min<size_t>(need, current_->bufferLength - offset_);
      std::memcpy(out, current_->data + offset_, n);
      out += n;
      need -= n;
      played += n;
      offset_ += n;
      if (offset_ >= current_->bufferLength) {
        framesPlayed_.fetch_add(static_cast<int64_t>(played / block));
        played = 0;
        WaveHeader* done = std::exchange(current_, nullptr);
        buffersPlayed_.fetch_add(1);
        stream_.HandBack(done);
      }
    }
    if (played > 0) framesPlayed_.fetch_add(static_cast<int64_t>(played / block));
    if (need > 0) {
      std::memset(out, 0, need);
      if (started_.load(std::memory_order_relaxed)) {
        silentPeriods_.fetch_add(1);
        silentFrames_.fetch_add(static_cast<int64_t>(need / block));
      }
    }
  }

  std::string listed_;
  RtAudioStream stream_;
  RtHeaderRing ring_;
  // The stream's thread alone while it runs (and the program's after it stopped).
  WaveHeader* current_ = nullptr;
  size_t offset_ = 0;
  std::atomic<bool> started_{false};
  std::atomic<int64_t> buffersPlayed_{0};
  std::atomic<int64_t> framesPlayed_{0};
  std::atomic<int64_t> silentPeriods_{0};
  std::atomic<int64_t> silentFrames_{0};
};

class RtAudioWaveIn final : public WaveInDevice {
 public:
  RtAudioWaveIn(RtAudio::Api api, std::string listed, std::string deviceName)
      : listed_(std::move(listed)), stream_(api, std::move(deviceName), false) {}

  std::string Name() const override { return listed_; }

  int Open(const WaveFormat& format, WaveDoneProc done, void* context) override {
    current_ = nullptr;
    offset_ = 0;
    lost_ = 0;
    capturing_.store(false);
    buffersFilled_.store(0);
    framesCaptured_.store(0);
    framesLost_.store(0);
    const int r = stream_.Open(format, done, context, &Callback, this);
    if (r != WAVE_NOERROR) return r;
    // The stream runs from the open on; frames count from Start.
    return stream_.Start() ? WAVE_NOERROR : (stream_.Close(), WAVE_ERROR);
  }

  int AddBuffer(WaveHeader* header) override {
    header->bytesRecorded.store(0);
    return ring_.Push(header) ? WAVE_NOERROR : WAVE_ERROR;
  }
  void Start() override { capturing_.store(true); }
  void Stop() override { capturing_.store(false); }

  void Reset() override {
    capturing_.store(false);
    stream_.Stop();
    if (current_) {
      current_->bytesRecorded.store(static_cast<uint32_t>(offset_));
      stream_.HandBack(std::exchange(current_, nullptr));
    }
    while (WaveHeader* h = ring_.Pop()) stream_.HandBack(h);
    offset_ = 0;
    lost_ = 0;
    stream_.ResetResampler();
    stream_.Start();
  }

  bool Position(int64_t& frames) override {
    frames = framesCaptured_.load() + framesLost_.load();
    return true;
  }

  void Close() override { stream_.Close(); }

  void Stats(WaveInStats& s) const {
    s.buffersFilled = buffersFilled_.load();
    s.framesCaptured = framesCaptured_.load();
    s.framesLost = framesLost_.load();
  }

 private:
  static int Callback(void* /*out*/, void* in, unsigned frames, double, RtAudioStreamStatus, void* user) {
    auto* self = static_cast<RtAudioWaveIn*>(user);
    if (self->stream_.Converting()) {
      self->CaptureConverted(static_cast<const float*>(in), frames);
    } else {
      self->Capture(static_cast<const uint8_t*>(in), frames);
    }
    return 0;
  }

  // The device's frames at its own rate, interpolated to the buffers' rate.
  void CaptureConverted(const float* in, unsigned frames) {
    if (!capturing_.load(std::memory_order_relaxed) || in == nullptr) return;
    const WaveFormat& f = stream_.Format();
    const int channels = f.channels;
    const int bytes = f.bitsPerSample / 8;
    int64_t captured = 0, lost = 0;
    auto emit = [&](const float* frame) {
      if (current_ == nullptr && !NextBuffer()) {
        ++lost;
        return;
      }
      for (int c = 0; c < channels; ++c) FloatToPcm(frame[c], f.bitsPerSample, current_->data + offset_ + c * bytes);
      offset_ += f.blockAlign;
      ++captured;
      if (offset_ + f.blockAlign > current_->bufferLength) {
        current_->bytesRecorded.store(static_cast<uint32_t>(offset_));
        buffersFilled_.fetch_add(1);
        framesCaptured_.fetch_add(captured);
        captured = 0;
        stream_.HandBack(std::exchange(current_, nullptr));
      }
    };
    FrameResampler& r = stream_.Resampler();
    for (unsigned i = 0; i < frames; ++i) r.Push(in + static_cast<size_t>(i) * channels, emit);
    if (captured > 0) framesCaptured_.fetch_add(captured);
    if (lost > 0) {
      framesLost_.fetch_add(lost);
      lost_ += lost;
    }
  }

  void Capture(const uint8_t* in, unsigned frames) {
    if (!capturing_.load(std::memory_order_relaxed) || in == nullptr) return;
    const size_t block = stream_.Format().blockAlign;
    size_t left = static_cast<size_t>(frames) * block;
    while (left > 0) {
      if (current_ == nullptr && !NextBuffer()) break;
      const size_t n = std::min<size_t>(left, current_->bufferLength - offset_);
      std::memcpy(current_->data + offset_, in, n);
      in += n;
      left -= n;
      offset_ += n;
      framesCaptured_.fetch_add(static_cast<int64_t>(n / block));
      if (offset_ >= current_->bufferLength) {
        current_->bytesRecorded.store(static_cast<uint32_t>(offset_));
        buffersFilled_.fetch_add(1);
        stream_.HandBack(std::exchange(current_, nullptr));
      }
    }
    if (left > 0) {
      framesLost_.fetch_add(static_cast<int64_t>(left / block));
      lost_ += static_cast<int64_t>(left / block);
    }
  }

  // The next queued buffer becomes the current one, told how many frames
  // found none before it; false when none is queued.
  bool NextBuffer() {
    current_ = ring_.Pop();
    offset_ = 0;
    if (current_ == nullptr) return false;
    current_->framesLost.store(static_cast<uint32_t>(std::min<int64_t>(lost_, UINT32_MAX)));
    lost_ = 0;
    return true;
  }

  std::string listed_;
  RtAudioStream stream_;
  RtHeaderRing ring_;
  WaveHeader* current_ = nullptr;
  size_t offset_ = 0;
  int64_t lost_ = 0;  // frames lost since the current buffer was taken (the callback's)
  std::atomic<bool> capturing_{false};
  std::atomic<int64_t> buffersFilled_{0};
  std::atomic<int64_t> framesCaptured_{0};
  std::atomic<int64_t> framesLost_{0};
};

}  // namespace

std::string CutDeviceName(const std::string& name, size_t chars) {
  // A character starts at every byte that is no continuation byte.
  size_t count = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if ((static_cast<uint8_t>(name[i]) & 0xC0) == 0x80) continue;
    if (count == chars) return name.substr(0, i);
    ++count;
  }
  return name;
}

int AddSystemWaveDevices() {
  RtAudioRegistry& r = RtAudioDevices();
  std::lock_guard lock(r.mutex);
  snd_lib_error_set_handler(&QuietAlsa);
  int added = 0;
  for (const RtAudioApiOf& a : kRtAudioApis) {
    if (!RtAudioCompiled(a.api)) continue;
    std::unique_ptr<RtAudio> audio = MakeRtAudio(a.api);
    if (!audio) continue;
    for (bool output : {true, false}) {
      for (const auto& [name, index] : RtAudioDevicesOf(*audio, output)) {
        const std::string listed = CutDeviceName(a.label + name, kWaveDeviceNameChars);
        bool known = false;
        if (output) {
          for (const auto& o : r.outs) known |= o.first == listed;
          if (known) continue;
          auto d = std::make_unique<RtAudioWaveOut>(a.api, listed, name);
          r.outs.emplace_back(listed, d.get());
          AddWaveOutDevice(std::move(d));
        } else {
          for (const auto& i : r.ins) known |= i.first == listed;
          if (known) continue;
          auto d = std::make_unique<RtAudioWaveIn>(a.api, listed, name);
          r.ins.emplace_back(listed, d.get());
          AddWaveInDevice(std::move(d));
        }
        ++added;
      }
    }
  }
  return added;
}

bool GetRtAudioWaveOutStats(int device, WaveOutStats& stats) {
  const std::string name = waveOutGetDevName(device);
  RtAudioRegistry& r = RtAudioDevices();
  std::lock_guard lock(r.mutex);
  for (const auto& [listed, d] : r.outs) {
    if (listed == name) {
      d->Stats(stats);
      return true;
    }
  }
  return false;
}

bool GetRtAudioWaveInStats(int device, WaveInStats& stats) {
  const std::string name = waveInGetDevName(device);
  RtAudioRegistry& r = RtAudioDevices();
  std::lock_guard lock(r.mutex);
  for (const auto& [listed, d] : r.ins) {
    if (listed == name) {
      d->Stats(stats);
      return true;
    }
  }
  return false;
}

}  // namespace tw
