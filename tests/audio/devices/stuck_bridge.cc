// An ASIO bridge whose driver never stops when asked: its buffer loop calls
// the output procedure until the test releases it (ReleaseStuckBridge), and
// ignores the stop query. Only the bridge tests load it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/asio/quorvane.h"

#define STUCK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<bool> released{false};
QuorvaneBufferProc outputProc = nullptr;
}  // namespace

STUCK_EXPORT int32_t InitializeASIO(const char*, QuorvaneStopQuery, QuorvaneBufferProc output, QuorvaneBufferProc) {
  outputProc = output;
  return 1;
}

STUCK_EXPORT void testapi(const char*, QuorvaneStopQuery, QuorvaneBufferProc, QuorvaneBufferProc) {
  float left[64] = {};
  float right[64] = {};
  void* buffers[2] = {left, right};
  const int32_t types[2] = {kAsioFloat32Lsb, kAsioFloat32Lsb};
  while (!released.load()) {
    outputProc(2, 64, buffers, types);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

STUCK_EXPORT void DestroyASIO() {}
STUCK_EXPORT int32_t ASIOControlPanel() { return 0; }
STUCK_EXPORT void GetInputName(int32_t, char* name) { name[0] = '\0'; }
STUCK_EXPORT void GetOutputName(int32_t, char* name) { name[0] = '\0'; }
STUCK_EXPORT void GetDriverNum(int32_t* count) { *count = 0; }
STUCK_EXPORT void GetDriverNames(char (*)[kQuorvaneNameBytes], int32_t) {}
STUCK_EXPORT int32_t ASIOCanSampleRate(double) { return -1; }
STUCK_EXPORT int32_t ASIOGetSampleRate(double* rate) {
  *rate = 48000;
  return 0;
}
STUCK_EXPORT int32_t ASIOSetSampleRate(double) { return -1; }
STUCK_EXPORT int32_t ASIOGetSamplePosition(QuorvaneWide* samples, QuorvaneWide* stamp) {
  *samples = {0, 0};
  *stamp = {0, 0};
  return 0;
}
STUCK_EXPORT int32_t GetTestInt() { return 0; }

STUCK_EXPORT void ReleaseStuckBridge() { released.store(true); }
