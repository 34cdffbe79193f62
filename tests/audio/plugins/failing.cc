// Libraries the host must refuse without harm, one per build flag:
// TW_FAIL_CRASH crashes in GetPlugName, TW_FAIL_HANG never returns from it,
// TW_FAIL_THROW throws a C++ exception from it, TW_FAIL_INCOMPLETE lacks the
// required entry point SetText.
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

#include "tests/audio/plugins/test_plugin.h"

TW_TEST_PLUGIN_WINDOW_ENTRIES()
TW_PLUGIN_EXPORT void TW_STDCALL Destroy() {}
TW_PLUGIN_EXPORT void TW_STDCALL SetData(void*, int32_t) {}
TW_PLUGIN_EXPORT void TW_STDCALL GetData(void** block, int32_t* size) {
  *block = nullptr;
  *size = 0;
}
TW_PLUGIN_EXPORT int32_t TW_STDCALL PostWaveData(float*, int32_t, int32_t, int32_t) { return 0; }
TW_PLUGIN_EXPORT bool TW_STDCALL GetActivePlug() { return true; }

#ifndef TW_FAIL_INCOMPLETE
TW_PLUGIN_EXPORT void TW_STDCALL SetText(const char*) {}
#endif

TW_PLUGIN_EXPORT const char* TW_STDCALL GetPlugName() {
#if defined(TW_FAIL_CRASH)
  std::raise(SIGSEGV);
#elif defined(TW_FAIL_HANG)
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
#elif defined(TW_FAIL_THROW)
  throw std::runtime_error("no name today");
#endif
  return "TstFail|Test Failing";
}
