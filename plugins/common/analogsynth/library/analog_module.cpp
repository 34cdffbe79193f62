/*
 * Connects the analog synth module to its engine and its editor window. The shell's hooks forward
 * to the engine, and the engine works on the module's State. Rebuild stores the host rate before
 * recalculating. ApplyMidi lets the engine apply a message, then acts on the result bits: it
 * raises the redraw counter, recalculates, or both. Process renders each block in pieces and
 * closes the call with EndCall.
 */
#include "plugins/common/analogsynth/library/analog_module.h"

#include <algorithm>

#include "plugins/common/analogsynth/library/analog_editor.h"
#include "plugins/common/synthground/block_scratch.h"

namespace tw::analog {

TAnalogModuleBase::TAnalogModuleBase(const plug::TPlugDescription& description, TAnalogKind kind)
    : TSynthModuleOf(description), kind_(kind) {}

TFo_VeskDisp* TAnalogModuleBase::Window() const { return static_cast<TFo_VeskDisp*>(Editor()); }

// The pointer handed out is libraryCopy_, a buffer the module owns, so it stays valid until the
// next call overwrites it. A null output leaves everything unwritten.
void TAnalogModuleBase::LibraryGetData(void** block, int32_t* size) {
  if (block == nullptr || size == nullptr) return;
  WritePatch(State, libraryCopy_);
  *block = libraryCopy_;
  *size = kPatchSize;
}

void TAnalogModuleBase::InitDefaults() { Engine().SetDefaultPatch(); }

// The mayAllocate flag is unused here. The rate is stored first so that ApplyPatch derives its
// settings from the new rate.
bool TAnalogModuleBase::Rebuild(int32_t rate, bool) {
  TAnalogEngine& engine = Engine();
  engine.PlugRate.store(rate, std::memory_order_relaxed);
  engine.ApplyPatch();
  return true;
}

void TAnalogModuleBase::ApplyMidi(uint32_t msg) {
  TAnalogEngine& engine = Engine();
  const int result = engine.Midi(msg);
  // Released after the value: a window that takes the request sees it.
  if (result & TAnalogEngine::kRedraw) engine.RedrawRequests.fetch_add(1, std::memory_order_release);
  // The recalculation of the audio side: the pass already keeps the other
  // side out of the engine.
  if (result & TAnalogEngine::kRecalculate) engine.ApplyPatch();
}

void TAnalogModuleBase::Process(plug::TWavBuffer* channels, int channelCount) {
  BeginAudioCall();
  TAnalogEngine& engine = Engine();
  if (!engine.Renders()) return;
  const int32_t frames = channels[0].Count();
  float* chans[plug::kMaxChannels];
  // InPieces splits the block into runs (at, n). For each run, every channel pointer is moved to
  // offset at, so the engine renders n frames in place.
  TBlockScratch::InPieces(frames, [&](int32_t at, int32_t n) {
    for (int c = 0; c < channelCount; ++c) chans[c] = channels[c].Data() + at;
    engine.Render(chans, channelCount, n);
  });
  engine.EndCall();
}

void TAnalogModuleBase::FreeDsp() { Engine().FreeVoices(); }

plug::TPlugEditor* TAnalogModuleBase::CreateEditor() {
  return vcl::CreateForm<TFo_VeskDisp>(*this);
}

}  // namespace tw::analog
