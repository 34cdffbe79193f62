/*
 * Virtual wave devices driven by the program's millisecond clock rather than by hardware. Writers
 * push headers into a per-device ring without taking a lock. A pump, either a detached thread or a
 * caller's own thread, runs PumpAt on every device with one shared "now". An output hands a buffer
 * back once the buffer's frames have had time to play, and can append those frames to a WAV
 * capture file. An input, once started, fills each waiting buffer from silence, a sine tone or a
 * WAV file read at open, and counts the frames that pass while no buffer waits. The pump thread is
 * started by a device open and leaves once no device is open or pumping is switched off.
 */
#include "platform/mm/virtual_wave.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/mm/mm_time.h"
#include "platform/mm/wave_devices.h"
#include "platform/os/byte_io.h"
#include "platform/os/wave_header.h"

namespace tw {

namespace {

// ---------------------------------------------------------------- WAV files

void PutLe(uint8_t* p, uint32_t v, int bytes) {
  // Writes the low `bytes` bytes of v, least significant first. For example, v = 0x123456 with
  // bytes = 3 gives 56 34 12.
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLe(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  // The inverse of PutLe: the bytes 56 34 12 read back as 0x123456, with no sign extension.
  for (int i = 0; i < bytes; ++i) v |= uint32_t{p[i]} << (8 * i);
  return v;
}

// A PCM WAV file written as the frames arrive; its sizes are patched when
// it is closed.
class WavCaptureFile {
 public:
  bool Open(const std::string& path, const WaveFormat& f) {
    // Closing first means that reopening finishes the previous file, including its final header.
    Close();
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) return false;
    format_ = f;
    dataBytes_ = 0;
    // At this point the header still says zero data bytes; Close rewrites it with the real size.
    // If the header cannot be written, the file is closed and Open fails.
    const ByteWriter h = Header();
    if (std::fwrite(h.Data().data(), 1, h.Size(), file_) != h.Size()) Close();
    return file_ != nullptr;
  }
  void Append(const uint8_t* data, size_t n) {
    if (file_ == nullptr || n == 0) return;
    // A chunk that would cross the limit is dropped whole, so the 32-bit size fields in the header
    // stay representable.
    if (dataBytes_ + n > 0xFFFFFF00u) return;  // a WAV file holds less than 4 GB
    // Adds fwrite's own count, so after a short write the header's size still matches what is in
    // the file.
    dataBytes_ += static_cast<uint32_t>(std::fwrite(data, 1, n, file_));
  }
  void Close() {
    if (file_ == nullptr) return;
    const ByteWriter h = Header();
    // Rewrites the header in place with the final data size. If the seek fails, the file keeps its
    // placeholder sizes.
    if (std::fseek(file_, 0, SEEK_SET) == 0) std::fwrite(h.Data().data(), 1, h.Size(), file_);
    std::fclose(file_);
    file_ = nullptr;
  }

 private:
  // The header for the frames so far (the device's formats are all PCM).
  ByteWriter Header() const {
    WaveFormatFields f;
    f.tag = format_.formatTag;
    f.channels = format_.channels;
    f.rate = format_.samplesPerSec;
    f.bytesPerSec = format_.avgBytesPerSec;
    f.blockAlign = format_.blockAlign;
    f.bits = format_.bitsPerSample;
    ByteWriter w;
    PutWaveHeader(w, f, dataBytes_);
    return w;
  }

  std::FILE* file_ = nullptr;
  WaveFormat format_;
  uint32_t dataBytes_ = 0;
};

// The frames of a PCM WAV file (plain or extensible; 8, 16 or 24 bits, 1 to
// 16 channels) as floats, channel by channel; empty when the file cannot be
// read.
struct WavFrames {
  int channels = 0;
  std::vector<float> samples;  // interleaved
  int64_t Frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

WavFrames ReadWavFrames(const std::string& path) {
  WavFrames out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  std::vector<uint8_t> bytes;
  uint8_t block[65536];
  size_t n = 0;
  // Reads in 64 KiB blocks and stops once the buffer has reached 1 GiB. The check runs after each
  // read, so the buffer can exceed that by less than one block.
  while ((n = std::fread(block, 1, sizeof block, f)) > 0 && bytes.size() < (size_t{1} << 30))
    bytes.insert(bytes.end(), block, block + n);
  std::fclose(f);
  TWaveHeader h;
  if (!ReadWaveHeader(bytes, h)) return out;
  const int channels = h.Channels;
  const int bits = h.BitsPerSample;
  if (h.FmtId[0] == '\0' || h.SubFormatTag != kWaveTagPcm || channels < 1 || channels > 16 ||
      (bits != 8 && bits != 16 && bits != 24))
    return out;
  const int width = bits / 8;
  // The count is rounded down to whole samples and then, below, to whole frames. For example, 1003
  // data bytes of 16-bit stereo give 501 samples, kept as 500 samples, which is 250 frames.
  const size_t count = static_cast<size_t>(h.DataBytes) / static_cast<size_t>(width);
  out.channels = channels;
  out.samples.resize(count / static_cast<size_t>(channels) * static_cast<size_t>(channels));
  const uint8_t* p = bytes.data() + h.DataOffset;
  for (size_t i = 0; i < out.samples.size(); ++i, p += width) {
    if (bits == 8) {
      // 8-bit PCM is unsigned with 128 as zero, so 0 maps to -1.0 and 255 maps to 0.9921875.
      out.samples[i] = (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    } else if (bits == 16) {
      out.samples[i] = static_cast<float>(static_cast<int16_t>(GetLe(p, 2))) / 32768.0f;
    } else {
      // Shifting left by 8 and then arithmetically right by 8 sign-extends the 24-bit value, so
      // 0xFFFFFF becomes -1.
      const int32_t s = static_cast<int32_t>(GetLe(p, 3) << 8) >> 8;
      out.samples[i] = static_cast<float>(s) / 8388608.0f;
    }
  }
  return out;
}

// One sample in the device's width, saturated.
void StoreSample(uint8_t* p, int bits, float x) {
  if (bits == 24) {
    // Scales by 2^23, rounds to nearest and saturates. For example, 1.0 gives 8388608, which is
    // clamped to 8388607.
    const double q = std::clamp(std::nearbyint(static_cast<double>(x) * 8388608.0), -8388608.0, 8388607.0);
    PutLe(p, static_cast<uint32_t>(static_cast<int32_t>(q)), 3);
  } else {
    // Only 16 and 24 bits reach StoreSample, because IsPlayableWaveFormat admits no other widths.
    const double q = std::clamp(std::nearbyint(static_cast<double>(x) * 32768.0), -32768.0, 32767.0);
    PutLe(p, static_cast<uint32_t>(static_cast<int32_t>(q)), 2);
  }
}

// ---------------------------------------------------------------- the queue

// The headers a device holds, in order: written by the one thread that
// queues (never waiting), taken by the pump.
class HeaderQueue {
 public:
  // head_ and tail_ are ever-growing 64-bit counters, and each indexes the ring modulo 256. The
  // queue is full when tail - head reaches 256, at which point Push returns false and the write
  // fails.
  static constexpr uint64_t kSize = 256;
  struct Entry {
    WaveHeader* header = nullptr;
    double queuedMs = 0;
  };
  bool Push(WaveHeader* h, double nowMs) {
    const uint64_t t = tail_.load(std::memory_order_relaxed);
    // The acquire load of head_ pairs with Pop's release store, so a slot is reused only after the
    // consumer has finished reading it.
    if (t - head_.load(std::memory_order_acquire) >= kSize) return false;
    entries_[t % kSize] = {h, nowMs};
    // The release store publishes the new entry to the acquire load in Front.
    tail_.store(t + 1, std::memory_order_release);
    return true;
  }
  // The returned pointer stays valid until Pop. Front and Pop are called only by code that holds
  // the owning device's mutex_.
  const Entry* Front() const {
    const uint64_t h = head_.load(std::memory_order_relaxed);
    if (h == tail_.load(std::memory_order_acquire)) return nullptr;
    return &entries_[h % kSize];
  }
  void Pop() { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

 private:
  std::array<Entry, kSize> entries_{};
  std::atomic<uint64_t> head_{0};
  std::atomic<uint64_t> tail_{0};
};

// The clock is turned into a double so that start and end times can carry fractions of a
// millisecond.
double NowMs() { return static_cast<double>(timeGetTime()); }

// ---------------------------------------------------------------- the pump

class VirtualWaveOut;
class VirtualWaveIn;

struct WavePumpState {
  std::mutex mutex;  // the thread's start and end
  // The number of virtual devices currently open.
  std::atomic<int> open{0};
  std::atomic<bool> threadOn{true};
  // True from the launch of the thread until its loop returns. It is read and written only under
  // mutex.
  bool running = false;
  std::vector<VirtualWaveOut*> outs;
  std::vector<VirtualWaveIn*> ins;
};

WavePumpState& Pump() {
  // The state is allocated on the heap and never freed, so the pump outlives static destruction.
  static WavePumpState* state = new WavePumpState;  // lives to the end, as the devices do
  return *state;
}

void PumpAllDevices();

void WavePumpLoop() {
  WavePumpState& s = Pump();
  for (;;) {
    // The fast path checks without the lock. The decision to stop is re-checked under mutex: a
    // device that opened in between has already raised open, so either this re-check sees it and
    // keeps pumping, or EnsurePumpThread sees running false and launches a new thread.
    if (s.threadOn.load() && s.open.load() > 0) {
      PumpAllDevices();
      SleepMs(1);
      continue;
    }
    std::lock_guard lock(s.mutex);
    if (s.threadOn.load() && s.open.load() > 0) continue;
    s.running = false;
    return;
  }
}

void EnsurePumpThread() {
  WavePumpState& s = Pump();
  std::lock_guard lock(s.mutex);
  // Does nothing when pumping is switched off, when no device is open, or when a thread is already
  // running.
  if (!s.threadOn.load() || s.open.load() == 0 || s.running) return;
  s.running = true;
  // The thread ends by itself once no device is open (running tells a new
  // open whether one still pumps); nobody waits for it.
  std::thread(WavePumpLoop).detach();
}

void DeviceOpened() {
  // The count is raised before EnsurePumpThread, so a thread that is about to exit sees the new
  // open in its locked re-check.
  Pump().open.fetch_add(1);
  EnsurePumpThread();
}

// Closing never stops the thread directly; the loop notices that open has reached zero.
void DeviceClosed() { Pump().open.fetch_sub(1); }

// ---------------------------------------------------------------- either direction

// What a virtual device of either direction keeps while open, and its open,
// close and hand-back of every queued header, all under its lock.
class VirtualWaveDevice {
 protected:
  // Opens for the format; begin() sets what the direction starts a new open
  // with. WAVE_NOERROR, WAVERR_BADFORMAT or WAVE_ALLOCATED.
  template <class Begin>
  int OpenWith(const WaveFormat& format, WaveDoneProc done, void* context, Begin begin) {
    // The format is checked before the lock, so a refused format leaves the device's state
    // untouched.
    if (!IsPlayableWaveFormat(format)) return WAVERR_BADFORMAT;
    {
      std::lock_guard lock(mutex_);
      if (open_) return WAVE_ALLOCATED;
      format_ = format;
      // rate_ is a copy kept for Position and Start, which read it without holding the device's
      // lock.
      rate_.store(static_cast<double>(format.samplesPerSec));
      done_ = done;
      context_ = context;
      // begin runs under the lock and before open_ is set, so the pump, which skips closed
      // devices, never sees a half-initialized open.
      begin();
      open_ = true;
    }
    DeviceOpened();
    return WAVE_NOERROR;
  }
  // Closes an open device; end() lets go of what the direction holds.
  template <class End>
  void CloseWith(End end) {
    {
      std::lock_guard lock(mutex_);
      // Closing a device that is not open is a no-op and does not lower the open count, so the
      // count stays in step with the opens.
      if (!open_) return;
      open_ = false;
      end();
    }
    DeviceClosed();
  }
  // Hands every queued header back, in order, each first through each();
  // the caller holds the lock.
  template <class Each>
  void HandBackQueued(Each each) {
    // Each header is popped before its callbacks run, so the callback sees it out of the queue.
    // done_ is called with the device lock held.
    while (const HeaderQueue::Entry* e = queue_.Front()) {
      WaveHeader* h = e->header;
      queue_.Pop();
      each(h);
      done_(context_, h);
    }
  }

  std::mutex mutex_;  // the pump against open, reset and close
  bool open_ = false;
  WaveFormat format_;
  WaveDoneProc done_ = nullptr;
  void* context_ = nullptr;
  HeaderQueue queue_;
  std::atomic<double> rate_{44100};  // for Position, which reads it from any thread
};

// ---------------------------------------------------------------- output

class VirtualWaveOut final : public WaveOutDevice, private VirtualWaveDevice {
 public:
  explicit VirtualWaveOut(int index) : index_(index) {}

  std::string Name() const override { return "Virtual Wave Out " + std::to_string(index_ + 1); }

  int Open(const WaveFormat& format, WaveDoneProc done, void* context) override {
    return OpenWith(format, done, context, [&] {
      // A far-past end time makes the first buffer start at its own write time, because PumpAt
      // takes the later of the two.
      prevEndMs_ = -1e300;
      headStarted_.store(false);
      framesDone_.store(0);
      buffersDone_.store(0);
      // The capture file is opened with the path set before this open, so changing the path
      // affects only later opens.
      if (!capturePath_.empty()) capture_.Open(capturePath_, format);
    });
  }

  int Write(WaveHeader* header) override {
    // Takes no lock. The write time recorded here becomes the buffer's start time if the device
    // had run dry. The call fails when 256 headers are already queued.
    return queue_.Push(header, NowMs()) ? WAVE_NOERROR : WAVE_ERROR;
  }

  void Reset() override {
    std::lock_guard lock(mutex_);
    if (holdOnReset_.load()) return;  // they come back as played
    HandBackQueued([](WaveHeader*) {});
    headStarted_.store(false);
    // Any later buffer is then timed from no earlier than the reset.
    prevEndMs_ = NowMs();
  }

  bool Position(int64_t& frames) override {
    int64_t f = framesDone_.load();
    if (headStarted_.load()) {
      // Example: the head buffer started at 1000 ms at 48000 Hz, and it is now 1010 ms, so 480
      // frames of it have played. That count is clamped to the buffer's length and added to the
      // frames of buffers already handed back.
      const double played = (NowMs() - headStartMs_.load()) * rate_.load() / 1000.0;
      f += std::clamp<int64_t>(static_cast<int64_t>(std::floor(played)), 0, headFrames_.load());
    }
    frames = f;
    return true;
  }

  void Close() override {
    CloseWith([&] { capture_.Close(); });
  }

  // The pump: hands back every buffer whose frames have been played by now.
  void PumpAt(double nowMs) {
    std::lock_guard lock(mutex_);
    if (!open_) return;
    const double rate = format_.samplesPerSec;
    while (const HeaderQueue::Entry* e = queue_.Front()) {
      WaveHeader* h = e->header;
      // Trailing bytes that do not fill a whole frame are neither timed nor captured.
      const int64_t frames = h->bufferLength / format_.blockAlign;
      if (!headStarted_.load()) {
        // A buffer starts at the later of the previous buffer's end and its own write time. If the
        // previous buffer ended at 500 and this one was written at 480, it starts at 500; if it
        // was written at 700, it starts at 700.
        headStartMs_.store(std::max(prevEndMs_, e->queuedMs));
        headFrames_.store(frames);
        headStarted_.store(true);
      }
      // Example: 4800 frames at 48000 Hz end 100 ms after the buffer's start.
      const double endMs = headStartMs_.load() + static_cast<double>(frames) * 1000.0 / rate;
      // A buffer that has not finished stays at the head with headStarted_ set, so Position can
      // interpolate within it.
      if (endMs > nowMs) break;
      capture_.Append(h->data, static_cast<size_t>(frames) * format_.blockAlign);
      prevEndMs_ = endMs;
      queue_.Pop();
      headStarted_.store(false);
      framesDone_.fetch_add(frames);
      buffersDone_.fetch_add(1);
      // done_ runs with mutex_ held, so a callback that reaches this device's Reset or Close on
      // the same thread would block.
      done_(context_, h);
    }
  }

  // The path is read by the next Open; an open device keeps capturing to the file it already has.
  void SetCapture(const std::string& path) {
    std::lock_guard lock(mutex_);
    capturePath_ = path;
  }
  int64_t FramesPlayed() const { return framesDone_.load(); }
  int64_t BuffersPlayed() const { return buffersDone_.load(); }
  void SetHoldOnReset(bool on) { holdOnReset_.store(on); }

 private:
  const int index_;
  double prevEndMs_ = -1e300;
  std::atomic<bool> headStarted_{false};
  std::atomic<double> headStartMs_{0};
  std::atomic<int64_t> headFrames_{0};
  std::atomic<int64_t> framesDone_{0};
  std::atomic<int64_t> buffersDone_{0};
  std::atomic<bool> holdOnReset_{false};
  std::string capturePath_;
  WavCaptureFile capture_;
};

// ---------------------------------------------------------------- input

class VirtualWaveIn final : public WaveInDevice, private VirtualWaveDevice {
 public:
  explicit VirtualWaveIn(int index) : index_(index) {}

  std::string Name() const override { return "Virtual Wave In " + std::to_string(index_ + 1); }

  int Open(const WaveFormat& format, WaveDoneProc done, void* context) override {
    // The source file is read before the lock is taken: the pump, which hands
    // back every device's buffers in turn, waits on that lock.
    WavFrames file;
    if (IsPlayableWaveFormat(format)) {
      VirtualWaveInSource source;
      {
        std::lock_guard lock(mutex_);
        // The source is copied under the lock so that a concurrent SetSource is seen whole. If
        // OpenWith then refuses the open, the file that was read is discarded.
        source = source_;
      }
      // An unreadable file yields no frames, so the input captures silence.
      if (source.kind == VirtualWaveSource::kFile) file = ReadWavFrames(source.path);
    }
    return OpenWith(format, done, context, [&] {
      started_.store(false);
      nextFrame_.store(0);
      lost_ = 0;
      file_ = std::move(file);
    });
  }

  int AddBuffer(WaveHeader* header) override { return queue_.Push(header, NowMs()) ? WAVE_NOERROR : WAVE_ERROR; }

  void Start() override {
    std::lock_guard lock(mutex_);
    if (started_.load()) return;
    // The start time is back-dated by the frames already delivered, so after Stop and then Start
    // the frame count resumes from nextFrame_. For example, 48000 frames at 48 kHz give startMs =
    // now - 1000. Frames that pass while the device is stopped are not counted as lost.
    startMs_.store(NowMs() - static_cast<double>(nextFrame_.load()) * 1000.0 / rate_.load());
    started_.store(true);
  }

  void Stop() override {
    std::lock_guard lock(mutex_);
    // Queued buffers stay queued and are filled once the device is started again.
    started_.store(false);
  }

  void Reset() override {
    std::lock_guard lock(mutex_);
    started_.store(false);
    lost_ = 0;
    // Every buffer comes back empty. nextFrame_ is left alone, so the position does not go back.
    HandBackQueued([](WaveHeader* h) { h->bytesRecorded.store(0); });
  }

  bool Position(int64_t& frames) override {
    // While the device is started, the position is the number of frames elapsed on its clock;
    // while stopped, it is the frames already delivered.
    frames = started_.load() ? CapturedBy(NowMs()) : nextFrame_.load();
    return true;
  }

  void Close() override {
    WavFrames released;  // freed after the lock is let go
    CloseWith([&] {
      started_.store(false);
      // Moves the file's memory out, so its destructor runs after the lock is released.
      released = std::move(file_);
      file_ = WavFrames{};
    });
  }

  void PumpAt(double nowMs) {
    std::lock_guard lock(mutex_);
    if (!open_ || !started_.load()) return;
    const int64_t captured = CapturedBy(nowMs);
    const HeaderQueue::Entry* e = queue_.Front();
    if (e == nullptr) {
      // Nobody took them: lost, and the next buffer says how many.
      lost_ += std::max<int64_t>(captured - nextFrame_.load(), 0);
      nextFrame_.store(std::max(nextFrame_.load(), captured));
      return;
    }
    for (; e != nullptr; e = queue_.Front()) {
      WaveHeader* h = e->header;
      const int64_t frames = h->bufferLength / format_.blockAlign;
      const int64_t first = nextFrame_.load();
      // A buffer comes back only once all its frames have elapsed: a 480-frame buffer that starts
      // at 1480 waits until captured reaches 1960.
      if (first + frames > captured) break;
      Fill(h, first, frames);
      h->bytesRecorded.store(static_cast<uint32_t>(frames * format_.blockAlign));
      // The lost count saturates at UINT32_MAX and is reset once a buffer has reported it.
      h->framesLost.store(static_cast<uint32_t>(std::min<int64_t>(lost_, UINT32_MAX)));
      lost_ = 0;
      nextFrame_.store(first + frames);
      queue_.Pop();
      done_(context_, h);
    }
  }

  void SetSource(const VirtualWaveInSource& source) {
    std::lock_guard lock(mutex_);
    source_ = source;
  }

 private:
  int64_t CapturedBy(double nowMs) const {
    // Example: 10.5 ms at 48 kHz gives floor(504.0), which is 504 frames.
    return static_cast<int64_t>(std::floor((nowMs - startMs_.load()) * rate_.load() / 1000.0));
  }

  float SampleAt(int64_t frame, int channel) const {
    switch (source_.kind) {
      case VirtualWaveSource::kTone:
        return static_cast<float>(source_.amplitude *
                                  std::sin(2.0 * std::numbers::pi * source_.frequency * static_cast<double>(frame) /
                                           format_.samplesPerSec));
      case VirtualWaveSource::kFile: {
        if (frame < 0 || frame >= file_.Frames()) return 0.0f;
        // When the file has fewer channels than the device, its last channel is repeated, so a
        // mono file fills both channels of a stereo device. Frames past the file's end read as
        // silence.
        const int c = std::min(channel, file_.channels - 1);
        return file_.samples[static_cast<size_t>(frame * file_.channels + c)];
      }
      case VirtualWaveSource::kSilence:
        break;
    }
    return 0.0f;
  }

  void Fill(WaveHeader* h, int64_t first, int64_t frames) const {
    const int width = format_.bitsPerSample / 8;
    uint8_t* p = h->data;
    for (int64_t i = 0; i < frames; ++i)
      for (int c = 0; c < format_.channels; ++c, p += width) StoreSample(p, format_.bitsPerSample, SampleAt(first + i, c));
  }

  const int index_;
  std::atomic<bool> started_{false};
  std::atomic<double> startMs_{0};
  std::atomic<int64_t> nextFrame_{0};
  int64_t lost_ = 0;  // frames lost since the last filled buffer (under the lock)
  VirtualWaveInSource source_;
  WavFrames file_;
};

void PumpAllDevices() {
  WavePumpState& s = Pump();
  // Every device is pumped against the same instant, outputs first and then inputs.
  const double now = NowMs();
  for (VirtualWaveOut* d : s.outs) d->PumpAt(now);
  for (VirtualWaveIn* d : s.ins) d->PumpAt(now);
}

}  // namespace

// Each device is registered with the pump before it is handed over. These raw pointers stay valid
// because the device lists that own them are never destroyed.
std::vector<std::unique_ptr<WaveOutDevice>> MakeVirtualWaveOutDevices() {
  std::vector<std::unique_ptr<WaveOutDevice>> list;
  for (int i = 0; i < kVirtualWaveOutCount; ++i) {
    auto d = std::make_unique<VirtualWaveOut>(i);
    Pump().outs.push_back(d.get());
    list.push_back(std::move(d));
  }
  return list;
}

std::vector<std::unique_ptr<WaveInDevice>> MakeVirtualWaveInDevices() {
  std::vector<std::unique_ptr<WaveInDevice>> list;
  for (int i = 0; i < kVirtualWaveInCount; ++i) {
    auto d = std::make_unique<VirtualWaveIn>(i);
    Pump().ins.push_back(d.get());
    list.push_back(std::move(d));
  }
  return list;
}

void SetVirtualWavePumpThread(bool on) {
  WavePumpState& s = Pump();
  // The flag is stored first. Switching it on launches a thread only while a device is open.
  s.threadOn.store(on);
  if (on) {
    EnsurePumpThread();
    return;
  }
  // Off: returns once the thread has left its loop, so no pump runs after.
  for (;;) {
    {
      // Polls running every millisecond. Called from a pump callback on the pump thread, this
      // would never return, because that thread cannot leave its loop while it waits here.
      std::lock_guard lock(s.mutex);
      if (!s.running) return;
    }
    SleepMs(1);
  }
}

void PumpVirtualWaveDevices() {
  // Building the device lists registers the virtual devices with the pump, so a manual pump
  // reaches them even if nothing has touched the lists yet.
  waveOutGetNumDevs();  // the devices exist
  PumpAllDevices();
}

namespace {
VirtualWaveOut* VirtualOut(int index) {
  waveOutGetNumDevs();
  const auto& outs = Pump().outs;
  // The index counts only virtual devices. An out-of-range index gives null, so the setters below
  // do nothing and the counters return 0.
  return index >= 0 && index < static_cast<int>(outs.size()) ? outs[static_cast<size_t>(index)] : nullptr;
}
VirtualWaveIn* VirtualIn(int index) {
  waveInGetNumDevs();
  const auto& ins = Pump().ins;
  return index >= 0 && index < static_cast<int>(ins.size()) ? ins[static_cast<size_t>(index)] : nullptr;
}
}  // namespace

void SetVirtualWaveOutCapture(int index, const std::string& path) {
  if (VirtualWaveOut* d = VirtualOut(index)) d->SetCapture(path);
}

int64_t VirtualWaveOutFramesPlayed(int index) {
  VirtualWaveOut* d = VirtualOut(index);
  return d ? d->FramesPlayed() : 0;
}

int64_t VirtualWaveOutBuffersPlayed(int index) {
  VirtualWaveOut* d = VirtualOut(index);
  return d ? d->BuffersPlayed() : 0;
}

void SetVirtualWaveOutHoldOnReset(int index, bool on) {
  if (VirtualWaveOut* d = VirtualOut(index)) d->SetHoldOnReset(on);
}

void SetVirtualWaveInSource(int index, const VirtualWaveInSource& source) {
  if (VirtualWaveIn* d = VirtualIn(index)) d->SetSource(source);
}

}  // namespace tw
