#pragma once
// The module state of one plug-in library and the common behaviour of every
// entry point. A library derives its module class from TPlugModuleOf<its
// state block> (or TPlugModule for a block of variable size), fills in the
// hooks below, and exports the entry points with TW_PLUG_LIBRARY
// (plug_exports.h). See plug_shell.h for a whole small library.
//
// Threads. The host calls PostWave, PostWaveData and PostMIDIMessage on its
// audio side and everything else on the user-interface thread; calls never
// overlap within either side. The two sides meet only through the guard
// (plug_guard.h) and the atomics below:
// - The audio side never reads the state block. It sees the power switch
//   through an atomic copy that every change of the block refreshes, and
//   runs the DSP only inside the guard's pass.
// - The user-interface side changes the block and rebuilds or clears the
//   DSP objects only inside an exclusive section (SetData, Recalculate,
//   Edit, TogglePower, Clear, Destroy all are one): the hold is taken, the
//   audio side has left its DSP, and stays out until the section ends.
// - A sample-rate change first seen on the audio side rebuilds there, inside
//   the hold, never waiting and never allocating: Rebuild is then asked with
//   mayAllocate false and answers false when it cannot work with the objects
//   made at start-up (sized for rates up to kMaxStartRate); the DSP then waits,
//   as under the hold, until the editor window's timer has rebuilt it on the
//   user-interface thread.
// - No entry point lets an exception out; one that is thrown ends the call.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/os/plugin_abi.h"
#include "plugins/common/effectlib/effectlib.h"
#include "plugins/common/shell/plug_description.h"
#include "plugins/common/shell/plug_guard.h"

namespace tw::plug {

class TPlugEditor;

// Frames a channel of the working buffers of PostWaveData (longer calls run in
// pieces of this length).
constexpr int kWorkFrames = 8192;
// Channels PostWave hands to the DSP at most.
constexpr int kMaxChannels = 32;
// DSP objects made at start-up are sized for rates up to this.
constexpr int32_t kMaxStartRate = 192000;
// Sample rates outside 1 .. kMaxPlugRate are not rates: such a call does nothing.
constexpr int32_t kMaxPlugRate = 768000;

// What the power button does besides flipping the power switch (a
// library's PowerWork).
enum class TPowerWork {
  kNone,         // nothing: every DSP object keeps its state (a tail goes on
                 // when the power is on again)
  kClear,        // ClearDsp, in the same section: no tail survives the switch
  kRecalculate,  // a recalculation in the same section (PlugChanged rises)
};

class TPlugModule {
 public:
  // block: the library's state block of description.BlockSize bytes, owned by
  // the derived module (not touched before StartUp).
  TPlugModule(const TPlugDescription& description, void* block);
  virtual ~TPlugModule();
  TPlugModule(const TPlugModule&) = delete;
  TPlugModule& operator=(const TPlugModule&) = delete;

  // ---- the library's start-up and entry points (the export glue) ----------
  // Start-up, once, on the loading thread, before any entry answers: the
  // callbacks for the preset Library, the flags, the working buffers, the DSP
  // objects, the hidden editor window, the defaults and a recalculation.
  void StartUp(TPlugSetDataProc setData, TPlugGetDataProc getData) noexcept;
  void EntryShow() noexcept;
  void EntryHide() noexcept;
  void EntryStart() noexcept;
  void EntryStop() noexcept;
  void EntryClear() noexcept;
  void EntryDestroy() noexcept;
  void EntrySetData(void* block, int32_t size) noexcept;
  void EntryGetData(void** block, int32_t* size) noexcept;
  void EntrySetText(const char* text) noexcept;
  void EntrySetPlugPath(const char* path) noexcept;
  int32_t EntryPostWave(float** channels, int32_t sampleRate, int32_t channelCount,
                        int32_t frames) noexcept;
  int32_t EntryPostWaveData(float* data, int32_t sampleRate, int32_t channelCount,
                            int32_t frames) noexcept;
  const char* EntryGetPlugName() const noexcept { return desc_.PlugName; }
  int32_t EntryGetPlugVersion() const noexcept { return desc_.Version; }
  bool EntryGetActivePlug() const noexcept;
  int32_t EntryGetPlugChanged() const noexcept;
  int32_t EntryGetIsSSynth() const noexcept { return desc_.IsSSynth; }
  void EntryPostMIDIMessage(uint32_t msg) noexcept;
  void EntrySetCBPostMIDIMessage(void* callback) noexcept { (void)callback; }

