#pragma once
// Time of the multimedia layer: the millisecond clock that the MIDI clock,
// the monitors and the soft-synth queues read, and the periodic timer that
// drives the MIDI clock.
//
// timeGetTime is 64-bit milliseconds on the monotonic clock, so it never wraps
// and never jumps with the wall clock. A test installs its own time source
// (SetTimeSource) and moves it in exact steps; every reader of timeGetTime,
// including the time stamps of the virtual MIDI ports, then sees that time.
//
// timeSetEvent runs its callback on a thread of its own that sleeps to
// absolute deadlines (clock_nanosleep with TIMER_ABSTIME on the monotonic
// clock), so the period does not drift with the callback's own run time. The
// timer always runs on the real monotonic clock.

#include <cstdint>

namespace tw {

// Milliseconds: from the installed time source, else the monotonic clock.
int64_t timeGetTime();

using TimeSourceProc = int64_t (*)(void* context);
// Installs a time source for timeGetTime (nullptr: the monotonic clock again).
// Install it before the threads that read the time start.
void SetTimeSource(TimeSourceProc proc, void* context);

// The shortest period the timer takes, in ms.
int timeGetMinPeriod();

using TimerProc = void (*)(uint32_t id, void* user);
// Starts a periodic timer of periodMs (at least the minimum period); its id,
// 0 when it could not start.
uint32_t timeSetEvent(int periodMs, TimerProc proc, void* user);
// Stops a timer and waits until a running callback has returned (unless it is
// called from within that callback); false for an unknown id.
bool timeKillEvent(uint32_t id);

// Sleeps ms milliseconds on the monotonic clock.
void SleepMs(int ms);

}  // namespace tw
