#pragma once
// Plexhost: hosts one VST 2 library, effect or instrument, behind the program's
// plug-in interface. The program's host loads a private copy of Plexhost for
// every slot that uses a VST and names the VST in the state block's header;
// Plexhost finds the library by that name, opens it, feeds it audio and MIDI
// and answers its calls to the host callback. Plexhost.tfx exports one
// instance of TPlexhost; tests make as many as they like.
//
// Threads. PostWave and PostMIDIMessage run on the program's audio side, every
// other call on the user-interface thread (the thread that made the instance).
// The audio side counts itself in (Busy) and then tests Destroying and the
// user-interface side's hold, backing out when either is up; the user-interface
// side raises its hold (or Destroying) first and then waits, 1 ms at a time and
// at most WaitBoundMs, until Busy is clear. So a VST is never freed, closed or
// reloaded under a running block; after a time-out it is left as it is.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "plugins/vsthost/vst2_abi.h"

namespace tw {

// The header that opens the state block: On, Wet, Program (signed), a zero
// byte, then the VST's name, zero-terminated (at most 255 bytes).
constexpr int kPlexHeaderSize = 260;
constexpr int kPlexNameOffset = 4;
constexpr int kPlexNameMax = 255;
// MIDI events collected between two blocks; more are dropped.
constexpr int kPlexMidiQueueSize = 256;
// The scratch of every channel holds this many frames; a longer block is run
// in pieces of this size.
constexpr int kPlexScratchFrames = 8192;
// A VST with more inputs or outputs than this is refused.
constexpr int kPlexMaxPins = 256;
// The most parameters the state block can hold (its size is an int32); a VST
// that claims more has only these stored and restored.
constexpr int32_t kPlexMaxParams = (INT32_MAX - kPlexHeaderSize) / 4;
// A VST's texts (names, displays, labels) are read into zeroed buffers and
// cut at 255 bytes.
constexpr int kPlexTextMax = 255;
// What a freshly opened VST is told until the first block says otherwise.
constexpr int32_t kPlexOpenRate = 44100;
constexpr int32_t kPlexOpenBlock = 256;
constexpr int32_t kPlexVersion = 200;
constexpr int kPlexWaitBoundMs = 5000;

// What Plexhost needs of its window. Until the window is built every call does
// nothing; the window installs itself with TPlexhost::SetWindow.
class TPlexhostWindow {
 public:
  virtual ~TPlexhostWindow() = default;
  virtual void Show() {}
  virtual void Hide() {}
  // The caption is to be rebuilt from TPlexhost::Caption().
  virtual void UpdateCaption() {}
  // A VST was opened: its program list (ProgramNames) is new.
  virtual void ProgramsLoaded() {}
  // Lets pending window messages run.
  virtual void ProcessMessages() {}
  // Destroy: closes the VST's editor when open and releases the window; the
  // window uninstalls itself (SetWindow(nullptr)) before it goes.
  virtual void Release() {}
};

// The size of the VST's editor as effEditGetRect gives it.
struct TPlexEditorRect {
  int Width = 0;   // the rectangle's right
  int Height = 0;  // the rectangle's bottom
};

class TPlexhost {
 public:
  // Attach: the floating-point control word, the header On 1, Wet 0,
  // Program 0, no name. The calling thread is the user-interface thread.
  TPlexhost();
  ~TPlexhost();
  TPlexhost(const TPlexhost&) = delete;
  TPlexhost& operator=(const TPlexhost&) = delete;

  // --- The plug-in interface -------------------------------------------------
  void Show();
  void Hide();
  void Start() { running_ = true; }
  void Stop() { running_ = false; }
  // When loaded: effMainsChanged 0, then 1.
  void Clear();
  // Holds the audio side off for good, waits for a running block to leave,
  // releases the window and unloads the VST. After a time-out nothing is freed.
  void Destroy();
  // The state block: the 260-byte header, a float32 for every parameter, then
  // the VST's program chunk (effGetChunk, index 1), when it gives one.
  //
  // SetData: nothing once the window is gone (after Destroy). Unloads the VST;
  // a block of more than 4 bytes replaces the header (as many of its 260 bytes
  // as it has), and the VST it names is looked for and loaded. A loaded VST is
  // set to the header's program when it has that program, then to every
  // parameter word the block holds (a word that is no finite number is
  // skipped, the others are held to 0..1), and, when the block holds all its
  // parameters and bytes after them, given those as its chunk.
  void SetData(const void* block, int32_t size);
  // Nothing loaded: block nil, size 0. Else in two phases. Asked with block
  // nil or size 0, only the size; the chunk is taken then and kept, and the
  // next second phase writes that copy, so the size given is the size written.
  // With a block, the size, and the block written into the caller's buffer as
  // far as the caller's size reaches (a second phase without a first takes
  // the chunk itself). A chunk of negative length, or one that would carry
  // the size past 2^31 - 1, counts as none.
  void GetData(void** block, int32_t* size);
  void SetText(const char* text);
  int32_t PostWave(float** buffers, int32_t sampleRate, int32_t channels, int32_t frames);
  // "first 8 bytes of Name|Name" while loaded, else "Plexhost|Osmerk Plexhost".
  const char* GetPlugName() const { return plugName_.c_str(); }
  int32_t GetPlugVersion() const { return kPlexVersion; }
  bool GetActivePlug() const { return on_.load() != 0; }
  int32_t GetPlugChanged() const { return changeCount_; }
  // 2 for a loaded instrument, else 0.
  int32_t GetIsSSynth() const;
  // Queues one short message (status | data1 << 8 | data2 << 16) for the next block.
  void PostMIDIMessage(uint32_t message);

