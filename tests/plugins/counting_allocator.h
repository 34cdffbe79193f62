#pragma once
// The plug-in tests replace the global allocation functions with ones that
// count, per thread, how often memory was asked for (loaded plug-in libraries
// allocate through them too). A test reads the count of its own thread
// around the code it watches.

#include <cstdint>

namespace tw::test {

// Allocations made by the calling thread so far.
uint64_t ThreadAllocations();

}  // namespace tw::test
