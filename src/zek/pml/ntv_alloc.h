// Storage for the nodes of pml trees (units and their values).
//
// Trees are made of many small objects that are usually made together and
// destroyed together.  Node storage is cut from slabs of up to 32 KiB,
// each aligned to 32 KiB and starting with a header:
//   - thread slabs serve operator new of units and values made one by one:
//     the allocating thread cuts them; each slab counts its live blocks
//     (atomically, so any thread may release a block) and is returned to
//     the system when the last one goes;
//   - arena slabs belong to one document arena (NodeArena): the tree parser
//     makes every node of a document in one arena, whose slabs grow from
//     4 KiB so that a small document holds little memory.  The arena counts the
//     live nodes of all its slabs together and returns all of them in one
//     step when the last node goes, however the nodes went (the tree
//     destroyed as a whole, units moved to other documents and destroyed
//     there, a parse refused half way).  The nodes of an arena are not
//     announced to the leak checker one by one: the arena is, from its
//     opening to the release of its last node.
// Allocation is a pointer bump.  Releasing a node costs one atomic
// decrement; within a bulk release (ReleaseRun) the releases are counted
// per slab or arena and settled once per run.
//
// Under AddressSanitizer every block is an ordinary heap allocation (with a
// small header in front that names its arena), so the sanitizer sees each
// one.
#ifndef ZEK_SRC_PML_NTV_ALLOC_H
#define ZEK_SRC_PML_NTV_ALLOC_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "zek/mlc/tracked.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEK_PML_PLAIN_NODES 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZEK_PML_PLAIN_NODES 1
#endif

namespace zek {
namespace pml {
namespace detail {

// n bytes aligned to 16 from a thread slab; throws std::bad_alloc.
void* nodeAllocate(std::size_t n);
// Releases a block of nodeAllocate or of an arena (null is ignored).
void nodeRelease(void* p) noexcept;

class NodeArena;

#if defined(ZEK_PML_PLAIN_NODES)
// In front of every block.
struct alignas(16) PlainHead {
  NodeArena* arena;
};
// The arena a node block (from nodeAllocate or an arena) belongs to; null
// for a block made one by one.
inline NodeArena* arenaOf(void const* p) noexcept {
  return p ? (static_cast<PlainHead const*>(p) - 1)->arena : nullptr;
}
#else
// 32 KiB: aligned requests of this size stay below the C library's mmap
// threshold, so slabs come from the heap.
constexpr std::size_t kSlabSize = 32 * 1024;  // also the slab alignment

// At the start of every slab.  For a thread slab, live counts the blocks
// in use (see ntv_alloc.cpp) and arena is null.  An arena slab names its
// arena (which does the counting), its size (in live) and the arena's
// next slab.
struct alignas(16) Slab {
  std::atomic<std::size_t> live;
  NodeArena* arena;
  Slab* next;
};

inline Slab* slabOf(void const* p) noexcept {
  return reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(p) & ~(kSlabSize - 1));
}
// The arena a node block (from nodeAllocate or an arena) belongs to; null
// for a block of a thread slab.
inline NodeArena* arenaOf(void const* p) noexcept { return p ? slabOf(p)->arena : nullptr; }
#endif

// Destroys a node (a unit or value from node storage): one made one by one
// is announced to the leak checker as released; one of an arena is
// covered by its arena.
template <class T>
void destroyNode(T* p, char const* func) noexcept {
  if (p == nullptr) return;
  if (arenaOf(p) == nullptr) ::zek::detail::trackedPop(p, __FILE__, __LINE__, func);
  delete p;
}

// While one is alive on a thread, the node releases of that thread are
// counted and settled when the outermost one ends (a tree torn down as a
// whole costs one atomic operation per slab or arena, not per node).
class ReleaseRun {
 public:
  ReleaseRun() noexcept;
  ~ReleaseRun();
  ReleaseRun(ReleaseRun const&) = delete;
  ReleaseRun& operator=(ReleaseRun const&) = delete;
};

// The storage of one document's nodes.  Opened by the tree parser, which
// makes the nodes with allocate() and placement new, counts each node
// constructed (made()) and closes the arena when the parse ends; from then
// on the arena lives exactly as long as its nodes.  One thread builds;
// nodes may be released by any thread.
class NodeArena {
 public:
  // Tracked creation of the arena itself (the site names the parse).
  static NodeArena* open(char const* file, unsigned int line, char const* func);

  // n bytes aligned to 8 (the nodes of an arena are the library's own
  // unit and value classes, none aligned beyond that; a leaf's value then
  // takes 56 bytes instead of 64); throws std::bad_alloc.
  void* allocate(std::size_t n) {
#if defined(ZEK_PML_PLAIN_NODES)
    return plainBlock(n);
#else
    n = (n + 7) & ~std::size_t(7);
    if (static_cast<std::size_t>(end_ - next_) < n) return grow(n);
    void* p = next_;
    next_ += n;
    return p;
#endif
  }
  // A node was constructed in the block allocate gave last.
  void made() { ++made_; }
  // A T constructed from a in a block of this arena and counted; when the
  // constructor throws, the block is discarded and the exception goes on.
  template <class T, class... A>
  T* make(A&&... a) {
    void* const p = allocate(sizeof(T));
    T* t = nullptr;
    try {
      t = ::new (p) T(std::forward<A>(a)...);
    } catch (...) {
      discard(p);
      throw;
    }
    made();
    return t;
  }
  // The block p of this arena holds no node any more (its constructor
  // threw, or the node was destroyed in place and is counted back with
  // unref): its storage goes with the arena (under ASan it is freed now).
#if defined(ZEK_PML_PLAIN_NODES)
  void discard(void* p) noexcept;
#else
  void discard(void*) noexcept {}
#endif
  // The builder is done: nodes released from now on may release the arena.
  void close() noexcept;

  // Called by the release of one of its nodes (count of them).
  void unref(std::size_t n) noexcept;

 private:
  NodeArena() = default;
  ~NodeArena() = default;
  void* grow(std::size_t n);
  void* plainBlock(std::size_t n);
  void destroy() noexcept;

#if !defined(ZEK_PML_PLAIN_NODES)
  char* next_ = nullptr;
  char* end_ = nullptr;
  void* slabs_ = nullptr;  // the arena's slabs, newest first
#endif
  std::size_t made_ = 0;
  std::atomic<std::size_t> live_{0};
  char const* file_ = nullptr;
  unsigned int line_ = 0;
  char const* func_ = nullptr;
};

}  // namespace detail
}  // namespace pml
}  // namespace zek

#endif  // ZEK_SRC_PML_NTV_ALLOC_H