  // --- Loading -----------------------------------------------------------------
  // Unloads the current VST, then loads the library at path; Name becomes its
  // file name without extension. False (nothing loaded) when the library
  // cannot be opened, has no entry point, gives no effect record, or gives a
  // record with a wrong magic or with more than 256 inputs or outputs.
  bool LoadPlugin(const std::string& path);
  // effClose and the library freed, once no block is running; an open editor
  // is closed first (effEditSleep, effEditClose). False when nothing was
  // loaded or the wait timed out (the VST then stays).
  bool UnloadPlugin();

  // --- For the window ------------------------------------------------------------
  void SetWindow(TPlexhostWindow* window);
  // The window's calls into the VST run on the user-interface thread without
  // holding the audio side off: as the VST 2 interface has it, a VST takes
  // editor, parameter and program-name calls from its user-interface thread
  // while it processes. What changes how it processes (resuming, programs,
  // chunks, loading) is done with the audio side held off or, for a program,
  // by the audio side itself. Each does nothing while no VST is loaded.
  //
  // Asks for a program change (the window's program control): the next block
  // releases the held notes and sets the program between effMainsChanged 0
  // and 1. Only a program the VST has (0 .. numPrograms - 1, at most 127).
  void RequestProgram(int position);
  bool ProgramPending() const { return programPending_.load(); }
  // The window shows the header's program afresh: a request not yet applied is dropped.
  void ClearProgramPending() { programPending_.store(false); }
  // True once after a program was set (loading, a request applied).
  bool TakeProgramChanged() { return programChanged_.exchange(false); }
  const std::vector<std::string>& ProgramNames() const { return programNames_; }
  // The header's program byte, as the window's timer follows the VST.
  void SetHeaderProgram(int program) { program_.store(static_cast<uint8_t>(program)); }
  int32_t NumPrograms() const;
  // effGetProgram and effGetProgramName; effSetProgramName (cut at 255 bytes).
  int32_t CurrentProgram();
  std::string CurrentProgramName();
  void SetProgramName(std::string_view name);

  // numParams (never below 0, at most kPlexMaxParams), getParameter and
  // setParameter (an index out of range does nothing, a value that is no
  // finite number is skipped, the others are held to 0..1), and the texts.
  int32_t ParamCount() const;
  float GetParameter(int32_t index);
  void SetParameter(int32_t index, float value);
  std::string ParamName(int32_t index);
  std::string ParamDisplay(int32_t index);
  std::string ParamLabel(int32_t index);

  // The editor. EditGetRect: true when the VST answers 1 with a rectangle (a
  // nil one means no editor). EditOpen embeds it in a window of the window
  // system (an X11 window id); EditClose sends effEditSleep and effEditClose
  // when it was opened, and clears EditorOpen in any case. HasEditorFlag: the
  // VST's flags say it has an editor (many give its size only once it is
  // open).
  bool EditGetRect(TPlexEditorRect& rect);
  bool HasEditorFlag() const;
  void EditOpen(std::uintptr_t parentWindow);
  void EditTop();
  void EditIdle();
  void SetEditKnobMode();
  void EditClose();
  bool EditorEmbedded() const { return editorParent_ != 0; }
  void SetEditorOpen(bool open) { editorOpen_.store(open); }
  bool EditorOpen() const { return editorOpen_.load(); }
  // effIdle when the VST asked for idle time since the last call.
  void IdleIfNeeded();
  bool TakeNeedIdle() { return needIdle_.exchange(false); }

  // The On switch: On := on; a loaded VST is suspended and resumed
  // (effMainsChanged 0, then 1) with the audio side held off.
  void SwitchOn(bool on);
  void SetOn(bool on) { on_.store(on ? 1 : 0); }
  void SetWet(bool wet) { wet_.store(wet ? 1 : 0); }
  // The VST's name, or "Plexhost", then two blanks and the text of SetText
  // (which the program passes in code page 932), in UTF-8 for the window.
  std::string Caption() const;
  const std::string& HostText() const { return hostText_; }

  // --- State ---------------------------------------------------------------------
  bool Loaded() const { return loaded_.load(); }
  std::string Name() const;
  std::array<uint8_t, kPlexHeaderSize> Header() const;
  vst2::AEffect* Effect() const { return effect_; }
  int32_t LastRate() const { return lastRate_.load(); }
  int32_t LastBlock() const { return lastBlock_.load(); }
  // Keys (16 channels x 128 notes) whose note-on was queued and whose note-off
  // was not, counted with repeats.
  int HeldKeyCount() const { return heldCount_; }
  int HeldKey(int channel, int note) const { return heldKeys_[channel & 15][note & 127]; }
  // The user-interface thread's bound on its waits for the audio side.
  void SetWaitBoundMs(int ms) { waitBoundMs_ = ms; }
  // "Timeout at " + the routine + "()" of the last wait that timed out, or "".
  const std::string& LastTimeout() const { return lastTimeout_; }

