#include "audio/takes/take_streams.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio/audio_project.h"
#include "audio/samplefiles/buffer_kernels.h"
#include "audio/samplefiles/flex_buf.h"
#include "audio/samplefiles/take_file.h"
#include "audio/takes/audio_recorder.h"
#include "core/playback/engine_state.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "core/song/timebase.h"

namespace tw {

namespace {

// The ring word: epoch | read index | empty count.
constexpr int kReadShift = 20;
constexpr int kEpochShift = 40;
constexpr uint64_t kFieldMask = (uint64_t{1} << 20) - 1;
constexpr int32_t kMaxRingSlots = static_cast<int32_t>(kFieldMask);
// Events within this much song time (0.1 ms) after the horizon still start in
// the block being read.
constexpr double kStartSlack = 15.0;
constexpr int32_t kNoEntry = 0xFFFFFF;

uint64_t PackRing(uint64_t epoch, uint32_t read, uint32_t empty) {
  return epoch << kEpochShift | uint64_t{read} << kReadShift | empty;
}
int32_t EmptyOfRing(uint64_t w) { return static_cast<int32_t>(w & kFieldMask); }
int32_t ReadOfRing(uint64_t w) { return static_cast<int32_t>((w >> kReadShift) & kFieldMask); }
uint64_t EpochOfRing(uint64_t w) { return w >> kEpochShift; }

}  // namespace

AudioStreams::AudioStreams(AudioProject& project, EngineShared& engine, AudioRecorder* recorder)
    : project_(project), engine_(engine), recorder_(recorder) {}

AudioStreams::~AudioStreams() { FreeRings(); }

bool AudioStreams::TrackActive(int t) const {
  return IsValidTrack(t) && tracks_[static_cast<size_t>(t)].Active;
}

int64_t AudioStreams::SampleOf(double time) const { return TimeToSamples(time, rate_); }

int64_t AudioStreams::FadeSamples() const { return TimeToSamples(30.0, rate_); }

// Whether an event starts in the block that ends at song time horizon and
// sample blockEnd: before the horizon (and 1.5 ms after it), or so close
// after the block that its crossfade begins inside it.
bool AudioStreams::StartsInBlock(const TAEvent& e, double horizon, int64_t blockEnd, int64_t h) const {
  return static_cast<double>(e.Start) < horizon + kStartSlack || SampleOf(e.Start) - h < blockEnd;
}

bool AudioStreams::Handled(const TAEvent& e) const {
  return static_cast<double>(e.Start) < handledHorizon_ + kStartSlack ||
         (handledBlockEnd_ != std::numeric_limits<int64_t>::min() && SampleOf(e.Start) - HalfFade() < handledBlockEnd_);
}

// The stream's place in the list is a time, not an index: events that an
// edit inserts or deletes while the streams play move the indexes, never
// the time read so far. The list is sorted by start, and "handled" holds
// for a prefix of it.
int AudioStreams::FirstUnhandled() const {
  const TAEventList& events = project_.EngineLayer().Events;
  int lo = 0, hi = events.Count();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (Handled(*events.GetItem(mid)))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

int32_t AudioStreams::EmptyCount() const { return EmptyOfRing(ring_.load(std::memory_order_acquire)); }

int32_t AudioStreams::ReadIndex() const { return ReadOfRing(ring_.load(std::memory_order_acquire)); }

// ------------------------------------------------------------ open and close

bool AudioStreams::OpenRings(int32_t frames, int32_t fileBufSize) {
  FreeRings();
  if (frames < 1 || frames > kStreamBlockFrames || fileBufSize < 4) return false;
  const int32_t perBlock = kStreamBlockFrames / frames;
  int32_t slots = std::min((fileBufSize / 4) / frames, kMaxRingSlots);
  slots -= slots % perBlock;  // a block never runs past the ring's end
  if (slots < perBlock) return false;
  EditGuard standby(engine_.Busy(kBusyFileStandby), "Timeout at OpenRings()");
  EditGuard streaming(engine_.Busy(kBusyStreaming), "Timeout at OpenRings()");
  frames_ = frames;
  perBlock_ = perBlock;
  slots_ = slots;
  const size_t block = static_cast<size_t>(perBlock * frames);
  bytes_ = std::make_unique<uint8_t[]>(block * 3);
  decoded_ = std::make_unique<float[]>(block);
  ResetAStreams();
  writeIndex_ = 0;
  handledHorizon_ = -kStartSlack;
  handledBlockEnd_ = std::numeric_limits<int64_t>::min();
  streamTime_ = 0;
  streamSample_ = 0;
  const uint64_t epoch = EpochOfRing(ring_.load()) + 1;
  ring_.store(PackRing(epoch, 0, static_cast<uint32_t>(slots)), std::memory_order_release);
  return true;
}

bool AudioStreams::ActivateTrack(int t) {
  if (!HasRing() || !IsValidTrack(t)) return false;
  Track& tr = tracks_[static_cast<size_t>(t)];
  if (tr.Active) return true;
  EditGuard standby(engine_.Busy(kBusyFileStandby), "Timeout at ActivateTrack()");
  EditGuard streaming(engine_.Busy(kBusyStreaming), "Timeout at ActivateTrack()");
  const size_t samples = static_cast<size_t>(slots_) * static_cast<size_t>(frames_);
  tr.Ring = std::make_unique<float[]>(samples);
  std::fill_n(tr.Ring.get(), samples, 0.0f);
  tr.Marks = std::make_unique<std::atomic<int32_t>[]>(static_cast<size_t>(slots_));
  for (int32_t i = 0; i < slots_; ++i) tr.Marks[static_cast<size_t>(i)].store(kEmptySlotMark);
  tr.Active = true;
  return true;
}

void AudioStreams::FreeRings() {
  EditGuard standby(engine_.Busy(kBusyFileStandby), "Timeout at FreeRings()");
  EditGuard streaming(engine_.Busy(kBusyStreaming), "Timeout at FreeRings()");
  CloseAStreams();
  for (Track& tr : tracks_) {
    tr.Active = false;
    tr.Ring.reset();
    tr.Marks.reset();
  }
  slots_ = perBlock_ = frames_ = 0;
  bytes_.reset();
  decoded_.reset();
  const uint64_t epoch = EpochOfRing(ring_.load()) + 1;
  ring_.store(PackRing(epoch, 0, 0), std::memory_order_release);
}

void AudioStreams::ResetAStreams() {
  for (Track& tr : tracks_) {
    for (Side& sd : tr.Sides) {
      sd.File.Close();
      sd.Entry = kNoEntry;
      sd.Event = -1;
      sd.FileOffset = 0;
    }
    tr.Current = 0;
    tr.LastRegionStart = 0;
  }
}

void AudioStreams::CloseAStreams() {
  for (Track& tr : tracks_) {
    if (!tr.Active) continue;
    for (Side& sd : tr.Sides) {
      sd.File.Close();
      sd.Entry = kNoEntry;
    }
  }
}

int AudioStreams::GetFileBufferFill() const {
  if (!engine_.EngineOpen() || !HasRing()) return -1;
  return (slots_ - EmptyCount()) * 100 / slots_;
}

void AudioStreams::TakeFileStats(double& ms, int64_t& buffers) {
  ms = static_cast<double>(statNanos_.exchange(0)) / 1e6;
  buffers = statBuffers_.exchange(0);
}

// ------------------------------------------------------------ regions and sides

void AudioStreams::OpenRegionStream(int t, int eventIndex, int64_t h3) {
  const int64_t h = h3 / 2;
  const TAEvent& e = *project_.EngineLayer().Events.GetItem(eventIndex);
  Track& tr = tracks_[static_cast<size_t>(t)];
  Side& sd = tr.Sides[tr.Current];
  Side& other = tr.Sides[1 - tr.Current];
  const bool region = IsRegion(e);
  sd.Event = eventIndex;
  sd.Entry = region ? e.Word : kNoEntry;
  const int64_t s = SampleOf(e.Start);
  const int64_t o = SampleOf(e.Offset);
  const int64_t n = SampleOf(e.NextStart);
  sd.FadeIn = region && s - tr.LastRegionStart >= h3 && n - s >= h3;
  if (sd.FadeIn) {
    if (o < h) {
      sd.ReadStart = s - o;
      sd.FadeInEnd = s + o;
      sd.TakeOffset = 0;
    } else {
      sd.ReadStart = s - h;
      sd.FadeInEnd = s + h;
      sd.TakeOffset = o - h;
    }
  } else {
    sd.ReadStart = sd.FadeInEnd = s;
    sd.TakeOffset = o;
    if (region) {
      // The previous region stops exactly where this one starts.
      other.ReadEnd = other.FadeOutStart = s;
      other.FadeOut = false;
    }
  }
  // A region whose next event is a stop marker ends hard at the marker.
  if (!region || e.NextWord == kStopMarker) {
    sd.ReadEnd = sd.FadeOutStart = n;
    sd.FadeOut = false;
  } else {
    sd.ReadEnd = n + h;
    sd.FadeOutStart = n - h;
    sd.FadeOut = true;
  }
  tr.LastRegionStart = s;
  tr.Current = 1 - tr.Current;
}

void AudioStreams::PositionStream(int t, int side, int64_t pos) {
  Side& sd = tracks_[static_cast<size_t>(t)].Sides[side];
  sd.File.Close();
  if (pos >= sd.ReadEnd) return;
  const AudioEntryList& entries = project_.EngineLayer().Entries;
  if (!entries.InRange(sd.Entry)) {
    sd.Entry = kNoEntry;
    return;
  }
  TakeHeader header;
  if (!sd.File.OpenRead(project_.TakePath(entries.Get(sd.Entry).FileName.View())) ||
      !ReadTakeHeader(sd.File, header) || header.Rate != rate_ ||
      (header.Format != kSampleFormat16 && header.Format != kSampleFormat24)) {
    // Missing, damaged, of another rate or of a width the streams do not
    // play: the region stays silent.
    sd.File.Close();
    sd.Entry = kNoEntry;
    return;
  }
  sd.Bits = header.Format;
  const int64_t sample = pos >= sd.ReadStart ? sd.TakeOffset + (pos - sd.ReadStart) : sd.TakeOffset;
  sd.FileOffset = kTakeHeaderSize + std::max<int64_t>(sample, 0) * (sd.Bits / 8);
}

void AudioStreams::ReadStreamSide(int t, int side, int32_t u, int32_t w, int64_t blockStart, float* block) {
  Track& tr = tracks_[static_cast<size_t>(t)];
  Side& sd = tr.Sides[side];
  if (!sd.File.IsOpen() || w <= 0) return;
  const int64_t pos = blockStart + u;
  if (sd.ReadEnd <= pos) {
    sd.File.Close();
    return;
  }
  const int64_t a = std::max(sd.ReadStart, pos);
  const int64_t b = std::min(sd.ReadEnd, pos + w);
  if (a >= b) return;
  const int32_t n = static_cast<int32_t>(b - a);
  const int bps = sd.Bits / 8;
  const size_t want = static_cast<size_t>(n) * static_cast<size_t>(bps);
  const int64_t got = std::max<int64_t>(sd.File.ReadAt(sd.FileOffset, bytes_.get(), want), 0);
  if (static_cast<size_t>(got) < want) std::memset(bytes_.get() + got, 0, want - static_cast<size_t>(got));
  sd.FileOffset += static_cast<int64_t>(want);
  float* dst = block - blockStart;
  // Full level over [plainFrom, plainTo).
  const int64_t plainFrom = std::max(a, sd.FadeInEnd);
  const int64_t plainTo = std::min(b, sd.FadeOutStart);
  if (!tr.Written && plainFrom == a && plainTo == b) {
    // The first side to reach the block reads at full level throughout: its
    // samples go straight into the block (a decoded sample is never -0, so
    // this is what adding them to zeros gives), and the rest is zeros.
    const int32_t from = static_cast<int32_t>(a - blockStart);
    const int32_t to = static_cast<int32_t>(b - blockStart);
    std::fill_n(block, from, 0.0f);
    DecodePcmToFloat(sd.Bits, block + from, bytes_.get(), n);
    std::fill_n(block + to, BlockFrames() - to, 0.0f);
    tr.Written = true;
    return;
  }
  DecodePcmToFloat(sd.Bits, decoded_.get(), bytes_.get(), n);

  if (!tr.Written) {
    // Silence around what the sides read is real zeros.
    std::fill_n(block, BlockFrames(), 0.0f);
    tr.Written = true;
  }
  const float* src = decoded_.get() - a;  // src[x] is the sample of song sample x
  // Fade-in over [read start, fade-in end).
  const int64_t inEnd = std::min(b, sd.FadeInEnd);
  if (a < inEnd) {
    const double span = static_cast<double>(sd.FadeInEnd - sd.ReadStart);
    for (int64_t x = a; x < inEnd; ++x)
      dst[x] += src[x] * static_cast<float>(static_cast<double>(x - sd.ReadStart) / span);
  }
  // Full level up to the fade-out.
  if (plainFrom < plainTo)
    MixFloatRange(src + plainFrom, dst + plainFrom, 0, false, 1.0f, static_cast<int32_t>(plainTo - plainFrom - 1));
  // Fade-out over [fade-out start, read end).
  if (sd.FadeOut) {
    const int64_t outFrom = std::max({a, sd.FadeOutStart, sd.FadeInEnd});
    const double span = static_cast<double>(sd.ReadEnd - sd.FadeOutStart);
    for (int64_t x = outFrom; x < b; ++x)
      dst[x] += src[x] * static_cast<float>(1.0 - static_cast<double>(x - sd.FadeOutStart) / span);
  }
}

void AudioStreams::ReadBlock(int t, int64_t blockStart, double horizon) {
  Track& tr = tracks_[static_cast<size_t>(t)];
  tr.Written = false;
  float* block = tr.Ring.get() + static_cast<size_t>(writeIndex_) * static_cast<size_t>(frames_);
  for (int32_t j = 0; j < perBlock_; ++j) tr.Marks[static_cast<size_t>(writeIndex_ + j)].store(kEmptySlotMark, std::memory_order_relaxed);

  const int32_t total = BlockFrames();
  const int64_t h3 = FadeSamples();
  const int64_t h = h3 / 2;
  const TAEventList& events = project_.EngineLayer().Events;
  const int count = events.Count();
  auto read = [&](int32_t u, int32_t w) {
    ReadStreamSide(t, 0, u, w, blockStart, block);
    ReadStreamSide(t, 1, u, w, blockStart, block);
  };
  int32_t u = 0;
  for (int i = FirstUnhandled(); i < count; ++i) {
    const TAEvent& e = *events.GetItem(i);
    if (!StartsInBlock(e, horizon, blockStart + total, h)) break;
    // Only this track's regions and stop markers start here; whatever else
    // starts in the block is passed over.
    if (e.Track != t || IsAutomationEvent(e)) continue;
    const int32_t w = static_cast<int32_t>(std::clamp<int64_t>(SampleOf(e.Start) - h - blockStart - u, 0, total - u));
    read(u, w);
    u += w;
    const int side = tr.Current;
    OpenRegionStream(t, i, h3);
    PositionStream(t, side, blockStart + u);
  }
  // The rest of the block, whether a later event or the end of the list
  // comes next: the last region plays on.
  read(u, total - u);
  if (tr.Written) {
    for (int32_t j = 0; j < perBlock_; ++j) tr.Marks[static_cast<size_t>(writeIndex_ + j)].store(0, std::memory_order_release);
  }
}

// ------------------------------------------------------------ the passes

void AudioStreams::APlayStreamFiles() {
  ReadAhead();
  // The takes are flushed on every pass, whatever held the reading off: an
  // audio thread goes on filling their rings meanwhile.
  if (recorder_ && project_.EngineLayerIndex() == kLiveLayer) recorder_->FlushTakes();
}

void AudioStreams::ReadAhead() {
  const int32_t state = engine_.AEngineState.load();
  if (state < kEngineOpen || state > kEngineRunning || engine_.AEngineClosing.load()) return;
  {
    ReadPass project(engine_.ProjectBusy);
    if (!project) return;
    // The rings are made and freed only while this gate is up.
    EditPass streaming(engine_.Busy(kBusyStreaming));
    if (!streaming) return;
    const bool reading = HasRing() && engine_.ASampleRate.load() > 0 && !engine_.AFileRepositionRequest.load() &&
                         !engine_.IsBusy(kBusyFileStandby);
    const auto started = std::chrono::steady_clock::now();
    const int32_t empty = reading ? EmptyCount() : 0;
    if (reading && empty <= slots_ / 2) engine_.AStreamPreroll.store(false);
    if (reading && empty >= perBlock_) {
      rate_ = engine_.ASampleRate.load();
      const double horizon = streamTime_ + static_cast<double>(BlockFrames()) * 10000.0 / rate_;
      const int64_t blockStart = streamSample_;
      for (int t = 0; t < kAudioTrackCount; ++t) {
        if (tracks_[static_cast<size_t>(t)].Active) ReadBlock(t, blockStart, horizon);
      }
      handledHorizon_ = horizon;
      handledBlockEnd_ = blockStart + BlockFrames();
      streamTime_ = horizon;
      streamSample_ = blockStart + BlockFrames();
      writeIndex_ = (writeIndex_ + perBlock_) % slots_;
      uint64_t word = ring_.load(std::memory_order_acquire);
      int32_t left;
      do {
        left = std::max(EmptyOfRing(word) - perBlock_, 0);
      } while (!ring_.compare_exchange_weak(
          word, PackRing(EpochOfRing(word), static_cast<uint32_t>(ReadOfRing(word)), static_cast<uint32_t>(left)),
          std::memory_order_acq_rel, std::memory_order_acquire));
      if (left <= slots_ / 2) engine_.AStreamPreroll.store(false);
      const auto took = std::chrono::steady_clock::now() - started;
      statNanos_.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count());
      statBuffers_.fetch_add(perBlock_);
    }
  }
}

bool AudioStreams::APlayStandby1File() {
  if (!engine_.AFileRepositionRequest.load()) return false;
  const int32_t state = engine_.AEngineState.load();
  if (state < kEngineOpen || state > kEngineRunning || engine_.AEngineClosing.load()) return false;
  // The mix pass reads the rings inside a pass of this gate: none is in
  // flight while the rings are reset.
  EditGuard standby(engine_.Busy(kBusyFileStandby), "Timeout at APlayStandby1File()");
  ReadPass project(engine_.ProjectBusy);
  if (!project) return false;
  EditPass streaming(engine_.Busy(kBusyStreaming));
  if (!streaming) return false;
  engine_.AFileRepositionRequest.store(false);

  CloseAStreams();
  ResetAStreams();
  if (!HasRing()) return true;
  rate_ = engine_.ASampleRate.load();
  const Sequencer* seq = project_.GetSequencer();
  const double songTime = seq ? seq->song.SongTimeExact() : engine_.APlayPos.load();
  const int64_t h3 = FadeSamples();
  const TAEventList& events = project_.EngineLayer().Events;
  for (int i = 0; i < events.Count(); ++i) {
    const TAEvent& e = *events.GetItem(i);
    if (static_cast<double>(e.Start) >= songTime + kStartSlack) break;
    if (TrackActive(e.Track) && !IsAutomationEvent(e)) OpenRegionStream(e.Track, i, h3);
  }
  const int64_t pos = SampleOf(songTime);
  for (int t = 0; t < kAudioTrackCount; ++t) {
    if (!tracks_[static_cast<size_t>(t)].Active) continue;
    PositionStream(t, 0, pos);
    PositionStream(t, 1, pos);
    for (int32_t j = 0; j < slots_; ++j) tracks_[static_cast<size_t>(t)].Marks[static_cast<size_t>(j)].store(kEmptySlotMark);
  }
  handledHorizon_ = songTime;
  handledBlockEnd_ = std::numeric_limits<int64_t>::min();
  streamTime_ = songTime;
  streamSample_ = pos;
  writeIndex_ = 0;
  const uint64_t epoch = EpochOfRing(ring_.load()) + 1;
  ring_.store(PackRing(epoch, 0, static_cast<uint32_t>(slots_)), std::memory_order_release);
  return true;
}

// ------------------------------------------------------------ the mix pass's side

StreamRingReader::StreamRingReader(AudioStreams& streams) : s_(streams) {
  entered_ = s_.engine_.Busy(kBusyFileStandby).EnterPass();
  if (!entered_ || !s_.HasRing()) return;
  word_ = s_.ring_.load(std::memory_order_acquire);
  read_ = ReadOfRing(word_);
  empty_ = EmptyOfRing(word_) >= s_.slots_;
}

StreamRingReader::~StreamRingReader() {
  if (entered_) s_.engine_.Busy(kBusyFileStandby).LeavePass();
}

const float* StreamRingReader::Slot(int t) const {
  if (empty_ || !s_.TrackActive(t)) return nullptr;
  const auto& tr = s_.tracks_[static_cast<size_t>(t)];
  if (tr.Marks[static_cast<size_t>(read_)].load(std::memory_order_acquire) == kEmptySlotMark) return nullptr;
  return tr.Ring.get() + static_cast<size_t>(read_) * static_cast<size_t>(s_.frames_);
}

bool StreamRingReader::Advance() {
  if (empty_) return false;
  const int32_t slots = s_.slots_;
  uint64_t word = s_.ring_.load(std::memory_order_acquire);
  // The file pass may have taken slots since (the empty count fell); a
  // re-position (a new epoch) leaves nothing to consume.
  while (EpochOfRing(word) == EpochOfRing(word_) && ReadOfRing(word) == read_ && EmptyOfRing(word) < slots) {
    const uint64_t next = PackRing(EpochOfRing(word), static_cast<uint32_t>((read_ + 1) % slots),
                                   static_cast<uint32_t>(EmptyOfRing(word) + 1));
    if (s_.ring_.compare_exchange_weak(word, next, std::memory_order_acq_rel, std::memory_order_acquire)) {
      empty_ = true;  // consumed: this reader reads no more
      return true;
    }
  }
  return false;
}

}  // namespace tw
