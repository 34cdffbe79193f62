#pragma once
// The plug-in glue of a layered synth on the library shell: the live block is
// the state block; the engine renders inside the shell's audio pass; MIDI
// that arrives while the user-interface side holds the synth waits in the
// ground's MIDI gate; every block that enters passes the engine's check.
//
// Threads. The user-interface side replaces the whole block only inside the
// shell's exclusive section (SetData, Load, Clear, the Library's recall);
// window edits and every read outside it are relaxed atomic accesses. A
// controller that changes the block (7, 121) or asks for a recalculation
// (71..74) recalculates on the audio side inside the pass, without waiting.
// SetData ends the voices at the next block whatever it is given.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "platform/os/safe_file.h"
#include "plugins/common/layersynth/layer_engine.h"
#include "plugins/common/layersynth/string_patch.h"
#include "plugins/common/layersynth/library/layer_control.h"
#include "plugins/common/layersynth/library/layer_editor.h"
#include "plugins/common/shell/plug_shell.h"
#include "plugins/common/synthground/relaxed.h"
#include "plugins/common/synthground/synth_module.h"

namespace tw::layer {

template <class TEngine>
class LayerModule : public TSynthModuleOf<typename TEngine::BlockType>, public LayerSynthControl {
 public:
  using TBlock = typename TEngine::BlockType;
  static constexpr int32_t kSize = TEngine::kBlockSize;
  static_assert(sizeof(TBlock) == kSize);

  explicit LayerModule(const plug::TPlugDescription& description)
      : TSynthModuleOf<TBlock>(description), engine_(this->State) {}

  TEngine& Engine() { return engine_; }
  TFo_VeskDisp* Window() const { return static_cast<TFo_VeskDisp*>(this->Editor()); }

  // ---- LayerSynthControl (user-interface thread) ----------------------------
  bool SaveProgramFile(const std::string& path) override {
    uint8_t bytes[kSize];
    TEngine::WriteBlock(this->State, bytes);
    return SaveFileAtomic(path, std::span<const uint8_t>(bytes, kSize));
  }

  bool LoadProgramFile(const std::string& path) override {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    uint8_t read[kSize];
    const size_t got = std::fread(read, 1, kSize, f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return false;  // a folder, a read error: nothing changes
    this->Edit([&] {
      uint8_t whole[kSize];
      TEngine::WriteBlock(this->State, whole);
      std::memcpy(whole, read, got);
      TBlock loaded;
      if (!TEngine::ReadBlock(whole, kSize, loaded)) return;
      TEngine::CheckBlock(loaded);
      this->State = loaded;
    });
    engine_.Effects().RaiseBoth();
    ServiceEffects();
    if (this->Editor() != nullptr && this->Editor()->Visible()) this->Editor()->BlockChanged();
    return true;
  }

  void ClearPatch() override {
    this->Edit([this] { engine_.InitDefaults(); });
    ServiceEffects();
    if (this->Editor() != nullptr && this->Editor()->Visible()) this->Editor()->BlockChanged();
  }

  void SetLibraryOpen(bool open) override { libraryOpen_.store(open, std::memory_order_relaxed); }
  bool LibraryOpen() const override { return libraryOpen_.load(std::memory_order_relaxed); }

  std::atomic<uint8_t>& EffectSetupPending(int slot) override {
    return engine_.Effects().SetupPending(slot == 0 ? 0 : 1);
  }

  void AnswerEffectRequest() override {
    if (engine_.Effects().TakeRequest()) ServiceEffects();
  }

  bool StringModel() const override { return kSize == kStringPatchSize; }
  int32_t* MixModeField() override { return &this->State.MixMode; }
  EffectRecord* EffectRecordAt(int slot) override { return engine_.Block().Effects[slot == 0 ? 0 : 1]; }

  void ServiceEffects() override {
    if (this->Destroyed()) return;
    try {
      const LayerBlockView& b = engine_.Block();
      engine_.Effects().Service(*b.Effects[0], *b.Effects[1], this->PlugRate(), engine_.ActiveMixMode());
    } catch (...) {
      // Out of memory: the effects keep what they run; the flags are
      // raised again by the next change.
    }
  }

 protected:
  void InitDefaults() override { engine_.InitDefaults(); }

  void CheckState(TBlock& block) override {
    TEngine::CheckBlock(block);
    // A program recalled in the Library keeps the Mix Mode in force.
    if (LibraryOpen()) block.MixMode = LoadRelaxed(this->State.MixMode);
    engine_.Effects().RaiseBoth();
  }

  bool Rebuild(int32_t rate, bool mayAllocate) override {
    engine_.Recalculate(rate, mayAllocate ? Side::User : Side::Audio);
    return true;
  }

  void Process(plug::TWavBuffer* channels, int channelCount) override {
    this->BeginAudioCall();
    float* chans[plug::kMaxChannels];
    const int n = std::min(channelCount, plug::kMaxChannels);
    for (int c = 0; c < n; ++c) chans[c] = channels[c].Data();
    engine_.Render(chans, n, channels[0].Count());
  }

  void ApplyMidi(uint32_t msg) override { engine_.Midi(msg); }

  void FreeDsp() override {
    engine_.FreeAllVoices();
    engine_.Effects().FreeAll();
  }

  void SetDataCalled() override { engine_.VoicesReset.store(true, std::memory_order_release); }

  plug::TPlugEditor* CreateEditor() override { return vcl::CreateForm<TFo_VeskDisp>(*this, *this); }

 private:
  TEngine engine_;
  std::atomic<bool> libraryOpen_{false};
};

}  // namespace tw::layer
