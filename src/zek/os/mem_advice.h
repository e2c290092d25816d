// zek/os/mem_advice.h - hints about how the library uses large blocks of
// memory (private).
//
// Hints change no result, only how the system backs the memory.
#ifndef ZEK_OS_MEM_ADVICE_H
#define ZEK_OS_MEM_ADVICE_H

#include <cstddef>

namespace zek {
namespace os {

// The block [p, p + n) of the heap is about to be filled front to back and
// read as a whole: where the system offers large pages for it, ask for them
// (one page fault per 2 MiB instead of per 4 KiB).  Blocks under 4 MiB are
// left alone; any failure is ignored.
void adviseFilledBlock(void* p, std::size_t n) noexcept;

// The bytes usable in the block p of std::malloc (at least what was asked
// for; 0 for null).
std::size_t heapBlockSize(void* p) noexcept;

}  // namespace os
}  // namespace zek

#endif  // ZEK_OS_MEM_ADVICE_H
