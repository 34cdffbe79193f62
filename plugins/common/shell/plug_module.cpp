#include "plugins/common/shell/plug_module.h"

#include <algorithm>

#include "platform/rt/relaxed_fields.h"
#include "platform/vcl/forms.h"
#include "plugins/common/shell/plug_editor.h"
#include "plugins/common/shell/vector_state.h"

namespace tw::plug {

using THold = TPlugGuard::THold;

TPlugModule::TPlugModule(const TPlugDescription& description, void* block)
    : desc_(description), block_(static_cast<uint8_t*>(block)) {}

TPlugModule::~TPlugModule() {
  // A host that frees the library without Destroy: the editor's code goes
  // with the library, so its window may not outlive it.
  if (editor_ != nullptr) {
    TPlugEditor* editor = editor_;
    editor_ = nullptr;
    try {
      editor->Free();
    } catch (...) {
    }
  }
}

// ---- start-up ---------------------------------------------------------------

void TPlugModule::StartUp(TPlugSetDataProc setData, TPlugGetDataProc getData) noexcept {
  if (started_) return;
  // The C library's allocator is safe from any thread (the audio side
  // allocates nothing, but a library's other threads may), and the
  // floating-point control word stays as the run time set it.
  try {
    loadingThread_ = std::this_thread::get_id();
    setData_ = setData;
    getData_ = getData;
    guard_.SetInitial(desc_.HoldAtLoad ? TPlugGuard::kStale : TPlugGuard::kFree);
    rate_.store(desc_.StartRate > 0 ? desc_.StartRate : 0);
    if (desc_.BlockSize > 0) incoming_.resize(static_cast<size_t>(desc_.BlockSize));
    // PostWaveData's working buffers: one channel is processed in place.
    const int largest = desc_.PostWaveDataChannels.Any ? 2 : desc_.PostWaveDataChannels.Largest();
    workChannels_ = std::min(largest, 16);
    if (workChannels_ >= 2) work_.assign(static_cast<size_t>(workChannels_) * kWorkFrames, 0.0f);
    CreateDsp();
    editor_ = CreateEditor();
    started_ = true;
    InitDefaults();
    changed_.store(0);
    Recalculate();
  } catch (...) {
    // A library whose start-up failed still names itself; its other entries
    // do nothing.
    started_ = false;
  }
}

TPlugEditor* TPlugModule::CreateEditor() { return vcl::CreateForm<TPlugEditor>(*this); }

// ---- the user-interface side's sections ---------------------------------------

bool TPlugModule::PowerOn() const {
  return desc_.PowerByte < 0 || desc_.PowerByte >= desc_.BlockSize || block_[desc_.PowerByte] != 0;
}

void TPlugModule::RefreshPower() { power_.store(PowerOn() ? 1 : 0, std::memory_order_relaxed); }

THold TPlugModule::RebuildHeld(THold previous) {
  const int32_t rate = rate_.load();
  if (rate <= 0) return previous;  // nothing can be derived yet: the hold stays as it was
  return Rebuild(rate, true) ? TPlugGuard::kFree : TPlugGuard::kStale;
}

THold TPlugModule::PowerWorkHeld(THold previous) {
  PowerToggled();
  switch (PowerWork()) {
    case TPowerWork::kNone: return previous;
    case TPowerWork::kClear: ClearDsp(); return previous;
    case TPowerWork::kRecalculate: return RebuildHeld(previous);
  }
  return previous;
}

void TPlugModule::Exclusive(const std::function<void()>* change, TWork work) {
  if (!started_ || destroyed_) return;
  auto runWork = [&](THold previous) -> THold {
    switch (work) {
      case TWork::kRebuild: return RebuildHeld(previous);
      case TWork::kClear: ClearDsp(); return previous;
      case TWork::kPower: return PowerWorkHeld(previous);
    }
    return previous;
  };
  if (exclusiveDepth_ > 0) {  // inside an outer section, which holds
    if (change != nullptr) (*change)();
    RefreshPower();
    runWork(TPlugGuard::kRebuilding);
    return;
  }
  THold previous = TPlugGuard::kFree;
  bool taken = false;
  const TPlugGuard::TTake take = guard_.TakeHold(previous, taken);
  // Destroyed, or a rebuild on the audio side that did not end within the
  // bound (it reads the block): nothing is changed.
  if (take == TPlugGuard::TTake::kDestroyed || !taken) return;
  // Held: the section's end releases the hold, stale unless the work said
  // otherwise (an exception leaves a DSP that may be half rebuilt).
  struct Release {
    TPlugGuard& guard;
    bool taken;
    THold next = TPlugGuard::kStale;
    ~Release() {
      if (taken) guard.ReleaseHold(next);
    }
  } release{guard_, taken};
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } depth(exclusiveDepth_);
  if (change != nullptr) (*change)();
  RefreshPower();
  // On a time-out the audio side may still be inside its DSP: nothing is
  // rebuilt or cleared under it; a stale hold has the timer retry later.
  if (take == TPlugGuard::TTake::kTaken) release.next = runWork(previous);
}

