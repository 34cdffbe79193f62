/*
 * Answers the platform id 2; the counter calls do nothing.
 */
#include "platform/os/platform_info.h"

namespace tw {

int GetPlatformId() { return kPlatformIdNt; }

void StartCpuUsageCounter() {}

void StopCpuUsageCounter() {}

}  // namespace tw
