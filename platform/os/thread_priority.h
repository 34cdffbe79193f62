#pragma once
// Thread priorities as the design names them, on the Linux scheduler. The two
// highest levels run real-time (SCHED_FIFO) where the system permits it; the
// middle ones are nice values of the thread; the lowest runs only when
// nothing else wants the processor (SCHED_IDLE). A level the system does not
// permit (real-time or a lower nice value without the rights) falls back to
// the normal level.

namespace tw {

// Lowest first, in the order of the design's priorities.
enum class ThreadLevel { Idle, Lowest, Lower, Normal, Higher, Highest, TimeCritical };

// Sets the calling thread's level; returns the level it runs at afterwards
// (the normal one, or the one it had, where the level was refused).
ThreadLevel SetCurrentThreadLevel(ThreadLevel level);
// The calling thread's level as the scheduler reports it.
ThreadLevel CurrentThreadLevel();

}  // namespace tw
