#pragma once
// Which system the program runs on, as the design asks it, and the system's
// CPU-usage statistics counter. The design knew two families: one that kept
// the counter only while started through its registry, and one whose MIDI
// ports are closed without a reset. This system answers as the second
// family: it keeps its statistics always (/proc/stat), so starting and
// stopping the counter does nothing.

namespace tw {

// The platform id: 1 the family that kept the counter on demand, 2 the other.
constexpr int kPlatformIdCounterOnDemand = 1;
constexpr int kPlatformIdNt = 2;

// Always 2 here: MIDI ports close without a reset.
int GetPlatformId();
// Nothing to start or stop: the system keeps its CPU statistics always.
void StartCpuUsageCounter();
void StopCpuUsageCounter();

}  // namespace tw
