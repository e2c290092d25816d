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

// The thread's cursor and spares are reached without __tls_get_addr: the
// library is linked into programs, not opened late with dlopen, so its
// thread-local block is in the static TLS area.
#if defined(__GNUC__) || defined(__clang__)
#define ZEK_PML_TLS __attribute__((tls_model("initial-exec")))
#else
#define ZEK_PML_TLS
#endif

namespace zek {
namespace pml {
namespace detail {

#if defined(ZEK_PML_PLAIN_NODES)

void* nodeAllocate(std::size_t n) { return ::operator new(n); }
void nodeRelease(void* p) noexcept { ::operator delete(p); }

#else

namespace {

// 32 KiB: aligned requests of this size stay below the C library's
// mmap threshold, so slabs come from the heap.
std::size_t const kSlabSize = 32 * 1024;  // also the slab alignment
std::size_t const kAlign = 16;
std::size_t const kCurrent = std::size_t(1) << 40;

// At the start of every slab.  live counts the blocks in use.  While the
// slab is a thread's current slab, live holds kCurrent minus the blocks
// released so far, and the thread counts its allocations on its own (no
// atomic operation per allocation); retiring the slab settles the count.
struct alignas(kAlign) Slab {
  std::atomic<std::size_t> live;
};

Slab* slabOf(void* p) {
  return reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(p) & ~(kSlabSize - 1));
}

// A few empty slabs kept per thread for the next allocation, so a thread
// that builds and drops small trees in turn does not go to the system for
// every tree.  Trivially destructible like the cursor; Releaser frees it.
std::size_t const kSpares = 4;
ZEK_PML_TLS thread_local Slab* spares[kSpares] = {nullptr, nullptr, nullptr, nullptr};
ZEK_PML_TLS thread_local std::size_t spareCount = 0;
ZEK_PML_TLS thread_local bool spareClosed = false;

// Takes n off the slab's count; the last release keeps or frees the slab.
void unref(Slab* s, std::size_t n = 1) noexcept {
  if (s->live.fetch_sub(n, std::memory_order_acq_rel) != n) return;
  if (!spareClosed && spareCount < kSpares) {
    spares[spareCount++] = s;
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
  std::size_t allocated;  // blocks taken from slab
  bool closed;
};
ZEK_PML_TLS thread_local Cursor cursor = {nullptr, nullptr, nullptr, 0, false};

// Releases are counted per slab before they reach the slab's atomic count:
// a tree is released node after node, mostly from the same slab, so one
// atomic operation settles a run of releases.  The run is settled when a
// block of another slab is released, and at thread exit; so at most one
// slab per thread waits to be returned.
struct Pending {
  Slab* slab;
  std::size_t count;
};
ZEK_PML_TLS thread_local Pending pending = {nullptr, 0};

void settle() noexcept {
  Slab* const s = pending.slab;
  std::size_t const n = pending.count;
  pending.slab = nullptr;
  pending.count = 0;
  if (s != nullptr) unref(s, n);
}

// Gives up the current slab: its count becomes the blocks still in use.
void retire(Cursor& c) noexcept {
  if (c.slab != nullptr) unref(c.slab, kCurrent - c.allocated);
  c.slab = nullptr;
  c.allocated = 0;
}

struct Releaser {
  ~Releaser() {
    settle();
    spareClosed = true;
    while (spareCount > 0) std::free(spares[--spareCount]);
    retire(cursor);
    cursor.next = cursor.end = nullptr;
    cursor.closed = true;
  }
};
ZEK_PML_TLS thread_local Releaser releaser;

}  // namespace

void* nodeAllocate(std::size_t n) {
  n = (n + kAlign - 1) & ~(kAlign - 1);
  Cursor& c = cursor;
  if (c.closed || n > kSlabSize / 8) return bigBlock(n);
  if (static_cast<std::size_t>(c.end - c.next) < n) {
    void* mem = spareCount > 0 ? spares[--spareCount] : std::aligned_alloc(kSlabSize, kSlabSize);
    if (mem == nullptr) throw std::bad_alloc();
    Slab* s = new (mem) Slab;
    s->live.store(kCurrent, std::memory_order_relaxed);
    (void)&releaser;  // make sure the thread's releaser exists
    retire(c);
    c.slab = s;
    c.next = reinterpret_cast<char*>(s) + sizeof(Slab);
    c.end = reinterpret_cast<char*>(s) + kSlabSize;
  }
  void* p = c.next;
  c.next += n;
  ++c.allocated;
  return p;
}

void nodeRelease(void* p) noexcept {
  if (p == nullptr) return;
  Slab* const s = slabOf(p);
  if (s == pending.slab) {
    ++pending.count;
    return;
  }
  if (cursor.closed) {
    // The thread is going away: no run is kept for later.
    unref(s);
    return;
  }
  (void)&releaser;  // settles the last run at thread exit
  settle();
  pending.slab = s;
  pending.count = 1;
}

#endif

}  // namespace detail
}  // namespace pml
}  // namespace zek
