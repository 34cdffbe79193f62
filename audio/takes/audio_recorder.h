#pragma once
// The recording side of the audio engine: 96 record slots that tie an input
// (a wave-in or ASIO input channel, or a channel of a bus or master output)
// to an open take (".WAF", one mono file per channel) in the audio folder,
// and the routines that open, feed and close the takes.
//
// Slots come in pairs: pair p is slots 2p (left) and 2p + 1 (right). Pairs
// 0..31 are the wave-in (or ASIO input) pairs, 32..39 the outputs of buses
// 0..7, 40..47 the outputs of masters -8..-1.
//
// Threads. The user-interface thread arms the slots (while the engine opens),
// opens and closes the takes and changes the settings. Each slot's take has
// one producer: the wave-in callback or the ASIO thread for input pairs
// (RecordInputPair, RecordInputFloats), the mix pass for bus and master pairs
// (RecordBusOutput). The file service flushes every take (FlushTakes). The
// producers and the flush work inside a pass of the recorder's own busy gate;
// opening and closing the takes hold that gate up, so a take is never freed
// under a producer or the flush. Producers never wait, allocate, lock or
// touch files; a producer that finds the gate up writes nothing (the takes
// are being opened or closed, so nothing is due).
//
// What went wrong while recording (a take that could not be created, bytes
// that found no room in a take's ring and became silence, input that the
// device lost and silence stands in for, a failed write) is
// collected in Problems() and written to the log when the takes close.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/takes/take_ring.h"
#include "platform/rt/busy_gate.h"

namespace tw {

class AudioProject;
struct EngineShared;

constexpr int kRecordSlotCount = 96;
constexpr int kWaveInPairCount = 32;
constexpr int kWaveInRecordSlots = 64;  // slots 0..63 belong to wave-in pairs
constexpr int kBusRecordPair = 32;    // pair of bus b: 32 + b
constexpr int kMasterRecordPair = 48; // pair of master b (-8..-1): 48 + b
// The initial size of a take's ring and of the take read-ahead, in bytes
// (the settings file's default is 524288).
constexpr int32_t kDefaultFileBufSize = 131072;
// ARecState values (EngineShared::ARecState).
enum : int32_t { kARecClosed = 0, kARecOpen = 1, kARecWriting = 2, kARecTakesClosed = 3 };
// The record start while no take is written: never reached.
constexpr int64_t kNoRecordStart = 2147483647;

// One record slot.
struct ARecDataPack2 {
  std::string FileName;                 // full path of the slot's take file
  std::unique_ptr<TAudioRecFile> Take;  // the open take, none when empty
  int32_t Track = -1;                   // audio track that receives the take
  std::atomic<int64_t> BytesWritten{0}; // sample bytes handed to the take (dropped ones too)
  std::atomic<float> Peak{0.0f};        // largest |sample| since the meter took it
  std::atomic<int32_t> Skip{0};         // samples still to drop before writing
  std::atomic<int64_t> GapFrames{0};    // frames the input device lost, silence in the take
  std::atomic<bool> Active{false};      // the slot records in this pass
  int32_t Bits = 16;                    // the take's width, 16 or 24
  double ShapeError = 0.0;              // noise-shaping error (producer)
  // The producer's block of converted samples, made when the take opens so
  // that the producer never allocates.
  std::unique_ptr<uint8_t[]> Scratch;
};

// A take of the pass that holds data, as the end of a recording turns it
// into an audio entry and a region.
struct FinishedTake {
  int Slot = 0;
  std::string FileName;  // without folder
  int32_t DataBytes = 0;
  int32_t Bits = 16;
  int32_t Track = -1;
};

class AudioRecorder {
 public:
  AudioRecorder(AudioProject& project, EngineShared& engine);
  ~AudioRecorder();
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

  // ---- settings (user-interface thread)
  // Ring size of every take and size of the take read-ahead (bytes).
  void SetFileBufSize(int32_t bytes);
  int32_t GetFileBufSize() const { return fileBufSize_.load(); }
  // The engine's recording width: 16 or 24 bits (the recording format).
  void SetRecordBits(int bits);
  int GetRecordBits() const { return recordBits_.load(); }
  // Noise shaping of bus and master recordings (the engine's NoiseShape).
  void SetNoiseShape(bool on) { noiseShape_.store(on); }
  bool GetNoiseShape() const { return noiseShape_.load(); }
  // Whether a level meter is in use: only then do the producers measure peaks.
  void SetMetering(bool on) { metering_.store(on); }
  // Recording delay of wave-in slot 0..31 in samples.
  void SetRecDeviceDelay(int waveInSlot, int samples);
  int GetRecDeviceDelay(int waveInSlot) const;
  // The take number counter: reset at sequencer start-up and for a new
  // audio project.
  void ResetTakeNumber() { takeNumber_ = 0; }
  int TakeNumber() const { return takeNumber_; }

