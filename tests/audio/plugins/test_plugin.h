#pragma once
// Shared bits of the test plug-ins. They are built as real plug-in libraries
// (tw_add_plugin) and loaded by the plug-in host tests. Calls a test wants to
// see are appended as lines to the file named by TW_TEST_PLUGIN_LOG.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os/plugin_abi.h"

namespace twtest {

inline void LogCall(const std::string& line) {
  const char* file = std::getenv("TW_TEST_PLUGIN_LOG");
  if (file == nullptr) return;
  if (std::FILE* f = std::fopen(file, "ab")) {
    std::fputs((line + "\n").c_str(), f);
    std::fclose(f);
  }
}

}  // namespace twtest

// The entries every library exports and the tests do not look into.
// GetPlugChanged is exported by every library and never bound by the host.
#define TW_TEST_PLUGIN_WINDOW_ENTRIES()                                  \
  TW_PLUGIN_EXPORT void TW_STDCALL Show() {}                             \
  TW_PLUGIN_EXPORT void TW_STDCALL Hide() {}                             \
  TW_PLUGIN_EXPORT void TW_STDCALL Start() {}                            \
  TW_PLUGIN_EXPORT void TW_STDCALL Stop() {}                             \
  TW_PLUGIN_EXPORT void TW_STDCALL Clear() {}                            \
  TW_PLUGIN_EXPORT int32_t TW_STDCALL GetPlugVersion() { return 100; }   \
  TW_PLUGIN_EXPORT int32_t TW_STDCALL GetPlugChanged() { return 0; }

// SetText keeps the caption; Destroy logs it, so a test sees which instance
// was ended.
#define TW_TEST_PLUGIN_CAPTION_ENTRIES(product)                                             \
  static std::string gCaption;                                                             \
  TW_PLUGIN_EXPORT void TW_STDCALL SetText(const char* text) { gCaption = text ? text : ""; } \
  TW_PLUGIN_EXPORT void TW_STDCALL Destroy() { twtest::LogCall(product " Destroy " + gCaption); }