  // ---- for the library and its editor (user-interface thread) ------------
  const TPlugDescription& Description() const { return desc_; }
  uint8_t* Block() const { return block_; }
  int32_t BlockSize() const { return desc_.BlockSize; }
  // The power byte of the block (true without one).
  bool PowerOn() const;

  int32_t PlugRate() const { return rate_.load(); }
  bool PlugHold() const { return guard_.Held(); }
  bool PlugBusy() const { return guard_.Busy(); }
  int32_t PlugChanged() const { return changed_.load(); }
  const std::string& PlugCaption() const { return caption_; }
  const std::string& PlugPath() const { return path_; }
  bool EditorShown() const { return editorShown_.load(std::memory_order_relaxed); }
  bool Running() const { return running_.load(std::memory_order_relaxed); }
  bool Destroyed() const { return destroyed_; }
  TPlugEditor* Editor() const { return editor_; }
  // The library's own SetData and GetData entries (for the preset Library).
  TPlugSetDataProc SetDataProc() const { return setData_; }
  TPlugGetDataProc GetDataProc() const { return getData_; }

  // The recalculation: holds the audio side off, rebuilds the DSP from the
  // block and PlugRate (when a rate is known), raises PlugChanged.
  void Recalculate();
  // A change of the block by the editor: change runs with the audio side
  // held off, then the recalculation follows.
  void Edit(const std::function<void()>& change);
  // The power button: flips the power switch (SwitchByte) in an exclusive
  // section, where PowerToggled and the library's PowerWork follow; by
  // itself it neither rebuilds nor clears the DSP, which keeps its state, and
  // PlugChanged rises only when the work is a recalculation.
  void TogglePower();
  // The editor's timer: rebuilds a DSP that the audio side could not rebuild.
  void RebuildIfStale();

  // What the buffers get while the hold is set: scaled by this gain (1:
  // unchanged, the default; the reverbs publish their dry level). Any thread.
  void SetHoldGain(float gain) { holdGain_.store(gain, std::memory_order_relaxed); }
  // The editor shell reports its visibility here.
  void SetEditorShown(bool shown) { editorShown_.store(shown, std::memory_order_relaxed); }

  TPlugGuard& Guard() { return guard_; }

 protected:
  // ---- hooks the library fills in -----------------------------------------
  // Start-up: makes the DSP objects (sized for rates up to kMaxStartRate).
  virtual void CreateDsp() {}
  // Start-up: writes the default settings into the block (power byte 1).
  virtual void InitDefaults() = 0;
  // Every block that enters (SetData, and through it the Library's recall and
  // Cancel and the program files) passes this check first, on a copy: it
  // must take any bytes and clamp every field the DSP uses as a count, index,
  // divisor or length, and every float it must not see as NaN, into range.
  virtual void CheckBlock(uint8_t* block) = 0;
  // Derives every DSP setting from the block and rate (> 0). mayAllocate
  // false: called on the audio side; answer false when the objects made at
  // start-up cannot take the rate (the DSP then waits for a rebuild on the
  // user-interface thread). Runs with the audio side held off.
  virtual bool Rebuild(int32_t rate, bool mayAllocate) = 0;
  // The DSP of one call (audio side, inside the pass): channels[0 ..
  // channelCount) of equal length, in place (effects) or added into
  // (synths). PostWave hands the host's channels attached; PostWaveData its
  // working buffers.
  virtual void Process(TWavBuffer* channels, int channelCount) {
    (void)channels;
    (void)channelCount;
  }
  // PostWaveData's DSP on the interleaved buffer (audio side, inside the
  // pass, channel count accepted). The default converts to separate
  // channels in pieces of kWorkFrames and runs Process (for libraries that
  // export PostWave, only with counts PostWave accepts).
  virtual void ProcessInterleaved(float* data, int channelCount, int frames);
  // PostWaveData's channel count, first thing in every call (audio side):
  // a DSP laid out for one count (a delay loop that interleaves its
  // channels) answers true when the count is one it processes and it is not
  // laid out for it, and keeps the count for Rebuild; the shell then
  // rebuilds as for a new sample rate (without allocating on the audio side:
  // a Rebuild that cannot answers false and the blocks pass unchanged until
  // the window's timer has rebuilt it). Counts it answers false for change
  // nothing.
  virtual bool ChannelsChanged(int channelCount) noexcept {
    (void)channelCount;
    return false;
  }
  // PostWaveData was given a count that it does not process (audio side,
  // inside the pass; the buffers stay unchanged): meters that read zero then.
  virtual void PassedUnchanged(int channelCount) noexcept { (void)channelCount; }
  // Clear: resets the inner state of every DSP object (held off).
  virtual void ClearDsp() {}
  // Destroy: frees the DSP objects (held off for good).
  virtual void FreeDsp() {}
  // The byte the power button flips: the power byte (the default), or a
  // switch of the block that the DSP follows through its settings in a
  // library that has no power byte for the host (-1: no switch).
  virtual int32_t SwitchByte() const { return desc_.PowerByte; }
  // What the power button does besides flipping the switch (the reverbs
  // clear, a DSP that follows its switch through its settings recalculates).
  virtual TPowerWork PowerWork() const { return TPowerWork::kNone; }
  // The power button flipped the switch (held off, the block holds the new
  // state), before the PowerWork: meters that reset.
  virtual void PowerToggled() {}
  // Stop was called (meters that reset; the audio side may be running).
  virtual void Stopped() {}
  // Synths: one short MIDI message (audio side, inside the pass) ...
  virtual void MIDIMessage(uint32_t msg) { (void)msg; }
  // ... or while the hold is set (dropped by default).
  virtual void MIDIMessageHeld(uint32_t msg) { (void)msg; }
  // SetData was called, before its size test (Kalvex and Dorine end their
  // voices on any call).
  virtual void SetDataCalled() {}
  // Libraries with a block of variable size (BlockSize 0) answer SetData and
  // GetData themselves.
  virtual void SetVariableData(const void* block, int32_t size) {
    (void)block;
    (void)size;
  }
  virtual void GetVariableData(void** block, int32_t* size) {
    (void)block;
    (void)size;
  }
  // Start-up: the editor window, hidden (the default is the plain shell
  // window; nullptr: none).
  virtual TPlugEditor* CreateEditor();

