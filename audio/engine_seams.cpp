/*
 * Connects the plug-in host seam to the program's PluginHost. Each override forwards its call
 * unchanged to the host it holds by reference. PluginCopy is the one exception: it checks the
 * index before forwarding.
 */
#include "audio/engine_seams.h"

#include "audio/plugin_host.h"

namespace tw {

int TPluginHostAdapter::PluginCount() { return host_.PluginCount(); }
std::string TPluginHostAdapter::GetPluginPath(int index) { return host_.GetPluginPath(index); }
std::string TPluginHostAdapter::GetPluginLongName(int index) { return host_.GetPluginLongName(index); }
int TPluginHostAdapter::PluginIsSynth(int index) { return host_.PluginIsSynth(index); }

bool TPluginHostAdapter::LoadPlugin(TPlugRec& rec, const std::string& path, bool makeCopy) {
  return host_.LoadPlugin(rec, path, makeCopy);
}

bool TPluginHostAdapter::UnloadPlugin(TPlugRec& rec, bool deleteCopy) {
  return host_.UnloadPlugin(rec, deleteCopy);
}

int TPluginHostAdapter::PluginCopyCount() { return host_.PluginCopyCount(); }

TPlugRec TPluginHostAdapter::PluginCopy(int index) {
  PluginHost& host = host_;
  // An index outside 0..PluginCopyCount()-1 yields a default TPlugRec and never reaches the host.
  return index >= 0 && index < host.PluginCopyCount() ? host.PluginCopy(index) : TPlugRec{};
}

}  // namespace tw
