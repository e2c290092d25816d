// Slab storage for pml tree nodes; see ntv_alloc.h.
#include "zek/pml/ntv_alloc.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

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

#if defined(ZEK_PML_PLAIN_NODES)

void* nodeAllocate(std::size_t n) { return ::operator new(n); }
void nodeRelease(void* p) noexcept { ::operator delete(p); }

#else

namespace {

std::size_t const kSlabSize = 64 * 1024;  // also the slab alignment
std::size_t const kAlign = 16;

// At the start of every slab.  live counts the blocks in use, plus one while
// the slab is some thread's current slab.
struct alignas(kAlign) Slab {
  std::atomic<std::size_t> live;
};

Slab* slabOf(void* p) {
  return reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(p) & ~(kSlabSize - 1));
}

// One empty slab kept per thread for the next allocation, so a thread
// that builds and drops small trees in turn does not go to the system for
// every tree.  Trivially destructible like the cursor; Releaser frees it.
thread_local Slab* spare = nullptr;
thread_local bool spareClosed = false;

void unref(Slab* s) noexcept {
  if (s->live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (spare == nullptr && !spareClosed) {
    spare = s;
  } else {
    std::free(s);
  }
}

// A slab of its own for a block too big to share one (size rounded up to
// whole slabs; the block lies in the first slab-sized stretch, so slabOf
// finds the header).
void* bigBlock(std::size_t n) {
  std::size_t const total = (sizeof(Slab) + n + kSlabSize - 1) / kSlabSize * kSlabSize;
  void* mem = std::aligned_alloc(kSlabSize, total);
  if (mem == nullptr) throw std::bad_alloc();
  Slab* s = new (mem) Slab;
  s->live.store(1, std::memory_order_relaxed);
  return reinterpret_cast<char*>(s) + sizeof(Slab);
}

// The calling thread's current slab.  Trivially destructible, so it is
// usable at any time; the Releaser below drops the thread's reference at
// thread exit and from then on the thread takes big blocks only.
struct Cursor {
  char* next;
  char* end;
  Slab* slab;
  bool closed;
};
thread_local Cursor cursor = {nullptr, nullptr, nullptr, false};

struct Releaser {
  ~Releaser() {
    spareClosed = true;
    std::free(spare);
    spare = nullptr;
    if (cursor.slab != nullptr) unref(cursor.slab);
    cursor.slab = nullptr;
    cursor.next = cursor.end = nullptr;
    cursor.closed = true;
  }
};
thread_local Releaser releaser;

}  // namespace

void* nodeAllocate(std::size_t n) {
  n = (n + kAlign - 1) & ~(kAlign - 1);
  Cursor& c = cursor;
  if (c.closed || n > kSlabSize / 8) return bigBlock(n);
  if (static_cast<std::size_t>(c.end - c.next) < n) {
    void* mem = spare;
    spare = nullptr;
    if (mem == nullptr) mem = std::aligned_alloc(kSlabSize, kSlabSize);
    if (mem == nullptr) throw std::bad_alloc();
    Slab* s = new (mem) Slab;
    s->live.store(1, std::memory_order_relaxed);  // the cursor's reference
    (void)&releaser;  // make sure the thread's releaser exists
    if (c.slab != nullptr) unref(c.slab);
    c.slab = s;
    c.next = reinterpret_cast<char*>(s) + sizeof(Slab);
    c.end = reinterpret_cast<char*>(s) + kSlabSize;
  }
  void* p = c.next;
  c.next += n;
  c.slab->live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void nodeRelease(void* p) noexcept {
  if (p != nullptr) unref(slabOf(p));
}

#endif

}  // namespace detail
}  // namespace pml
}  // namespace zek
