#include "platform/os/large_blocks.h"

#include <sys/mman.h>

#include <cstdint>

namespace tw {

void AdviseLargePages(void* p, size_t bytes) {
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  // Below two large pages the aligned part is too small to be worth a call.
  if (p == nullptr || bytes < 2 * kLargePage) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kLargePage - 1);
  if (end <= begin) return;
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace tw
