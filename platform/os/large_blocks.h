#pragma once
// Large working lists (a song file's millions of events, whole sample files)
// are touched once, front to back, right after they are allocated. The system
// gives memory page by page on first touch, at a cost of about a microsecond
// a page; asking it for large pages where it can cuts that cost by hundreds.

#include <cstddef>

namespace tw {

// Asks for large pages for the whole large-page-aligned part of the block at
// p of the given bytes (memory the caller owns and has not touched yet).
// Only advice: nothing changes when the system cannot or will not give them,
// and blocks below a few megabytes are left alone.
void AdviseLargePages(void* p, size_t bytes);

}  // namespace tw
