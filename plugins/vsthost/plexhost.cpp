// Plexhost's user-interface side: attach and Destroy, loading and unloading a
// VST, the state block's header, the host callback.

#include "plugins/vsthost/plexhost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/os/byte_io.h"
#include "platform/os/cp932.h"
#include "platform/os/dynlib.h"
#include "platform/os/ini_file.h"
#include "platform/os/program_folder.h"
#include "plugins/vsthost/float_control.h"

namespace tw {

using vst2::AEffect;
using vst2::VstIntPtr;

namespace {

constexpr char kOwnName[] = "Plexhost|Osmerk Plexhost";
constexpr char kCaptionName[] = "Plexhost";

// The instance whose VST is inside its entry point on this thread: the VST
// may call back before its record is handed over and marked.
thread_local TPlexhost* tLoading = nullptr;

TPlexhost* OwnerOf(AEffect* effect) {
  if (effect != nullptr && effect->resvd1 != 0) return reinterpret_cast<TPlexhost*>(effect->resvd1);
  return tLoading;
}

VstIntPtr CopyAnswer(void* ptr, const char* text) {
  if (ptr != nullptr) std::memcpy(ptr, text, std::strlen(text) + 1);
  return 0;
}

}  // namespace

TPlexhost::TPlexhost() : uiThread_(std::this_thread::get_id()), plugName_(kOwnName) {
  SetPlexhostFloatControl();
}

TPlexhost::~TPlexhost() { Destroy(); }

void TPlexhost::SetWindow(TPlexhostWindow* window) {
  window_ = window != nullptr ? window : &noWindow_;
}

void TPlexhost::Show() { window_->Show(); }
void TPlexhost::Hide() { window_->Hide(); }

// --- The two sides --------------------------------------------------------------

bool TPlexhost::EnterAudio() {
  busy_.fetch_add(1);
  if (destroying_.load() || holding_.load() != 0 || !loaded_.load()) {
    busy_.fetch_sub(1);
    return false;
  }
  return true;
}

bool TPlexhost::WaitForAudioToLeave(const char* routine) {
  const auto start = std::chrono::steady_clock::now();
  while (busy_.load() != 0) {
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(waitBoundMs_)) {
      lastTimeout_ = std::string("Timeout at ") + routine + "()";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool TPlexhost::HoldAudio(const char* routine) {
  holding_.fetch_add(1);
  if (WaitForAudioToLeave(routine)) return true;
  holding_.fetch_sub(1);
  return false;
}

VstIntPtr TPlexhost::Dispatch(int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                              float opt) {
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

// --- Lifecycle --------------------------------------------------------------------

void TPlexhost::Clear() {
  if (!loaded_.load() || !HoldAudio("Clear")) return;
  Dispatch(vst2::effMainsChanged, 0, 0);
  Dispatch(vst2::effMainsChanged, 0, 1);
  ReleaseAudio();
}

void TPlexhost::Destroy() {
  if (destroyed_) return;
  destroying_.store(true);
  if (!WaitForAudioToLeave("Destroy")) return;  // the VST stays: a block is still inside it
  destroyed_ = true;
  window_->Release();
  UnloadPlugin();
  FreeScratch();
  programNames_ = {};
  hostText_ = {};
  window_->ProcessMessages();
}

void TPlexhost::SetText(const char* text) {
  hostText_ = text != nullptr ? text : "";
  window_->UpdateCaption();
}

void TPlexhost::RequestProgram(int position) {
  if (!loaded_.load() || !HasProgram(position)) return;
  program_.store(static_cast<uint8_t>(position));
  programPending_.store(true);
}

bool TPlexhost::HasProgram(int program) const {
  // The header keeps a program as a signed byte: 127 is the last it can hold.
  return loaded_.load() && program >= 0 && program <= 127 && program < effect_->numPrograms;
}

int32_t TPlexhost::NumPrograms() const { return loaded_.load() ? std::max(effect_->numPrograms, 0) : 0; }

int32_t TPlexhost::CurrentProgram() {
  if (!loaded_.load()) return 0;
  return static_cast<int32_t>(Dispatch(vst2::effGetProgram));
}

std::string TPlexhost::CurrentProgramName() {
  return loaded_.load() ? VstText(vst2::effGetProgramName) : std::string();
}

void TPlexhost::SetProgramName(std::string_view name) {
  if (!loaded_.load()) return;
  char text[kPlexTextMax + 1] = {};
  std::memcpy(text, name.data(), std::min(name.size(), static_cast<size_t>(kPlexTextMax)));
  Dispatch(vst2::effSetProgramName, 0, 0, text);
}

std::string TPlexhost::VstText(int32_t opcode, int32_t index) {
  // Room beyond the 256 bytes a text may take, for libraries that write more.
  char text[1024] = {};
  Dispatch(opcode, index, 0, text);
  text[kPlexTextMax] = 0;
  return std::string(text, strnlen(text, kPlexTextMax));
}

// --- Parameters -----------------------------------------------------------------------

int32_t TPlexhost::ParamCount() const {
  return loaded_.load() ? std::clamp(effect_->numParams, 0, kPlexMaxParams) : 0;
}

float TPlexhost::GetParameter(int32_t index) {
  if (index < 0 || index >= ParamCount() || effect_->getParameter == nullptr) return 0.0f;
  return effect_->getParameter(effect_, index);
}

void TPlexhost::SetParameter(int32_t index, float value) {
  if (index < 0 || index >= ParamCount() || effect_->setParameter == nullptr) return;
  if (!std::isfinite(value)) return;
  effect_->setParameter(effect_, index, std::clamp(value, 0.0f, 1.0f));
}

std::string TPlexhost::ParamName(int32_t index) {
  return index >= 0 && index < ParamCount() ? VstText(vst2::effGetParamName, index) : std::string();
}

std::string TPlexhost::ParamDisplay(int32_t index) {
  return index >= 0 && index < ParamCount() ? VstText(vst2::effGetParamDisplay, index) : std::string();
}

std::string TPlexhost::ParamLabel(int32_t index) {
  return index >= 0 && index < ParamCount() ? VstText(vst2::effGetParamLabel, index) : std::string();
}

// --- The editor -------------------------------------------------------------------------

bool TPlexhost::EditGetRect(TPlexEditorRect& rect) {
  if (!loaded_.load()) return false;
  vst2::ERect* got = nullptr;
  if (Dispatch(vst2::effEditGetRect, 0, 0, &got) != 1 || got == nullptr) return false;
  rect.Width = std::max<int>(got->right, 0);
  rect.Height = std::max<int>(got->bottom, 0);
  return true;
}

bool TPlexhost::HasEditorFlag() const {
  return loaded_.load() && effect_ != nullptr && (effect_->flags & vst2::effFlagsHasEditor) != 0;
}

void TPlexhost::EditOpen(std::uintptr_t parentWindow) {
  if (!loaded_.load() || parentWindow == 0) return;
  editorParent_ = parentWindow;
  Dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(parentWindow));
}

void TPlexhost::EditTop() {
  if (loaded_.load() && editorParent_ != 0) Dispatch(vst2::effEditTop);
}

void TPlexhost::EditIdle() {
  if (loaded_.load() && editorParent_ != 0) Dispatch(vst2::effEditIdle);
}

void TPlexhost::SetEditKnobMode() {
  if (loaded_.load()) Dispatch(vst2::effSetEditKnobMode, 0, 0);
}

void TPlexhost::EditClose() {
  if (loaded_.load() && editorParent_ != 0) {
    Dispatch(vst2::effEditSleep);
    Dispatch(vst2::effEditClose);
  }
  editorParent_ = 0;
  editorOpen_.store(false);
}

void TPlexhost::IdleIfNeeded() {
  if (loaded_.load() && needIdle_.exchange(false)) Dispatch(vst2::effIdle);
}

void TPlexhost::SwitchOn(bool on) {
  on_.store(on ? 1 : 0);
  if (!loaded_.load() || !HoldAudio("SwitchOn")) return;
  Dispatch(vst2::effMainsChanged, 0, 0);
  Dispatch(vst2::effMainsChanged, 0, 1);
  ReleaseAudio();
}

std::string TPlexhost::Caption() const {
  return (loaded_.load() ? Name() : std::string(kCaptionName)) + "  " + Cp932ToUtf8(hostText_);
}

int32_t TPlexhost::GetIsSSynth() const {
  return loaded_.load() && (effect_->flags & vst2::effFlagsIsSynth) != 0 ? 2 : 0;
}

// --- The header and the state block ------------------------------------------------

std::string TPlexhost::Name() const { return std::string(name_, strnlen(name_, kPlexNameMax)); }

void TPlexhost::SetName(std::string_view name) {
  std::memset(name_, 0, sizeof name_);
  std::memcpy(name_, name.data(), std::min(name.size(), static_cast<size_t>(kPlexNameMax)));
}

std::array<uint8_t, kPlexHeaderSize> TPlexhost::Header() const {
  std::array<uint8_t, kPlexHeaderSize> h{};
  h[0] = on_.load();
  h[1] = wet_.load();
  h[2] = program_.load();
  h[3] = reserved_;
  std::memcpy(h.data() + kPlexNameOffset, name_, sizeof name_);
  return h;
}

void TPlexhost::GetData(void** block, int32_t* size) {
  if (block == nullptr || size == nullptr) return;
  if (!loaded_.load()) {
    *block = nullptr;
    *size = 0;
    chunkKept_ = false;
    keptChunk_ = {};
    return;
  }
  const int32_t params = ParamCount();
  if (*block == nullptr || *size <= 0) {
    // First phase: the size, and the chunk it counts kept for the second.
    keptChunk_ = TakeChunk(params);
    chunkKept_ = true;
    *size = kPlexHeaderSize + 4 * params + static_cast<int32_t>(keptChunk_.size());
    return;
  }
  std::vector<uint8_t> chunk;
  if (chunkKept_) {
    chunk.swap(keptChunk_);
    chunkKept_ = false;
  } else {
    chunk = TakeChunk(params);
  }
  ByteWriter out;
  const auto header = Header();
  out.Bytes(header.data(), header.size());
  for (int32_t i = 0; i < params; ++i) out.F32(GetParameter(i));
  out.Bytes(chunk.data(), chunk.size());
  const auto total = static_cast<int32_t>(out.Size());
  std::memcpy(*block, out.Data().data(), static_cast<size_t>(std::min(*size, total)));
  *size = total;
}

std::vector<uint8_t> TPlexhost::TakeChunk(int32_t params) {
  void* data = nullptr;
  const VstIntPtr length = Dispatch(vst2::effGetChunk, 1, 0, &data);
  const int64_t room = int64_t{INT32_MAX} - kPlexHeaderSize - int64_t{4} * params;
  if (data == nullptr || length <= 0 || length > room) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + length);
}

void TPlexhost::SetData(const void* block, int32_t size) {
  // The window lives until Destroy; without it SetData does nothing.
  if (destroyed_) return;
  // The whole exchange runs with the audio side held off, so no block starts
  // before the new VST is set to its program, parameters and chunk.
  if (!HoldAudio("SetData")) return;
  if (loaded_.load() && !UnloadPlugin()) {
    ReleaseAudio();
    return;
  }
  chunkKept_ = false;
  keptChunk_ = {};
  if (block != nullptr && size > 4) {
    uint8_t header[kPlexHeaderSize] = {};
    const auto n = static_cast<size_t>(std::min(size, kPlexHeaderSize));
    std::memcpy(header, block, n);
    const auto current = Header();
    std::memcpy(header + n, current.data() + n, kPlexHeaderSize - n);
    header[kPlexHeaderSize - 1] = 0;  // the name always ends inside the header
    on_.store(header[0]);
    wet_.store(header[1]);
    program_.store(header[2]);
    reserved_ = header[3];
    std::memcpy(name_, header + kPlexNameOffset, sizeof name_);
    LoadNamedPlugin();
    if (loaded_.load()) {
      const int program = static_cast<int8_t>(program_.load());
      if (HasProgram(program)) Dispatch(vst2::effSetProgram, 0, program);
      RestoreParameters(static_cast<const uint8_t*>(block), size);
    }
  }
  ReleaseAudio();
}

void TPlexhost::RestoreParameters(const uint8_t* block, int32_t size) {
  if (size <= kPlexHeaderSize) return;  // the header alone
  const int32_t params = ParamCount();
  const int32_t words = (size - kPlexHeaderSize) / 4;
  const int32_t n = std::min(params, words);
  ByteReader in(block + kPlexHeaderSize, static_cast<size_t>(4) * n);
  for (int32_t i = 0; i < n; ++i) SetParameter(i, in.ReadF32());
  // Bytes after every parameter are the chunk; a block short of parameter
  // words has none.
  const int32_t rest = size - kPlexHeaderSize - 4 * n;
  if (n == params && rest > 0) {
    const uint8_t* from = block + kPlexHeaderSize + 4 * n;
    // The VST may write into what it is given. Some read their chunk as
    // texts up to a zero byte (a name, then a value): zero bytes after the
    // chunk keep a block whose chunk lost its own (a damaged song) from
    // taking such a library past the end. The size it is told is the chunk's.
    constexpr size_t kChunkEnd = 16;
    std::vector<uint8_t> chunk(static_cast<size_t>(rest) + kChunkEnd, 0);
    std::memcpy(chunk.data(), from, static_cast<size_t>(rest));
    Dispatch(vst2::effSetChunk, 1, rest, chunk.data());
  }
}

void TPlexhost::LoadNamedPlugin() {
  const std::string name = Name();
  if (!IsBareLibraryName(name)) return;
  std::string path = FindPluginDll(name, ProgramFolder() + "plugin");
  if (path.empty()) {
    TIniFile ini(ProgramFolder() + "tonwerk.ini");
    const std::string vstFolder = ini.ReadString("Tonwerk", "VSTFolder", "");
    if (!vstFolder.empty()) path = FindPluginDll(name, vstFolder);
  }
  if (!path.empty()) LoadPlugin(path);
}

// --- Loading and unloading -------------------------------------------------------------

bool TPlexhost::LoadPlugin(const std::string& path) {
  if (destroyed_ || !HoldAudio("LoadPlugin")) return false;
  if (loaded_.load() && !UnloadPlugin()) {
    ReleaseAudio();
    return false;
  }
  const std::string file = ExtractFileName(path);
  SetName(std::string_view(file).substr(0, file.size() - ExtractFileExt(file).size()));

  bool opened = false;
  if (void* library = OpenLibrary(path)) {
    void* entry = LibrarySymbol(library, "VSTPluginMain");
    if (entry == nullptr) entry = LibrarySymbol(library, "main");
    AEffect* effect = nullptr;
    if (entry != nullptr) {
      tLoading = this;
      effect = reinterpret_cast<vst2::VstPluginMainProc>(entry)(&TPlexhost::AudioMaster);
      tLoading = nullptr;
    }
    library_ = library;
    opened = effect != nullptr && OpenEffect(effect);
    if (!opened) {
      library_ = nullptr;
      CloseLibrary(library);
    }
  }
  ReleaseAudio();
  return opened;
}

bool TPlexhost::OpenEffect(AEffect* effect) {
  // The counts size the scratch: a record that is not an effect record, or
  // that asks for absurd counts, is refused before it is opened.
  if (effect->magic != vst2::kEffectMagic || effect->numInputs < 0 ||
      effect->numInputs > kPlexMaxPins || effect->numOutputs < 0 ||
      effect->numOutputs > kPlexMaxPins || effect->dispatcher == nullptr) {
    return false;
  }
  if (!MakeScratch(*effect)) return false;
  effect->resvd1 = reinterpret_cast<VstIntPtr>(this);
  effect_ = effect;
  numInputs_ = effect->numInputs;
  numOutputs_ = effect->numOutputs;

  Dispatch(vst2::effIdentify);
  Dispatch(vst2::effOpen);
  Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(kPlexOpenRate));
  lastRate_.store(kPlexOpenRate);
  Dispatch(vst2::effSetBlockSize, 0, kPlexOpenBlock);
  lastBlock_.store(kPlexOpenBlock);
  Dispatch(vst2::effMainsChanged, 0, 1);
  ReadPrograms();

  queued_ = 0;
  std::memset(heldKeys_, 0, sizeof heldKeys_);
  heldCount_ = 0;
  programPending_.store(false);
  loaded_.store(true);
  programChanged_.store(true);
  NameChanged();
  window_->ProgramsLoaded();
  return true;
}

void TPlexhost::ReadPrograms() {
  programNames_.clear();
  const int32_t count = effect_->numPrograms;
  for (int32_t i = 0; i < count; ++i) {
    Dispatch(vst2::effGetVstVersion, 0, i);
    Dispatch(vst2::effSetProgram, 0, i);
    // Room beyond what the interface allows, for libraries that write more.
    char text[1024] = {};
    Dispatch(vst2::effGetProgramName, 0, 0, text);
    programNames_.emplace_back(text, strnlen(text, kPlexNameMax));
  }
  Dispatch(vst2::effSetProgram, 0, 0);
}

bool TPlexhost::UnloadPlugin() {
  if (!loaded_.load() || !HoldAudio("UnloadPlugin")) return false;
  // The editor goes before its library: its window must not outlive the code
  // that draws it, and the next VST starts with the editor closed.
  if (editorOpen_.load() || editorParent_ != 0) EditClose();
  chunkKept_ = false;
  keptChunk_ = {};
  loaded_.store(false);
  NameChanged();
  Dispatch(vst2::effClose);
  effect_ = nullptr;
  CloseLibrary(library_);
  library_ = nullptr;
  FreeScratch();
  ReleaseAudio();
  return true;
}

void TPlexhost::NameChanged() {
  if (loaded_.load()) {
    const std::string name = Name();
    plugName_ = name.substr(0, 8) + "|" + name;
  } else {
    plugName_ = kOwnName;
  }
  window_->UpdateCaption();
}

bool TPlexhost::MakeScratch(const AEffect& effect) {
  // processReplacing needs outputs of its own when there is no process to
  // add onto the copies of the input.
  const bool summed = effect.process == nullptr;
  const size_t channels = static_cast<size_t>(effect.numInputs) +
                          static_cast<size_t>(effect.numOutputs) * (summed ? 2 : 1);
  scratch_.reset(new (std::nothrow) float[channels * kPlexScratchFrames]());
  inputs_.reset(new (std::nothrow) float*[static_cast<size_t>(effect.numInputs) + 1]());
  outputs_.reset(new (std::nothrow) float*[static_cast<size_t>(effect.numOutputs) + 1]());
  sums_.reset(new (std::nothrow) float*[static_cast<size_t>(effect.numOutputs) + 1]());
  if (!scratch_ || !inputs_ || !outputs_ || !sums_) {
    FreeScratch();
    return false;
  }
  hasSums_ = summed;
  float* next = scratch_.get();
  for (int32_t i = 0; i < effect.numInputs; ++i, next += kPlexScratchFrames) inputs_[i] = next;
  for (int32_t i = 0; i < effect.numOutputs; ++i, next += kPlexScratchFrames) outputs_[i] = next;
  for (int32_t i = 0; summed && i < effect.numOutputs; ++i, next += kPlexScratchFrames) {
    sums_[i] = next;
  }
  return true;
}

void TPlexhost::FreeScratch() {
  hasSums_ = false;
  scratch_.reset();
  inputs_.reset();
  outputs_.reset();
  sums_.reset();
}

// --- The host callback -----------------------------------------------------------------

VstIntPtr TPlexhost::AudioMaster(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value,
                                 void* ptr, float opt) {
  (void)value;
  (void)opt;
  switch (opcode) {
    case vst2::audioMasterVersion:
      return 2;
    case vst2::audioMasterCurrentId:
      return 1;
    case vst2::audioMasterIdle: {
      // Window work belongs to the user-interface thread; a VST that asks for
      // idle time from its audio or its own threads gets nothing done.
      TPlexhost* self = OwnerOf(effect);
      if (self == nullptr || !self->OnUserInterfaceThread()) return 0;
      // Only an editor that was embedded gets idle time (none without X11).
      if (self->loaded_.load() && self->editorOpen_.load() && self->effect_ == effect) self->EditIdle();
      self->window_->ProcessMessages();
      return 0;
    }
    case vst2::audioMasterPinConnected:
      return index == 0 || index == 1 ? 0 : 1;
    case vst2::audioMasterTempoAt:
      return 1200000;
    case vst2::audioMasterGetParameterQuantization:
      return 0x40000000;
    case vst2::audioMasterNeedIdle:
      if (TPlexhost* self = OwnerOf(effect)) self->needIdle_.store(true);
      return 0;
    case vst2::audioMasterGetSampleRate: {
      TPlexhost* self = OwnerOf(effect);
      return self != nullptr ? self->lastRate_.load() : kPlexOpenRate;
    }
    case vst2::audioMasterGetBlockSize: {
      TPlexhost* self = OwnerOf(effect);
      return self != nullptr ? self->lastBlock_.load() : kPlexOpenBlock;
    }
    case vst2::audioMasterGetPreviousPlug:
    case vst2::audioMasterGetNextPlug:
      return -1;
    case vst2::audioMasterGetVendorString:
      return CopyAnswer(ptr, "Osmerk");
    case vst2::audioMasterGetProductString:
      return CopyAnswer(ptr, "Tonwerk");
    case vst2::audioMasterGetVendorVersion:
      return 1;
    case vst2::audioMasterCanDo: {
      const char* what = static_cast<const char*>(ptr);
      if (what == nullptr) return 0;
      return std::strcmp(what, "receiveVstMidiEvent") == 0 || std::strcmp(what, "sizeWindow") == 0
                 ? 1
                 : 0;
    }
    default:
      return 0;
  }
}

}  // namespace tw
