// The engine's side of the takes: the read-ahead (AudioStreams), the
// recorder (AudioRecorder) and the region edits' sorting, as the engine calls
// them.

#include "audio/engine/engine_takes.h"

#include "audio/audio_project.h"
#include "audio/regions/audio_regions.h"

namespace tw {

// Members are built in declaration order, so `recorder_` exists before `streams_` receives its
// address; declaring `streams_` above `recorder_` would hand the streams a pointer to an unbuilt
// recorder.
EngineTakes::EngineTakes(AudioProject& project, EngineShared& engine)
    : project_(project), engine_(engine), recorder_(project, engine), streams_(project, engine, &recorder_) {}

// Frees the read-ahead rings before the members themselves are destroyed.
EngineTakes::~EngineTakes() { streams_.FreeRings(); }

// ---- the read-ahead

bool EngineTakes::OpenRings(int32_t frames, int32_t fileBufSize) { return streams_.OpenRings(frames, fileBufSize); }
void EngineTakes::ActivateTrack(int t) { streams_.ActivateTrack(t); }
void EngineTakes::FreeRings() { streams_.FreeRings(); }
void EngineTakes::ResetAStreams() { streams_.ResetAStreams(); }
void EngineTakes::CloseAStreams() { streams_.CloseAStreams(); }
void EngineTakes::APlayStreamFiles() { streams_.APlayStreamFiles(); }
bool EngineTakes::APlayStandby1File() { return streams_.APlayStandby1File(); }
int EngineTakes::GetFileBufferFill() const { return streams_.GetFileBufferFill(); }
void EngineTakes::TakeFileStats(double& ms, int64_t& buffers) { streams_.TakeFileStats(ms, buffers); }

// Builds a fresh reader over `streams_` for this pass; it stays in `reader_` until `EndPass`
// resets it, and a second call replaces the first reader.
void EngineTakes::BeginPass() { reader_.emplace(streams_); }
// With no pass open the stream reads as empty, so a caller outside `BeginPass` and `EndPass` sees
// nothing to play.
bool EngineTakes::StreamEmpty() const { return !reader_ || reader_->Empty(); }
// Null outside a pass, so the mix treats the track as having no stream data.
const float* EngineTakes::StreamSlot(int t) const { return reader_ ? reader_->Slot(t) : nullptr; }
void EngineTakes::AdvanceStream() {
  if (reader_) reader_->Advance();
}
void EngineTakes::EndPass() { reader_.reset(); }

// ---- the recorder

int32_t EngineTakes::FileBufSize() const { return recorder_.GetFileBufSize(); }
void EngineTakes::SetFileBufSize(int32_t bytes) { recorder_.SetFileBufSize(bytes); }
void EngineTakes::SetRecordBits(int bits) { recorder_.SetRecordBits(bits); }
void EngineTakes::SetNoiseShape(bool on) { recorder_.SetNoiseShape(on); }
void EngineTakes::SetMetering(bool on) { recorder_.SetMetering(on); }
void EngineTakes::ClearSlots() { recorder_.ClearSlots(); }
void EngineTakes::SetSlotActive(int slot, bool on, int track) { recorder_.SetSlotActive(slot, on, track); }
// An index outside 0 to `kRecordSlotCount - 1` answers false instead of reaching the recorder's
// slot array.
bool EngineTakes::SlotActive(int slot) const {
  return slot >= 0 && slot < kRecordSlotCount && recorder_.Slot(slot).Active.load();
}
bool EngineTakes::ARecCreateTakes() { return recorder_.ARecCreateTakes(); }
void EngineTakes::ARecBeginWriting() { recorder_.ARecBeginWriting(); }
bool EngineTakes::ARecOpenTakes() { return recorder_.ARecOpenTakes(); }
void EngineTakes::ARecSetStartOffset(int32_t samples) { recorder_.ARecSetStartOffset(samples); }
void EngineTakes::ShrinkStartOffsets(int64_t samples) { recorder_.ShrinkStartOffsets(samples); }
void EngineTakes::ARecCloseTakes() { recorder_.ARecCloseTakes(); }
void EngineTakes::ARecReset() { recorder_.ARecReset(); }

std::vector<FinishedTake> EngineTakes::CollectFinishedTakes() { return recorder_.CollectFinishedTakes(); }

// The start buffer is an atomic of the recorder, so the set, the read and the add below need no
// lock between threads.
void EngineTakes::SetRecordStartBuffer(int64_t buffer) { recorder_.RecordStartBuffer.store(buffer); }
int64_t EngineTakes::RecordStartBuffer() const { return recorder_.RecordStartBuffer.load(); }
// Moves the start by a signed count of buffers in one atomic step; a negative count moves it back.
void EngineTakes::AddRecordStartBuffer(int64_t buffers) { recorder_.RecordStartBuffer.fetch_add(buffers); }
void EngineTakes::RecordBusOutput(int bus, const float* left, const float* right, int32_t frames) {
  recorder_.RecordBusOutput(bus, left, right, frames);
}
void EngineTakes::RecordInputPair(int pair, const uint8_t* data, int deviceBits, int32_t frames, bool writeOn) {
  recorder_.RecordInputPair(pair, data, deviceBits, frames, writeOn);
}

void EngineTakes::RecordInputGap(int pair, int64_t frames, bool writeOn) {
  recorder_.RecordInputGap(pair, frames, writeOn);
}
void EngineTakes::RecordInputFloats(int slot, const float* samples, int32_t frames, bool writeOn) {
  recorder_.RecordInputFloats(slot, samples, frames, writeOn);
}
float EngineTakes::TakePeak(int slot) { return recorder_.TakePeak(slot); }
// Only the live layer's recording is flushed; while the engine runs another layer, such as the
// preview, this call does nothing.
void EngineTakes::FlushTakes() {
  if (project_.EngineLayerIndex() == kLiveLayer) recorder_.FlushTakes();
}

// ---- events

void EngineTakes::SortAudioEvents(int layer) { project_.Regions().SortAudioEvents(layer); }

}  // namespace tw
