// Storage for the nodes of pml trees (units and their values).
//
// Trees are made of many small objects that are usually made together and
// destroyed together.  Node storage is cut from 32 KiB slabs owned by the
// allocating thread; each slab counts its live blocks (atomically, so any
// thread may release a block) and is returned to the system when the last
// one goes.  Allocation is a pointer bump, release one atomic decrement.
// Under AddressSanitizer every block is an ordinary heap allocation, so
// the sanitizer sees each one.
#ifndef ZEK_SRC_PML_NTV_ALLOC_H
#define ZEK_SRC_PML_NTV_ALLOC_H

#include <cstddef>

namespace zek {
namespace pml {
namespace detail {

// n bytes aligned to 16; throws std::bad_alloc.
void* nodeAllocate(std::size_t n);
// Releases a block of nodeAllocate (null is ignored).
void nodeRelease(void* p) noexcept;

}  // namespace detail
}  // namespace pml
}  // namespace zek

#endif  // ZEK_SRC_PML_NTV_ALLOC_H
