#pragma once
// Mapping in the pages of a large fresh block before it is written.

#include <cstddef>

namespace tw {

// Maps in the pages of [p, p + bytes) ready for writing, all in one call,
// where a first write would otherwise stop on a fault for each page. The
// contents are left as they are; the pages at the ends of the range are
// mapped whole. Does nothing where the system cannot (the pages then come in
// as they are written), so it is only ever a gain.
void PrefaultForWrite(void* p, size_t bytes);

}  // namespace tw
