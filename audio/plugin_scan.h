#pragma once
// The start-up look at the plug-in files: the scan of the "plugin" folder and
// the VST folder, the examination of each file in a short-lived probe process
// (looking into a library runs its code; one that crashes or hangs there must
// not take the program down), and the removal of private copies a previous
// run left in "plugtemp".

#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

class PluginHost;

// What the probe found out about one library.
struct PluginProbeResult {
  bool ok = false;
  std::string name;  // GetPlugName: short name, "|", long name
  int32_t isSSynth = 0;
  std::string reason;  // why not, when !ok
};

// The probe's one-line answer and its reading. A damaged answer reads as a
// failure.
std::string EncodeProbeAnswer(const PluginProbeResult& result);
PluginProbeResult DecodeProbeAnswer(std::string_view answer);

// Runs the probe program on one file and waits at most timeoutMs for it.
PluginProbeResult ProbePluginFile(const std::string& path, const std::string& probeProgram,
                                  int timeoutMs);

// Registers every plug-in file below a folder: first each subfolder, depth
// first, then the ".tfx" files, then (takeVstFiles) the ".so" files; each
// folder in name order, extensions in any case. dir "" starts at root.
void ScanPluginFolder(PluginHost& host, const std::string& root, const std::string& dir,
                      bool takeVstFiles);
// The start-up scan: the folder "plugin" of the program folder, then the VST
// folder (when not empty), whose ".so" files are VST libraries.
void ScanPlugins(PluginHost& host, const std::string& vstFolder);
// Shows the start-up hint for one file and registers it.
void RegisterPluginFile(PluginHost& host, const std::string& path);

// Deletes every "*.dll" file (any case) directly in "plugtemp" of the program
// folder: the private copies a previous run left. Returns how many.
int DeleteStalePluginCopies();

}  // namespace tw