void TPlugModule::Recalculate() {
  if (!started_ || destroyed_) return;
  Exclusive(nullptr, TWork::kRebuild);
  changed_.fetch_add(1);
}

void TPlugModule::Edit(const std::function<void()>& change) {
  if (!started_ || destroyed_) return;
  Exclusive(&change, TWork::kRebuild);
  changed_.fetch_add(1);
}

void TPlugModule::TogglePower() {
  if (!started_ || destroyed_) return;
  const int32_t at = SwitchByte();
  if (at < 0 || at >= desc_.BlockSize) return;
  // The audio side never reads the block: it sees the switch through the
  // atomic copy the section refreshes.
  const std::function<void()> flip = [this, at] { block_[at] = block_[at] != 0 ? 0 : 1; };
  Exclusive(&flip, TWork::kPower);
  // Only a recalculation raises the counter.
  if (PowerWork() == TPowerWork::kRecalculate) changed_.fetch_add(1);
}

void TPlugModule::RebuildIfStale() {
  if (!started_ || destroyed_ || exclusiveDepth_ > 0) return;
  if (guard_.State() != TPlugGuard::kStale || rate_.load() <= 0) return;
  Exclusive(nullptr, TWork::kRebuild);
}

// ---- entries of the user-interface side -----------------------------------------

void TPlugModule::EntryShow() noexcept {
  try {
    if (started_ && !destroyed_ && editor_ != nullptr) editor_->Show();
  } catch (...) {
  }
}

void TPlugModule::EntryHide() noexcept {
  try {
    if (started_ && !destroyed_ && editor_ != nullptr) editor_->Hide();
  } catch (...) {
  }
}

void TPlugModule::EntryStart() noexcept { running_.store(true, std::memory_order_relaxed); }

void TPlugModule::EntryStop() noexcept {
  running_.store(false, std::memory_order_relaxed);
  try {
    if (started_ && !destroyed_) Stopped();
  } catch (...) {
  }
}

void TPlugModule::EntryClear() noexcept {
  try {
    Exclusive(nullptr, TWork::kClear);
  } catch (...) {
  }
}

void TPlugModule::EntryDestroy() noexcept {
  if (!started_ || destroyed_) return;
  destroyed_ = true;
  try {
    // Freed only when no audio call can be inside the DSP any more.
    if (guard_.TakeHoldForGood() == TPlugGuard::TTake::kTaken) FreeDsp();
  } catch (...) {
  }
  try {
    if (editor_ != nullptr) {
      TPlugEditor* editor = editor_;
      editor_ = nullptr;
      editor->Hide();
      editor->Free();
      vcl::Application->ProcessMessages();
    }
  } catch (...) {
  }
}

void TPlugModule::EntrySetData(void* block, int32_t size) noexcept {
  try {
    if (!started_ || destroyed_) return;
    SetDataCalled();
    if (desc_.BlockSize == 0) {
      SetVariableData(block, size);
      return;
    }
    if (block == nullptr || size != desc_.BlockSize) return;
    // The block may be our own (a host handing back what GetData gave),
    // which the audio side's controllers write meanwhile: it is taken with
    // relaxed loads, each field whole.
    if (block == block_) {
      LoadBlockRelaxed(block, incoming_.data(), incoming_.size());
    } else {
      std::memcpy(incoming_.data(), block, incoming_.size());
    }
    CheckBlock(incoming_.data());
    const std::function<void()> copy = [this] {
      std::memcpy(block_, incoming_.data(), incoming_.size());
    };
    Edit(copy);
    if (editor_ != nullptr && editor_->Visible()) editor_->BlockChanged();
  } catch (...) {
  }
}

void TPlugModule::EntryGetData(void** block, int32_t* size) noexcept {
  try {
    if (block == nullptr || size == nullptr) return;
    if (desc_.BlockSize == 0) {
      if (started_) GetVariableData(block, size);
      return;
    }
    *block = block_;
    *size = desc_.BlockSize;
  } catch (...) {
  }
}

void TPlugModule::EntrySetText(const char* text) noexcept {
  try {
    caption_ = text != nullptr ? text : "";
    if (started_ && !destroyed_ && editor_ != nullptr) editor_->UpdateCaption();
  } catch (...) {
  }
}

void TPlugModule::EntrySetPlugPath(const char* path) noexcept {
  try {
    path_ = path != nullptr ? path : "";
  } catch (...) {
  }
}

bool TPlugModule::EntryGetActivePlug() const noexcept { return PowerOn(); }

int32_t TPlugModule::EntryGetPlugChanged() const noexcept {
  return desc_.IsSSynth != 0 ? 0 : changed_.load();
}