  // The host callback handed to every VST.
  static vst2::VstIntPtr AudioMaster(vst2::AEffect* effect, int32_t opcode, int32_t index,
                                     vst2::VstIntPtr value, void* ptr, float opt);

 private:
  enum class RunMode { kNone, kReplacing, kAccumulating, kReplacingSummed };

  // Audio side: counts itself in and tests the other side's flags.
  bool EnterAudio();
  void LeaveAudio() { busy_.fetch_sub(1); }
  // User-interface side: holds the audio side off (nesting); false, and not
  // held, when a running block did not leave within the bound.
  bool HoldAudio(const char* routine);
  void ReleaseAudio() { holding_.fetch_sub(1); }
  bool WaitForAudioToLeave(const char* routine);

  vst2::VstIntPtr Dispatch(int32_t opcode, int32_t index = 0, vst2::VstIntPtr value = 0,
                           void* ptr = nullptr, float opt = 0.0f);
  // A text the VST writes for opcode (and index), cut at kPlexTextMax bytes.
  std::string VstText(int32_t opcode, int32_t index = 0);
  // effGetChunk (index 1) copied; empty when the VST gives none or one that
  // would not fit the block beside the parameters.
  std::vector<uint8_t> TakeChunk(int32_t params);
  void RestoreParameters(const uint8_t* block, int32_t size);
  bool HasProgram(int program) const;
  bool OpenEffect(vst2::AEffect* effect);
  void ReadPrograms();
  bool MakeScratch(const vst2::AEffect& effect);
  void FreeScratch();
  void QueueMidiEvent(uint32_t message);
  void ReleaseHeldNotes();
  void SendQueuedEvents();
  void RunEffect(RunMode mode, bool wet, float** buffers, int32_t channels, int32_t frames);
  RunMode ChooseRunMode(bool wet) const;
  void SetName(std::string_view name);
  void NameChanged();
  void LoadNamedPlugin();
  bool OnUserInterfaceThread() const { return std::this_thread::get_id() == uiThread_; }

  TPlexhostWindow noWindow_;
  TPlexhostWindow* window_ = &noWindow_;
  std::thread::id uiThread_;

  // The live header.
  std::atomic<uint8_t> on_{1};
  std::atomic<uint8_t> wet_{0};
  std::atomic<uint8_t> program_{0};
  uint8_t reserved_ = 0;
  char name_[kPlexHeaderSize - kPlexNameOffset] = {};

  std::atomic<bool> loaded_{false};
  void* library_ = nullptr;
  vst2::AEffect* effect_ = nullptr;
  int32_t numInputs_ = 0;
  int32_t numOutputs_ = 0;
  std::atomic<int32_t> lastRate_{kPlexOpenRate};
  std::atomic<int32_t> lastBlock_{kPlexOpenBlock};

  // Audio side only (and the user-interface side while it holds it off).
  vst2::VstMidiEvent midiQueue_[kPlexMidiQueueSize] = {};
  int32_t queued_ = 0;
  vst2::VstEventBlock<kPlexMidiQueueSize> eventBlock_ = {};
  uint8_t heldKeys_[16][128] = {};
  int32_t heldCount_ = 0;
  std::unique_ptr<float[]> scratch_;
  std::unique_ptr<float*[]> inputs_;
  std::unique_ptr<float*[]> outputs_;
  std::unique_ptr<float*[]> sums_;  // processReplacing's own outputs when process is missing
  bool hasSums_ = false;

  std::atomic<bool> programPending_{false};
  std::atomic<bool> programChanged_{false};
  std::atomic<bool> editorOpen_{false};
  std::uintptr_t editorParent_ = 0;  // the window effEditOpen was given, 0: not opened
  std::atomic<bool> needIdle_{false};
  std::atomic<int32_t> busy_{0};
  std::atomic<int32_t> holding_{0};
  std::atomic<bool> destroying_{false};
  bool destroyed_ = false;
  bool running_ = false;  // Start and Stop; nothing reads it

  std::string hostText_;
  int32_t changeCount_ = 1;
  std::vector<std::string> programNames_;
  // The chunk a first GetData phase took, for the second to write.
  std::vector<uint8_t> keptChunk_;
  bool chunkKept_ = false;
  std::string plugName_;
  int waitBoundMs_ = kPlexWaitBoundMs;
  std::string lastTimeout_;
};

// Seeks the library name + ".so" (extension in any case) below folder: the
// folder's files first, then its subfolders, each in name order; a folder
// whose name holds a dot is not entered, and each folder is visited once
// however links lead back to it. The first match's path, or "".
std::string FindPluginDll(std::string_view name, const std::string& folder);

// True for a bare library name: not empty, and no "/", "\" or "..", so that a
// name from a song's state block cannot lead the search out of its folders.
bool IsBareLibraryName(std::string_view name);

}  // namespace tw