  // ---- slots (the engine's open and close, no producer running)
  // Every slot inactive, without take or data (the engine's open creates
  // the 96 slots, its close frees them).
  void ClearSlots();
  // Arms or disarms one slot for the coming pass and names its track.
  void SetSlotActive(int slot, bool on, int track);
  ARecDataPack2& Slot(int slot) { return slots_[static_cast<size_t>(slot)]; }
  const ARecDataPack2& Slot(int slot) const { return slots_[static_cast<size_t>(slot)]; }
  // The slot's peak since the last call, by exchange (user-interface thread).
  float TakePeak(int slot);

  // ---- the recording (user-interface thread)
  // When ARecState is 1 or the engine renders offline: opens a take for
  // every active slot (REC<n>.WAF, the first number free in the audio
  // folder), sets the record start and ARecState := 2. A take that cannot
  // be created refuses the whole recording: false, nothing open, the reason
  // in Problems().
  bool ARecOpenTakes();
  // Its two halves: the takes made (all or none), and the writing begun.
  bool ARecCreateTakes();
  void ARecBeginWriting();
  // Every active slot drops its first frames: 0 offline; else samples, plus
  // for wave-in pairs the recording delay of its wave-in slot; never below 0.
  void ARecSetStartOffset(int32_t samples);
  // While no buffer was produced yet: every active slot drops that many
  // samples fewer (not below 0).
  void ShrinkStartOffsets(int64_t samples);
  // When ARecState is 2: record start := never, ARecState := 3, every take
  // flushed, closed and freed; problems of the pass go to the log.
  void ARecCloseTakes();
  // ARecState 2 or 3 -> 1.
  void ARecReset();
  int GetARecState() const;
  // After ARecCloseTakes: deletes the take of every active slot that got no
  // data and lists the others (slot order).
  std::vector<FinishedTake> CollectFinishedTakes();
  // What went wrong since the takes were opened (texts for the log and the
  // user).
  const std::vector<std::string>& Problems() const { return problems_; }

  // The audio clock value (in buffers) from which wave-in data is written.
  // The engine moves it while it does not play; the wave-in callback reads it.
  std::atomic<int64_t> RecordStartBuffer{kNoRecordStart};

  // ---- producers (audio threads; never wait)
  // While ARecState is 2: metering and writing of the pair of bus b (0..7)
  // or master b (-8..-1) from its left and right float buffers.
  void RecordBusOutput(int bus, const float* left, const float* right, int32_t frames);
  // One filled wave-in buffer of pair 0..31 (interleaved stereo PCM, 16 or
  // 24 bits, frames frames): metering of both slots and, when writeOn,
  // writing to their takes (a 24-bit device gives a 16-bit take its top two
  // bytes). The caller decides writeOn (ARecState 2 and the record start
  // reached).
  void RecordInputPair(int pair, const uint8_t* data, int deviceBits, int32_t frames, bool writeOn);
  // Frames that the wave-in device of pair 0..31 lost before its next buffer
  // (no buffer was queued to take them): when writeOn, silence of that
  // length goes to both takes in their place, counted for the report.
  void RecordInputGap(int pair, int64_t frames, bool writeOn);
  // One block of float samples (an ASIO input) for slot 0..63: metering and,
  // when writeOn, writing at the take's width.
  void RecordInputFloats(int slot, const float* samples, int32_t frames, bool writeOn);

  // ---- consumer (the file service; the user-interface thread while closing)
  // Flushes every open take's ring to its file.
  void FlushTakes();

  // The gate that the producers and the flush pass, and that opening and
  // closing the takes hold up.
  BusyGate& TakesGate() { return gate_; }

  // Converts float samples to n-bit integers (n = 16 or 24), stored
  // little-endian in n / 8 bytes each: q = nearest(x * 2^(n-1) - 0.5), ties
  // to even, saturated to the n-bit range. With noise shaping, error
  // feedback through error: e += x; e clipped to [-1, 1 - 2^-24] (NaN -1);
  // q = nearest(e * s - 0.5); e -= q / s. Returns the bytes written.
  static int32_t FloatsToPcm(const float* src, int32_t frames, int bits, bool shape, double& error,
                             uint8_t* dst);

 private:
  // Counts down the slot's skip over frames; the frames left to write.
  static int32_t TakeSkip(ARecDataPack2& slot, int32_t frames);
  // Puts bytes into the slot's take and counts them (what found no room as silence).
  static void PutBytes(ARecDataPack2& slot, const uint8_t* bytes, int32_t count);
  static void NotePeak(ARecDataPack2& slot, float peak);
  void Report(std::string text);
  // With the gate held up: waits until no producer or flush is in flight,
  // however long the disk holds a flush up.
  void WaitOutTakes(std::string_view timeoutText);

  AudioProject& project_;
  EngineShared& engine_;
  std::array<ARecDataPack2, kRecordSlotCount> slots_;
  BusyGate gate_;  // its waits follow the engine's bound
  std::atomic<int32_t> fileBufSize_{kDefaultFileBufSize};
  std::atomic<int32_t> recordBits_{16};
  std::atomic<bool> noiseShape_{false};
  std::atomic<bool> metering_{true};
  std::array<std::atomic<int32_t>, kWaveInPairCount> recDelay_{};
  int takeNumber_ = 0;
  std::vector<std::string> problems_;
};

}  // namespace tw