// ---- the audio side ---------------------------------------------------------------

bool TPlugModule::FollowRate(int32_t rate, int channelCount) noexcept {
  // Asked first whatever the rate, so that a rebuild for a new rate sees the count too.
  const bool newLayout = channelCount != 0 && ChannelsChanged(channelCount);
  if (rate == rate_.load(std::memory_order_relaxed) && !newLayout) return true;
  if (rate <= 0 || rate > kMaxPlugRate) return false;
  THold previous;
  // The other side is rebuilding (or the library is destroyed): the rate is
  // taken up by a later call.
  if (!guard_.TryTakeHold(previous)) return true;
  rate_.store(rate);
  bool ok = false;
  try {
    ok = Rebuild(rate, std::this_thread::get_id() == loadingThread_);
  } catch (...) {
    ok = false;
  }
  guard_.ReleaseHold(ok ? TPlugGuard::kFree : TPlugGuard::kStale);
  changed_.fetch_add(1);
  return true;
}

void TPlugModule::ApplyHoldGain(float** channels, int channelCount, int frames) const {
  const float gain = holdGain_.load(std::memory_order_relaxed);
  if (gain == 1.0f) return;
  const int n = std::min(channelCount, kMaxChannels);
  for (int c = 0; c < n; ++c)
    if (channels[c] != nullptr) ScaleSamples(channels[c], gain, frames);
}

int32_t TPlugModule::EntryPostWave(float** channels, int32_t sampleRate, int32_t channelCount,
                                   int32_t frames) noexcept {
  if (!started_) return 0;
  // Whatever ran before on the host's thread may leave the upper halves of
  // the vector registers in use; the DSP's calls of the maths library would
  // then pay a change of register state each (ten times slower).
  ClearUpperVectorState();
  try {
    if (!FollowRate(sampleRate)) return 0;
    if (power_.load(std::memory_order_relaxed) == 0) return 0;
    if (frames < 1 || channels == nullptr || channelCount < 1) return 0;
    TAudioPass pass(guard_);
    if (!pass) {
      ApplyHoldGain(channels, channelCount, frames);
      return 0;
    }
    if (!desc_.PostWaveChannels.Accepts(channelCount) || channelCount > kMaxChannels) return 0;
    for (int c = 0; c < channelCount; ++c)
      if (channels[c] == nullptr) return 0;
    for (int c = 0; c < channelCount; ++c) wrap_[static_cast<size_t>(c)].Attach(channels[c], frames);
    Process(wrap_.data(), channelCount);
  } catch (...) {
  }
  return 0;
}

int32_t TPlugModule::EntryPostWaveData(float* data, int32_t sampleRate, int32_t channelCount,
                                       int32_t frames) noexcept {
  if (!started_) return 0;
  ClearUpperVectorState();  // as in PostWave
  try {
    if (!FollowRate(sampleRate, channelCount)) return 0;
    if (power_.load(std::memory_order_relaxed) == 0) return 0;
    if (frames < 1 || data == nullptr) return 0;
    TAudioPass pass(guard_);
    if (!pass) return 0;
    if (!desc_.PostWaveDataChannels.Accepts(channelCount)) {
      PassedUnchanged(channelCount);
      return 0;
    }
    ProcessInterleaved(data, channelCount, frames);
  } catch (...) {
  }
  return 0;
}

void TPlugModule::ProcessInterleaved(float* data, int channelCount, int frames) {
  if (desc_.Exports >= 15 && !desc_.PostWaveChannels.Accepts(channelCount)) return;
  if (channelCount == 1) {
    wrap_[0].Attach(data, frames);
    Process(wrap_.data(), 1);
    return;
  }
  if (channelCount < 1 || channelCount > workChannels_) return;
  for (int done = 0; done < frames; done += kWorkFrames) {
    const int n = std::min(kWorkFrames, frames - done);
    float* frame = data + static_cast<ptrdiff_t>(done) * channelCount;
    for (int c = 0; c < channelCount; ++c) {
      float* w = work_.data() + static_cast<size_t>(c) * kWorkFrames;
      DeinterleaveSamples(w, frame, n, c, channelCount);
      wrap_[static_cast<size_t>(c)].Attach(w, n);
    }
    Process(wrap_.data(), channelCount);
    for (int c = 0; c < channelCount; ++c)
      InterleaveSamples(frame, work_.data() + static_cast<size_t>(c) * kWorkFrames, n, channelCount, c);
  }
}

void TPlugModule::EntryPostMIDIMessage(uint32_t msg) noexcept {
  if (!started_) return;
  try {
    TAudioPass pass(guard_);
    if (pass) {
      MIDIMessage(msg);
    } else {
      MIDIMessageHeld(msg);
    }
  } catch (...) {
  }
}

}  // namespace tw::plug
