#pragma once
// One loaded plug-in instance. A plain value: it is copied whole between an
// effect slot, the run-time state of an insert effect, the audio clipboard and
// undo layers and the host's list of private copies; whoever holds a copy may
// call the instance through it, only UnloadPlugin ends it. In memory the
// entry fields hold real pointers; the project file keeps the original record's
// 4-byte handle field (written as 0, ignored on reading).

#include <cstdint>
#include <utility>

#include "platform/os/plugin_abi.h"
#include "platform/os/short_string.h"

namespace tw {

struct TPlugRec {
  void* Handle = nullptr;          // the loaded library; null when loading failed
  ShortString<255> Name;          // GetPlugName: short name, "|", long name
  ShortString<255> LoadedPath;    // the file actually loaded (the private copy)
  ShortString<255> LibraryPath;   // the chosen library (Plexhost's path for a VST library)
  int32_t IsSSynth = 0;            // GetIsSSynth result; above 0 marks a soft synth
  int32_t IsVST = 0;               // 1 when Plexhost hosts a VST library

  // The twenty entry points, in their fixed order; null where not exported.
  TPlugVoidProc Show = nullptr;
  TPlugVoidProc Hide = nullptr;
  TPlugVoidProc Start = nullptr;
  TPlugVoidProc Stop = nullptr;
  TPlugVoidProc Clear = nullptr;
  TPlugVoidProc Destroy = nullptr;
  TPlugSetDataProc SetData = nullptr;
  TPlugGetDataProc GetData = nullptr;
  TPlugSetTextProc SetText = nullptr;
  TPlugSetPlugPathProc SetPlugPath = nullptr;
  TPlugPostWaveProc PostWave = nullptr;
  TPlugPostWaveDataProc PostWaveData = nullptr;
  TPlugGetPlugNameProc GetPlugName = nullptr;
  TPlugGetIntProc GetPlugVersion = nullptr;
  TPlugGetActivePlugProc GetActivePlug = nullptr;
  TPlugGetIntProc GetActiveChanged = nullptr;
  TPlugGetIntProc GetIsSSynth = nullptr;
  TPlugPostMIDIMessageProc PostMIDIMessage = nullptr;
  TPlugPostMIDIMessage2Proc PostMIDIMessage2 = nullptr;
  TPlugSetCBPostMIDIMessageProc SetCBPostMIDIMessage = nullptr;

  uint8_t Loaded = 0;  // 1 while the instance is loaded and bound
  // While nothing is loaded (the plug-in is not installed here, or it would
  // not load): the number of the state block the song stored for it, kept so
  // that saving writes it back unchanged (KeepPluginBlock, audio/plugin_host.h);
  // 0 when none is kept. A number, so the record stays a plain value.
  int32_t KeptBlock = 0;
};

// True for a plug-in slot's record that has nothing loaded: the plug-in is
// not installed here or would not load; the slot is silent and shown so.
inline bool PluginNotLoaded(const TPlugRec& rec) { return rec.Loaded != 1; }

// The twenty entry names in record order, for binding by name.
inline constexpr const char* kPlugEntryNames[20] = {
    "Show",         "Hide",           "Start",          "Stop",          "Clear",
    "Destroy",      "SetData",        "GetData",        "SetText",       "SetPlugPath",
    "PostWave",     "PostWaveData",   "GetPlugName",    "GetPlugVersion", "GetActivePlug",
    "GetActiveChanged", "GetIsSSynth", "PostMIDIMessage", "PostMIDIMessage2",
    "SetCBPostMIDIMessage"};

// Calls an entry of an instance. A plug-in is foreign code: an exception it
// lets out ends here rather than unwinding through frames that expect none
// (on the mixing or clock thread that would end the program). False when the
// entry is missing or threw; the call then counts as not made.
template <class Entry, class... Args>
bool CallPlug(Entry entry, Args&&... args) noexcept {
  if (entry == nullptr) return false;
  try {
    entry(std::forward<Args>(args)...);
    return true;
  } catch (...) {
    return false;
  }
}

// The same for an entry that answers a value: fallback when it is missing or threw.
template <class Result, class Entry, class... Args>
Result AskPlug(Result fallback, Entry entry, Args&&... args) noexcept {
  if (entry == nullptr) return fallback;
  try {
    return entry(std::forward<Args>(args)...);
  } catch (...) {
    return fallback;
  }
}

}  // namespace tw
