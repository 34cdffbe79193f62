/*
 * Loads plug-in libraries into TPlugRec records. A ".TFX" file is loaded itself; any other file
 * goes through the VST host library, which receives a header naming the chosen file. On request
 * the library is loaded from a numbered private copy in the plugtemp folder, and that copy is
 * listed in copies_ until it is unloaded. A registry of probed plug-ins lets a record be reloaded
 * by its long name. The free functions forward to the one host that LivePluginHost creates. The
 * state-block functions hand out a plug-in's data: a copy of the library's live block, a buffer it
 * fills, or a block kept under a number when the plug-in is not loaded.
 */
#include "audio/plugin_host.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <new>

#include "audio/plugin_scan.h"
#include "core/sequencer.h"
#include "core/texts/log.h"
#include "platform/rt/bounded_wait.h"
#include "platform/rt/relaxed_fields.h"
#include "platform/os/dynlib.h"
#include "platform/os/program_folder.h"

namespace tw {

namespace {

constexpr size_t kEntryCount = std::size(kPlugEntryNames);
constexpr size_t kShortStringMax = 255;

// Stores the looked-up entry points in the record, in the record's order.
void AssignEntries(TPlugRec& rec, void* const (&e)[kEntryCount]) {
  // Index i must follow the order of kPlugEntryNames. Moving a name there without moving it here
  // casts a symbol to the wrong procedure type.
  rec.Show = reinterpret_cast<TPlugVoidProc>(e[0]);
  rec.Hide = reinterpret_cast<TPlugVoidProc>(e[1]);
  rec.Start = reinterpret_cast<TPlugVoidProc>(e[2]);
  rec.Stop = reinterpret_cast<TPlugVoidProc>(e[3]);
  rec.Clear = reinterpret_cast<TPlugVoidProc>(e[4]);
  rec.Destroy = reinterpret_cast<TPlugVoidProc>(e[5]);
  rec.SetData = reinterpret_cast<TPlugSetDataProc>(e[6]);
  rec.GetData = reinterpret_cast<TPlugGetDataProc>(e[7]);
  rec.SetText = reinterpret_cast<TPlugSetTextProc>(e[8]);
  rec.SetPlugPath = reinterpret_cast<TPlugSetPlugPathProc>(e[9]);
  rec.PostWave = reinterpret_cast<TPlugPostWaveProc>(e[10]);
  rec.PostWaveData = reinterpret_cast<TPlugPostWaveDataProc>(e[11]);
  rec.GetPlugName = reinterpret_cast<TPlugGetPlugNameProc>(e[12]);
  rec.GetPlugVersion = reinterpret_cast<TPlugGetIntProc>(e[13]);
  rec.GetActivePlug = reinterpret_cast<TPlugGetActivePlugProc>(e[14]);
  rec.GetActiveChanged = reinterpret_cast<TPlugGetIntProc>(e[15]);
  rec.GetIsSSynth = reinterpret_cast<TPlugGetIntProc>(e[16]);
  rec.PostMIDIMessage = reinterpret_cast<TPlugPostMIDIMessageProc>(e[17]);
  rec.PostMIDIMessage2 = reinterpret_cast<TPlugPostMIDIMessage2Proc>(e[18]);
  rec.SetCBPostMIDIMessage = reinterpret_cast<TPlugSetCBPostMIDIMessageProc>(e[19]);
}

void ClearEntries(TPlugRec& rec) {
  void* const none[kEntryCount] = {};
  AssignEntries(rec, none);
}

// The name of the first required entry point the library lacks, or null.
const char* MissingRequiredEntry(void* const (&e)[kEntryCount]) {
  // Required names form the outer loop, so the first missing one in kRequiredPlugEntries order is
  // reported. A required name that is absent from kPlugEntryNames is never reported.
  for (const char* required : kRequiredPlugEntries) {
    for (size_t i = 0; i < kEntryCount; ++i) {
      if (std::strcmp(kPlugEntryNames[i], required) == 0 && e[i] == nullptr) return required;
    }
  }
  return nullptr;
}

std::string PlugTempFolder() { return ProgramFolder() + kPlugTempFolder + "/"; }

// Only a private copy made by this host is ever deleted: a file named
// "plug" + number + ".dll" in "plugtemp". A record read from a project file
// carries a stored path, which must not make the host delete another file.
bool IsPrivateCopyPath(const std::string& path) {
  // The folder must equal PlugTempFolder() as built there. The size 9 is "plug", at least one
  // digit, and ".dll": "plug12.dll" passes, while "plug.dll" and "plugx.dll" fail. The comparison
  // is case-sensitive.
  if (ExtractFilePath(path) != PlugTempFolder()) return false;
  std::string name = ExtractFileName(path);
  if (name.size() < 9 || name.compare(0, 4, "plug") != 0 ||
      name.compare(name.size() - 4, 4, ".dll") != 0) {
    return false;
  }
  return std::all_of(name.begin() + 4, name.end() - 4,
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

std::string ExceptionText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return std::string("raised an exception: ") + ex.what();
  } catch (...) {
    return "raised an exception";
  }
}

}  // namespace

// Everything after the first "|", or the whole name if there is none: "A|Reverb" gives "Reverb".
std::string PluginLongName(std::string_view name) {
  size_t bar = name.find('|');
  return std::string(bar == std::string_view::npos ? name : name.substr(bar + 1));
}

// upperExt must be uppercase and include the dot. Only the file's extension is case-folded, so
// ".tfx" matches ".TFX".
bool ExtensionIs(std::string_view path, std::string_view upperExt) {
  std::string ext = ExtractFileExt(std::string(path));
  return ext.size() == upperExt.size() &&
         std::equal(ext.begin(), ext.end(), upperExt.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
         });
}

