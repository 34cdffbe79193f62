/*
 * Records takes: per record slot it converts bus output or input-device samples into little-endian
 * PCM and puts them into a take file's ring, which FlushTakes writes out. The audio threads
 * produce through RecordBusOutput, RecordInputPair, RecordInputGap and RecordInputFloats, while
 * the user-interface side runs ARecCreateTakes, ARecBeginWriting, ARecSetStartOffset, then
 * ARecCloseTakes, CollectFinishedTakes and ARecReset in turn. engine_.ARecState decides whether
 * producers write at all, and each slot's Skip drops the leading frames of a take. Producers and
 * the flush hold a read pass of gate_; any code that replaces or frees a take first takes an
 * EditGuard and waits those passes out.
 */
#include "audio/takes/audio_recorder.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio/audio_project.h"
#include "audio/takes/take_entries.h"
#include "core/playback/engine_state.h"
#include "core/texts/log.h"

namespace tw {

namespace {

// Frames one producer block converts at most (an engine buffer holds no more).
constexpr int32_t kRecordBlockFrames = 8192;
// One block of mono samples at 3 bytes each, the widest a take stores: 8192 * 3 = 24576 bytes.
constexpr int32_t kScratchBytes = kRecordBlockFrames * 3;
// Tries of take names before the recorder gives up on a slot.
constexpr int kMaxNameTries = 1000000;
// The smallest take ring: the header and a few buffers.
constexpr int32_t kMinFileBufSize = 4096;

// Writes the low bytes of v in little-endian order; v = -2 with 3 bytes gives FE FF FF.
void StoreLe(uint8_t* p, int32_t v, int bytes) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// Clamps a rounded sample to the signed range of the width, -32768..32767 or -8388608..8388607.
int32_t SaturateToBits(double q, int bits) {
  const double hi = bits == 24 ? 8388607.0 : 32767.0;
  const double lo = -hi - 1.0;
  if (!(q >= lo)) return static_cast<int32_t>(lo);  // NaN too
  if (q > hi) return static_cast<int32_t>(hi);
  return static_cast<int32_t>(q);
}

// Float samples to n-bit integers: nearest(x * s - bias), saturated; with
// noise shaping through error feedback.
int32_t ConvertFloats(const float* src, int32_t frames, int bits, bool shape, double& error, double bias,
                      uint8_t* dst) {
  // bps is 2 or 3 bytes; s is full scale, so 1.0 maps to one past the largest sample and is
  // saturated back.
  const int bps = bits / 8;
  const double s = bits == 24 ? 8388608.0 : 32768.0;
  // Clipping the shaped value just below 1.0 keeps e * s under full scale before the bias.
  const double top = 1.0 - 1.0 / 16777216.0;  // 1 - 2^-24
  for (int32_t i = 0; i < frames; ++i) {
    double q;
    if (shape) {
      // Error feedback: the rounding error of the previous sample, carried across calls in the
      // caller's error, is added before quantizing the next one.
      double e = error + static_cast<double>(src[i]);
      if (e >= 1.0) e = top;
      if (!(e >= -1.0)) e = -1.0;
      // Example at 16 bits with bias 0.5: e = 0.5 gives 16384 - 0.5 = 16383.5, which rounds to
      // even as 16384; error becomes 0.5 - 16384 / 32768 = 0.
      q = std::nearbyint(e * s - bias);
      error = e - q / s;
    } else {
      q = std::nearbyint(static_cast<double>(src[i]) * s - bias);
    }
    StoreLe(dst + static_cast<ptrdiff_t>(i) * bps, SaturateToBits(q, bits), bps);
  }
  // The returned byte count is what the caller hands to PutBytes.
  return frames * bps;
}

float PeakOfFloats(const float* p, int32_t n) {
  float peak = 0.0f;
  for (int32_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(p[i]));
  return peak;
}

// Reads one little-endian sample. A 24-bit one is shifted up 8 and arithmetically back so its sign
// extends: bytes 00 00 80 give -8388608.
int32_t PcmSample(const uint8_t* p, int bits) {
  if (bits == 24) {
    const uint32_t u = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    return static_cast<int32_t>(u << 8) >> 8;
  }
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

}  // namespace

AudioRecorder::AudioRecorder(AudioProject& project, EngineShared& engine)
    : project_(project), engine_(engine), gate_("TakesGate", &engine.WaitBoundMs) {
  for (auto& d : recDelay_) d.store(0);
}

AudioRecorder::~AudioRecorder() {
  for (auto& s : slots_) {
    if (s.Take) s.Take->Destroy();
  }
}

// A request below 4096 bytes still gets a 4096-byte ring.
void AudioRecorder::SetFileBufSize(int32_t bytes) { fileBufSize_.store(std::max(bytes, kMinFileBufSize)); }

// Any width other than 24 records as 16 bits.
void AudioRecorder::SetRecordBits(int bits) { recordBits_.store(bits == 24 ? 24 : 16); }

// Indexes outside the wave-in pairs are ignored here, and read back as 0 delay below.
void AudioRecorder::SetRecDeviceDelay(int waveInSlot, int samples) {
  if (waveInSlot >= 0 && waveInSlot < kWaveInPairCount) recDelay_[static_cast<size_t>(waveInSlot)].store(samples);
}

int AudioRecorder::GetRecDeviceDelay(int waveInSlot) const {
  return waveInSlot >= 0 && waveInSlot < kWaveInPairCount ? recDelay_[static_cast<size_t>(waveInSlot)].load() : 0;
}

void AudioRecorder::WaitOutTakes(std::string_view timeoutText) {
  // The bounded wait of the gate gives up after its bound and leaves its
  // time-out text; a flush that the disk holds up may outlast it, and its
  // take must not be freed under it. The producers never wait, so only a
  // write can keep a pass this long, and a write returns. A thread that
  // holds a pass itself never waits for another's.
  while (gate_.PassesInFlight() > 0 && !BusyGate::ThreadHoldsAPass()) gate_.WaitOut(timeoutText);
}

void AudioRecorder::ClearSlots() {
  // Taking the edit guard before waiting keeps new passes from starting while the slots are torn
  // down.
  EditGuard hold(gate_, "Timeout at ClearSlots()");
  WaitOutTakes("Timeout at ClearSlots()");
  for (auto& s : slots_) {
    if (s.Take) {
      // A recording that the engine's close cut short, not ended: its take
      // is kept whole in the audio folder, yet becomes no entry; say where.
      const bool ok = s.Take->Destroy();
      Report("The engine closed during a recording: " + s.FileName + " kept without an entry" +
             (ok ? "" : ", writing it failed"));
    }
    s.Take.reset();
    s.FileName.clear();
    s.Track = -1;
    // Every field is reset, so a slot left over from an earlier engine is idle until it is made
    // active again.
    s.BytesWritten.store(0);
    s.Peak.store(0.0f);
    s.Skip.store(0);
    s.GapFrames.store(0);
    s.Active.store(false);
    s.Bits = 16;
    s.ShapeError = 0.0;
    s.Scratch.reset();
  }
}

void AudioRecorder::SetSlotActive(int slot, bool on, int track) {
  if (slot < 0 || slot >= kRecordSlotCount) return;
  // Only the flag and the track change; the take itself is made later by ARecCreateTakes.
  ARecDataPack2& s = Slot(slot);
  s.Active.store(on);
  s.Track = track;
}

float AudioRecorder::TakePeak(int slot) {
  if (slot < 0 || slot >= kRecordSlotCount) return 0.0f;
  // The exchange resets the peak, so each call returns the highest level since the previous call.
  return Slot(slot).Peak.exchange(0.0f);
}

int AudioRecorder::GetARecState() const { return engine_.ARecState.load(); }

void AudioRecorder::Report(std::string text) {
  WriteLog(text);
  problems_.push_back(std::move(text));
}

bool AudioRecorder::ARecOpenTakes() {
  // The state only turns to writing once every take exists; a failure leaves it as it was.
  if (!ARecCreateTakes()) return false;
  ARecBeginWriting();
  return true;
}

bool AudioRecorder::ARecCreateTakes() {
  const bool offline = engine_.OfflineMix.load() > 0;
  // Offline mixing may create takes without the open state that a live recording needs.
  if (engine_.ARecState.load() != kARecOpen && !offline) return false;
  problems_.clear();
  // The settings are read before the guard is taken, so the wait below does not hold them up.
  const std::string folder = project_.GetAudioFolder();
  const int32_t ringSize = GetFileBufSize();
  const int32_t rate = engine_.ASampleRate.load();
  const int recordBits = GetRecordBits();
  const bool asio = engine_.UseAsio.load();
  EditGuard hold(gate_, "Timeout at ARecOpenTakes()");
  WaitOutTakes("Timeout at ARecOpenTakes()");
  std::vector<int> made;
  // A take that cannot be made refuses the whole recording: the takes made
  // before it go again, and every slot stays as it was.
  auto refuse = [&](std::string text) {
    for (int i : made) {
      ARecDataPack2& s = Slot(i);
      if (s.Take) s.Take->Destroy();
      s.Take.reset();
      ::unlink(s.FileName.c_str());
      s.FileName.clear();
    }
    Report(std::move(text));
    return false;
  };
  for (int i = 0; i < kRecordSlotCount; ++i) {
    ARecDataPack2& s = Slot(i);
    if (!s.Active.load()) continue;
    // An active slot's earlier take is closed and its counters zeroed before a new one is made.
    if (s.Take) s.Take->Destroy();
    s.Take.reset();
    s.BytesWritten.store(0);
    s.Peak.store(0.0f);
    s.Skip.store(0);
    s.GapFrames.store(0);
    s.ShapeError = 0.0;
    s.FileName.clear();
    if (folder.empty()) return refuse("No audio folder is set: no take can be made");
    std::string name;
    for (int tries = 0; tries < kMaxNameTries; ++tries) {
      // takeNumber_ keeps counting across recordings, so each try names a number not tried before
      // by this recorder.
      name = folder + "REC" + std::to_string(takeNumber_++) + ".WAF";
      // A folder or a dangling link of the name would refuse the new file.
      if (!NameTaken(name)) break;
      name.clear();
    }
    auto take = std::make_unique<TAudioRecFile>();
    // When all the tries find the names taken, name stays empty and the refusal names the pattern
    // rather than a file.
    if (name.empty() || !take->Create(name, ringSize)) {
      return refuse("The take " + (name.empty() ? folder + "REC*.WAF" : name) + " cannot be created in the folder " +
                    folder);
    }
    // Slots below kWaveInRecordSlots are input pairs of two slots each, so slot 5 belongs to pair
    // 2; under ASIO none of them counts as wave-in.
    const bool waveIn = i < kWaveInRecordSlots && !asio;
    // A wave-in slot only records 24 bits when its pair's device also delivers 24 bits; bus slots
    // follow the record setting alone.
    const bool wide = recordBits == 24 && (!waveIn || project_.GetWaveInSlotBits(i / 2) == 24);
    s.Bits = wide ? 24 : 16;
    uint8_t header[8];
    // The 8-byte take header: the sample rate, then 24 for a wide take or 0 for a 16-bit one.
    StoreLe(header, rate, 4);
    StoreLe(header + 4, wide ? 24 : 0, 4);
    take->Put(header, sizeof header);
    s.FileName = name;
    s.Take = std::move(take);
    // The scratch buffer is made once and kept across recordings; ClearSlots is what frees it.
    if (!s.Scratch) s.Scratch = std::make_unique<uint8_t[]>(kScratchBytes);
    made.push_back(i);
  }
  return true;
}

void AudioRecorder::ARecBeginWriting() {
  // The start buffer is stored before the state turns to writing, so it is already set once
  // producers see the new state.
  RecordStartBuffer.store(engine_.AClockBuffers.load() + engine_.EngineBufCount.load());
  engine_.ARecState.store(kARecWriting);
}

void AudioRecorder::ARecSetStartOffset(int32_t samples) {
  const bool offline = engine_.OfflineMix.load() > 0;
  for (int i = 0; i < kRecordSlotCount; ++i) {
    ARecDataPack2& s = Slot(i);
    if (!s.Active.load()) continue;
    int64_t skip = 0;
    if (!offline) {
      skip = samples;
      // Input slots also skip their device's delay. Example: 1000 samples plus a delay of 256
      // drops the first 1256 frames.
      if (i < kWaveInRecordSlots) skip += GetRecDeviceDelay(i / 2);
    }
    // A negative or oversized sum is clamped to 0..INT32_MAX frames.
    s.Skip.store(static_cast<int32_t>(std::clamp<int64_t>(skip, 0, std::numeric_limits<int32_t>::max())));
  }
}

void AudioRecorder::ShrinkStartOffsets(int64_t samples) {
  for (auto& s : slots_) {
    if (!s.Active.load()) continue;
    int32_t cur = s.Skip.load();
    int32_t next;
    // A compare-exchange loop, because producers lower Skip at the same time through TakeSkip;
    // example: skip 1256 less 2000 samples gives 0, never a negative.
    do {
      next = static_cast<int32_t>(std::max<int64_t>(cur - samples, 0));
    } while (!s.Skip.compare_exchange_weak(cur, next));
  }
}

void AudioRecorder::ARecCloseTakes() {
  if (engine_.ARecState.load() != kARecWriting) return;
  RecordStartBuffer.store(kNoRecordStart);
  // The state leaves writing before the wait, so producers that arrive after it write nothing more
  // and the passes in flight can drain.
  engine_.ARecState.store(kARecTakesClosed);
  EditGuard hold(gate_, "Timeout at ARecCloseTakes()");
  WaitOutTakes("Timeout at ARecCloseTakes()");
  for (int i = 0; i < kRecordSlotCount; ++i) {
    ARecDataPack2& s = Slot(i);
    if (!s.Active.load() || !s.Take) continue;
    TAudioRecFile& take = *s.Take;
    // The result is kept for the report below; the take's counters are still read afterwards.
    const bool ok = take.Destroy();
    // The entry's data bytes are what the file holds of what was taken.
    const int64_t onFile = std::max<int64_t>(take.FileBytes() - 8, 0);
    // Example: 100008 bytes on file hold 100000 data bytes, so a count of 120000 is cut to 100000.
    s.BytesWritten.store(std::min(s.BytesWritten.load(), onFile));
    if (take.DroppedBytes() > 0) {
      Report("Record slot " + std::to_string(i) + ": " + std::to_string(take.DroppedBytes()) +
             " bytes found no room in the take's buffer of " + s.FileName +
             " and were dropped, silence stands in their place");
    }
    if (const int64_t gap = s.GapFrames.load(); gap > 0) {
      Report("Record slot " + std::to_string(i) + ": the input device lost " + std::to_string(gap) +
             " frames while the program was held up, silence stands in their place in " + s.FileName);
    }
    if (!ok || take.LostBytes() > 0) {
      Report("Record slot " + std::to_string(i) + ": writing " + s.FileName + " failed, " +
             (take.LostBytes() > 0 ? std::to_string(take.LostBytes()) + " bytes lost"
                                   : "the disk may not hold all of it"));
    }
    // Releasing the take marks the slot as finished for CollectFinishedTakes.
    s.Take.reset();
  }
}

void AudioRecorder::ARecReset() {
  int32_t st = engine_.ARecState.load();
  // Only writing or takes-closed goes back to open; if the state changes in between, the exchange
  // fails and it is left alone.
  if (st == kARecWriting || st == kARecTakesClosed) engine_.ARecState.compare_exchange_strong(st, kARecOpen);
}

std::vector<FinishedTake> AudioRecorder::CollectFinishedTakes() {
  std::vector<FinishedTake> out;
  for (int i = 0; i < kRecordSlotCount; ++i) {
    ARecDataPack2& s = Slot(i);
    // Only closed takes count: an active slot with a file name and no take object.
    if (!s.Active.load() || s.FileName.empty() || s.Take) continue;
    const int64_t bytes = s.BytesWritten.load();
    if (bytes <= 0) {
      ::unlink(s.FileName.c_str());
      continue;
    }
    FinishedTake t;
    t.Slot = i;
    const size_t slash = s.FileName.find_last_of('/');
    t.FileName = slash == std::string::npos ? s.FileName : s.FileName.substr(slash + 1);
    // Sizes beyond INT32_MAX are reported as INT32_MAX.
    t.DataBytes = static_cast<int32_t>(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max()));
    t.Bits = s.Bits;
    t.Track = s.Track;
    out.push_back(std::move(t));
  }
  return out;
}

// ------------------------------------------------------------ producers

void AudioRecorder::NotePeak(ARecDataPack2& slot, float peak) {
  float cur = slot.Peak.load(std::memory_order_relaxed);
  // Retries until the stored peak is at least this one; a lower peak stops the loop at once.
  while (peak > cur && !slot.Peak.compare_exchange_weak(cur, peak, std::memory_order_relaxed)) {
  }
}

// Takes up to frames from the slot's skip and returns how many frames of the block remain.
// Example: skip 300 and 512 frames leave skip 0 and keep the last 212.
int32_t AudioRecorder::TakeSkip(ARecDataPack2& slot, int32_t frames) {
  int32_t cur = slot.Skip.load(std::memory_order_relaxed);
  int32_t n;
  do {
    n = std::min(cur, frames);
    if (n <= 0) return frames;
  } while (!slot.Skip.compare_exchange_weak(cur, cur - n, std::memory_order_relaxed));
  return frames - n;
}

void AudioRecorder::PutBytes(ARecDataPack2& slot, const uint8_t* bytes, int32_t count) {
  // A block that finds no room counts too: silence stands in for it.
  slot.Take->Put(bytes, count);
  // The count rises by the whole block, whatever Put did with it.
  slot.BytesWritten.fetch_add(count, std::memory_order_relaxed);
}

int32_t AudioRecorder::FloatsToPcm(const float* src, int32_t frames, int bits, bool shape, double& error,
                                   uint8_t* dst) {
  return ConvertFloats(src, frames, bits, shape, error, 0.5, dst);
}

void AudioRecorder::RecordBusOutput(int bus, const float* left, const float* right, int32_t frames) {
  // Negative buses are masters, valid from -kMasterCount; any other bus, or an empty block, is
  // ignored.
  if (bus < -kMasterCount || bus >= kBusCount || frames <= 0) return;
  ReadPass pass(gate_);
  if (!pass || engine_.ARecState.load() != kARecWriting) return;
  // Each pair owns two slots, left at 2 * pair and right at 2 * pair + 1; a master bus -1 lands on
  // pair kMasterRecordPair - 1.
  const int pair = bus >= 0 ? kBusRecordPair + bus : kMasterRecordPair + bus;
  const bool shape = noiseShape_.load(std::memory_order_relaxed);
  const bool metering = metering_.load(std::memory_order_relaxed);
  for (int c = 0; c < 2; ++c) {
    ARecDataPack2& s = Slot(2 * pair + c);
    if (!s.Active.load(std::memory_order_relaxed) || !s.Take) continue;
    const float* src = c == 0 ? left : right;
    // The peak covers the whole block, frames still to be skipped included.
    if (metering) NotePeak(s, PeakOfFloats(src, frames));
    const int32_t keep = TakeSkip(s, frames);
    // Starting at frames - keep drops the leading frames that the skip still claims.
    for (int32_t done = frames - keep; done < frames;) {
      // Blocks of at most 8192 frames keep each conversion inside the slot's scratch buffer.
      const int32_t n = std::min(frames - done, kRecordBlockFrames);
      const int32_t bytes = ConvertFloats(src + done, n, s.Bits, shape, s.ShapeError, 0.5, s.Scratch.get());
      PutBytes(s, s.Scratch.get(), bytes);
      done += n;
    }
  }
}

void AudioRecorder::RecordInputPair(int pair, const uint8_t* data, int deviceBits, int32_t frames, bool writeOn) {
  if (pair < 0 || pair >= kWaveInPairCount || frames <= 0 || !data) return;
  ReadPass pass(gate_);
  // Metering below runs even when nothing is written, so the input levels show before recording.
  if (!pass) return;
  writeOn = writeOn && engine_.ARecState.load() == kARecWriting;
  const int inBytes = deviceBits == 24 ? 3 : 2;
  const int frameBytes = 2 * inBytes;
  const bool metering = metering_.load(std::memory_order_relaxed);
  for (int c = 0; c < 2; ++c) {
    ARecDataPack2& s = Slot(2 * pair + c);
    if (!s.Active.load(std::memory_order_relaxed)) continue;
    // The device data is interleaved stereo: channel c starts c samples into each frame, and
    // frames are frameBytes apart.
    const uint8_t* src = data + c * inBytes;
    if (metering) {
      const double full = deviceBits == 24 ? 8388608.0 : 32768.0;
      int32_t most = 0;
      for (int32_t i = 0; i < frames; ++i) {
        const int32_t v = PcmSample(src + static_cast<ptrdiff_t>(i) * frameBytes, deviceBits == 24 ? 24 : 16);
        most = std::max(most, v < 0 ? -v : v);
      }
      // Example at 16 bits: a largest magnitude of 16384 meters as 16384 / 32768 = 0.5.
      NotePeak(s, static_cast<float>(most / full));
    }
    if (!writeOn || !s.Take) continue;
    const int32_t keep = TakeSkip(s, frames);
    const int outBytes = s.Bits / 8;
    for (int32_t done = frames - keep; done < frames;) {
      const int32_t n = std::min(frames - done, kRecordBlockFrames);
      uint8_t* out = s.Scratch.get();
      for (int32_t i = 0; i < n; ++i) {
        const uint8_t* p = src + static_cast<ptrdiff_t>(done + i) * frameBytes;
        uint8_t* q = out + static_cast<ptrdiff_t>(i) * outBytes;
        if (inBytes == outBytes) {
          std::memcpy(q, p, static_cast<size_t>(outBytes));
        } else if (inBytes == 3) {  // the top two bytes of a 24-bit sample
          // Keeping bytes 1 and 2 drops the lowest byte of the 24-bit sample.
          q[0] = p[1];
          q[1] = p[2];
        } else {  // a 16-bit sample in a 24-bit take
          // A zero low byte scales the 16-bit sample up to 24-bit full scale.
          q[0] = 0;
          q[1] = p[0];
          q[2] = p[1];
        }
      }
      PutBytes(s, out, n * outBytes);
      done += n;
    }
  }
}

void AudioRecorder::RecordInputGap(int pair, int64_t frames, bool writeOn) {
  if (pair < 0 || pair >= kWaveInPairCount || frames <= 0 || !writeOn) return;
  ReadPass pass(gate_);
  if (!pass || engine_.ARecState.load() != kARecWriting) return;
  const int32_t count = static_cast<int32_t>(std::min<int64_t>(frames, std::numeric_limits<int32_t>::max()));
  for (int c = 0; c < 2; ++c) {
    ARecDataPack2& s = Slot(2 * pair + c);
    if (!s.Active.load(std::memory_order_relaxed) || !s.Take) continue;
    // The lost frames count against the start's skip as the device's own.
    const int32_t keep = TakeSkip(s, count);
    if (keep <= 0) continue;
    const int outBytes = s.Bits / 8;
    // Only the first block's size is zeroed, since no later block is larger, and the same silent
    // bytes serve every block.
    std::memset(s.Scratch.get(), 0, static_cast<size_t>(std::min(keep, kRecordBlockFrames) * outBytes));
    for (int32_t done = 0; done < keep;) {
      const int32_t n = std::min(keep - done, kRecordBlockFrames);
      PutBytes(s, s.Scratch.get(), n * outBytes);
      done += n;
    }
    // Only the silence actually written counts toward the frames reported as lost when the take
    // closes.
    s.GapFrames.fetch_add(keep, std::memory_order_relaxed);
  }
}

void AudioRecorder::RecordInputFloats(int slot, const float* samples, int32_t frames, bool writeOn) {
  // Float input goes to one slot directly, not to a pair, and only slots of the wave-in range take
  // it.
  if (slot < 0 || slot >= kWaveInRecordSlots || frames <= 0 || !samples) return;
  ReadPass pass(gate_);
  if (!pass) return;
  ARecDataPack2& s = Slot(slot);
  if (!s.Active.load(std::memory_order_relaxed)) return;
  if (metering_.load(std::memory_order_relaxed)) NotePeak(s, PeakOfFloats(samples, frames));
  if (!writeOn || engine_.ARecState.load() != kARecWriting || !s.Take) return;
  const int32_t keep = TakeSkip(s, frames);
  double unused = 0.0;
  for (int32_t done = frames - keep; done < frames;) {
    const int32_t n = std::min(frames - done, kRecordBlockFrames);
    // Unlike bus output, no noise shaping and no bias: 0.5 at 16 bits rounds to 16384.
    const int32_t bytes = ConvertFloats(samples + done, n, s.Bits, false, unused, 0.0, s.Scratch.get());
    PutBytes(s, s.Scratch.get(), bytes);
    done += n;
  }
}

// ------------------------------------------------------------ consumer

void AudioRecorder::FlushTakes() {
  // The flush holds a pass too, so ClearSlots and ARecCloseTakes wait for a write in progress
  // before freeing its take.
  ReadPass pass(gate_);
  if (!pass) return;
  for (auto& s : slots_) {
    if (s.Active.load(std::memory_order_relaxed) && s.Take) s.Take->Flush();
  }
}

}  // namespace tw
