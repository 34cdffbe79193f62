#pragma once
// The read-ahead of take files. The mix pass never reads files: the file
// service reads ahead, in blocks of about 8192 frames, into one float ring per
// active track, crossfading adjacent regions over 3 ms as it reads; the mix
// pass takes one ring slot (one engine buffer of F frames) per track and pass.
//
// Ring geometry, set when the engine opens: R = (FileBufSize / 4) / F slots
// of F frames per track. A block covers c = 8192 / F slots and reads c x F
// frames (8192 when F divides 8192); R is rounded down to a multiple of c so a
// block always lies inside its c slots and inside the ring.
//
// Each track plays through two stream sides used in turn: a new region goes
// to the side the previous region did not use, so the two can overlap by the
// crossfade.
//
// Threads. The file service runs APlayStreamFiles and APlayStandby1File.
// The mix pass reads through a StreamRingReader. Between them:
//   - the ring's empty count, read position and epoch are one atomic word:
//     +1 by the mixer (one slot consumed), -c by the file pass (one block
//     read), reset by a re-position, which also starts a new epoch;
//   - a slot's samples are published before its mark; the mark stays -1
//     while the slot holds no data for its track;
//   - a re-position holds the file-standby gate up while it resets the
//     rings, and the mixer reads the rings inside a pass of that gate.
// The stream pass runs as an edit pass of the streaming gate (so the
// transport and the engine's open and close wait for it), inside a pass of
// ProjectBusy; every change of the engine layer's audio events holds the
// streaming gate up (AudioProject), so the file pass and the re-position
// never walk a list that is being changed.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/audio_events.h"
#include "audio/mix_records.h"
#include "audio/samplefiles/sample_file_io.h"

namespace tw {

class AudioProject;
class AudioRecorder;
struct EngineShared;

// The mark of a ring slot that holds no data for its track.
constexpr int32_t kEmptySlotMark = -1;

// The frames one block of the read-ahead covers at most.
constexpr int32_t kStreamBlockFrames = 8192;

class AudioStreams {
 public:
  // The recorder, when given, has its takes flushed by every stream pass.
  AudioStreams(AudioProject& project, EngineShared& engine, AudioRecorder* recorder = nullptr);
  ~AudioStreams();
  AudioStreams(const AudioStreams&) = delete;
  AudioStreams& operator=(const AudioStreams&) = delete;

  // ---- the engine's open and close (user-interface thread, no pass runs)
  // Sizes the rings for engine buffers of frames frames (1..8192) and a
  // read-ahead of fileBufSize bytes per track; every track inactive, the
  // streams reset, the ring empty. False (and no ring) when the sizes give
  // less than one block.
  bool OpenRings(int32_t frames, int32_t fileBufSize);
  // Makes track t take part and allocates its ring (every slot empty).
  bool ActivateTrack(int t);
  // Closes the streams and frees every ring.
  void FreeRings();

  bool HasRing() const { return slots_ > 0; }
  int32_t RingSlots() const { return slots_; }        // R
  int32_t SlotsPerBlock() const { return perBlock_; }  // c
  int32_t SlotFrames() const { return frames_; }      // F
  int32_t BlockFrames() const { return perBlock_ * frames_; }
  bool TrackActive(int t) const;

  // ---- streams (file service; the user-interface thread while the engine
  // opens or closes)
  // Every side: no entry, no event, closed; per track side 0 current and
  // the last region start 0.
  void ResetAStreams();
  // Closes every open side of every active track and marks it none.
  void CloseAStreams();
  // Reads one block for every active track when the ring has room and
  // nothing holds the pass off; flushes the record takes while the engine
  // plays the live layer, even when the reading was held off.
  void APlayStreamFiles();
  // When AFileRepositionRequest is set and the engine is open: re-positions
  // every stream at the song position, the ring empty. True when it did;
  // false when something held it off (the request then stays for the next
  // pass).
  bool APlayStandby1File();

  // -1 while no ring exists (the engine is closed); else the percent of the
  // ring that holds data.
  int GetFileBufferFill() const;
  // The time spent reading and the engine buffers read since the last call,
  // which resets both (for the engine's file load figure).
  void TakeFileStats(double& ms, int64_t& buffers);

