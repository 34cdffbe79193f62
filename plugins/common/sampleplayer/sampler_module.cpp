#include "plugins/common/sampleplayer/sampler_module.h"

#include "plugins/common/sampleplayer/sampler_window.h"
#include "plugins/common/shell/plug_editor.h"
#include "plugins/common/shell/vector_state.h"

namespace tw::sampler {

TSamplerModule::TSamplerModule(const plug::TPlugDescription& description)
    : TPlugModule(description, nullptr) {}

// ---- user-interface side ----------------------------------------------------------

bool TSamplerModule::HeldOff(const std::function<void()>& change) {
  if (Destroyed()) return false;
  plug::TPlugGuard::THold previous = plug::TPlugGuard::kFree;
  bool taken = false;
  const plug::TPlugGuard::TTake take = Guard().TakeHold(previous, taken);
  if (take == plug::TPlugGuard::TTake::kTaken) change();
  // Nothing here is derived from the rate: the hold goes back as it was
  // (stale before the first rate, which then clears it).
  if (taken) Guard().ReleaseHold(previous);
  return take == plug::TPlugGuard::TTake::kTaken;
}

plug::TPlugEditor* TSamplerModule::CreateEditor() { return vcl::CreateForm<TFo_VeskDisp>(*this); }

void TSamplerModule::InitDefaults() {
  // At start-up, before any audio call.
  TSamplePlayerState defaults;
  player_.Swap(defaults);
}

bool TSamplerModule::Rebuild(int32_t rate, bool mayAllocate) {
  (void)rate;
  (void)mayAllocate;
  return true;  // nothing is derived: the voices take every value at note-on
}

int32_t TSamplerModule::StateSize() const {
  return static_cast<int32_t>(player_.State().StateSize());
}

bool TSamplerModule::LoadState(const void* block, int32_t size) {
  if (size < 0) return false;
  auto incoming = std::make_unique<TSamplePlayerState>();
  if (!incoming->LoadState(static_cast<const uint8_t*>(block), static_cast<size_t>(size))) return false;
  const bool done = HeldOff([&] {
    player_.FreeAllVoices();
    player_.Swap(*incoming);
  });
  if (!done) return false;
  incoming.reset();  // the old samples, freed outside the section
  Recalculate();
  // The window takes the new state (its key range returns to all keys) even
  // while hidden; it repaints only when visible.
  if (Editor() != nullptr) Editor()->BlockChanged();
  return true;
}

void TSamplerModule::FreeSamples() {
  auto defaults = std::make_unique<TSamplePlayerState>();
  if (!HeldOff([&] {
        player_.FreeAllVoices();
        player_.Swap(*defaults);
      })) {
    return;
  }
  defaults.reset();
  Recalculate();
  // The window takes the new state (its key range returns to all keys) even
  // while hidden; it repaints only when visible.
  if (Editor() != nullptr) Editor()->BlockChanged();
}

bool TSamplerModule::LoadSample(const std::string& fileName) {
  std::unique_ptr<TSampleData> sample = TSampleData::Create(fileName);
  if (sample->Empty()) return false;
  bool added = false;
  if (!HeldOff([&] { added = player_.AddSample(std::move(sample)); })) return false;
  if (added) Recalculate();
  return added;
}

void TSamplerModule::SetVariableData(const void* block, int32_t size) { LoadState(block, size); }

void TSamplerModule::GetVariableData(void** block, int32_t* size) {
  const int32_t need = StateSize();
  // Written only into a block that the caller says holds it all; else (the
  // first call, with no block) only the size is given.
  if (*block != nullptr && *size >= need) player_.State().SaveState(static_cast<uint8_t*>(*block));
  *size = need;
}

void TSamplerModule::FreeDsp() {
  // Destroy, held off for good: the voices go before the samples they read.
  player_.FreeAllVoices();
  TSamplePlayerState empty;
  player_.Swap(empty);
}

// ---- audio side -------------------------------------------------------------------

void TSamplerModule::BeginAudioCall() {
  ClearUpperVectorState();
  if (gate_.Pending()) gate_.Drain([this](uint32_t m) { player_.Midi(m, PlugRate()); });
}

void TSamplerModule::MIDIMessage(uint32_t msg) {
  BeginAudioCall();
  player_.Midi(msg, PlugRate());
}

void TSamplerModule::MIDIMessageHeld(uint32_t msg) {
  if (PlugRate() <= 0) return;  // before the first rate no message counts
  gate_.Hold(msg);
}

void TSamplerModule::Process(plug::TWavBuffer* channels, int channelCount) {
  BeginAudioCall();
  if (channels[0].Count() < 1) return;
  if (channelCount == 1) {
    player_.RenderMono(channels[0]);
  } else if (channelCount == 2) {
    player_.RenderStereo(channels[0], channels[1]);
  }
}

}  // namespace tw::sampler