 private:
  enum class TWork { kRebuild, kClear, kPower };
  // The user-interface side's exclusive section: change runs whenever the
  // library is not destroyed (the audio side never reads the block); the DSP
  // work only when the audio side is held off.
  void Exclusive(const std::function<void()>* change, TWork work);
  // Runs the rebuild inside a held section; the state the hold gets next.
  TPlugGuard::THold RebuildHeld(TPlugGuard::THold previous);
  // The power button's work inside its held section (PowerToggled, then the
  // PowerWork); the state the hold gets next.
  TPlugGuard::THold PowerWorkHeld(TPlugGuard::THold previous);
  // Step 1 of PostWave: follows a new sample rate (and, for PostWaveData, a
  // channel count the DSP is not laid out for); false for a call whose rate
  // is no rate.
  bool FollowRate(int32_t rate, int channelCount = 0) noexcept;
  void RefreshPower();
  void ApplyHoldGain(float** channels, int channelCount, int frames) const;

  const TPlugDescription& desc_;
  uint8_t* block_;
  TPlugGuard guard_;
  std::atomic<int32_t> rate_{0};
  std::atomic<int32_t> changed_{0};
  std::atomic<uint8_t> power_{1};
  std::atomic<float> holdGain_{1.0f};
  std::atomic<bool> editorShown_{false};
  std::atomic<bool> running_{false};
  std::string caption_;
  std::string path_;
  TPlugEditor* editor_ = nullptr;
  TPlugSetDataProc setData_ = nullptr;
  TPlugGetDataProc getData_ = nullptr;
  std::thread::id loadingThread_;
  bool started_ = false;
  bool destroyed_ = false;
  int exclusiveDepth_ = 0;           // user-interface thread
  std::vector<uint8_t> incoming_;    // SetData's checked copy
  std::vector<float> work_;          // PostWaveData's working buffers
  int workChannels_ = 0;
  std::array<TWavBuffer, kMaxChannels> wrap_;  // the channels handed to Process
};

// The module of a library with a fixed-size state block of type TBlock: a
// trivially copyable record whose bytes are the block as the host and the
// presets store it (Booleans as uint8_t, so any byte is a valid value).
template <class TBlock>
class TPlugModuleOf : public TPlugModule {
  static_assert(std::is_trivially_copyable_v<TBlock>, "a state block is plain bytes");

 public:
  explicit TPlugModuleOf(const TPlugDescription& description) : TPlugModule(description, &State) {}

  TBlock State{};

 protected:
  // Clamps a copy of an entering block (see CheckBlock).
  virtual void CheckState(TBlock& block) = 0;

 private:
  void CheckBlock(uint8_t* block) final {
    TBlock b;
    std::memcpy(&b, block, sizeof b);
    CheckState(b);
    std::memcpy(block, &b, sizeof b);
  }
};

}  // namespace tw::plug
