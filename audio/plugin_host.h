#pragma once
// The host side of the plug-in boundary: loading one instance of a plug-in
// library from a private copy of its file, binding its entry points by name,
// handing state blocks across, unloading it again; the registry of plug-in
// files found at start-up and the list of instances that run from private
// copies. Every routine runs on the user-interface thread; the audio threads
// call loaded instances only through copies of their TPlugRec.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/playback/plug_rec.h"
#include "core/services.h"

namespace tw {

// Size of the registry and of the list of private copies.
constexpr int kMaxPlugins = 8192;
// The block that tells the VST host plug-in which VST library to host.
constexpr int kVstHeaderSize = 260;
// The VST host plug-in, in the program folder.
inline constexpr const char* kVstHostFileName = "Plexhost.tfx";
// Private copies live in this folder of the program folder.
inline constexpr const char* kPlugTempFolder = "plugtemp";

// One registered plug-in file.
struct PluginEntry {
  ShortString<255> Path;  // the file as found
  ShortString<255> Name;  // short name, "|", long name
  int32_t IsSSynth = 0;
};

// The mix model loads, unloads and looks up plug-ins through a host it holds
// (AudioProject); a test hands it a host of its own whose loading it records,
// so the loading face below is virtual.
class PluginHost {
 public:
  PluginHost();
  virtual ~PluginHost();

  // The main window as the host sees it: failures, the start-up hint and the
  // message loop (SequencerShell, core/services.h). nullptr: the program
  // sequencer's, which is a do-nothing one (failures to the log) until the
  // program's start-up hands over its own.
  void SetShell(SequencerShell* shell) { shell_ = shell; }
  SequencerShell& Shell() const;
  // Hands a failure to the shell's report (by default the log).
  void Report(std::string_view path, std::string_view reason) const;

  // Loads and binds one instance of the library at path; for a file that is
  // not ".tfx" (a VST library) the VST host plug-in is loaded and told the
  // library's name. With makeCopy the instance runs from a fresh private copy
  // in "plugtemp" and is entered in the list of copies. False (and the
  // failure reported) when the library cannot be copied, loaded or bound, or
  // lacks a required entry point; rec then holds no entry points.
  virtual bool LoadPlugin(TPlugRec& rec, std::string_view path, bool makeCopy);
  // Ends the instance of rec when it is loaded: Destroy, pending window
  // messages, the library freed; with deleteCopy its private copy is deleted
  // and leaves the list of copies. False, and nothing called, when rec is
  // not loaded.
  virtual bool UnloadPlugin(TPlugRec& rec, bool deleteCopy);
  // Loads a private instance of the first registered plug-in whose long name
  // equals that of rec.Name. True when such an entry exists, whatever the
  // load gave; false, and nothing loaded, when none does.
  bool LoadPluginByName(TPlugRec& rec);
  // Looks at one file in the probe process and enters it in the registry
  // (the VST host itself is never entered). longName receives the entry's
  // long name, "" on failure, and stays as it was for the VST host. True
  // when an entry was added.
  bool RegisterPlugin(std::string_view path, std::string& longName);
  void ClearPluginRegistry();

  virtual int PluginCount() const { return static_cast<int>(registry_.size()); }
  bool RegistryFull() const { return registry_.size() >= kMaxPlugins; }
  // "" / 0 for an index out of range.
  virtual std::string GetPluginPath(int index) const;
  virtual std::string GetPluginLongName(int index) const;
  virtual int32_t PluginIsSynth(int index) const;
  // Appends an entry as the probe found it; false when the registry is full.
  bool AddPluginEntry(std::string_view path, std::string_view name, int32_t isSSynth);

  // The list of instances that run from private copies.
  void AddPluginCopy(const TPlugRec& rec);
  void RemovePluginCopy(const TPlugRec& rec);
  virtual int PluginCopyCount() const { return static_cast<int>(copies_.size()); }
  // An empty record for an index out of range.
  virtual TPlugRec PluginCopy(int index) const;
  int PlugTempNo() const { return plugTempNo_; }

