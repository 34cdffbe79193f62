// The engine's side of the takes. Until the read-ahead and the recorder are
// in, the rings hold nothing (every track's stream is silent) and no take is
// written; the event list is linked here.

#include "audio/engine/engine_takes.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "audio/audio_project.h"
#include "audio/engine/automation_capture.h"

namespace tw {

EngineTakes::EngineTakes(AudioProject& project, EngineShared& engine) : project_(project), engine_(engine) {}
EngineTakes::~EngineTakes() = default;

bool EngineTakes::OpenRings(int32_t, int32_t) { return false; }
void EngineTakes::ActivateTrack(int) {}
void EngineTakes::FreeRings() {}
void EngineTakes::ResetAStreams() {}
void EngineTakes::CloseAStreams() {}
void EngineTakes::APlayStreamFiles() {
  if (engine_.AStreamPreroll.load()) engine_.AStreamPreroll.store(false);
}
bool EngineTakes::APlayStandby1File() {
  engine_.AFileRepositionRequest.store(false);
  return true;
}
int EngineTakes::GetFileBufferFill() const { return -1; }
void EngineTakes::TakeFileStats(double& ms, int64_t& buffers) {
  ms = 0;
  buffers = 0;
}
void EngineTakes::BeginPass() {}
bool EngineTakes::StreamEmpty() const { return false; }
const float* EngineTakes::StreamSlot(int) const { return nullptr; }
void EngineTakes::AdvanceStream() {}
void EngineTakes::EndPass() {}

int32_t EngineTakes::FileBufSize() const { return fileBufSize_; }
void EngineTakes::SetFileBufSize(int32_t bytes) { fileBufSize_ = bytes; }
void EngineTakes::SetRecordBits(int) {}
void EngineTakes::SetNoiseShape(bool) {}
void EngineTakes::SetMetering(bool) {}
void EngineTakes::ClearSlots() {}
void EngineTakes::SetSlotActive(int, bool, int) {}
bool EngineTakes::SlotActive(int) const { return false; }
void EngineTakes::ARecOpenTakes() {
  if (engine_.ARecState.load() == 1 || engine_.OfflineMix.load() != 0) engine_.ARecState.store(2);
}
void EngineTakes::ARecSetStartOffset(int32_t) {}
void EngineTakes::ShrinkStartOffsets(int64_t) {}
void EngineTakes::ARecCloseTakes() {
  if (engine_.ARecState.load() == 2) engine_.ARecState.store(3);
}
void EngineTakes::ARecReset() {
  const int s = engine_.ARecState.load();
  if (s == 2 || s == 3) engine_.ARecState.store(1);
}
std::vector<EngineTake> EngineTakes::CollectFinishedTakes() { return {}; }
void EngineTakes::SetRecordStartBuffer(int64_t) {}
int64_t EngineTakes::RecordStartBuffer() const { return 2147483647; }
void EngineTakes::AddRecordStartBuffer(int64_t) {}
void EngineTakes::RecordBusOutput(int, const float*, const float*, int32_t) {}
void EngineTakes::RecordInputPair(int, const uint8_t*, int, int32_t, bool) {}
void EngineTakes::RecordInputFloats(int, const float*, int32_t, bool) {}
float EngineTakes::TakePeak(int) { return 0.0f; }

void EngineTakes::SortAudioEvents(int layer) {
  TAEventList& events = project_.Layer(layer).Events;
  std::vector<TAEvent> all;
  all.reserve(static_cast<size_t>(events.Count()));
  for (int i = 0; i < events.Count(); ++i) all.push_back(*events.GetItem(i));
  std::stable_sort(all.begin(), all.end(), [](const TAEvent& a, const TAEvent& b) { return a.Start < b.Start; });
  TAEventList sorted;
  for (const TAEvent& e : all) sorted.Insert(e);
  LinkAudioEvents(sorted);
  events = std::move(sorted);
}

}  // namespace tw