bool IsNativePluginPath(std::string_view path) { return ExtensionIs(path, ".TFX"); }

std::string VstLibraryName(std::string_view path) {
  std::string name = ExtractFileName(std::string(path));
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Bytes 0 to 2 are the switches; the name starts at byte 4. It is cut to leave at least one byte
// of the zero-initialised array after it, so the name always ends with a zero.
std::array<uint8_t, kVstHeaderSize> MakeVstHeader(std::string_view vstName) {
  std::array<uint8_t, kVstHeaderSize> header{};
  header[0] = 1;  // on
  header[1] = 1;  // wet
  header[2] = 0;  // program
  header[3] = 0;
  size_t n = std::min(vstName.size(), static_cast<size_t>(kVstHeaderSize - 4 - 1));
  std::memcpy(header.data() + 4, vstName.data(), n);
  return header;
}

PluginHost::PluginHost()
    : probeTimeoutMs_(kWaitBoundMs), probeProgram_(ExecutableFolder() + "tonwerk-plugprobe") {}

PluginHost::~PluginHost() = default;

// An injected shell takes precedence over the live sequencer's.
SequencerShell& PluginHost::Shell() const { return shell_ ? *shell_ : LiveSequencer().Shell(); }

void PluginHost::Report(std::string_view path, std::string_view reason) const {
  Shell().ReportPluginFailure(std::string(path), std::string(reason));
}

TPlugRec PluginHost::PluginCopy(int index) const {
  return index >= 0 && index < static_cast<int>(copies_.size()) ? copies_[static_cast<size_t>(index)] : TPlugRec{};
}

// The library may be null. Failures are reported under the path the user chose, not under the VST
// host path. The result is always false so that callers can return it directly.
bool PluginHost::Fail(TPlugRec& rec, void* library, std::string_view path,
                      std::string_view reason) {
  CloseLibrary(library);
  rec.Handle = nullptr;
  ClearEntries(rec);
  rec.Loaded = 0;
  Report(path, reason);
  return false;
}

bool PluginHost::LoadPlugin(TPlugRec& rec, std::string_view chosen, bool makeCopy) {
  std::string path(chosen);
  std::string vstName;
  const bool vst = !IsNativePluginPath(path);
  if (vst) {
    vstName = VstLibraryName(path);
    path = ProgramFolder() + kVstHostFileName;
  }
  // For a VST this checks the host library's path, which replaced the chosen one above.
  if (path.size() > kShortStringMax) {
    return Fail(rec, nullptr, chosen, "the path is longer than 255 bytes");
  }
  rec.LibraryPath = path;

  if (makeCopy) {
    if (copies_.size() >= kMaxPlugins) {
      return Fail(rec, nullptr, chosen, "too many plug-in instances are loaded");
    }
    std::string copy = PlugTempFolder() + "plug" + std::to_string(plugTempNo_) + ".dll";
    if (copy.size() > kShortStringMax) {
      return Fail(rec, nullptr, chosen, "the private copy's path is longer than 255 bytes");
    }
    // The number is used up once the name fits, even if the copy then fails, so no later load
    // reuses it.
    ++plugTempNo_;
    if (!EnsureFolder(PlugTempFolder()) || !CopyFileReplacing(path, copy)) {
      return Fail(rec, nullptr, chosen, "cannot be copied to " + copy);
    }
    rec.LoadedPath = copy;
  } else {
    rec.LoadedPath = path;
  }

  std::string error;
  void* library = OpenLibrary(rec.LoadedPath.Str(), &error);
  if (library == nullptr) return Fail(rec, nullptr, chosen, "cannot be loaded: " + error);

  // Every name is looked up. Optional entries stay null and only missing required ones reject the
  // library.
  void* entries[kEntryCount];
  for (size_t i = 0; i < kEntryCount; ++i) entries[i] = LibrarySymbol(library, kPlugEntryNames[i]);
  if (const char* missing = MissingRequiredEntry(entries)) {
    return Fail(rec, library, chosen,
                std::string("is not a plug-in: it lacks the entry point \"") + missing + "\"");
  }
  AssignEntries(rec, entries);
  // Handle is set before any library call so that the catch below can close the library through
  // Fail.
  rec.Handle = library;

  // A C++ exception thrown by the library ends here: the library is freed
  // and the load fails like any other.
  try {
    // The folder comes from LibraryPath, that is, the original or the host library, never the
    // private copy.
    if (rec.SetPlugPath != nullptr) {
      std::string folder = ExtractFilePath(rec.LibraryPath.Str());
      rec.SetPlugPath(folder.c_str());
    }
    if (vst) {
      std::array<uint8_t, kVstHeaderSize> header = MakeVstHeader(vstName);
      rec.SetData(header.data(), kVstHeaderSize);
      rec.IsVST = 1;
    } else {
      rec.IsVST = 0;
    }
    // A null name gives an empty name; a longer one is cut at 255 bytes.
    const char* name = rec.GetPlugName();
    rec.Name = name != nullptr ? std::string_view(name, strnlen(name, kShortStringMax))
                               : std::string_view();
    rec.Loaded = 1;
    rec.IsSSynth = rec.GetIsSSynth != nullptr ? rec.GetIsSSynth() : 0;
  } catch (...) {
    return Fail(rec, library, chosen, ExceptionText(std::current_exception()));
  }

  // Only copies are listed, so RemovePluginCopy can later find them by LoadedPath.
  if (makeCopy) AddPluginCopy(rec);
  return true;
}

// Returns false for a record that is not loaded. Loaded is cleared before Destroy, and the shell
// processes pending messages before the library is closed.
bool PluginHost::UnloadPlugin(TPlugRec& rec, bool deleteCopy) {
  if (rec.Loaded != 1 || rec.Handle == nullptr) return false;
  rec.Loaded = 0;
  try {
    rec.Destroy();
  } catch (...) {
    Report(rec.LibraryPath.View(), ExceptionText(std::current_exception()) + " in Destroy");
  }
  Shell().ProcessMessages();
  CloseLibrary(rec.Handle);
  rec.Handle = nullptr;
  ClearEntries(rec);
  if (deleteCopy) {
    std::string loaded = rec.LoadedPath.Str();
    // A file is deleted only when it was loaded from a path other than its library path and has
    // the private-copy name pattern.
    if (loaded != rec.LibraryPath.View() && IsPrivateCopyPath(loaded)) DeleteFilePath(loaded);
    RemovePluginCopy(rec);
  }
  return true;
}

// Compares long names, and the first matching registry entry is loaded as a private copy.
bool PluginHost::LoadPluginByName(TPlugRec& rec) {
  std::string wanted = PluginLongName(rec.Name.View());
  for (const PluginEntry& entry : registry_) {
    if (PluginLongName(entry.Name.View()) == wanted) {
      LoadPlugin(rec, entry.Path.View(), true);
      return true;
    }
  }
  return false;
}

// The file is probed by a separate program under probeTimeoutMs_. On a too-long path, a full
// registry or a failed probe, longName is emptied and the reason reported.
bool PluginHost::RegisterPlugin(std::string_view path, std::string& longName) {
  if (path.size() > kShortStringMax) {
    longName.clear();
    Report(path, "the path is longer than 255 bytes");
    return false;
  }
  if (RegistryFull()) {
    longName.clear();
    Report(path, "the plug-in registry is full");
    return false;
  }
  PluginProbeResult probed = ProbePluginFile(std::string(path), probeProgram_, probeTimeoutMs_);
  if (!probed.ok) {
    longName.clear();
    Report(path, probed.reason);
    return false;
  }
  // The VST host is reached through VST libraries, never offered itself.
  if (probed.name.find("Plexhost") != std::string::npos) return false;
  AddPluginEntry(path, probed.name, probed.isSSynth);
  longName = PluginLongName(registry_.back().Name.View());
  return true;
}

// Adds without probing or checking for duplicates; the size limit is RegistryFull.
bool PluginHost::AddPluginEntry(std::string_view path, std::string_view name, int32_t isSSynth) {
  if (RegistryFull()) return false;
  PluginEntry entry;
  entry.Path = path;
  entry.Name = name;
  entry.IsSSynth = isSSynth;
  registry_.push_back(entry);
  return true;
}

// The counter restarts at 0 together with the copy list.
void PluginHost::ClearPluginRegistry() {
  registry_.clear();
  plugTempNo_ = 0;
  copies_.clear();
}

std::string PluginHost::GetPluginPath(int index) const {
  if (index < 0 || index >= PluginCount()) return {};
  return registry_[static_cast<size_t>(index)].Path.Str();
}

std::string PluginHost::GetPluginLongName(int index) const {
  if (index < 0 || index >= PluginCount()) return {};
  return PluginLongName(registry_[static_cast<size_t>(index)].Name.View());
}

int32_t PluginHost::PluginIsSynth(int index) const {
  if (index < 0 || index >= PluginCount()) return 0;
  return registry_[static_cast<size_t>(index)].IsSSynth;
}

// Duplicates by LoadedPath are ignored, as is any copy beyond kMaxPlugins.
void PluginHost::AddPluginCopy(const TPlugRec& rec) {
  if (copies_.size() >= kMaxPlugins) return;
  for (const TPlugRec& c : copies_) {
    if (c.LoadedPath == rec.LoadedPath) return;
  }
  copies_.push_back(rec);
}

void PluginHost::RemovePluginCopy(const TPlugRec& rec) {
  std::erase_if(copies_, [&](const TPlugRec& c) { return c.LoadedPath == rec.LoadedPath; });
}

// Created on first use and shared by all the forwarding functions below.
PluginHost& LivePluginHost() {
  static PluginHost host;
  return host;
}

bool LoadPlugin(TPlugRec& rec, std::string_view path, bool makeCopy) {
  return LivePluginHost().LoadPlugin(rec, path, makeCopy);
}
bool UnloadPlugin(TPlugRec& rec, bool deleteCopy) {
  return LivePluginHost().UnloadPlugin(rec, deleteCopy);
}
bool LoadPluginByName(TPlugRec& rec) { return LivePluginHost().LoadPluginByName(rec); }
void RegisterPlugin(std::string_view path, std::string& longName) {
  LivePluginHost().RegisterPlugin(path, longName);
}
void ClearPluginRegistry() { LivePluginHost().ClearPluginRegistry(); }
int PluginCount() { return LivePluginHost().PluginCount(); }
std::string GetPluginPath(int index) { return LivePluginHost().GetPluginPath(index); }
std::string GetPluginLongName(int index) { return LivePluginHost().GetPluginLongName(index); }
int32_t PluginIsSynth(int index) { return LivePluginHost().PluginIsSynth(index); }
void AddPluginCopy(const TPlugRec& rec) { LivePluginHost().AddPluginCopy(rec); }
void RemovePluginCopy(const TPlugRec& rec) { LivePluginHost().RemovePluginCopy(rec); }

// ---- state blocks -----------------------------------------------------------

namespace {

// One GetData call; false when the library threw.
bool CallGetData(const TPlugRec& rec, void** block, int32_t* size) {
  try {
    rec.GetData(block, size);
    return true;
  } catch (...) {
    return false;
  }
}

// A library's own block is live: its audio side writes single fields of it
// (controllers) with relaxed atomic stores at any time, so it is never read
// in place but copied first with relaxed loads, in naturally aligned words so
// that no field of several bytes is taken half before and half after a write.
bool UseLiveBlock(const void* live, int32_t size, const std::function<void(const uint8_t*, size_t)>& use) {
  std::vector<uint8_t> copy;
  try {
    copy.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  LoadBlockRelaxed(live, copy.data(), copy.size());
  use(copy.data(), copy.size());
  return true;
}

}  // namespace

namespace {

// The kept blocks; a deque keeps every block where it is as more come.
struct KeptBlocks {
  // The mutex guards the deque. Blocks are only appended, so a pointer from FindKeptBlock stays
  // valid after the lock is released.
  std::mutex mutex;
  std::deque<std::vector<uint8_t>> blocks;
};

KeptBlocks& Kept() {
  static KeptBlocks kept;
  return kept;
}

// Numbers are 1-based. 0, negative and too-large numbers find nothing.
const std::vector<uint8_t>* FindKeptBlock(int32_t number) {
  KeptBlocks& kept = Kept();
  std::lock_guard lock(kept.mutex);
  if (number <= 0 || static_cast<size_t>(number) > kept.blocks.size()) return nullptr;
  return &kept.blocks[static_cast<size_t>(number - 1)];
}

}  // namespace

// An identical block reuses its number: keeping the same 16 bytes twice returns 1 both times.
// Returns 0 for null or empty data, or when no further int32 number remains.
int32_t KeepPluginBlock(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) return 0;
  KeptBlocks& kept = Kept();
  std::lock_guard lock(kept.mutex);
  for (size_t i = 0; i < kept.blocks.size(); ++i) {
    const std::vector<uint8_t>& b = kept.blocks[i];
    if (b.size() == size && std::equal(b.begin(), b.end(), data)) return static_cast<int32_t>(i + 1);
  }
  if (kept.blocks.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  kept.blocks.emplace_back(data, data + size);
  return static_cast<int32_t>(kept.blocks.size());
}

std::vector<uint8_t> KeptPluginBlock(int32_t number) {
  const std::vector<uint8_t>* block = FindKeptBlock(number);
  return block ? *block : std::vector<uint8_t>();
}

// An unloaded record is served from its kept block. A loaded one follows two calls: the first
// reports a size or the library's own block; for a null block with a nonzero size, the second call
// gets a buffer of that size to fill.
bool VisitPluginData(const TPlugRec& rec,
                     const std::function<void(const uint8_t* data, size_t size)>& use) {
  if (rec.Loaded != 1) {
    const std::vector<uint8_t>* kept = FindKeptBlock(rec.KeptBlock);
    if (kept == nullptr) return false;
    use(kept->data(), kept->size());
    return true;
  }
  if (rec.GetData == nullptr) return false;
  void* block = nullptr;
  int32_t size = 0;
  if (!CallGetData(rec, &block, &size) || size < 0) return false;
  if (block != nullptr) return UseLiveBlock(block, size, use);  // the library's own block
  if (size == 0) {
    use(nullptr, 0);
    return true;
  }
  std::vector<uint8_t> buffer;
  try {
    buffer.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  void* given = buffer.data();
  int32_t givenSize = size;
  if (!CallGetData(rec, &given, &givenSize) || givenSize < 0 || given == nullptr) return false;
  // A library that answers the second call with its own block after all.
  if (given != buffer.data()) return UseLiveBlock(given, givenSize, use);
  // The smaller of the buffer size and the reported size, so a larger givenSize never reads past
  // the buffer.
  use(buffer.data(), std::min(buffer.size(), static_cast<size_t>(givenSize)));
  return true;
}

// A plug-in reporting size 0 leaves block empty and still counts as success.
bool GetPluginData(const TPlugRec& rec, std::vector<uint8_t>& block) {
  block.clear();
  return VisitPluginData(rec, [&](const uint8_t* data, size_t size) {
    if (size > 0) block.assign(data, data + size);
  });
}

bool SetPluginData(const TPlugRec& rec, const void* data, size_t size) {
  if (rec.Loaded != 1 || rec.SetData == nullptr) return false;
  // The size must fit the int32 that SetData takes.
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  // The library receives a copy it may not keep; the caller's block stays ours.
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(data),
                            static_cast<const uint8_t*>(data) + size);
  try {
    rec.SetData(copy.data(), static_cast<int32_t>(size));
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace tw