  // How long the probe may look at one library before it is given up.
  void SetProbeTimeoutMs(int ms) { probeTimeoutMs_ = ms; }
  // The probe program; by default "tonwerk-plugprobe" beside the executable.
  void SetProbeProgram(std::string path) { probeProgram_ = std::move(path); }

 private:
  bool Fail(TPlugRec& rec, void* library, std::string_view path, std::string_view reason);

  SequencerShell* shell_ = nullptr;
  std::vector<PluginEntry> registry_;
  std::vector<TPlugRec> copies_;
  int plugTempNo_ = 0;
  int probeTimeoutMs_;
  std::string probeProgram_;
};

// The program's one host.
PluginHost& LivePluginHost();

// The routines of the live host under the names the rest of the program uses.
bool LoadPlugin(TPlugRec& rec, std::string_view path, bool makeCopy);
bool UnloadPlugin(TPlugRec& rec, bool deleteCopy);
bool LoadPluginByName(TPlugRec& rec);
void RegisterPlugin(std::string_view path, std::string& longName);
void ClearPluginRegistry();
int PluginCount();
std::string GetPluginPath(int index);
std::string GetPluginLongName(int index);
int32_t PluginIsSynth(int index);
void AddPluginCopy(const TPlugRec& rec);
void RemovePluginCopy(const TPlugRec& rec);

// State blocks. The plug-in answers GetData in one of two forms: with a
// pointer to its own live block (fixed-size libraries), or, asked without a
// block, with the size only, and then by filling a block of that size
// (variable-size libraries). use receives the block for the length of the
// call only. A library's own block is live (its audio side writes fields of
// it meanwhile), so use gets a copy of it taken with relaxed loads, never the
// block itself; the loads are naturally aligned words of up to 8 bytes, so
// each naturally aligned field of the block arrives whole. False when rec is not loaded, the plug-in answered nonsense (a
// negative size) or no copy could be made.
//
// A record with nothing loaded hands over its kept block (KeptBlock), if any.
bool VisitPluginData(const TPlugRec& rec,
                     const std::function<void(const uint8_t* data, size_t size)>& use);
// The state block as a copy.
bool GetPluginData(const TPlugRec& rec, std::vector<uint8_t>& block);
// Hands a copy of a block to the instance (which ignores a block of a size it
// does not take). False when rec is not loaded.
bool SetPluginData(const TPlugRec& rec, const void* data, size_t size);

// State blocks kept for slots whose plug-in is not loaded (not installed
// here, or it would not load), so that the slot keeps what the song stored
// for it. KeepPluginBlock keeps a copy of the block (an equal one already kept
// is shared) and gives its number for TPlugRec::KeptBlock, 0 for an empty
// block. Kept blocks never change and live as long as the program, so every
// copy of a record (clipboard, undo, another project's paste) still finds its
// block. KeptPluginBlock: the block of that number, empty when none.
int32_t KeepPluginBlock(const uint8_t* data, size_t size);
std::vector<uint8_t> KeptPluginBlock(int32_t number);

// Names. The long name is the text after the first "|", the whole name when
// it holds none.
std::string PluginLongName(std::string_view name);
// True when the file's extension is upperExt (given upper-case) in any case.
bool ExtensionIs(std::string_view path, std::string_view upperExt);
// True for a native plug-in file: extension ".tfx" in any case.
bool IsNativePluginPath(std::string_view path);
// The name a VST library is known by: its file name without folder and
// without its extension ("Room" for ".../Room.so").
std::string VstLibraryName(std::string_view path);
// The 260-byte block that tells the VST host which library to host: on, wet,
// program 0, then the name, zero-terminated (cut to 255 bytes).
std::array<uint8_t, kVstHeaderSize> MakeVstHeader(std::string_view vstName);

// The nine entry points the host calls without testing them.
inline constexpr const char* kRequiredPlugEntries[9] = {
    "Show", "Hide", "Stop", "Clear", "Destroy", "SetData", "GetData", "SetText", "GetPlugName"};

}  // namespace tw
