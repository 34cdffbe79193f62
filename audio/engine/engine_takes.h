#pragma once
// What the engine asks of the takes: the read-ahead of take files into one
// ring per active track (the mix pass consumes one slot per pass), the
// recorder's 96 record slots (the mix pass hands it bus and output pairs,
// the wave-in callback its buffers), the linking of the audio event list and
// the export of takes to WAV. The engine calls these in the order of its
// open, pass, close and recording; each forwards to the unit that does it.
//
// Threads: as the engine's callers (the open and close on the user-interface
// thread with no pass in flight; the pass calls on the mix thread inside its
// pass; the stream calls on the file service, or the mix-down loop).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/takes/audio_recorder.h"
#include "audio/takes/take_streams.h"

namespace tw {

class AudioProject;
struct EngineShared;

class EngineTakes {
 public:
  EngineTakes(AudioProject& project, EngineShared& engine);
  ~EngineTakes();
  EngineTakes(const EngineTakes&) = delete;
  EngineTakes& operator=(const EngineTakes&) = delete;

  // ---- the read-ahead rings
  bool OpenRings(int32_t frames, int32_t fileBufSize);
  void ActivateTrack(int t);
  void FreeRings();
  void ResetAStreams();
  void CloseAStreams();
  void APlayStreamFiles();
  bool APlayStandby1File();
  int GetFileBufferFill() const;
  void TakeFileStats(double& ms, int64_t& buffers);
  // The pass: holds a re-position off from BeginPass to EndPass.
  void BeginPass();
  bool StreamEmpty() const;
  const float* StreamSlot(int t) const;
  void AdvanceStream();
  void EndPass();

  // ---- the recorder
  int32_t FileBufSize() const;
  void SetFileBufSize(int32_t bytes);
  void SetRecordBits(int bits);
  void SetNoiseShape(bool on);
  void SetMetering(bool on);
  void ClearSlots();
  void SetSlotActive(int slot, bool on, int track);
  bool SlotActive(int slot) const;
  bool ARecCreateTakes();
  void ARecBeginWriting();
  bool ARecOpenTakes();
  void ARecSetStartOffset(int32_t samples);
  void ShrinkStartOffsets(int64_t samples);
  void ARecCloseTakes();
  void ARecReset();
  std::vector<FinishedTake> CollectFinishedTakes();
  void SetRecordStartBuffer(int64_t buffer);
  int64_t RecordStartBuffer() const;
  void AddRecordStartBuffer(int64_t buffers);
  void RecordBusOutput(int bus, const float* left, const float* right, int32_t frames);
  void RecordInputPair(int pair, const uint8_t* data, int deviceBits, int32_t frames, bool writeOn);
  void RecordInputGap(int pair, int64_t frames, bool writeOn);
  void RecordInputFloats(int slot, const float* samples, int32_t frames, bool writeOn);
  float TakePeak(int slot);
  // Flushes the takes of a live recording (the file service).
  void FlushTakes();

  // ---- events
  // Sorts a layer's event list by start (stable) and links its neighbours.
  void SortAudioEvents(int layer);

  AudioRecorder& Recorder() { return recorder_; }
  AudioStreams& Streams() { return streams_; }

 private:
  AudioProject& project_;
  EngineShared& engine_;
  AudioRecorder recorder_;
  AudioStreams streams_;
  std::optional<StreamRingReader> reader_;  // the pass's, on the mix thread
};

}  // namespace tw