  // ---- inspection (tests and the file service's own bookkeeping)
  int32_t EmptyCount() const;
  int32_t ReadIndex() const;
  int32_t WriteIndex() const { return writeIndex_; }
  double StreamTime() const { return streamTime_; }
  int64_t StreamSample() const { return streamSample_; }
  // The first event of the engine layer the stream pass has not handled.
  int EventCursor() const { return FirstUnhandled(); }

 private:
  friend class StreamRingReader;

  // The reading part of APlayStreamFiles.
  void ReadAhead();

  struct Side {
    int32_t Event = -1;
    int32_t Entry = 0xFFFFFF;
    SampleFile File;
    int32_t Bits = 16;
    int64_t FileOffset = 0;
    int64_t ReadStart = 0, ReadEnd = 0;
    int64_t FadeInEnd = 0, FadeOutStart = 0;
    int64_t TakeOffset = 0;
    bool FadeIn = false, FadeOut = false;
  };
  struct Track {
    bool Active = false;
    std::unique_ptr<float[]> Ring;                      // R x F samples
    std::unique_ptr<std::atomic<int32_t>[]> Marks;      // R marks
    Side Sides[2];
    int Current = 0;
    int64_t LastRegionStart = 0;
    bool Written = false;  // this block read wrote into the track's block
  };

  void OpenRegionStream(int t, int eventIndex, int64_t h3);
  void PositionStream(int t, int side, int64_t pos);
  void ReadStreamSide(int t, int side, int32_t u, int32_t w, int64_t blockStart, float* block);
  void ReadBlock(int t, int64_t blockStart, double horizon);
  int64_t SampleOf(double time) const;
  // The samples of 3 ms (the crossfade), and half of them.
  int64_t FadeSamples() const;
  int64_t HalfFade() const { return FadeSamples() / 2; }
  bool StartsInBlock(const TAEvent& e, double horizon, int64_t blockEnd, int64_t h) const;
  bool Handled(const TAEvent& e) const;
  int FirstUnhandled() const;

  AudioProject& project_;
  EngineShared& engine_;
  AudioRecorder* recorder_;

  std::array<Track, kAudioTrackCount> tracks_;
  int32_t frames_ = 0;    // F
  int32_t slots_ = 0;     // R
  int32_t perBlock_ = 0;  // c
  int32_t rate_ = 0;      // the project rate while reading

  // Epoch (bits 40..63), read index (bits 20..39), empty count (bits 0..19).
  std::atomic<uint64_t> ring_{0};
  // The file service's own.
  int32_t writeIndex_ = 0;
  double streamTime_ = 0;
  int64_t streamSample_ = 0;
  // What the stream pass has handled: every event that starts in the block
  // ending at this horizon and sample (or, after a re-position, before the
  // song position).
  double handledHorizon_ = 0;
  int64_t handledBlockEnd_ = 0;
  std::unique_ptr<uint8_t[]> bytes_;   // one block of file bytes
  std::unique_ptr<float[]> decoded_;   // one block of decoded samples

  std::atomic<int64_t> statNanos_{0};
  std::atomic<int64_t> statBuffers_{0};
};

// The mix pass's view of the stream rings for one pass: it holds off a
// re-position while it lives. Made at the start of the pass, before any
// slot is read; Advance (EndMixPass, while playing) may come later in the
// same pass.
class StreamRingReader {
 public:
  explicit StreamRingReader(AudioStreams& streams);
  ~StreamRingReader();
  StreamRingReader(const StreamRingReader&) = delete;
  StreamRingReader& operator=(const StreamRingReader&) = delete;

  // Nothing to play this pass: no ring, a fully empty ring (the read-ahead
  // has not caught up), or a re-position under way.
  bool Empty() const { return empty_; }
  // The F samples of track t at the read position; nullptr when the slot
  // holds no data for the track (or the ring is empty).
  const float* Slot(int t) const;
  // Consumes the slot at the read position: the read position advances one
  // slot (wrapping) and the empty count grows by one. Nothing when the ring
  // was empty or has been re-positioned since the reader was made. True when
  // it advanced.
  bool Advance();

 private:
  AudioStreams& s_;
  bool entered_ = false;
  bool empty_ = true;
  uint64_t word_ = 0;
  int32_t read_ = 0;
};

}  // namespace tw
