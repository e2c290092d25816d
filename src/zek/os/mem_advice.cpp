// Memory hints on Linux: transparent huge pages through madvise.
#include "mem_advice.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace zek {
namespace os {

void adviseFilledBlock(void* p, std::size_t n) noexcept {
  std::size_t const kLarge = std::size_t(4) << 20;
  std::size_t const kHuge = std::size_t(2) << 20;
  if (p == nullptr || n < kLarge) return;
#if defined(MADV_HUGEPAGE)
  // The whole huge pages inside the block.
  std::uintptr_t const begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  std::uintptr_t const end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

std::size_t heapBlockSize(void* p) noexcept { return p != nullptr ? ::malloc_usable_size(p) : 0; }

}  // namespace os
}  // namespace zek
